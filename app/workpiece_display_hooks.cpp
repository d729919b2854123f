// The run's display entries on the shaded workpiece display.
#include "app/workpiece_display_hooks.h"

#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/main_paint.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "platform/clock.h"
#include "platform/message_core.h"

namespace {

// The full redraw shows each stage for a moment, so the operator sees it.
constexpr int64_t kFullRedrawPauseMs = 100;

}  // namespace

void RunRedrawWorkpieceRegion() {
  // The copy is left to the next tool move only when a tool image will take
  // it; without one the region is copied at once, or a run would show nothing.
  const int defer = settings.tool_display && run_hooks.move_tool_image != nullptr;
  RedrawWorkpieceRegion(&back_buffer, defer);
}

void RunJoinWorkpieceRegion() { JoinPendingRegion(); }

void RunRedrawPendingRegion() {
  // Copied as RunRedrawWorkpieceRegion copies.
  const int defer = settings.tool_display && run_hooks.move_tool_image != nullptr;
  RedrawPendingRegion(&back_buffer, defer);
}

namespace {

// The full redraw, with a pause after each part when `pause_ms` is above 0.
void RedrawWhole(int32_t with_panel, int64_t pause_ms) {
  if (command_line.batch_no_display) return;
  const WindowId window = GetMainWindow();
  auto pause = [pause_ms]() {
    if (pause_ms > 0) SleepMs(pause_ms);
  };
  if (with_panel && display_hooks.draw_control_panel) {
    display_hooks.draw_control_panel(window);
    pause();
  }
  ProjectGridToScreen();
  pause();
  FitBackBufferToDrawArea();
  DrawWorkpieceSurface(&back_buffer, grid_nx, grid_ny, grid_cells, grid_last_i, grid_last_j);
  pause();
  CopyBackBufferToWindow(view_state.draw_area_rect);
  pause();
  // Each shown tool window is repainted, then a pause.
  const int32_t repainted = display_hooks.repaint_tool_windows ? display_hooks.repaint_tool_windows() : 0;
  for (int32_t k = 0; k < repainted; ++k) pause();
}

}  // namespace

void RunFullRedraw(int32_t with_panel) { RedrawWhole(with_panel, kFullRedrawPauseMs); }

void RunRedrawWholeWorkpiece() { RedrawWhole(0, 0); }

void RunRepaintWindow() { RepaintMainWindow(GetMainWindow()); }

void InstallWorkpieceDisplayHooks() {
  run_hooks.redraw_workpiece_region = RunRedrawWorkpieceRegion;
  run_hooks.join_workpiece_region = RunJoinWorkpieceRegion;
  run_hooks.redraw_pending_region = RunRedrawPendingRegion;
  run_hooks.full_redraw = RunFullRedraw;
  run_hooks.redraw_whole_workpiece = RunRedrawWholeWorkpiece;
  run_hooks.repaint_window = RunRepaintWindow;
}
