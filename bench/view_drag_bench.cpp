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
#include "render_workload.h"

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

using namespace render_workload;

bool world_ready = false;
WindowId window = NO_WINDOW;

int PrepareWorld() {
  if (world_ready) return 1;
  window = PrepareRenderWorld(BenchWindowProc);
  if (window == NO_WINDOW) return 0;
  SetClientRect(window, WindowRect{0, 0, kClientRight, kClientBottom});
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
