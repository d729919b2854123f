// Tool selection and the contact-height query on a fixed workload: a
// 1001 x 1001 grid of pitch 0.1 with a wavy surface, a ball end mill of
// diameter 10 and a bull end mill of diameter 20 with arbor checking on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_tool.h"
#include "cutting/tool_contact.h"
#include "cutting/tool_profile.h"

namespace {

// Times tool selection alone and contact-height queries at points moving across a synthetic
// surface. Both benchmarks call SetUpGridAndTools first, which fills the global grid and tool
// tables once per process. This vector owns the heights that grid_heights points to, so it must
// not be resized after setup, and its being non-empty marks the setup as done.
std::vector<float> bench_heights;

void SetUpGridAndTools() {
  if (!bench_heights.empty()) return;
  const int32_t n = 1001;
  bench_heights.resize(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      bench_heights[static_cast<size_t>(j) * n + i] =
          static_cast<float>(20.0 + 3.0 * std::sin(i * 0.02) * std::cos(j * 0.03));
    }
  }
  grid_nx = grid_ny = n;
  grid_last_i = grid_last_j = n - 1;
  grid_cells = n * n;
  grid_pitch = 0.1;
  // Square of the 0.1 pitch; the grid values here are set by hand and must be changed together.
  grid_node_area = 0.01;
  grid_heights = bench_heights.data();
  work_state = WORK_SURFACE;
  tool_table_capacity = 10;
  AllocToolArrays();
  ToolShape ball;
  ball.defined = 1;
  ball.type = TOOL_BALL;
  ball.diameter = 10;
  ball.corner_radius = ball.radial_corner_radius = 5;
  ball.effective_length = 30;
  tool_shapes[1] = ball;
  ToolShape bull = ball;
  bull.type = TOOL_BULL;
  bull.diameter = 20;
  bull.corner_radius = bull.radial_corner_radius = 2;
  // Tool radius less corner radius: 20 / 2 - 2 = 8.
  bull.corner_centre_offset = 8;
  tool_shapes[2] = bull;
  tool_length_records[2].kind = LENGTH_2;
  tool_length_records[2].values[0] = 60;
  tool_length_records[2].values[1] = 35;
  tool_length_records[2].values[2] = 10;
  tool_length_records[2].values[5] = 32;
  ArborShape& a = arbor_shape_records[2];
  a.defined = 1;
  a.kind = ARBOR_PAIRS;
  a.count = 2;
  a.diameters[0] = 40;
  a.diameters[1] = 63;
  a.lengths[0] = 30;
  a.lengths[1] = 40;
}

void BM_SelectTool(benchmark::State& state) {
  SetUpGridAndTools();
  for (auto _ : state) {
    SelectTool(2, 1, 0);
    benchmark::DoNotOptimize(SelectTool(2, 0, grid_pitch));
  }
}
BENCHMARK(BM_SelectTool);

void BM_ContactHeight(benchmark::State& state) {
  SetUpGridAndTools();
  const int32_t tool = static_cast<int32_t>(state.range(0));
  // Only tool 2 has an arbor record here, so checking is on for it alone and is cleared again
  // after the loop.
  arbor_check_mode = tool == 2 ? 1 : 0;
  SelectTool(tool, 1, 0);
  SelectTool(tool, 0, grid_pitch);
  double x = 10.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetToolContactHeightAt(x, 50.0, -1000.0));
    // The step is 3.7 pitches, so successive queries fall differently between the nodes. x runs
    // from 10 to 89.92 in 217 queries and then restarts, keeping the 10 mm radius of the larger
    // tool inside the 100 mm grid.
    x += 0.37;
    if (x > 90.0) x = 10.0;
  }
  arbor_check_mode = 0;
}
BENCHMARK(BM_ContactHeight)->Arg(1)->Arg(2);

}  // namespace
