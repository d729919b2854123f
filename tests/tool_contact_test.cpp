// Tool-contact queries against the height map: the contact tip height
// compared with a brute-force evaluation on random grids, the first node
// above a level, and the highest contact along a move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/tool_contact.h"
#include "cutting/tool_profile.h"

namespace {

ToolShape Shape(int32_t type, float d, float r, float e, float beta, float beta2, float tau,
                float l) {
  ToolShape s;
  s.defined = 1;
  s.type = type;
  s.diameter = d;
  s.corner_radius = r;
  s.radial_corner_radius = e;
  s.corner_centre_offset = type == TOOL_BULL ? d / 2 - r : 0;
  s.bottom_angle = beta;
  s.bottom_second_value = beta2;
  s.side_taper_angle = tau;
  s.effective_length = l;
  return s;
}

class ToolContactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_settings_ = settings;
    saved_machine_ = machine_definition;
    tool_table_capacity = 10;
    ASSERT_EQ(AllocToolArrays(), 1);
    current_tool_profile = CurrentTool{};
    settings.tool_clearance_mode = 0;
    settings.arbor_clearance_mode = 0;
    settings.length_type = 1;
    settings.tool_display = 0;
    machine_definition = MachineDefinition{};
    arbor_check_mode = 0;
    fast_run = 0;
    optimize_output_active = 0;
    run_mode = 0;
    for (int k = 0; k < 3; ++k) {
      work_offset[k] = 0;
      nc_modal.grid_axis_index[k] = k;
    }
    saved_move_pitch_ = move_pitch;
    move_pitch = 1.0;
  }
  void TearDown() override {
    grid_heights = nullptr;
    grid_nx = grid_ny = grid_cells = 0;
    grid_last_i = grid_last_j = -1;
    work_state = WORK_NONE;
    FreeToolArrays();
    tool_table_capacity = DEFAULT_TOOL_TABLE_CAPACITY;
    current_tool_profile = CurrentTool{};
    settings = saved_settings_;
    machine_definition = saved_machine_;
    arbor_check_mode = 0;
    run_mode = 0;
    move_pitch = saved_move_pitch_;
    for (int k = 0; k < 3; ++k) work_offset[k] = 0;
  }
  void MakeGrid(int32_t nx, int32_t ny, double pitch, float height) {
    heights_.assign(static_cast<size_t>(nx) * ny, height);
    grid_nx = nx;
    grid_ny = ny;
    grid_last_i = nx - 1;
    grid_last_j = ny - 1;
    grid_cells = nx * ny;
    grid_pitch = pitch;
    grid_node_area = pitch * pitch;
    grid_origin[0] = grid_origin[1] = grid_origin[2] = 0;
    grid_heights = heights_.data();
    work_state = WORK_SURFACE;
  }
  float& At(int32_t i, int32_t j) { return heights_[static_cast<size_t>(j) * grid_nx + i]; }
  void Select(const ToolShape& s, const ToolLength& len = ToolLength{},
              const ArborShape& arbor = ArborShape{}) {
    tool_shapes[1] = s;
    tool_length_records[1] = len;
    arbor_shape_records[1] = arbor;
    ASSERT_EQ(SelectTool(1, 1, 0), 1);
    ASSERT_EQ(SelectTool(1, 0, grid_pitch), 1);
  }

  std::vector<float> heights_;
  Settings saved_settings_;
  MachineDefinition saved_machine_;
  double saved_move_pitch_ = 0;
};

// Every node of the search box that the tool reaches, without the scan's
// shortcuts: the tip must rise to clear each of them.
double BruteForceContact(double x, double y, double z0) {
  const CurrentTool& t = current_tool_profile;
  const double p = grid_pitch;
  const double m = GetToolContactMargin();
  const bool arbor_on = arbor_check_mode != 0;
  const double reach = arbor_on ? t.max_holder_radius_sq : t.tool_top_radius_sq;
  double tip = z0;
  for (int32_t j = 0; j < grid_ny; ++j) {
    for (int32_t i = 0; i < grid_nx; ++i) {
      const double dx = i * p - x, dy = j * p - y;
      if (i < std::ceil((x - m) / p) || i > std::trunc((x + m) / p)) continue;
      if (j < std::ceil((y - m) / p) || j > std::trunc((y + m) / p)) continue;
      const double d = std::sqrt(dx * dx + dy * dy) - t.tool_clearance;
      const double s = d > 0 ? d * d : 0;
      if ((!arbor_on || !t.attachment_check_active) && s > reach) continue;
      double h;
      if (!ComputeToolProfileHeight(s, dx, dy, &h)) continue;
      tip = std::max(tip, grid_heights[j * grid_nx + i] - h);
    }
  }
  return tip;
}

TEST_F(ToolContactTest, MatchesBruteForceOnRandomGrids) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int touched = 0;
  for (int trial = 0; trial < 600; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const int32_t nx = 3 + static_cast<int32_t>(u(rng) * 14);
    const int32_t ny = 3 + static_cast<int32_t>(u(rng) * 14);
    const double pitch = 0.25 + u(rng);
    MakeGrid(nx, ny, pitch, 0.0f);
    for (float& h : heights_) h = static_cast<float>(10.0 * u(rng));
    const float d = static_cast<float>(1.0 + 8.0 * u(rng));
    ToolShape s;
    switch (trial % 5) {
      case 0: s = Shape(TOOL_BALL, d, d / 2, d / 2, 0, 0, 0, 20); break;
      case 1: s = Shape(TOOL_FLAT, d, 0, 0, 0, 0, 0, 20); break;
      case 2: s = Shape(TOOL_BULL, d, d / 4, d / 4, 0, 0, 0, 20); break;
      case 3: s = Shape(TOOL_GENERAL, d, d / 5, d / 5, 15, d / 4, 10, 20); break;
      default: s = Shape(TOOL_GENERAL, d, -d / 5, d / 5, 0, 0, 0, 20); break;
    }
    settings.tool_clearance_mode = trial % 3;
    settings.clearance_values[0] = 0.3;
    // with arbor checking: a holder cone and an arbor, all rising outward
    ToolLength len;
    ArborShape arbor;
    arbor_check_mode = (trial % 4 == 3) ? 1 : 0;
    if (arbor_check_mode) {
      len.kind = LENGTH_2;
      len.values[0] = 60;
      len.values[1] = 25;
      len.values[2] = 10;
      len.values[5] = d + 4;
      arbor.defined = 1;
      arbor.kind = static_cast<int32_t>(trial / 4) % 3;
      arbor.count = 2;
      arbor.diameters[0] = d + 6;
      arbor.diameters[1] = d + 10;
      arbor.diameters[2] = d + 12;
      arbor.lengths[0] = 15;
      arbor.lengths[1] = 20;
      arbor.section_codes[0] = 1;
      arbor.section_codes[1] = static_cast<int32_t>(trial / 12) % 2;
    }
    Select(s, len, arbor);
    const double x = -3.0 + (nx * pitch + 6.0) * u(rng);
    const double y = -3.0 + (ny * pitch + 6.0) * u(rng);
    const double z0 = -5.0 + 20.0 * u(rng);
    const double got = GetToolContactHeightAt(x, y, z0);
    const double want = BruteForceContact(x, y, z0);
    EXPECT_NEAR(got, want, 1e-9) << "x " << x << " y " << y << " z0 " << z0;
    EXPECT_GE(got, z0);
    if (want > z0) ++touched;
  }
  EXPECT_GT(touched, 200);
}

// Outlines that fall outward somewhere: concave corners whose arc hangs
// below the tip (radial value below |R|), and taper balls, whose side line
// starts below the top of the ball. Stock lies around
// the tip so that the dip decides; a scan that skips by the previous node's
// contact height would pass over nodes the tool touches.
TEST_F(ToolContactTest, OutlinesThatDipMatchBruteForce) {
  std::mt19937 rng(777);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int touched[2] = {0, 0};  // the dipping corners; the others
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const double pitch = 0.05 + 0.3 * u(rng);
    MakeGrid(40, 40, pitch, 0.0f);
    const float d = static_cast<float>(2.0 + 4.0 * u(rng));
    ToolShape s;
    const float R = d / (3.0f + 3.0f * static_cast<float>(u(rng)));
    switch (trial % 4) {
      case 0: s = Shape(TOOL_GENERAL, d, -R, 0, 0, 0, 0, 20); break;
      case 1: s = Shape(TOOL_GENERAL, d, -R, R / 2, 0, 0, 0, 20); break;
      case 2: s = Shape(TOOL_GENERAL, d, -R, R / 4, 0, 0, 10, 20); break;
      default: s = Shape(TOOL_TAPER_BALL, d, d / 2, d / 2, 0, 0, 15 + 15 * u(rng), 20); break;
    }
    settings.tool_clearance_mode = trial % 5 == 4 ? 1 : 0;
    settings.clearance_values[0] = 0.1;
    Select(s);
    const double x = 40 * pitch * (0.3 + 0.4 * u(rng));
    const double y = 40 * pitch * (0.3 + 0.4 * u(rng));
    const double z0 = -2.0 + 4.0 * u(rng);
    // Stock from 1.5 below to 0.5 above a level near the start. The taper
    // ball meets a ring of stock across its step down where the side starts
    // (deep elsewhere): the ball's top comes first along a run.
    double level = z0 + 0.5 * u(rng);
    const double xs2 = current_tool_profile.side_start_radius_sq, xs = std::sqrt(xs2);
    if (s.type == TOOL_TAPER_BALL) {
      // Between the outline just beyond the step and the top of the ball.
      double top, foot;
      ComputeToolProfileHeight(xs2, xs, 0.0, &top);
      ComputeToolProfileHeight(std::nextafter(xs2, 1e300), xs, 0.0, &foot);
      level = z0 + foot + (top - foot) * (0.2 + 0.8 * u(rng));
    }
    for (int32_t j = 0; j < grid_ny; ++j)
      for (int32_t i = 0; i < grid_nx; ++i) {
        float& h = At(i, j);
        h = static_cast<float>(level - 1.5 + 2.0 * u(rng));
        if (s.type != TOOL_TAPER_BALL) continue;
        const double r = std::hypot(i * pitch - x, j * pitch - y);
        h = std::fabs(r - xs) < 3 * pitch ? static_cast<float>(level) : -50.0f;
      }
    const double got = GetToolContactHeightAt(x, y, z0);
    const double want = BruteForceContact(x, y, z0);
    EXPECT_NEAR(got, want, 1e-9) << "x " << x << " y " << y << " z0 " << z0;
    if (HasFailure()) return;
    if (want > z0) ++touched[trial % 4 < 2 ? 0 : 1];
  }
  EXPECT_GT(touched[0], 100);
  EXPECT_GT(touched[1], 100);
}

TEST_F(ToolContactTest, BallOverASingleBump) {
  MakeGrid(21, 21, 0.5, 0.0f);
  At(10, 10) = 3.0f;  // node at (5, 5)
  Select(Shape(TOOL_BALL, 4, 2, 2, 0, 0, 0, 20));
  // straight over the bump: the tip sits on it
  EXPECT_NEAR(GetToolContactHeightAt(5.0, 5.0, -10.0), 3.0, 1e-12);
  // 1 mm aside: the ball's surface there is 2 - sqrt(3) above the tip
  EXPECT_NEAR(GetToolContactHeightAt(6.0, 5.0, -10.0), 3.0 - (2.0 - std::sqrt(3.0)), 1e-9);
  // the start height is a floor
  EXPECT_DOUBLE_EQ(GetToolContactHeightAt(5.0, 5.0, 7.0), 7.0);
  // out of reach of the bump: the flat stock decides
  EXPECT_NEAR(GetToolContactHeightAt(8.0, 5.0, -10.0), 0.0, 1e-12);
}

TEST_F(ToolContactTest, BoxOutsideTheGridReturnsTheStart) {
  MakeGrid(5, 5, 1.0, 4.0f);
  Select(Shape(TOOL_FLAT, 2, 0, 0, 0, 0, 0, 10));
  for (double x : {-10.0, 20.0}) EXPECT_DOUBLE_EQ(GetToolContactHeightAt(x, 2.0, -3.0), -3.0);
  EXPECT_DOUBLE_EQ(GetToolContactHeightAt(2.0, 1e12, -3.0), -3.0);
  EXPECT_DOUBLE_EQ(GetToolContactHeightAt(NAN, 2.0, -3.0), -3.0);
  // just within reach of the edge
  EXPECT_DOUBLE_EQ(GetToolContactHeightAt(-0.9, 2.0, -3.0), 4.0);
  // no grid at all
  grid_heights = nullptr;
  EXPECT_DOUBLE_EQ(GetToolContactHeightAt(2.0, 2.0, -3.0), -3.0);
}

TEST_F(ToolContactTest, FindCellAboveLevel) {
  MakeGrid(11, 11, 1.0, 0.0f);
  grid_origin[0] = 100;
  grid_origin[1] = 200;
  At(7, 3) = 5.0f;
  At(2, 8) = 6.0f;
  work_offset[0] = 100;
  work_offset[1] = 200;
  work_offset[2] = 0;
  Select(Shape(TOOL_FLAT, 2, 0, 0, 0, 0, 0, 10));
  const double a[3] = {0, 0, 10};
  const double b[3] = {10, 10, 10};
  double out[2] = {-1, -1};
  // the first node above the level, rows upward
  ASSERT_EQ(FindCellAboveLevel(a, b, 4.0, out), 1);
  EXPECT_DOUBLE_EQ(out[0], 7.0);
  EXPECT_DOUBLE_EQ(out[1], 3.0);
  ASSERT_EQ(FindCellAboveLevel(a, b, 5.5, out), 1);
  EXPECT_DOUBLE_EQ(out[0], 2.0);
  EXPECT_DOUBLE_EQ(out[1], 8.0);
  EXPECT_EQ(FindCellAboveLevel(a, b, 6.0, out), 0);  // equal is not above
  // the tool shift lowers the level
  tool_shift_table[1] = 2.0f;
  Select(Shape(TOOL_FLAT, 2, 0, 0, 0, 0, 0, 10));
  EXPECT_EQ(FindCellAboveLevel(a, b, 7.0, out), 1);
  // a box beside the bump
  const double c[3] = {0, 0, 0};
  const double e[3] = {5, 2, 0};
  EXPECT_EQ(FindCellAboveLevel(c, e, 3.0, out), 0);  // level 3 - 2 = 1
  // wholly outside
  const double f[3] = {-50, -50, 0};
  const double g[3] = {-40, -40, 0};
  EXPECT_EQ(FindCellAboveLevel(f, g, -100.0, out), 0);
  // no workpiece, path display runs
  run_mode = 4;
  EXPECT_EQ(FindCellAboveLevel(a, b, 0.0, out), 0);
  run_mode = 5;
  EXPECT_EQ(FindCellAboveLevel(a, b, 0.0, out), 0);
  run_mode = 1;
  EXPECT_EQ(FindCellAboveLevel(a, b, 0.0, out), 1);
  work_state = WORK_NONE;
  EXPECT_EQ(FindCellAboveLevel(a, b, 0.0, out), 0);
}

TEST_F(ToolContactTest, MaxStockHeightAlongMoves) {
  MakeGrid(21, 21, 0.5, 1.0f);
  At(10, 4) = 4.0f;  // node at (5, 2)
  Select(Shape(TOOL_BALL, 2, 1, 1, 0, 0, 0, 10));
  // pure Z move at the bump: one XY point sampled twice
  const double z0[3] = {5, 2, 10};
  const double z1[3] = {5, 2, 20};
  EXPECT_FLOAT_EQ(GetMaxStockHeightAlongMove(z0, z1), 4.0f);
  // a move along X passing over the bump
  const double x0[3] = {1, 2, 10};
  const double x1[3] = {9, 2, 10};
  EXPECT_FLOAT_EQ(GetMaxStockHeightAlongMove(x0, x1), 4.0f);
  // along X beside it: only the flat stock, but the ball reaches 0.5 mm of it
  const double y0[3] = {1, 2.5, 10};
  const double y1[3] = {9, 2.5, 10};
  const float beside = GetMaxStockHeightAlongMove(y0, y1);
  EXPECT_GT(beside, 1.0f);
  EXPECT_LT(beside, 4.0f);
  EXPECT_NEAR(beside, 4.0 - (1.0 - std::sqrt(1.0 - 0.25)), 1e-5);
  // a diagonal move takes the highest node of its widened box
  const double d0[3] = {0, 0, 10};
  const double d1[3] = {4.2, 1.2, 10};
  EXPECT_FLOAT_EQ(GetMaxStockHeightAlongMove(d0, d1), 4.0f);
  const double d2[3] = {8, 8, 10};
  const double d3[3] = {9, 9.5, 10};
  EXPECT_FLOAT_EQ(GetMaxStockHeightAlongMove(d2, d3), 1.0f);
}

TEST_F(ToolContactTest, MoveOutsideTheGridGivesTheHigherEnd) {
  MakeGrid(11, 11, 1.0, 2.0f);
  Select(Shape(TOOL_FLAT, 2, 0, 0, 0, 0, 0, 10));
  // sampled (shares X) and box (diagonal) forms, both wholly outside
  const double a0[3] = {-50, -50, 3};
  const double a1[3] = {-50, -20, 7};
  EXPECT_FLOAT_EQ(GetMaxStockHeightAlongMove(a0, a1), 7.0f);
  const double b0[3] = {-50, -50, 9};
  const double b1[3] = {-40, -20, 4};
  EXPECT_FLOAT_EQ(GetMaxStockHeightAlongMove(b0, b1), 9.0f);
  // a sample whose box touches the grid but whose tool reaches no node
  const double c0[3] = {-1.9, -1.9, 5};
  const double c1[3] = {-1.9, -1.9, 6};
  EXPECT_FLOAT_EQ(GetMaxStockHeightAlongMove(c0, c1), 6.0f);
  // no grid
  grid_heights = nullptr;
  EXPECT_FLOAT_EQ(GetMaxStockHeightAlongMove(b0, b1), 9.0f);
}

TEST_F(ToolContactTest, ZeroMovePitchStillSamples) {
  MakeGrid(11, 11, 1.0, 2.0f);
  Select(Shape(TOOL_FLAT, 2, 0, 0, 0, 0, 0, 10));
  move_pitch = 0;
  const double a0[3] = {1, 5, 9};
  const double a1[3] = {8, 5, 9};
  EXPECT_FLOAT_EQ(GetMaxStockHeightAlongMove(a0, a1), 2.0f);
}

}  // namespace
