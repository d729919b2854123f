// Mouse handling of the view, measuring, watched-node and paint modes.
#include "app/mouse_input.h"

#include <cstdlib>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/mouse_tools.h"
#include "app/status_panel_input.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/gdi_objects.h"
#include "display/overlays.h"
#include "display/view_camera.h"
#include "display/view_mouse.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "workpiece/hand_tools.h"

// Shared state: the tool handling in mouse_tools.cpp sets the zoom rectangle and hand-tool flags
// in it, and the handlers here test them. A flag left set therefore redirects or swallows later
// messages in both places.
MouseInteraction mouse_input;
MousePanelHooks mouse_panel_hooks;
int32_t mouse_action_log_on = 0;
std::vector<std::string> mouse_action_log;

namespace {

// Drag cursors of the zoom, pan and light modes (free choice among the
// resource cursors).
constexpr int32_t ZOOM_CURSOR_RESOURCE = 239;
constexpr int32_t PAN_CURSOR_RESOURCE = 240;
constexpr int32_t LIGHT_CURSOR_RESOURCE = 241;

// Appends the action name while the log is switched on. Nothing trims the list, so whoever turns
// it on also has to clear it.
void Log(const char* action) {
  if (mouse_action_log_on) mouse_action_log.emplace_back(action);
}

// Unpacks x from the low word and y from the high word as signed 16-bit values. The sign matters
// during a drag that leaves the window to the left or top: a low word of 0xFFFF must read as -1,
// not 65535.
ScreenPoint PointOf(int64_t lparam) {
  return ScreenPoint{SignedLowWord(static_cast<uint64_t>(lparam)), SignedHighWord(static_cast<uint64_t>(lparam))};
}

// True for the strip left of or above the drawing area, with the limits themselves belonging to
// the view. With limits 140 and 15, (139, 300) is panel and (140, 15) is view.
int InPanel(ScreenPoint p) { return p.x < VIEW_AREA_LEFT || p.y < VIEW_AREA_TOP; }

// Relies on rotate, zoom and pan having consecutive values (11 to 13). Light (14) falls outside
// the range, so the Ctrl and right-button switching leaves it alone.
int IsViewMode(int32_t mode) { return mode >= MOUSE_ROTATE && mode <= MOUSE_PAN; }

int BoxOn() { return settings.boundary_box_mode != 0; }

// Changes mode and cursor together. Places that assign mouse_mode directly leave the cursor as it
// is until something else sets it.
void SetMode(int32_t mode) {
  mouse_mode = mode;
  SetCursorShape(MouseModeCursor(mode));
}

// The view after a drag move: projected and painted, or with "BOUNDARY
// BOX" the window taken from the back buffer with the stock outline.
void ShowDragMove(WindowId window, int changed) {
  // With the boundary box the grid is not projected again during the drag, and the frame is drawn
  // even when the view did not change. Without it an unchanged view costs no repaint.
  if (BoxOn()) {
    DrawDragFrame(window, 1, -1);
    Log("frame:outline");
  } else if (changed) {
    ProjectGridToScreen();
    InvalidateWindow(window);
    UpdateWindowNow(window);
    Log("project");
  }
}

// An overlay drawn into the window at once, clipped to the drawing area.
void DrawOverArea(WindowId window, void (*draw)(Surface& dc)) {
  // The drawing context must be released on the path where it was acquired. Callers pass lambdas
  // without captures, since `draw` is a plain function pointer.
  Surface* dc = AcquireMainDc(window);
  if (!dc) return;
  draw(*dc);
  const ScreenRect& a = view_state.draw_area_rect;
  // The whole drawing area is reported as touched, whatever the overlay covered, so `draw` need
  // not return its extent.
  MarkMainDcTouched(RasterRect{a.left, a.top, a.right, a.bottom});
  ReleaseMainDc(window);
}

// ---- left button ----------------------------------------------------------------

void LeftDown(WindowId window, uint64_t wparam, ScreenPoint p) {
  // The tests that follow run in order of precedence: an open popup takes the press first, then a
  // pending ignored click, then the zoom rectangle. A press used up by one of them neither starts
  // a drag nor stops the inertia.
  if (mouse_input.basis_popup_shown) {
    mouse_input.basis_popup_shown = 0;
    if (mouse_panel_hooks.destroy_basis_popup) mouse_panel_hooks.destroy_basis_popup(window);
    return;
  }
  // A one-shot flag set when the mode menu is opened. It is cleared by the press it swallows, so
  // the press after that works normally.
  if (ignore_next_click) {
    ignore_next_click = 0;
    return;
  }
  if (mouse_input.zoom_rect_mode) return;  // the zoom rectangle is the key handling's
  // Stored before the panel test, so the cursor point is updated even for a press that goes no
  // further.
  view_state.cursor_point = p;
  if (InPanel(p)) return;
  // A click stops the inertial rotation and light.
  EndTimerMode(window, TIMER_INERTIAL_ROTATION);
  EndTimerMode(window, TIMER_INERTIAL_LIGHT);
  Log("end-timer");
  if (work_state == WORK_NONE) return;
  // The message's button bit alone is not enough: the matching press must also have been recorded
  // in mouse_input. A right button that went down without passing through RightDown does not turn
  // this press into a pan.
  const int right = (wparam & BUTTON_RIGHT) != 0 && mouse_input.right_button_down;
  const int ctrl = (wparam & BUTTON_CONTROL) != 0 && mouse_input.ctrl_key_down;
  // Picks the drag kind from the held keys. With move_on_rbutton_down set, right gives pan, Ctrl
  // gives zoom and neither gives rotate, whatever the mode was. With it off, right and no key both
  // keep the current mode, and Ctrl still gives zoom.
  if (IsViewMode(mouse_mode)) {
    if (right) {
      if (settings.move_on_rbutton_down) mouse_mode = MOUSE_PAN;
    } else if (ctrl) {
      mouse_mode = MOUSE_ZOOM;
    } else if (settings.move_on_rbutton_down) {
      mouse_mode = MOUSE_ROTATE;
    }
  }
  switch (mouse_mode) {
    case MOUSE_ROTATE:
    case MOUSE_ZOOM:
    case MOUSE_PAN: {
      SetCursorShape(MouseModeCursor(mouse_mode));
      // In box mode the outline appears at the press itself, before the first move draws a frame.
      if (BoxOn()) {
        DrawOverArea(window, [](Surface& dc) { DrawWorkOutline(dc); });
        Log("outline");
      }
      // A stale step of an earlier drag must not make this click spin.
      view_drag.drag_step = 0;
      view_drag.view_drag_active = 1;
      break;
    }
    case MOUSE_LIGHT:
      SetCursorShape(MouseModeCursor(MOUSE_LIGHT));
      DrawOverArea(window, [](Surface& dc) { DrawLightArrow(dc, 1); });
      Log("light:wide");
      view_drag.drag_step = 0;
      view_drag.light_drag_active = 1;
      break;
    case MOUSE_MEASURE:
      // Set before the pick so that moves with the button held go on picking, which MouseMove does
      // for as long as this flag is set.
      mouse_input.measure_drag = 1;
      PickMeasurePoint(window, MOUSE_MEASURE, p);
      Log("pick");
      break;
    case MOUSE_WATCH_FINAL:
    case MOUSE_WATCH_ANY:
      // Remembers which watch rule the held button started with, 1 for the final rule and 2 for
      // the other. While it is nonzero a right press flips the rule instead of opening a menu.
      mouse_input.watch_pick_mode = mouse_mode == MOUSE_WATCH_FINAL ? 1 : 2;
      PickMeasurePoint(window, mouse_mode, p);
      Log("pick");
      break;
    case MOUSE_BRUSH:
      view_drag.brush_drag = 1;
      PaintStrokeAtCursor(window, MOUSE_BRUSH, settings.brush_width, p);
      Log("stroke");
      break;
    case MOUSE_HERA:
      PaintStrokeAtCursor(window, MOUSE_HERA, settings.hera_width, p);
      view_drag.hera_drag = 1;
      Log("stroke");
      break;
    default:
      break;
  }
}

// Ends whatever the left button started. View and light drags return early because they have their
// own finish, which may go on as inertia; the remaining strokes share the cleanup below.
void LeftUp(WindowId window) {
  // Cleared before the early returns, so a right press after the release can no longer flip the
  // watch rule.
  mouse_input.watch_pick_mode = 0;
  if (mouse_input.zoom_rect_mode) return;
  const int64_t now = GetClockMs();
  if (view_drag.view_drag_active) {
    // The finish gets the release time and the box setting and reports whether the view keeps
    // spinning. The mode goes back to rotate even when the drag ended as a zoom or pan.
    const int spin = FinishViewDrag(window, now, BoxOn());
    mouse_mode = MOUSE_ROTATE;
    Log(spin ? "release:spin" : "release");
    return;
  }
  if (view_drag.light_drag_active) {
    const int spin = FinishLightDrag(window, now);
    mouse_mode = MOUSE_LIGHT;
    Log(spin ? "release:spin" : "release");
    return;
  }
  // Hand tools, painting, measuring: the stroke ends.
  PickedPoints& pp = picked_points;
  // Marks the end of the stroke on the last picked point. The count is tested because the index
  // count - 1 would be -1 on an empty list.
  if (pp.flags && pp.count > 0) pp.flags[pp.count - 1] = 0;
  if (settings.sound_on) {
    // The first flag that is set chooses the sound. A release after plain measuring finds none, so
    // sounds already playing are left alone.
    const char* sound = mouse_input.welding_drag   ? "weldoku.wav"
                        : mouse_input.grinder_drag ? "grindoff.wav"
                        : mouse_input.paper_drag   ? "paperoku.wav"
                        : view_drag.brush_drag     ? "kanoku.wav"
                        : view_drag.hera_drag      ? "heraoku.wav"
                                                   : nullptr;
    if (sound) {
      StopSounds();
      PlaySoundFile(sound, SOUND_ASYNC);
    }
  }
  // The flags are cleared after the sound choice, which still needs them.
  mouse_input.measure_drag = mouse_input.welding_drag = mouse_input.grinder_drag = mouse_input.paper_drag = 0;
  view_drag.brush_drag = view_drag.hera_drag = 0;
  grinder_level = GRINDER_LEVEL_UNSET;
  SetModeCursor();
  Log("release");
}

void MouseMove(WindowId window, uint64_t wparam, ScreenPoint p) {
  if (mouse_input.zoom_rect_mode) return;
  if (view_drag.view_drag_active) {
    // A move without the left button bit does not turn the view; it just puts the mode back to
    // rotate.
    if ((wparam & BUTTON_LEFT) == 0) {
      mouse_mode = MOUSE_ROTATE;
      return;
    }
    const int right = (wparam & BUTTON_RIGHT) != 0 && mouse_input.right_button_down;
    const int ctrl = (wparam & BUTTON_CONTROL) != 0;
    const int rdown = settings.move_on_rbutton_down;
    // The keys are read again at each move, so the drag kind can change midway. With
    // move_on_rbutton_down off, Ctrl turns rotate into zoom and letting go turns zoom back into
    // rotate, but a pan stays a pan, because there RightDown toggles it and this code must not
    // undo that.
    if (right) {
      if (rdown) mouse_mode = MOUSE_PAN;
    } else if (ctrl) {
      if (rdown || mouse_mode == MOUSE_ROTATE) mouse_mode = MOUSE_ZOOM;
    } else if (rdown || mouse_mode == MOUSE_ZOOM) {
      mouse_mode = MOUSE_ROTATE;
    }
    const int changed = DragView(window, mouse_mode, p);
    ShowDragMove(window, changed);
    SetCursorShape(MouseModeCursor(mouse_mode));
    return;
  }
  // The light drag paints a frame for each move and skips the key tests above, so Ctrl or the
  // right button does not alter it.
  if (view_drag.light_drag_active) {
    DragLightDirection(window, p);
    DrawDragFrame(window, 0, 1);
    Log("frame:light");
    return;
  }
  if (mouse_input.measure_drag) {
    PickMeasurePoint(window, MOUSE_MEASURE, p);
    Log("pick");
    return;
  }
  // The brush is tested first, so its mode and width win if both flags were set.
  if (view_drag.brush_drag || view_drag.hera_drag) {
    PaintStrokeAtCursor(window, view_drag.brush_drag ? MOUSE_BRUSH : MOUSE_HERA,
                        view_drag.brush_drag ? settings.brush_width : settings.hera_width, p);
    if (settings.sound_on) StopSounds();
    Log("stroke");
  }
}

// ---- right button ------------------------------------------------------------------

void RightDown(WindowId window, ScreenPoint p) {
  MouseInteraction& m = mouse_input;
  // Handled before right_button_down is set, so the flip is not mistaken later for a held right
  // button. The mode, the height rule and the cursor change together to stay in step.
  if (m.watch_pick_mode) {
    // The held pick switches between the two watch rules.
    m.watch_pick_mode = m.watch_pick_mode == 1 ? 2 : 1;
    watch_final_height_only = m.watch_pick_mode == 1 ? 1 : 0;
    mouse_mode = m.watch_pick_mode == 1 ? MOUSE_WATCH_FINAL : MOUSE_WATCH_ANY;
    SetCursorShape(MouseModeCursor(mouse_mode));
    Log("watch-flip");
    return;
  }
  m.right_button_down = 1;
  if (view_drag.view_drag_active) {
    // With the setting on, the pan lasts while the button is held, and RightUp ends it. With it
    // off, each press toggles: rotate becomes pan, and pan or zoom becomes rotate.
    if (settings.move_on_rbutton_down) {
      if (IsViewMode(mouse_mode)) SetMode(MOUSE_PAN);
    } else {
      SetMode(mouse_mode == MOUSE_ROTATE ? MOUSE_PAN : MOUSE_ROTATE);
    }
    return;
  }
  if (view_drag.light_drag_active) return;
  if (m.basis_popup_shown) {
    m.basis_popup_shown = 0;
    if (mouse_panel_hooks.destroy_basis_popup) mouse_panel_hooks.destroy_basis_popup(window);
  }
  view_state.cursor_point = p;
  const ScreenPoint& o = work_origin_screen_point;
  // Nearness to the work origin is the sum of both distances, not a circle: offsets of 12 and 7
  // give 19 and open the popup, 12 and 8 give 20 and do not. This runs before the panel test and
  // returns even without a workpiece, so the mode menu does not open near the origin.
  if (std::abs(p.x - o.x) + std::abs(p.y - o.y) < 20) {
    if (work_state != WORK_NONE && mouse_panel_hooks.show_basis_popup) {
      mouse_panel_hooks.show_basis_popup(window, p);
      m.basis_popup_shown = 1;
      Log("basis-popup");
    }
    return;
  }
  if (InPanel(p)) return;
  // A menu is about to take the mouse, so running strokes are dropped here rather than left to a
  // release that may not arrive.
  m.measure_drag = m.welding_drag = m.grinder_drag = m.paper_drag = m.watch_pick_mode = 0;
  view_drag.brush_drag = view_drag.hera_drag = 0;
  // The next left press is swallowed only when a menu is there to take it.
  if (mouse_panel_hooks.track_mode_popup) {
    ignore_next_click = 1;
    mouse_panel_hooks.track_mode_popup(window, p);
    Log("popup");
  }
}

// The popup lives as long as the right button is held. Its release closes it and does nothing
// else.
void RightUp(WindowId window) {
  MouseInteraction& m = mouse_input;
  m.right_button_down = 0;
  if (m.basis_popup_shown) {
    m.basis_popup_shown = 0;
    if (mouse_panel_hooks.destroy_basis_popup) mouse_panel_hooks.destroy_basis_popup(window);
    return;
  }
  // During a drag the release falls back to what the remaining keys mean: zoom while Ctrl is down,
  // otherwise rotate if move_on_rbutton_down is set. With the setting off the mode toggled by the
  // press is kept.
  if (view_drag.view_drag_active) {
    if (m.ctrl_key_down) SetMode(MOUSE_ZOOM);
    else if (settings.move_on_rbutton_down) SetMode(MOUSE_ROTATE);
  } else if (settings.move_on_rbutton_down && IsViewMode(mouse_mode)) {
    mouse_mode = MOUSE_ROTATE;
  }
}

void Wheel(WindowId window, uint64_t wparam) {
  const int32_t d = WheelDelta(wparam);
  // Small movements of fine wheels still count as one step, and larger ones are cut to whole
  // notches. With a WHEEL_DELTA of 120, 40 and 120 give 1, 300 gives 2 and -240 gives -2.
  int32_t notches = std::abs(d) <= WHEEL_DELTA ? (d > 0 ? 1 : -1) : d / WHEEL_DELTA;
  if (settings.wheel_zoom_reverse) notches = -notches;
  if (work_state == WORK_NONE) return;
  ZoomByWheel(window, notches);
  // With the box the wheel draws an outline frame and renews last_wheel_time at each step. The
  // settle timer is armed just once, so a fast series of steps shares one timer.
  if (BoxOn()) {
    DrawDragFrame(window, 1, -1);
    view_drag.last_wheel_time = GetClockMs();
    if (!IsTimerArmed(window, TIMER_WHEEL_SETTLE)) {
      SetWindowTimer(window, TIMER_WHEEL_SETTLE, VIEW_WHEEL_PERIOD_MS);
      view_drag.wheel_zoom_active = 1;
    }
    Log("wheel:frame");
  } else {
    // Without the box the time is taken by the step that arms the timer; steps arriving while it
    // runs leave it unchanged.
    if (!IsTimerArmed(window, TIMER_WHEEL_SETTLE)) {
      view_drag.wheel_zoom_active = 1;
      view_drag.last_wheel_time = GetClockMs();
      SetWindowTimer(window, TIMER_WHEEL_SETTLE, VIEW_WHEEL_PERIOD_MS);
    }
    Log("wheel");
  }
}

int LastMeasuredZHook(double* z) { return LastMeasuredZ(z); }

// The status panel's presses and the end of its jog.
int PanelMouse(WindowId window, uint32_t kind, uint64_t, int64_t lparam) {
  const ScreenPoint p = PointOf(lparam);
  if (kind == MSG_LBUTTON_DOWN || kind == MSG_LBUTTON_DBLCLK) return HandleStatusPanelPress(window, p.x, p.y);
  if (kind == MSG_LBUTTON_UP) return HandleStatusPanelRelease(window);
  return 0;
}

void PanelTimer(WindowId window, uint32_t) { HandleJogTimer(window); }

// The Ctrl key alone, while no key handling is installed.
void ControlKeyOnly(WindowId window, uint32_t kind, uint64_t wparam, int64_t) {
  if (wparam != KEY_CONTROL) return;
  if (kind == MSG_KEY_DOWN) HandleControlKey(window, 1);
  else if (kind == MSG_KEY_UP) HandleControlKey(window, 0);
}

}  // namespace

int32_t MouseModeCursor(int32_t mode) {
  switch (mode) {
    case MOUSE_ROTATE: return gdi_objects.view_cursor;
    case MOUSE_ZOOM: return CursorShapeForResource(ZOOM_CURSOR_RESOURCE);
    case MOUSE_PAN: return CursorShapeForResource(PAN_CURSOR_RESOURCE);
    case MOUSE_LIGHT: return CursorShapeForResource(LIGHT_CURSOR_RESOURCE);
    // The hand tools, measuring, painting and watching share this one cursor, so a new mode needs
    // a case just when it should look different.
    default: return gdi_objects.mode_cursor;
  }
}

// Ctrl going down is ignored in light mode, but going up clears the flag in any mode, so it cannot
// stay set. During a drag the mode and cursor switch at once instead of waiting for the next move.
void HandleControlKey(WindowId, int32_t down) {
  if (down) {
    if (mouse_mode == MOUSE_LIGHT) return;
    mouse_input.ctrl_key_down = 1;
    if (view_drag.view_drag_active && mouse_mode == MOUSE_ROTATE) SetMode(MOUSE_ZOOM);
    return;
  }
  mouse_input.ctrl_key_down = 0;
  if (view_drag.view_drag_active) {
    if (mouse_mode == MOUSE_ZOOM) SetMode(MOUSE_ROTATE);
  } else if (mouse_mode == MOUSE_ZOOM || mouse_mode == MOUSE_PAN) {
    mouse_mode = MOUSE_ROTATE;
  }
}

void HandleViewMouse(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  // A batch run without display has no view to act on, so mouse messages end here.
  if (command_line.batch_no_display) return;
  const ScreenPoint p = PointOf(lparam);
  switch (kind) {
    // A second quick press arrives as a double click in place of a press. Treating both alike lets
    // rapid clicks start drags and picks.
    case MSG_LBUTTON_DOWN:
    case MSG_LBUTTON_DBLCLK:
      LeftDown(window, wparam, p);
      return;
    case MSG_LBUTTON_UP:
      LeftUp(window);
      return;
    case MSG_MOUSE_MOVE:
      MouseMove(window, wparam, p);
      return;
    case MSG_RBUTTON_DOWN:
      RightDown(window, p);
      return;
    case MSG_RBUTTON_UP:
      RightUp(window);
      return;
    case MSG_MOUSE_WHEEL:
      Wheel(window, wparam);
      return;
    default:
      return;
  }
}

void HandleViewTimer(WindowId window, uint32_t timer) {
  switch (timer) {
    case TIMER_INERTIAL_ROTATION:
      HandleInertialRotationTimer(window);
      return;
    case TIMER_INERTIAL_LIGHT:
      HandleInertialLightTimer(window);
      return;
    case TIMER_WHEEL_SETTLE:
      HandleWheelSettleTimer(window, BoxOn());
      return;
    default:
      return;
  }
}

// Offers the message to the status panel, then to the tool modes, and last to the view handlers.
// The order decides who owns a press that more than one of them could use.
void DispatchMainWindowMouse(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  const MousePanelHooks& h = mouse_panel_hooks;
  if (h.panel_mouse) {
    const ScreenPoint p = PointOf(lparam);
    // The panel gets a press only if nothing is waiting to consume it. An ignored click, an open
    // popup or an armed zoom rectangle must see the press even when it lands on the panel.
    if ((kind == MSG_LBUTTON_DOWN || kind == MSG_LBUTTON_DBLCLK) && InPanel(p) && !ignore_next_click &&
        !mouse_input.basis_popup_shown && !mouse_input.zoom_rect_mode) {
      view_state.cursor_point = p;
      h.panel_mouse(window, kind, wparam, lparam);
      return;
    }
    // Releases are offered wherever they occur, since a jog box may be let go outside the panel.
    // During a view or light drag they are withheld, so LeftUp can finish the drag.
    if (kind == MSG_LBUTTON_UP && !view_drag.view_drag_active && !view_drag.light_drag_active &&
        h.panel_mouse(window, kind, wparam, lparam))
      return;
  }
  // The zoom rectangle, the hand tools and the model measure.
  if (!command_line.batch_no_display && HandleToolModeMouse(window, kind, wparam, lparam)) return;
  HandleViewMouse(window, kind, wparam, lparam);
}

void DispatchMainWindowTimer(WindowId window, uint32_t timer) {
  // The jog timer stops here even with no panel hook, so it does not reach the view's timers.
  if (timer == TIMER_JOG) {
    if (mouse_panel_hooks.panel_timer) mouse_panel_hooks.panel_timer(window, timer);
    return;
  }
  HandleViewTimer(window, timer);
}

void InstallMouseInputHooks() {
  main_window_hooks.handle_mouse = DispatchMainWindowMouse;
  main_window_hooks.handle_timer = DispatchMainWindowTimer;
  // An existing key handler is kept, so this stand-by takes effect just when no other one was
  // installed before this call.
  if (!main_window_hooks.handle_key) main_window_hooks.handle_key = ControlKeyOnly;
  gdi_hooks.last_measured_z = LastMeasuredZHook;
  mouse_panel_hooks.panel_mouse = PanelMouse;
  mouse_panel_hooks.panel_timer = PanelTimer;
}
