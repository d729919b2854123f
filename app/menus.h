// The main menu (menu 109) in the menu model: building it, the English texts
// of the message file "kiruta.mes" (menu texts, the command palette's labels,
// the tool-parameter labels), the check marks that mirror the settings, and
// the enabling that follows the workpiece and the runs.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/menu_model.h"
#include "platform/message_core.h"

// Top-level popups of menu 109 by position.
enum MainMenuPopup : int32_t {
  POPUP_NC = 0,
  POPUP_WORK = 1,
  POPUP_MACHINING = 2,
  POPUP_DEFINITION_FILES = 3,
  POPUP_DISPLAY = 4,
  POPUP_OPTIONS = 5,
  POPUP_OUTPUT = 6,
  POPUP_HELP = 7,
};
// The data-level popup's position in the options menu.
constexpr int32_t DATA_LEVEL_POPUP_POSITION = 5;

// The message file's lines are cut to this many bytes.
constexpr size_t MESSAGE_LINE_MAX = 79;
constexpr int32_t PALETTE_BUTTON_COUNT = 20;
constexpr int32_t TOOL_PARAM_LABEL_COUNT = 19;

// The command palette's title and its 20 button labels (four bytes of text
// and the mnemonic, such as "初期(&R)").
extern std::string palette_title;
extern std::array<std::string, PALETTE_BUTTON_COUNT> palette_labels;
// The four-byte labels of the tool windows' parameter rows.
extern std::array<std::string, TOOL_PARAM_LABEL_COUNT> tool_param_labels;
// The message file while it is read (null otherwise).
extern std::FILE* message_file;
// 0 turns the NC-communication plug-in off without unloading it.
extern int32_t nccom_enabled;

// Fills an empty menu with menu 109 (Japanese texts, initial greying).
// Returns 1, or 0 when `menu` is not an empty menu.
int BuildMainMenu(MenuHandle menu);

// Reads "kiruta.mes" from the current directory, else the program
// directory; when found sets english_texts and replaces the texts of `menu`,
// the palette labels and the tool-parameter labels. Missing: nothing changes.
void LoadMessageFile(MenuHandle menu);
// The next line of message_file without its line end (LF, CRLF or none),
// cut to MESSAGE_LINE_MAX bytes on a character boundary. 0 at the end.
int ReadMessageLine(std::string* buffer);
// The next menu line (one beginning with "[" or a blank) as its text;
// other lines are skipped. 0 at the end of the file.
int ReadMenuTextLine(std::string* buffer);
// The next menu line becomes the text of the item at `position` / of the
// item `id`. 1 when a text was set, 0 at the end of the file.
int SetMenuTextByPosition(MenuHandle menu, int32_t position);
int SetMenuTextById(MenuHandle menu, int32_t id);
// The built-in Japanese palette and tool-parameter labels (tests, start).
void ResetMenuTexts();

// Check marks of every toggle and radio group from the current state, the
// colour-mode greying under mesh display, the data-level popup greyed with a
// workpiece; stop_on_interference recomputed.
void UpdateMenuChecks(MenuHandle menu);
// The workpiece items enabled once a workpiece exists.
void EnableWorkpieceMenus(MenuHandle menu);
// Greys / enables what must not change under a run: the NC selection and
// report, the workpiece loads and edits, the offsets dialog and the
// definition-file popup.
void GrayMenusWhileRunning(WindowId window, MenuHandle menu);
void UngrayMenusAfterRun(WindowId window, MenuHandle menu);

// Plug-in items: simulation slot (0-2) into the machining menu, modifier
// slot into the workpiece menu (both greyed), the NC-communication switch at
// the top of the definition-file menu. Returns the position used or -1.
int InsertSimulationMenuItem(MenuHandle menu, int32_t slot, const std::string& text);
int InsertModifierMenuItem(MenuHandle menu, int32_t slot, const std::string& text);
int InsertNcComMenuItem(MenuHandle menu);

// Fills the menu entries of main_window_hooks, run_hooks, file_command_hooks
// and nc_selection_hooks.
void InstallMenuHooks();
