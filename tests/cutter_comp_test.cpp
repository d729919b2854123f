// Cutter radius compensation end to end from program text, with PRE READ off
// and on (the two must hand out the same motions): offsets, inside and
// outside corners, arcs, reversed arcs, the concave feed, held tool-axis
// moves, the cancel forms, "alarm.txt"; and the intersection routines alone.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "nc/nc_parser.h"
#include "nc/nc_source.h"
#include "nc/nurbs.h"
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
  double sweep = 0;            // arcs: swept angle and length as stepped
  double length = 0;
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
    nc_parser_hooks.read_nurbs_block = nullptr;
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
    if (controller_definition.run_from_memory) {
      EXPECT_GT(LoadNcProgram(), 0);
    }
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
          // The end of the program with motions still held: they come out.
          execute = nc_program.nc_end_state == 1;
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
      m.sweep = cm.arc_sweep;
      m.length = cm.arc_length;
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
      // The same with a block after the G40 that leaves Y out: Y goes back
      // to its programmed 0, the offset does not stay on it.
      {"G40 OFFSET without movement, then one axis",
       "G41 D1 G01 Y0 F100\nX50.\nG40\nX0\nY-20.\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {50, 5, 0}}, {F, {0, 0, 0}}, {F, {0, -20, 0}}}},
      // A Z-only block between: it runs where the tool stands (the offset
      // end); the plane move after it still goes back to Y 0.
      {"G40 OFFSET without movement, a Z move, then one axis",
       "G41 D1 G01 Y0 F100\nX50.\nG40\nZ-2.\nX0\n",
       {0, -10, 0},
       {{F, {0, 5, 0}}, {F, {50, 5, 0}}, {F, {50, 5, -2}}, {F, {0, 0, -2}}}},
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

// A G52 along the tool axis after a held tool-axis move: the held move was
// programmed in the old coordinates and comes due after the element before
// it, when the new ones hold; it still ends at its programmed machine level.
// X50. and Y50. meet inside at (45,5); Z-2. (machine -2) is handed out there;
// with G52 Z1. the programmed -2 is -3 in the new coordinates. Y50. and the
// cancel run at machine -2 as well.
TEST_P(CompTest, G52AlongTheToolAxisAfterAHeldMoveKeepsItsLevel) {
  const double start[3] = {0, -10, 0};
  const auto got = OnMachine(Run("G41 D1 G01 Y0 F100\nX50.\nZ-2.\nG52 Z1.\nY50.\nG40 X0\nG52 Z0\n", start));
  EXPECT_EQ(nc_program.nc_error_code, 0);
  ExpectMotions(got, {{F, {0, 5, 0}}, {F, {45, 5, 0}}, {F, {45, 5, -2}}, {F, {45, 50, -2}}, {F, {0, 50, -2}}},
                "G52 Z after a held move");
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
  // With compensation active: what the ring holds still comes out, and so
  // does the element compensation holds (as the end of the program does
  // without PRE READ): Y10. from (50,0) offset to x 45, its start cut back
  // to (45,5) by X50., its end (45,10) as built, with no corner after it.
  traces.clear();
  const double start[3] = {0, -10, 0};
  got = Run("%\nG41 D1 G01 Y0 F100\nX50.\nM98 <SUB1.NC>\nX90.\nG40 Y-10.\n%\n", start, &traces);
  ExpectMotions(got, {{F, {0, 5, 0}}, {F, {45, 5, 0}}, {F, {45, 10, 0}}}, "compensation");
  EXPECT_EQ(nc_program.nc_end_state, 2);
  // Y10. (read inside the call that also takes the call line) releases X50.;
  // the replay steps both lines; the call that reads the EOR line hands out
  // nothing, the next one the held Y10., and the loop's read for the stop
  // test after it sees the EOR line again before the end.
  EXPECT_EQ(TraceLines(traces), (std::vector<std::string>{"%", "G41 D1 G01 Y0 F100", "- *", "X50.", "- *",
                                                          "M98 <SUB1.NC>", "G01 Y10.", "- *", "%"}));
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

// An arc running into a corner: the side of the corner follows the arc's
// direction of travel at its end (CW and CCW turn the other way round the
// centre). All from (0,-20), D1 = 5, X50. then an arc about (80,0) of radius
// 30, then a line; the last element comes out at the end of the program.
// For a CW arc the tool left of the path (G41) is outside the circle (offset
// radius 35), for G42 inside (25); for CCW the other way. Where an offset
// line meets the r = 35 circle: x = 80 - sqrt(35^2 - 5^2) = 45.35898 on
// y = +-5, and y = +-sqrt(35^2 - 5^2) = +-34.64102 on x = 75.
TEST_P(CompTest, ArcsIntoCornersTurnTheCornerOnTheRightSide) {
  const double k = std::sqrt(35.0 * 35.0 - 25.0);
  const std::vector<ProgramCase> cases = {
      // CW up over the top, ending along +X, then +Y: a left turn, inside for
      // G41. The line x = 75 cuts the arc back to (75, 34.64102).
      {"CW into a sharp inside corner (G41)", "G41 D1 G01 Y0 F100\nX50.\nG02 X80. Y30. I30.\nG01 X80. Y60.\n",
       {0, -20, 0},
       {{F, {0, 5, 0}}, {F, {80 - k, 5, 0}}, {CW, {75, k, 0}}, {F, {75, 60, 0}}}},
      // The same contour with G42: both corners outside. Line to arc about
      // (50,0): A (50,-5), B (55,0), a quarter turn: one tangent point
      // (55,-5). The arc (r 25) ends at (80,25); arc to line about (80,30):
      // A (80,25), B (85,30): tangent point (85,25).
      {"CW into a sharp outside corner (G42)", "G42 D1 G01 Y0 F100\nX50.\nG02 X80. Y30. I30.\nG01 X80. Y60.\n",
       {0, -20, 0},
       {{F, {0, -5, 0}},
        {F, {50, -5, 0}},
        {F, {55, -5, 0}},
        {F, {55, 0, 0}},
        {CW, {80, 25, 0}},
        {F, {85, 25, 0}},
        {F, {85, 30, 0}},
        {F, {85, 60, 0}}}},
      // CW ending along +X, then on along +X: tangent, inside, nothing between.
      {"CW into a tangent corner (G41)", "G41 D1 G01 Y0 F100\nX50.\nG02 X80. Y30. I30.\nG01 X120.\n", {0, -20, 0},
       {{F, {0, 5, 0}}, {F, {80 - k, 5, 0}}, {CW, {80, 35, 0}}, {F, {120, 35, 0}}}},
      // CCW down under the bottom, ending along +X, then -Y: a right turn,
      // outside for G41 (arc radius 25). Line to arc about (50,0): A (50,5),
      // B (55,0), tangent point (55,5). Arc ends (80,-25); arc to line about
      // (80,-30): A (80,-25), B (85,-30), tangent point (85,-25).
      {"CCW into a sharp outside corner (G41)", "G41 D1 G01 Y0 F100\nX50.\nG03 X80. Y-30. I30.\nG01 X80. Y-60.\n",
       {0, -20, 0},
       {{F, {0, 5, 0}},
        {F, {50, 5, 0}},
        {F, {55, 5, 0}},
        {F, {55, 0, 0}},
        {CCW, {80, -25, 0}},
        {F, {85, -25, 0}},
        {F, {85, -30, 0}},
        {F, {85, -60, 0}}}},
      // The same with G42: both corners inside (arc radius 35), cut back to
      // (45.35898,-5) and (75,-34.64102).
      {"CCW into a sharp inside corner (G42)", "G42 D1 G01 Y0 F100\nX50.\nG03 X80. Y-30. I30.\nG01 X80. Y-60.\n",
       {0, -20, 0},
       {{F, {0, -5, 0}}, {F, {80 - k, -5, 0}}, {CCW, {75, -k, 0}}, {F, {75, -60, 0}}}},
      {"CCW into a tangent corner (G42)", "G42 D1 G01 Y0 F100\nX50.\nG03 X80. Y-30. I30.\nG01 X120.\n", {0, -20, 0},
       {{F, {0, -5, 0}}, {F, {80 - k, -5, 0}}, {CCW, {80, -35, 0}}, {F, {120, -35, 0}}}},
  };
  for (const ProgramCase& c : cases) {
    const auto got = Run(c.text, c.start);
    EXPECT_EQ(nc_program.nc_error_code, 0) << c.name;
    ExpectMotions(got, c.want, c.name);
    for (const Motion& m : got) {
      if (m.type != CW && m.type != CCW) continue;
      EXPECT_NEAR(m.centre[0], 80, 1e-9) << c.name;
      EXPECT_NEAR(m.centre[1], 0, 1e-9) << c.name;
    }
  }
}

// ------------------------------------------------------------------ faults of the look-ahead
// Each case by hand, r = 5 (D1); the suite runs every case with PRE READ off
// and on.

constexpr double kPi = 3.14159265358979323846;

// Two G39 corners in a row under G42 (r = -5: the corner arcs run G03). Each
// arc starts where the element before its corner ends and keeps its own
// centre, although the next corner is computed before it is handed out.
// X100. offset (0,-5)-(100,-5); Y100. offset x = 105; X0 offset y = 105.
// Corner (100,0): (100,-5) to (105,0) about (100,0), radius 5, a quarter
// turn, length 5*pi/2 = 7.854. Corner (100,100): (105,100) to (100,105)
// about (100,100). The cancel: X0 ends untrimmed at (0,105), then (0,120).
// With R-TOLERANCE 0.01 an arc with a wrong start or centre is NC error 1.
TEST_P(CompTest, ConsecutiveG39CornersKeepTheirOwnStartAndCentre) {
  controller_definition.r_tolerance = 0.01;
  const double start[3] = {-20, 0, 0};
  const auto got = Run("G42 D1 G01 X0 Y0 F100\nX100.\nG39 Y100.\nG39 X0\nG40 Y120.\n", start);
  EXPECT_EQ(nc_program.nc_error_code, 0);
  ExpectMotions(got,
                {{F, {0, -5, 0}}, {F, {100, -5, 0}}, {CCW, {105, 0, 0}}, {F, {105, 100, 0}}, {CCW, {100, 105, 0}},
                 {F, {0, 105, 0}}, {F, {0, 120, 0}}},
                "two G39 corners");
  const double centres[2][2] = {{100, 0}, {100, 100}};
  int arc = 0;
  for (const Motion& m : got) {
    if (m.type != CCW) continue;
    ASSERT_LT(arc, 2);
    EXPECT_NEAR(m.centre[0], centres[arc][0], 1e-9) << "arc " << arc;
    EXPECT_NEAR(m.centre[1], centres[arc][1], 1e-9) << "arc " << arc;
    EXPECT_NEAR(std::fabs(m.radius), 5, 1e-5) << "arc " << arc;
    EXPECT_NEAR(m.sweep, kPi / 2, 1e-6) << "arc " << arc;
    EXPECT_NEAR(m.length, 5 * kPi / 2, 1e-5) << "arc " << arc;
    ++arc;
  }
  EXPECT_EQ(arc, 2);
}

// The end of the program while compensation holds an element: what is
// queued and the element held come out before the end. From (0,-10): Y0 is
// the start element; its approach ends where X50.'s offset (0,5)-(50,5)
// begins. X90. Y-10. (d = (40,-10), |d| = sqrt(1700)) is offset by
// n = (10,40)*5/sqrt(1700) = (1.21268,4.85071): (51.21268,4.85071) to
// (91.21268,-5.14929). The corner at (50,0) turns right under G41: outside;
// u = (0,5), w = n, theta = acos(u.w/25) = acos(0.970143) = 0.244979, below
// 90 degrees: one tangent point (50,5) + tan(theta/2)*(5,0) = (50.61553,5),
// then the next start. The last element comes out whole (no corner after
// it); a Z-only block after it follows it.
TEST_P(CompTest, ProgramEndUnderCompensationHandsOutTheLastElement) {
  const std::vector<Motion> want = {{F, {0, 5, 0}},
                                    {F, {50, 5, 0}},
                                    {F, {50.61553, 5, 0}},
                                    {F, {51.21268, 4.85071, 0}},
                                    {F, {91.21268, -5.14929, 0}}};
  std::vector<Motion> with_z = want;
  with_z.push_back({F, {91.21268, -5.14929, 5}});
  struct EndCase {
    const char* name;
    const char* text;
    int memory;
    const std::vector<Motion>* want;
  };
  const std::vector<EndCase> cases = {
      {"end of the file", "G41 D1 G01 Y0 F100\nX50.\nX90. Y-10.\n", 0, &want},
      {"end of the file after M30 (a file run goes on to it)", "G41 D1 G01 Y0 F100\nX50.\nX90. Y-10.\nM30\n", 0,
       &want},
      {"EOR line", "%\nG41 D1 G01 Y0 F100\nX50.\nX90. Y-10.\n%\n", 0, &want},
      {"M30 in memory", "G41 D1 G01 Y0 F100\nX50.\nX90. Y-10.\nM30\nX0 Y0\n", 1, &want},
      {"M02 in memory", "G41 D1 G01 Y0 F100\nX50.\nX90. Y-10.\nM02\nX0 Y0\n", 1, &want},
      {"M30 after a Z-only block", "G41 D1 G01 Y0 F100\nX50.\nX90. Y-10.\nZ5.\nM30\nX0 Y0\n", 1, &with_z},
  };
  const double start[3] = {0, -10, 0};
  for (const EndCase& c : cases) {
    controller_definition.eor_char = std::string(c.text).rfind('%', 0) == 0 ? '%' : ' ';
    controller_definition.run_from_memory = c.memory;
    const auto got = Run(c.text, start);
    EXPECT_EQ(nc_program.nc_error_code, 0) << c.name;
    EXPECT_EQ(nc_program.nc_end_state, 2) << c.name;
    ExpectMotions(got, *c.want, c.name);
  }
}

// G42 on a Z-only block, cancelled by the next block before any element in
// the plane: nothing is offset; every block runs as programmed, once, in
// program order, with its own line.
TEST_P(CompTest, ZOnlyStartCancelledByTheNextBlockRunsAsProgrammed) {
  const std::vector<ProgramCase> cases = {
      {"rapid cancel", "G42 D1 Z5.\nG00 X10. Y2. G40\nG01 X20. F100\n", {0, 0, 0},
       {{R, {0, 0, 5}, 1}, {R, {10, 2, 5}, 2}, {F, {20, 2, 5}, 3}}},
      {"feed at depth", "G01 G42 D1 Z-2. F100\nG40 X10. Y2.\nX20.\n", {0, 0, 0},
       {{F, {0, 0, -2}, 1}, {F, {10, 2, -2}, 2}, {F, {20, 2, -2}, 3}}},
      {"two Z-only blocks", "G42 D1 Z5.\nZ3.\nG00 G40 X10. Y2.\nG01 X20. F100\n", {0, 0, 0},
       {{R, {0, 0, 5}, 1}, {R, {0, 0, 3}, 2}, {R, {10, 2, 3}, 3}, {F, {20, 2, 3}, 4}}},
  };
  for (const ProgramCase& c : cases) {
    const auto got = Run(c.text, c.start);
    EXPECT_EQ(nc_program.nc_error_code, 0) << c.name;
    ExpectMotions(got, c.want, c.name);
    for (size_t i = 0; i < got.size() && i < c.want.size(); ++i)
      EXPECT_EQ(got[i].line, c.want[i].line) << c.name << " motion " << i;
    EXPECT_EQ(nc_modal.comp_state, 0) << c.name;
  }
}

// G41/G42 and G40 in one block: the later code wins. G41 then G40 starts
// nothing (the cancel form of a block that starts nothing): one motion to
// the programmed point, no phantom move, the next block keeps its Y. G40
// then G41 starts compensation as G41 alone would.
TEST_P(CompTest, G41AndG40InOneBlockActInTheirOrder) {
  const std::vector<ProgramCase> cases = {
      {"G41 G40, rapid", "G41 G40 Y2.\nX10.\n", {0, 0, 0}, {{R, {0, 2, 0}, 1}, {R, {10, 2, 0}, 2}}},
      {"G41 D1 G40, feed", "G41 D1 G40 G01 Y2. F100\nX10.\n", {0, 0, 0}, {{F, {0, 2, 0}, 1}, {F, {10, 2, 0}, 2}}},
      {"G42 D1 G40, then more", "G42 D1 G40 G01 X10. F100\nY10.\nX0\n", {0, 0, 0},
       {{F, {10, 0, 0}, 1}, {F, {10, 10, 0}, 2}, {F, {0, 10, 0}, 3}}},
      // Active compensation and G40 G41 in one block: G41 wins, nothing is
      // cancelled. Approach to (0,5), X50. to the inside corner (45,5),
      // Y50. offset x 45, then the cancel to (0,60).
      {"G40 G41 while active: compensation stays on",
       "G41 D1 G01 X0 Y0 F100\nX50.\nG40 G41 Y50.\nG40 X0 Y60.\n", {-20, -20, 0},
       {{F, {0, 5, 0}, 1}, {F, {45, 5, 0}, 2}, {F, {45, 50, 0}, 3}, {F, {0, 60, 0}, 4}}},
      // Approach from (-20,-20) to where X100.'s offset (0,5)-(100,5) begins;
      // the cancel from its end to (100,-20).
      {"G40 G41: compensation starts", "G40 G41 D1 G01 X0 Y0 F100\nX100.\nG40 X100. Y-20.\n", {-20, -20, 0},
       {{F, {0, 5, 0}, 1}, {F, {100, 5, 0}, 2}, {F, {100, -20, 0}, 3}}},
  };
  for (const ProgramCase& c : cases) {
    const auto got = Run(c.text, c.start);
    EXPECT_EQ(nc_program.nc_error_code, 0) << c.name;
    ExpectMotions(got, c.want, c.name);
    for (size_t i = 0; i < got.size() && i < c.want.size(); ++i)
      EXPECT_EQ(got[i].line, c.want[i].line) << c.name << " motion " << i;
  }
}

// A NURBS block while compensation is on (also in the block of its G40,
// where PRE READ's cancel states hand the G40 block back to every read and
// the block's reader never got past its first line): compensation cannot
// offset the curve, so it is NC error 11 at the block's line, and the run
// ends there instead of hanging. Before it: the approach (0,0) to (310,-5),
// where X1.'s offset begins (X1. runs back along -X: offset y = -5).
TEST_P(CompTest, NurbsBlockUnderCompensationIsAnNcError) {
  InstallNurbsHooks();
  const std::vector<std::string> texts = {
      "G41 D1 G01 X310. F100\nX1.\nG40 G6.2 P2 K0. Z1.\nM30\n",
      "G41 D1 G01 X310. F100\nX1.\nG6.2 P2 K0. X0 Y10. R1.\nK0. X-10. Y20.\nK1.\nK1.\nG01 G40 X0 Y0\n",
  };
  for (const std::string& text : texts) {
    const auto got = Run(text, nullptr, nullptr, 1000);
    EXPECT_EQ(nc_program.nc_error_code, NC_ERROR_NURBS_UNDER_COMP) << text;
    EXPECT_EQ(nc_program.read_line_no, 3) << text;
    std::string english, japanese;
    ASSERT_EQ(ComposeAlarmTexts(nc_program.nc_error_code + 100, 0, &english, &japanese), 1);
    EXPECT_EQ(english, "NURBS Block - not allowed in cutter compensation(3Line)");
    ExpectMotions(got, {{F, {310, -5, 0}}}, text);
  }
  // Idle again, the same block is a curve.
  const auto idle = Run("G01 X1. F100\nG6.2 P2 K0. X0 Y10. R1.\nK0. X-10. Y20.\nK1.\nK1.\n", nullptr, nullptr, 1000);
  EXPECT_EQ(nc_program.nc_error_code, 0);
  ASSERT_EQ(idle.size(), 2u);
  EXPECT_EQ(idle[1].type, MOTION_POINT_LIST);
}

// A coordinate that an int32 count of increments cannot hold (beyond
// +-2147483.647 mm at 1/1000) is NC error 9 naming its line, compensated or
// not, and no motion runs to a point beyond it or to infinity.
TEST_P(CompTest, CoordinatesOutOfRangeAreAnNcError) {
  const std::string huge = "1234567890123456789012345678901234567890.";
  struct RangeCase {
    std::string text;
    int error_line;  // 0: no error
  };
  const std::vector<RangeCase> cases = {
      {"G01 X2147483.647 F100\nY1.\n", 0},
      {"G01 X2147483.648 F100\nY1.\n", 1},
      {"G01 X10. F100\nY-3000000.\n", 2},
      {"G01 X10. F100\nX" + huge + "\n", 2},
      {"G41 D1 G01 Y0 F100\nX" + huge + "\nY50.\nG40 X0\n", 2},
      {"G41 D1 G01 Y0 F100\nX50.\nY3000000.\nG40 X0\n", 3},
      {"G91 G01 X2000000. F100\nX2000000.\n", 2},
      {"G41 D1 G01 Y0 F100\nX50.\nG02 X60. Y10. I" + huge + "\nG40 X0\n", 3},
  };
  const double start[3] = {0, -10, 0};
  for (const RangeCase& c : cases) {
    const auto got = Run(c.text, start);
    if (c.error_line == 0) {
      EXPECT_EQ(nc_program.nc_error_code, 0) << c.text;
    } else {
      EXPECT_EQ(nc_program.nc_error_code, NC_ERROR_COORDINATE_RANGE) << c.text;
      EXPECT_EQ(nc_program.read_line_no, c.error_line) << c.text;
      std::string english, japanese;
      ASSERT_EQ(ComposeAlarmTexts(nc_program.nc_error_code + 100, 0, &english, &japanese), 1);
      EXPECT_EQ(english, FormatC("Coordinate out of range(%dLine)", c.error_line)) << c.text;
    }
    for (const Motion& m : got)
      for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isfinite(m.end[k])) << c.text;
        EXPECT_LE(std::fabs(m.end[k]), 2147483.647) << c.text;
      }
  }
  // The rounding saturates instead of overflowing: far points stay apart
  // from near ones and keep their sign.
  EXPECT_EQ(RoundToIncrement(3.0e6), INT32_MAX);
  EXPECT_EQ(RoundToIncrement(-3.0e6), INT32_MIN);
  EXPECT_EQ(RoundToIncrement(1e300), INT32_MAX);
  EXPECT_EQ(RoundToIncrement(std::nan("")), 0);
  EXPECT_EQ(RoundToIncrement(2147483.647), 2147483647);
}

// The motion printer hands out exactly what the run cuts: under PRE READ the
// motions the look-ahead defers are not printed (the start element left in
// current_motion while the next block is awaited).
TEST_P(CompTest, PrinterPrintsWhatTheRunCuts) {
  const char* text = "G41 D1 G01 Y0 F100\nX50.\nZ-2.\nY50.\nG39 X0\nG40 Y60.\n";
  const double start[3] = {0, -10, 0};
  const auto run = Run(text, start);
  ASSERT_GE(run.size(), 5u);
  WriteFileBytes(Path("prog.nc"), text);
  nc_program.nc_file_path = Path("prog.nc");
  for (int k = 0; k < 3; ++k) nc_modal.control_point[k] = start[k];
  std::FILE* out = std::fopen(Path("printed.txt").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const long count = PrintProgramMotions(out);
  std::fclose(out);
  EXPECT_EQ(count, static_cast<long>(run.size()));
  const std::string printed = ReadFileBytes(Path("printed.txt"));
  size_t at = 0;
  for (const Motion& m : run) {
    const size_t eol = printed.find('\n', at);
    ASSERT_NE(eol, std::string::npos);
    const std::string line = printed.substr(at, eol - at);
    at = eol + 1;
    const std::string end = FormatC("-> %.4f %.4f %.4f", m.end[0], m.end[1], m.end[2]);
    EXPECT_NE(line.find(end), std::string::npos) << line << " wants " << end;
  }
  EXPECT_EQ(at, printed.size()) << printed;
}

// ------------------------------------------------------------------ random programs, PRE READ off and on

// The same machine path: the motions in order, their kinds, their ends on
// the machine (program coordinates plus the work offset they ran with) and,
// for arcs, centre, radius and sweep, within 1e-6 mm.
void ExpectSameMachinePath(const std::vector<Motion>& on, const std::vector<Motion>& off, const std::string& what) {
  ASSERT_EQ(on.size(), off.size()) << what << "\nON\n" << Describe(on) << "OFF\n" << Describe(off);
  for (size_t i = 0; i < on.size(); ++i) {
    const Motion& a = on[i];
    const Motion& b = off[i];
    ASSERT_EQ(a.type, b.type) << what << " motion " << i << "\nON\n" << Describe(on) << "OFF\n" << Describe(off);
    for (int k = 0; k < 3; ++k)
      ASSERT_NEAR(a.end[k] + a.work[k], b.end[k] + b.work[k], 1e-6)
          << what << " motion " << i << " axis " << k << "\nON\n" << Describe(on) << "OFF\n" << Describe(off);
    if (a.type != CW && a.type != CCW) continue;
    const std::string both = "\nON\n" + Describe(on) + "OFF\n" + Describe(off);
    for (int k = 0; k < 2; ++k)
      ASSERT_NEAR(a.centre[k] + a.work[k], b.centre[k] + b.work[k], 1e-6)
          << what << " arc " << i << " centre " << k << both;
    ASSERT_NEAR(std::fabs(a.radius), std::fabs(b.radius), 1e-6) << what << " arc " << i << both;
    ASSERT_NEAR(a.sweep, b.sweep, 1e-6) << what << " arc " << i << both;
  }
}

// One random program: a contour of lines and arcs under G41 or G42 with the
// blocks that make the look-ahead hold, replay and insert: G39 corners,
// blocks without motion, Z-only blocks, G52 shifts, canned-cycle calls,
// NURBS blocks; started on a plane move, a Z-only block or a G41 alone;
// ended by G40 with or without a plane move, G41 and G40 in one block, or
// not at all (the end of the file, M30 under RUN TYPE MEMORY, an EOR line).
struct RandomProgram {
  std::string text;
  int memory = 0;
  int eor = 0;
};

RandomProgram MakeRandomProgram(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> coord(-50, 50);
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  RandomProgram p;
  const char* side = pick(2) ? "G41" : "G42";
  switch (pick(4)) {
    case 0:
      p.text += FormatC("%s D1 G01 X0 Y0 F500\n", side);
      break;
    case 1:  // Z-only start
      p.text += FormatC("%s D1 G01 Z-1. F500\nX0 Y0\n", side);
      break;
    case 2:  // G41 alone, then a Z-only block
      p.text += FormatC("%s D1\nG01 Z-1. F500\nX0 Y0\n", side);
      break;
    default:  // Z-only start cancelled at once: nothing is offset
      p.text += FormatC("%s D1 G01 Z-1. F500\nG40 X%.3f Y%.3f\n%s D1 X0 Y0\n", side, coord(rng), coord(rng), side);
      break;
  }
  double x = 0, y = 0;
  const int elements = 3 + pick(5);
  for (int i = 0; i < elements; ++i) {
    const double ex = coord(rng), ey = coord(rng);
    const char* g39 = pick(4) == 0 ? "G39 " : "";
    const int kind = pick(20);
    if (kind < 12) {
      p.text += FormatC("%sG01 X%.3f Y%.3f\n", g39, ex, ey);
    } else if (kind < 19) {
      // An arc through R: at least half the chord, so that it exists.
      const double chord = std::hypot(ex - x, ey - y);
      if (chord < 1) {
        p.text += FormatC("%sG01 X%.3f Y%.3f\n", g39, ex, ey);
      } else {
        const double r = chord / 2 * (1.05 + std::uniform_real_distribution<double>(0, 1)(rng));
        p.text += FormatC("%s%s X%.3f Y%.3f R%.3f\n", g39, pick(2) ? "G02" : "G03", ex, ey, r);
      }
    } else {
      // A NURBS block of two control points (an NC error under
      // compensation); G01 again after it.
      p.text += FormatC("G6.2 P2 K0. X%.3f Y%.3f R1.\nK0. X%.3f Y%.3f\nK1.\nK1.\nG01\n", (x + ex) / 2, (y + ey) / 2,
                        ex, ey);
    }
    x = ex, y = ey;
    switch (pick(12)) {
      case 0:
        p.text += "M08\n";
        break;
      case 1:
        p.text += FormatC("Z%.3f\n", -std::uniform_real_distribution<double>(0, 3)(rng));
        break;
      case 2:
        // G01 with it: a G52 element in a modal arc is an arc of no
        // programmed radius, which the two executors shape differently.
        if (n % 2 == 1) p.text += FormatC("G01 G52 X%.3f Y%.3f\n", coord(rng) / 5, coord(rng) / 5);
        break;
      case 3:
        if (n % 2 == 1) p.text += FormatC("G52 Z%.3f\n", coord(rng) / 10);
        break;
      case 4:
        // A canned-cycle call under compensation is a contour element; G80
        // and G01 bring the contour back.
        x = coord(rng), y = coord(rng);
        p.text += FormatC("G98 G81 X%.3f Y%.3f Z-5. R2.\nG80\nG01\n", x, y);
        break;
      default:
        break;
    }
  }
  switch (pick(6)) {
    case 0:
      p.text += "G40 X0 Y0\n";
      break;
    case 1:
      // G40 without a plane move, then a move. The move is a line: under
      // PRE READ such a G40 ends compensation at once and the next block is
      // an ordinary move from where the tool stands (the last offset end)
      // to its programmed point; without PRE READ it is the cancel element,
      // an offset element of mode 2 to the same point. A line ends at the
      // same point either way; an arc through R would get another shape
      // (the other rule where the two differ on purpose).
      p.text += "G40 Z2.\nG01 X0 Y0\n";
      break;
    case 2:  // G41/G42 and G40 in one block
      p.text += FormatC("%s G40 X0 Y0\nX10.\n", side);
      break;
    case 3:  // the end of the file
      break;
    case 4:
      p.memory = 1;
      p.text += "M30\nX0 Y0\n";
      break;
    default:
      p.eor = 1;
      p.text = "%\n" + p.text + "%\n";
      break;
  }
  if (n % 2 == 1) p.text += "G52 X0 Y0 Z0\n";
  // Idle again: a canned cycle runs as a cycle, a NURBS block as a curve.
  // (The G40 moves in the plane: after a G40 without one, the same rule as
  // above makes the next block the cancel element without PRE READ.)
  if (pick(3) == 0) p.text += "G40 G00 X5. Y5.\nG81 X5. Y5. Z-5. R2.\nG80\n";
  if (pick(3) == 0) p.text += "G40 G01 X0 Y0\nG6.2 P2 K0. X10. Y5. R1.\nK0. X20. Y0\nK1.\nK1.\nG01 X0\n";
  return p;
}

TEST_P(CompTest, RandomProgramsGiveTheSameMachinePathWithAndWithoutPreRead) {
  InstallNurbsHooks();
  std::mt19937 rng(38);
  const double start[3] = {-60, -60, 10};
  for (int n = 0; n < 400; ++n) {
    const RandomProgram p = MakeRandomProgram(rng, n);
    controller_definition.run_from_memory = p.memory;
    controller_definition.eor_char = p.eor ? '%' : ' ';
    const std::string what = "program " + std::to_string(n) + "\n" + p.text;
    controller_definition.pre_read_depth = 0;
    // Each run ends: at the end of the program, or at an NC error (a NURBS
    // block under compensation), the same in both, after the same motions.
    const auto off = Run(p.text, start, nullptr, 20000);
    const int off_error = nc_program.nc_error_code;
    const int off_line = nc_program.read_line_no;
    EXPECT_TRUE(nc_program.nc_end_state == 2 || off_error != 0) << what;
    controller_definition.pre_read_depth = 1;
    const auto on = Run(p.text, start, nullptr, 20000);
    EXPECT_TRUE(nc_program.nc_end_state == 2 || nc_program.nc_error_code != 0) << what;
    EXPECT_EQ(nc_program.nc_error_code, off_error) << what;
    if (off_error != 0) {
      EXPECT_EQ(nc_program.read_line_no, off_line) << what;
    }
    controller_definition.pre_read_depth = GetParam() ? 1 : 0;
    if (off_error != 0) {
      // An NC error stops the run at the block that raised it, before the
      // motions still held for the blocks read ahead. PRE READ reads ahead
      // by other rules (blocks without motion are read one per call before
      // an element is released), so one run may stop a few motions
      // earlier: the motions up to there are the same.
      const size_t n = std::min(on.size(), off.size());
      ExpectSameMachinePath(std::vector<Motion>(on.begin(), on.begin() + static_cast<long>(n)),
                            std::vector<Motion>(off.begin(), off.begin() + static_cast<long>(n)), what);
    } else {
      ExpectSameMachinePath(on, off, what);
    }
    if (HasFailure()) break;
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
