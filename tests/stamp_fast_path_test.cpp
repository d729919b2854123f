// The fast paths of the per-node work (zone spans of a row, the short run
// loop) against the general per-node work: random tools, moves and pre-cut
// grids, with the arbor check off and measuring, with and without bands,
// must leave identical layers, attributes, line numbers and step results.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/view_camera.h"
#include "stamp_test_fixture.h"

namespace {

struct Trial {
  ToolShape shape;
  ToolLength length;
  ArborShape arbor;
  int32_t arbor_mode = 0;
  int32_t fast = 0;
  int32_t bands = 0;
  double pitch = 0.25;
  uint32_t seed = 0;
  int32_t run_type = RUN_CUT_SHOW;
  int32_t display_dots = 0;  // > 0: the display on, "OPTIMIZE DOTS" this value
};

struct Outcome {
  std::vector<float> heights;
  std::vector<uint8_t> attributes;
  std::vector<int32_t> lines;
  std::vector<StepRecord> steps;
  std::vector<int32_t> screen;
};

// Picks a diameter from 2 to 10 and one of six shape families. The label records the choice for
// the failure message, since the random numbers alone would not tell which tool failed.
ToolShape RandomShape(std::mt19937& rng, std::string* label) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  const float d = 2.0f + 8.0f * u(rng);
  switch (rng() % 6) {
    case 0: *label = "ball"; return Shape(TOOL_BALL, d, d / 2);
    case 1: *label = "flat"; return Shape(TOOL_FLAT, d, 0.0f);
    // The corner radius stays between 0.05 and 0.45 of the diameter, below the half that would
    // make a ball.
    case 2: *label = "bull"; return Shape(TOOL_BULL, d, d * (0.05f + 0.4f * u(rng)));
    case 3: {
      *label = "general, bottom angle";
      ToolShape s = Shape(TOOL_GENERAL, d, d * 0.2f * u(rng));
      s.bottom_angle = 2.0f + 15.0f * u(rng);
      if (rng() % 2) s.bottom_second_value = d * 0.3f * u(rng);
      return s;
    }
    case 4: {
      // A concave corner whose arc ends at the bottom (e = |R|), below it
      // (the profile dips under the tip) or above it (a step up).
      const float r = d * (0.05f + 0.4f * u(rng));
      // The negative radius is what makes the corner concave.
      ToolShape s = Shape(TOOL_GENERAL, d, -r);
      // In the order of the cases above: 1 ends at the bottom, 0 and 0.5 dip below the tip, 1.5
      // steps up. With r = 2, the factor 0.5 gives e = 1.
      const float e_of_r[] = {1.0f, 0.0f, 0.5f, 1.5f};
      const int32_t pick = rng() % 4;
      s.radial_corner_radius = r * e_of_r[pick];
      *label = "concave corner, e/|R| " + std::to_string(e_of_r[pick]);
      // One third of these tools get a bottom angle. The second draw splits the remaining two
      // thirds, so a third get a side taper and a third stay plain.
      if (rng() % 3 == 0) {
        s.bottom_angle = 2.0f + 15.0f * u(rng);
        *label += ", bottom angle";
      } else if (rng() % 2 == 0) {
        s.side_taper_angle = 1.0f + 10.0f * u(rng);
        *label += ", side taper";
      }
      return s;
    }
    default: {
      *label = "taper ball";
      ToolShape s = Shape(TOOL_TAPER_BALL, d, d / 2, 20.0f);
      s.side_taper_angle = 1.0f + 10.0f * u(rng);
      return s;
    }
  }
}

void SetUpTrial(const Trial& t) {
  ResetKernelInputs();
  machine_definition = MachineDefinition{};
  MakeBlock(81, 61, t.pitch, 10.0);
  // A holder hit of the run before leaves it at 2.
  surface_state = 0;
  move_pitch = t.pitch * 1.3;
  arbor_check_mode = t.arbor_mode;
  fast_run = t.fast;
  MakeTool(t.shape, t.length, t.arbor);
  // Pre-cut: random pockets and steps below the top, and random bit-7 marks.
  std::mt19937 rng(t.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int n = 0; n < 12; ++n) {
    const int32_t ci = rng() % grid_nx, cj = rng() % grid_ny, r = 2 + rng() % 10;
    const float z = static_cast<float>(4.0 + 6.0 * u(rng));
    for (int32_t j = std::max(cj - r, 0); j <= std::min(cj + r, grid_last_j); ++j)
      for (int32_t i = std::max(ci - r, 0); i <= std::min(ci + r, grid_last_i); ++i) {
        float& h = grid_heights[i + j * grid_nx];
        h = std::min(h, z);
      }
  }
  for (int32_t c = 0; c < grid_cells; ++c)
    if (rng() % 7 == 0) grid_attributes[c] |= ATTR_BIT7;
  if (t.display_dots > 0) {
    // A fitted 800 x 600 view; the kernels re-project what they cut.
    command_line.batch_no_display = 0;
    view_state.view_angle_a = 315.0f;
    view_state.view_angle_b = 45.0f;
    view_state.optimize_drawing = 1;
    view_state.optimize_dots = static_cast<float>(t.display_dots);
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(VIEW_AREA_LEFT + 800, VIEW_AREA_TOP + 600);
    ZoomToFit();
    ComputeDisplayStep(1);
    ProjectGridToScreen();
  }
  SetCutBandCount(t.bands);
  StartCutThreads();
}

void RunTrial(const Trial& t, Outcome* out) {
  SetUpTrial(t);
  std::mt19937 rng(t.seed * 7919u + 1u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double w = grid_last_i * t.pitch, h = grid_last_j * t.pitch;
  auto px = [&] { return -2.0 + (w + 4.0) * u(rng); };
  auto py = [&] { return -2.0 + (h + 4.0) * u(rng); };
  auto pz = [&] { return 3.0 + 7.5 * u(rng); };
  std::vector<StepRecord>* rec = &out->steps;
  for (int m = 0; m < 10; ++m) {
    // A line number per move, so that a number written where no node was
    // lowered shows.
    current_motion.motion_line_no = 100 + m;
    const double x0 = px(), y0 = py(), z = pz();
    switch (m % 5) {
      case 0: RunLine(MOTION_LINE, x0, y0, z, px(), py(), pz(), t.run_type, rec); break;
      case 1: RunLine(MOTION_LINE, x0, y0, z, px(), y0, z, t.run_type, rec); break;  // along X
      case 2: RunLine(MOTION_LINE, x0, y0, z, x0, py(), z, t.run_type, rec); break;  // along Y
      case 3: RunLine(MOTION_LINE, x0, y0, z + 3.0, x0, y0, z - 1.0, t.run_type, rec); break;
      default:
        RunArc(rng() % 2 ? MOTION_ARC_CW : MOTION_ARC_CCW, w / 2, h / 2, 2.0 + 6.0 * u(rng),
               6.0 * u(rng), 1.0 + 3.0 * u(rng), z, t.run_type, rec);
        break;
    }
  }
  StopCutThreads();
  out->heights.assign(grid_heights, grid_heights + grid_cells);
  out->attributes.assign(grid_attributes, grid_attributes + grid_cells);
  if (grid_line_numbers) out->lines.assign(grid_line_numbers, grid_line_numbers + grid_cells);
  if (t.display_dots > 0) out->screen.assign(grid_screen_points, grid_screen_points + 2 * grid_cells);
  command_line.batch_no_display = 1;
}

class StampFastPathTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kernel_force_general_path = 0;
    kernel_wide_spans = 1;
    command_line.batch_no_display = 1;
    StopCutThreads();
    SetCutBandCount(0);
    FreeWorkGrid();
  }
};

TEST_F(StampFastPathTest, FastAndGeneralPathsCutAlike) {
  ToolLength holder;
  holder.kind = LENGTH_2;
  // A short protrusion: with the tip at z 3 the arbor begins at 8, below the stock's top at 10.
  // The holder's diameter of 14 exceeds that of the cutters, so both can meet stock.
  holder.values[0] = 5.0f;
  holder.values[1] = 3.0f;
  holder.values[2] = 1.5f;
  holder.values[5] = 14.0f;
  ToolLength neck = holder;
  neck.kind = LENGTH_3;
  neck.values[3] = 1.0f;
  ArborShape arbor;
  arbor.defined = 1;
  arbor.kind = ARBOR_STEPS;
  arbor.count = 2;
  arbor.diameters[0] = 20.0f;
  arbor.lengths[0] = 3.0f;
  arbor.diameters[1] = 26.0f;
  arbor.lengths[1] = 10.0f;
  const double pitches[] = {0.2, 0.25, 0.3};

  // The fixed seed repeats the same 60 trials, so a trial number in a failure message can be
  // reproduced.
  std::mt19937 rng(20261219u);
  int lowered_steps = 0, measured = 0;
  for (int n = 0; n < 60; ++n) {
    Trial t;
    std::string label;
    t.shape = RandomShape(rng, &label);
    // Every third trial has the arbor check off; the others choose between off and measuring.
    t.arbor_mode = n % 3 == 2 ? 0 : static_cast<int32_t>(rng() % 2);
    const int32_t lengths = rng() % 3;
    t.length = lengths == 0 ? Length1(30.0f) : (lengths == 1 ? holder : neck);
    if (rng() % 2) t.arbor = arbor;
    t.fast = rng() % 5 == 0;
    // Trials 1, 5, 9 and so on, 15 of the 60, split the rows into three bands.
    t.bands = (n % 4 == 1) ? 3 : 0;
    t.pitch = pitches[rng() % 3];
    t.seed = rng();
    SCOPED_TRACE("trial " + std::to_string(n) + ": " + label + ", arbor mode " +
                 std::to_string(t.arbor_mode) + ", bands " + std::to_string(t.bands) +
                 (t.fast ? ", fast run" : ""));
    Outcome general;
    kernel_force_general_path = 1;
    RunTrial(t, &general);
    for (int path : {0, 2}) {
      SCOPED_TRACE(path == 0 ? "zone spans" : "short run loop");
      Outcome fast;
      kernel_force_general_path = path;
      RunTrial(t, &fast);
      // The step loop below indexes both vectors, so their lengths must agree first.
      ASSERT_EQ(general.steps.size(), fast.steps.size());
      // Compares bits, which is stricter than comparing floats: 0.0 and -0.0 would count as
      // different.
      ASSERT_EQ(std::memcmp(general.heights.data(), fast.heights.data(),
                            general.heights.size() * sizeof(float)),
                0);
      ASSERT_EQ(general.attributes, fast.attributes);
      ASSERT_EQ(general.lines, fast.lines);
      for (size_t k = 0; k < general.steps.size(); ++k)
        ASSERT_TRUE(general.steps[k] == fast.steps[k]) << "step " << k;
    }
    for (const StepRecord& r : general.steps) lowered_steps += r.stock_lowered;
    // back() needs at least one step, hence the check for an empty list. These counts matter
    // because runs that cut or measured nothing would also agree with each other.
    if (t.arbor_mode == 1 && !general.steps.empty() &&
        general.steps.back().needed.needed_protrusion > 0.0)
      ++measured;
  }
  // The trials cut, and the measuring mode measured something.
  EXPECT_GT(lowered_steps, 500);
  EXPECT_GT(measured, 3);
}

// A short tool whose holder dips into the stock when the cutter cuts deep.
ToolLength ShortHolderLength() {
  ToolLength l;
  l.kind = LENGTH_2;
  l.values[0] = 4.0f;
  l.values[1] = 2.5f;
  l.values[2] = 1.5f;
  l.values[5] = 12.0f;
  return l;
}

TEST_F(StampFastPathTest, CuttingHolderChecksTakeTheSpansOnlyWhenTheHolderClearsTheStock) {
  // Arbor check modes 2 and 3 with the holder, arbor and neck far above the
  // stock (a long tool) and near it (a short one whose holder dips in): the
  // zone spans and the short run loop leave what the general work leaves,
  // flags and alarms included.
  const ToolLength short_holder = ShortHolderLength();
  ArborShape arbor;
  arbor.defined = 1;
  arbor.kind = ARBOR_STEPS;
  arbor.count = 2;
  arbor.diameters[0] = 16.0f;
  arbor.lengths[0] = 2.0f;
  arbor.diameters[1] = 24.0f;
  arbor.lengths[1] = 10.0f;
  std::mt19937 rng(20270104u);
  int hit_steps = 0, lowered_steps = 0;
  int64_t clear_near = 0, clear_far = 0;
  for (int n = 0; n < 40; ++n) {
    Trial t;
    std::string label;
    t.shape = RandomShape(rng, &label);
    t.arbor_mode = 2 + n % 2;
    const bool near = n % 4 >= 2;
    t.length = near ? short_holder : Length1(30.0f);
    if (near || rng() % 2) t.arbor = arbor;
    t.fast = rng() % 5 == 0;
    t.bands = (n % 3 == 1) ? 3 : 0;
    t.pitch = 0.25;
    t.seed = rng();
    SCOPED_TRACE("trial " + std::to_string(n) + ": " + label + ", arbor mode " + std::to_string(t.arbor_mode) +
                 (near ? ", holder near" : ", holder far") + ", bands " + std::to_string(t.bands));
    Outcome general;
    kernel_force_general_path = 1;
    RunTrial(t, &general);
    for (int path : {0, 2}) {
      SCOPED_TRACE(path == 0 ? "zone spans" : "short run loop");
      Outcome fast;
      kernel_force_general_path = path;
      const int64_t clear_before = kernel_holder_clear_steps;
      RunTrial(t, &fast);
      (near ? clear_near : clear_far) += kernel_holder_clear_steps - clear_before;
      ASSERT_EQ(general.steps.size(), fast.steps.size());
      ASSERT_EQ(std::memcmp(general.heights.data(), fast.heights.data(), general.heights.size() * sizeof(float)), 0);
      ASSERT_EQ(general.attributes, fast.attributes);
      ASSERT_EQ(general.lines, fast.lines);
      for (size_t k = 0; k < general.steps.size(); ++k) {
        const StepRecord& a = general.steps[k];
        const StepRecord& b = fast.steps[k];
        ASSERT_TRUE(a == b) << "step " << k << " lowered " << a.stock_lowered << "/" << b.stock_lowered << " surface "
                            << a.surface_state << "/" << b.surface_state << " class " << a.cut_class << "/"
                            << b.cut_class << " hits " << a.hits[1] << "/" << b.hits[1] << " range "
                            << a.range.min_distance << "/" << b.range.min_distance << " "
                            << a.range.max_distance << "/" << b.range.max_distance << " rec " << a.range.recorded
                            << "/" << b.range.recorded;
      }
    }
    for (const StepRecord& r : general.steps) {
      lowered_steps += r.stock_lowered;
      if (near) hit_steps += r.hits[0] || r.hits[1] || r.hits[2];
    }
  }
  EXPECT_GT(lowered_steps, 300);
  // Near holders hit the stock; far ones always clear it, near ones only
  // above the stock.
  EXPECT_GT(hit_steps, 20);
  EXPECT_GT(clear_far, 1000);
  EXPECT_GT(clear_near, 0);
}

TEST_F(StampFastPathTest, WideAndBaselineSpansCutAlike) {
  // The zone spans in the processor's widest vectors and in the baseline
  // ones, and the short run loop that takes short and lateral runs on the
  // span path, against the general work: every tool type, arbor modes 0 to
  // 3 with holders near and far, pitches from fine (long runs) to coarse
  // (runs of a few nodes), the display on and off, with and without bands.
  const ToolLength short_holder = ShortHolderLength();
  const double pitches[] = {0.05, 0.1, 0.2, 0.3};
  std::mt19937 rng(20270106u);
  int lowered_steps = 0;
  for (int n = 0; n < 48; ++n) {
    Trial t;
    std::string label;
    t.shape = RandomShape(rng, &label);
    const int32_t modes[] = {0, 1, 2, 3};
    t.arbor_mode = modes[n % 4];
    const bool near = n % 8 >= 4;
    t.length = near ? short_holder : Length1(30.0f);
    t.fast = rng() % 5 == 0;
    t.bands = (n % 3 == 1) ? 3 : 0;
    t.pitch = pitches[rng() % 4];
    t.seed = rng();
    t.run_type = n % 2 ? RUN_CUT : RUN_CUT_SHOW;
    t.display_dots = n % 2 ? (n % 4 == 1 ? 1 : 4) : 0;
    SCOPED_TRACE("trial " + std::to_string(n) + ": " + label + ", arbor mode " + std::to_string(t.arbor_mode) +
                 (near ? ", holder near" : ", holder far") + ", pitch " + std::to_string(t.pitch) + ", bands " +
                 std::to_string(t.bands) + ", dots " + std::to_string(t.display_dots));
    Outcome general;
    kernel_force_general_path = 1;
    RunTrial(t, &general);
    kernel_force_general_path = 0;
    for (int wide : {1, 0}) {
      SCOPED_TRACE(wide ? "wide spans" : "baseline spans");
      Outcome spans;
      kernel_wide_spans = wide;
      RunTrial(t, &spans);
      kernel_wide_spans = 1;
      ASSERT_EQ(std::memcmp(general.heights.data(), spans.heights.data(), general.heights.size() * sizeof(float)), 0);
      ASSERT_EQ(general.attributes, spans.attributes);
      ASSERT_EQ(general.lines, spans.lines);
      ASSERT_EQ(general.screen, spans.screen);
      ASSERT_EQ(general.steps.size(), spans.steps.size());
      for (size_t k = 0; k < general.steps.size(); ++k) ASSERT_TRUE(general.steps[k] == spans.steps[k]) << "step " << k;
    }
    for (const StepRecord& r : general.steps) lowered_steps += r.stock_lowered;
  }
  EXPECT_GT(lowered_steps, 500);
}

TEST_F(StampFastPathTest, DisplayedRunsReprojectAlikeOnEveryPath) {
  // Run type 1 with the display on: the fast paths re-project the drawn
  // nodes they lowered and grow the touched rectangle as the general work
  // does, at display step 1 and with a coarser lattice.
  std::mt19937 rng(20270105u);
  int lowered_steps = 0, steps_on_lattice = 0;
  for (int n = 0; n < 24; ++n) {
    Trial t;
    std::string label;
    t.shape = RandomShape(rng, &label);
    t.arbor_mode = static_cast<int32_t>(rng() % 3);
    t.length = Length1(30.0f);
    t.bands = (n % 3 == 1) ? 3 : 0;
    t.pitch = 0.25;
    t.seed = rng();
    t.run_type = RUN_CUT;
    t.display_dots = n % 2 ? 1 : 4;
    SCOPED_TRACE("trial " + std::to_string(n) + ": " + label + ", arbor mode " + std::to_string(t.arbor_mode) +
                 ", dots " + std::to_string(t.display_dots));
    Outcome general;
    kernel_force_general_path = 1;
    RunTrial(t, &general);
    for (int path : {0, 2}) {
      SCOPED_TRACE(path == 0 ? "zone spans" : "short run loop");
      Outcome fast;
      kernel_force_general_path = path;
      RunTrial(t, &fast);
      ASSERT_EQ(std::memcmp(general.heights.data(), fast.heights.data(), general.heights.size() * sizeof(float)), 0);
      ASSERT_EQ(general.attributes, fast.attributes);
      ASSERT_EQ(general.screen, fast.screen);
      ASSERT_EQ(general.steps.size(), fast.steps.size());
      for (size_t k = 0; k < general.steps.size(); ++k) ASSERT_TRUE(general.steps[k] == fast.steps[k]) << "step " << k;
    }
    for (const StepRecord& r : general.steps) {
      lowered_steps += r.stock_lowered;
      steps_on_lattice += r.dirty[0] >= r.dirty[2];
    }
  }
  EXPECT_GT(lowered_steps, 200);
  EXPECT_GT(steps_on_lattice, 100);
}

}  // namespace
