// The main window's mouse handling of the view modes (rotate 11, zoom 12,
// pan 13, light 14), measuring (1), the watched node (8, 9) and the paint
// brush and hera (6, 7): presses, releases, moves and the wheel, the
// "MOVE SWITCH" transitions, the inertia and wheel timers (2, 3, 4), and
// the dispatcher that shares main_window_hooks.handle_mouse and
// handle_timer with the status panel.
//
// The status panel takes left presses at x < 140 or y < 15, left releases
// while no view or light drag is going on (when it says it took them: a held
// jog box) and timer 1, through `mouse_panel_hooks`, which
// InstallMouseInputHooks points at HandleStatusPanelPress,
// HandleStatusPanelRelease and HandleJogTimer; everything else comes here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/types_view.h"
#include "platform/message_core.h"

// Interaction state of the mouse handling (the drag state that the view
// operations share is display/view_mouse.h's view_drag).
struct MouseInteraction {
  int32_t zoom_rect_mode = 0;      // the Z key armed the zoom rectangle
  int32_t zoom_rect_dragging = 0;
  int32_t zoom_rect[4] = {0, 0, 0, 0};
  int32_t measure_drag = 0;        // mode 1 button held
  int32_t watch_pick_mode = 0;     // 1 / 2 while the button is held in mode 8 / 9
  int32_t welding_drag = 0, grinder_drag = 0, paper_drag = 0;
  int32_t right_button_down = 0;
  int32_t ctrl_key_down = 0;       // set and cleared by the Ctrl key's down and up
  int32_t basis_popup_shown = 0;
};
extern MouseInteraction mouse_input;

// The status panel's share of the mouse and timer messages, and the parts
// of the right button that the key and menu handling bring. Empty entries:
// the message is not theirs.
struct MousePanelHooks {
  // A left press in the panel, or a left release outside a drag: returns 1
  // when the panel took it.
  int (*panel_mouse)(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) = nullptr;
  void (*panel_timer)(WindowId window, uint32_t timer) = nullptr;  // timer 1 (jog repeat)
  // The mode popup menu tracked at a client point (the right button).
  void (*track_mode_popup)(WindowId window, ScreenPoint at) = nullptr;
  // The work-offset popup near the work triad: shown at a client point, or
  // destroyed.
  void (*show_basis_popup)(WindowId window, ScreenPoint at) = nullptr;
  void (*destroy_basis_popup)(WindowId window) = nullptr;
};
extern MousePanelHooks mouse_panel_hooks;

// The view's handlers (mouse messages with their Windows arguments; the
// wheel's lparam is in screen coordinates and unused).
void HandleViewMouse(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);
void HandleViewTimer(WindowId window, uint32_t timer);
// The Ctrl key went down or up (the key handling calls this for VK_CONTROL).
void HandleControlKey(WindowId window, int32_t down);

// What main_window_hooks.handle_mouse and handle_timer point at.
void DispatchMainWindowMouse(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);
void DispatchMainWindowTimer(WindowId window, uint32_t timer);

// The cursor shape of a mouse mode (resource cursors; 238 the view cursor,
// 258 the other modes'; the drags show their own).
int32_t MouseModeCursor(int32_t mode);

// Every action taken, in order ("project", "frame:outline", "pick", ...),
// while `mouse_action_log_on` is set (tests).
extern int32_t mouse_action_log_on;
extern std::vector<std::string> mouse_action_log;

// Fills main_window_hooks.handle_mouse, handle_timer (after the status
// panel's own entries, which it replaces), handle_key for Ctrl while no key
// handling is installed, the panel's share and gdi_hooks.last_measured_z.
void InstallMouseInputHooks();
