// NC program selection (commands 32771 and 32772) and the workpiece sized
// to the program: the file pattern from the settings file, the dialog or
// the given name with its lookup order and question, the menus, the
// workpiece decision, and SizeWorkpieceToProgram over the program check.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_core.h"

constexpr int32_t CMD_SELECT_NC = 32771;
constexpr int32_t CMD_SELECT_NC_AND_WORK = 32772;

// Services of modules that come later. Empty entries: the open dialog
// answers Cancel, no reader plug-in matches, nothing is drawn or logged.
struct NcSelectionHooks {
  // The NC open dialog: 1 with *path set, anything else is Cancel.
  int32_t (*show_open_nc_dialog)(WindowId window, const std::string& directory, const std::string& pattern,
                                 std::string* path) = nullptr;
  // Reader plug-in slot 0-2 whose extension list matches the path, else -1.
  int32_t (*match_reader_plugin)(const std::string& path) = nullptr;
  // The nccom entries applied to the newly selected file.
  void (*apply_nccom_plugin_to_file)() = nullptr;
  // Number of loaded simulation plug-ins (menu entries 32941 + i).
  int32_t (*simulation_plugin_count)() = nullptr;
  void (*enable_workpiece_menus)() = nullptr;
  void (*update_menu_checks)() = nullptr;
  void (*draw_view_icon)() = nullptr;
  // "kiruta.log" of batch jobs: opened with a header line, text appended, closed.
  void (*open_log_with_line)(const std::string& line) = nullptr;
  void (*write_log_text)(const std::string& text) = nullptr;
  void (*close_log)() = nullptr;
  // The status panel's line counters (status_line_number, status_found_line) to 0.
  void (*reset_status_lines)() = nullptr;
  // difference_display = 0 before a new grid.
  void (*end_difference_display)() = nullptr;
  // The "workset.wav" image played after sizing.
  void (*play_workset_sound)() = nullptr;
};
extern NcSelectionHooks nc_selection_hooks;

// Commands 32771 and 32772. Returns 1 when the selection failed, else 0.
int64_t SelectNcProgram(WindowId window, int32_t command);
// The program cannot be found: nc_error_code 101 and the message box, or in
// a log job the log line and the end of the job.
void ReportMissingNcProgram(WindowId window);
// Runs the check and builds a block that just holds the cut. Returns 1 when
// a workpiece was made; 0 when nothing changed (NC error, no counted move)
// or the allocation failed (the old grid is then gone, as its memory was
// needed).
int SizeWorkpieceToProgram(WindowId window);
