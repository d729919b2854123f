// The main window's keys: Ctrl's down and up, the view keys (presets, steps,
// fit, zoom, centre, perspective), the run, editor and display keys, the
// undo layer's backup and undo, the basic-model difference keys and the
// second copy of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/types_view.h"
#include "platform/message_core.h"

// 1 while Ctrl is down (its own down and up messages set and clear it);
// the mouse handling's flag.
extern int32_t& ctrl_key_down;
// The result of the last difference drawing: 0 shown, 1 no basic model to
// compare with, 2 positions, 3 sizes, 4 pitches differ.
extern int32_t difference_status;

// What the mouse handling brings (InstallKeyInputHooks fills them with the
// view modes' own); empty entries: no drag is ever going on.
struct KeyInputHooks {
  // 1 while a view or light drag is going on (then only Ctrl acts).
  int (*drag_in_progress)() = nullptr;
  // Ctrl went down (1) or up (0): the mouse handling turns a rotation into
  // a zoom and back.
  void (*control_key)(WindowId window, int32_t down) = nullptr;
};
extern KeyInputHooks key_input_hooks;

// MapVirtualKey's character of a virtual key: letters (upper case), digits
// (also from the keypad), '+', '-' and '@'; 0 for any other key.
uint32_t KeyCharacter(int32_t vk);

// W's test for a partial projection: the cursor lies more than half the
// drawing area's size over "EXPAND RATE" inside each edge, so the zoomed
// view shows only nodes that were visible before.
int CursorInsideZoomMargins(ScreenPoint cursor);

// MSG_KEY_DOWN and MSG_KEY_UP of the main window (MSG_CHAR is ignored).
void HandleMainWindowKey(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);

// The L, + and - keys ('L', '+', '-'): the basic-model difference shown,
// switched or hidden.
void HandleDifferenceKey(WindowId window, uint32_t character);
// The text of a difference_status of 1 to 4 in the current language ("" else).
std::string DifferenceStatusText(int32_t status);

// The argument vector of the second copy the X key starts: the program
// (settings_program_path, else /proc/self/exe) and "EXEC_OPTION" of
// "ExecSelf" split at blanks with double quotes grouping.
std::vector<std::string> SecondCopyArguments();

// Fills main_window_hooks.handle_key.
void InstallKeyInputHooks();
