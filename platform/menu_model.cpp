// The menu model: menus are kept in a table addressed by handle; items are
// counted by position with separators included.
#include "platform/menu_model.h"

#include <unordered_map>

// Keeps menus as flat records joined by handles: an item that opens another menu stores that
// menu's handle, so a tree is walked by table lookups. Calls reach an item by position through
// ItemAt, or by command id through FindRec, which yields an owner and position for ItemAt to
// resolve. Successful edits raise menu_revision. A separate table maps a window to the handle of
// its bar, which is checked against the menu table when read.
uint64_t menu_revision = 0;

namespace {
struct MenuRecord {
  std::vector<MenuItem> items;
};
std::unordered_map<MenuHandle, MenuRecord> menus;
std::unordered_map<WindowId, MenuHandle> window_menu_bars;
// Starts at 1 because 0 is NO_MENU. The counter only goes up, so a destroyed menu's handle is not
// handed to the next menu created.
MenuHandle next_menu = 1;

MenuRecord* Find(MenuHandle h) {
  auto it = menus.find(h);
  return it == menus.end() ? nullptr : &it->second;
}

// The result points into the menu's item vector, so inserting or deleting items there can leave it
// dangling; use it at once.
MenuItem* ItemAt(MenuHandle h, int32_t pos) {
  MenuRecord* m = Find(h);
  if (!m || pos < 0 || pos >= static_cast<int32_t>(m->items.size())) return nullptr;
  return &m->items[pos];
}

// Guards against a menu reachable from itself (a caller error) when searching.
int FindRec(MenuHandle h, int32_t id, MenuHandle* owner, int32_t* position, int depth) {
  if (depth > 32) return 0;
  MenuRecord* m = Find(h);
  if (!m) return 0;
  // The items of this menu are tested before a submenu is entered, so an id present both here and
  // deeper resolves to the one here. Id 0 never matches.
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (!it.separator && it.id == id && it.id != 0) {
      if (owner) *owner = h;
      if (position) *position = static_cast<int32_t>(i);
      return 1;
    }
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].submenu != NO_MENU && FindRec(m->items[i].submenu, id, owner, position, depth + 1)) return 1;
  }
  return 0;
}

void DestroyRec(MenuHandle h, int depth) {
  if (depth > 32) return;
  MenuRecord* m = Find(h);
  if (!m) return;
  // Child handles are copied out first, because the erase destroys the items that hold them.
  // Erasing before descending also ends a loop of menus, as a second visit finds no record.
  std::vector<MenuHandle> subs;
  for (const MenuItem& it : m->items)
    if (it.submenu != NO_MENU && it.submenu != h) subs.push_back(it.submenu);
  menus.erase(h);
  for (MenuHandle s : subs) DestroyRec(s, depth + 1);
}

// A non-zero value is stored as 1: passing 5 for a clear flag returns 0 and stores 1. The revision
// rises even when the state stays the same.
int SetFlag(MenuItem* it, int32_t MenuItem::*field, int32_t value) {
  if (!it) return -1;
  int prev = it->*field ? 1 : 0;
  it->*field = value ? 1 : 0;
  ++menu_revision;
  return prev;
}

MenuItem* ById(MenuHandle menu, int32_t id) {
  MenuHandle owner = NO_MENU;
  int32_t pos = -1;
  if (!FindRec(menu, id, &owner, &pos, 0)) return nullptr;
  return ItemAt(owner, pos);
}
}  // namespace

MenuHandle CreateMenuModel() {
  MenuHandle h = next_menu++;
  menus[h] = MenuRecord{};
  ++menu_revision;
  return h;
}

void DestroyMenuModel(MenuHandle menu) {
  DestroyRec(menu, 0);
  ++menu_revision;
}

int IsMenuModel(MenuHandle menu) { return Find(menu) ? 1 : 0; }

int InsertMenuItemAt(MenuHandle menu, int32_t position, const MenuItem& item) {
  MenuRecord* m = Find(menu);
  if (!m) return -1;
  // An item may not open the menu it sits in, and its submenu must already exist, so create the
  // submenu before attaching it.
  if (item.submenu != NO_MENU && (item.submenu == menu || !Find(item.submenu))) return -1;
  int32_t n = static_cast<int32_t>(m->items.size());
  // With three items, position 1 inserts before the second, while -1 or 7 becomes 3 and appends.
  if (position < 0 || position > n) position = n;
  m->items.insert(m->items.begin() + position, item);
  ++menu_revision;
  return position;
}

int AppendMenuItem(MenuHandle menu, int32_t id, std::string_view text) {
  MenuItem it;
  it.id = id;
  it.text = std::string(text);
  return InsertMenuItemAt(menu, -1, it);
}

int AppendMenuSeparator(MenuHandle menu) {
  MenuItem it;
  it.separator = 1;
  return InsertMenuItemAt(menu, -1, it);
}

int AppendSubmenu(MenuHandle menu, std::string_view text, MenuHandle submenu) {
  MenuItem it;
  it.text = std::string(text);
  it.submenu = submenu;
  return InsertMenuItemAt(menu, -1, it);
}

int DeleteMenuItemAt(MenuHandle menu, int32_t position) {
  MenuRecord* m = Find(menu);
  if (!m || position < 0 || position >= static_cast<int32_t>(m->items.size())) return 0;
  MenuHandle sub = m->items[position].submenu;
  m->items.erase(m->items.begin() + position);
  if (sub != NO_MENU) DestroyRec(sub, 0);
  ++menu_revision;
  return 1;
}

int GetMenuItemCount(MenuHandle menu) {
  MenuRecord* m = Find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

const MenuItem* GetMenuItemAt(MenuHandle menu, int32_t position) { return ItemAt(menu, position); }

MenuHandle GetSubmenuAt(MenuHandle menu, int32_t position) {
  MenuItem* it = ItemAt(menu, position);
  return it ? it->submenu : NO_MENU;
}

int FindMenuItem(MenuHandle menu, int32_t id, MenuHandle* owner, int32_t* position) {
  return FindRec(menu, id, owner, position, 0);
}

int CheckMenuItemById(MenuHandle menu, int32_t id, int32_t checked) {
  return SetFlag(ById(menu, id), &MenuItem::checked, checked);
}
int GreyMenuItemById(MenuHandle menu, int32_t id, int32_t greyed) {
  return SetFlag(ById(menu, id), &MenuItem::greyed, greyed);
}
int SetMenuItemTextById(MenuHandle menu, int32_t id, std::string_view text) {
  MenuItem* it = ById(menu, id);
  if (!it) return 0;
  it->text = std::string(text);
  ++menu_revision;
  return 1;
}
int CheckMenuItemAt(MenuHandle menu, int32_t position, int32_t checked) {
  return SetFlag(ItemAt(menu, position), &MenuItem::checked, checked);
}
int GreyMenuItemAt(MenuHandle menu, int32_t position, int32_t greyed) {
  return SetFlag(ItemAt(menu, position), &MenuItem::greyed, greyed);
}
int SetMenuItemTextAt(MenuHandle menu, int32_t position, std::string_view text) {
  MenuItem* it = ItemAt(menu, position);
  if (!it) return 0;
  it->text = std::string(text);
  ++menu_revision;
  return 1;
}
int IsMenuItemChecked(MenuHandle menu, int32_t id) {
  MenuItem* it = ById(menu, id);
  return it ? (it->checked ? 1 : 0) : -1;
}
int IsMenuItemGreyed(MenuHandle menu, int32_t id) {
  MenuItem* it = ById(menu, id);
  return it ? (it->greyed ? 1 : 0) : -1;
}

void SetWindowMenuBar(WindowId window, MenuHandle menu) {
  if (menu == NO_MENU) window_menu_bars.erase(window);
  else window_menu_bars[window] = menu;
  ++menu_revision;
}

// Destroying a menu leaves this table alone, so a bar whose menu is gone is reported here as
// NO_MENU.
MenuHandle GetWindowMenuBar(WindowId window) {
  auto it = window_menu_bars.find(window);
  return it == window_menu_bars.end() || !Find(it->second) ? NO_MENU : it->second;
}
