// File commands of the main window: the definition files (32781-32783), the
// workpiece loads (32784 plain, 32850 swung, 32785 reversed) by dialog, drop
// or command line, the workpiece save (32786) interactive and in batch, the
// picked-point NC program (32793) and the files dropped onto the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/message_core.h"

// Paths are CP932 texts of up to 255 bytes.
constexpr size_t FILE_PATH_CAPACITY = 256;

// State of the file commands (owned by the main window).
struct FileCommandState {
  std::string work_file_path;       // workpiece file to load (command line, drop, dialog)
  std::string merge_model_path;     // merge model file
  std::string save_path;            // workpiece file to save (also the batch output)
  std::string dmf_source_path;      // what the DMF reader opens (work_file_path or the decompressed copy)
  std::string image_proposed_name;  // proposed name of the image save
  std::string point_nc_path = "kiruta";  // picked-point NC program
  int32_t file_preset = 0;   // the next file command takes the stored path without a dialog
  int32_t work_dropped = 0;  // a dropped workpiece was loaded (drop handler)
  int32_t load_format = 1;   // 1 DMF/DMFZ, 2-4 STL, 6-8 load plug-ins, 101 ".DME"
  int32_t save_format = 1;   // filter index of the last save dialog
  int32_t difference_display = 0;  // every load turns it off
  int32_t nc_selection_count = 0;  // 1 after the first NC selection, 2 after any later one
  // The ".STL" file of the load just made when "STL CHECK" draws it over the
  // view ("" otherwise).
  std::string stl_check_path;
  int32_t load_in_progress = 0;    // 1 from the dialog's answer to the load's end
};
extern FileCommandState file_commands;

// Load formats.
enum FileCommandId : int32_t {
  CMD_TOOL_FILE = 32781,
  CMD_CONTROLLER_FILE = 32782,
  CMD_MACHINE_FILE = 32783,
  CMD_LOAD_REVERSED = 32785,
  CMD_POINT_NC = 32793,
  CMD_LOAD_SWUNG = 32850,
};

enum LoadFormat : int32_t {
  LOAD_DMF = 1,
  LOAD_STL = 2,
  LOAD_PLUGIN_FIRST = 6,
  LOAD_DME = 101,
};

// Results of a workpiece load, for the caller that needs to know.
enum WorkLoadResult : int32_t {
  WORK_LOAD_FAILED = 0,
  WORK_LOAD_DONE = 1,
  WORK_LOAD_NOT_FOUND = 2,   // the named file does not exist (reported)
  WORK_LOAD_SKIPPED = 3,     // nothing to do (no preset path, dialog not built)
};

// Command 32784 (and the reversed and swung forms, `command` 32785 / 32850,
// once their dialogs exist). Returns a WorkLoadResult; the window procedure
// returns 0 whatever it gives.
int32_t LoadWorkpieceCommand(WindowId window, int32_t command);
// Result of the last LoadWorkpieceCommand, and why it failed (CP932).
extern int32_t last_work_load_result;
extern std::string last_work_load_error;
// 1 when a failed command-line load goes to the run log rather than a box:
// log modes (5 and above) and a pending offset, paint or pen-peel operation.
int WorkLoadFailureIsLogged();

// A grid that a plug-in filled or changed: `work_state` WORK_BLOCK (share
// mode: WORK_SURFACE) unless a node differs from the highest height or has
// an attribute; the stock top follows the highest height (at least
// `start`), which is returned.
double SetWorkStateFromHeights(double start);

// The control point of a new block by "NEW CONTROL POINT" mode: 0 the
// box's minimum corner at the stock top, 1 kept but at least at the top,
// 2 `specified`.
void PlaceNewBlockControlPoint(int32_t mode, const double specified[3]);
// A freshly allocated grid becomes an uncut block at the stock top: no
// picked points, line numbers and attributes cleared, the undo snapshot taken.
void StartFreshBlock();

// Nodes along a span at `pitch`: trunc(span / pitch + 1.5), at least 2.
int32_t GridNodeCount(double span, double pitch);

// What a load needs from the display and menus; empty entries do nothing
// (no-display jobs, tests).
struct FileCommandHooks {
  // The first load-plug-in slot (0-2) whose extension list matches the
  // name's ending, else -1.
  int32_t (*loader_slot_of)(std::string_view name) = nullptr;
  void (*enable_workpiece_menus)() = nullptr;
  // A failed load clears the drawing area with the background brush.
  void (*clear_drawing_area)() = nullptr;
  // After a load with a display: view rotation, zoom to fit, projection,
  // redraw, the "workset" sound, the menu check marks.
  void (*show_loaded_workpiece)(WindowId window, int32_t command) = nullptr;
  // Dialog 235 (axis, centre and angle stored) and dialog 159 (direction and
  // keep flags stored): 1 on OK, 0 on Cancel. Empty (no dialogs, as in
  // batch jobs): the stored values are taken as confirmed.
  int32_t (*swing_dialog)(WindowId window) = nullptr;
  int32_t (*reverse_dialog)(WindowId window) = nullptr;
  void (*update_menu_checks)() = nullptr;
  void (*grey_menu_item)(int32_t id, int32_t grey) = nullptr;
  // A dropped colour file was read: the colours applied and the view redrawn.
  void (*apply_dropped_colours)(WindowId window) = nullptr;
};
extern FileCommandHooks file_command_hooks;

// The save plug-ins (formats 7-9 are slots 0-2); empty entries: none loaded.
struct SavePluginHooks {
  int32_t (*usable)(int32_t slot) = nullptr;
  int32_t (*parameter)(int32_t slot) = nullptr;  // 1 goes on (1 without the entry)
  int32_t (*wants_basic_model)(int32_t slot) = nullptr;
  void (*give_basic_model)(int32_t slot, float* heights) = nullptr;
  void (*get_save_level)(int32_t slot, int32_t* level) = nullptr;
  // SAVEWORK to the OS path with the grid.
  void (*save_work)(int32_t slot, const char* os_path) = nullptr;
};
extern SavePluginHooks save_plugin_hooks;

// The definition-file commands (32781-32783): 1 read, 0 cancelled.
int32_t DefinitionFileCommand(WindowId window, int32_t command);
// Command 32793: 1 written, 0 cancelled or failed.
int32_t PointNcCommand(WindowId window);
// MSG_DROP_FILES: the six passes over the dropped names. `wparam` carries
// BUTTON_CONTROL when Ctrl was held at the drop.
void HandleDroppedFiles(WindowId window, uint64_t wparam, int64_t drop_id);
// 1 while a workpiece load is under way (a load pumped meanwhile is refused).
int WorkLoadInProgress();
// Fills the main window's drop hook and the NC dialog of the NC selection.
void InstallFileCommandHooks();

// Command 32786: `format` 0 interactive (the save dialog), else the
// batch output format (1 DMF or ".DMFZ", 2-6 STL and VRML, 7-9 save
// plug-ins). Returns 1 written, 0 failed (reported), -1 not available.
int32_t SaveWorkpieceCommand(WindowId window, int64_t format);
// Result of the last SaveWorkpieceCommand.
extern int32_t last_work_save_result;

// The file commands' part of the dispatch: 1 when `command` was handled
// (*result then holds the window procedure's result).
int HandleFileCommand(WindowId window, int32_t command, int64_t argument, int64_t* result);
// 1 when HandleFileCommand takes `command` (with `argument`).
int IsFileCommandAvailable(int32_t command, int64_t argument);

// Resets the state to its start values (tests).
void ResetFileCommandState();
