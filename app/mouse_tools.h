// The mouse in the hand-tool modes (2 welding, 3 grinder, 4 sand paper),
// the model measure with its NC search (5), the zoom rectangle the Z key
// arms, the mode popup menu and the control-basis-point popup (dialog 225).
//
// The mouse dispatcher hands each main-window mouse message to
// HandleToolModeMouse first; a message it did not take goes on to the view
// modes.
#pragma once

#include <cstdint>
#include <string>

#include "common/types_view.h"
#include "platform/message_core.h"

// The zoom rectangle's and the hand tools' flags are the mouse handling's
// (mouse_input, app/mouse_input.h); the popup's window is kept here.
struct ToolMouseState {
  WindowId basis_popup_window = NO_WINDOW;
};
extern ToolMouseState tool_mouse;

// The Z key: the rectangle armed, the palette and the tool magazine window
// hidden meanwhile, the rectangle cursor.
void ArmZoomRectangle(WindowId window);

// A main-window mouse message (MSG_LBUTTON_DOWN, MSG_LBUTTON_UP,
// MSG_MOUSE_MOVE with Windows arguments), asked before the view modes: 1
// when it was a press on a shown basis-point popup, the press
// `ignore_next_click` spares, the zoom rectangle's, or a hand tool's (modes
// 2-4) or the model measure's (mode 5) in the drawing area; else 0.
int HandleToolModeMouse(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);

// The basis-point popup at a client point (with a workpiece), and its end.
void ShowBasisPointPopup(WindowId window, ScreenPoint at);
void DestroyBasisPointPopup(WindowId window = NO_WINDOW);
// The mode menu at a client point: tracked, its choice posted as a command.
void TrackModePopupMenu(WindowId window, ScreenPoint at);

// The last model measure of mode 5 (code as MeasureToModel's).
struct ModelMeasureResult {
  int32_t code = 1;
  float difference = 0, distance = 0;
  double model_point[3] = {0, 0, 0}, nearest_point[3] = {0, 0, 0};
};
extern ModelMeasureResult model_measure_result;

// The NC search of mode 5 for the node just picked: the line that last cut
// it shown in the status line (kind 6), or kind 1 / 4. The run's own
// reading stream is never touched.
void SearchNcLineOfPick(WindowId window);
// Line n (1-based) of the text file `path` without its line end: 1 with
// *line set, 0 when the file cannot be opened or is shorter.
int ReadNcLine(const std::string& cp932_path, int32_t n, std::string* line, uint64_t* offset);

// The command palette (dialog 226) and the basis-point popup (225).
int64_t HandleCommandPaletteDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleControlBasisPointDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);

// The palette made (modeless, over `owner`) and shown when `shown`.
void CreatePaletteWindow(WindowId owner, int32_t shown);

// Fills main_window_hooks.create_palette_window and the mouse handling's
// popup entries (mouse_panel_hooks).
void InstallMouseToolHooks();
