// The stamping kernel on small grids: the envelope of each tool type against
// a brute-force evaluation of the tool profile, swept strips without
// scallops, cut-direction classes, the arbor-check modes, the clearance
// contact, the removed volume, line numbers, the watched node, the scriber
// and the radius mill.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "stamp_test_fixture.h"

namespace {

class StampKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernelInputs();
    machine_definition = MachineDefinition{};
  }
  void TearDown() override {
    StopCutThreads();
    FreeWorkGrid();
  }
};

// Brute force: every node of the grid against min over the step points of
// tip z + the tool helper's profile height.
void ExpectBruteForceEnvelope(const std::vector<std::array<double, 3>>& tips, double top,
                              const std::string& label) {
  const CurrentTool& t = current_tool_profile;
  const double cutter2 = std::max({t.tool_top_radius_sq, t.side_start_radius_sq,
                                   t.corner_centre_radius_sq});
  int cut = 0;
  for (int32_t j = 0; j < grid_ny; ++j) {
    for (int32_t i = 0; i < grid_nx; ++i) {
      float expected = static_cast<float>(top);
      for (const auto& tip : tips) {
        const double dx = tip[0] - i * grid_pitch;
        const double dy = tip[1] - j * grid_pitch;
        const double s = dx * dx + dy * dy;
        if (s > cutter2) continue;
        double h = 0.0;
        ASSERT_EQ(ComputeToolProfileHeight(s, dx, dy, &h), 1);
        expected = std::min(expected, static_cast<float>(tip[2] + h));
      }
      if (expected < top) ++cut;
      ASSERT_NEAR(HeightAt(i, j), expected, 2e-5) << label << " node " << i << "," << j;
    }
  }
  EXPECT_GT(cut, 10) << label;
}

// Cuts the diagonal move (6.2, 7.1) -> (13.9, 12.4) at z 1 in steps of 0.5;
// the tool tip at every step.
std::vector<std::array<double, 3>> DiagonalMoveTips() {
  move_pitch = 0.5;
  EXPECT_GT(RunLine(MOTION_LINE, 6.2, 7.1, 1.0, 13.9, 12.4, 1.0), 1);
  const int32_t n = move_steps.step_count;
  std::vector<std::array<double, 3>> tips;
  for (int32_t i = 1; i <= n; ++i) {
    double p[3], prev[3];
    ComputeStepPointOf(i, n, p, prev);
    tips.push_back({p[0], p[1], p[2]});
  }
  return tips;
}

struct ToolCase {
  const char* name;
  ToolShape shape;
};

std::vector<ToolCase> ToolCases() {
  std::vector<ToolCase> cases;
  cases.push_back({"ball", Shape(TOOL_BALL, 10.0f, 5.0f)});
  cases.push_back({"flat", Shape(TOOL_FLAT, 8.0f, 0.0f)});
  cases.push_back({"bull", Shape(TOOL_BULL, 10.0f, 2.0f)});
  ToolShape general = Shape(TOOL_GENERAL, 10.0f, 1.0f);
  general.bottom_angle = 10.0f;
  cases.push_back({"general with bottom angle", general});
  ToolShape taper = Shape(TOOL_TAPER_BALL, 6.0f, 3.0f, 20.0f);
  taper.side_taper_angle = 5.0f;
  cases.push_back({"taper ball", taper});
  ToolShape vertical = Shape(TOOL_VERTICAL, 10.0f, 0.0f);
  vertical.vertical_value = 2.0f;
  cases.push_back({"vertical mill", vertical});
  ToolShape oval = Shape(TOOL_OVAL, 10.0f, 1.0f);
  oval.radial_corner_radius = 2.0f;  // A
  oval.corner_centre_offset = 5.0f;  // B = D/2: no corner arc
  cases.push_back({"oval", oval});
  return cases;
}

TEST_F(StampKernelTest, BallOverFlatStockMatchesTheSphere) {
  MakeBlock(21, 21, 1.0, 5.0);
  MakeTool(Shape(TOOL_BALL, 10.0f, 5.0f));
  StampAt(10.0, 10.0, 0.0);
  EXPECT_FLOAT_EQ(HeightAt(10, 10), 0.0f);
  EXPECT_FLOAT_EQ(HeightAt(13, 10), static_cast<float>(5.0 - std::sqrt(25.0 - 9.0)));
  EXPECT_FLOAT_EQ(HeightAt(14, 13), 5.0f);  // r = 5: touches, does not cut
  EXPECT_FLOAT_EQ(HeightAt(16, 10), 5.0f);
  EXPECT_FLOAT_EQ(HeightAt(10, 4), 5.0f);
  EXPECT_EQ(stock_lowered, 1);
  EXPECT_EQ(work_state, WORK_SURFACE);
}

TEST_F(StampKernelTest, EnvelopeOfEveryToolTypeEqualsBruteForce) {
  for (const ToolCase& c : ToolCases()) {
    SCOPED_TRACE(c.name);
    MakeBlock(81, 81, 0.25, 5.0);
    MakeTool(c.shape);
    // One stamp off the node lattice.
    StampAt(10.37, 9.81, 1.0);
    ExpectBruteForceEnvelope({{10.37, 9.81, 1.0}}, 5.0, std::string(c.name) + " single");

    // A diagonal move: no sweep shortcut, every step point stamps its disc.
    MakeBlock(81, 81, 0.25, 5.0);
    ExpectBruteForceEnvelope(DiagonalMoveTips(), 5.0, std::string(c.name) + " diagonal");
  }
}

// Ball, bull and flat tools against their outlines sampled from D and R
// alone (not the tool helper's profile): a stamp off the node lattice and a
// diagonal move of stamps.
TEST_F(StampKernelTest, ConvexToolsCutToTheirSampledOutlines) {
  struct Case {
    const char* name;
    ToolShape shape;
    double d, r;
  } cases[] = {{"ball", Shape(TOOL_BALL, 10.0f, 5.0f), 10.0, 5.0},
               {"bull", Shape(TOOL_BULL, 10.0f, 2.0f), 10.0, 2.0},
               {"flat", Shape(TOOL_FLAT, 8.0f, 0.0f), 8.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outline outline = ConvexCornerOutline(c.d, c.r);
    const double Rd = c.d / 2.0;
    auto expect = [&](const std::vector<std::array<double, 3>>& tips, const std::string& label) {
      int32_t cut = 0;
      for (int32_t j = 0; j < grid_ny; ++j)
        for (int32_t i = 0; i < grid_nx; ++i) {
          double want = 5.0;
          for (const auto& tip : tips) {
            const double at = std::hypot(tip[0] - i * grid_pitch, tip[1] - j * grid_pitch);
            if (at <= Rd) want = std::min(want, tip[2] + OutlineAt(outline, at));
          }
          cut += want < 5.0;
          ASSERT_NEAR(HeightAt(i, j), want, 2e-5) << label << " node " << i << "," << j;
        }
      EXPECT_GT(cut, 10) << label;
    };
    MakeBlock(81, 81, 0.25, 5.0);
    MakeTool(c.shape);
    StampAt(10.37, 9.81, 1.0);
    expect({{10.37, 9.81, 1.0}}, "single");
    MakeBlock(81, 81, 0.25, 5.0);
    expect(DiagonalMoveTips(), "diagonal");
  }
}

// A concave corner cuts its whole outline, also where it reaches below the
// tip (e < |R|): one stamp over stock of random heights around the tip,
// through each path of the per-node work, against the sampled outline.
TEST_F(StampKernelTest, ConcaveCornerCutsToItsSampledOutline) {
  struct Case {
    float d, r, e;
  };
  const Case cases[] = {{4.68f, 0.58f, 0.0f},   // the arc ends |R| below the tip
                        {8.0f, 1.5f, 0.75f},    // halfway below
                        {10.0f, 2.0f, 2.0f},    // as BULL with a negative radius
                        {6.0f, 1.0f, 2.5f}};    // a step up at the arc's foot
  std::mt19937 rng(33u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const Case& c : cases) {
    ToolShape shape = Shape(TOOL_GENERAL, c.d, -c.r);
    shape.radial_corner_radius = c.e;
    const Outline outline = DippingOutline(c.d, c.r, c.e);
    for (int32_t arbor_mode : {0, 1}) {
      for (int32_t path : {1, 2, 0}) {
        SCOPED_TRACE("D " + std::to_string(c.d) + " R -" + std::to_string(c.r) + " e " +
                     std::to_string(c.e) + ", arbor check " + std::to_string(arbor_mode) +
                     ", path " + std::to_string(path));
        MakeBlock(61, 61, 0.1, 10.0);
        arbor_check_mode = arbor_mode;
        MakeTool(shape);
        const double T = 5.0, x = 3.0 + 0.037 * path, y = 2.96 + 0.011 * arbor_mode;
        std::vector<float> before(grid_cells);
        for (int32_t n = 0; n < grid_cells; ++n)
          before[n] = grid_heights[n] =
              static_cast<float>(T - c.r - 0.1 + (c.e + c.r + 0.2) * u(rng));
        kernel_force_general_path = path;
        StampAt(x, y, T);
        kernel_force_general_path = 0;
        int32_t below_tip = 0;
        for (int32_t j = 0; j < grid_ny; ++j) {
          for (int32_t i = 0; i < grid_nx; ++i) {
            const int32_t n = i + j * grid_nx;
            const double at = std::hypot(x - i * grid_pitch, y - j * grid_pitch);
            // The outline's corners are where the zone rules decide.
            if (std::fabs(at - (c.d / 2.0 - c.r)) < 1e-3 || std::fabs(at - c.d / 2.0) < 1e-3)
              continue;
            if (at > outline.r.back()) {
              ASSERT_EQ(grid_heights[n], before[n]) << "node " << i << "," << j;
              continue;
            }
            const double z = OutlineAt(outline, at);
            const float expected = std::min(before[n], static_cast<float>(T + z));
            if (z < 0.0 && expected < before[n] && before[n] <= T) ++below_tip;
            ASSERT_NEAR(grid_heights[n], expected, 1e-5) << "node " << i << "," << j << " r " << at;
          }
        }
        // The case the quick skip used to miss: stock between the tip and
        // an arc below it.
        if (c.e < c.r) {
          EXPECT_GT(below_tip, 20);
        }
      }
    }
  }
}

// An axis-parallel move stamps the whole strip since the previous step: the
// result is the continuous sweep of the tool from the start point on.
TEST_F(StampKernelTest, StraightStripsHaveNoScallops) {
  struct Case {
    const char* name;
    double x0, y0, x1, y1;
  };
  const Case cases[] = {{"+X", 5, 10, 15, 10},
                        {"-X", 15, 10, 5, 10},
                        {"+Y", 10, 5, 10, 15},
                        {"-Y", 10, 15, 10, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBlock(201, 201, 0.1, 5.0);
    MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
    move_pitch = 1.0;
    ASSERT_EQ(RunLine(MOTION_LINE, c.x0, c.y0, 0.0, c.x1, c.y1, 0.0), 10);
    const bool along_x = c.y0 == c.y1;
    const double a0 = along_x ? c.x0 : c.y0, a1 = along_x ? c.x1 : c.y1;
    const double lat_c = along_x ? c.y0 : c.x0;
    const double lo = std::min(a0, a1), hi = std::max(a0, a1);
    int32_t strip = 0;
    for (int32_t j = 0; j < grid_ny; ++j) {
      for (int32_t i = 0; i < grid_nx; ++i) {
        const double a = (along_x ? i : j) * grid_pitch;
        const double lat = lat_c - (along_x ? j : i) * grid_pitch;
        bool cut;
        if (a >= lo - 1e-9 && a <= hi + 1e-9) {
          cut = lat * lat <= 4.0;
        } else {
          const bool beyond_end = a1 > a0 ? a > hi : a < lo;
          const double da = a - a1;
          cut = beyond_end && da * da + lat * lat <= 4.0;
        }
        if (cut && a >= lo + 0.05 && a <= hi - 0.05 && std::fabs(lat) < 1.95) ++strip;
        const float expected = cut ? 0.0f : 5.0f;
        ASSERT_EQ(HeightAt(i, j), expected) << c.name << " node " << i << "," << j;
      }
    }
    EXPECT_GT(strip, 3500);
  }
}

TEST_F(StampKernelTest, CutClassBitsOnEachSideOfTheMove) {
  struct Case {
    const char* name;
    double x0, x1;
    uint8_t plus_y_class, minus_y_class;
  };
  const Case cases[] = {{"+X", 5.0, 15.0, ATTR_CLASS_UPCUT, ATTR_CLASS_DOWNCUT},
                        {"-X", 15.0, 5.0, ATTR_CLASS_DOWNCUT, ATTR_CLASS_UPCUT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBlock(201, 201, 0.1, 5.0);
    MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f), Length1(), ArborShape{}, 1);
    move_pitch = 1.0;
    std::vector<StepRecord> steps;
    RunLine(MOTION_LINE, c.x0, 10.0, 0.0, c.x1, 10.0, 0.0, RUN_CUT_SHOW, &steps);
    const uint8_t colour = PenColourCode(1);
    EXPECT_EQ(AttrAt(100, 115), c.plus_y_class | colour);   // +Y side
    EXPECT_EQ(AttrAt(100, 85), c.minus_y_class | colour);   // -Y side
    EXPECT_EQ(AttrAt(100, 100), colour);                    // on the path: no class
    EXPECT_EQ(steps.back().cut_class, STEP_CUT_MIXED);
  }

  // Only the +Y half in stock: a +X step is up-cut, a -X step down-cut.
  struct HalfCase {
    double x0, x1;
    int32_t expected;
  };
  for (const HalfCase& h : {HalfCase{5.0, 15.0, STEP_CUT_UP}, HalfCase{15.0, 5.0, STEP_CUT_DOWN}}) {
    MakeBlock(201, 201, 0.1, 5.0);
    MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
    for (int32_t j = 0; j <= 100; ++j)
      for (int32_t i = 0; i < grid_nx; ++i) grid_heights[i + j * grid_nx] = 0.0f;
    move_pitch = 1.0;
    std::vector<StepRecord> steps;
    RunLine(MOTION_LINE, h.x0, 10.0, 0.0, h.x1, 10.0, 0.0, RUN_CUT_SHOW, &steps);
    for (const StepRecord& s : steps) EXPECT_EQ(s.cut_class, h.expected);
  }

  // A plunge is vertical.
  MakeBlock(101, 101, 0.1, 5.0);
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
  move_pitch = 10.0;
  std::vector<StepRecord> steps;
  ASSERT_EQ(RunLine(MOTION_LINE, 5.0, 5.0, 6.0, 5.0, 5.0, 1.0, RUN_CUT_SHOW, &steps), 1);
  EXPECT_EQ(pure_z_move, 1);
  EXPECT_EQ(steps.back().cut_class, STEP_CUT_VERTICAL);
  EXPECT_EQ(AttrAt(50, 50) & ATTR_CLASS_MASK, ATTR_CLASS_VERTICAL);
  EXPECT_FLOAT_EQ(HeightAt(50, 50), 1.0f);
}

// A flat tool of diameter 10 with a LENGTH2 holder (neck from 2 above the
// tip, rising 1 to the holder of diameter 20) and one arbor section
// (diameter 30) 4 above the tip, stamped at tip z 0 into stock at 5: the
// neck dips in between r = 5 and 10, the arbor between 10 and 15.
TEST_F(StampKernelTest, ArborCheckModes) {
  ToolLength len;
  len.kind = LENGTH_2;
  len.values[0] = 4.0f;   // protrusion
  len.values[1] = 2.0f;   // L2
  len.values[2] = 1.0f;   // rise of the holder cone
  len.values[5] = 20.0f;  // holder diameter
  ArborShape arbor;
  arbor.defined = 1;
  arbor.kind = ARBOR_PAIRS;
  arbor.count = 1;
  arbor.diameters[0] = 30.0f;
  arbor.lengths[0] = 10.0f;

  const double neck_slope = 1.0 / 5.0;
  const double r_first_neck = std::sqrt(26.0);  // the nearest node beyond Rt
  for (int32_t mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE("arbor_check_mode " + std::to_string(mode));
    arbor_check_mode = mode;
    MakeBlock(41, 41, 1.0, 5.0);
    MakeTool(Shape(TOOL_FLAT, 10.0f, 0.0f), len, arbor);
    ResetNeededLengths();
    StampAt(20.0, 20.0, 0.0);
    const StepRecord r = RecordStep();

    // The cutter always cuts.
    EXPECT_FLOAT_EQ(HeightAt(20, 20), 0.0f);
    EXPECT_FLOAT_EQ(HeightAt(25, 20), 0.0f);
    // Neck node (r = 7) and arbor node (r = 12).
    const float neck_env = static_cast<float>(2.0 + (7.0 - 5.0) * neck_slope);
    const bool cuts_outside = mode >= 2;
    EXPECT_FLOAT_EQ(HeightAt(27, 20), cuts_outside ? neck_env : 5.0f);
    EXPECT_FLOAT_EQ(HeightAt(32, 20), cuts_outside ? 4.0f : 5.0f);
    EXPECT_FLOAT_EQ(HeightAt(36, 20), 5.0f);  // beyond the arbor

    // Paint: mode 2 the cut node only, modes 3 and 4 its neighbours too.
    EXPECT_EQ(AttrAt(27, 20) & 0x01, cuts_outside ? 1 : 0);
    EXPECT_EQ(AttrAt(36, 20) & 0x01, mode >= 3 ? 1 : 0);  // neighbour of the last arbor node (r = 15)
    EXPECT_EQ(AttrAt(20, 20) & 0x01, 0);                   // the cutter itself paints nothing

    EXPECT_EQ(r.hits[0], mode >= 3 ? 1 : 0);  // taper
    EXPECT_EQ(r.hits[1], mode >= 3 ? 1 : 0);  // arbor
    EXPECT_EQ(r.hits[2], 0);
    EXPECT_EQ(r.range.recorded, mode >= 3 ? 1 : 0);
    if (mode >= 3) {
      EXPECT_DOUBLE_EQ(r.range.min_distance, r_first_neck);
      EXPECT_NEAR(r.range.min_depth, 2.0 + (r_first_neck - 5.0) * neck_slope, 1e-12);
      EXPECT_DOUBLE_EQ(r.range.max_distance, 15.0);
      EXPECT_DOUBLE_EQ(r.range.max_depth, 4.0);
      EXPECT_EQ(r.surface_state, 2);
    }

    if (mode == 1) {
      EXPECT_DOUBLE_EQ(needed_lengths.needed_neck_length, 5.0);
      EXPECT_DOUBLE_EQ(needed_lengths.needed_protrusion, 5.0);
      const double slope = 3.0 / (r_first_neck - 5.0);
      EXPECT_NEAR(needed_lengths.needed_taper_slope, slope, 1e-9);
      EXPECT_NEAR(needed_lengths.needed_taper_length, 5.0 * slope, 1e-9);
    } else {
      EXPECT_EQ(needed_lengths.needed_neck_length, 0.0);
      EXPECT_EQ(needed_lengths.needed_protrusion, 0.0);
      EXPECT_EQ(needed_lengths.needed_taper_slope, 0.0);
    }
  }
}

TEST_F(StampKernelTest, FluteLengthAndNonCuttingCentre) {
  // A vertical mill with a non-cutting centre of radius 5 - 3 = 2.
  ToolShape vertical = Shape(TOOL_VERTICAL, 10.0f, 0.0f, 3.0f);
  vertical.vertical_value = 3.0f;
  struct Case {
    int32_t height_mode, chip_mode;
    int32_t over_length, over_chip;
    double flute, tip_width;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0.0, 0.0},
      {1, 1, 0, 0, 5.0, 5.0},  // measured: deepest node 5 above the tip, cut reaches the axis
      {2, 2, 1, 1, 0.0, 0.0},
      {3, 3, 1, 1, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height_mode);
    height_check_mode = c.height_mode;
    chip_check_mode = c.chip_mode;
    MakeBlock(41, 41, 1.0, 5.0);
    MakeTool(vertical);
    ResetNeededLengths();
    StampAt(20.0, 20.0, 0.0);
    EXPECT_EQ(hit_over_length, c.over_length);
    EXPECT_EQ(hit_over_chip, c.over_chip);
    EXPECT_DOUBLE_EQ(needed_lengths.needed_flute_length, c.flute);
    EXPECT_DOUBLE_EQ(needed_lengths.needed_tip_width, c.tip_width);
    EXPECT_FLOAT_EQ(HeightAt(20, 20), 0.0f);  // cut in every mode
    EXPECT_EQ(AttrAt(21, 21) & 0x01, c.over_chip);
  }
}

TEST_F(StampKernelTest, RapidIntoStockPaintsAndTracks) {
  MakeBlock(41, 41, 1.0, 5.0);
  MakeTool(Shape(TOOL_FLAT, 6.0f, 0.0f));
  interference_mode = 1;
  current_motion.motion_mode = MOTION_RAPID;
  StampAt(20.0, 20.0, 4.0);
  EXPECT_EQ(stock_lowered, 1);
  EXPECT_EQ(surface_state, 2);
  EXPECT_EQ(AttrAt(20, 20) & 0x01, 1);
  EXPECT_EQ(AttrAt(24, 20) & 0x01, 1);  // neighbour of the edge node r = 3
  EXPECT_EQ(AttrAt(25, 20) & 0x01, 0);
  EXPECT_EQ(cut_radius_range.recorded, 1);
  EXPECT_DOUBLE_EQ(cut_radius_range.min_distance, 0.0);
  EXPECT_DOUBLE_EQ(cut_radius_range.max_distance, 3.0);

  // A feed below the rapid feed marks nothing.
  MakeBlock(41, 41, 1.0, 5.0);
  current_motion.motion_mode = MOTION_LINE;
  current_motion.feed_rate = 500.0;
  settings.rapid_feedrate = 10000.0;
  StampAt(20.0, 20.0, 4.0);
  EXPECT_EQ(AttrAt(20, 20) & 0x01, 0);
  // At the rapid feed it counts as a rapid contact.
  current_motion.feed_rate = 10000.0;
  StampAt(20.0, 20.0, 3.0);
  EXPECT_EQ(AttrAt(20, 20) & 0x01, 1);
}

TEST_F(StampKernelTest, ClearanceContactOfARapidBesideAWall) {
  MakeBlock(41, 41, 1.0, 5.0);
  MakeTool(Shape(TOOL_FLAT, 10.0f, 0.0f));
  // A pocket of radius 5.2 around (20, 20) down to 0: the tool fits.
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i)
      if ((i - 20) * (i - 20) + (j - 20) * (j - 20) <= 5.2 * 5.2) grid_heights[i + j * grid_nx] = 0.0f;
  current_motion.motion_mode = MOTION_RAPID;

  tool_clearance_mode = 0;
  ComputeClearanceRadii();
  StampAt(20.0, 20.0, 1.0);
  EXPECT_EQ(clearance_contact, 0);
  EXPECT_EQ(stock_lowered, 0);

  tool_clearance_mode = 1;
  ComputeClearanceRadii();
  EXPECT_NEAR(current_tool_profile.tool_clearance, std::sqrt(36.25) - 5.0, 1e-12);
  StampAt(20.0, 20.0, 1.0);
  EXPECT_EQ(clearance_contact, 1);
  EXPECT_EQ(stock_lowered, 0);
  EXPECT_EQ(cut_radius_range.recorded, 1);
  EXPECT_GT(cut_radius_range.max_distance, 5.2);
  EXPECT_LE(cut_radius_range.max_distance, 5.0 + current_tool_profile.tool_clearance);

  // A feed move does not test the clearance.
  current_motion.motion_mode = MOTION_LINE;
  StampAt(20.0, 20.0, 1.0);
  EXPECT_EQ(clearance_contact, 0);
}

TEST_F(StampKernelTest, RemovedVolumeOnlyWhenAsked) {
  MakeBlock(41, 41, 0.5, 5.0);
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
  StampAt(10.0, 10.0, 4.0);
  EXPECT_EQ(removed_volume, 0.0);

  MakeBlock(41, 41, 0.5, 5.0);
  optimize_output_active = 1;
  settings.v_value_torque = 1;
  StampAt(10.0, 10.0, 4.0);
  float expected = 0.0f;
  double weighted = 0.0;
  for (int32_t j = 0; j < grid_ny; ++j) {
    float row = 0.0f;
    double row_w = 0.0;
    for (int32_t i = 0; i < grid_nx; ++i) {
      const double dx = 10.0 - i * 0.5, dy = 10.0 - j * 0.5;
      if (dx * dx + dy * dy <= 4.0) {
        row += static_cast<float>(0.25);
        row_w += std::sqrt(dx * dx + dy * dy) * 0.25;
      }
    }
    expected += row;
    weighted += row_w;
  }
  EXPECT_FLOAT_EQ(static_cast<float>(removed_volume), expected);
  EXPECT_NEAR(removed_volume_weighted, weighted, 1e-9);

  // A tool with a cutting limit sums it too.
  MakeBlock(41, 41, 0.5, 5.0);
  optimize_output_active = 0;
  cut_limit_records[1].kind = CUT_LIMIT_AREA;
  StampAt(10.0, 10.0, 4.0);
  EXPECT_FLOAT_EQ(static_cast<float>(removed_volume), expected);
}

TEST_F(StampKernelTest, ToolAboveTheStockCutsNothing) {
  MakeBlock(21, 21, 1.0, 5.0);
  MakeTool(Shape(TOOL_BALL, 10.0f, 5.0f));
  StampAt(10.0, 10.0, 0.0);
  ASSERT_EQ(stock_lowered, 1);
  StampAt(10.0, 10.0, 5.5);
  EXPECT_EQ(stock_lowered, 0);
  EXPECT_EQ(step_cut_class, STEP_CUT_NOTHING);
  EXPECT_FLOAT_EQ(HeightAt(10, 10), 0.0f);
}

TEST_F(StampKernelTest, LineNumbersOfTheMotion) {
  struct Case {
    int32_t depth, read_line, comp, expected;
  };
  const Case cases[] = {{0, 33, 0, 7}, {0, 33, 1, -7}, {1, 33, 0, 33}, {2, 41, 1, -41}};
  for (const Case& c : cases) {
    MakeBlock(21, 21, 1.0, 5.0);
    MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
    nc_program.program_depth = c.depth;
    nc_program.read_line_no = c.read_line;
    current_motion.comp_motion_flag = c.comp;
    StampAt(10.0, 10.0, 1.0);
    EXPECT_EQ(grid_line_numbers[10 + 10 * grid_nx], c.expected);
    EXPECT_EQ(grid_line_numbers[15 + 10 * grid_nx], 0);
  }
  // Without the line-number layer nothing is stored and nothing breaks.
  MakeBlock(21, 21, 1.0, 5.0, 2);
  ASSERT_EQ(grid_line_numbers, nullptr);
  StampAt(10.0, 10.0, 1.0);
  EXPECT_FLOAT_EQ(HeightAt(10, 10), 1.0f);
}

TEST_F(StampKernelTest, FastRunAttributeIsTheColourCode) {
  MakeBlock(21, 21, 1.0, 5.0);
  MakeTool(Shape(TOOL_FLAT, 6.0f, 0.0f), Length1(), ArborShape{}, 3);
  for (int32_t k = 0; k < grid_cells; ++k) grid_attributes[k] = 0xFF;
  fast_run = 1;
  StampAt(10.0, 10.0, 1.0);
  EXPECT_EQ(AttrAt(10, 10), PenColourCode(3));
  EXPECT_EQ(AttrAt(12, 11), PenColourCode(3));
  EXPECT_EQ(AttrAt(15, 10), 0xFF);
  // The normal run keeps bit 7 and clears bit 6.
  fast_run = 0;
  MakeBlock(21, 21, 1.0, 5.0);
  for (int32_t k = 0; k < grid_cells; ++k) grid_attributes[k] = 0xCF;
  StampAt(10.0, 10.0, 1.0);
  EXPECT_EQ(AttrAt(10, 10), 0x80 | ATTR_CLASS_VERTICAL | PenColourCode(3));
}

TEST_F(StampKernelTest, WatchedNode) {
  struct Case {
    int32_t final_only;
    float watched_height;
    int32_t expected;
  };
  const Case cases[] = {{1, 5.0f, 1}, {1, 4.0f, 0}, {0, 4.0f, 1}};
  for (const Case& c : cases) {
    MakeBlock(21, 21, 1.0, 5.0);
    MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
    command_line.batch_no_display = 0;  // the watched node is tested with a display
    watched_node = 10 + 10 * grid_nx;
    watched_node_height = c.watched_height;
    watch_final_height_only = c.final_only;
    watched_node_hit = 0;
    StampAt(10.0, 10.0, 1.0);
    EXPECT_EQ(watched_node_hit, c.expected);
  }
  // In no-display mode the node is not watched.
  MakeBlock(21, 21, 1.0, 5.0);
  command_line.batch_no_display = 1;
  watched_node = 10 + 10 * grid_nx;
  watch_final_height_only = 0;
  watched_node_hit = 0;
  StampAt(10.0, 10.0, 1.0);
  EXPECT_EQ(watched_node_hit, 0);
}

TEST_F(StampKernelTest, ScreenPointsAndTouchedRectangle) {
  MakeBlock(41, 41, 1.0, 5.0);
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
  command_line.batch_no_display = 0;
  view_state.display_step = 1;
  StampAt(20.0, 20.0, 1.0, nullptr, RUN_CUT);
  int32_t sx, sy;
  ProjectPointInt(20.0, 20.0, 1.0, &sx, &sy);
  EXPECT_EQ(grid_screen_points[20 + 20 * grid_nx], sx);
  EXPECT_EQ(grid_screen_points[grid_cells + 20 + 20 * grid_nx], sy);
  EXPECT_LE(dirty_rect[DIRTY_MIN_X], sx);
  EXPECT_GE(dirty_rect[DIRTY_MAX_X], sx);
  EXPECT_LE(dirty_rect[DIRTY_MIN_Y], sy);
  EXPECT_GE(dirty_rect[DIRTY_MAX_Y], sy);
  // The old points (all 0 here) widen the rectangle too.
  EXPECT_LE(dirty_rect[DIRTY_MIN_X], 0);
  // Run mode 3 leaves both alone.
  ResetDirtyRect();
  StampAt(20.0, 20.0, 0.5, nullptr, RUN_CUT_SHOW);
  EXPECT_EQ(dirty_rect[DIRTY_MAX_X], -999999);
  EXPECT_EQ(grid_screen_points[20 + 20 * grid_nx], sx);
}

TEST_F(StampKernelTest, PaintMarksOfACompensationAlarm) {
  MakeBlock(21, 21, 1.0, 5.0);
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
  controller_definition.radius_offset_check.penki = 1;
  nc_modal.radius_offset_alarm = 1;
  StampAt(10.0, 10.0, 1.0);
  // Exactly the cut nodes and their neighbours carry the paint bit, marks
  // that earlier rows made on later ones included (marks follow the cuts).
  auto cut = [](int32_t i, int32_t j) { return (i - 10) * (i - 10) + (j - 10) * (j - 10) <= 4; };
  int32_t painted = 0;
  for (int32_t j = 0; j < grid_ny; ++j) {
    for (int32_t i = 0; i < grid_nx; ++i) {
      bool near_cut = false;
      for (int32_t b = j - 1; b <= j + 1; ++b)
        for (int32_t a = i - 1; a <= i + 1; ++a) near_cut = near_cut || cut(a, b);
      EXPECT_EQ(AttrAt(i, j) & 0x01, near_cut ? 1 : 0) << i << "," << j;
      painted += near_cut;
    }
  }
  EXPECT_EQ(painted, 37);
}

TEST_F(StampKernelTest, NodeBoxOfCircle) {
  struct Case {
    double x, y, r;
    int32_t sweep;
    double dx, dy;
    int32_t ok, i0, i1, j0, j1;
  };
  const Case cases[] = {
      {5.0, 5.0, 2.0, SWEEP_NONE, 0, 0, 1, 3, 7, 3, 7},
      {5.5, 5.2, 2.0, SWEEP_NONE, 0, 0, 1, 4, 7, 4, 7},
      {5.0, 5.0, 2.0, SWEEP_PLUS_X, 1.0, 0, 1, 4, 7, 3, 7},
      {5.0, 5.0, 2.0, SWEEP_MINUS_X, -1.0, 0, 1, 3, 6, 3, 7},
      {5.0, 5.0, 2.0, SWEEP_PLUS_Y, 0, 0.5, 1, 3, 7, 5, 7},
      {5.0, 5.0, 2.0, SWEEP_MINUS_Y, 0, -0.5, 1, 3, 7, 3, 5},
      {-5.0, 5.0, 2.0, SWEEP_NONE, 0, 0, 0, 0, 0, 0, 0},
      {-1.5, 5.0, 1.0, SWEEP_NONE, 0, 0, 0, 0, 0, 0, 0},  // just left of column 0
      {20.0, 5.0, 2.0, SWEEP_NONE, 0, 0, 0, 0, 0, 0, 0},
      {5.0, 12.5, 1.0, SWEEP_NONE, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t i0 = -9, i1 = -9, j0 = -9, j1 = -9;
    const double pos[2] = {c.x, c.y};
    const int32_t ok = GetNodeBoxOfCircle(pos, c.r, 1.0, 11, 11, c.sweep, c.dx, c.dy, &i0, &i1, &j0, &j1);
    EXPECT_EQ(ok, c.ok) << c.x << "," << c.y;
    if (ok && c.ok) {
      EXPECT_EQ(i0, c.i0);
      EXPECT_EQ(i1, c.i1);
      EXPECT_EQ(j0, c.j0);
      EXPECT_EQ(j1, c.j1);
    }
  }
}

TEST_F(StampKernelTest, BandSplitOfTheRows) {
  MakeBlock(41, 41, 1.0, 5.0);
  MakeTool(Shape(TOOL_FLAT, 11.0f, 0.0f));
  SetCutBandCount(4);
  StampAt(20.0, 15.5, 1.0);  // rows ceil(10) .. trunc(21)
  const int32_t expected[4][2] = {{10, 12}, {13, 15}, {16, 18}, {19, 21}};
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(cut_bands[b].first_row, expected[b][0]);
    EXPECT_EQ(cut_bands[b].last_row, expected[b][1]);
  }
}

TEST_F(StampKernelTest, ScriberFollowsTheSnapshotSurface) {
  for (int32_t level : {1, 3}) {
    SCOPED_TRACE(level);
    MakeBlock(101, 101, 0.1, 5.0, level);
    ToolShape kegaki = Shape(TOOL_KEGAKI, 1.0f, 0.0f, 0.2f);
    MakeTool(kegaki, Length1(), ArborShape{}, 2);
    move_pitch = 1.0;
    RunLine(MOTION_LINE, 2.0, 5.0, 7.0, 8.0, 5.0, 7.0);
    // With the undo layer the line lies exactly 0.2 below the snapshot;
    // without it the current surface is the reference, so the overlapping
    // steps of the move and a second pass deepen it.
    const float first = HeightAt(50, 50);
    if (level == 1)
      EXPECT_FLOAT_EQ(first, 4.8f);
    else
      EXPECT_LE(first, 4.8f);
    EXPECT_EQ(AttrAt(50, 50), PenColourCode(2));
    EXPECT_EQ(work_state, WORK_SURFACE);
    RunLine(MOTION_LINE, 2.0, 5.0, 7.0, 8.0, 5.0, 7.0);
    if (level == 1)
      EXPECT_FLOAT_EQ(HeightAt(50, 50), 4.8f);
    else
      EXPECT_LT(HeightAt(50, 50), first);
    EXPECT_FLOAT_EQ(HeightAt(50, 60), 5.0f);
  }
  // Nothing on a rapid or at the rapid feed.
  MakeBlock(101, 101, 0.1, 5.0);
  MakeTool(Shape(TOOL_KEGAKI, 1.0f, 0.0f, 0.2f));
  move_pitch = 1.0;
  RunLine(MOTION_RAPID, 2.0, 5.0, 7.0, 8.0, 5.0, 7.0);
  EXPECT_FLOAT_EQ(HeightAt(50, 50), 5.0f);
  current_motion.feed_rate = settings.rapid_feedrate;
  RunLine(MOTION_LINE, 2.0, 5.0, 7.0, 8.0, 5.0, 7.0);
  EXPECT_FLOAT_EQ(HeightAt(50, 50), 5.0f);
  // Pen 0 and depth 0: only the paint mark.
  MakeBlock(101, 101, 0.1, 5.0);
  MakeTool(Shape(TOOL_KEGAKI, 1.0f, 0.0f, 0.0f), Length1(), ArborShape{}, 0);
  current_motion.feed_rate = 100.0;
  RunLine(MOTION_LINE, 2.0, 5.0, 7.0, 8.0, 5.0, 7.0);
  EXPECT_FLOAT_EQ(HeightAt(50, 50), 5.0f);
  EXPECT_EQ(AttrAt(50, 50), 0x01);
}

TEST_F(StampKernelTest, RadiusMillProfile) {
  MakeBlock(81, 81, 0.25, 5.0);
  ToolShape rm = Shape(TOOL_RADIUS, 10.0f, 2.0f);
  rm.corner_centre_offset = 2.0f;
  rm.radial_corner_radius = 0.5f;
  MakeTool(rm);
  const CurrentTool& t = current_tool_profile;
  StampAt(10.0, 10.0, 1.0);
  for (int32_t j = 0; j < grid_ny; ++j) {
    for (int32_t i = 0; i < grid_nx; ++i) {
      const double dx = 10.0 - i * 0.25, dy = 10.0 - j * 0.25;
      const double r2 = dx * dx + dy * dy;
      float expected = 5.0f;
      if (r2 <= t.tool_top_radius_sq) {
        double env;
        if (r2 <= t.radius_mill_value_sq) {
          env = 1.0 + t.current_tool.radial_corner_radius;
        } else {
          const double v = t.corner_start_radius - std::sqrt(r2);
          env = 1.0 + t.corner_centre_height -
                std::sqrt(std::max(0.0, t.tool_corner_radius_sq - v * v));
        }
        expected = std::min(5.0f, static_cast<float>(env));
      }
      ASSERT_NEAR(HeightAt(i, j), expected, 1e-5) << i << "," << j;
    }
  }
}

}  // namespace
