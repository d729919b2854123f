// Speed of the one-pass sweep of the fast run against the plain min loop
// over the stepped kernel's node boxes (the reference in the same run) and
// against stepping with 1 and 8 bands.
//
// Workloads:
//  raster: the raster of stamp_bench (2001 x 2001 nodes at 0.1, 10 mm ball
//    and flat, 100 passes of 200 mm at 2 mm stepover, 3 mm deep, move pitch
//    0.1), along X and turned 30 degrees about the block centre;
//  block: 51 passes of 100 mm along X over a 100 x 100 mm block at Y 0, 2,
//    ..., 100 joined by the 2 mm step-overs, 10 mm ball, 3 mm deep, at pitch
//    0.1 and 0.05 (move pitch = pitch).
//
//   cmake --build build --target sweep_bench && build/bin/sweep_bench
//
// Threads (8 over 1, medians of interleaved repetitions; 2 and 4 show the
// scaling):
//   build/bin/sweep_bench --benchmark_filter=SweepThreads --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//
// Counters: "nodes/mm" the nodes evaluated per mm of path (the sweep's scans,
// or the node boxes of the steps), "lowered" the node heights the workload
// lowers. The ratio that counts is the plain loop's time over the sweep's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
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
#include "cutting/sweep_kernel.h"
#include "cutting/tool_profile.h"
#include "workpiece/work_grid.h"

namespace {

constexpr double kTop = 10.0;
constexpr double kDepth = 3.0;

struct Move {
  double a[3], b[3];
};

// Workload ids: 0 raster along X, 1 raster at 30 degrees, 2 block at 0.1,
// 3 block at 0.05.
struct Workload {
  int32_t nodes;
  double pitch;
  std::vector<Move> moves;
  double length = 0.0;  // mm of path
};

Workload MakeWorkload(int32_t id) {
  Workload w;
  const double z = kTop - kDepth;
  if (id <= 1) {
    w.nodes = 2001;
    w.pitch = 0.1;
    const double ang = id == 1 ? 30.0 * std::numbers::pi / 180.0 : 0.0;
    const double c = std::cos(ang), s = std::sin(ang);
    for (int k = 0; k < 100; ++k) {
      const double y = 1.0 + k * 2.0;
      const double x0 = (k % 2) ? 200.0 : 0.0, x1 = (k % 2) ? 0.0 : 200.0;
      Move m;
      // Turned about the block centre (100, 100).
      m.a[0] = 100.0 + (x0 - 100.0) * c - (y - 100.0) * s;
      m.a[1] = 100.0 + (x0 - 100.0) * s + (y - 100.0) * c;
      m.b[0] = 100.0 + (x1 - 100.0) * c - (y - 100.0) * s;
      m.b[1] = 100.0 + (x1 - 100.0) * s + (y - 100.0) * c;
      m.a[2] = m.b[2] = z;
      w.moves.push_back(m);
    }
  } else {
    w.pitch = id == 2 ? 0.1 : 0.05;
    w.nodes = static_cast<int32_t>(std::lround(100.0 / w.pitch)) + 1;
    for (int k = 0; k <= 50; ++k) {
      const double y = 2.0 * k;
      const double x0 = (k % 2) ? 100.0 : 0.0, x1 = (k % 2) ? 0.0 : 100.0;
      w.moves.push_back({{x0, y, z}, {x1, y, z}});
      if (k < 50) w.moves.push_back({{x1, y, z}, {x1, y + 2.0, z}});
    }
  }
  for (const Move& m : w.moves) w.length += std::hypot(m.b[0] - m.a[0], m.b[1] - m.a[1]);
  return w;
}

int32_t world_nodes = 0;
double world_pitch = 0.0;

bool PrepareWorld(const Workload& w) {
  if (world_nodes == w.nodes && world_pitch == w.pitch) return true;
  FreeWorkGrid();
  SetDataLevel(1);
  grid_nx = grid_ny = w.nodes;
  grid_pitch = w.pitch;
  grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
  stock_top_corner[0] = stock_top_corner[1] = (w.nodes - 1) * w.pitch;
  stock_top_corner[2] = kTop;
  if (!AllocWorkGrid(1)) return false;
  RefreshGridDerivedValues();
  grid_allocated = 1;
  if (tool_shapes.empty()) AllocToolArrays();
  command_line.batch_no_display = 1;
  controller_definition.min_move_length = 0.0005;
  world_nodes = w.nodes;
  world_pitch = w.pitch;
  return true;
}

void ResetBlock() {
  work_state = WORK_NONE;
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  BindKernelGridToWorkGrid();
}

void SelectBenchTool(int ball) {
  ToolShape s;
  s.defined = 1;
  s.type = ball ? TOOL_BALL : TOOL_FLAT;
  s.diameter = 10.0f;
  s.corner_radius = ball ? 5.0f : 0.0f;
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

void SetMotion(const Move& m) {
  current_motion.motion_mode = MOTION_LINE;
  current_motion.feed_rate = 1000.0;
  for (int k = 0; k < 3; ++k) {
    current_motion.move_start_point[k] = m.a[k];
    current_motion.current_position[k] = m.b[k];
  }
}

void RunSweepWorkload(const Workload& w) {
  for (const Move& m : w.moves) {
    SetMotion(m);
    for (int k = 0; k < 3; ++k) control_point[k] = m.b[k];
    SweepToolAlongPath(grid_heights, grid_attributes, grid_line_numbers, grid_nx, grid_ny,
                       grid_last_i, grid_last_j, grid_pitch, RUN_CUT_SHOW);
  }
}

void RunSteppedWorkload(const Workload& w) {
  for (const Move& m : w.moves) {
    SetMotion(m);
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

// The plain loop: the stepped kernel's step points and node boxes,
// min(height, tool surface).
int64_t RunPlainWorkload(const Workload& w, int ball) {
  const double R = 5.0, R2 = 25.0, p = w.pitch;
  int64_t box_nodes = 0;
  for (const Move& m : w.moves) {
    SetMotion(m);
    const int32_t n = CountMoveSteps();
    double step[3];
    ComputeStepVector(n, step);
    int32_t sweep = SWEEP_NONE;
    if (step[1] == 0.0) sweep = step[0] > 0 ? SWEEP_PLUS_X : SWEEP_MINUS_X;
    if (step[0] == 0.0) sweep = step[1] > 0 ? SWEEP_PLUS_Y : SWEEP_MINUS_Y;
    for (int32_t i = 1; i <= n; ++i) {
      double pt[3], prev[3];
      ComputeStepPointOf(i, n, pt, prev);
      int32_t i0, i1, j0, j1;
      if (!GetNodeBoxOfCircle(pt, R, p, grid_nx, grid_ny, sweep, step[0], step[1], &i0, &i1, &j0,
                              &j1))
        continue;
      i0 = std::max(i0, 0), j0 = std::max(j0, 0);
      i1 = std::min(i1, grid_last_i), j1 = std::min(j1, grid_last_j);
      const double T = pt[2];
      for (int32_t j = j0; j <= j1; ++j) {
        const double dy = pt[1] - j * p;
        float* row = grid_heights + static_cast<int64_t>(j) * grid_nx;
        for (int32_t c = i0; c <= i1; ++c) {
          const double dx = pt[0] - c * p;
          const double r2 = dx * dx + dy * dy;
          if (r2 > R2) continue;
          const float zz = static_cast<float>(ball ? T + R - std::sqrt(R2 - r2) : T);
          if (zz < row[c]) row[c] = zz;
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

std::string Label(int32_t id, int ball, const char* what) {
  static const char* names[] = {"raster X", "raster 30deg", "block 0.1", "block 0.05"};
  return std::string(names[id]) + ", " + (ball ? "ball" : "flat") + ", " + what;
}

void BM_Sweep(benchmark::State& state) {
  const int32_t id = static_cast<int32_t>(state.range(0));
  const int ball = static_cast<int>(state.range(1));
  const Workload w = MakeWorkload(id);
  if (!PrepareWorld(w)) return state.SkipWithError("grid allocation failed");
  move_pitch = id >= 2 ? w.pitch : 0.1;
  fast_run = 1;
  SelectBenchTool(ball);
  int64_t evaluated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetBlock();
    sweep_nodes_evaluated = 0;
    state.ResumeTiming();
    RunSweepWorkload(w);
    evaluated = sweep_nodes_evaluated;
  }
  fast_run = 0;
  state.counters["nodes/mm"] = static_cast<double>(evaluated) / w.length;
  state.counters["lowered"] = static_cast<double>(CountLowered());
  state.SetLabel(Label(id, ball, "sweep"));
}

// The fast run's sweep with its lines on 1 or more cutting threads (the
// ratio that counts: 1 thread over 8, in one run with interleaved
// repetitions). "banded" counts the sweeps the bands took, "paced" those
// that pacing kept on the calling thread.
void BM_SweepThreads(benchmark::State& state) {
  const int32_t id = static_cast<int32_t>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const Workload w = MakeWorkload(id);
  if (!PrepareWorld(w)) return state.SkipWithError("grid allocation failed");
  move_pitch = w.pitch;
  fast_run = 1;
  SelectBenchTool(1);
  SetCutBandCount(threads);
  StartCutThreads();
  const int64_t banded = sweep_banded_sweeps, paced = sweep_single_paced_sweeps;
  for (auto _ : state) {
    state.PauseTiming();
    ResetBlock();
    state.ResumeTiming();
    RunSweepWorkload(w);
  }
  StopCutThreads();
  SetCutBandCount(0);
  fast_run = 0;
  state.counters["banded"] = static_cast<double>(sweep_banded_sweeps - banded);
  state.counters["paced"] = static_cast<double>(sweep_single_paced_sweeps - paced);
  state.counters["lowered"] = static_cast<double>(CountLowered());
  state.SetLabel(Label(id, 1, ("sweep, threads " + std::to_string(threads)).c_str()));
}

void BM_PlainLoop(benchmark::State& state) {
  const int32_t id = static_cast<int32_t>(state.range(0));
  const int ball = static_cast<int>(state.range(1));
  const Workload w = MakeWorkload(id);
  if (!PrepareWorld(w)) return state.SkipWithError("grid allocation failed");
  move_pitch = id >= 2 ? w.pitch : 0.1;
  SelectBenchTool(ball);
  int64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetBlock();
    state.ResumeTiming();
    nodes = RunPlainWorkload(w, ball);
  }
  state.counters["nodes/mm"] = static_cast<double>(nodes) / w.length;
  state.counters["lowered"] = static_cast<double>(CountLowered());
  state.SetLabel(Label(id, ball, "plain min loop"));
}

void BM_Stepped(benchmark::State& state) {
  const int32_t id = static_cast<int32_t>(state.range(0));
  const int ball = static_cast<int>(state.range(1));
  const int bands = static_cast<int>(state.range(2));
  const Workload w = MakeWorkload(id);
  if (!PrepareWorld(w)) return state.SkipWithError("grid allocation failed");
  move_pitch = id >= 2 ? w.pitch : 0.1;
  SelectBenchTool(ball);
  SetCutBandCount(bands);
  StartCutThreads();
  for (auto _ : state) {
    state.PauseTiming();
    ResetBlock();
    state.ResumeTiming();
    RunSteppedWorkload(w);
  }
  StopCutThreads();
  SetCutBandCount(0);
  state.counters["lowered"] = static_cast<double>(CountLowered());
  state.SetLabel(Label(id, ball, ("stepped, bands " + std::to_string(bands)).c_str()));
}

// Raster: ball and flat, along X and at 30 degrees; block: ball at 0.1 and
// 0.05.
void SweepArgs(benchmark::internal::Benchmark* b) {
  for (int id : {0, 1})
    for (int ball : {1, 0}) b->Args({id, ball});
  b->Args({2, 1});
  b->Args({3, 1});
}
void SteppedArgs(benchmark::internal::Benchmark* b) {
  for (int id : {2, 3})
    for (int bands : {1, 8}) b->Args({id, 1, bands});
}

BENCHMARK(BM_Sweep)->Apply(SweepArgs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SweepThreads)
    ->ArgsProduct({{2, 3}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_PlainLoop)->Apply(SweepArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Stepped)->Apply(SteppedArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
