// The tool magazine window (dialog 214): a modeless window beside the main
// window that shows the current tool and the eleven pockets around the tool
// changer (display/tool_magazine.*). Its procedure lays out the picture,
// paints by magazine_paint_mode, turns the carousel by pocket clicks, the
// arrow boxes (timer 5), the wheel and "1-st", changes the tool at the
// changer outside a run, opens the tool file in the editor ("Editor") or
// reads another one ("Change"), and clears "VIEW_T" when closed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_core.h"

constexpr int32_t MAGAZINE_DIALOG_ID = 214;
constexpr int32_t MAGAZINE_SURFACE_ITEM = 1000;
constexpr int32_t MAGAZINE_BUTTON_EDITOR = 1015;
constexpr int32_t MAGAZINE_BUTTON_FIRST = 1016;
constexpr int32_t MAGAZINE_BUTTON_CHANGE = 1017;
constexpr uint32_t MAGAZINE_ARROW_TIMER = 5;
constexpr int32_t CMD_TOOL_MAGAZINE = 32816;
// The client area of the window: the pockets and arrow boxes follow it.
constexpr int32_t MAGAZINE_CLIENT_WIDTH = 720;
constexpr int32_t MAGAZINE_CLIENT_HEIGHT = 240;

// How the window paints next: 0 everything with the arrow boxes, 1 the tool
// and the magazine, 2 the magazine only (then back to 0).
extern int32_t magazine_paint_mode;

// The arrow boxes between the pocket rows (client coordinates).
struct MagazineArrowState {
  int32_t left_box[4] = {};   // "<<": left, top, right, bottom
  int32_t right_box[4] = {};  // ">>"
  int32_t held = 0;           // +1 ">>", -1 "<<", 0 none
  int32_t repeat_count = 0;
};
extern MagazineArrowState magazine_arrows;

struct ToolMagazineWindowHooks {
  // "Change": the open dialog for a tool file (file-dialog kind 0). 1 with
  // the chosen name (CP932) on OK, 0 on Cancel. Empty: the button does nothing.
  int (*choose_tool_file)(WindowId owner, std::string* cp932_path) = nullptr;
};
extern ToolMagazineWindowHooks tool_magazine_window_hooks;

// Makes the window (never without a display), places it at the main
// window's lower right corner left of the palette and stores its size.
void CreateToolMagazineWindow(WindowId owner);
void DestroyToolMagazineWindow();
// Paints the shown window now in `mode` (magazine_paint_mode).
void RepaintToolMagazine(int32_t mode);
int64_t HandleToolMagazineMessage(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);
// One step of the carousel (+1 or -1) with its wrap; repaints in mode 2.
void TurnCarousel(int32_t direction);
// Where the carousel wraps: highest_tool_no, kept inside the tool table.
int32_t CarouselWrapTool();

// Fills create_magazine_window, the repaint hooks of the runs, the
// interference log, the tool file and the display, and adds command 32816.
void InstallToolMagazineHooks();
