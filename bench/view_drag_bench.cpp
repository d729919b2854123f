// Speed of one rotate-drag move through the main window's procedure on the
// shaded-display workload (a 200 x 200 mm block at pitch 0.1, 2001 x 2001
// nodes, finished with the kernel benchmark's raster, a 1600 x 1000 drawing
// area, fitted, view 315/45, "OPTIMIZE DOTS" 3), with the sample ball tool,
// its holder, the machine's attachment and the axis triads shown.
//
//   BM_FullRenderReference: the bare full render, DrawWorkpieceSurface.
//   BM_RotateDragMove/box:0: one move of +-20 px with "BOUNDARY BOX" OFF
//     (the drag step, the projection, the render, the copy, the overlays).
//   BM_RotateDragMove/box:1: the same with "BOUNDARY BOX" ON (the copy from
//     the back buffer, the tool, the view icon and the stock outline).
//
//   cmake --build build --target view_drag_bench && build/bin/view_drag_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/mouse_input.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/stamp_kernel.h"
#include "cutting/tool_profile.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/main_paint.h"
#include "display/shade_cells.h"
#include "display/view_camera.h"
#include "display/view_mouse.h"
#include "display/workpiece_render.h"
#include "platform/message_core.h"
#include "workpiece/work_grid.h"

namespace {

// The paint and the mouse as the main window's procedure dispatches them.
int64_t BenchWindowProc(WindowId w, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_PAINT) {
    PaintMainWindow(w);
    return 0;
  }
  if (kind >= MSG_MOUSE_MOVE && kind <= MSG_MOUSE_WHEEL) return HandleMainWindowMessage(w, kind, wparam, lparam);
  return 0;
}

// BALL 10, 40 with LENGTH 60, the sample holder's steps and the sample
// machine's attachment (two squares, 160 x 80 and 260 x 150).
void UseSampleBallWithHolder() {
  ToolShape& s = tool_shapes[1];
  s = ToolShape{};
  s.defined = 1;
  s.type = TOOL_BALL;
  s.diameter = 10.0f;
  s.corner_radius = s.radial_corner_radius = 5.0f;
  s.effective_length = 40.0f;
  tool_length_records[1] = ToolLength{};
  tool_length_records[1].kind = LENGTH_1;
  tool_length_records[1].values[0] = 60.0f;
  ArborShape& a = arbor_shape_records[1];
  a = ArborShape{};
  a.defined = 1;
  a.kind = ARBOR_STEPS;
  a.count = 4;
  const float arbor[4][2] = {{20, 30}, {32, 25}, {45, 20}, {63, 10}};
  for (int32_t i = 0; i < 4; ++i) {
    a.diameters[i] = arbor[i][0];
    a.lengths[i] = arbor[i][1];
  }
  MachineDefinition& m = machine_definition;
  m.attachment_records[1] = AttachmentShape{};
  m.attachment_records[1].defined = 1;
  m.attachment_records[1].section_count = 2;
  m.attachment_records[1].widths[0] = 160.0f;
  m.attachment_records[1].lengths[0] = 80.0f;
  m.attachment_records[1].widths[1] = 260.0f;
  m.attachment_records[1].lengths[1] = 150.0f;
  m.attachment_ids[1] = 1;
  m.attachment_count = 1;
  m.attachment_initial = 1;
  SelectTool(1, 1, 0);
  SelectTool(1, 0, grid_pitch);
}

constexpr int32_t kNodes = 2001;
constexpr double kPitch = 0.1;
constexpr double kTop = 10.0;
constexpr int32_t kClientRight = VIEW_AREA_LEFT + 1600;
constexpr int32_t kClientBottom = VIEW_AREA_TOP + 1000;

bool world_ready = false;
std::vector<float> raster_heights;
WindowId window = NO_WINDOW;

void SetRasterHeights() {
  const double R = 5.0, T = kTop - 3.0;
  for (int32_t j = 0; j < kNodes; ++j) {
    const double y = j * kPitch;
    double h = kTop;
    for (int k = 0; k < 100; ++k) {
      const double dy = y - (1.0 + k * 2.0);
      if (std::fabs(dy) <= R) h = std::min(h, T + R - std::sqrt(R * R - dy * dy));
    }
    for (int32_t i = 0; i < kNodes; ++i) grid_heights[static_cast<size_t>(i) + static_cast<size_t>(j) * kNodes] =
        static_cast<float>(h);
  }
}

int PrepareWorld() {
  if (world_ready) return 1;
  SetDataLevel(1);
  grid_nx = grid_ny = kNodes;
  grid_pitch = kPitch;
  grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
  stock_top_corner[0] = stock_top_corner[1] = (kNodes - 1) * kPitch;
  stock_top_corner[2] = kTop;
  if (!AllocWorkGrid(1)) return 0;
  RefreshGridDerivedValues();
  grid_allocated = 1;
  AllocToolArrays();
  command_line.batch_no_display = 0;
  WireApplicationHooks();
  work_state = WORK_NONE;
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  SetRasterHeights();
  raster_heights.assign(grid_heights, grid_heights + grid_cells);
  work_state = WORK_SURFACE;
  surface_state = 2;
  BindKernelGridToWorkGrid();
  controller_definition.min_move_length = 0.0005;
  move_pitch = 0.5;
  interference_mode = 0;
  arbor_check_mode = 0;
  display_colours.pen_colours[0] = 0x00C8B4A0;
  display_colours.background_colour = 0x00402020;
  CreateGdiResources();
  window = CreatePlatformWindow(WINDOW_MAIN, BenchWindowProc, NO_WINDOW);
  SetClientRect(window, WindowRect{0, 0, kClientRight, kClientBottom});
  view_state.view_angle_a = 315.0f;
  view_state.view_angle_b = 45.0f;
  view_state.perspective = 1;
  view_state.optimize_drawing = 1;
  view_state.optimize_dots = 3.0f;
  UpdateViewRotation();
  ResetViewForNewWorkpiece();
  SetViewDrawArea(kClientRight, kClientBottom);
  ZoomToFit();
  if (!CreateBackBuffer()) return 0;
  current_tool_no = 1;
  UseSampleBallWithHolder();
  world_ready = true;
  return 1;
}

void FreshView() {
  view_state.view_angle_a = 315.0f;
  view_state.view_angle_b = 45.0f;
  UpdateViewRotation();
  ResetViewForNewWorkpiece();
  SetViewDrawArea(kClientRight, kClientBottom);
  ZoomToFit();
  ProjectGridToScreen();
  ComputeShadeLevel(0.0f, 0.0f, 1.0f, &flat_shade_level);
  rerender_pending = 1;
  InvalidateWindow(window);
  UpdateWindowNow(window);
}

void BM_FullRenderReference(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid");
    return;
  }
  FreshView();
  for (auto _ : state) DrawWorkpieceSurface(&back_buffer, grid_nx, grid_ny, grid_cells, grid_last_i, grid_last_j);
  state.counters["renders/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullRenderReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotateDragMove(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid");
    return;
  }
  settings.tool_display = 1;
  settings.show_basic_axis = 1;
  settings.boundary_box_mode = static_cast<int32_t>(state.range(0));
  FreshView();
  const int32_t x0 = 800, y = 500;
  SendWindowMessage(window, MSG_LBUTTON_DOWN, BUTTON_LEFT, PackPoint(x0, y));
  int32_t side = 1;
  int64_t moves = 0;
  for (auto _ : state) {
    // Back and forth by 20 px: every move turns the view by 2.5 degrees.
    SendWindowMessage(window, MSG_MOUSE_MOVE, BUTTON_LEFT, PackPoint(x0 + (side > 0 ? 20 : 0), y));
    side = -side;
    ++moves;
  }
  SendWindowMessage(window, MSG_LBUTTON_UP, 0, PackPoint(x0, y));
  state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RotateDragMove)->ArgName("box")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
