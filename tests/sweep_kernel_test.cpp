// The one-pass sweep on hand-built moves: known values of the ball sweeps,
// the refused moves, the edge cases of the general branches, the node
// update (attributes, paint, interference flags, line numbers, watched
// node, screen points), and the comparison with the stepped kernel.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sweep_test_fixture.h"

namespace {

class SweepKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernelInputs();
    machine_definition = MachineDefinition{};
    fast_run = 1;
  }
  void TearDown() override {
    fast_run = 0;
    FreeWorkGrid();
    for (int k = 0; k < 3; ++k) work_offset[k] = 0.0;
  }
};

std::vector<float> Heights() { return std::vector<float>(grid_heights, grid_heights + grid_cells); }
std::vector<uint8_t> Attributes() {
  return std::vector<uint8_t>(grid_attributes, grid_attributes + grid_cells);
}

// A block from (-10, -10) to (15, 15) at pitch 0.25 with its top at `top`;
// node (x, y) of work coordinates is NodeAt(x, y).
void MakeValueBlock(double top) {
  MakeBlock(101, 101, 0.25, top);
  grid_origin[0] = grid_origin[1] = -10.0;
  grid_origin[2] = -40.0;
}
float ValueAt(double x, double y) {
  const int32_t i = static_cast<int32_t>(std::lround((x + 10.0) / 0.25));
  const int32_t j = static_cast<int32_t>(std::lround((y + 10.0) / 0.25));
  return HeightAt(i, j);
}

void LineTo(const double a[3], const double b[3], int32_t mode = MOTION_LINE) {
  SetLine(mode, a, b);
}

// ---------------------------------------------------------------------------
// Values.

TEST_F(SweepKernelTest, BallRampValues) {
  MakeTool(Shape(TOOL_BALL, 10.0f, 5.0f));
  struct Case {
    double end[3];
    double x, y;
    double expected;
  };
  const Case cases[] = {
      {{3, 4, -3}, 0.75, 1.0, 4.25 - std::sqrt(34.0)},
      {{3, 4, -12}, 1.5, 2.0, -7.0 - std::sqrt(18.75)},
      {{10, 0, -10}, 5.0, 0.0, -5.0 * std::sqrt(2.0)},
      {{10, 0, -10}, 8.0, 0.0, -9.58257569495584},
  };
  for (const Case& c : cases) {
    MakeValueBlock(12.0);
    MakeTool(Shape(TOOL_BALL, 10.0f, 5.0f));
    const double a[3] = {0, 0, 0};
    LineTo(a, c.end);
    ASSERT_EQ(Sweep(), 0);
    EXPECT_NEAR(ValueAt(c.x, c.y), c.expected, 1e-5) << c.end[2] << " at " << c.x;
    EXPECT_EQ(stock_lowered, 1);
  }
  // Behind the start only the start sphere reaches: not cut again.
  EXPECT_FLOAT_EQ(ValueAt(-4.0, 0.0), 12.0f);
  EXPECT_LT(ValueAt(-3.25, 0.0), 12.0f);  // the tangent line starts behind the start
}

TEST_F(SweepKernelTest, AscendingRampAndAxisRampAgreeWithTheObliqueRule) {
  // Ascending: nothing whose foot lies before the start is cut.
  MakeValueBlock(12.0);
  MakeTool(Shape(TOOL_BALL, 6.0f, 3.0f));
  const double a[3] = {0.0, 0.0, 0.0}, b[3] = {4.0, 3.0, 2.0};
  LineTo(a, b);
  ASSERT_EQ(Sweep(), 0);
  int32_t cut = 0;
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      const double x = i * 0.25 - 10.0, y = j * 0.25 - 10.0;
      const double t = (x * 4.0 + y * 3.0) / 25.0;
      if (t <= 0.0) {
        ASSERT_FLOAT_EQ(HeightAt(i, j), 12.0f) << x << "," << y;
      }
      cut += HeightAt(i, j) < 12.0f;
    }
  EXPECT_GT(cut, 200);

  // A ramp along grid X and the same ramp turned by 1e-9 (the oblique
  // branch) describe one solid.
  for (const double dz : {-4.0, 3.0}) {
    SCOPED_TRACE(dz);
    MakeValueBlock(12.0);
    const double s[3] = {-2.1, 1.3, 1.0}, e[3] = {6.7, 1.3, 1.0 + dz};
    LineTo(s, e);
    ASSERT_EQ(Sweep(), 0);
    const std::vector<float> axis = Heights();
    MakeValueBlock(12.0);
    const double e2[3] = {6.7, 1.3 + 1e-9, 1.0 + dz};
    LineTo(s, e2);
    ASSERT_EQ(Sweep(), 0);
    for (int32_t k = 0; k < grid_cells; ++k) ASSERT_NEAR(grid_heights[k], axis[k], 1e-5) << k;
  }
}

TEST_F(SweepKernelTest, G19QuarterValley) {
  // From the bottom of the circle to its side: the outer offset circle
  // between the tangent points and both end circles.
  MakeValueBlock(12.0);
  MakeTool(Shape(TOOL_BALL, 4.0f, 2.0f));
  SetVerticalArc(0, 0.0, 8.0, 1.0, 6.0, 1.5 * kPi, 2.0 * kPi);
  ASSERT_EQ(Sweep(), 0);
  const double Cz = 8.0 + 2.0;
  // The tangent points: 0 at the bottom end, 6 + 2 at the side end.
  for (double y : {0.0, 2.0, 4.0, 7.0, 7.75}) {
    const double v = Cz - std::sqrt(64.0 - y * y);
    EXPECT_NEAR(ValueAt(1.0, y), v, 1e-5) << y;
  }
  // The bottom end's circle before its tangent point; the side end's circle
  // reaches no further than its tangent point.
  EXPECT_NEAR(ValueAt(1.0, -1.0), 2.0 + 2.0 - std::sqrt(4.0 - 1.0), 1e-5);
  EXPECT_FLOAT_EQ(ValueAt(1.0, 8.25), 12.0f);
  // Off the arc's plane: the smaller section of the ball.
  EXPECT_NEAR(ValueAt(2.0, 0.0), Cz - (6.0 + std::sqrt(3.0)), 1e-5);
  EXPECT_FLOAT_EQ(ValueAt(3.25, 2.0), 12.0f);  // beyond the ball's reach in X
}

TEST_F(SweepKernelTest, HillValuesInAG18Section) {
  MakeValueBlock(12.0);
  MakeTool(Shape(TOOL_BALL, 4.0f, 2.0f));
  const double s = 5.0 * std::sqrt(2.0);
  SetVerticalArc(1, 0.0, 0.0, 0.0, 10.0, 0.75 * kPi, 0.25 * kPi);
  ASSERT_EQ(current_motion.motion_mode, MOTION_ARC_CCW);  // G03 from low X to high X
  ASSERT_NEAR(current_motion.move_start_point[0], -s, 1e-12);
  ASSERT_EQ(Sweep(), 0);
  EXPECT_NEAR(ValueAt(0.0, 0.0), 10.0, 1e-5);
  EXPECT_NEAR(ValueAt(3.0, 0.0), 9.41619848709566, 1e-5);
  EXPECT_NEAR(ValueAt(-6.0, 0.0), 7.38203653, 1e-5);
  // A section off the arc's plane sees a smaller ball.
  EXPECT_GT(ValueAt(0.0, 1.0), 10.0f);
  EXPECT_FLOAT_EQ(ValueAt(0.0, 2.25), 12.0f);
  EXPECT_EQ(work_state, WORK_SURFACE);
}

// ---------------------------------------------------------------------------
// Refusals: -1 before anything is cut; the stepped run takes the move.

TEST_F(SweepKernelTest, RefusedMovesLeaveTheGridAlone) {
  struct Case {
    const char* name;
    void (*set)();
  };
  const Case cases[] = {
      {"G18 arc past its leftmost point",
       [] { SetVerticalArc(1, 0.0, 0.0, 0.0, 8.0, 200.0 / 180.0 * kPi, 0.25 * kPi); }},
      {"G19 arc past its lowest and rightmost point",
       [] { SetVerticalArc(0, 0.0, 4.0, 0.0, 6.0, 1.2 * kPi, 2.1 * kPi); }},
      {"G18 hill tighter than the ball",
       [] { SetVerticalArc(1, 0.0, 0.0, 0.0, 1.5, 0.75 * kPi, 0.25 * kPi); }},
      {"G19 hill tighter than the ball",
       [] { SetVerticalArc(0, 0.0, 0.0, 0.0, 1.9, 0.25 * kPi, 0.75 * kPi); }},
      {"Z move of a G53 block",
       [] {
         const double a[3] = {1.0, 1.0, 5.0}, b[3] = {1.00005, 1.0, -3.0};
         LineTo(a, b);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeValueBlock(5.0);
    MakeTool(Shape(TOOL_BALL, 4.0f, 2.0f));
    c.set();
    const std::vector<float> h = Heights();
    const std::vector<uint8_t> a = Attributes();
    stock_lowered = 1;
    hit_taper = hit_arbor = 1;
    EXPECT_EQ(Sweep(), -1);
    EXPECT_EQ(Heights(), h);
    EXPECT_EQ(Attributes(), a);
    // The set-up cleared the flags; nothing raised them again.
    EXPECT_EQ(stock_lowered, 0);
    EXPECT_EQ(hit_taper + hit_arbor, 0);
    EXPECT_EQ(step_cut_class, STEP_CUT_NOTHING);
  }
  // Sloped moves and vertical arcs of other tools are stepped too, and so
  // is every move of the scriber and the radius mill, and a point list.
  MakeValueBlock(5.0);
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
  const double a[3] = {0, 0, 2}, b[3] = {4, 3, 1};
  LineTo(a, b);
  EXPECT_EQ(Sweep(), -1);
  const double c[3] = {0, 0, 2}, d[3] = {4, 3, 2};
  LineTo(c, d, MOTION_POINT_LIST);
  EXPECT_EQ(Sweep(), -1);
  for (int32_t type : {TOOL_KEGAKI, TOOL_RADIUS}) {
    ToolShape s = Shape(type, 4.0f, 1.0f);
    s.corner_centre_offset = 1.0f;
    MakeTool(s);
    LineTo(c, d);
    EXPECT_EQ(Sweep(), -1) << type;
  }
  const std::vector<float> untouched = Heights();
  MakeValueBlock(5.0);
  EXPECT_EQ(Heights(), untouched);
  // A hill with r = R is swept; one above the stock returns 0 at once.
  MakeTool(Shape(TOOL_BALL, 4.0f, 2.0f));
  SetVerticalArc(1, 0.0, 0.0, 0.0, 2.0, 0.75 * kPi, 0.25 * kPi);
  EXPECT_EQ(Sweep(), 0);
  EXPECT_EQ(stock_lowered, 1);
  SetVerticalArc(1, 0.0, 9.0, 0.0, 3.0, 0.75 * kPi, 0.25 * kPi);
  const std::vector<float> before = Heights();
  EXPECT_EQ(Sweep(), 0);
  EXPECT_EQ(Heights(), before);
}

// ---------------------------------------------------------------------------
// General branches.

TEST_F(SweepKernelTest, StraightCutLeavesTheStartHalfDisk) {
  MakeBlock(81, 81, 0.25, 5.0);
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f), Length1(), ArborShape{}, 2);
  const double a[3] = {10.0, 6.0, 1.0}, b[3] = {10.0, 14.0, 1.0};
  LineTo(a, b);
  ASSERT_EQ(Sweep(), 0);
  EXPECT_FLOAT_EQ(HeightAt(40, 23), 5.0f);  // 0.25 behind the start: uncut
  EXPECT_FLOAT_EQ(HeightAt(40, 24), 1.0f);  // the start row
  EXPECT_FLOAT_EQ(HeightAt(40, 40), 1.0f);
  EXPECT_FLOAT_EQ(HeightAt(40, 63), 1.0f);  // 1.75 beyond the end: the end half-disk
  EXPECT_FLOAT_EQ(HeightAt(40, 65), 5.0f);
  EXPECT_FLOAT_EQ(HeightAt(47, 58), 1.0f);  // dx 1.75, 0.5 beyond the end
  EXPECT_FLOAT_EQ(HeightAt(48, 58), 5.0f);
  // The fast run's attribute byte: the colour code alone; no volume.
  EXPECT_EQ(AttrAt(40, 40), PenColourCode(2));
  EXPECT_EQ(removed_volume, 0.0);
  EXPECT_EQ(removed_volume_weighted, 0.0);
  EXPECT_EQ(stock_lowered, 1);
  EXPECT_EQ(step_cut_class, STEP_CUT_MIXED);
  EXPECT_EQ(work_state, WORK_SURFACE);
}

// A reach that ends within a pitch left of (or below) the grid touches
// nothing: the last index is a floor, not a truncation toward zero.
TEST_F(SweepKernelTest, ReachEndingJustOutsideTheGridCutsNothing) {
  MakeBlock(41, 41, 0.25, 5.0);
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
  const std::vector<float> before = Heights();
  const double ya[3] = {-2.1, 2.0, 1.0}, yb[3] = {-2.1, 8.0, 1.0};
  LineTo(ya, yb);
  EXPECT_EQ(Sweep(), 0);
  const double xa[3] = {2.0, -2.2, 1.0}, xb[3] = {8.0, -2.2, 1.0};
  LineTo(xa, xb);
  EXPECT_EQ(Sweep(), 0);
  const double xc[3] = {8.0, -2.2, 1.0}, xd[3] = {2.0, -2.2, 1.0};
  LineTo(xc, xd);
  EXPECT_EQ(Sweep(), 0);
  EXPECT_EQ(Heights(), before);
  EXPECT_EQ(stock_lowered, 0);
}

TEST_F(SweepKernelTest, ShortMovesAndAxisMovesOfAnyLength) {
  MakeBlock(41, 41, 0.25, 5.0);
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
  const std::vector<float> before = Heights();
  const double a[3] = {5.0, 5.0, 1.0}, b[3] = {5.00006, 5.00006, 1.0};
  LineTo(a, b);
  EXPECT_EQ(Sweep(), 0);
  EXPECT_EQ(Heights(), before);
  EXPECT_EQ(stock_lowered, 0);
  const double c[3] = {5.0, 5.0, 1.0}, d[3] = {5.00001, 5.0, 1.0};
  LineTo(c, d);
  EXPECT_EQ(Sweep(), 0);
  EXPECT_EQ(stock_lowered, 1);
  EXPECT_FLOAT_EQ(HeightAt(21, 20), 1.0f);  // the end half-disk
  // Above the stock: nothing.
  MakeBlock(41, 41, 0.25, 5.0);
  const double e[3] = {2.0, 2.0, 5.5}, f[3] = {8.0, 7.0, 5.5};
  LineTo(e, f);
  EXPECT_EQ(Sweep(), 0);
  EXPECT_EQ(stock_lowered, 0);
}

// Nodes between Rt and Rs are cut by the holder (neck) or the arbor.
TEST_F(SweepKernelTest, HolderAndArborZonesByCheckMode) {
  for (int32_t mode : {0, 2, 3}) {
    SCOPED_TRACE(mode);
    arbor_check_mode = mode;
    surface_state = 0;
    MakeBlock(121, 61, 0.5, 5.0);
    MakeHolderTool(10.0f, 4.0f, 2.0f, 1.0f, 20.0f, 30.0f);
    ClearCutRadiusRange();
    const double a[3] = {15.0, 15.0, 0.0}, b[3] = {45.0, 15.0, 0.0};
    LineTo(a, b);
    ASSERT_EQ(Sweep(), 0);
    const uint8_t colour = current_tool_profile.current_tool_colour_code;
    EXPECT_FLOAT_EQ(HeightAt(60, 30), 0.0f);
    // Neck at 7 from the path, arbor at 12, nothing beyond 15.
    EXPECT_FLOAT_EQ(HeightAt(60, 44), mode >= 2 ? 2.0f + 2.0f / 5.0f : 5.0f);
    EXPECT_FLOAT_EQ(HeightAt(60, 54), mode >= 2 ? 4.0f : 5.0f);
    EXPECT_FLOAT_EQ(HeightAt(60, 60), mode >= 2 ? 4.0f : 5.0f);  // 15: the arbor's edge
    EXPECT_EQ(AttrAt(60, 30), colour);
    EXPECT_EQ(AttrAt(60, 44), mode >= 2 ? (colour | 0x01) : ATTR_INITIAL);
    EXPECT_EQ(hit_taper, mode >= 3 ? 1 : 0);
    EXPECT_EQ(hit_arbor, mode >= 3 ? 1 : 0);
    EXPECT_EQ(surface_state == 2, mode >= 3);
    EXPECT_EQ(cut_radius_range.recorded, mode >= 3 ? 1 : 0);
    if (mode >= 3) {
      EXPECT_DOUBLE_EQ(cut_radius_range.max_distance, 15.0);
      EXPECT_DOUBLE_EQ(cut_radius_range.max_depth, 4.0);
      EXPECT_GT(cut_radius_range.min_distance, 5.0);
      EXPECT_LT(cut_radius_range.min_distance, 5.5);
    }
    // Behind the start: uncut; its neighbour in the holder zone paints it
    // in modes 3 and 4 only.
    EXPECT_FLOAT_EQ(HeightAt(29, 42), 5.0f);
    EXPECT_EQ(AttrAt(29, 42) & 0x01, mode >= 3 ? 1 : 0);
    EXPECT_EQ(AttrAt(29, 30) & 0x01, 0);  // next to the cutter only
  }
}

// The holder and arbor of an axis move: the same heights, attributes and
// interference flags as the stepped kernel of the fast run. Stepping also
// paints where the holder ahead of the tool touched stock the cutter then
// removed; the sweep paints a subset of that.
TEST_F(SweepKernelTest, HolderContactsAgreeWithTheSteppedKernel) {
  struct Case {
    double z;  // 3.2: only the neck dips in; 1.0: the arbor too
    double x0, y0, x1, y1;
  };
  const Case cases[] = {{3.2, 3.1, 7.3, 12.6, 7.3}, {1.0, 12.6, 7.3, 3.1, 7.3},
                        {1.0, 7.2, 2.1, 7.2, 13.4}, {3.2, 7.2, 13.4, 7.2, 2.1}};
  for (int32_t mode : {2, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(mode) + " z " + std::to_string(c.z));
      arbor_check_mode = mode;
      MakeBlock(61, 61, 0.25, 5.0);
      MakeHolderTool(4.0f, 3.0f, 1.5f, 0.5f, 8.0f, 12.0f);
      const double a[3] = {c.x0, c.y0, c.z}, b[3] = {c.x1, c.y1, c.z};
      LineTo(a, b);
      StampAt(c.x0, c.y0, c.z);
      const std::vector<float> pre = Heights();
      const std::vector<uint8_t> pre_attr = Attributes();
      ASSERT_EQ(Sweep(), 0);
      const int32_t taper = hit_taper, arb = hit_arbor;
      const std::vector<float> swept = Heights();
      const std::vector<uint8_t> swept_attr = Attributes();
      std::copy(pre.begin(), pre.end(), grid_heights);
      std::copy(pre_attr.begin(), pre_attr.end(), grid_attributes);
      LineTo(a, b);
      move_pitch = 0.25;
      std::vector<StepRecord> steps;
      ASSERT_GT(RunCurrentMotion(RUN_CUT_SHOW, &steps), 0);
      int32_t step_taper = 0, step_arbor = 0;
      for (const StepRecord& r : steps) step_taper |= r.hits[0], step_arbor |= r.hits[1];
      EXPECT_EQ(taper, step_taper);
      EXPECT_EQ(arb, step_arbor);
      EXPECT_EQ(taper, mode >= 3 ? 1 : 0);
      EXPECT_EQ(arb, mode >= 3 && c.z < 2.0 ? 1 : 0);
      int32_t painted = 0;
      for (int32_t k = 0; k < grid_cells; ++k) {
        ASSERT_NEAR(swept[k], grid_heights[k], 1e-5) << k;
        ASSERT_EQ(swept_attr[k] & 0xFE, grid_attributes[k] & 0xFE) << k;
        if (swept_attr[k] & 0x01) {
          ASSERT_EQ(grid_attributes[k] & 0x01, 1) << k;
        }
        painted += swept_attr[k] & 0x01;
      }
      EXPECT_GT(painted, 50);
    }
  }
}

TEST_F(SweepKernelTest, RapidIntoStockPaintsNodesAndNeighbours) {
  MakeBlock(41, 41, 0.25, 5.0);
  MakeTool(Shape(TOOL_FLAT, 2.0f, 0.0f));
  interference_mode = 1;
  const double a[3] = {3.1, 4.3, 2.0}, b[3] = {7.2, 6.1, 2.0};
  LineTo(a, b, MOTION_RAPID);
  ASSERT_EQ(Sweep(), 0);
  int32_t cut = 0;
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      bool near_cut = false;
      for (int32_t q = std::max(j - 1, 0); q <= std::min(j + 1, grid_last_j); ++q)
        for (int32_t p = std::max(i - 1, 0); p <= std::min(i + 1, grid_last_i); ++p)
          near_cut = near_cut || HeightAt(p, q) < 5.0f;
      cut += HeightAt(i, j) < 5.0f;
      ASSERT_EQ(AttrAt(i, j) & 0x01, near_cut ? 1 : 0) << i << "," << j;
    }
  EXPECT_GT(cut, 100);
  // A feed at the rapid feed marks too; an XY arc at that feed does not.
  MakeBlock(41, 41, 0.25, 5.0);
  settings.rapid_feedrate = 1000.0;
  current_motion.feed_rate = 1000.0;
  LineTo(a, b);
  ASSERT_EQ(Sweep(), 0);
  EXPECT_EQ(AttrAt(20, 20) & 0x01, 1);
  MakeBlock(41, 41, 0.25, 5.0);
  SetXYArc(MOTION_ARC_CCW, 5.0, 5.0, 3.0, 0.0, kPi, 2.0);
  current_motion.feed_rate = 1000.0;
  ASSERT_EQ(Sweep(), 0);
  EXPECT_EQ(stock_lowered, 1);
  for (int32_t k = 0; k < grid_cells; ++k) ASSERT_EQ(grid_attributes[k] & 0x01, 0);
}

TEST_F(SweepKernelTest, ArcEndingBeforeItsStartLeavesTheStartRegion) {
  MakeBlock(81, 81, 0.25, 5.0);
  MakeTool(Shape(TOOL_FLAT, 2.0f, 0.0f));
  // CCW from angle 0 through 300 degrees: the end lies in the quarter
  // before the start.
  SetXYArc(MOTION_ARC_CCW, 10.0, 10.0, 5.0, 0.0, 300.0 / 180.0 * kPi, 1.0);
  ASSERT_EQ(Sweep(), 0);
  EXPECT_FLOAT_EQ(HeightAt(60, 38), 5.0f);  // (15, 9.5): just before the start
  EXPECT_FLOAT_EQ(HeightAt(60, 42), 1.0f);  // (15, 10.5): just after it
  EXPECT_FLOAT_EQ(HeightAt(40, 60), 1.0f);  // the top of the circle
  // Full circle: the whole annulus r +- Rs, nothing else.
  MakeBlock(81, 81, 0.25, 5.0);
  SetXYArc(MOTION_ARC_CW, 10.0, 10.0, 5.0, 1.0, 2.0 * kPi, 1.0);
  ASSERT_EQ(Sweep(), 0);
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      const double rho = std::hypot(i * 0.25 - 10.0, j * 0.25 - 10.0);
      if (std::fabs(std::fabs(rho - 5.0) - 1.0) < 1e-9) continue;
      ASSERT_FLOAT_EQ(HeightAt(i, j), std::fabs(rho - 5.0) < 1.0 ? 1.0f : 5.0f) << i << "," << j;
    }
}

// The centre of an arc that the tool reaches from every point of the path
// lies at distance r from it (its angle is undefined).
TEST_F(SweepKernelTest, CentreNodeOfASmallArcIsCut) {
  MakeBlock(41, 41, 0.25, 5.0);
  MakeTool(Shape(TOOL_BALL, 6.0f, 3.0f));
  SetXYArc(MOTION_ARC_CCW, 5.0, 5.0, 1.0, 0.3, 2.0, 0.0);
  ASSERT_EQ(Sweep(), 0);
  EXPECT_NEAR(HeightAt(20, 20), 3.0 - std::sqrt(8.0), 1e-6);
  // An arc that starts at its centre is swept in the box of its circle.
  MakeBlock(41, 41, 0.25, 5.0);
  SetXYArc(MOTION_ARC_CCW, 5.0, 5.0, 0.0005, 0.0, 1.0, 0.0);
  ASSERT_EQ(Sweep(), 0);
  EXPECT_EQ(stock_lowered, 1);
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i)
      if (std::hypot(i * 0.25 - 5.0, j * 0.25 - 5.0) > 3.001) {
        ASSERT_FLOAT_EQ(HeightAt(i, j), 5.0f);
      }
}

// Cutter compensation hands a reversed offset arc over with a negative
// radius and reversed directions: it is cut as the same arc with a positive
// radius, and the motion keeps the normalised form.
TEST_F(SweepKernelTest, NegativeRadiusArcCutsAsTheArc) {
  MakeTool(Shape(TOOL_BULL, 4.0f, 1.0f));
  // The tool first cuts at the start, as the previous move left it.
  auto block = [] {
    MakeBlock(61, 61, 0.25, 5.0);
    const double* s = current_motion.move_start_point;
    StampAt(s[0], s[1], s[2]);
  };
  SetXYArc(MOTION_ARC_CW, 7.1, 8.05, 4.0, 2.0, 2.5, 1.5);
  block();
  ASSERT_EQ(Sweep(), 0);
  const std::vector<float> plain = Heights();
  const CurrentMotion reference = current_motion;

  SetXYArc(MOTION_ARC_CW, 7.1, 8.05, 4.0, 2.0, 2.5, 1.5);
  CurrentMotion& m = current_motion;
  m.arc_radius = -4.0;
  m.arc_end_radius = -4.0;
  for (int k = 0; k < 3; ++k) {
    m.arc_start_dir[k] = -m.arc_start_dir[k];
    m.arc_end_dir[k] = -m.arc_end_dir[k];
  }
  const CurrentMotion negative = m;
  block();
  ASSERT_EQ(Sweep(), 0);
  EXPECT_EQ(Heights(), plain);
  EXPECT_EQ(m.arc_radius, 4.0);
  EXPECT_EQ(m.arc_end_radius, 4.0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m.arc_start_dir[k], reference.arc_start_dir[k]);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m.arc_end_dir[k], reference.arc_end_dir[k]);

  // Stepping the negative form in fine steps gives the same cut.
  current_motion = negative;
  block();
  move_pitch = 0.01;
  ASSERT_GT(RunCurrentMotion(RUN_CUT_SHOW), 0);
  int32_t cut = 0;
  for (int32_t k = 0; k < grid_cells; ++k) {
    ASSERT_NEAR(grid_heights[k], plain[k], 2e-3) << k;
    cut += plain[k] < 5.0f;
  }
  EXPECT_GT(cut, 500);
}

TEST_F(SweepKernelTest, CompensationAlarmPaintAndNegatedLines) {
  MakeBlock(41, 41, 0.25, 5.0);
  MakeTool(Shape(TOOL_FLAT, 2.0f, 0.0f));
  controller_definition.radius_offset_check.penki = 1;
  nc_modal.radius_offset_alarm = 1;
  current_motion.comp_motion_flag = 1;
  current_motion.motion_line_no = 12;
  SetXYArc(MOTION_ARC_CCW, 5.0, 5.0, 3.0, 0.0, kPi, 2.0);
  ASSERT_EQ(Sweep(), 0);
  int32_t cut = 0;
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      const bool is_cut = HeightAt(i, j) < 5.0f;
      cut += is_cut;
      if (is_cut) {
        ASSERT_EQ(AttrAt(i, j) & 0x01, 1);
        ASSERT_EQ(grid_line_numbers[i + j * grid_nx], -12);
      } else {
        ASSERT_EQ(grid_line_numbers[i + j * grid_nx], 0);
      }
    }
  EXPECT_GT(cut, 100);
  // (8, 4.75): before the start, uncut, next to cut nodes.
  EXPECT_FLOAT_EQ(HeightAt(32, 19), 5.0f);
  EXPECT_EQ(AttrAt(32, 19) & 0x01, 1);
  // Without PENKI, or without the alarm, nothing is painted.
  MakeBlock(41, 41, 0.25, 5.0);
  controller_definition.radius_offset_check.penki = 0;
  current_motion.comp_motion_flag = 0;
  ASSERT_EQ(Sweep(), 0);
  for (int32_t k = 0; k < grid_cells; ++k) ASSERT_EQ(grid_attributes[k] & 0x01, 0);
  EXPECT_EQ(grid_line_numbers[20 + 32 * grid_nx], 12);
}

TEST_F(SweepKernelTest, WatchedNodeAndScreenBookkeeping) {
  MakeBlock(41, 41, 0.25, 5.0);
  MakeTool(Shape(TOOL_FLAT, 2.0f, 0.0f));
  command_line.batch_no_display = 0;
  watched_node = 24 + 20 * grid_nx;
  watched_node_height = 5.0f;
  watch_final_height_only = 1;
  watched_node_hit = 0;
  const double a[3] = {2.0, 5.0, 1.0}, b[3] = {8.0, 5.0, 1.0};
  LineTo(a, b);
  // Run mode 3: no screen work at all.
  dirty_rect[0] = 7;
  ASSERT_EQ(Sweep(RUN_CUT_SHOW), 0);
  EXPECT_EQ(watched_node_hit, 1);
  EXPECT_EQ(dirty_rect[0], 7);
  for (int32_t k = 0; k < 2 * grid_cells; ++k) ASSERT_EQ(grid_screen_points[k], 0);
  // Run mode 2: reset, then every cut node re-projected.
  MakeBlock(41, 41, 0.25, 5.0);
  watched_node_hit = 0;
  watched_node_height = 4.0f;  // not the height the cut starts from
  ASSERT_EQ(Sweep(RUN_SKIP_CUT), 0);
  EXPECT_EQ(watched_node_hit, 0);
  int32_t sx, sy;
  ProjectPointInt(24 * 0.25, 20 * 0.25, 1.0, &sx, &sy);
  EXPECT_EQ(grid_screen_points[24 + 20 * grid_nx], sx);
  EXPECT_EQ(grid_screen_points[grid_cells + 24 + 20 * grid_nx], sy);
  EXPECT_LE(dirty_rect[DIRTY_MIN_X], std::min(sx, 0));  // the old points (0) count too
  EXPECT_GE(dirty_rect[DIRTY_MAX_X], sx);
  EXPECT_EQ(grid_screen_points[0], 0);  // an uncut node
  // No display: neither screen points nor the watched node.
  MakeBlock(41, 41, 0.25, 5.0);
  command_line.batch_no_display = 1;
  watch_final_height_only = 0;
  ASSERT_EQ(Sweep(RUN_SKIP_CUT), 0);
  EXPECT_EQ(watched_node_hit, 0);
  EXPECT_EQ(grid_screen_points[24 + 20 * grid_nx], 0);
  EXPECT_EQ(dirty_rect[DIRTY_MAX_X], -999999);
}

// Coordinates that are not finite or far beyond any grid cut nothing and
// touch nothing outside the layers.
TEST_F(SweepKernelTest, WildCoordinatesCutNothing) {
  const double nan = std::nan(""), big = 1e300;
  MakeBlock(21, 21, 0.5, 5.0);
  MakeTool(Shape(TOOL_BALL, 4.0f, 2.0f));
  const std::vector<float> before = Heights();
  const double values[] = {nan, big, -big, 3e9};
  for (const double v : values) {
    for (int32_t kind = 0; kind < 6; ++kind) {
      SCOPED_TRACE(std::to_string(v) + " kind " + std::to_string(kind));
      double a[3] = {2.0, 3.0, 1.0}, b[3] = {v, v, 1.0};
      if (kind == 1) b[1] = 3.0;            // along X
      if (kind == 2) b[2] = 0.5;            // a ramp
      if (kind == 3) a[0] = b[0] = v;       // along Y, off the grid
      if (kind <= 3) LineTo(a, b);
      if (kind == 4) SetXYArc(MOTION_ARC_CCW, v, 3.0, 2.0, 0.0, 1.0, 1.0);
      if (kind == 5) SetVerticalArc(1, v, 0.0, 3.0, 4.0, 0.75 * kPi, 0.25 * kPi);
      const int32_t r = Sweep();
      EXPECT_TRUE(r == 0 || r == -1);
      // Parts that lie on the grid may be cut; nothing beyond the layers.
      for (float h : Heights()) ASSERT_TRUE(h <= 5.0f) << h;
      std::copy(before.begin(), before.end(), grid_heights);
    }
  }
}

TEST_F(SweepKernelTest, EnvelopeHeightsAgreeWithTheToolProfile) {
  MakeBlock(11, 11, 0.5, 5.0);
  struct Case {
    ToolShape shape;
  };
  ToolShape taper = Shape(TOOL_TAPER_BALL, 4.0f, 2.0f, 20.0f);
  taper.side_taper_angle = 5.0f;
  ToolShape oval = Shape(TOOL_OVAL, 6.0f, 1.0f);
  oval.radial_corner_radius = 1.5f;
  oval.corner_centre_offset = 3.0f;
  for (const ToolShape& s : {Shape(TOOL_BALL, 6.0f, 3.0f), Shape(TOOL_BULL, 6.0f, 1.0f), taper, oval}) {
    MakeTool(s);
    const double zc = 1.25 + current_tool_profile.corner_centre_height;
    for (double r = 0.0; r <= current_tool_profile.tool_top_radius; r += 0.01) {
      double h;
      ASSERT_EQ(ComputeToolProfileHeight(r * r, r, 0.0, &h), 1);
      EXPECT_NEAR(ToolEnvelopeHeight(1.25, zc, r, r * r), 1.25 + h, 1e-12) << s.type << " r " << r;
      EXPECT_NEAR(ToolEnvelopeHeight2(1.25, zc, r * r), 1.25 + h, 1e-12);
    }
  }
}

// Distance from (X, Y) to the XY arc of the motion.
double ArcDistance(double X, double Y, const CurrentMotion& m) {
  const double cx = m.arc_centre_work[0], cy = m.arc_centre_work[1];
  const double a0 = std::atan2(m.arc_start_dir[1], m.arc_start_dir[0]);
  const double phi = std::atan2(Y - cy, X - cx);
  double theta = m.motion_mode == MOTION_ARC_CW ? a0 - phi : phi - a0;
  theta = std::fmod(theta + 8.0 * kPi, 2.0 * kPi);
  if (theta <= m.arc_sweep) return std::fabs(std::hypot(X - cx, Y - cy) - m.arc_radius);
  return std::min(std::hypot(X - m.move_start_point[0], Y - m.move_start_point[1]),
                  std::hypot(X - m.current_position[0], Y - m.current_position[1]));
}

// ---------------------------------------------------------------------------
// Against the stepped kernel of the fast run (same pre-cut at the start).

TEST_F(SweepKernelTest, AgreesWithTheSteppedKernel) {
  std::mt19937 rng(7);
  auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  const ToolShape tools[] = {Shape(TOOL_BALL, 6.0f, 3.0f), Shape(TOOL_FLAT, 5.0f, 0.0f),
                             Shape(TOOL_BULL, 6.0f, 1.0f)};
  int32_t compared = 0;
  for (int32_t n = 0; n < 90; ++n) {
    const int32_t kind = n % 3;  // 0 axis line, 1 oblique line, 2 XY arc
    MakeBlock(61, 61, 0.25, 5.0);
    MakeTool(tools[n % 3]);
    move_pitch = n % 2 ? 0.2 : 0.1;
    const double z = U(0.5, 4.0);
    if (kind == 2) {
      SetXYArc(n % 4 < 2 ? MOTION_ARC_CW : MOTION_ARC_CCW, U(5.0, 10.0), U(5.0, 10.0),
               U(1.0, 6.0), U(0.0, 2.0 * kPi), U(0.3, 2.0 * kPi), z);
    } else {
      double a[3] = {U(1.0, 14.0), U(1.0, 14.0), z}, b[3];
      const double len = U(0.5, 10.0), ang = U(0.0, 2.0 * kPi);
      if (kind == 0) {
        const bool x = n % 2 == 0;
        b[0] = x ? a[0] + (n % 4 < 2 ? len : -len) : a[0];
        b[1] = x ? a[1] : a[1] + (n % 4 < 2 ? len : -len);
      } else {
        b[0] = a[0] + len * std::cos(ang);
        b[1] = a[1] + len * std::sin(ang);
      }
      b[2] = z;
      SetLine(MOTION_LINE, a, b);
    }
    const CurrentMotion motion = current_motion;
    StampAt(motion.move_start_point[0], motion.move_start_point[1], z);
    const std::vector<float> pre = Heights();
    const std::vector<uint8_t> pre_attr = Attributes();
    ASSERT_EQ(Sweep(), 0);
    const std::vector<float> swept = Heights();
    const std::vector<uint8_t> swept_attr = Attributes();
    std::copy(pre.begin(), pre.end(), grid_heights);
    std::copy(pre_attr.begin(), pre_attr.end(), grid_attributes);
    current_motion = motion;
    ASSERT_GT(RunCurrentMotion(RUN_CUT_SHOW), 0);
    const double rs = current_tool_profile.tool_top_radius;
    for (int32_t j = 0; j < grid_ny; ++j)
      for (int32_t i = 0; i < grid_nx; ++i) {
        const int32_t k = i + j * grid_nx;
        const float stepped = grid_heights[k];
        const std::string at = "case " + std::to_string(n) + " node " + std::to_string(i) + "," +
                               std::to_string(j);
        ASSERT_LE(swept[k], stepped + 1e-5) << at;
        if (kind == 0) {
          ASSERT_NEAR(swept[k], stepped, 1e-5) << at;
          if (std::fabs(stepped - 5.0f) > 1e-5) {
            ASSERT_EQ(swept_attr[k], grid_attributes[k]) << at;
          }
          continue;
        }
        // How much higher the steps may leave a node: the profile half a
        // step further out.
        const double X = i * 0.25, Y = j * 0.25;
        double d, a;
        if (kind == 1) {
          d = SegmentDistance(X, Y, motion.move_start_point, motion.current_position);
          a = move_pitch / 2.0;
        } else {
          const double rho = std::hypot(X - motion.arc_centre_work[0], Y - motion.arc_centre_work[1]);
          d = ArcDistance(X, Y, motion);
          // Steps at most p_m apart along the arc: a node at radius rho
          // lies within sqrt(d^2 + rho * r * (p_m / 2r)^2) of one of them.
          a = move_pitch / 2.0 * std::sqrt(rho / motion.arc_radius);
        }
        const double outer = std::sqrt(d * d + a * a);
        if (outer > rs) continue;
        double h_out, h_in;
        ASSERT_EQ(ComputeToolProfileHeight(outer * outer, outer, 0.0, &h_out), 1);
        ASSERT_EQ(ComputeToolProfileHeight(d * d, d, 0.0, &h_in), 1);
        ASSERT_LE(stepped, swept[k] + (h_out - h_in) + 1e-5) << at;
        ++compared;
      }
  }
  EXPECT_GT(compared, 10000);
}

}  // namespace
