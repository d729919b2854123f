// Move stepping of the normal run: which moves are stepped, the step-count
// rule, the step points of straight moves and arcs, the per-step vector, the
// peak-filter correction and the NURBS span steps.
#include <gtest/gtest.h>

#include <cmath>

#include "stamp_test_fixture.h"

namespace {

// Checks how one move is broken into steps: whether it is stepped at all, into how many steps, and
// where every step starts and ends. The functions under test take much of their input from globals
// such as current_motion, move_pitch and nc_modal, and leave results in others such as move_steps
// and pure_z_move. The fixture therefore resets those inputs and builds the same block and ball
// tool before every test. A typical test sets a move, runs ClassifyMove or CountMoveSteps, then
// reads the step points or the globals. That order matters, since the later calls work from what
// the earlier ones stored.
class StampStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernelInputs();
    machine_definition = MachineDefinition{};
    MakeBlock(11, 11, 1.0, 5.0);
    MakeTool(Shape(TOOL_BALL, 10.0f, 5.0f));
  }
  // Runs even when an ASSERT ends a test early, so the grid does not outlive its test.
  void TearDown() override { FreeWorkGrid(); }

  // Writes just the mode and the two end points. Arc fields, pure_z_move and the step count keep
  // their values from the previous move, so ClassifyMove and CountMoveSteps must be run again
  // after it.
  void SetLine(int32_t mode, double x0, double y0, double z0, double x1, double y1, double z1) {
    current_motion.motion_mode = mode;
    const double a[3] = {x0, y0, z0}, b[3] = {x1, y1, z1};
    for (int k = 0; k < 3; ++k) {
      current_motion.move_start_point[k] = a[k];
      current_motion.current_position[k] = b[k];
    }
  }
};

TEST_F(StampStepsTest, StepCountTable) {
  struct Case {
    double length, pitch;
    int32_t scriber;
    double diameter;
    int32_t expected;
  };
  // The base rule is length / pitch rounded up, with at least one step, also for a zero or
  // negative pitch. Rounding needs a small tolerance: 0.30000000000000004 / 0.1 comes out just
  // above 3 and a bare ceil would give 4, yet 1.0001 must still give 2. A scriber takes the larger
  // of that count and trunc(2 * length / diameter + 0.99). The last row has a quotient of 1e18,
  // beyond int32_t, so it must be capped before the conversion.
  const Case cases[] = {
      {1.0, 1.0, 0, 0.0, 1},       {1.0001, 1.0, 0, 0.0, 2},    {2.0, 0.5, 0, 0.0, 4},
      {0.3, 0.1, 0, 0.0, 3},       {0.7, 0.1, 0, 0.0, 7},       {200.0, 0.1, 0, 0.0, 2000},
      {0.1 + 0.2, 0.1, 0, 0.0, 3},  // 0.30000000000000004: still three steps
      {0.05, 1.0, 0, 0.0, 1},      {5.0, 0.0, 0, 0.0, 1},       {5.0, -1.0, 0, 0.0, 1},
      {10.0, 1.0, 1, 1.0, 20},     // scriber: max(10, trunc(20.99))
      {10.0, 1.0, 1, 0.0, 10},     // scriber without a diameter: the pitch rule
      {10.0, 5.0, 1, 4.0, 5},      // trunc(5.99) = 5 beats 2
      {1e12, 1e-6, 0, 0.0, MAX_MOVE_STEPS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountStepsForLength(c.length, c.pitch, c.scriber, c.diameter), c.expected)
        << c.length << " / " << c.pitch;
}

TEST_F(StampStepsTest, MinimumMoveLengthAndStepLength) {
  controller_definition.min_move_length = 0.0005;
  move_pitch = 1.0;
  struct Case {
    double length;
    int32_t steps;
  };
  // The minimum length is inclusive: 0.0005 is still one step, while 0.0004 gives zero steps.
  for (const Case& c : {Case{0.0004, 0}, Case{0.0005, 1}, Case{1.0, 1}, Case{1.0001, 2}, Case{3.5, 4}}) {
    SetLine(MOTION_LINE, 0.0, 1.0, 6.0, c.length, 1.0, 6.0);
    EXPECT_EQ(CountMoveSteps(), c.steps) << c.length;
    EXPECT_EQ(move_steps.step_count, c.steps);
    // Zero steps would make the expected value a division by zero.
    if (c.steps) {
      EXPECT_DOUBLE_EQ(move_steps.step_length, c.length / c.steps);
    }
  }
  // A scriber of diameter 1 on a move of 10 with pitch 1: 20 steps.
  MakeTool(Shape(TOOL_KEGAKI, 1.0f, 0.0f, 0.1f));
  SetLine(MOTION_LINE, 0.0, 0.0, 6.0, 10.0, 0.0, 6.0);
  EXPECT_EQ(CountMoveSteps(), 20);
}

TEST_F(StampStepsTest, StraightStepPoints) {
  move_pitch = 0.3;
  SetLine(MOTION_LINE, 1.0, 2.0, 3.0, 2.0, 4.0, 0.0);
  // The length is sqrt(14), about 3.742, so 3.742 / 0.3 = 12.47 rounds up to 13 steps of (1/13,
  // 2/13, -3/13).
  const int32_t n = CountMoveSteps();
  ASSERT_EQ(n, static_cast<int32_t>(std::ceil(std::sqrt(1.0 + 4.0 + 9.0) / 0.3)));
  double p[3], prev[3];
  ComputeStepPoint(1, p, prev);
  EXPECT_DOUBLE_EQ(prev[0], 1.0);
  EXPECT_DOUBLE_EQ(prev[2], 3.0);
  EXPECT_DOUBLE_EQ(p[0], 1.0 + 1.0 * (1.0 / n));
  EXPECT_DOUBLE_EQ(p[1], 2.0 + 1.0 * (2.0 / n));
  EXPECT_DOUBLE_EQ(p[2], 3.0 + 1.0 * (-3.0 / n));
  // The kernel's step point is the control point less the grid origin in XY.
  EXPECT_DOUBLE_EQ(kernel_step_point[0], p[0] - grid_origin[0]);
  EXPECT_DOUBLE_EQ(kernel_control_point[1], p[1]);
  EXPECT_DOUBLE_EQ(kernel_previous_point[1], 2.0);
  // Steps count from 1, and the previous point of step i is point i - 1, so step 3 starts two
  // increments from the start.
  ComputeStepPoint(3, p, prev);
  EXPECT_DOUBLE_EQ(prev[0], 1.0 + 2.0 * (1.0 / n));
  // The last point is compared with EXPECT_EQ because it must be the programmed end itself; a sum
  // of 13 rounded increments could miss it, and the error would pass into the next move.
  ComputeStepPoint(n, p, prev);
  EXPECT_EQ(p[0], 2.0);  // exactly the end
  EXPECT_EQ(p[1], 4.0);
  EXPECT_EQ(p[2], 0.0);
  double v[3];
  ComputeStepVector(n, v);
  EXPECT_DOUBLE_EQ(v[0], 1.0 / n);
  EXPECT_DOUBLE_EQ(v[1], 2.0 / n);
  EXPECT_DOUBLE_EQ(v[2], -3.0 / n);
}

TEST_F(StampStepsTest, ArcStepPoints) {
  // Quarter circle of radius 2 about (5, 5) from angle 0, CCW and CW, with a
  // helix of -1 along Z.
  for (int32_t mode : {MOTION_ARC_CCW, MOTION_ARC_CW}) {
    CurrentMotion& m = current_motion;
    m.motion_mode = mode;
    // The sweep is positive for both directions; the sign of the rotation comes from motion_mode
    // alone.
    const double sweep = M_PI / 2;
    const double end_angle = mode == MOTION_ARC_CCW ? sweep : -sweep;
    m.move_start_point[0] = 7.0;
    m.move_start_point[1] = 5.0;
    m.move_start_point[2] = 3.0;
    m.current_position[0] = 5.0 + 2.0 * std::cos(end_angle);
    m.current_position[1] = 5.0 + 2.0 * std::sin(end_angle);
    m.current_position[2] = 2.0;
    m.arc_centre_work[0] = m.arc_centre_work[1] = 5.0;
    m.arc_start_dir[0] = 1.0;
    m.arc_start_dir[1] = 0.0;
    m.arc_radius = m.arc_end_radius = 2.0;
    m.arc_sweep = sweep;
    m.arc_length = 2.0 * sweep;
    move_pitch = 0.5;
    // The arc length is about 3.142 and the Z travel 1, giving a helix length of about 3.297 and,
    // at pitch 0.5, 7 steps.
    const int32_t n = CountMoveSteps();
    EXPECT_NEAR(move_steps.move_length, std::sqrt(m.arc_length * m.arc_length + 1.0), 1e-12);
    ASSERT_EQ(n, static_cast<int32_t>(std::ceil(move_steps.move_length / 0.5)));
    // Stops before n, since the last point is checked separately for an exact match with the end
    // position.
    for (int32_t i = 1; i < n; ++i) {
      double p[3], prev[3];
      ComputeStepPointOf(i, n, p, prev);
      const double a = (mode == MOTION_ARC_CCW ? 1.0 : -1.0) * i * sweep / n;
      EXPECT_NEAR(p[0], 5.0 + 2.0 * std::cos(a), 1e-12);
      EXPECT_NEAR(p[1], 5.0 + 2.0 * std::sin(a), 1e-12);
      EXPECT_NEAR(p[2], 3.0 - static_cast<double>(i) / n, 1e-12);
    }
    double p[3], prev[3];
    ComputeStepPointOf(n, n, p, prev);
    EXPECT_EQ(p[0], m.current_position[0]);
    EXPECT_EQ(p[1], m.current_position[1]);
  }
  // An arc under a rotation uses the helix height for the length.
  nc_modal.rotation_state = 2;
  // The Z travel is still 1 here, so a result built on 9 shows that helix_height has replaced it.
  nc_modal.helix_height = 3.0;
  EXPECT_NEAR(ComputeMoveLength(), std::sqrt(current_motion.arc_length * current_motion.arc_length + 9.0),
              1e-12);
}

TEST_F(StampStepsTest, ClassifyMove) {
  struct Case {
    const char* name;
    int32_t mode;
    double z0, z1, dx;
    int32_t g53, tool_kegaki;
    int32_t kind, pure_z;
  };
  // Stock top 5.
  const Case cases[] = {
      {"zero vector", MOTION_LINE, 3, 3, 0, 0, 0, MOVE_SKIP, 0},
      {"zero vector in G53", MOTION_LINE, 3, 3, 0, 1, 0, MOVE_STEPPED, 0},
      {"plunge", MOTION_LINE, 6, 3, 0, 0, 0, MOVE_STEPPED, 1},
      {"retract", MOTION_LINE, 3, 6, 0, 0, 0, MOVE_AIR, 1},
      {"retract in G53", MOTION_LINE, 3, 6, 0, 1, 0, MOVE_STEPPED, 0},
      {"above the stock", MOTION_RAPID, 6, 7, 2, 0, 0, MOVE_AIR, 0},
      {"touching the top", MOTION_LINE, 5, 7, 2, 0, 0, MOVE_STEPPED, 0},
      {"scriber above the stock", MOTION_LINE, 6, 6, 2, 0, 1, MOVE_STEPPED, 0},
      {"cut", MOTION_LINE, 3, 3, 2, 0, 0, MOVE_STEPPED, 0},
  };
  for (const Case& c : cases) {
    MakeTool(c.tool_kegaki ? Shape(TOOL_KEGAKI, 1.0f, 0.0f, 0.1f) : Shape(TOOL_BALL, 10.0f, 5.0f));
    nc_modal.machine_coords_block = c.g53;
    SetLine(c.mode, 2.0, 2.0, c.z0, 2.0 + c.dx, 2.0, c.z1);
    // A value that is neither 0 nor 1, so a path through ClassifyMove that forgets to write the
    // flag fails the check.
    pure_z_move = 7;
    EXPECT_EQ(ClassifyMove(), c.kind) << c.name;
    EXPECT_EQ(pure_z_move, c.pure_z) << c.name;
  }
  nc_modal.machine_coords_block = 0;
  // The reference-point stage of a reference return is exempt too.
  ref_return_stage = 2;
  // The same retract from 3 to 6 is air in the table above; the stage alone makes it stepped.
  SetLine(MOTION_LINE, 2.0, 2.0, 3.0, 2.0, 2.0, 6.0);
  EXPECT_EQ(ClassifyMove(), MOVE_STEPPED);
  ref_return_stage = 0;
  // The work offset and the tool shift move the test height.
  work_offset[2] = -2.0;
  SetLine(MOTION_RAPID, 2.0, 2.0, 6.0, 4.0, 2.0, 6.5);
  EXPECT_EQ(ClassifyMove(), MOVE_STEPPED);  // 4.0 and 4.5 lie in the stock
  work_offset[2] = 0.0;
  // Arcs: zero length is skipped; an arc about Z above the stock is air.
  current_motion.motion_mode = MOTION_ARC_CCW;
  // The heights 6 and 6.5 from the last SetLine still apply and, with the offset back at zero, lie
  // above the stock top of 5. The arc length alone decides between skip and air.
  current_motion.arc_length = 0.0;
  EXPECT_EQ(ClassifyMove(), MOVE_SKIP);
  current_motion.arc_length = 1.0;
  EXPECT_EQ(ClassifyMove(), MOVE_AIR);
  // A point list is stepped although those same end heights lie above the stock.
  current_motion.motion_mode = MOTION_POINT_LIST;
  EXPECT_EQ(ClassifyMove(), MOVE_STEPPED);
}

TEST_F(StampStepsTest, PeakFilterCorrection) {
  grid_pitch = 1.0;
  grid_node_area = 1.0;
  move_pitch = 1.0;
  SetLine(MOTION_LINE, 2.0, 2.0, 3.0, 2.1, 2.0, 3.0);  // one step of 0.1 < 0.2 * pitch
  // Refreshes pure_z_move for this move before the count, as a pure Z move gets no correction.
  ClassifyMove();
  ASSERT_EQ(CountMoveSteps(), 1);
  EXPECT_EQ(peak_filter_correction.active, 1);
  EXPECT_NEAR(peak_filter_correction.depth_threshold, 0.5, 1e-12);
  EXPECT_NEAR(peak_filter_correction.radius_limit, 0.1, 1e-12);
  EXPECT_NEAR(peak_filter_correction.factor, 0.01, 1e-12);
  settings.peak_filter = 0;
  CountMoveSteps();
  EXPECT_EQ(peak_filter_correction.active, 0);
  settings.peak_filter = 1;
  SetLine(MOTION_LINE, 2.0, 2.0, 3.0, 2.3, 2.0, 3.0);  // 0.3: not short enough
  CountMoveSteps();
  EXPECT_EQ(peak_filter_correction.active, 0);
  SetLine(MOTION_LINE, 2.0, 2.0, 3.1, 2.0, 2.0, 3.0);  // a pure Z move
  ClassifyMove();
  CountMoveSteps();
  EXPECT_EQ(peak_filter_correction.active, 0);
  // NURBS spans never carry it.
  SetLine(MOTION_LINE, 2.0, 2.0, 3.0, 2.1, 2.0, 3.0);
  ClassifyMove();
  CountMoveSteps();
  // Makes sure the correction is on first, so the zero below can come only from the span count.
  ASSERT_EQ(peak_filter_correction.active, 1);
  CountNurbsSpanSteps(0.1);
  EXPECT_EQ(peak_filter_correction.active, 0);
}

TEST_F(StampStepsTest, NurbsSpanSteps) {
  move_pitch = 0.5;
  // Spans use trunc(length / pitch) + 1, not rounding up: 0.5 / 0.5 gives 2 steps where a straight
  // move would get 1, and 2.2 / 0.5 = 4.4 gives 5. A zero pitch falls back to one step.
  EXPECT_EQ(CountNurbsSpanSteps(0.0), 1);
  EXPECT_EQ(CountNurbsSpanSteps(0.49), 1);
  EXPECT_EQ(CountNurbsSpanSteps(0.5), 2);
  EXPECT_EQ(CountNurbsSpanSteps(2.2), 5);
  move_pitch = 0.0;
  EXPECT_EQ(CountNurbsSpanSteps(2.2), 1);
  // The parameter is spread evenly over the span: 1.0 + (2.0 - 1.0) * 1 / 4 = 1.25. The last step
  // must return the end parameter exactly.
  EXPECT_DOUBLE_EQ(ComputeNurbsStepParameter(1.0, 2.0, 1, 4), 1.25);
  EXPECT_EQ(ComputeNurbsStepParameter(0.1, 0.7, 3, 3), 0.7);
}

}  // namespace
