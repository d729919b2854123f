// Speed of the stepped stamping kernel on fixed workloads, a 10 mm ball and
// a 10 mm flat tool 3 mm deep, stepped every grid pitch (and a 10 mm
// general tool with a concave corner through both fast paths):
//   0: a 200 x 200 mm block at pitch 0.1 (2001 x 2001 nodes), a raster of
//      100 feed moves 200 mm long at 2 mm stepover (200000 stamps);
//   1, 2: a 100 x 100 mm block at pitch 0.1 and 0.05, 51 passes of 100 mm.
// Measured for 1, 2, 4 and 8 bands, on a quiet machine and a busy one (one
// spinning thread per processor for the benchmark's duration), against a
// plain loop that only takes min(height, tool surface) over the same node
// boxes.
//
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIRUTA_BUILD_BENCH=ON
//   cmake --build build --target stamp_bench && build/bin/stamp_bench
//
// "nodes/s" counts the nodes of the step boxes (the same count for the
// kernel and the plain loop); "lowered" is the number of node heights the
// workload lowers in total.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <cstring>
#include <vector>

#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/cut_threads.h"
#include "cutting/move_steps.h"
#include "cutting/stamp_kernel.h"
#include "cutting/tool_profile.h"
#include "workpiece/work_grid.h"

namespace {

struct Workload {
  int32_t nodes;
  double pitch;
  int32_t passes;
  double length;  // block side and pass length
  double stepover;
  const char* name;
};
const Workload kWorkloads[] = {
    {2001, 0.1, 100, 200.0, 2.0, "200 mm, 100 passes, pitch 0.1"},
    {1001, 0.1, 51, 100.0, 2.0, "100 mm, 51 passes, pitch 0.1"},
    {2001, 0.05, 51, 100.0, 2.0, "100 mm, 51 passes, pitch 0.05"},
};
constexpr int kWorkloadCount = 3;
constexpr double kTop = 10.0;
constexpr double kDepth = 3.0;

int current_workload = -1;
bool world_ready = false;

const Workload& W() { return kWorkloads[current_workload < 0 ? 0 : current_workload]; }

void PrepareWorld(int workload) {
  if (world_ready && current_workload == workload) return;
  if (world_ready) FreeWorkGrid();
  world_ready = false;
  current_workload = workload;
  const Workload& w = W();
  SetDataLevel(1);
  grid_nx = grid_ny = w.nodes;
  grid_pitch = w.pitch;
  grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
  stock_top_corner[0] = stock_top_corner[1] = (w.nodes - 1) * w.pitch;
  stock_top_corner[2] = kTop;
  if (!AllocWorkGrid(1)) return;
  RefreshGridDerivedValues();
  grid_allocated = 1;
  if (tool_shapes.empty()) AllocToolArrays();
  command_line.batch_no_display = 1;
  controller_definition.min_move_length = 0.0005;
  move_pitch = w.pitch;
  world_ready = true;
}

// One spinning thread per processor at normal priority while it lives.
struct BusyMachine {
  std::atomic<int> stop{0};
  std::vector<std::thread> threads;
  explicit BusyMachine(bool on) {
    if (!on) return;
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned k = 0; k < n; ++k)
      threads.emplace_back([this] {
        unsigned v = 1;
        while (!stop.load(std::memory_order_relaxed)) v = v * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(v);
      });
  }
  ~BusyMachine() {
    stop.store(1);
    for (std::thread& t : threads) t.join();
  }
};

void ResetBlock() {
  work_state = WORK_NONE;
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  BindKernelGridToWorkGrid();
}

// 0 flat, 1 ball, 2 a general tool with a concave corner (R 2, e 2).
void SelectBenchTool(int ball) {
  ToolShape s;
  s.defined = 1;
  s.type = ball == 2 ? TOOL_GENERAL : (ball ? TOOL_BALL : TOOL_FLAT);
  s.diameter = 10.0f;
  s.corner_radius = ball == 2 ? -2.0f : (ball ? 5.0f : 0.0f);
  s.radial_corner_radius = ball == 2 ? 2.0f : 0.0f;
  s.effective_length = 30.0f;
  tool_shapes[1] = s;
  tool_length_records[1] = ToolLength{};
  tool_length_records[1].kind = LENGTH_1;
  tool_length_records[1].values[0] = 60.0f;
  tool_pen_table[1] = 1;
  current_tool_no = 1;
  SelectTool(1, 0, 0.0);
  SelectTool(1, 0, grid_pitch);
}

// Start and end of pass k: alternating +X and -X at the stepover.
void PassEnds(int k, double a[3], double b[3]) {
  const Workload& w = W();
  const double y = (w.length - (w.passes - 1) * w.stepover) / 2 + k * w.stepover;
  const double z = kTop - kDepth;
  const double x0 = (k % 2) ? w.length : 0.0, x1 = (k % 2) ? 0.0 : w.length;
  a[0] = x0, a[1] = y, a[2] = z;
  b[0] = x1, b[1] = y, b[2] = z;
}

void SetMotion(const double a[3], const double b[3]) {
  current_motion.motion_mode = MOTION_LINE;
  current_motion.feed_rate = 1000.0;
  for (int k = 0; k < 3; ++k) {
    current_motion.move_start_point[k] = a[k];
    current_motion.current_position[k] = b[k];
  }
}

// The workload through the normal run's step loop.
void RunKernelWorkload() {
  for (int k = 0; k < W().passes; ++k) {
    double a[3], b[3];
    PassEnds(k, a, b);
    SetMotion(a, b);
    if (ClassifyMove() != MOVE_STEPPED) continue;
    const int32_t n = CountMoveSteps();
    double step[3];
    ComputeStepVector(n, step);
    for (int32_t i = 1; i <= n; ++i) {
      double p[3], prev[3];
      ComputeStepPoint(i, p, prev);
      StampToolAtPosition(grid_heights, grid_attributes, grid_line_numbers, grid_nx, grid_ny,
                          grid_last_i, grid_last_j, grid_pitch, grid_node_area, RUN_CUT_SHOW, 0,
                          step[0], step[1], step[2]);
    }
  }
}

// The plain loop: the same step points and node boxes, min(height, surface).
int64_t RunPlainWorkload(int ball) {
  const double R = 5.0, R2 = 25.0;
  int64_t box_nodes = 0;
  for (int k = 0; k < W().passes; ++k) {
    double a[3], b[3];
    PassEnds(k, a, b);
    SetMotion(a, b);
    const int32_t n = CountMoveSteps();
    double step[3];
    ComputeStepVector(n, step);
    const int32_t sweep = step[0] > 0 ? SWEEP_PLUS_X : SWEEP_MINUS_X;
    for (int32_t i = 1; i <= n; ++i) {
      double p[3], prev[3];
      ComputeStepPointOf(i, n, p, prev);
      int32_t i0, i1, j0, j1;
      if (!GetNodeBoxOfCircle(p, R, W().pitch, grid_nx, grid_ny, sweep, step[0], step[1], &i0, &i1,
                              &j0, &j1))
        continue;
      i0 = std::max(i0, 0), j0 = std::max(j0, 0);
      i1 = std::min(i1, grid_last_i), j1 = std::min(j1, grid_last_j);
      const double T = p[2];
      for (int32_t j = j0; j <= j1; ++j) {
        const double dy = p[1] - j * W().pitch;
        float* row = grid_heights + static_cast<int64_t>(j) * grid_nx;
        for (int32_t c = i0; c <= i1; ++c) {
          const double dx = p[0] - c * W().pitch;
          const double r2 = dx * dx + dy * dy;
          if (r2 > R2) continue;
          const float z = static_cast<float>(ball ? T + R - std::sqrt(R2 - r2) : T);
          if (z < row[c]) row[c] = z;
        }
        box_nodes += i1 - i0 + 1;
      }
    }
  }
  return box_nodes;
}

int64_t CountLowered() {
  int64_t n = 0;
  const float top = static_cast<float>(kTop);
  for (int32_t k = 0; k < grid_cells; ++k) n += grid_heights[k] < top;
  return n;
}

int64_t box_node_count[kWorkloadCount][2] = {};

// The grid of `workload` and the node-box count of the tool's radius-5
// boxes (the same for every bench tool); false when the grid is missing.
bool PrepareKernelBench(benchmark::State& state, int workload, int box_tool) {
  PrepareWorld(workload);
  if (!world_ready) {
    state.SkipWithError("grid allocation failed");
    return false;
  }
  SelectBenchTool(box_tool);
  if (box_node_count[current_workload][box_tool] == 0) {
    ResetBlock();
    box_node_count[current_workload][box_tool] = RunPlainWorkload(box_tool);
  }
  return true;
}

// Times the workload through the kernel with the current tool and `bands`.
void TimeKernelWorkload(benchmark::State& state, int bands, int box_tool) {
  SetCutBandCount(bands);
  StartCutThreads();
  const int64_t single_before = kernel_single_paced_steps;
  int64_t lowered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetBlock();
    state.ResumeTiming();
    RunKernelWorkload();
    state.PauseTiming();
    lowered = CountLowered();
    state.ResumeTiming();
  }
  StopCutThreads();
  SetCutBandCount(0);
  state.counters["nodes/s"] = benchmark::Counter(
      static_cast<double>(box_node_count[current_workload][box_tool]) * state.iterations(),
      benchmark::Counter::kIsRate);
  state.counters["lowered"] = static_cast<double>(lowered);
  state.counters["single_steps"] =
      static_cast<double>(kernel_single_paced_steps - single_before) / std::max<double>(1.0, state.iterations());
}

void BM_StampKernel(benchmark::State& state) {
  const int ball = static_cast<int>(state.range(0));
  const int bands = static_cast<int>(state.range(1));
  const int workload = static_cast<int>(state.range(2));
  const bool busy = state.range(3) != 0;
  if (!PrepareKernelBench(state, workload, ball)) return;
  BusyMachine machine(busy);
  TimeKernelWorkload(state, bands, ball);
  state.SetLabel(std::string(W().name) + ", " + (ball ? "ball" : "flat") + ", bands " +
                 std::to_string(bands) + (busy ? ", busy" : ", quiet"));
}

// A general tool (concave corner) through the zone spans (path 0) and
// through the short run loop alone (path 2), one band, workload 1.
void BM_GeneralToolPaths(benchmark::State& state) {
  const int path = static_cast<int>(state.range(0));
  if (!PrepareKernelBench(state, 1, 0)) return;
  SelectBenchTool(2);
  kernel_force_general_path = path;
  TimeKernelWorkload(state, 1, 0);
  kernel_force_general_path = 0;
  state.SetLabel(std::string(W().name) + ", general concave, bands 1, " +
                 (path == 0 ? "zone spans" : "short run loop"));
}

// The ball of workload 1 with a holder (protrusion 30, neck 20, holder 30
// wide) and a two-section arbor, all far above the stock: the arbor check
// at its default (3, cutting and raising alarms) against "ARBOR CHECK" NO
// (0). One band.
void BM_HolderCheck(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  if (!PrepareKernelBench(state, 1, 1)) return;
  SelectBenchTool(1);
  ToolLength& l = tool_length_records[1];
  l = ToolLength{};
  l.kind = LENGTH_2;
  l.values[0] = 30.0f;
  l.values[1] = 20.0f;
  l.values[2] = 4.5f;
  l.values[5] = 30.0f;
  SelectTool(1, 0, 0.0);
  SelectTool(1, 0, grid_pitch);
  const int32_t saved = arbor_check_mode;
  arbor_check_mode = mode;
  const int64_t clear_before = kernel_holder_clear_steps;
  TimeKernelWorkload(state, 1, 1);
  state.counters["holder_clear_steps"] =
      static_cast<double>(kernel_holder_clear_steps - clear_before) / std::max<double>(1.0, state.iterations());
  arbor_check_mode = saved;
  SelectBenchTool(1);
  state.SetLabel(std::string(W().name) + ", ball with holder above the stock, arbor check " + std::to_string(mode));
}

void BM_PlainLoop(benchmark::State& state) {
  const int ball = static_cast<int>(state.range(0));
  PrepareWorld(static_cast<int>(state.range(1)));
  if (!world_ready) {
    state.SkipWithError("grid allocation failed");
    return;
  }
  SelectBenchTool(ball);
  int64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetBlock();
    state.ResumeTiming();
    nodes = RunPlainWorkload(ball);
  }
  box_node_count[current_workload][ball] = nodes;
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(nodes) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["lowered"] = static_cast<double>(CountLowered());
  state.SetLabel(std::string(W().name) + ", " + (ball ? "ball" : "flat") + ", plain min loop");
}

BENCHMARK(BM_PlainLoop)
    ->ArgsProduct({{1, 0}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
// The first workload quiet; the two workloads quiet and busy.
BENCHMARK(BM_StampKernel)
    ->ArgsProduct({{1, 0}, {1, 2, 4, 8}, {0}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_StampKernel)
    ->ArgsProduct({{1, 0}, {1, 2, 4, 8}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(BM_HolderCheck)->ArgName("arbor_check")->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK(BM_GeneralToolPaths)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
