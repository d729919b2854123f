// The menu model: a tree of items (id, CP932 text, checked, greyed,
// separator, column break, submenu). Positions count every item, separators
// included, because the code addresses items by position as the menus were
// laid out. The Qt back end mirrors the model; it never owns menu state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_core.h"

using MenuHandle = int32_t;  // 0: no menu
constexpr MenuHandle NO_MENU = 0;

struct MenuItem {
  int32_t id = 0;          // command id; 0 for separators and submenus without one
  std::string text;        // CP932, with '&' mnemonics and '\t' accelerator text
  int32_t checked = 0;
  int32_t greyed = 0;
  int32_t separator = 0;
  int32_t column_break = 0;  // starts a new column (menu-bar break)
  MenuHandle submenu = NO_MENU;
  int32_t bitmap = 0;        // bitmap resource id shown instead of text, 0 none
};

// Bumped on every change so a back end knows when to rebuild its mirror.
extern uint64_t menu_revision;

MenuHandle CreateMenuModel();
// Destroys the menu and every submenu under it.
void DestroyMenuModel(MenuHandle menu);
int IsMenuModel(MenuHandle menu);

// Appends; returns the new item's position, or -1.
int AppendMenuItem(MenuHandle menu, int32_t id, std::string_view text);
int AppendMenuSeparator(MenuHandle menu);
int AppendSubmenu(MenuHandle menu, std::string_view text, MenuHandle submenu);
// Inserts before `position` (at the end when position is -1 or past the end).
// Returns the position used, or -1.
int InsertMenuItemAt(MenuHandle menu, int32_t position, const MenuItem& item);
int DeleteMenuItemAt(MenuHandle menu, int32_t position);  // 1 or 0; a submenu is destroyed with it

int GetMenuItemCount(MenuHandle menu);             // -1 for no menu
const MenuItem* GetMenuItemAt(MenuHandle menu, int32_t position);  // null when out of range
MenuHandle GetSubmenuAt(MenuHandle menu, int32_t position);        // NO_MENU when none

// Finds an item by command id anywhere under `menu` (depth first). Returns 1
// with the owning menu and the position, else 0.
int FindMenuItem(MenuHandle menu, int32_t id, MenuHandle* owner, int32_t* position);

// By command id, searched under `menu`. Return the previous state (0/1), or
// -1 when the id is not there.
int CheckMenuItemById(MenuHandle menu, int32_t id, int32_t checked);
int GreyMenuItemById(MenuHandle menu, int32_t id, int32_t greyed);
int SetMenuItemTextById(MenuHandle menu, int32_t id, std::string_view text);  // 1 or 0
// By position in `menu`. Same returns.
int CheckMenuItemAt(MenuHandle menu, int32_t position, int32_t checked);
int GreyMenuItemAt(MenuHandle menu, int32_t position, int32_t greyed);
int SetMenuItemTextAt(MenuHandle menu, int32_t position, std::string_view text);

// 1 checked, 0 not, -1 missing.
int IsMenuItemChecked(MenuHandle menu, int32_t id);
int IsMenuItemGreyed(MenuHandle menu, int32_t id);

// The menu bar a window shows (NO_MENU: none). The back end mirrors it.
void SetWindowMenuBar(WindowId window, MenuHandle menu);
MenuHandle GetWindowMenuBar(WindowId window);
