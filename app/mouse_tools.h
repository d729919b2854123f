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

struct ToolMouseState {
  int32_t zoom_rect_mode = 0;      // the Z key armed the zoom rectangle
  int32_t zoom_rect_dragging = 0;  // its first corner has been pressed
  int32_t zoom_rect[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 (client)
  int32_t welding_drag = 0, grinder_drag = 0, paper_drag = 0;
  WindowId basis_popup_window = NO_WINDOW;
  int32_t basis_popup_shown = 0;
};
extern ToolMouseState tool_mouse;

// The Z key: the rectangle armed, the palette and the tool magazine window
// hidden meanwhile, the rectangle cursor.
void ArmZoomRectangle(WindowId window);

// A main-window mouse message (MSG_LBUTTON_DOWN, MSG_LBUTTON_UP,
// MSG_MOUSE_MOVE, MSG_RBUTTON_DOWN, MSG_RBUTTON_UP with Windows arguments):
// 1 when it was the zoom rectangle's, a hand tool's (modes 2-4), the model
// measure's (mode 5) or a press on a shown basis-point popup, else 0.
int HandleToolModeMouse(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);

// The right button outside a drag: within 20 pixels (|dx| + |dy|) of the
// work origin's screen position the basis-point popup, elsewhere in the
// drawing area the mode menu. `at` is the cursor (client).
void HandleRightClickMenus(WindowId window, ScreenPoint at);
// The basis-point popup at a client point (with a workpiece), and its end.
void ShowBasisPointPopup(WindowId window, ScreenPoint at);
void DestroyBasisPointPopup();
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

// Fills main_window_hooks.create_palette_window and the hand tools' reset.
void InstallMouseToolHooks();
