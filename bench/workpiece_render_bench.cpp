// Speed of the shaded workpiece display on a fixed workload: a 200 x 200 mm
// block at pitch 0.1 (2001 x 2001 nodes), 10 high, finished with the kernel
// benchmark's raster (a 10 mm ball, 100 passes along X at 2 mm stepover,
// 3 mm deep; the scallops are set from the ball's surface directly), shown in
// a 1600 x 1000 drawing area, fitted, view 315/45.
//
//   BM_FullRender/dots3, /step1: DrawWorkpieceSurface at "OPTIMIZE DOTS" 3
//     and at display step 1.
//   BM_FullRenderReference: the same cells in the same order from the same
//     cache, each filling its screen bounding box in one colour.
//   BM_RegionRedraw: one step of a 10 mm flat tool 0.5 mm into the part with
//     its region redraw and copy (the step itself untimed); the raster is
//     restored every 64 steps, so the region does not grow with the count.
//   BM_RegionReference: filling the bounding boxes of only the cells that
//     meet that region (listed untimed) plus a memcpy of the region.
//
//   cmake --build build --target workpiece_render_bench && build/bin/workpiece_render_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/hook_wiring.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/cut_threads.h"
#include "cutting/move_steps.h"
#include "cutting/stamp_kernel.h"
#include "cutting/tool_profile.h"
#include "display/back_buffer.h"
#include "display/raster.h"
#include "display/gdi_objects.h"
#include "display/row_boxes.h"
#include "display/shade_cells.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "platform/message_core.h"
#include "workpiece/work_grid.h"
#include "render_workload.h"

namespace {

using namespace render_workload;

bool world_ready = false;
WindowId window = NO_WINDOW;

int PrepareWorld() {
  if (world_ready) return 1;
  window = PrepareRenderWorld(nullptr);
  if (window == NO_WINDOW) return 0;
  ToolShape s;
  s.defined = 1;
  s.type = TOOL_FLAT;
  s.diameter = 10.0f;
  s.effective_length = 30.0f;
  tool_shapes[1] = s;
  tool_length_records[1] = ToolLength{};
  tool_length_records[1].kind = LENGTH_1;
  tool_length_records[1].values[0] = 60.0f;
  current_tool_no = 1;
  SelectTool(1, 0, 0.0);
  SelectTool(1, 0, grid_pitch);
  world_ready = true;
  return 1;
}

void UseDisplayStep(int step1) {
  ComputeDisplayStep(step1 ? 0 : 1);
  ProjectGridToScreen();
  ComputeShadeLevel(0.0f, 0.0f, 1.0f, &flat_shade_level);
}

struct Cell {
  int32_t min_x, min_y, max_x, max_y;
};

// The screen bounding box of a drawn cell from the cache; 0 for a cell
// collapsed to a line (the renderer skips those too).
bool CellBox(int32_t c, int32_t r, Cell* b) {
  const int32_t i = DrawnColumnNodeIndex(c), i2 = DrawnColumnNodeIndex(c + 1);
  const int32_t j = DrawnRowNodeIndex(r), j2 = DrawnRowNodeIndex(r + 1);
  const int32_t k[4] = {i + j * kNodes, i2 + j * kNodes, i + j2 * kNodes, i2 + j2 * kNodes};
  const int32_t* xs = grid_screen_points;
  const int32_t* ys = grid_screen_points + grid_cells;
  *b = Cell{xs[k[0]], ys[k[0]], xs[k[0]], ys[k[0]]};
  for (int n = 1; n < 4; ++n) {
    b->min_x = std::min(b->min_x, xs[k[n]]);
    b->max_x = std::max(b->max_x, xs[k[n]]);
    b->min_y = std::min(b->min_y, ys[k[n]]);
    b->max_y = std::max(b->max_y, ys[k[n]]);
  }
  return b->min_x != b->max_x && b->min_y != b->max_y;
}

// The drawn cells of draw_range in the painter's order, as bounding boxes.
std::vector<Cell> DrawnCells(const RasterRect* only) {
  std::vector<Cell> out;
  WalkDrawRangeCells([&](int32_t c, int32_t r) {
    Cell b;
    if (!CellBox(c, r, &b)) return;
    if (only && (b.max_x <= only->left || b.min_x >= only->right || b.max_y <= only->top || b.min_y >= only->bottom))
      return;
    out.push_back(b);
  });
  return out;
}

// The reference walk reads the cache itself, as the renderer does.
int64_t ReferenceFill(Surface* target) {
  int64_t n = 0;
  const uint32_t colour = gdi_objects.shade_brushes[25];
  WalkDrawRangeCells([&](int32_t c, int32_t r) {
    Cell b;
    if (!CellBox(c, r, &b)) return;
    FillRect(*target, RasterRect{b.min_x, b.min_y, b.max_x, b.max_y}, colour);
    ++n;
  });
  return n;
}

void BM_FullRender(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid");
    return;
  }
  UseDisplayStep(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DrawWorkpieceSurface(&back_buffer, grid_nx, grid_ny, grid_cells, grid_last_i, grid_last_j);
  }
  state.counters["step"] = view_state.display_step;
  state.counters["cells"] = static_cast<double>(DrawnCells(nullptr).size());
}

void BM_FullRenderReference(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid");
    return;
  }
  UseDisplayStep(static_cast<int>(state.range(0)));
  int64_t n = 0;
  for (auto _ : state) {
    FillRect(back_buffer, RasterRect{0, 0, back_buffer.width, back_buffer.height}, 0);
    SetSurfaceClip(back_buffer, RasterRect{VIEW_AREA_LEFT, VIEW_AREA_TOP, kClientRight, kClientBottom});
    n = ReferenceFill(&back_buffer);
    ResetSurfaceClip(back_buffer);
  }
  state.counters["step"] = view_state.display_step;
  state.counters["cells"] = static_cast<double>(n);
}

// One step of the 10 mm flat tool at the middle of the part, each a little
// deeper than the one before, so that every step cuts the whole footprint.
int32_t cut_count = 0;
void CutOneStep() {
  const double z = kTop - 3.5 - 0.001 * cut_count++;
  double p[3] = {100.0, 100.0, z};
  double prev[3] = {99.5, 100.0, z};
  for (int k = 0; k < 3; ++k) control_point[k] = p[k];
  current_motion.motion_mode = MOTION_LINE;
  StoreStepPoint(p, prev);
  StampToolAtPosition(grid_heights, grid_attributes, grid_line_numbers, grid_nx, grid_ny, grid_last_i, grid_last_j,
                      grid_pitch, grid_node_area, RUN_CUT, 1, 0.0, 0.0, 0.0);
}

// The heights back to the raster; the caller projects again.
void RestoreRaster() {
  std::memcpy(grid_heights, raster_heights.data(), static_cast<size_t>(grid_cells) * sizeof(float));
  cut_count = 0;
}

void BM_RegionRedraw(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid");
    return;
  }
  RestoreRaster();
  UseDisplayStep(static_cast<int>(state.range(0)));
  DrawWorkpieceSurface(&back_buffer, grid_nx, grid_ny, grid_cells, grid_last_i, grid_last_j);
  EnsureRowScreenBoxes();
  int64_t area = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each step cuts a little deeper, so the region would grow with the
    // iteration count: every 64 steps the raster, its projection and the
    // picture start again (untimed), and the region stays the reference's.
    if (cut_count >= 64) {
      RestoreRaster();
      UseDisplayStep(static_cast<int>(state.range(0)));
      DrawWorkpieceSurface(&back_buffer, grid_nx, grid_ny, grid_cells, grid_last_i, grid_last_j);
      EnsureRowScreenBoxes();
    }
    CutOneStep();
    state.ResumeTiming();
    RedrawWorkpieceRegion(&back_buffer, 0);
    state.PauseTiming();
    const ScreenRect& r = last_redrawn_region;
    area = static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
    state.ResumeTiming();
  }
  state.counters["step"] = view_state.display_step;
  state.counters["region_px"] = static_cast<double>(area);
  state.counters["box_tests"] = static_cast<double>(row_box_tests);

  state.counters["visited"] = static_cast<double>(region_cells_visited);
  state.counters["drawn"] = static_cast<double>(region_cells_drawn);
}

void BM_RegionReference(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid");
    return;
  }
  // From the raster, whatever ran before: the same region in every run.
  RestoreRaster();
  UseDisplayStep(static_cast<int>(state.range(0)));
  DrawWorkpieceSurface(&back_buffer, grid_nx, grid_ny, grid_cells, grid_last_i, grid_last_j);
  EnsureRowScreenBoxes();
  CutOneStep();
  RedrawWorkpieceRegion(&back_buffer, 0);
  const ScreenRect r = last_redrawn_region;
  const RasterRect region{r.left, r.top, r.right, r.bottom};
  const std::vector<Cell> cells = DrawnCells(&region);
  Surface window_copy;
  AllocateSurface(window_copy, back_buffer.width, back_buffer.height, 0);
  const uint32_t colour = gdi_objects.shade_brushes[25];
  for (auto _ : state) {
    SetSurfaceClip(back_buffer, region);
    for (const Cell& c : cells) FillRect(back_buffer, RasterRect{c.min_x, c.min_y, c.max_x, c.max_y}, colour);
    ResetSurfaceClip(back_buffer);
    for (int32_t y = region.top; y < region.bottom; ++y)
      std::memcpy(window_copy.pixels + static_cast<size_t>(y) * window_copy.stride + region.left,
                  back_buffer.pixels + static_cast<size_t>(y) * back_buffer.stride + region.left,
                  static_cast<size_t>(region.right - region.left) * sizeof(uint32_t));
    benchmark::DoNotOptimize(window_copy.pixels);
  }
  state.counters["step"] = view_state.display_step;
  state.counters["cells"] = static_cast<double>(cells.size());
  state.counters["region_px"] = static_cast<double>(region.right - region.left) * (region.bottom - region.top);
}

// Argument: 1 display step 1, 0 "OPTIMIZE DOTS" 3.
BENCHMARK(BM_FullRender)->ArgName("step1")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRenderReference)->ArgName("step1")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionRedraw)->ArgName("step1")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionReference)->ArgName("step1")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
