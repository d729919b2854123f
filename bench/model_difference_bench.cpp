// Speed of the basic-model display and measuring on a fixed workload: a
// 100 x 100 mm work at pitch 0.1 (1001 x 1001 nodes) with scallops along X,
// a basic model 0.05 under it with a 2 mm pocket over a quarter, shown in a
// 1600 x 1000 drawing area, fitted, view 315/45, "OPTIMIZE DOTS" 3.
//
//   BM_FullRender: the shaded render of the work (the reference).
//   BM_DifferenceLines: the difference lines over the same drawn nodes.
//   BM_MeasureInMemory / BM_MeasureFromFile: one measurement at a node 2 mm
//     off the model (a window of 41 x 41 nodes), the model in memory or read
//     from its DMF row by row; BM_ReadWholeModel reads the whole file, as a
//     load would (the reference for the file form).
//
//   cmake --build build --target model_difference_bench && build/bin/model_difference_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/hook_wiring.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/model_difference.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "workpiece/dmf_file.h"
#include "workpiece/model_measure.h"
#include "workpiece/models.h"
#include "workpiece/work_grid.h"

namespace {

constexpr int32_t kNodes = 1001;
constexpr double kPitch = 0.1;
constexpr int32_t kClientRight = VIEW_AREA_LEFT + 1600;
constexpr int32_t kClientBottom = VIEW_AREA_TOP + 1000;

bool world_ready = false;
std::string model_dir, model_path;
std::vector<float> model;

// The model file lives only as long as the benchmark program.
struct RemoveModelFile {
  ~RemoveModelFile() {
    if (!model_path.empty()) unlink(model_path.c_str());
    if (!model_dir.empty()) rmdir(model_dir.c_str());
  }
} remove_model_file;

int PrepareWorld() {
  if (world_ready) return 1;
  SetDataLevel(1);
  grid_nx = grid_ny = kNodes;
  grid_pitch = kPitch;
  grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
  stock_top_corner[0] = stock_top_corner[1] = (kNodes - 1) * kPitch;
  stock_top_corner[2] = 10.0;
  if (!AllocWorkGrid(1)) return 0;
  RefreshGridDerivedValues();
  grid_allocated = 1;
  command_line.batch_no_display = 0;
  settings.show_progress = 0;
  WireApplicationHooks();
  FillCellAttributes();
  model.resize(static_cast<size_t>(grid_cells));
  for (int32_t j = 0; j < kNodes; ++j)
    for (int32_t i = 0; i < kNodes; ++i) {
      const size_t k = static_cast<size_t>(i) + static_cast<size_t>(j) * kNodes;
      const double y = std::fmod(j * kPitch, 2.0) - 1.0;
      grid_heights[k] = static_cast<float>(9.0 + y * y);
      model[k] = grid_heights[k] - (i < kNodes / 2 && j < kNodes / 2 ? 2.0f : 0.05f);
    }
  work_state = WORK_SURFACE;
  surface_state = 2;
  // The model file: the work's grid holding the model's heights.
  std::vector<float> work(grid_heights, grid_heights + grid_cells);
  std::copy(model.begin(), model.end(), grid_heights);
  char dir[] = "/tmp/kiruta-bench-XXXXXX";
  if (!mkdtemp(dir)) return 0;
  model_dir = dir;
  model_path = model_dir + "/model.dmf";
  if (WriteDmfFile(model_path) != 1) return 0;
  std::copy(work.begin(), work.end(), grid_heights);
  display_colours.pen_colours[0] = 0x00C8B4A0;
  display_colours.background_colour = 0x00402020;
  display_colours.plus_colour = 0x0000C0FF;
  display_colours.minus_colour = 0x00FF4000;
  CreateGdiResources();
  view_state.view_angle_a = 315.0f;
  view_state.view_angle_b = 45.0f;
  view_state.perspective = 1;
  view_state.optimize_drawing = 1;
  view_state.optimize_dots = 3.0f;
  UpdateViewRotation();
  ResetViewForNewWorkpiece();
  SetViewDrawArea(kClientRight, kClientBottom);
  ZoomToFit();
  ComputeDisplayStep(1);
  ProjectGridToScreen();
  if (!CreateBackBuffer()) return 0;
  world_ready = true;
  return 1;
}

void HoldModel(bool held) {
  if (held) {
    AllocBasicModelHeights();
    std::copy(model.begin(), model.end(), basic_model_heights);
  } else {
    FreeBasicModelHeights();
  }
}

void BM_FullRender(benchmark::State& state) {
  if (!PrepareWorld()) return state.SkipWithError("no world");
  for (auto _ : state) RenderWorkpiece(&back_buffer);
  state.counters["step"] = view_state.display_step;
}
BENCHMARK(BM_FullRender)->Unit(benchmark::kMillisecond);

void BM_DifferenceLines(benchmark::State& state) {
  if (!PrepareWorld()) return state.SkipWithError("no world");
  HoldModel(true);
  for (auto _ : state) DrawModelDifferenceLines(&back_buffer, DIFFERENCE_BOTH);
  state.counters["lines"] = WalkModelDifferenceSegments(DIFFERENCE_BOTH, nullptr, nullptr);
  HoldModel(false);
}
BENCHMARK(BM_DifferenceLines)->Unit(benchmark::kMillisecond);

void Measure(benchmark::State& state, bool held) {
  if (!PrepareWorld()) return state.SkipWithError("no world");
  HoldModel(held);
  settings.basic_model_path = model_path;
  view_state.picked_cell[0] = view_state.picked_cell[1] = kNodes / 4;
  float difference = 0, distance = 0;
  double model_point[3], nearest[3];
  for (auto _ : state) {
    const int32_t code = MeasureToModel(&difference, &distance, model_point, nearest);
    if (code != 0) return state.SkipWithError("measuring failed");
    benchmark::DoNotOptimize(distance);
  }
  HoldModel(false);
}
void BM_MeasureInMemory(benchmark::State& state) { Measure(state, true); }
void BM_MeasureFromFile(benchmark::State& state) { Measure(state, false); }
BENCHMARK(BM_MeasureInMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureFromFile)->Unit(benchmark::kMicrosecond);

void BM_ReadWholeModel(benchmark::State& state) {
  if (!PrepareWorld()) return state.SkipWithError("no world");
  std::vector<float> heights(static_cast<size_t>(grid_cells));
  for (auto _ : state) {
    double origin[3], pitch = 0;
    int32_t nx = 0, ny = 0;
    if (!OpenDmfFileForRead(model_path) || !ReadDmfHeader(origin, &nx, &ny) ||
        !ReadDmfHeights(nx, ny, &pitch, heights.data()))
      return state.SkipWithError("reading failed");
    CloseDmfFile();
    benchmark::DoNotOptimize(heights.data());
  }
}
BENCHMARK(BM_ReadWholeModel)->Unit(benchmark::kMicrosecond);

}  // namespace
