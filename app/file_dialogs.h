// The file dialogs of the file commands: the open dialog in its five kinds,
// the save dialog in three, the NC program dialog, the filter lists with the
// plug-in entries, and the customising rule (OK text, proposed name). Each
// fills a FileDialogRequest for the back end (platform/file_dialog.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_dialog.h"
#include "platform/message_core.h"

// Open dialog kinds (there is no kind 3).
enum OpenDialogKind : int32_t {
  OPEN_TOOL_FILE = 0,
  OPEN_CONTROLLER_FILE = 1,
  OPEN_WORKPIECE = 2,
  OPEN_MACHINE_FILE = 4,
  OPEN_BASIS_MODEL = 5,
};
// Save dialog kinds.
enum SaveDialogKind : int32_t {
  SAVE_WORKPIECE = 1,
  SAVE_POINT_NC = 2,
  SAVE_IMAGE = 3,
};

// One plug-in's filter entry: the module (null: the slot is empty), a
// description of up to 50 bytes and an extension list of up to 10 bytes
// (".abc" or ".a;.b"), NUL-ended within their arrays.
struct PluginFilterSlot {
  const void* module = nullptr;
  char description[50] = {};
  char extensions[10] = {};
};
// The filter entries of the loaded plug-ins by kind (filled by the plug-in
// loader; empty slots show nothing).
struct PluginFilterTable {
  PluginFilterSlot reader[3];  // NC reader plug-ins (NC dialog)
  PluginFilterSlot loader[3];  // workpiece load plug-ins (open kinds 2 and 5)
  PluginFilterSlot saver[3];   // workpiece save plug-ins (save kind 1)
};
extern PluginFilterTable plugin_filters;

// State of the dialogs.
struct FileDialogState {
  int32_t open_filter_index[6] = {1, 1, 3, 1, 1, 3};
  int32_t save_filter_index[4] = {1, 1, 1, 1};
  int32_t nc_filter_index = 0;
  std::string hook_proposed_name;
  int32_t hook_name_pending = 0;
  // The mode of the open dialog about to be shown (its OK text).
  int32_t reverse_load = 0;
  int32_t basis_load = 0;
};
extern FileDialogState file_dialog_state;
void ResetFileDialogState();

// Base filter lists (each ends with the NUL of its last pattern) by language.
std::string_view ModelFilterList(int english);
std::string_view WorkSaveFilterList(int english);
std::string_view NcFilterList(int english);

// '*' before the list, or before every '.' of a ';'-separated list; the
// length written.
size_t BuildFilterPattern(std::string* out, std::string_view extensions);
// 0 for a null module; else 1 when `name_end` ends (without regard to case)
// with the list, or with one of its ';'-separated suffixes.
int MatchesExtensionList(const void* module, std::string_view name_end, std::string_view extensions);
// The first `base_length` bytes of `base`, then for each loaded slot below
// `slot_count` a NUL, its description, a NUL and its pattern; two NULs end
// it. Returns the list (its length counts the two NULs).
std::string AppendPluginFilters(size_t base_length, int32_t slot_count, const PluginFilterSlot slots[3],
                                std::string_view base);
// The part of `path` before its last backslash ("" without one).
std::string SplitDirectoryFromPath(std::string_view path);

// The hook's rule on a request about to be shown: the first set mode (swing,
// reverse, basis, merge) names the OK button; a pending proposed name goes
// into the name field once.
void CustomiseFileDialog(FileDialogRequest* request);

// The open dialog: 1 when a file was chosen (path and folder written; kinds
// 2 and 5 keep the filter index, kind 2 also in load_format until the load's
// name rule decides it), else 0 with nothing written.
int32_t ShowOpenFileDialog(WindowId owner, int32_t kind, std::string* folder, std::string* path);
// The save dialog: `path` holds the proposed name on entry.
int32_t ShowSaveFileDialog(WindowId owner, int32_t kind, std::string* folder, std::string* path);
// The NC program dialog: `pattern_and_path` holds the user pattern on entry,
// the chosen file on OK.
int32_t ShowOpenNcDialog(WindowId owner, std::string* folder, std::string* pattern_and_path);

// The extension of a save-filter entry's first pattern ("*.DMF" gives ".DMF";
// "" for "*.*" and unknown indexes).
std::string SaveFilterExtension(int32_t kind, int32_t filter_index);
