// WM_PAINT, WM_SIZE and the resize settle timer of the main window.
#include "display/main_paint.h"

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/raster.h"
#include "display/view_camera.h"
#include "display/view_mouse.h"
#include "display/workpiece_render.h"
#include "platform/backend.h"
#include "platform/clock.h"

// Paints the main window from the back buffer and decides when the view must be rendered anew
// instead of copied. Requests arrive as flags such as rerender_pending and panel_redraw_pending,
// which PaintMainWindow clears. With a workpiece, a new window size starts a timer; once sizes
// stop coming, its handler reprojects the grid and forces a rendering paint. Each entry point
// returns at once when batch_no_display is set.
int32_t previous_area_size[2] = {0, 0};
int64_t last_resize_time = 0;
int32_t resize_timer_pending = 0;
int32_t start_up_sound_pending = 1;

namespace {

int NoDisplay() { return command_line.batch_no_display != 0; }

template <typename F, typename... A>
void Call(F f, A... a) {
  if (f) f(a...);
}

void SetAreaRect(int32_t right, int32_t bottom) {
  ViewState& v = view_state;
  v.draw_area_rect = ScreenRect{VIEW_AREA_LEFT, VIEW_AREA_TOP, right, bottom};
  v.draw_area_width = right - VIEW_AREA_LEFT;
  v.draw_area_height = bottom - VIEW_AREA_TOP;
  v.clip_region = v.draw_area_rect;
}


}  // namespace

void PaintMainWindow(WindowId window) {
  if (NoDisplay()) return;
  if (!view_only_repaint || panel_redraw_pending) Call(display_hooks.draw_control_panel, window);
  view_only_repaint = 0;
  panel_redraw_pending = 0;
  const ScreenRect area = view_state.draw_area_rect;
  FitBackBufferToDrawArea();
  // A run mode other than idle with run_in_progress 0 renders on each paint, even with no request
  // pending.
  if (rerender_pending == 1 || (run_mode != RUN_IDLE && run_in_progress == 0)) {
    if (work_state != WORK_NONE) {
      TraceRenderedView();
      RenderWorkpiece(&back_buffer);
      // Drawn into the back buffer before the copy, so later paints that just copy still show
      // these lines. The tool and view icon go to the window instead and must follow each copy.
      Call(display_hooks.draw_model_difference_lines, &back_buffer);
      CopyBackBufferToWindow(area);
    } else {
      FillWindowBackground(area);
    }
    drag_reprojection_pending = 0;
    wheel_reprojection_pending = 0;
    rerender_pending = 0;
  } else if (work_state != WORK_NONE) {
    CopyBackBufferToWindow(area);
  } else {
    FillWindowBackground(area);
  }
  if (settings.tool_display && work_state != WORK_NONE) Call(display_hooks.draw_tool_at_control_point, window);
  Call(display_hooks.draw_view_icon, window);
  if (start_up_sound_pending) {
    // Cleared even with sounds off, so switching them on later does not play it.
    start_up_sound_pending = 0;
    if (settings.sound_on) Call(display_hooks.play_start_up_sound);
  }
}

int HandleMainWindowPaint(WindowId window, int minimised) {
  if (NoDisplay() || minimised) return 0;
  PaintMainWindow(window);
  return resize_timer_pending ? 0 : 1;
}

void HandleMainWindowSize(WindowId window, uint32_t size_kind, int32_t client_right, int32_t client_bottom) {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  if (size_kind == SIZE_MINIMIZED) {
    // The minimised client is 0 x 0: the area keeps the size from before,
    // so that a restore to it renders nothing.
    previous_area_size[0] = v.draw_area_width;
    previous_area_size[1] = v.draw_area_height;
    return;
  }
  const int32_t width = client_right - VIEW_AREA_LEFT;
  const int32_t height = client_bottom - VIEW_AREA_TOP;
  // A restore from minimised to the same size keeps the projection, so no settle timer starts.
  if (width == previous_area_size[0] && height == previous_area_size[1]) {
    SetAreaRect(client_right, client_bottom);
    panel_redraw_pending = 1;
  } else {
    // Centres, clip and, when configured, the fit.
    SetViewDrawArea(client_right, client_bottom);
    if (work_state != WORK_NONE) {
      // Each new size restarts the wait, while the one timer keeps running.
      last_resize_time = GetClockMs();
      if (!resize_timer_pending) {
        resize_timer_pending = 1;
        SetWindowTimer(window, RESIZE_SETTLE_TIMER, RESIZE_TIMER_PERIOD_MS);
      }
    }
  }
  // Zeroed so that the remembered size serves one restore and cannot match a later, ordinary
  // resize.
  previous_area_size[0] = previous_area_size[1] = 0;
  FitBackBufferToDrawArea();
  Call(display_hooks.move_tool_windows, window);
}

void HandleResizeSettleTimer(WindowId window) {
  if (NoDisplay()) return;
  if (GetClockMs() - last_resize_time <= RESIZE_SETTLE_MS) return;
  SetCursorShape(CURSOR_WAIT);
  KillWindowTimer(window, RESIZE_SETTLE_TIMER);
  last_resize_time = GetClockMs();
  rerender_pending = 1;
  ProjectGridToScreen();
  // Cleared before the forced paint, so that HandleMainWindowPaint returns 1 for it.
  resize_timer_pending = 0;
  panel_redraw_pending = 1;
  InvalidateWindow(window);
  UpdateWindowNow(window);
  SetModeCursor();
}

// The panel is drawn too, unless view_only_repaint is set and no panel redraw is pending.
void RepaintMainWindow(WindowId window) {
  if (NoDisplay()) return;
  ProjectGridToScreen();
  rerender_pending = 1;
  InvalidateWindow(window);
  UpdateWindowNow(window);
}
