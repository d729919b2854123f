// The one-pass sweep on the cutting threads: the same sequence of sweeps
// cut with 1, 2, 3 and 8 threads leaves the same bytes (heights, cell
// attributes, line numbers, screen points) and reports the same per-sweep
// results (flags, touched rectangle, contact records, node count), for the
// tools of the sweep oracle, every branch of the sweep (lines along X and Y
// and oblique, XY arcs, ball ramps, G18/G19 hills and valleys), with the
// display, the watched node and the paint marks on or off.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cutting/cut_threads.h"
#include "sweep_test_fixture.h"

namespace {

struct SweepRecord {
  int32_t result = 0;
  int32_t stock_lowered = 0;
  int32_t cut_class = 0;
  int32_t hit_taper = 0, hit_arbor = 0, surface_state = 0, watched_hit = 0;
  double removed = 0.0;
  int32_t dirty[4] = {};
  int32_t range_recorded = 0;
  double range[4] = {};
  int64_t evaluated = 0;
  bool operator==(const SweepRecord& o) const {
    return result == o.result && stock_lowered == o.stock_lowered && cut_class == o.cut_class &&
           hit_taper == o.hit_taper && hit_arbor == o.hit_arbor &&
           surface_state == o.surface_state && watched_hit == o.watched_hit &&
           std::memcmp(&removed, &o.removed, sizeof removed) == 0 &&
           std::memcmp(dirty, o.dirty, sizeof dirty) == 0 && range_recorded == o.range_recorded &&
           std::memcmp(range, o.range, sizeof range) == 0 && evaluated == o.evaluated;
  }
};

struct RunResult {
  std::vector<float> heights;
  std::vector<uint8_t> attributes;
  std::vector<int32_t> lines;
  std::vector<int32_t> screen;
  std::vector<SweepRecord> sweeps;
};

enum ToolKind {
  TOOL_CASE_BALL = 0,
  TOOL_CASE_FLAT,
  TOOL_CASE_BULL,
  TOOL_CASE_GENERAL,
  TOOL_CASE_TAPER_BALL,
  TOOL_CASE_VERTICAL,
  TOOL_CASE_OVAL,
  TOOL_CASE_DIPPING,
  TOOL_CASE_ARBOR,
  TOOL_CASE_WIDE_FLAT,  // 20 mm: its moves along Y span several column blocks
  TOOL_CASE_COUNT,
};

struct Case {
  int32_t tool;
  int32_t arbor_mode;
  int32_t extras;  // display, run mode 2, watched node, compensation and rapid paint
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  static const char* names[] = {"Ball",     "Flat", "Bull",    "General", "TaperBall",
                                "Vertical", "Oval", "Dipping", "Arbor",   "WideFlat"};
  return std::string(names[info.param.tool]) + "Mode" + std::to_string(info.param.arbor_mode) +
         (info.param.extras ? "Extras" : "Plain");
}

void MakeCaseTool(int32_t tool) {
  switch (tool) {
    case TOOL_CASE_BALL: MakeTool(Shape(TOOL_BALL, 6.0f, 3.0f)); break;
    case TOOL_CASE_FLAT: MakeTool(Shape(TOOL_FLAT, 5.0f, 0.0f)); break;
    case TOOL_CASE_BULL: MakeTool(Shape(TOOL_BULL, 6.0f, 1.0f)); break;
    case TOOL_CASE_GENERAL: {
      ToolShape general = Shape(TOOL_GENERAL, 6.0f, 0.5f);
      general.bottom_angle = 10.0f;
      MakeTool(general);
      break;
    }
    case TOOL_CASE_TAPER_BALL: {
      ToolShape taper = Shape(TOOL_TAPER_BALL, 4.0f, 2.0f, 20.0f);
      taper.side_taper_angle = 5.0f;
      MakeTool(taper);
      break;
    }
    case TOOL_CASE_VERTICAL: {
      ToolShape vertical = Shape(TOOL_VERTICAL, 6.0f, 0.0f);
      vertical.vertical_value = 1.5f;
      MakeTool(vertical);
      break;
    }
    case TOOL_CASE_OVAL: {
      ToolShape oval = Shape(TOOL_OVAL, 6.0f, 1.0f);
      oval.radial_corner_radius = 1.5f;
      oval.corner_centre_offset = 3.0f;
      MakeTool(oval);
      break;
    }
    case TOOL_CASE_DIPPING: MakeTool(Shape(TOOL_GENERAL, 5.0f, -0.8f)); break;
    case TOOL_CASE_ARBOR: MakeHolderTool(4.0f, 3.0f, 1.5f, 0.5f, 8.0f, 12.0f); break;
    case TOOL_CASE_WIDE_FLAT: MakeTool(Shape(TOOL_FLAT, 20.0f, 0.0f)); break;
  }
}

void SetUpCase(const Case& k) {
  ResetKernelInputs();
  machine_definition = MachineDefinition{};
  fast_run = 1;
  keep_line_numbers = 1;
  arbor_check_mode = k.arbor_mode;
  MakeBlock(301, 241, 0.1, 5.0);
  MakeCaseTool(k.tool);
  command_line.batch_no_display = k.extras ? 0 : 1;
  view_state.display_step = 2;
  controller_definition.radius_offset_check.penki = k.extras;
  nc_modal.radius_offset_alarm = k.extras;
  interference_mode = k.extras;
  // A node on the first pass.
  watched_node = k.extras ? 150 + 60 * grid_nx : -1;
  watched_node_height = 5.0f;
  watch_final_height_only = 0;
}

void Record(int32_t result, int64_t evaluated_before, RunResult* out) {
  SweepRecord r;
  r.result = result;
  r.stock_lowered = stock_lowered;
  r.cut_class = step_cut_class;
  r.hit_taper = hit_taper;
  r.hit_arbor = hit_arbor;
  r.surface_state = surface_state;
  r.watched_hit = watched_node_hit;
  r.removed = removed_volume;
  std::memcpy(r.dirty, dirty_rect, sizeof r.dirty);
  r.range_recorded = cut_radius_range.recorded;
  r.range[0] = cut_radius_range.min_distance;
  r.range[1] = cut_radius_range.min_depth;
  r.range[2] = cut_radius_range.max_distance;
  r.range[3] = cut_radius_range.max_depth;
  r.evaluated = sweep_nodes_evaluated - evaluated_before;
  out->sweeps.push_back(r);
  // Each sweep reports on its own.
  ResetDirtyRect();
  watched_node_hit = 0;
  surface_state = 0;
}

void SweepLine(int32_t mode, double x0, double y0, double z0, double x1, double y1, double z1,
               int32_t run_mode, RunResult* out) {
  const double a[3] = {x0, y0, z0}, b[3] = {x1, y1, z1};
  SetLine(mode, a, b);
  const int64_t before = sweep_nodes_evaluated;
  Record(Sweep(run_mode), before, out);
}

void SweepArc(int32_t mode, double cx, double cy, double r, double a0, double sweep, double z,
              int32_t run_mode, RunResult* out) {
  SetXYArc(mode, cx, cy, r, a0, sweep, z);
  const int64_t before = sweep_nodes_evaluated;
  Record(Sweep(run_mode), before, out);
}

void SweepVertical(int g18, double ch, double cz, double fixed, double r, double phi0,
                   double phi1, int32_t run_mode, RunResult* out) {
  SetVerticalArc(g18, ch, cz, fixed, r, phi0, phi1);
  const int64_t before = sweep_nodes_evaluated;
  Record(Sweep(run_mode), before, out);
}

// Passes both ways, moves along +Y and -Y, an oblique move, arcs (a full
// circle among them), rapids into the stock and, for every tool, ball ramps
// and vertical arcs (refused by the others).
void RunProgram(const Case& k, RunResult* out) {
  const int32_t run_mode = k.extras ? RUN_SKIP_CUT : RUN_CUT_SHOW;
  const bool arbor = k.tool == TOOL_CASE_ARBOR;
  const double z = arbor ? 1.2 : 3.0;
  for (int pass = 0; pass < 4; ++pass) {
    const double y = 6.0 + pass * 4.0;
    const double zp = z + (pass % 2) * 0.5;
    if (pass % 2)
      SweepLine(MOTION_LINE, 27.0, y, zp, 3.0, y, zp, run_mode, out);
    else
      SweepLine(MOTION_LINE, 3.0, y, zp, 27.0, y, zp, run_mode, out);
  }
  SweepLine(MOTION_LINE, 15.0, 2.0, z - 0.5, 15.0, 22.0, z - 0.5, run_mode, out);   // +Y
  SweepLine(MOTION_LINE, 9.0, 22.0, z - 0.3, 9.0, 1.5, z - 0.3, run_mode, out);     // -Y
  SweepLine(MOTION_LINE, 2.0, 1.0, z - 0.8, 28.0, 21.0, z - 0.8, run_mode, out);    // oblique
  SweepLine(MOTION_RAPID, 26.0, 3.0, z - 0.4, 4.0, 19.0, z - 0.4, run_mode, out);   // rapid
  SweepArc(MOTION_ARC_CCW, 15.0, 12.0, 7.0, 0.3, 4.0, z - 1.0, run_mode, out);
  SweepArc(MOTION_ARC_CW, 14.0, 11.0, 4.5, 1.0, 2.0 * kPi, z - 1.2, run_mode, out);
  SweepArc(MOTION_ARC_CW, 16.0, 12.0, 1.0, 2.0, 2.5, z - 1.4, run_mode, out);  // tool wider than the arc
  SweepLine(MOTION_LINE, 4.0, 20.0, z - 1.5, 25.0, 20.0, z - 2.5, run_mode, out);   // ramp along X
  SweepLine(MOTION_LINE, 24.0, 21.0, z - 2.5, 24.0, 3.0, z - 1.6, run_mode, out);   // ramp along Y
  SweepLine(MOTION_LINE, 3.0, 3.0, z - 1.0, 26.0, 18.0, z - 2.8, run_mode, out);    // oblique ramp
  SweepVertical(1, 15.0, -4.0, 9.0, 7.5, 0.4, 2.7, run_mode, out);   // G18 hill
  SweepVertical(0, 12.0, 12.0, 20.0, 9.5, 3.5, 5.9, run_mode, out);  // G19 valley
  out->heights.assign(grid_heights, grid_heights + grid_cells);
  out->attributes.assign(grid_attributes, grid_attributes + grid_cells);
  out->lines.assign(grid_line_numbers, grid_line_numbers + grid_cells);
  out->screen.assign(grid_screen_points, grid_screen_points + 2 * grid_cells);
}

class SweepThreadsTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    sweep_band_pacing = 0;
    sweep_band_min_lines = 2;
    sweep_band_min_nodes = 0;
  }
  void TearDown() override {
    StopCutThreads();
    SetCutBandCount(0);
    sweep_band_pacing = 1;
    sweep_band_min_lines = 16;
    sweep_band_min_nodes = 2048;
    sweep_columns_by_rows = 1;
    fast_run = 0;
    keep_line_numbers = 0;
    watched_node = -1;
    FreeWorkGrid();
  }
};

TEST_P(SweepThreadsTest, AnyThreadCountGivesTheSameBytes) {
  const Case k = GetParam();
  RunResult reference;
  SetUpCase(k);
  SetCutBandCount(1);
  ASSERT_EQ(StartCutThreads(), 0);
  const int64_t banded_before = sweep_banded_sweeps;
  RunProgram(k, &reference);
  StopCutThreads();
  EXPECT_EQ(sweep_banded_sweeps, banded_before) << "one thread cuts alone";
  int32_t lowered = 0;
  for (const SweepRecord& r : reference.sweeps) {
    lowered += r.stock_lowered;
    EXPECT_EQ(r.removed, 0.0);
  }
  EXPECT_GE(lowered, 8) << "the program cuts";
  for (int threads : {2, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    RunResult run;
    SetUpCase(k);
    SetCutBandCount(threads);
    ASSERT_EQ(StartCutThreads(), threads - 1);
    const int64_t before = sweep_banded_sweeps;
    RunProgram(k, &run);
    StopCutThreads();
    EXPECT_GE(sweep_banded_sweeps - before, 8) << "the sweeps were banded";
    ASSERT_EQ(run.sweeps.size(), reference.sweeps.size());
    for (size_t s = 0; s < run.sweeps.size(); ++s)
      EXPECT_TRUE(run.sweeps[s] == reference.sweeps[s]) << "sweep " << s;
    EXPECT_EQ(std::memcmp(run.heights.data(), reference.heights.data(),
                          run.heights.size() * sizeof(float)),
              0);
    EXPECT_EQ(run.attributes, reference.attributes);
    EXPECT_EQ(run.lines, reference.lines);
    EXPECT_EQ(run.screen, reference.screen);
  }
}

std::vector<Case> Cases() {
  std::vector<Case> c;
  for (int32_t tool = 0; tool < TOOL_CASE_COUNT; ++tool) {
    if (tool == TOOL_CASE_ARBOR) {
      for (int32_t mode : {0, 2, 3}) c.push_back({tool, mode, mode == 3});
      c.push_back({tool, 3, 0});
    } else {
      c.push_back({tool, 0, 0});
      c.push_back({tool, 0, 1});
    }
  }
  return c;
}

INSTANTIATE_TEST_SUITE_P(Tools, SweepThreadsTest, ::testing::ValuesIn(Cases()), CaseName);

// Moves along Y cut row by row give the bytes and results of the scans down
// their columns: passes both ways, at the grid's edges, starting or ending
// outside it, shorter than a pitch, and overlapping earlier cuts; with one
// thread and with eight.
void RunYMoves(RunResult* out) {
  const double z = 3.0;
  const double xs[] = {15.0, 0.0, 0.37, 29.93, 30.0, 8.04};
  for (int n = 0; n < 6; ++n) {
    const double x = xs[n], zp = z - 0.3 * n;
    if (n % 2)
      SweepLine(MOTION_LINE, x, 22.0 - n, zp, x, 1.53 + n, zp, RUN_CUT_SHOW, out);
    else
      SweepLine(MOTION_LINE, x, 2.0 + n, zp, x, 21.46 - n, zp, RUN_CUT_SHOW, out);
  }
  SweepLine(MOTION_LINE, 12.0, -4.0, z - 1.0, 12.0, 9.07, z - 1.0, RUN_CUT_SHOW, out);   // from outside
  SweepLine(MOTION_LINE, 18.0, 20.0, z - 1.1, 18.0, 27.0, z - 1.1, RUN_CUT_SHOW, out);   // to outside
  SweepLine(MOTION_LINE, 21.0, 10.0, z - 1.2, 21.0, 10.04, z - 1.2, RUN_CUT_SHOW, out);  // under a pitch
  SweepLine(MOTION_LINE, 21.0, 10.04, z - 1.3, 21.0, 3.0, z - 1.3, RUN_CUT_SHOW, out);
  SweepLine(MOTION_RAPID, 6.0, 19.0, z - 1.5, 6.0, 4.0, z - 1.5, RUN_CUT_SHOW, out);
  out->heights.assign(grid_heights, grid_heights + grid_cells);
  out->attributes.assign(grid_attributes, grid_attributes + grid_cells);
  out->lines.assign(grid_line_numbers, grid_line_numbers + grid_cells);
}

class SweepRowsOfColumnsTest : public SweepThreadsTest {};

TEST_P(SweepRowsOfColumnsTest, MovesAlongYCutByRowsEqualTheColumnScans) {
  const Case k = GetParam();
  RunResult columns;
  SetUpCase(k);
  sweep_columns_by_rows = 0;
  SetCutBandCount(1);
  StartCutThreads();
  RunYMoves(&columns);
  StopCutThreads();
  sweep_columns_by_rows = 1;
  int32_t lowered = 0;
  for (const SweepRecord& r : columns.sweeps) lowered += r.stock_lowered;
  EXPECT_GE(lowered, 8) << "the moves cut";
  for (int threads : {1, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    RunResult rows;
    SetUpCase(k);
    SetCutBandCount(threads);
    StartCutThreads();
    RunYMoves(&rows);
    StopCutThreads();
    ASSERT_EQ(rows.sweeps.size(), columns.sweeps.size());
    for (size_t s = 0; s < rows.sweeps.size(); ++s) {
      // The node count differs: the rows look at the whole box.
      rows.sweeps[s].evaluated = columns.sweeps[s].evaluated;
      EXPECT_TRUE(rows.sweeps[s] == columns.sweeps[s]) << "sweep " << s;
    }
    EXPECT_EQ(std::memcmp(rows.heights.data(), columns.heights.data(),
                          rows.heights.size() * sizeof(float)),
              0);
    EXPECT_EQ(rows.attributes, columns.attributes);
    EXPECT_EQ(rows.lines, columns.lines);
  }
}

// The tools whose moves along Y are cut by rows: plain cuts without the
// holder check (a dipping tool has a sweep of its own).
std::vector<Case> RowCases() {
  std::vector<Case> c;
  for (int32_t tool = 0; tool < TOOL_CASE_COUNT; ++tool)
    if (tool != TOOL_CASE_DIPPING) c.push_back({tool, 0, 0});
  return c;
}

INSTANTIATE_TEST_SUITE_P(Tools, SweepRowsOfColumnsTest, ::testing::ValuesIn(RowCases()), CaseName);

// A busy machine: with pacing on, the sweeps still give the same bytes
// whichever way each one was cut.
TEST(SweepThreadsPacingTest, PacedSweepsGiveTheSameBytes) {
  const Case k{TOOL_CASE_BALL, 0, 1};
  RunResult reference, paced;
  SetUpCase(k);
  SetCutBandCount(1);
  StartCutThreads();
  RunProgram(k, &reference);
  StopCutThreads();
  SetUpCase(k);
  SetCutBandCount(8);
  StartCutThreads();
  RunProgram(k, &paced);
  StopCutThreads();
  SetCutBandCount(0);
  fast_run = 0;
  keep_line_numbers = 0;
  watched_node = -1;
  FreeWorkGrid();
  ASSERT_EQ(paced.sweeps.size(), reference.sweeps.size());
  for (size_t s = 0; s < paced.sweeps.size(); ++s)
    EXPECT_TRUE(paced.sweeps[s] == reference.sweeps[s]) << "sweep " << s;
  EXPECT_EQ(paced.heights, reference.heights);
  EXPECT_EQ(paced.attributes, reference.attributes);
  EXPECT_EQ(paced.screen, reference.screen);
}

}  // namespace
