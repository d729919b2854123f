// The motion executor driven end to end from program text: canned cycles,
// rapid models, reference returns, the tape-start rule and the queue limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_tool.h"
#include "nc/controller_file.h"
#include "nc/motion_executor.h"
#include "nc/motion_printer.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"
#include "test_support.h"

namespace {

// One motion as handed out, reduced to what the tests compare. The defaults on line and start let
// an expected motion be written as just {type, {x, y, z}}. ExpectMotions looks at type and end
// only, so a test that cares about start or line has to check it itself.
struct Motion {
  int type;
  double end[3];
  int line = 0;
  double start[3] = {0, 0, 0};
};

// The executor reads and writes global state, so the fixture puts the controller, machine, modal
// and motion globals back to their defaults before each test. A test changes the definitions it
// needs and then calls RunProgram, which may be called several times in one test.
class ExecutorTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    controller_definition = ControllerDefinition();
    machine_definition = MachineDefinition();
    nc_modal = NcModalState();
    current_motion = CurrentMotion();
    run_mode = RUN_CUT;
    move_pitch = 0.5;
    // Has to follow the reset of controller_definition, since the mapping is derived from its axis
    // letters. A test that changes the letters must call it again.
    DeriveAxisMapping();
  }
  void TearDown() override {
    // The program file lies in the temporary directory, so it is closed before the base class
    // tears down.
    CloseNcProgramFile();
    UnloadNcProgram();
    ResetProgramLevels();
    run_mode = RUN_IDLE;
    TempDirTest::TearDown();
  }
  // Runs the program from `start` and returns every motion handed out.
  std::vector<Motion> RunProgram(const std::string& text, const double start[3] = nullptr, size_t limit = 200000) {
    WriteFileBytes(Path("prog.nc"), text);
    nc_program.nc_file_path = Path("prog.nc");
    EXPECT_EQ(OpenNcProgramFile(), 1);
    // In a memory run the text is loaded as well as opened. Unloading first matters when a test
    // runs a second program: the text of the previous one must not remain.
    if (controller_definition.run_from_memory) {
      UnloadNcProgram();
      EXPECT_GT(LoadNcProgram(), 0);
    }
    // Set before ResetInterpreter, which copies the control point into the current position and
    // the program start point. Without a start argument each run begins at 0, 0, 0, not where the
    // last run ended.
    for (int k = 0; k < 3; ++k) nc_modal.control_point[k] = start ? start[k] : 0.0;
    ResetInterpreter();
    std::vector<Motion> out;
    // End state 2 is the normal way out. The limit bounds a program that never ends, so such a
    // test fails on its motion count instead of hanging.
    while (nc_program.nc_end_state != 2 && out.size() < limit) {
      ExecuteNextMotion();
      // The call that reaches the end of the program can still deliver a last motion, so the loop
      // is left here only if no axis moved. Otherwise that motion is recorded first and the loop
      // condition stops the run.
      if (nc_program.nc_end_state == 2 && !current_motion.axis_moved) break;
      // A zero result means the step has no motion to record, and the loop goes on to the next
      // one.
      if (!MapExecutedMotion()) continue;
      Motion m{current_motion.motion_mode, {}, current_motion.motion_line_no};
      // The coordinates are copied out because current_motion is a global that later steps
      // overwrite.
      for (int k = 0; k < 3; ++k) m.end[k] = current_motion.current_position[k];
      for (int k = 0; k < 3; ++k) m.start[k] = current_motion.move_start_point[k];
      out.push_back(m);
    }
    CloseNcProgramFile();
    return out;
  }
};

// Compares type and end point, motion by motion. The ASSERT on the size keeps the loop within both
// vectors, but it returns from this helper only: the calling test carries on, including any
// cleanup after the call.
void ExpectMotions(const std::vector<Motion>& got, const std::vector<Motion>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].type, want[i].type) << what << " motion " << i;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i].end[k], want[i].end[k], 1e-9) << what << " motion " << i << " axis " << k;
  }
}

constexpr int R = MOTION_RAPID;
constexpr int F = MOTION_LINE;

// Both runs give the same position, approach and feed. Only the last rapid differs: G98 goes back
// to the level the tool had before the cycle, Z 50, and G99 stops at the R level, Z 2.
TEST_F(ExecutorTest, DrillingUnderG98AndG99) {
  const double start[3] = {0, 0, 50};
  auto g98 = RunProgram("G90 G98 G81 X10. Y10. Z-5. R2. F100.\nG80\n", start);
  ExpectMotions(g98, {{R, {10, 10, 50}}, {R, {10, 10, 2}}, {F, {10, 10, -5}}, {R, {10, 10, 50}}}, "G98");
  auto g99 = RunProgram("G90 G99 G81 X10. Y10. Z-5. R2. F100.\nG80\n", start);
  ExpectMotions(g99, {{R, {10, 10, 50}}, {R, {10, 10, 2}}, {F, {10, 10, -5}}, {R, {10, 10, 2}}}, "G99");
}

TEST_F(ExecutorTest, IncrementalRepeatsMakeHolesOneDisplacementApart) {
  const double start[3] = {0, 0, 50};
  // Under G91 R is counted from the start level and Z from R: 50 - 48 = 2, then 2 - 5 = -3. K3
  // applies the X10 displacement before each hole, giving X 10, 20 and 30.
  auto m = RunProgram("G91 G98 G81 X10. Z-5. R-48. K3 F100.\nG80\n", start);
  std::vector<Motion> want;
  for (double x : {10.0, 20.0, 30.0}) {
    want.push_back({R, {x, 0, 50}});
    want.push_back({R, {x, 0, 2}});
    want.push_back({F, {x, 0, -3}});
    want.push_back({R, {x, 0, 50}});
  }
  ExpectMotions(m, want, "G91 K3");
}

TEST_F(ExecutorTest, LargeRepeatCountNeverOverrunsTheQueue) {
  const double start[3] = {0, 0, 10};
  // Each hole takes four motions, so K5000 asks for 20000, far beyond the 1000 that the Q0 peck
  // test allows one cycle. The repeats therefore can't all be queued at once, yet none may be
  // lost.
  auto m = RunProgram("G91 G98 G81 X1. Z-1. R-9. K5000 F100.\nG80\n", start);
  ASSERT_EQ(m.size(), 5000u * 4u);
  // The looser tolerance leaves room for rounding over 5000 added displacements.
  EXPECT_NEAR(m.back().end[0], 5000.0, 1e-6);
  EXPECT_NEAR(m.back().end[2], 10.0, 1e-9);
}

TEST_F(ExecutorTest, DeepHolePecks) {
  // 0.5 is exact as a float, so the rapid levels derived from it still meet the 1e-9 tolerance of
  // ExpectMotions.
  controller_definition.g83_clearance = 0.5f;
  const double start[3] = {0, 0, 10};
  // Pecks of 2 from R 2 reach 0, -2 and -4, and the fourth is cut short at the bottom, -5. After
  // each one the tool returns to R, then drops to 0.5 above the depth already drilled: 0.5, -1.5,
  // -3.5. No positioning rapid appears because the tool is already at X0 Y0.
  auto m = RunProgram("G90 G99 G83 X0 Y0 Z-5. R2. Q2. F100.\nG80\n", start);
  ExpectMotions(m,
                {{R, {0, 0, 2}},
                 {F, {0, 0, 0}},
                 {R, {0, 0, 2}},
                 {R, {0, 0, 0.5}},
                 {F, {0, 0, -2}},
                 {R, {0, 0, 2}},
                 {R, {0, 0, -1.5}},
                 {F, {0, 0, -4}},
                 {R, {0, 0, 2}},
                 {R, {0, 0, -3.5}},
                 {F, {0, 0, -5}},
                 {R, {0, 0, 2}}},
                "G83");
}

// With Q0 a peck gains no depth, so pecking alone would never reach the bottom. The queue limit
// has to break the loop and still leave room for the final feed and the return.
TEST_F(ExecutorTest, HighSpeedPeckWithZeroQStopsAtTheQueueLimit) {
  controller_definition.g73_retract = 0.2f;
  const double start[3] = {0, 0, 10};
  auto m = RunProgram("G90 G98 G73 X0 Y0 Z-5. R2. Q0 F100.\nG80\n", start);
  // The lower bound shows that the pecks really ran up to the limit, the upper one that they
  // stopped there. It also makes the index size() - 2 below valid.
  ASSERT_GT(m.size(), 900u);
  ASSERT_LE(m.size(), 1000u);
  // The last feed reaches the bottom, then the tool returns.
  EXPECT_EQ(m[m.size() - 2].type, F);
  EXPECT_NEAR(m[m.size() - 2].end[2], -5.0, 1e-12);
  EXPECT_NEAR(m.back().end[2], 10.0, 1e-12);
}

TEST_F(ExecutorTest, FeedOutCycles) {
  const double start[3] = {0, 0, 10};
  // These three codes share one motion pattern: the way out of the hole is a feed up to R, and
  // only the step from R to the initial level 10 is a rapid.
  for (const char* code : {"G74", "G84", "G85"}) {
    std::string prog = std::string("G90 G98 ") + code + " X0 Y0 Z-5. R2. F100.\nG80\n";
    auto m = RunProgram(prog, start);
    ExpectMotions(m, {{R, {0, 0, 2}}, {F, {0, 0, -5}}, {F, {0, 0, 2}}, {R, {0, 0, 10}}}, code);
  }
  // Under G99 the feed out to R is the last step.
  auto m = RunProgram("G90 G99 G85 X0 Y0 Z-5. R2. F100.\nG80\n", start);
  ExpectMotions(m, {{R, {0, 0, 2}}, {F, {0, 0, -5}}, {F, {0, 0, 2}}}, "G85 G99");
}

// The cycle is defined in one block and called in another: the G81 block makes no motion, and M99
// runs the stored values at the current position. As the tool already stands on the r level, the
// first motion is the feed.
TEST_F(ExecutorTest, HeidenhainCycleLevels) {
  controller_definition.controller_dialect = DIALECT_HEIDENHAIN;
  controller_definition.dialect_heidenhain = 1;
  // In this mode a word without a decimal point counts as whole millimetres, so P02 -5 is a depth
  // of 5 mm.
  controller_definition.decimal_point_mode = DECIMAL_POINT_NORMAL;
  const double start[3] = {0, 0, 10};
  // G81 stored with set-up clearance 2 and depth -5, called by M99.
  auto m = RunProgram("G81 P01 2 P02 -5 P03 0 P04 100\nX0 Y0 M99\n", start);
  // r = initial level 10, bottom = 10 - 2 + (-5) = 3.
  ExpectMotions(m, {{F, {0, 0, 3}}, {R, {0, 0, 10}}}, "HEIDENHAIN G81");
}

TEST_F(ExecutorTest, Async1RapidAdvancesAxesTogether) {
  // In this model both axes run at the same pace until the shorter distance is done. For X10 Y5
  // that gives a diagonal to 5, 5 and then X alone to 10, 5.
  controller_definition.rapid_mode = 1;
  auto m = RunProgram("G00 X10. Y5.\n");
  ExpectMotions(m, {{R, {5, 5, 0}}, {R, {10, 5, 0}}}, "ASYNC1");
  // With equal distances both axes finish together, so nothing is left for a second leg and the
  // bend disappears.
  auto straight = RunProgram("G00 X10. Y10.\n");
  ExpectMotions(straight, {{R, {10, 10, 0}}}, "equal distances");
}

TEST_F(ExecutorTest, Async2RapidIsMonotonicAndEndsExactly) {
  controller_definition.rapid_mode = 2;
  // By the units in the trapezoid test below, X would need about 278 mm to reach its 333 mm/s at
  // 200 mm/s^2. Neither 100 mm on X nor 30 mm on Y is long enough for a cruise phase, so this
  // covers the short-move profile.
  machine_definition.machine_params[MP_RAPID_X] = 20000.f;
  machine_definition.machine_params[MP_RAPID_X + 1] = 10000.f;
  machine_definition.machine_params[MP_RAPID_ACCEL_X] = 0.2f;
  machine_definition.machine_params[MP_RAPID_ACCEL_X + 1] = 0.1f;
  auto m = RunProgram("G00 X100. Y30.\n");
  ASSERT_GT(m.size(), 2u);
  for (size_t i = 1; i < m.size(); ++i) {
    // Neither axis may step back between two points. The tiny allowance is for rounding only.
    EXPECT_GE(m[i].end[0], m[i - 1].end[0] - 1e-12) << i;
    EXPECT_GE(m[i].end[1], m[i - 1].end[1] - 1e-12) << i;
  }
  // Compared exactly, not within a tolerance: the last point has to be the programmed target
  // itself and not the sum of rounded steps.
  EXPECT_EQ(m.back().end[0], 100.0);
  EXPECT_EQ(m.back().end[1], 30.0);
  // Equal distances and equal dynamics: a straight move.
  machine_definition.machine_params[MP_RAPID_X + 1] = 20000.f;
  machine_definition.machine_params[MP_RAPID_ACCEL_X + 1] = 0.2f;
  auto straight = RunProgram("G00 X50. Y50.\n");
  ExpectMotions(straight, {{R, {50, 50, 0}}}, "equal dynamics");
  // No rapid speed: no division by zero, the rapid is a straight line.
  machine_definition.machine_params[MP_RAPID_X] = 0.f;
  auto zero = RunProgram("G00 X10. Y3.\n");
  ExpectMotions(zero, {{R, {10, 3, 0}}}, "zero speed");
}

TEST_F(ExecutorTest, ReferenceReturnWithAndWithoutRefPoint) {
  // reference_point_given decides whether the coordinates count. Clearing only this flag further
  // down switches to the program start point, though the numbers stay stored.
  controller_definition.reference_point_given[0] = 1;
  controller_definition.reference_points[0][0] = 300.0f;
  controller_definition.reference_points[0][1] = 200.0f;
  controller_definition.reference_points[0][2] = 100.0f;
  auto with = RunProgram("G01 X5. Y5. F100.\nG28 X10. Y10.\n");
  // G28 makes two rapids, to the intermediate point 10, 10 and then to the reference point. Only
  // the axes named in the block travel: Z stays at 0 although the reference point has Z 100.
  ExpectMotions(with, {{F, {5, 5, 0}}, {R, {10, 10, 0}}, {R, {300, 200, 0}}}, "REF-PT1");
  controller_definition.reference_point_given[0] = 0;
  const double start[3] = {1, 2, 3};
  auto without = RunProgram("G01 X5. Y5. F100.\nG28 X10. Y10.\n", start);
  // The fallback is where the program began, X1 Y2, and not the end of the G01 before it. Z isn't
  // named and keeps its 3.
  ExpectMotions(without, {{F, {5, 5, 3}}, {R, {10, 10, 3}}, {R, {1, 2, 3}}}, "program start point");
  // G30 P9 names no reference point: it is "not defined".
  auto g30 = RunProgram("G30 P9 X10.\n", start);
  // Only X is named, so the intermediate point takes Y and Z from the current position, and the
  // return moves X alone back to 1.
  ExpectMotions(g30, {{R, {10, 2, 3}}, {R, {1, 2, 3}}}, "G30 P9");
}

TEST_F(ExecutorTest, TapeStartRule) {
  // Setting eor_char turns the rule on. The tests above leave it at its default, and their
  // programs run from the first line.
  controller_definition.eor_char = '%';
  auto m = RunProgram("G01 X99. F100.\n%\nG01 X1. F100.\nX2.\n%\nX3.\n");
  // X99 stands before the first % and X3 after the second, so neither is executed. Only the blocks
  // between the two lines give motions.
  ExpectMotions(m, {{F, {1, 0, 0}}, {F, {2, 0, 0}}}, "main program");
  EXPECT_EQ(nc_program.nc_end_state, 2);
  // Without the tape-start line nothing is executed.
  auto none = RunProgram("G01 X1. F100.\nX2.\n");
  EXPECT_TRUE(none.empty());
}

TEST_F(ExecutorTest, ModalMotionSurvivesACycle) {
  const double start[3] = {0, 0, 10};
  auto m = RunProgram("G01 X1. F100.\nG98 G81 X5. Z-1. R1.\nG80\nX7.\n", start);
  ASSERT_FALSE(m.empty());
  // X7. carries no G code. If the cycle had left its own rapid as the modal motion, this block
  // would come out as a rapid.
  EXPECT_EQ(m.back().type, F) << "G01 stays modal through the cycle";
  EXPECT_NEAR(m.back().end[0], 7.0, 1e-12);
}

// ------------------------------------------------------------ review additions

TEST_F(ExecutorTest, G29ReturnsViaTheIntermediatePoint) {
  controller_definition.reference_point_given[0] = 1;
  controller_definition.reference_points[0][0] = 300.0f;
  controller_definition.reference_points[0][1] = 200.0f;
  // The intermediate point of G28 stays stored after it has been used: both G29 blocks start from
  // X10, the second one although another G29 came between.
  auto m = RunProgram("G28 X10. Y20.\nG29 X50. Y5.\nG91 G29 X1.\n");
  ExpectMotions(m,
                {{R, {10, 20, 0}},
                 {R, {300, 200, 0}},
                 {R, {10, 20, 0}},  // G29: first to the intermediate point
                 {R, {50, 5, 0}},   // then to its target
                 {R, {10, 5, 0}},   // G91: the intermediate point on X only
                 {R, {11, 5, 0}}},  // target = intermediate + 1
                "G29");
}

TEST_F(ExecutorTest, IncrementalG28IsNotRaisedByTheLengthOffset) {
  controller_definition.tool_length_offsets[1] = 100.0f;
  const double start[3] = {0, 0, 150};
  // The start at Z 150 leaves the length offset of 100 out of the control point. G43 then adds it,
  // so Z20 ends at 120.
  auto m = RunProgram("G43 H1 G01 Z20. F100.\nG91 G28 Z0\n", start);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_NEAR(m[0].end[2], 120.0, 1e-12);
  // Adding the offset a second time to the incremental target would give 220 here.
  EXPECT_NEAR(m[1].end[2], 120.0, 1e-12) << "G91 Z0: the intermediate point is where the tool is";
  // No REF-PT1: the program start point, the length offset taken off.
  EXPECT_NEAR(m[2].end[2], 150.0, 1e-12);
}

TEST_F(ExecutorTest, LocalShiftKeepsTheToolInPlace) {
  controller_definition.rapid_mode = 1;  // ASYNC1 would plan a path for a block that seemed to move
  // The rapid to 10, 20 takes two legs under ASYNC1, by way of 10, 10. Each G52 then renames the
  // tool's position without moving it, so a shift that looked like a distance would show up as
  // extra rapids.
  auto m = RunProgram("G00 X10. Y20.\nG52 X5. Y2.\nG01 X0 Y0 F100.\nG52 X0 Y0\nG01 X1.\n");
  ASSERT_EQ(m.size(), 4u) << "two rapid points, two lines: the G52 blocks make no motion";
  // The tool stands at machine 10, 20. With the shift of 5, 2 that reads as 10 - 5 = 5 and 20 - 2
  // = 18.
  EXPECT_NEAR(m[2].start[0], 5.0, 1e-12) << "the line starts where the tool is, in the shifted coordinates";
  EXPECT_NEAR(m[2].start[1], 18.0, 1e-12);
  EXPECT_NEAR(m[2].end[0], 0.0, 1e-12);
  // G52 X0 Y0 has to take the shift out of the work offset again, not add a second one.
  EXPECT_NEAR(nc_modal.work_offset[0], 0.0, 1e-12);
  // After the shift is cancelled the tool (machine 5, 2) is at program (5, 2) again.
  EXPECT_NEAR(m[3].start[0], 5.0, 1e-12);
  EXPECT_NEAR(m[3].start[1], 2.0, 1e-12);
  EXPECT_NEAR(m[3].end[0], 1.0, 1e-12);
  EXPECT_NEAR(m[3].end[1], 2.0, 1e-12);
}

TEST_F(ExecutorTest, WorkOffsetChangeWithoutAxisWordsPlansNoRapid) {
  controller_definition.rapid_mode = 1;
  // Index 2 is the row that the G55 block of this program selects.
  controller_definition.work_offsets[2][0] = 30.0;
  controller_definition.work_offsets[2][1] = 10.0;
  auto m = RunProgram("G00 X10. Y10.\nG55\nX0 Y0\n");
  // Equal distances make the first rapid a single leg, and the G55 block adds no motion of its
  // own, so two remain.
  ASSERT_EQ(m.size(), 2u);
  // The tool stays at 10, 10 while the zero point moves to 30, 10, so its program position becomes
  // 10 - 30 = -20 and 10 - 10 = 0. With Y already at its target, X0 Y0 moves X only.
  EXPECT_NEAR(m[1].start[0], -20.0, 1e-12);
  EXPECT_NEAR(m[1].start[1], 0.0, 1e-12);
  ExpectMotions({m[1]}, {{R, {0, 0, 0}}}, "one straight rapid (only X moves)");
}

TEST_F(ExecutorTest, UnknownRapidModelSearchesTheStock) {
  // An 11 x 11 grid at pitch 1, all far below the move but one node.
  std::vector<float> heights(121, -10.0f);
  // The grid global points into a vector local to this test. It has to be cleared before the test
  // ends, or later code would read freed memory.
  grid_heights = heights.data();
  grid_nx = grid_ny = 11;
  grid_last_i = grid_last_j = 10;
  grid_cells = 121;
  grid_pitch = 1.0;
  grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
  work_state = WORK_BLOCK;
  // Not one of the modes 1 and 2 that the other tests use. Here the path depends on the stock
  // heights, which is why the test builds a grid and sets work_state.
  controller_definition.rapid_mode = 9;
  const double start[3] = {0, 0, 5};
  // One stock situation: the height of the single raised node, the tool shift, and the path
  // expected from 0, 0, 5 to 10, 10, -1. In each case the tool goes down to the end level first
  // and then crosses in X and Y.
  struct Case {
    float node_height;
    float tool_shift;
    std::vector<Motion> want;
  } cases[] = {
      // A node above the end level: the path runs through it.
      {0.0f, 0.0f, {{R, {0, 0, -1}}, {R, {6, 4, -1}}, {R, {10, 10, -1}}}},
      // None: both right-angled paths.
      {-10.0f, 0.0f,
       {{R, {0, 0, -1}}, {R, {0, 10, -1}}, {R, {10, 10, -1}}, {R, {0, 0, -1}}, {R, {10, 0, -1}}, {R, {10, 10, -1}}}},
      // The tool shift lowers the level once: -4 is not above -1 - 2.
      {-4.0f, 2.0f,
       {{R, {0, 0, -1}}, {R, {0, 10, -1}}, {R, {10, 10, -1}}, {R, {0, 0, -1}}, {R, {10, 0, -1}}, {R, {10, 10, -1}}}},
      {-2.5f, 2.0f, {{R, {0, 0, -1}}, {R, {6, 4, -1}}, {R, {10, 10, -1}}}},
  };
  for (const auto& c : cases) {
    std::fill(heights.begin(), heights.end(), -10.0f);
    // Nodes are stored row by row, i + j * 11, so this is node i = 6, j = 4. At pitch 1 from
    // origin 0 it lies at X6 Y4, the corner point in the expected paths.
    heights[6 + 4 * 11] = c.node_height;
    // The shift is taken off the end level before the comparison: with 2.0 the limit is -1 - 2 =
    // -3, so a node at -2.5 diverts the path and one at -4 doesn't.
    current_tool_profile.current_tool_shift = c.tool_shift;
    auto m = RunProgram("G00 X10. Y10. Z-1.\n", start);
    ExpectMotions(m, c.want, "UNKNOWN");
  }
  // Only one axis moves: a straight rapid.
  auto one = RunProgram("G00 X10.\n", start);
  ExpectMotions(one, {{R, {10, 0, 5}}}, "one axis");
  // The fixture doesn't reset the tool profile, the work state or the grid, so they are put back
  // here for the tests that follow.
  current_tool_profile.current_tool_shift = 0.0f;
  work_state = WORK_NONE;
  grid_heights = nullptr;
  grid_nx = grid_ny = grid_cells = 0;
}

TEST_F(ExecutorTest, Async2TrapezoidProfile) {
  controller_definition.rapid_mode = 2;
  machine_definition.machine_params[MP_RAPID_X] = 6000.f;      // 100 mm/s
  machine_definition.machine_params[MP_RAPID_X + 1] = 3000.f;  // 50 mm/s
  machine_definition.machine_params[MP_RAPID_ACCEL_X] = 1.0f;  // 1000 mm/s^2
  machine_definition.machine_params[MP_RAPID_ACCEL_X + 1] = 1.0f;
  // The axis that takes longest sets the step count: 100 mm of X at a pitch of 10 gives 10 steps.
  // X ramps over 5 mm at each end and cruises the other 90 mm in 0.9 s. Y ramps over 1.25 mm at
  // each end and cruises 17.5 mm in 0.35 s.
  move_pitch = 10.0;
  auto m = RunProgram("G00 X100. Y20.\n");
  // X: t1 = 0.1, cruise 0.9 s, T = 1.1; Y: t1 = 0.05, t2 = 0.4, T = 0.45. X sets 10 steps of 0.11 s.
  ASSERT_EQ(m.size(), 10u);
  // Step 1 at 0.11 s: both axes past their ramps (p1 = a t1^2 / 2).
  EXPECT_NEAR(m[0].end[0], 1000.0 * 0.1 * 0.1 / 2 + (0.11 - 0.1) * 100.0, 1e-5);
  // Y comes to 1.25 + 0.06 * 50 = 4.25, while X is at 5 + 1 = 6. The axes follow their own time
  // profiles, so the path isn't a straight line.
  EXPECT_NEAR(m[0].end[1], 1000.0 * 0.05 * 0.05 / 2 + (0.11 - 0.05) * 50.0, 1e-5);
  // Step 9 at 0.99 s: X still cruising; step 10 is the end exactly.
  EXPECT_NEAR(m[8].end[0], 5.0 + (0.99 - 0.1) * 100.0, 1e-4);
  // Step 5 falls at 0.55 s, after Y's total of 0.45 s. From then on Y has to hold its target
  // instead of following the profile further.
  EXPECT_NEAR(m[4].end[1], 20.0, 1e-9) << "Y finished after its own time";
  EXPECT_EQ(m.back().end[0], 100.0);
  EXPECT_EQ(m.back().end[1], 20.0);
}

TEST_F(ExecutorTest, CompensationWithoutItsModulePassesEveryBlockThrough) {
  controller_definition.tool_radius_offsets[1] = 3.0f;
  // G41 and G40 are read, but the points come out as programmed, without the radius of 3. Four
  // blocks give four motions, so none is held back or lost when compensation starts or ends.
  auto m = RunProgram("G41 D1 G01 X10. F100.\nX20.\nG40 X30.\nX40.\n");
  ExpectMotions(m, {{F, {10, 0, 0}}, {F, {20, 0, 0}}, {F, {30, 0, 0}}, {F, {40, 0, 0}}}, "pass-through");
}

TEST_F(ExecutorTest, G69EndsTheRotationAtItsOwnBlock) {
  // Turned by 90 degrees about 0, 0, the point 10, 0 becomes 0, 10. After G69 the same kind of
  // block goes to 20, 0 unrotated.
  auto m = RunProgram("G68 X0 Y0 R90.\nG01 X10. Y0 F100.\nG69\nG01 X20. Y0\n");
  ExpectMotions(m, {{F, {0, 10, 0}}, {F, {20, 0, 0}}}, "G69");
  EXPECT_EQ(nc_modal.rotation_state, 0);
  EXPECT_EQ(nc_modal.rotation_depth, 0);
}

TEST_F(ExecutorTest, HeidenhainPeckRetracts) {
  controller_definition.controller_dialect = DIALECT_HEIDENHAIN;
  controller_definition.dialect_heidenhain = 1;
  controller_definition.decimal_point_mode = DECIMAL_POINT_NORMAL;
  controller_definition.g73_retract = 5.0f;  // not used by HEIDENHAIN
  const double start[3] = {0, 0, 10};
  // G73 set-up 0, depth -8, plunge 4: r = 10, bottom 2; retract 0.6 for |Q| <= 30.
  auto g73 = RunProgram("G73 P01 0 P02 -8 P03 4 P05 100\nX0 Y0 M99\n", start);
  // The first plunge goes from 10 to 6, the retract lifts to 6.6, and the second plunge ends on
  // the bottom, 2. Had the controller's 5.0 been used, the retract would have reached 11.
  ExpectMotions(g73, {{F, {0, 0, 6}}, {R, {0, 0, 6.6}}, {F, {0, 0, 2}}, {R, {0, 0, 10}}}, "HEIDENHAIN G73");
  // G83 with a plunge of 40: back to r, down to the peck + 0.02 * 40 = 0.8.
  auto g83 = RunProgram("G83 P01 0 P02 -60 P03 40 P05 100\nX0 Y0 M99\n", start);
  // The bottom is 10 - 60 = -50. The first plunge ends at 10 - 40 = -30, and the second would
  // reach -70, so it is cut short at -50.
  ExpectMotions(g83, {{F, {0, 0, -30}}, {R, {0, 0, 10}}, {R, {0, 0, -29.2}}, {F, {0, 0, -50}}, {R, {0, 0, 10}}},
                "HEIDENHAIN G83");
  // A large plunge caps the amount at 7.
  auto big = RunProgram("G83 P01 0 P02 -800 P03 400 P05 100\nX0 Y0 M99\n", start);
  ASSERT_GE(big.size(), 3u);
  // 0.02 * 400 would be 8, so the cap applies and the rapid stops at -383.
  EXPECT_NEAR(big[2].end[2], 10.0 - 400.0 + 7.0, 1e-9);
}

TEST_F(ExecutorTest, CycleClearanceAndOspReturnLevels) {
  // The clearance table starts at G70, so G81 is entry 11. The value adds a rapid below R, to 2 -
  // 1.5 = 0.5, before the feed begins.
  controller_definition.cycle_clearances[81 - 70] = 1.5;
  const double start[3] = {0, 0, 20};
  auto m = RunProgram("G90 G98 G81 X5. Y0 Z-3. R2. F100.\nG80\n", start);
  ExpectMotions(m, {{R, {5, 0, 20}}, {R, {5, 0, 2}}, {R, {5, 0, 0.5}}, {F, {5, 0, -3}}, {R, {5, 0, 20}}}, "clearance");
  // OSP: G71 names the return level, M53 selects it; K is no repeat count there.
  controller_definition = ControllerDefinition();
  // The definition was replaced just above, which also drops the clearance of the first half.
  // Otherwise an extra rapid to 0.5 would appear in the OSP motions.
  controller_definition.controller_dialect = DIALECT_OSP;
  controller_definition.dialect_osp = 1;
  auto osp = RunProgram("G71 Z8.\nG81 X5. Y0 Z-3. R2. F100. M53\nG80\n", start);
  // The G71 block counts as moving but stays where it is.
  ExpectMotions(osp, {{R, {0, 0, 20}}, {R, {5, 0, 20}}, {R, {5, 0, 2}}, {F, {5, 0, -3}}, {R, {5, 0, 8}}}, "OSP M53");
  // The level named by G71 is kept as modal state. M53 in the G81 block then sends the tool back
  // to 8 and not to the start level 20.
  EXPECT_DOUBLE_EQ(nc_modal.osp_return_level, 8.0);
}

TEST_F(ExecutorTest, SubprogramFilesByNameAndReturn) {
  WriteFileBytes(Path("SUB1.NC"), "G01 X5. F100.\nY5.\nM99\nX99.\n");
  // The X50. on the calling block must not become a motion, and X99. after M99 must not be
  // reached. The modal G01 of the subprogram ends with the explicit G00 that follows the call.
  auto m = RunProgram("G00 X1.\nM98 <SUB1.NC> X50.\nG00 X2.\n");
  ExpectMotions(m, {{R, {1, 0, 0}}, {F, {5, 0, 0}}, {F, {5, 5, 0}}, {R, {2, 5, 0}}}, "M98 <name>");
  // Each call has to be matched by a return, or the depth would stay above 0 after the program.
  EXPECT_EQ(nc_program.program_depth, 0);
  // M198 P by number: "O%d", then "O%04d".
  WriteFileBytes(Path("O0012"), "G01 Y7. F100.\nM99\n");
  // Only O0012 exists in the directory, so the first form, O12, finds nothing and the padded form
  // has to match.
  auto n = RunProgram("M198 P12\nG00 X3.\n");
  ExpectMotions(n, {{F, {0, 7, 0}}, {R, {3, 7, 0}}}, "M198");
}

TEST_F(ExecutorTest, OspCallAndReturn) {
  controller_definition.controller_dialect = DIALECT_OSP;
  controller_definition.dialect_osp = 1;
  // RTS X77. returns without moving X, and X99. after it is never read.
  WriteFileBytes(Path("OSUB"), "G01 X5. F100.\nRTS X77.\nX99.\n");
  auto m = RunProgram("G00 X1.\nCALL OSUB\nG00 Y2.\n");
  ExpectMotions(m, {{R, {1, 0, 0}}, {F, {5, 0, 0}}, {R, {5, 2, 0}}}, "CALL from a file");
  // From memory: the O number; the subprograms follow the main program's end.
  controller_definition.run_from_memory = 1;
  // M30 keeps the main program from running on into O20, which is reached only through the CALL.
  auto mem = RunProgram("G00 X1.\nCALL O20\nG00 Y2.\nM30\nO20\nG01 X6. F100.\nRTS\n");
  ExpectMotions(mem, {{R, {1, 0, 0}}, {F, {6, 0, 0}}, {R, {6, 2, 0}}}, "CALL from memory");
}

TEST_F(ExecutorTest, MemoryRunEndsAtM30) {
  controller_definition.run_from_memory = 1;
  // M98 P30 finds O30 in the loaded text behind the main program. M30 then ends the run, so
  // neither the X9. on its own block nor the G00 X5. after it gives a motion.
  auto m = RunProgram("G00 X1.\nM98 P30\nM30 X9.\nG00 X5.\nO30\nG01 Y3. F100.\nM99\n");
  ExpectMotions(m, {{R, {1, 0, 0}}, {F, {1, 3, 0}}}, "M98 P and M30");
  EXPECT_EQ(nc_program.nc_end_state, 2);
}

TEST_F(ExecutorTest, ResetKeepsTheAxisMappingAndResetsTheRun) {
  controller_definition.axis_letters[0] = 'Y';
  controller_definition.axis_letters[1] = 'X';
  // SetUp derived the mapping from the default letters, so the swap takes effect only after this
  // call.
  DeriveAxisMapping();
  auto m = RunProgram("G91 G02 Y10. X0 R5. F100.\n");
  EXPECT_EQ(nc_modal.active_plane, -17) << "the reset selects the plane through the controller's mapping";
  ASSERT_EQ(m.size(), 1u);
  // Exchanging X and Y mirrors the plane, which turns the programmed clockwise G02 into a
  // counterclockwise arc.
  EXPECT_EQ(m[0].type, MOTION_ARC_CCW);
  // Values of the last run start over.
  nc_modal.incremental_mode = 1;
  nc_modal.spindle_direction = 1;
  nc_modal.canned_cycle = 81;
  nc_modal.g92_seen = 1;
  nc_modal.rotation_depth = 2;
  nc_modal.rotation_state = 2;
  nc_modal.mirror_on = 1;
  nc_modal.cycle_return_mode = 0;
  // Set while cycle_return_mode is 0, so the check for 1 below can't pass on a leftover value.
  controller_definition.initial_return_level = 1;
  controller_definition.work_offset_shifts[3][1] = 4.0;
  // The control point is an input of the reset: the four positions checked below must all take
  // over its 7.0 rather than return to 0.
  nc_modal.control_point[0] = 7.0;
  ResetInterpreter();
  EXPECT_EQ(nc_modal.incremental_mode, 0);
  EXPECT_EQ(nc_modal.spindle_direction, 0);
  EXPECT_EQ(nc_modal.canned_cycle, 80);
  EXPECT_EQ(nc_modal.heidenhain_cycle, 80);
  EXPECT_EQ(nc_modal.g92_seen, 0);
  EXPECT_EQ(nc_modal.rotation_depth, 0);
  EXPECT_EQ(nc_modal.rotation_state, 0);
  EXPECT_EQ(nc_modal.mirror_on, 0);
  EXPECT_EQ(nc_modal.cycle_return_mode, 1);
  EXPECT_EQ(controller_definition.work_offset_shifts[3][1], 0.0);
  EXPECT_EQ(current_motion.current_position[0], 7.0);
  EXPECT_EQ(current_motion.block_end_point[0], 7.0);
  EXPECT_EQ(nc_modal.program_start_point[0], 7.0);
  EXPECT_EQ(nc_modal.programmed_point[0], 7.0);
  EXPECT_EQ(nc_modal.active_plane, -17);
}

TEST_F(ExecutorTest, ResetMarksToolSlotZeroUnlessThePluginSuppliedIt) {
  // Slot 0 is written and read directly below, so the test can't go on without the arrays.
  ASSERT_TRUE(AllocToolArrays());
  tool_shapes[0].type = 2;
  current_tool_profile.plugin_tool_active = 1;
  // While both flags are set the reset has to leave slot 0 and plugin_tool_active alone. They are
  // cleared further down, and the same call must then mark the slot with type -1.
  nccom_file_tool = 1;
  nccom_file_tool_flag = 1;
  ResetInterpreter();
  EXPECT_EQ(tool_shapes[0].type, 2);
  EXPECT_EQ(current_tool_profile.plugin_tool_active, 1);
  nccom_file_tool = 0;
  nccom_file_tool_flag = 0;
  ResetInterpreter();
  EXPECT_EQ(tool_shapes[0].type, -1);
  EXPECT_EQ(tool_pen_table[0], -1);
  EXPECT_FLOAT_EQ(tool_shift_table[0], -0.0123f);
  EXPECT_EQ(current_tool_profile.plugin_tool_active, 0);
  FreeToolArrays();
  // ExecutorTest doesn't reset the tool profile, so the test restores it after freeing the arrays.
  current_tool_profile = CurrentTool();
}

// The sample programs interpret without NC errors, and the motions of the
// drilling sample are fixed by a golden file.
class SampleProgramTest : public ExecutorTest {
 protected:
  // Interprets a program with the given controller file and returns the printed motions as text.
  // The definition read from the file replaces the defaults set in SetUp.
  std::string Print(const std::string& program, const std::string& ctl) {
    definition_files.controller_file_path = ctl;
    ReadControllerDefinition();
    nc_program.nc_file_path = program;
    char* buf = nullptr;
    size_t size = 0;
    std::FILE* mem = open_memstream(&buf, &size);
    long n = PrintProgramMotions(mem);
    // The stream has to be closed first: buf and size are only reliable after a flush or close.
    // The buffer belongs to the caller, so it is freed once the text is copied.
    std::fclose(mem);
    std::string text(buf, size);
    std::free(buf);
    EXPECT_GT(n, 0) << program;
    return text;
  }
};

TEST_F(SampleProgramTest, SamplesInterpretWithoutErrors) {
  for (const char* name : {"facing.nc", "pocket.nc", "drilling.nc", "subprogram.nc"}) {
    std::string text = Print(SamplePath(name), SamplePath("FANUC_1000.CTL"));
    // NC errors show up as text in the printed output, so a search is enough. The whole text is
    // attached to the failure message to show where it went wrong.
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << name << "\n" << text;
  }
}

TEST_F(SampleProgramTest, DrillingMotionsMatchGolden) {
  // Uses a controller file kept with the golden file and not the sample one, so a change to the
  // sample controller doesn't alter the expected text.
  std::string text = Print(SamplePath("drilling.nc"), TestDataPath("nc/golden.CTL"));
  EXPECT_EQ(text, ReadFileBytes(TestDataPath("nc/drilling_motions.golden")));
}

}  // namespace
