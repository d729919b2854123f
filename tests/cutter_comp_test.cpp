// Cutter radius compensation end to end from program text, with PRE READ off
// and on (the two must hand out the same motions): offsets, inside and
// outside corners, arcs, reversed arcs, the concave feed, held tool-axis
// moves, the cancel forms, "alarm.txt"; and the intersection routines alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/numbers.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "cutting/alarm_text.h"
#include "nc/block_reader.h"
#include "nc/controller_file.h"
#include "nc/cutter_comp.h"
#include "nc/interpreter_loop.h"
#include "nc/look_ahead.h"
#include "nc/motion_executor.h"
#include "nc/motion_printer.h"
#include "nc/nc_source.h"
#include "nc/result_files.h"
#include "nc/work_transforms.h"
#include "test_support.h"

namespace {

constexpr int R = MOTION_RAPID;
constexpr int F = MOTION_LINE;
constexpr int CW = MOTION_ARC_CW;
constexpr int CCW = MOTION_ARC_CCW;

struct Motion {
  int type;
  double end[3];
  int line = 0;
  double radius = 0;
  double feed = 0;
  double centre[3] = {0, 0, 0};
  double work[3] = {0, 0, 0};  // the work offset the motion ran with
};

// What the stop test saw before a call (the block the run would stop at).
struct Trace {
  int read = 0;  // 1: the loop read a block and ran the stop test
  std::string seen;
  int moved = 0;
};

class CompTest : public TempDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    controller_definition = ControllerDefinition();
    nc_modal = NcModalState();
    current_motion = CurrentMotion();
    run_mode = RUN_CUT;
    DeriveAxisMapping();
    controller_definition.tool_radius_offsets[1] = 5.0f;
    controller_definition.tool_radius_offsets[10] = 5.0f;
    controller_definition.pre_read_depth = GetParam() ? 1 : 0;
    InstallCutterCompHooks();
    InstallLookAheadHooks();
  }
  void TearDown() override {
    nc_reader_plugin = NcReaderPluginTable();
    executor_hooks.plugin_tool_change = nullptr;
    if (interference_report.alarm_log) {
      SafeWriterAbort(interference_report.alarm_log);
      delete interference_report.alarm_log;
      interference_report.alarm_log = nullptr;
    }
    CloseNcProgramFile();
    UnloadNcProgram();
    ResetProgramLevels();
    run_mode = RUN_IDLE;
    run_in_progress = 0;
    TempDirTest::TearDown();
  }
  // Runs the program as the run loop does: under PRE READ a block is read
  // for the stop test only when no queued motion comes next, and deferred
  // motions are skipped.
  std::vector<Motion> Run(const std::string& text, const double start[3] = nullptr,
                          std::vector<Trace>* traces = nullptr, size_t limit = 100000) {
    WriteFileBytes(Path("prog.nc"), text);
    nc_program.nc_file_path = Path("prog.nc");
    EXPECT_EQ(OpenNcProgramFile(), 1);
    for (int k = 0; k < 3; ++k) nc_modal.control_point[k] = start ? start[k] : 0.0;
    ResetInterpreter();
    nc_program.nc_error_code = 0;
    std::vector<Motion> out;
    const bool pre_read = controller_definition.pre_read_depth > 0;
    for (size_t calls = 0; nc_program.nc_end_state != 2 && calls < limit; ++calls) {
      Trace t;
      bool execute = true;
      if (pre_read && stop_reads && !IsNextMotionQueued()) {
        if (!ReadNextBlock()) {
          execute = false;
        } else {
          run_in_progress = 1;
          t.read = 1;
          IsCurrentBlockStop();
          t.seen = RingCount() > 0 ? nc_source_hooks.ring_text_at_read_position() : nc_program.nc_line_buffer;
        }
      }
      if (execute) ExecuteNextMotion();
      if (nc_program.nc_error_code != 0) break;
      if (!execute) {
        if (nc_program.nc_end_state == 0) nc_program.nc_end_state = 2;
        break;
      }
      const bool moved = current_motion.axis_moved != 0;
      if (pre_read && moved && IsMotionDeferred()) {
        if (traces) traces->push_back(t);
        continue;
      }
      if (!MapExecutedMotion()) {
        if (traces) traces->push_back(t);
        continue;
      }
      t.moved = 1;
      if (traces) traces->push_back(t);
      const CurrentMotion& cm = current_motion;
      if (!out.empty()) {
        // Each motion starts where the one before ended: the kernels cut
        // from move_start_point.
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(cm.move_start_point[k] + work_offset[k], out.back().end[k] + out.back().work[k], 1e-9)
              << "motion " << out.size() << " axis " << k << " line " << cm.motion_line_no << "\n" << text;
      }
      Motion m{cm.motion_mode, {}, cm.motion_line_no, cm.arc_radius, cm.feed_rate};
      for (int k = 0; k < 3; ++k) m.end[k] = cm.current_position[k];
      for (int k = 0; k < 3; ++k) m.centre[k] = cm.arc_centre[k];
      for (int k = 0; k < 3; ++k) m.work[k] = work_offset[k];
      out.push_back(m);
    }
    CloseNcProgramFile();
    return out;
  }
  bool stop_reads = true;
  static int RingCount() { return nc_source_hooks.ring_count ? nc_source_hooks.ring_count() : 0; }
};

std::string Describe(const std::vector<Motion>& m) {
  std::string s;
  for (const Motion& x : m) s += FormatC("  %d (%.5f, %.5f, %.5f)\n", x.type, x.end[0], x.end[1], x.end[2]);
  return s;
}

void ExpectMotions(const std::vector<Motion>& got, const std::vector<Motion>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what << "\n" << Describe(got);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].type, want[i].type) << what << " motion " << i;
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[i].end[k], want[i].end[k], 1e-5) << what << " motion " << i << " axis " << k << "\n"
                                                       << Describe(got);
  }
}

const double kSqrtHalf5 = 5.0 / std::sqrt(2.0);

struct ProgramCase {
  const char* name;
  const char* text;
  double start[3];
  std::vector<Motion> want;
};

TEST_P(CompTest, ContoursAreOffsetAndTheirCornersResolved) {
  const double h = kSqrtHalf5;
  const std::vector<ProgramCase> cases = {
      {"approach to where the second element begins",
       "G41 D1 G01 X100. Y0 F100\nY100.\nG40 X100. Y120.\n",
       {0, 0, 0},
       {{F, {95, 0, 0}}, {F, {95, 100, 0}}, {F, {100, 120, 0}}}},
      {"square pocket: inside corners cut back",
       "G00 X50. Y50.\nG41 D1 G01 X0 Y0 F100\nX100.\nY100.\nX0\nY0\nX50.\nG40 X50. Y50.\n",
       {0, 0, 0},
       {{R, {50, 50, 0}},
        {F, {0, 5, 0}},
        {F, {95, 5, 0}},
        {F, {95, 95, 0}},
        {F, {5, 95, 0}},
        {F, {5, 5, 0}},
        {F, {50, 5, 0}},
        {F, {50, 50, 0}}}},
      {"G42 outside corner: one tangent point",
       "G42 D1 G01 X0 Y0 F100\nX100.\nY100.\nG40 Y120.\n",
       {-20, 0, 0},
       {{F, {0, -5, 0}},
        {F, {100, -5, 0}},
        {F, {105, -5, 0}},
        {F, {105, 0, 0}},
        {F, {105, 100, 0}},
        {F, {100, 120, 0}}}},
      {"G42 outside corner of 135 degrees: two tangent points",
       "G42 D1 G01 X0 Y0 F100\nX100.\nX50. Y50.\nG40 X50. Y70.\n",
       {-20, 0, 0},
       {{F, {0, -5, 0}},
        {F, {100, -5, 0}},
        {F, {105, -5, 0}},
        {F, {100 + 2 * h, 0, 0}},
        {F, {100 + h, h, 0}},
        {F, {50 + h, 50 + h, 0}},
        {F, {50, 70, 0}}}},
      {"G39: one arc about the corner",
       "G42 D1 G01 X0 Y0 F100\nX100.\nG39 Y100.\nG40 Y120.\n",
       {-20, 0, 0},
       {{F, {0, -5, 0}}, {F, {100, -5, 0}}, {CCW, {105, 0, 0}}, {F, {105, 100, 0}}, {F, {100, 120, 0}}}},
      {"line into an arc: cut back to the offset circle",
       "G41 D1 G01 Y0 F100\nX50.\nG02 X80. Y30. I30.\nG40 G01 X100.\n",
       {0, -20, 0},
       {{F, {0, 5, 0}}, {F, {80 - std::sqrt(35.0 * 35.0 - 25.0), 5, 0}}, {CW, {80, 35, 0}}, {F, {100, 30, 0}}}},
      {"a Z-only block: handed out before the next element",
       "G41 D1 G01 Y0 F100\nX50.\nZ-5.\nY50.\nG40 X0\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {45, 5, 0}}, {F, {45, 5, -5}}, {F, {45, 50, -5}}, {F, {0, 50, -5}}}},
      {"Z-only switching block, then the contour",
       "G41 D1 G01 Z-2. F100\nG01 X0 Y0\nX100.\nG40 X100. Y-20.\n",
       {-20, -20, 0},
       {{F, {-20, -20, -2}}, {F, {0, 5, -2}}, {F, {100, 5, -2}}, {F, {100, -20, -2}}}},
      {"G41 D1 alone, then a Z-only block: held, the search goes on",
       "G41 D1\nG01 Z-3. F100\nX0 Y0\nX100.\nG40 X100. Y-20.\n",
       {-20, -20, 0},
       {{F, {-20, -20, -3}}, {F, {0, 5, -3}}, {F, {100, 5, -3}}, {F, {100, -20, -3}}}},
      {"blocks without motion between two elements",
       "G41 D1 G01 Y0 F100\nX50.\nM08\n(COMMENT)\nF200\nY50.\nG40 X0\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {45, 5, 0}}, {F, {45, 50, 0}}, {F, {0, 50, 0}}}},
      {"G40 OFFSET in a block without movement",
       "G41 D1 G01 Y0 F100\nX50.\nG40\nX0 Y-20.\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {50, 5, 0}}, {F, {0, -20, 0}}}},
  };
  for (const ProgramCase& c : cases) {
    auto got = Run(c.text, c.start);
    EXPECT_EQ(nc_program.nc_error_code, 0) << c.name;
    ExpectMotions(got, c.want, c.name);
  }
}

TEST_P(CompTest, G40ResetEndsAtTheProgrammedPoint) {
  controller_definition.only_g40_mode = 2;
  const double start[3] = {0, -10, 0};
  auto got = Run("G41 D1 G01 Y0 F100\nX50.\nG40\nX0 Y-20.\n", start);
  ExpectMotions(got, {{F, {0, 5, 0}}, {F, {50, 5, 0}}, {F, {50, 0, 0}}, {F, {0, -20, 0}}}, "RESET");
}

TEST_P(CompTest, ArcsUnderCompensation) {
  const double start[3] = {0, -10, 0};
  // Reversed arc: radius 3 inside a tool of radius 5.
  const char* reversed = "G41 D1 G01 Y0 F100\nX10.\nG03 X16. Y0 R3.\nG01 X30.\nG40 Y-10.\n";
  controller_definition.check_reverse_arc = 1;
  Run(reversed, start);
  EXPECT_EQ(nc_program.nc_error_code, NC_ERROR_REVERSE_ARC);
  std::string english, japanese;
  ASSERT_EQ(ComposeAlarmTexts(nc_program.nc_error_code + 100, 0, &english, &japanese), 1);
  EXPECT_EQ(english, "Over Offset - Reverse Arc!(3Line)");
  controller_definition.check_reverse_arc = 0;
  auto got = Run(reversed, start);
  EXPECT_EQ(nc_program.nc_error_code, 0);
  int arcs = 0;
  for (const Motion& m : got) {
    if (m.type != CCW) continue;
    ++arcs;
    EXPECT_NEAR(m.radius, -2.0, 1e-5);
  }
  EXPECT_EQ(arcs, 1) << Describe(got);

  // Concave arc R20 with the tool inside: the feed keeps the contour speed.
  const char* concave = "G41 D1 G01 Y0 F1000\nX10.\nG03 X50. Y0 R20.\nG01 X60.\nG40 Y-10.\n";
  for (int keep : {0, 1}) {
    controller_definition.concave_arc_feed = keep ? 0 : 1;
    got = Run(concave, start);
    double arc_feed = -1;
    for (const Motion& m : got)
      if (m.type == CCW) arc_feed = m.feed;
    EXPECT_NEAR(arc_feed, keep ? 1000.0 : 750.0, 1e-9) << "KEEP " << keep;
  }
}

TEST_P(CompTest, ArcBelowOneIncrementNeverDividesByItsRadius) {
  // A full circle of radius 0.0004 (below 0.001): offsetting it must give
  // finite numbers.
  const double start[3] = {0, -10, 0};
  auto got = Run("G41 D1 G01 Y0 F100\nX10.\nG02 X10. Y0 I0.0004\nX30.\nG40 Y-10.\n", start);
  for (const Motion& m : got) {
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(m.end[k]));
    EXPECT_TRUE(std::isfinite(m.feed));
  }
}

TEST_P(CompTest, TooManyBlocksBetweenElementsStopWithError7) {
  std::string text = "G41 D1 G01 Y0 F100\nX50.\n";
  for (int i = 0; i < 1200; ++i) text += "M08\n";
  text += "Y50.\nG40 X0\n";
  const double start[3] = {0, -10, 0};
  Run(text, start);
  EXPECT_EQ(nc_program.nc_error_code, NC_ERROR_OTHER);
  std::string english, japanese;
  ASSERT_EQ(ComposeAlarmTexts(nc_program.nc_error_code + 100, 0, &english, &japanese), 1);
  EXPECT_EQ(english.rfind("Over Offset - Alarm(", 0), 0u) << english;
  // Below the limit the program runs.
  text = "G41 D1 G01 Y0 F100\nX50.\n";
  for (int i = 0; i < 900; ++i) text += "M08\n";
  text += "Y50.\nG40 X0\n";
  auto got = Run(text, start);
  EXPECT_EQ(nc_program.nc_error_code, 0);
  EXPECT_EQ(got.size(), 4u);
}

TEST_P(CompTest, UTurnNarrowerThanTheToolIsListedInAlarmTxt) {
  controller_definition.radius_offset_check.list_mode = 1;
  controller_definition.radius_offset_check.stop = 1;
  controller_definition.radius_offset_check.any_set = 1;
  const double start[3] = {0, -10, 0};
  WriteFileBytes(Path("prog.nc"), "");
  std::vector<Trace> traces;
  auto got = Run("G41 D1 G01 Y0 F100\nX50.\nY2.\nX0\nG40 Y-10.\n", start, &traces);
  ASSERT_NE(interference_report.alarm_log, nullptr);
  // Closed as the end of a run closes it: the writer is freed there once.
  CloseAlarmLog();
  EXPECT_EQ(interference_report.alarm_log, nullptr);
  const std::string want = ReadFileBytes(TestDataPath("cutter_comp/alarm_uturn.txt"));
  const std::string actual = ReadFileBytes(Path("alarm.txt"));
  if (actual != want) WriteFileBytes(old_cwd_ + "/alarm_uturn.actual.txt", actual);
  EXPECT_EQ(actual, want);
}

TEST_P(CompTest, RadiusAlarmPausesTheRunWithTheStopFlag) {
  // The flag is raised with the block whose element does not meet the next.
  controller_definition.radius_offset_check.stop = 1;
  controller_definition.radius_offset_check.any_set = 1;
  WriteFileBytes(Path("prog.nc"), "G41 D1 G01 Y0 F100\nX50.\nY2.\nX0\nG40 Y-10.\n");
  nc_program.nc_file_path = Path("prog.nc");
  ASSERT_EQ(OpenNcProgramFile(), 1);
  nc_modal.control_point[1] = -10;
  ResetInterpreter();
  int alarms = 0;
  for (int i = 0; i < 100 && nc_program.nc_end_state != 2; ++i) {
    ExecuteNextMotion();
    if (nc_modal.radius_offset_alarm) {
      // The run pauses here; resuming clears the flag.
      ++alarms;
      nc_modal.radius_offset_alarm = 0;
    }
  }
  EXPECT_EQ(alarms, 2);  // both corners of the U
}

std::vector<Motion> DropStandingMoves(const std::vector<Motion>& motions) {
  std::vector<Motion> out;
  for (const Motion& m : motions) {
    if (!out.empty() && m.type == F && out.back().end[0] == m.end[0] && out.back().end[1] == m.end[1] &&
        out.back().end[2] == m.end[2])
      continue;
    out.push_back(m);
  }
  return out;
}

// G40 in the block right after the start element, with and without a plane
// move of its own, under both ONLY G40 settings: PRE READ on and off agree.
TEST_P(CompTest, G40RightAfterTheStartElement) {
  const double start[3] = {0, -10, 0};
  const char* moving = "G41 D1 G01 Y0 F100\nG40 X20. Y-10.\nG01 X30.\n";
  const char* still = "G41 D1 G01 Y0 F100\nG40\nX20. Y-10.\nG01 X30.\n";
  for (int only_g40 : {1, 2}) {
    controller_definition.only_g40_mode = only_g40;
    for (const char* text : {moving, still}) {
      controller_definition.pre_read_depth = 0;
      auto off = Run(text, start);
      EXPECT_EQ(nc_program.nc_error_code, 0);
      controller_definition.pre_read_depth = 1;
      auto on = Run(text, start);
      EXPECT_EQ(nc_program.nc_error_code, 0);
      controller_definition.pre_read_depth = GetParam() ? 1 : 0;
      // Without PRE READ, RESET hands the start element out a second time
      // with no length; the run skips such a move.
      ExpectMotions(DropStandingMoves(on), DropStandingMoves(off), FormatC("ONLY G40 %d\n", only_g40) + text);
      EXPECT_EQ(nc_modal.comp_state, 0);
    }
  }
  // The start element ends beside its programmed end, where the cancel begins.
  controller_definition.only_g40_mode = 1;
  ExpectMotions(Run(moving, start), {{F, {-5, 0, 0}}, {F, {20, -10, 0}}, {F, {30, -10, 0}}}, "moving G40");
}

// Half the contours hold G52 local shifts as well.
TEST_P(CompTest, RandomContoursGiveTheSameMotionsWithAndWithoutPreRead) {
  std::mt19937 rng(26);
  std::uniform_real_distribution<double> coord(-50, 50);
  for (int n = 0; n < 200; ++n) {
    std::string text = "G41 D1 G01 X0 Y0 F500\n";
    for (int i = 0; i < 6; ++i) {
      if (rng() % 4 == 0) text += FormatC("G39 X%.3f Y%.3f\n", coord(rng), coord(rng));
      else text += FormatC("X%.3f Y%.3f\n", coord(rng), coord(rng));
      if (rng() % 5 == 0) text += "M08\n";
      // Local shifts now and then, in the plane or along the tool axis.
      if (n % 2 == 1 && rng() % 5 == 0) text += FormatC("G52 X%.3f Y%.3f\n", coord(rng) / 5, coord(rng) / 5);
      if (n % 2 == 1 && rng() % 12 == 0) text += FormatC("G52 Z%.3f\n", coord(rng) / 10);
    }
    text += "G40 X0 Y0\nG52 X0 Y0 Z0\n";
    const double start[3] = {-60, -60, 0};
    controller_definition.pre_read_depth = 0;
    auto off = Run(text, start);
    controller_definition.pre_read_depth = 1;
    auto on = Run(text, start);
    controller_definition.pre_read_depth = GetParam() ? 1 : 0;
    ExpectMotions(on, off, "contour " + std::to_string(n) + "\n" + text);
    if (HasFailure()) break;
  }
}

// The motions where the machine runs them: program coordinates plus the
// work offset each ran with.
std::vector<Motion> OnMachine(std::vector<Motion> motions) {
  for (Motion& m : motions)
    for (int k = 0; k < 3; ++k) m.end[k] += m.work[k];
  return motions;
}

// G52 while compensation holds an element interrupts the contour: the G52
// block's end is where the tool stands in the new coordinates, so with a
// shift in the plane it is an element of its own, running from the end of
// the element before it (old coordinates) to that point (new coordinates).
// The element before it ends at its own offset end, no corner is resolved
// there, and it runs in the old work offset; the new offset holds from the
// next motion on. The path is continuous on the machine, but it is not that
// of the contour without the G52: the offset of the G52 element lies on the
// far side of its reversed direction, and the tool crosses the contour
// there (the gouge such a block makes in offset mode).
// A motion after the G52 X10. below: program coordinates, work offset X 10.
Motion New(int type, double x, double y, double z = 0) {
  Motion m{type, {x, y, z}};
  m.work[0] = 10;
  return m;
}

TEST_P(CompTest, G52InsideCompensationInterruptsTheOffset) {
  struct G52Case {
    const char* name;
    const char* text;
    double start[3];
    std::vector<Motion> want;  // program coordinates and the work offset (X only)
  };
  // r = 5, tool left of the path (G41) unless noted. Offsets of a line
  // (dx, dy) are (-dy, dx) * r / length. The G52 X10. element runs from its
  // start to start - 10 in X: direction -X, offset 5 to -Y (G41).
  const std::vector<G52Case> cases = {
      // X50. offset (0,5)-(50,5), approach (0,-10)-(0,5). G52: (50,0)-(40,0),
      // offset (50,-5)-(40,-5); X50. ends untrimmed at (50,5), W 0. In the
      // new coordinates Y50. is (40,0)-(40,50), offset (35,0)-(35,50): the
      // corner -X to +Y is outside, 90 degrees, one tangent point
      // (40,-5) + (-5,0) = (35,-5), then (35,0). X-10. is (40,50)-(-10,50),
      // offset y 45: inside corner at (35,45). G40 Y60. is the cancel: X-10.
      // ends untrimmed at (-10,45), the cancel runs to (-10,60).
      {"between two elements (inside corner without it)",
       "G41 D1 G01 Y0 F100\nX50.\nG52 X10.\nY50.\nX-10.\nG40 Y60.\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {50, 5, 0}}, New(F, 40, -5), New(F, 35, -5), New(F, 35, 0), New(F, 35, 45),
        New(F, -10, 45), New(F, -10, 60)}},
      // Without the G52, X50. to Y-50. is an outside corner. G52 element as
      // above, offset (50,-5)-(40,-5); Y-50. is (40,0)-(40,-50), offset x 45.
      // -X to -Y is inside for G41: the offsets meet at (45,-5), where the
      // G52 element ends (machine (55,-5)). Y-50. ends untrimmed before the
      // cancel.
      {"between two elements (outside corner without it)",
       "G41 D1 G01 Y0 F100\nX50.\nG52 X10.\nY-50.\nG40 X60.\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {50, 5, 0}}, New(F, 45, -5), New(F, 45, -50), New(F, 60, -50)}},
      // Z-2. is held when the G52 is read: X50. runs first (old offset),
      // then the held move in the new coordinates (machine X 50). The G52
      // element keeps its programmed level -2 (its start was read after
      // Z-2.); Z-3. is held again. Y-50. is (40,0)-(40,-50) at -3, offset
      // x 45: inside, the G52 element ends at (45,-5) at its own level -2,
      // then Z-3. comes due there.
      {"with held Z moves before and after it",
       "G41 D1 G01 Y0 F100\nX50.\nZ-2.\nG52 X10.\nZ-3.\nY-50.\nG40 X60.\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {50, 5, 0}}, New(F, 40, 5, -2), New(F, 45, -5, -2), New(F, 45, -5, -3),
        New(F, 45, -50, -3), New(F, 60, -50, -3)}},
      // The G52 right after an outside corner: X50. to Y-50. gets the
      // tangent point (55,5) and (55,0) first. Y-50. then ends untrimmed at
      // (55,-50) in the old offset. The G52 element (50,-50)-(40,-50) has
      // the offset y -55 and X0 continues it straight (nothing between
      // them); the cancel ends X0 untrimmed.
      {"after an outside corner",
       "G41 D1 G01 Y0 F100\nX50.\nY-50.\nG52 X10.\nX0\nG40 Y-60.\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {50, 5, 0}}, {F, {55, 5, 0}}, {F, {55, 0, 0}}, {F, {55, -50, 0}}, New(F, 40, -55),
        New(F, 0, -55), New(F, 0, -60)}},
      // Before the start element nothing is held: the coordinates change at
      // once, the tool at (-20,-20) is at (-30,-20) in the new ones. The
      // approach to (-10,0) ends where X40.'s offset (-10,5)-(40,5) begins.
      {"before the start element",
       "G41 D1\nG52 X10.\nG01 X-10. Y0 F100\nX40.\nG40 X40. Y-20.\n",
       {-20, -20, 0},
       {New(F, -10, 5), New(F, 40, 5), New(F, 40, -20)}},
      // The G52 element is the next element of the start: the approach from
      // (-20,-20) ends where its offset begins, (0,-5), in the old offset.
      // Y50. from (-10,0): offset x -15; outside corner about (-10,0) with
      // the tangent point (-15,-5).
      {"right after the start element",
       "G41 D1 G01 X0 Y0 F100\nG52 X10.\nY50.\nG40 X-20.\n",
       {-20, -20, 0},
       {{F, {0, -5, 0}}, New(F, -10, -5), New(F, -15, -5), New(F, -15, 0), New(F, -15, 50), New(F, -20, 50)}},
      // X50. and Y50. meet inside at (45,5); Y50. ends untrimmed at (45,50)
      // in the old offset. The G52 element (50,50)-(40,50) has the offset
      // y 45 and ends untrimmed before the cancel, which runs to the
      // programmed (-10,60) of the new coordinates.
      {"before the cancel",
       "G41 D1 G01 Y0 F100\nX50.\nY50.\nG52 X10.\nG40 X-10. Y60.\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {45, 5, 0}}, {F, {45, 50, 0}}, New(F, 40, 45), New(F, -10, 60)}},
      // G40 in the G52 block: the G52 element is the cancel element, from
      // the offset end of X50. to the programmed end (40,0), machine (50,0);
      // Y-20. then runs as programmed in the new coordinates.
      {"G40 in the G52 block",
       "G41 D1 G01 Y0 F100\nX50.\nG52 X10. G40\nY-20.\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {50, 5, 0}}, New(F, 40, 0), New(F, 40, -20)}},
  };
  for (const G52Case& c : cases) {
    const auto got = Run(c.text, c.start);
    EXPECT_EQ(nc_program.nc_error_code, 0) << c.name;
    ExpectMotions(got, c.want, c.name);
    for (size_t i = 0; i < got.size() && i < c.want.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(got[i].work[k], c.want[i].work[k]) << c.name << " motion " << i;
  }
  // In incremental mode the blocks after the G52 go on from its programmed
  // point: the same motions as the absolute program.
  {
    const double at[3] = {0, -10, 0};
    const auto absolute = Run(cases[0].text, at);
    const auto incremental = Run("G91 G41 D1 G01 Y10. F100\nX50.\nG52 X10.\nY50.\nX-50.\nG40 Y10.\n", at);
    ExpectMotions(incremental, absolute, "incremental");
  }
  // A G52 that shifts nothing in the plane interrupts nothing (and offsets
  // no element of zero length): the contour is the one without it.
  const double start[3] = {0, -10, 0};
  const char* plain = "G41 D1 G01 Y0 F100\nX50.\nY50.\nG40 X60.\n";
  for (const char* text : {"G41 D1 G01 Y0 F100\nX50.\nG52 X0\nY50.\nG40 X60.\n",
                           "G41 D1 G01 Y0 F100\nX50.\nG52 Z-1.\nY50.\nG40 X60.\n"}) {
    const auto got = OnMachine(Run(text, start));
    EXPECT_EQ(nc_program.nc_error_code, 0) << text;
    ExpectMotions(got, OnMachine(Run(plain, start)), text);
  }
  // On the machine: X50. ends beside its own end, not 10 mm on; the G52
  // element takes the tool across the contour's corner at (50,0) to its far
  // side, and the next element runs 5 mm beside the wall at machine X 50.
  const auto machine = OnMachine(Run(cases[0].text, cases[0].start));
  ExpectMotions(std::vector<Motion>(machine.begin(), machine.begin() + 6),
                {{F, {0, 5, 0}}, {F, {50, 5, 0}}, {F, {50, -5, 0}}, {F, {45, -5, 0}}, {F, {45, 0, 0}}, {F, {45, 45, 0}}},
                "on the machine");
}

// Canned-cycle call blocks read while compensation holds an element are
// elements of the contour like any other (the cycle is expanded only while
// compensation is idle): both executors hand out the same motions, and the
// cycle's tool-axis word moves nothing.
TEST_P(CompTest, CannedCycleBlocksUnderCompensationAgreeWithAndWithoutPreRead) {
  const char* text = "G41 D1 G01 X0 Y0 F100\nX50.\nG98 G81 X60. Y10. Z-5. R2.\nX70.\nG80\nG01 Y50.\nG40 X0\n"
                     "G81 X10. Y10. Z-5. R2.\nG80\n";
  const double start[3] = {-20, -20, 10};
  controller_definition.pre_read_depth = 0;
  const auto off = Run(text, start);
  EXPECT_EQ(nc_program.nc_error_code, 0);
  controller_definition.pre_read_depth = 1;
  const auto on = Run(text, start);
  EXPECT_EQ(nc_program.nc_error_code, 0);
  controller_definition.pre_read_depth = GetParam() ? 1 : 0;
  ExpectMotions(on, off, "cycles under compensation");
  ASSERT_GE(off.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(off[i].end[2], 10.0) << "motion " << i;
  // After G40 the cycle runs: rapid to the hole, to R, feed to the bottom, back up.
  ExpectMotions(std::vector<Motion>(off.end() - 4, off.end()),
                {{R, {10, 10, 10}}, {R, {10, 10, 2}}, {F, {10, 10, -5}}, {R, {10, 10, 10}}}, "idle cycle");
}

// A stand-in reader plug-in: a square with an arc corner, a tool change
// between, and a text that reads like a compensation block (plug-in texts
// are never parsed).
struct StandInElement {
  int kind;
  double end[3];
  double centre[3];
};
const StandInElement kStandInPath[] = {
    {1, {50, 0, 0}, {0, 0, 0}},
    {1001, {0, 0, 0}, {0, 0, 0}},
    {3, {60, 10, 0}, {50, 10, 0}},
    {1, {60, 50, 0}, {0, 0, 0}},
};
size_t stand_in_next = 0;
void StandInPath(int* line_no, int* kind, char* text, double* end_point, double* arc_centre, int* plane, double* feed,
                 char*, char*, int* more) {
  *more = stand_in_next < std::size(kStandInPath) ? 1 : 0;
  if (!*more) return;
  const StandInElement& e = kStandInPath[stand_in_next++];
  *line_no = static_cast<int>(stand_in_next);
  *kind = e.kind;
  std::snprintf(text, PLUGIN_TEXT_SIZE, "G41 D1");
  for (int k = 0; k < 3; ++k) end_point[k] = e.end[k], arc_centre[k] = e.centre[k];
  *plane = 17;
  *feed = 300;
}

// Compensation is switched on only by G41/G42 in a parsed text block, and a
// reader plug-in's elements carry no text that is parsed: its elements run as
// delivered, PRE READ changes nothing and holds nothing.
TEST_P(CompTest, ReaderPluginElementsPassThroughWithAndWithoutPreRead) {
  int tool_changes = 0;
  static int* changes = nullptr;
  changes = &tool_changes;
  executor_hooks.plugin_tool_change = [](int) { ++*changes; };
  nc_reader_plugin.selected = 1;
  nc_reader_plugin.path = StandInPath;
  stand_in_next = 0;
  const auto got = Run("");
  EXPECT_EQ(nc_program.nc_error_code, 0);
  EXPECT_EQ(nc_program.nc_end_state, 2);
  EXPECT_EQ(nc_modal.comp_state, 0);
  EXPECT_EQ(read_ahead_ring.count, 0);
  EXPECT_EQ(tool_changes, 1);
  ExpectMotions(got, {{F, {50, 0, 0}}, {CCW, {60, 10, 0}}, {F, {60, 50, 0}}}, "plug-in path");
}

// One line per call: what the stop test saw when the loop read a block ("-"
// when it read none), and "*" when a motion was executed.
std::vector<std::string> TraceLines(const std::vector<Trace>& traces) {
  std::vector<std::string> out;
  for (const Trace& t : traces) {
    std::string seen = t.seen;
    while (!seen.empty() && (seen.back() == '\n' || seen.back() == '\r')) seen.pop_back();
    out.push_back((t.read ? seen : std::string("-")) + (t.moved ? " *" : ""));
  }
  return out;
}

class PreReadTraceTest : public CompTest {};

TEST_P(PreReadTraceTest, BlocksWithoutMotionAreReplayedForTheStopTest) {
  std::vector<Trace> traces;
  const double start[3] = {0, -10, 0};
  auto got = Run("G41 D1 G01 Y0 F100\nX50.\nM08\n(C)\nF200\nY50.\nG40 X0\n", start, &traces);
  ExpectMotions(got, {{F, {0, 5, 0}}, {F, {45, 5, 0}}, {F, {45, 50, 0}}, {F, {0, 50, 0}}}, "motions");
  const std::vector<std::string> want = {
      "G41 D1 G01 Y0 F100",  // read, switches compensation on: deferred
      "- *",                 // the approach, once the next element is read
      "X50.",                // the element due next; M08 is read behind it
      "-", "-",              // (C) and F200 read without a stop test
      "- *",                 // Y50. releases X50.
      "M08", "(C)", "F200",  // replayed one per call, no motion
      "Y50. *",              // G40 X0 read behind it releases Y50.
      "G40 X0 *",            // the cancel
  };
  EXPECT_EQ(TraceLines(traces), want);
}

TEST_P(PreReadTraceTest, WithoutCompensationTheRingStaysEmpty) {
  std::vector<Trace> traces;
  auto got = Run("G01 X10. F100\nM08\nY10.\n", nullptr, &traces);
  ExpectMotions(got, {{F, {10, 0, 0}}, {F, {10, 10, 0}}}, "motions");
  EXPECT_EQ(TraceLines(traces), (std::vector<std::string>{"G01 X10. F100 *", "M08", "Y10. *"}));
  EXPECT_EQ(read_ahead_ring.count, 0);
  EXPECT_EQ(IsNextMotionQueued(), 0);
  EXPECT_EQ(IsMotionDeferred(), 0);
}

TEST_P(PreReadTraceTest, ZOnlySwitchingBlockComesFirst) {
  std::vector<Trace> traces;
  const double start[3] = {-20, -20, 0};
  auto got = Run("G41 D1 G01 Z-2. F100\nG01 X0 Y0\nX100.\nG40 X100. Y-20.\n", start, &traces);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].line, 1);
  EXPECT_NEAR(got[0].end[2], -2, 1e-12);
  EXPECT_EQ(got[1].line, 2);
  const std::vector<std::string> want = {
      "G41 D1 G01 Z-2. F100",  // switches compensation on, holds its Z move: deferred
      "-",                     // reads the start element behind it, no motion
      "- *",                   // the held Z move, at its line
      "- *",                   // the approach, once X100. is read behind it
      "G01 X0 Y0",             // replay: the stop test sees the start element's line
      "X100. *",               // G40 read behind it releases X100.
      "G40 X100. Y-20. *",     // the cancel
  };
  EXPECT_EQ(TraceLines(traces), want);
}

TEST_P(PreReadTraceTest, ThreePointCornerHandsOutItsFirstPointBeforeTheNextRead) {
  std::vector<Trace> traces;
  const double start[3] = {-20, 0, 0};
  // A 150-degree outside corner: tangent points A + tA and B - tB, then B.
  auto got = Run("G42 D1 G01 X0 Y0 F100\nX100.\nX50. Y30.\nX0 Y60.\nG40 X0 Y80.\n", start, &traces);
  const std::vector<std::string> want = {
      "G42 D1 G01 X0 Y0 F100",  // deferred start element
      "- *",                    // the approach
      "X100. *",                // X50. Y30. read behind it releases X100.
      "- *",                    // the first corner point, before the next read
      "X50. Y30. *",            // the other two from the split queue after it
      "- *",
      "- *",                    // then the element after the corner
      "X0 Y60. *",
      "G40 X0 Y80. *",
  };
  EXPECT_EQ(TraceLines(traces), want);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_NEAR(got[2].end[0], 105, 1e-5);
  EXPECT_NEAR(got[2].end[1], -5, 1e-5);
}

TEST_P(PreReadTraceTest, G40WithoutMovementHandsOutTheLastElementThenEnds) {
  std::vector<Trace> traces;
  const double start[3] = {0, -10, 0};
  auto got = Run("G41 D1 G01 Y0 F100\nX50.\nG40\nX0 Y-20.\n", start, &traces);
  ExpectMotions(got, {{F, {0, 5, 0}}, {F, {50, 5, 0}}, {F, {0, -20, 0}}}, "motions");
  // X50. is handed out in the call that reads G40; the next call ends
  // compensation without a motion, its stop test seeing the G40 line.
  EXPECT_EQ(TraceLines(traces),
            (std::vector<std::string>{"G41 D1 G01 Y0 F100", "- *", "X50. *", "G40", "X0 Y-20. *"}));
}

TEST_P(PreReadTraceTest, EorLineInASubprogramEndsTheProgram) {
  controller_definition.eor_char = '%';
  WriteFileBytes(Path("SUB1.NC"), "G01 Y10.\n%\nY20.\nM99\n");
  std::vector<Trace> traces;
  // Without compensation: the call that reads the EOR line ends the program.
  auto got = Run("%\nG01 X10. F100\nM98 <SUB1.NC>\nX90.\n%\n", nullptr, &traces);
  ExpectMotions(got, {{F, {10, 0, 0}}, {F, {10, 10, 0}}}, "no compensation");
  EXPECT_EQ(nc_program.nc_end_state, 2);
  EXPECT_EQ(TraceLines(traces),
            (std::vector<std::string>{"%", "G01 X10. F100 *", "M98 <SUB1.NC>", "G01 Y10. *", "%"}));
  // With compensation active: what the ring holds still comes out, the
  // element held by compensation does not.
  traces.clear();
  const double start[3] = {0, -10, 0};
  got = Run("%\nG41 D1 G01 Y0 F100\nX50.\nM98 <SUB1.NC>\nX90.\nG40 Y-10.\n%\n", start, &traces);
  ExpectMotions(got, {{F, {0, 5, 0}}, {F, {45, 5, 0}}}, "compensation");
  EXPECT_EQ(nc_program.nc_end_state, 2);
  // Y10. (read inside the call that also takes the call line) releases X50.;
  // the replay steps both lines; the call that reads the EOR line ends.
  EXPECT_EQ(TraceLines(traces), (std::vector<std::string>{"%", "G41 D1 G01 Y0 F100", "- *", "X50.", "- *",
                                                          "M98 <SUB1.NC>", "G01 Y10.", "-"}));
}

INSTANTIATE_TEST_SUITE_P(Traces, PreReadTraceTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "On"; });

TEST_P(CompTest, SamplesGiveTheSameMotionsWithAndWithoutPreRead) {
  for (const char* name : {"profile_g41.nc", "pocket.nc", "facing.nc", "drilling.nc"}) {
    const std::string text = ReadFileBytes(SamplePath(name));
    ASSERT_FALSE(text.empty()) << name;
    controller_definition.pre_read_depth = 0;
    auto off = Run(text);
    EXPECT_EQ(nc_program.nc_error_code, 0) << name;
    controller_definition.pre_read_depth = 1;
    auto on = Run(text);
    EXPECT_EQ(nc_program.nc_error_code, 0) << name;
    controller_definition.pre_read_depth = GetParam() ? 1 : 0;
    EXPECT_GT(off.size(), 3u) << name;
    ExpectMotions(on, off, name);
  }
}

INSTANTIATE_TEST_SUITE_P(PreRead, CompTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "On" : "Off"; });

// ------------------------------------------------------------------ intersections

PathElement Line(double x0, double y0, double x1, double y1) {
  PathElement e;
  e.type = MOTION_LINE;
  e.start[0] = x0, e.start[1] = y0, e.end[0] = x1, e.end[1] = y1;
  return e;
}
PathElement Arc(int type, double x0, double y0, double x1, double y1, double cx, double cy) {
  PathElement e = Line(x0, y0, x1, y1);
  e.type = type;
  e.centre[0] = cx, e.centre[1] = cy;
  e.radius = std::hypot(x0 - cx, y0 - cy);
  return e;
}

TEST(IntersectPathElementsTest, Table) {
  struct Case {
    const char* name;
    PathElement a, b;
    int count, status;
    double fa, fb, x, y;
  };
  const std::vector<Case> cases = {
      {"lines crossing", Line(0, 0, 10, 0), Line(5, -5, 5, 5), 1, 0, 0.5, 0.5, 5, 0},
      {"parallel lines", Line(0, 0, 10, 0), Line(0, 1, 10, 1), 0, -2, 0, 0, 0, 0},
      {"fraction outside", Line(0, 0, 10, 0), Line(15, -5, 15, 5), 1, -1, 1.5, 0.5, 15, 0},
      {"line tangent to a circle", Line(0, 5, 10, 5), Arc(CCW, 5, -5, 5, -5, 5, 0), 1, 0, 0.5, 0.5, 5, 5},
      {"line apart from a circle", Line(0, 6, 10, 6), Arc(CCW, 5, -5, 5, -5, 5, 0), 0, -2, 0, 0, 0, 0},
      {"line through an arc", Line(0, 5, 50, 5), Arc(CW, 45, 0, 80, 35, 80, 0), 1, 0,
       (80 - std::sqrt(35.0 * 35.0 - 25.0)) / 50.0, -1, 80 - std::sqrt(35.0 * 35.0 - 25.0), 5},
      {"arc first, line second", Arc(CCW, 10, 0, 0, 10, 0, 0), Line(5, -20, 5, 20), 2, 0, -1, -1, 5,
       std::sqrt(75.0)},
      {"two circles, two points", Arc(CCW, 5, 0, 5, 0, 0, 0), Arc(CCW, 3, 0, 3, 0, 8, 0), 2, 0, -1, -1, 4, 3},
      {"circles apart", Arc(CCW, 1, 0, 1, 0, 0, 0), Arc(CCW, 9, 0, 9, 0, 10, 0), 0, -2, 0, 0, 0, 0},
      {"same centre", Arc(CCW, 1, 0, 1, 0, 0, 0), Arc(CCW, 2, 0, 2, 0, 0, 0), 0, -2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const PathIntersection x = IntersectPathElements(c.a, c.b, 0, 1);
    EXPECT_EQ(x.count, c.count) << c.name;
    EXPECT_EQ(x.status, c.status) << c.name;
    if (c.count == 0) continue;
    if (c.fa >= 0) {
      EXPECT_NEAR(x.fraction_a, c.fa, 1e-9) << c.name;
    }
    if (c.fb >= 0) {
      EXPECT_NEAR(x.fraction_b, c.fb, 1e-9) << c.name;
    }
    EXPECT_NEAR(x.point_a[0], c.x, 1e-9) << c.name;
    EXPECT_NEAR(std::fabs(x.point_a[1]), std::fabs(c.y), 1e-9) << c.name;
    EXPECT_NEAR(x.point_b[0], x.point_a[0], 1e-9) << c.name;
  }
}

TEST(ArcToTangentPolylineTest, CornerPoints) {
  const double a[3] = {100, -5, 0}, c[3] = {100, 0, 0};
  double pts[3][3];
  int32_t n = 0;
  const double b90[3] = {105, 0, 0};
  ArcToTangentPolyline(MOTION_ARC_CCW, a, b90, c, 5, 0, 1, &n, pts);
  ASSERT_EQ(n, 2);
  EXPECT_NEAR(pts[0][0], 105, 1e-12);
  EXPECT_NEAR(pts[0][1], -5, 1e-12);
  n = 0;
  ArcToTangentPolyline(MOTION_ARC_CCW, a, a, c, 5, 0, 1, &n, pts);
  EXPECT_EQ(n, 1);
}

TEST(RoundToIncrementTest, HalfAwayFromZero) {
  controller_definition = ControllerDefinition();
  EXPECT_EQ(RoundToIncrement(0.0), 0);
  EXPECT_EQ(RoundToIncrement(0.0015), 2);
  EXPECT_EQ(RoundToIncrement(-0.0015), -2);
  EXPECT_EQ(RoundToIncrement(-0.0004), 0);
}

}  // namespace
