// The status panel as buttons: a left press on the panel or the status line
// is turned into a command, a frame switch, a stop mode, the resume or the
// abandon of a paused run, or a jog of the control point; the jog repeats on
// timer 1 while the box is held. Also the wiring of the panel's drawing into
// the run, the paint and the NC selection.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

// Services of other modules; an empty entry does nothing. The wiring puts
// the definition-file editor and the sync plug-in's calls in.
struct StatusPanelInputHooks {
  // The controller file in the definition-file editor.
  void (*open_controller_in_editor)(WindowId window) = nullptr;
  // The sync plug-in's GET (which writes the controller file back when the
  // partner asks) and PUT; the boxes are hit only while shown.
  int32_t (*sync_get)() = nullptr;
  int32_t (*sync_put)() = nullptr;
};
extern StatusPanelInputHooks status_panel_input_hooks;

// Command ids the panel posts.
enum PanelCommand : int32_t {
  CMD_PITCH_DIALOG = 138,
  CMD_CONTROL_POINT_DIALOG = 154,
  CMD_EDIT_NC_PROGRAM = 32813,
  CMD_D_OFFSET_DIALOG = 32841,
  CMD_H_OFFSET_DIALOG = 32842,
  CMD_STOP_MODE_BASE = 32853,  // + stop mode
  CMD_WORK_COORD_DIALOG = 32884,
};

// A left press at client (x, y). Returns 1 when the point lies on the panel
// (x < 140) or the status line (y < 15) and the press was taken here.
int HandleStatusPanelPress(WindowId window, int32_t x, int32_t y);
// A left release. Returns 1 when it ended a jog (timer 1 was running).
int HandleStatusPanelRelease(WindowId window);
// Timer 1: the jog repeat.
void HandleJogTimer(WindowId window);

// The main window's mouse and timer entries for what exists so far: panel
// presses and the jog's release and timer. The drawing area's mouse work is
// added beside them.
void HandleMainWindowMouse(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);
void HandleMainWindowTimer(WindowId window, uint32_t timer);

// Fills the run, display, selection and main-window hooks of the panel.
void InstallStatusPanelHooks();
