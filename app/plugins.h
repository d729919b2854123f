// The plug-in shared objects (platform/kiruta_plugin.h): readers,
// simulations, loaders, modifiers and savers, up to three of each kind, and
// one each for NC communication, the editor and the sync partner. Loaded at
// start-up from the program's folder only, initialised at window creation
// (where simulations and modifiers get their menu items), released at
// WM_DESTROY and unloaded last. Every call goes through a checked wrapper
// below: a missing slot, module or entry is a no-op with the documented
// default, and what a plug-in returns is checked before the host uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kiruta_plugin.h"
#include "platform/menu_model.h"
#include "platform/message_core.h"
#include "platform/plugin_loader.h"

constexpr int32_t PLUGIN_SLOTS = 3;

enum PluginKind : int32_t {
  PLUGIN_READ = 0,
  PLUGIN_SIM = 1,
  PLUGIN_LOAD = 2,
  PLUGIN_MOD = 3,
  PLUGIN_SAVE = 4,
  PLUGIN_KIND_COUNT = 5,
};

struct ReadPluginEntries {
  KrSuffixEntry suffix = nullptr;  // probe
  KrInitEntry init = nullptr;
  KrTextEntry kind = nullptr;  // mandatory
  KrReadPathColorEntry path_color = nullptr;
  KrReadTotalBlockEntry total_block = nullptr;
  KrReadOpenEntry open = nullptr;
  KrToolEntry tool = nullptr;
  KrToolLengthEntry tool_length = nullptr;
  KrArborEntry arbor = nullptr;
  KrReadStartPointEntry start_point = nullptr;
  KrReadPathEntry path = nullptr;  // mandatory
  KrReadCloseEntry close = nullptr;
  KrFreeEntry free = nullptr;
};

struct SimPluginEntries {
  KrTextEntry menu_item = nullptr;  // probe
  KrInitEntry init = nullptr;
  KrOkEntry parameter = nullptr;
  KrSimPathTypeEntry path_type = nullptr;
  KrSimGetWorkEntry get_work = nullptr;  // mandatory
  KrOkEntry start = nullptr;
  KrToolEntry get_tool = nullptr;
  KrToolLengthEntry get_tool_length = nullptr;
  KrArborEntry get_arbor = nullptr;
  KrSimCutWorkEntry cut_work = nullptr;  // mandatory
  KrSimEndEntry end = nullptr;
  KrFreeEntry free = nullptr;
};

struct LoadPluginEntries {
  KrSuffixEntry suffix = nullptr;  // probe
  KrInitEntry init = nullptr;
  KrTextEntry kind = nullptr;  // mandatory
  KrOkEntry parameter = nullptr;
  KrLoadStartPointEntry start_point = nullptr;
  KrLoadGetWorkSizeEntry get_work_size = nullptr;  // mandatory
  KrLoadLoadWorkEntry load_work = nullptr;         // mandatory
  KrFreeEntry free = nullptr;
};

struct ModPluginEntries {
  KrTextEntry menu_item = nullptr;  // probe
  KrInitEntry init = nullptr;
  KrOkEntry parameter = nullptr;
  KrGetBasicModelEntry get_basic_model = nullptr;
  KrModModWorkEntry mod_work = nullptr;  // mandatory
  KrFreeEntry free = nullptr;
};

struct SavePluginEntries {
  KrSuffixEntry suffix = nullptr;  // probe
  KrInitEntry init = nullptr;
  KrTextEntry kind = nullptr;  // mandatory
  KrOkEntry parameter = nullptr;
  KrGetBasicModelEntry get_basic_model = nullptr;
  KrSaveGetSaveLevelEntry get_save_level = nullptr;
  KrSaveSaveWorkEntry save_work = nullptr;  // mandatory
  KrFreeEntry free = nullptr;
};

struct NcComPluginEntries {
  KrNcComToolEntry tool = nullptr, tool_f = nullptr;  // probe: either
  KrNcComToolLengthEntry tool_length = nullptr, tool_length_f = nullptr;
  KrNcComArborEntry arbor = nullptr, arbor_f = nullptr;
  KrInitEntry init = nullptr;
  KrFreeEntry free = nullptr;
};

struct EditorPluginEntries {
  KrEditorFindWindowEntry find_window = nullptr;  // probe
  KrEditorTextEntry exec_program = nullptr;
  KrEditorTextEntry exec_option = nullptr;
  KrEditorPositionEntry top = nullptr;
  KrEditorLineEntry down = nullptr;
  KrEditorPositionEntry down2 = nullptr;
  KrEditorLineEntry jump = nullptr;
  KrEditorPositionEntry jump2 = nullptr;
  KrEditorExitEntry exit = nullptr;
};

struct SyncPluginEntries {
  KrSyncTablesEntry get = nullptr, put = nullptr;  // probe: either
  KrInitEntry init = nullptr;
  KrSyncGetNameEntry get_name = nullptr;
  KrFreeEntry free = nullptr;
};

struct PluginTable {
  int32_t count[PLUGIN_KIND_COUNT] = {};  // slots in use, 0..3 (an INIT 0 keeps its slot)
  PluginModule module[PLUGIN_KIND_COUNT][PLUGIN_SLOTS] = {};
  std::string dll_name[PLUGIN_KIND_COUNT][PLUGIN_SLOTS];  // "krsim1": messages and "-XKrmod"
  ReadPluginEntries read[PLUGIN_SLOTS];
  SimPluginEntries sim[PLUGIN_SLOTS];
  LoadPluginEntries load[PLUGIN_SLOTS];
  ModPluginEntries mod[PLUGIN_SLOTS];
  SavePluginEntries save[PLUGIN_SLOTS];
  // Texts filled at loading (suffixes, path colours) and initialisation.
  char read_suffix[PLUGIN_SLOTS][KR_SUFFIX_BYTES] = {};
  char load_suffix[PLUGIN_SLOTS][KR_SUFFIX_BYTES] = {};
  char save_suffix[PLUGIN_SLOTS][KR_SUFFIX_BYTES] = {};
  KrColour read_colour[PLUGIN_SLOTS] = {};
  int32_t read_has_colour[PLUGIN_SLOTS] = {};
  char read_colour_text[PLUGIN_SLOTS][KR_COLOUR_TEXT_BYTES] = {};
  char read_description[PLUGIN_SLOTS][KR_TEXT_BYTES] = {};
  char load_description[PLUGIN_SLOTS][KR_TEXT_BYTES] = {};
  char save_description[PLUGIN_SLOTS][KR_TEXT_BYTES] = {};
  char sim_menu_text[PLUGIN_SLOTS][KR_TEXT_BYTES] = {};
  char mod_menu_text[PLUGIN_SLOTS][KR_TEXT_BYTES] = {};
  // Menu index (slot + 1) of the modifier loaded as "krmod", "krmod1",
  // "krmod2", "krmod3"; 0 when none of that name.
  int32_t mod_menu_index[4] = {};
  // The single plug-ins.
  PluginModule nccom_module = nullptr;
  NcComPluginEntries nccom;
  PluginModule editor_module = nullptr;
  EditorPluginEntries editor;
  PluginModule sync_module = nullptr;
  SyncPluginEntries sync;
};
extern PluginTable plugin_table;
// The read slot that reads the selected NC program; -1 the built-in reader.
extern int32_t active_reader_plugin;

// ---- life cycle ----------------------------------------------------------------

// Loads every kind from the program's folder (`ProgramDirectory`).
void LoadPlugins();
// The same from one OS folder (absolute); tests use folders of copies.
void LoadPluginsFrom(const std::string& os_folder);
// Focus to the main window, INIT of every plug-in, descriptions, menu items.
void InitPluginsAndMenus(WindowId window, MenuHandle menu, int32_t english);
void FreePlugins();
void UnloadPlugins();
// Unloads the editor plug-in, clears its entries and reads "ExecEditor"
// "EXEC_OPTION" (default "%1") again.
void ResetEditorPlugin();

// A slot whose module is loaded (and not unloaded by its INIT).
int PluginSlotUsable(PluginKind kind, int32_t slot);

// ---- checked wrappers ------------------------------------------------------------
// Sims (the plug-in run). All return the documented default when the slot
// or entry is missing.
int32_t SimMenuCount();                             // used sim slots (menu items)
int32_t CallSimParameter(int32_t slot);             // ok; 1 without the entry
// Arcs, plane arcs, helices whole (each 0 or 1); all 1 without the entry.
void CallSimPathType(int32_t slot, int32_t whole[3]);
// The grid handed over: the plug-in sees copies of the counts and pitch, so
// it cannot move them; ok, 0 without the entry or a grid.
int32_t CallSimGetWork(int32_t slot);
int32_t CallSimStart(int32_t slot);  // ok; 1 without the entry
// GETTOOL, GETTOOLLEN, GETARBOR with the current tool converted to the
// plug-in form (CompleteToolGeometry applied).
void CallSimTool(int32_t slot);
// ok: 0 ends the run, negative is an alarm (-ok); 0 without the slot.
int32_t CallSimCutWork(int32_t slot, int32_t line, int32_t kind, const double start[3], const double end[3],
                       const double centre[3], int32_t plane, double feed, char* extra);
void CallSimEnd(int32_t slot);

// Loaders (kinds 6-8) and savers (formats 7-9).
int32_t LoaderSlotOf(std::string_view name);  // -1 when no loader claims the name
int32_t SaverFormatOf(std::string_view name);  // 7-9 or 0
// 1 when `name` ends in one of the ';'-separated suffixes of `list`
// (compared without regard to case).
int PluginSuffixMatches(std::string_view list, std::string_view name);

// Readers: the slot whose suffixes claim the NC program (also sets
// active_reader_plugin and the NC source's reader table), -1 for none; and
// the block total of KRREADTOTALBLOCK (at least 1).
int32_t MatchReaderPlugin(const std::string& cp932_path);
int ReaderPluginTotalBlocks(const char* cp932_path, uint32_t* total);

// Sync partner: the GET and PUT boxes are shown; GET takes the partner's
// offset and work-coordinate tables (numbers only) and writes them back to
// the controller file when asked; PUT hands the tables over.
int32_t SyncPluginBoxesShown();
int32_t CallSyncGet();
int32_t CallSyncPut();

// Commands 32911-32913 (a modifier plug-in changes the workpiece) and 32931
// (the NC-communication switch).
int IsPluginCommandAvailable(int32_t command);
int HandlePluginCommand(WindowId window, int32_t command, int64_t argument, int64_t* result);

// Fills every hook table that the plug-ins serve and adds the commands
// 32911-32913 (modifiers) and 32931 (the NC-communication switch).
void InstallPluginHooks();
