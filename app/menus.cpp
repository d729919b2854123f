// Menu 109 in the menu model, the message file "kiruta.mes", the check marks
// and the enabling rules of the main menu.
#include "app/menus.h"
#include "app/plugins.h"

#include <cstring>

#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/nc_selection.h"
#include "app/run_control.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "platform/shell_helpers.h"
#include "workpiece/dmf_file.h"

std::string palette_title;
std::array<std::string, PALETTE_BUTTON_COUNT> palette_labels;
std::array<std::string, TOOL_PARAM_LABEL_COUNT> tool_param_labels;
std::FILE* message_file = nullptr;
int32_t nccom_enabled = 1;

namespace {

// ---- menu 109 as data ------------------------------------------------------------

enum MenuRowKind : int32_t { ROW_POPUP, ROW_ITEM, ROW_SEPARATOR, ROW_END };

struct MenuResourceRow {
  int32_t kind;
  int32_t id;
  const char* text;
  int32_t grayed;
};

#define MENU_POPUP(text) MenuResourceRow{ROW_POPUP, 0, text, 0}
#define MENU_ITEM(id) MenuResourceRow{ROW_ITEM, id, nullptr, 0}
#define MENU_ITEM_GRAYED(id) MenuResourceRow{ROW_ITEM, id, nullptr, 1}
#define MENU_SEP MenuResourceRow{ROW_SEPARATOR, 0, nullptr, 0}
#define MENU_END MenuResourceRow{ROW_END, 0, nullptr, 0}
constexpr MenuResourceRow MENU_109[] = {
#include "resources/main_menu_109.inc"
};
#undef MENU_POPUP
#undef MENU_ITEM
#undef MENU_ITEM_GRAYED
#undef MENU_SEP
#undef MENU_END

constexpr const char* JAPANESE_PALETTE_TITLE = "メニュー";
constexpr const char* JAPANESE_PALETTE_LABELS[PALETTE_BUTTON_COUNT] = {
    "初期(&R)", "最大(&F)", "ｽﾞｰﾑ(&Z)", "拡大(&W)", "縮小(&S)", "第１(&1)", "第２(&2)",
    "第３(&3)", "第４(&4)", "-15 (&5)", "+15 (&6)", "後ろ(&7)", " XZ (&8)", " YZ (&9)",
    " XY (&0)", "上側(&U)", "下側(&D)", "描画(&P)", "戻す(&C)", "保存(&B)",
};
constexpr const char* JAPANESE_TOOL_PARAM_LABELS[TOOL_PARAM_LABEL_COUNT] = {
    "直径", "角Ｒ", "Ｅ幅", "Ｆ高", "底角", "側角", "有効", "突出", "TopR", "Cp-w",
    "首下", "Tp-L", "Ｓ径", "ARad", "BRad", "Aang", "Bang", "内高", "上径",
};
// The English labels the message file brings; "TopR", "Cp-w", "ARad",
// "BRad", "Aang", "Bang" and "内高" have none.
struct ToolLabelSwap {
  const char* japanese;
  const char* english;
};
constexpr ToolLabelSwap ENGLISH_TOOL_PARAM_LABELS[] = {
    {"直径", "Dia "}, {"角Ｒ", "C-r "}, {"Ｅ幅", "E-w "}, {"Ｆ高", "F-h "}, {"底角", "BotA"}, {"側角", "SidA"},
    {"有効", " H  "}, {"突出", "Len "}, {"首下", " Lu "}, {"Tp-L", " Lt "}, {"Ｓ径", " Ds "}, {"上径", " Du "},
};

constexpr const char* MESSAGE_FILE_NAME = "kiruta.mes";

// Bytes of a palette label's text part (the mnemonic follows).
constexpr size_t PALETTE_TEXT_BYTES = 4;
constexpr int32_t PALETTE_LINE_COUNT = 1 + PALETTE_BUTTON_COUNT;

// Positions of the plug-in items (Part of the plug-in interface).
constexpr int32_t SIMULATION_ITEM_POSITION = 6;
constexpr int32_t MODIFIER_ITEM_POSITION = 13;
constexpr int32_t CMD_MODIFIER_FIRST = 32911;
constexpr int32_t CMD_SIMULATION_FIRST = 32941;
constexpr int32_t CMD_NCCOM_SWITCH = 32931;

// What a run greys: the items at the fixed positions of the menus without
// plug-in items, named by id so that inserted items shift nothing.
constexpr int32_t GREYED_WHILE_RUNNING[] = {
    32771, 32772, 32773,                       // NC menu, positions 0-2
    32784, 32850, 32785, 32787,                // workpiece menu, 0-3
    32895, 32826, 32827, 32788, 32817,         // workpiece menu, 7-12 (7 is a separator)
    32841,                                     // machining menu, 19
};

MenuHandle Popup(MenuHandle menu, int32_t position) { return GetSubmenuAt(menu, position); }

void Check(MenuHandle menu, int32_t id, int on) { CheckMenuItemById(menu, id, on ? 1 : 0); }

// All members of a radio group unchecked, then `on` checked (none when 0).
void CheckRadio(MenuHandle menu, std::initializer_list<int32_t> ids, int32_t on) {
  for (int32_t id : ids) Check(menu, id, 0);
  if (on) Check(menu, on, 1);
}

void SetFileMenusGreyed(MenuHandle menu, int32_t greyed) {
  for (int32_t id : GREYED_WHILE_RUNNING) GreyMenuItemById(menu, id, greyed);
  for (int32_t i = 0; i < 3; ++i) GreyMenuItemById(menu, CMD_MODIFIER_FIRST + i, greyed);
  GreyMenuItemAt(menu, POPUP_DEFINITION_FILES, greyed);
}

// Texts of one popup's items from the message file, nested popups included:
// a popup's own text by position, then its items; other items by id.
void ReadPopupTexts(MenuHandle top, MenuHandle popup, int depth) {
  if (depth > 8) return;
  const int32_t n = GetMenuItemCount(popup);
  for (int32_t j = 0; j < n; ++j) {
    const MenuItem* it = GetMenuItemAt(popup, j);
    if (!it || it->separator) continue;
    if (it->submenu != NO_MENU) {
      const MenuHandle sub = it->submenu;
      SetMenuTextByPosition(popup, j);
      ReadPopupTexts(top, sub, depth + 1);
    } else if (it->id != 0) {
      SetMenuTextById(top, it->id);
    }
  }
}

// The palette title and the 20 labels: lines that begin with a line end or
// "#" are skipped. A label line gives the first four bytes; a shorter one is
// padded with blanks, so the mnemonic after them stays where it was.
void ReadPaletteLabels() {
  std::string line;
  for (int32_t k = 0; k < PALETTE_LINE_COUNT;) {
    if (!ReadMessageLine(&line)) return;
    if (line.empty() || line[0] == '\r' || line[0] == '#') continue;
    if (k == 0) {
      palette_title = line;
    } else {
      std::string& label = palette_labels[static_cast<size_t>(k - 1)];
      std::string text = line.substr(0, Cp932SafeCutLength(line, PALETTE_TEXT_BYTES));
      text.resize(PALETTE_TEXT_BYTES, ' ');
      const std::string mnemonic = label.size() > PALETTE_TEXT_BYTES ? label.substr(PALETTE_TEXT_BYTES) : "";
      label = text + mnemonic;
    }
    ++k;
  }
}

void UseEnglishToolParamLabels() {
  for (std::string& label : tool_param_labels)
    for (const ToolLabelSwap& s : ENGLISH_TOOL_PARAM_LABELS)
      if (label == s.japanese) {
        label = s.english;
        break;
      }
}

// ---- hooks --------------------------------------------------------------------

void LoadMessageFileHook() { LoadMessageFile(main_menu); }
void UpdateMenuChecksHook() { UpdateMenuChecks(main_menu); }
void EnableWorkpieceMenusHook() { EnableWorkpieceMenus(main_menu); }
void GrayMenusHook() { GrayMenusWhileRunning(main_window, main_menu); }
void UngrayMenusHook() { UngrayMenusAfterRun(main_window, main_menu); }

// The focus first, then the plug-ins' INIT and their items (inserted
// through the Insert functions below).
void InitPluginsAndMenusHook(WindowId window, MenuHandle menu, int32_t english) {
  InitPluginsAndMenus(window, menu, english);
}

}  // namespace

// ---- building -------------------------------------------------------------------

int BuildMainMenu(MenuHandle menu) {
  if (!IsMenuModel(menu) || GetMenuItemCount(menu) != 0) return 0;
  MenuHandle stack[8] = {menu};
  int depth = 0;
  for (const MenuResourceRow& row : MENU_109) {
    MenuHandle current = stack[depth];
    switch (row.kind) {
      case ROW_POPUP: {
        if (depth + 1 >= 8) return 0;
        MenuHandle sub = CreateMenuModel();
        AppendSubmenu(current, row.text, sub);
        stack[++depth] = sub;
        break;
      }
      case ROW_ITEM: {
        std::string label;
        CommandAvailability(row.id, &label);
        MenuItem item;
        item.id = row.id;
        item.text = label;
        item.greyed = row.grayed;
        InsertMenuItemAt(current, -1, item);
        break;
      }
      case ROW_SEPARATOR:
        AppendMenuSeparator(current);
        break;
      default:
        if (depth > 0) --depth;
        break;
    }
  }
  return 1;
}

void ResetMenuTexts() {
  palette_title = JAPANESE_PALETTE_TITLE;
  for (int32_t k = 0; k < PALETTE_BUTTON_COUNT; ++k) palette_labels[static_cast<size_t>(k)] = JAPANESE_PALETTE_LABELS[k];
  for (int32_t k = 0; k < TOOL_PARAM_LABEL_COUNT; ++k)
    tool_param_labels[static_cast<size_t>(k)] = JAPANESE_TOOL_PARAM_LABELS[k];
}

// ---- the message file -----------------------------------------------------------

int ReadMessageLine(std::string* buffer) {
  buffer->clear();
  if (!message_file) return 0;
  int c = std::getc(message_file);
  if (c == EOF) return 0;
  std::string line;
  // Whole lines: a long line is one line whose tail is dropped, never the
  // start of the next one. One byte past the limit is kept so that a CR
  // right after it is still seen as the line end.
  while (c != EOF && c != '\n') {
    if (line.size() <= MESSAGE_LINE_MAX) line += static_cast<char>(c);
    c = std::getc(message_file);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line.resize(Cp932SafeCutLength(line, MESSAGE_LINE_MAX));
  *buffer = std::move(line);
  return 1;
}

int ReadMenuTextLine(std::string* buffer) {
  std::string line;
  for (;;) {
    if (!ReadMessageLine(&line)) {
      buffer->clear();
      return 0;
    }
    if (line.empty()) continue;
    if (line[0] == '[') {
      std::string text = line.substr(1);
      if (!text.empty() && text.back() == ']') text.pop_back();
      *buffer = std::move(text);
      return 1;
    }
    if (line[0] == ' ') {
      *buffer = line.substr(line.size() >= 2 && line[1] == ' ' ? 2 : 1);
      return 1;
    }
  }
}

int SetMenuTextByPosition(MenuHandle menu, int32_t position) {
  std::string text;
  if (!ReadMenuTextLine(&text)) return 0;
  return SetMenuItemTextAt(menu, position, text);
}

int SetMenuTextById(MenuHandle menu, int32_t id) {
  std::string text;
  if (!ReadMenuTextLine(&text)) return 0;
  return SetMenuItemTextById(menu, id, text);
}

void LoadMessageFile(MenuHandle menu) {
  ResetMenuTexts();
  message_file = OpenFileStream(MESSAGE_FILE_NAME, "rb");
  if (!message_file && !settings.program_dir.empty())
    message_file = OpenFileStream(JoinPath(settings.program_dir, MESSAGE_FILE_NAME), "rb");
  if (!message_file) return;
  english_texts = 1;
  // An editor that saved the file as UTF-8 may have put a byte-order mark
  // first; it would make the first menu line a comment and shift every text.
  const int b0 = std::getc(message_file), b1 = std::getc(message_file), b2 = std::getc(message_file);
  if (!(b0 == 0xEF && b1 == 0xBB && b2 == 0xBF)) std::rewind(message_file);
  // 1. The menu texts in menu order (the bar is read as a popup whose
  // items are popups); a file that ends early leaves the remaining texts as
  // they were.
  ReadPopupTexts(menu, menu, 0);
  // 2. The palette title and labels.
  ReadPaletteLabels();
  UseEnglishToolParamLabels();
  std::fclose(message_file);
  message_file = nullptr;
}

// ---- checks and enabling --------------------------------------------------------

void UpdateMenuChecks(MenuHandle menu) {
  if (!IsMenuModel(menu)) return;
  Check(menu, 32794, settings.sound_on);
  Check(menu, 32796, settings.show_start_path);
  Check(menu, 32798, settings.show_result_path);
  Check(menu, 32800, settings.show_construction_points);
  Check(menu, 32840, settings.boundary_box_mode);
  Check(menu, 32879, view_state.optimize_drawing);
  Check(menu, 32872, settings.mesh_mode);
  Check(menu, 32828, settings.show_basic_axis);
  Check(menu, 213, settings.show_palette);
  Check(menu, 32883, tool_display);
  Check(menu, 32816, settings.show_tool_magazine);
  Check(menu, 32829, settings.show_progress);
  Check(menu, CMD_NCCOM_SWITCH, nccom_enabled == 0);  // only there with the plug-in

  CheckRadio(menu, {32853, 32854, 32855, 32856, 32857}, stop_mode >= 0 && stop_mode <= 4 ? 32853 + stop_mode : 0);
  if (interference_mode >= 0 && interference_mode <= 2) {
    static constexpr int32_t rapid[] = {32837, 32833, 32897};
    CheckRadio(menu, {32837, 32833, 32897}, rapid[interference_mode]);
  }
  static constexpr int32_t arbor[] = {32838, 32874, 32880, 32839, 32898};
  CheckRadio(menu, {32838, 32874, 32880, 32839, 32898},
             arbor[arbor_check_mode >= 0 && arbor_check_mode <= 3 ? arbor_check_mode : 4]);
  static constexpr int32_t height[] = {32845, 32847, 32846, 32899};
  CheckRadio(menu, {32845, 32847, 32846, 32899}, height[height_check_mode >= 0 && height_check_mode <= 2 ? height_check_mode : 3]);
  static constexpr int32_t chip[] = {32875, 32876, 32877, 32900};
  CheckRadio(menu, {32875, 32876, 32877, 32900}, chip[chip_check_mode >= 0 && chip_check_mode <= 2 ? chip_check_mode : 3]);
  CheckRadio(menu, {32843, 32844}, settings.colour_mode == 0 ? 32843 : settings.colour_mode == 1 ? 32844 : 0);
  CheckRadio(menu, {32864, 32865, 32866}, dmf_save_level >= 1 && dmf_save_level <= 3 ? 32863 + dmf_save_level : 0);
  CheckRadio(menu, {32867, 32868, 32869, 32870},
             keep_undo_layer ? (keep_line_numbers ? 32867 : 32868) : (keep_line_numbers ? 32869 : 32870));
  CheckRadio(menu, {32891, 32892}, settings.difference_always == 1 ? 32892 : settings.difference_always == 0 ? 32891 : 0);

  stop_on_interference = interference_mode == 2 || arbor_check_mode == 4 || height_check_mode == 3 ||
                                 chip_check_mode == 3 || spindle_check_mode == 2
                             ? 1
                             : 0;
  settings.stop_on_interference = stop_on_interference;

  GreyMenuItemById(menu, 32843, settings.mesh_mode ? 1 : 0);
  GreyMenuItemById(menu, 32844, settings.mesh_mode ? 1 : 0);
  // The data level decides which layers a grid gets: fixed once one exists.
  GreyMenuItemAt(Popup(menu, POPUP_OPTIONS), DATA_LEVEL_POPUP_POSITION, work_state > WORK_NONE ? 1 : 0);
}

void EnableWorkpieceMenus(MenuHandle menu) {
  if (!IsMenuModel(menu)) return;
  for (int32_t id : {32786, 32895, 32826, 32827, 32788, 32817, 32896, 32789, 32790, 32894, 32851, 32815, 32889})
    GreyMenuItemById(menu, id, 0);
  for (int32_t i = 0; i < 3; ++i) GreyMenuItemById(menu, CMD_MODIFIER_FIRST + i, 0);
  GreyMenuItemById(menu, 32820, settings.colour_mode == 0 ? 0 : 1);
  GreyMenuItemById(menu, 32822, keep_undo_layer ? 0 : 1);
  GreyMenuItemById(menu, 32893, settings.basic_model_path.empty() ? 1 : 0);
}

void GrayMenusWhileRunning(WindowId, MenuHandle menu) {
  if (IsMenuModel(menu)) SetFileMenusGreyed(menu, 1);
}

void UngrayMenusAfterRun(WindowId, MenuHandle menu) {
  if (IsMenuModel(menu)) SetFileMenusGreyed(menu, 0);
}

// ---- plug-in items --------------------------------------------------------------

int InsertSimulationMenuItem(MenuHandle menu, int32_t slot, const std::string& text) {
  if (slot < 0 || slot > 2) return -1;
  MenuItem item;
  item.id = CMD_SIMULATION_FIRST + slot;
  item.text = text;
  item.greyed = 1;
  return InsertMenuItemAt(Popup(menu, POPUP_MACHINING), SIMULATION_ITEM_POSITION + slot, item);
}

int InsertModifierMenuItem(MenuHandle menu, int32_t slot, const std::string& text) {
  if (slot < 0 || slot > 2) return -1;
  MenuItem item;
  item.id = CMD_MODIFIER_FIRST + slot;
  item.text = text;
  item.greyed = 1;
  return InsertMenuItemAt(Popup(menu, POPUP_WORK), MODIFIER_ITEM_POSITION + slot, item);
}

int InsertNcComMenuItem(MenuHandle menu) {
  MenuItem item;
  item.id = CMD_NCCOM_SWITCH;
  item.text = english_texts ? "Disable zuvudez.dll(&N)" : "zuvudez.dllの無効化(&N)";
  return InsertMenuItemAt(Popup(menu, POPUP_DEFINITION_FILES), 0, item);
}

void InstallMenuHooks() {
  if (palette_title.empty()) ResetMenuTexts();
  main_window_hooks.load_message_file = LoadMessageFileHook;
  main_window_hooks.init_plugins_and_menus = InitPluginsAndMenusHook;
  main_window_hooks.update_menu_checks = UpdateMenuChecksHook;
  run_hooks.gray_menus_while_running = GrayMenusHook;
  run_hooks.ungray_menus_after_run = UngrayMenusHook;
  file_command_hooks.enable_workpiece_menus = EnableWorkpieceMenusHook;
  nc_selection_hooks.enable_workpiece_menus = EnableWorkpieceMenusHook;
  nc_selection_hooks.update_menu_checks = UpdateMenuChecksHook;
}
