// Work grid memory bandwidth: allocating and filling a 2000 x 2000 block,
// and taking an undo snapshot of it.
#include <benchmark/benchmark.h>

#include "workpiece/work_grid.h"

namespace {

void SetUpBlock(int32_t n) {
  grid_nx = n;
  grid_ny = n;
  grid_pitch = 0.05;
  grid_origin[0] = grid_origin[1] = grid_origin[2] = 0;
  stock_top_corner[0] = stock_top_corner[1] = (n - 1) * 0.05;
  stock_top_corner[2] = 50;
  work_state = WORK_NONE;
}

// A fresh allocation every time (the grid is freed first), then the block
// fill: the cost of defining a new workpiece.
void BM_AllocAndResetBlock(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  SetDataLevel(1);
  for (auto _ : state) {
    FreeWorkGrid();
    SetUpBlock(n);
    if (!AllocWorkGrid(1)) {
      state.SkipWithError("allocation failed");
      break;
    }
    ResetBlockHeights();
    FillCutLineNumbers();
    FillCellAttributes();
    benchmark::DoNotOptimize(grid_heights[grid_cells - 1]);
  }
  // Bytes written: heights, both attribute buffers, line numbers.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n) * n * (4 + 2 + 4));
  FreeWorkGrid();
}
BENCHMARK(BM_AllocAndResetBlock)->Arg(2000)->Unit(benchmark::kMillisecond);

// Reuse of the existing layers: only the fill.
void BM_ResetBlockReused(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  SetDataLevel(1);
  FreeWorkGrid();
  SetUpBlock(n);
  AllocWorkGrid(1);
  for (auto _ : state) {
    work_state = WORK_NONE;
    ResetBlockHeights();
    benchmark::DoNotOptimize(grid_heights[grid_cells - 1]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n) * n * 4);
  FreeWorkGrid();
}
BENCHMARK(BM_ResetBlockReused)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SaveUndoSnapshot(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  SetDataLevel(1);
  FreeWorkGrid();
  SetUpBlock(n);
  AllocWorkGrid(1);
  ResetBlockHeights();
  FillCellAttributes();
  SaveUndoSnapshot();
  for (auto _ : state) {
    SaveUndoSnapshot();
    benchmark::ClobberMemory();
  }
  // Read and write of heights and attributes.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n) * n * (4 + 1) * 2);
  FreeWorkGrid();
}
BENCHMARK(BM_SaveUndoSnapshot)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
