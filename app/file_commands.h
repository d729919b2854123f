// File commands of the main window: the workpiece load (32784) with a path
// given on the command line or by a drop, and the workpiece save (32786) of a
// batch job. The dialogs, the other file kinds and the interactive save come
// with the file-command module proper and extend these same functions.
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
};
extern FileCommandState file_commands;

// Load formats.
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

// Command 32786: `format` 0 interactive (dialog, not built yet), else the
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
