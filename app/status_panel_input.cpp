// Clicks on the status panel, the jog repeat and the panel's wiring. See
// status_panel_input.h.
#include "app/status_panel_input.h"

#include <cmath>

#include "app/commands.h"
#include "app/editor.h"
#include "app/main_window.h"
#include "app/nc_selection.h"
#include "app/plugins.h"
#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/status_line.h"
#include "display/status_panel.h"
#include "nc/definition_watcher.h"
#include "platform/clock.h"

StatusPanelInputHooks status_panel_input_hooks;

namespace {

// The jog's first repeat comes after half a second, then as fast as timer 1
// allows (its 1 ms becomes the timers' 10 ms minimum).
constexpr int64_t JOG_FIRST_DELAY_MS = 500;
constexpr int64_t JOG_REPEAT_MS = 1;
constexpr double JOG_STEP_LIMIT = 1000.0;
// How long a GET or PUT box stays sunken.
constexpr int64_t SYNC_BOX_PAUSE_MS = 100;

int32_t UnitScale() {
  return controller_definition.unit_scale > 0 ? controller_definition.unit_scale : 1000;
}

void Post(WindowId window, int32_t command) { PostWindowMessage(window, MSG_COMMAND, static_cast<uint64_t>(command), 0); }

void PressButton(WindowId window, int32_t cell, int32_t command) {
  DrawPanelButton(window, cell, STATUS_CELL_SUNKEN);
  Post(window, command);
}

// None toggles between non-stop and M00; the others between their mode and M00.
void PressStopBox(WindowId window, int32_t mode) {
  if (mode == STOP_NONE) stop_mode = stop_mode == STOP_NONE ? STOP_M00 : STOP_NONE;
  else stop_mode = stop_mode == mode ? STOP_M00 : mode;
  // The menu command redraws the boxes as well; drawn here at once, the
  // box answers the click even before the command is taken.
  DrawStopModeBoxes(window);
  Post(window, CMD_STOP_MODE_BASE + stop_mode);
}

void SyncBox(WindowId window, int32_t cell) {
  DrawPanelButton(window, cell, STATUS_CELL_SUNKEN);
  if (cell == PANEL_GET && status_panel_input_hooks.sync_get) status_panel_input_hooks.sync_get();
  else if (cell == PANEL_PUT && status_panel_input_hooks.sync_put) status_panel_input_hooks.sync_put();
  SleepMs(SYNC_BOX_PAUSE_MS);
  DrawPanelButton(window, cell, STATUS_CELL_RAISED);
}

// The row's axis moves by `units` NC units and lands on a whole unit.
void JogAxis(int32_t row, double units) {
  control_point[row] = SnapToNcUnits(control_point[row] + units / UnitScale());
}

bool InRect(const RasterRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}


// The drawing area as the back buffer holds it, with the tool at the control
// point and the view icon on it again.
void RestoreDrawingArea(WindowId window) {
  if (command_line.batch_no_display) return;
  if (work_state != WORK_NONE) CopyBackBufferToWindow(view_state.draw_area_rect);
  else FillWindowBackground(view_state.draw_area_rect);
  if (settings.tool_display && work_state != WORK_NONE && display_hooks.draw_tool_at_control_point)
    display_hooks.draw_tool_at_control_point(window);
  if (display_hooks.draw_view_icon) display_hooks.draw_view_icon(window);
}

// ---- run, display and selection hooks -----------------------------------------------

// During a run the values and the running block follow the frames the run
// shows (a person sees no more); every call outside the run draws at once.
int32_t axis_values_pending = 0;

void RunAxisValues(int32_t step) {
  if (run_handler_active) {
    axis_values_pending = 1;
    return;
  }
  axis_values_pending = 0;
  DrawAxisValuesStatus(GetMainWindow(), step);
}

void RunPanelFrame() {
  const WindowId window = GetMainWindow();
  if (axis_values_pending) {
    axis_values_pending = 0;
    DrawAxisValuesStatus(window, 1);
  }
  if (status_line_pending) DrawStatusLine(window);
}

void RunStopModeBoxes() { DrawStopModeBoxes(GetMainWindow()); }
void RunPanelBoxText(const char* text) {
  if (text) ShowPanelBoxText(GetMainWindow(), text);
}
void ResetStatusLines() {
  status_line_number = 0;
  status_found_line = 0;
}
// The controller file in its editor ("EXEC_CTL_EDITOR"), as the F3 key opens it.
void OpenControllerInEditor(WindowId window) {
  OpenDefinitionFileInEditor(window, EDITOR_CTL, definition_files.controller_file_path);
}
void RedrawPanelForSync() {
  if (SyncPluginBoxesShown()) DrawControlPanel(GetMainWindow());
}

}  // namespace

int HandleStatusPanelPress(WindowId window, int32_t x, int32_t y) {
  if (x >= PANEL_RIGHT && y >= STATUS_LINE_BOTTOM) return 0;
  // A click stops the inertial rotation first.
  EndTimerMode(window, TIMER_INERTIAL_ROTATION);
  jog_step = 1.0;
  held_jog_box = -1;
  // The back ends keep sending the moves of a held button to the window, so
  // the jog follows the cursor without an explicit capture.
  const int32_t cell = PanelCellAt(x, y);
  const int32_t row = ControlPointRowAt(y);
  if (cell == PANEL_CONTROLLER_NAME) {
    if (status_panel_input_hooks.open_controller_in_editor) status_panel_input_hooks.open_controller_in_editor(window);
    return 1;
  }
  if (cell == PANEL_CONTROL_POINT_TITLE) {
    PressButton(window, cell, CMD_CONTROL_POINT_DIALOG);
    return 1;
  }
  if (cell == PANEL_D_BUTTON) {
    PressButton(window, cell, CMD_D_OFFSET_DIALOG);
    return 1;
  }
  if (cell == PANEL_H_BUTTON) {
    PressButton(window, cell, CMD_H_OFFSET_DIALOG);
    return 1;
  }
  if (cell == PANEL_WORK_COORD_BUTTON) {
    PressButton(window, cell, CMD_WORK_COORD_DIALOG);
    return 1;
  }
  if (row >= 0 && x >= panel_layout[PANEL_AXIS_LABEL].rect.left && x < panel_layout[PANEL_AXIS_VALUE].rect.right) {
    control_point_frame = control_point_frame == 1 ? 0 : 1;
    DrawAxisLabels(window);
    DrawAxisValuesStatus(window, 1);
    return 1;
  }
  const RasterRect points{panel_layout[PANEL_POINT_LABEL].rect.left, panel_layout[PANEL_POINT_LABEL].rect.top,
                          panel_layout[PANEL_POINT_VALUE + 2].rect.right, panel_layout[PANEL_POINT_VALUE + 2].rect.bottom};
  if (InRect(points, x, y)) {
    measure_frame = measure_frame ? 0 : 1;
    DrawMeasureAxisLabels(window);
    DrawPickedPointStatus(window);
    return 1;
  }
  if ((cell == PANEL_GET && status_panel_input_hooks.sync_get) ||
      (cell == PANEL_PUT && status_panel_input_hooks.sync_put)) {
    SyncBox(window, cell);
    return 1;
  }
  switch (cell) {
    case PANEL_NONE: PressStopBox(window, STOP_NONE); return 1;
    case PANEL_M01: PressStopBox(window, STOP_M00_M01); return 1;
    case PANEL_SINGLE: PressStopBox(window, STOP_SINGLE_BLOCK); return 1;
    case PANEL_DEFINE: PressStopBox(window, STOP_DEFINED); return 1;
    default: break;
  }
  if (cell == PANEL_GO) {
    // Ignored while a wait file is awaited: only its deletion goes on.
    if (run_in_progress && !wait_file_mode) ResumeRunByUser(window);
    return 1;
  }
  if (cell == PANEL_ESC) {
    // Also ends a run that waits for its wait file, which the abandon
    // itself refuses while the wait is on.
    if (run_in_progress && !run_handler_active) {
      wait_file_mode = 0;
      AbandonRun(window);
    }
    return 1;
  }
  if (x >= PANEL_RIGHT && y < STATUS_LINE_BOTTOM) {
    Post(window, CMD_EDIT_NC_PROGRAM);
    return 1;
  }
  if (cell == PANEL_PITCH_BUTTON) {
    PressButton(window, cell, CMD_PITCH_DIALOG);
    return 1;
  }
  const int32_t box = JogBoxAt(x, y);
  if (box > 0) {
    const int32_t jog_row = (box - 1) / 2;
    JogAxis(jog_row, box % 2 == 0 ? 1.0 : -1.0);
    DrawJogBoxSunken(window, box);
    held_jog_box = box;
    DrawAxisValuesStatus(window, 1);
    SetWindowTimer(window, TIMER_JOG, JOG_FIRST_DELAY_MS);
  }
  return 1;
}

int HandleStatusPanelRelease(WindowId window) {
  // A press that started a jog keeps timer 1 running until the release,
  // wherever the cursor went meanwhile.
  if (!IsTimerArmed(window, TIMER_JOG)) return 0;
  KillWindowTimer(window, TIMER_JOG);
  held_jog_box = -1;
  DrawJogBoxesRaised(window);
  RestoreDrawingArea(window);
  return 1;
}

void HandleJogTimer(WindowId window) {
  SetWindowTimer(window, TIMER_JOG, JOG_REPEAT_MS);
  const ScreenPoint p = view_state.cursor_point;
  const int32_t box = JogBoxAt(p.x, p.y);
  if (held_jog_box > 0 && box == held_jog_box) {
    if (jog_step < JOG_STEP_LIMIT) jog_step += 0.5;
    const double units = std::trunc(jog_step);
    JogAxis((box - 1) / 2, box % 2 == 0 ? units : -units);
    DrawAxisValuesStatus(window, 1);
    return;
  }
  held_jog_box = -1;
  DrawJogBoxesRaised(window);
}

void HandleMainWindowMouse(WindowId window, uint32_t kind, uint64_t, int64_t lparam) {
  const int32_t x = SignedLowWord(static_cast<uint64_t>(lparam));
  const int32_t y = SignedHighWord(static_cast<uint64_t>(lparam));
  switch (kind) {
    case MSG_LBUTTON_DOWN:
    case MSG_LBUTTON_DBLCLK:  // a quick second press is a press as any other
      if (ignore_next_click) {
        ignore_next_click = 0;
        return;
      }
      HandleStatusPanelPress(window, x, y);
      return;
    case MSG_LBUTTON_UP:
      HandleStatusPanelRelease(window);
      return;
    default:
      return;
  }
}

void HandleMainWindowTimer(WindowId window, uint32_t timer) {
  if (timer == TIMER_JOG) HandleJogTimer(window);
}

void InstallStatusPanelHooks() {
  run_hooks.draw_axis_values = RunAxisValues;
  run_hooks.draw_stop_mode_boxes = RunStopModeBoxes;
  run_hooks.show_panel_frame = RunPanelFrame;
  run_hooks.show_panel_box_text = RunPanelBoxText;
  display_hooks.draw_control_panel = DrawControlPanel;
  display_hooks.draw_work_extent_status = DrawWorkExtentStatus;
  display_hooks.draw_picked_point_status = DrawPickedPointStatus;
  status_panel_hooks.sync_boxes_shown = SyncPluginBoxesShown;
  status_panel_input_hooks.sync_get = CallSyncGet;
  status_panel_input_hooks.sync_put = CallSyncPut;
  nc_selection_hooks.reset_status_lines = ResetStatusLines;
  definition_file_hooks.redraw_status_panel = RedrawPanelForSync;
  status_panel_input_hooks.open_controller_in_editor = OpenControllerInEditor;
  main_window_hooks.handle_mouse = HandleMainWindowMouse;
  main_window_hooks.handle_timer = HandleMainWindowTimer;
}
