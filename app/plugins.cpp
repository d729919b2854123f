// The plug-in table: loading by name from the program's folder, the probe
// and mandatory entries, initialisation with menu items, release, and the
// checked wrappers through which every other module calls a plug-in.
#include "app/plugins.h"

#include <cmath>
#include <cstring>

#include "app/editor.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/run_control.h"
#include "nc/definition_watcher.h"
#include "app/settings.h"
#include "common/ini.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"
#include "display/gdi_objects.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/plugin_tools.h"
#include "platform/message_box.h"

// Holds the module handles, entry pointers and texts of every plug-in. An entry pointer may be
// called only while the module of the same slot is open, so code that closes a module must also
// clear its entries and any hook made from them.
PluginTable plugin_table;
// Index into the PLUGIN_READ slots, or -1 when no reader takes the current program.
// MatchReaderPlugin sets it and UnloadPlugins resets it.
int32_t active_reader_plugin = -1;

namespace {

// This array and the next two are indexed by PluginKind, so their order must follow the enum.
const char* const KIND_BASE[PLUGIN_KIND_COUNT] = {"krread", "krsim", "krload", "krmod", "krsave"};
const char* const KIND_PREFIX[PLUGIN_KIND_COUNT] = {"KRREAD", "KRSIM", "KRLOAD", "KRMOD", "KRSAVE"};
// Prefix and probe word together name the entry that LoadKind looks up first, for example
// KRSIMMENUITEM. It shows how the module spells its entry names, and a module without it is closed
// again.
const char* const KIND_PROBE[PLUGIN_KIND_COUNT] = {"SUFFIX", "MENUITEM", "SUFFIX", "MENUITEM", "SUFFIX"};
const char* const NAME_SUFFIX[4] = {"", "1", "2", "3"};

PluginTable& T() { return plugin_table; }

// The cast takes the signature from the field's type, and nothing checks it against the plug-in. A
// wrong declaration in the entries struct therefore shows up only when the entry is called.
template <typename F>
void Bind(F* field, PluginModule module, PluginNaming naming, const std::string& name) {
  *field = reinterpret_cast<F>(FindNamedPluginEntry(module, naming, name));
}

// Every returned text ends inside its buffer, whatever the plug-in wrote.
template <size_t N>
std::string TextOf(char (&buffer)[N]) {
  // The terminator is written into the caller's own array, so later readers of that array are
  // bounded too. Several callers drop the returned string and want only this effect.
  buffer[N - 1] = 0;
  return std::string(buffer, strnlen(buffer, N));
}

// A plug-in returned something the program cannot use: one box names it.
void PluginFault(const std::string& dll, const std::string& what) {
  ShowMessageText(dll + ".so: " + what, "Plug-in", BOX_OK | BOX_ICON_ERROR | BOX_TOPMOST);
}

// ---- resolution per kind ---------------------------------------------------------

bool ResolveRead(PluginModule m, PluginNaming n, ReadPluginEntries* e) {
  // The result is false unless KIND and PATH are both found. All other entries are optional and
  // may stay null, so each use has to test its pointer.
  const std::string p = "KRREAD";
  Bind(&e->suffix, m, n, p + "SUFFIX");
  Bind(&e->init, m, n, p + "INIT");
  Bind(&e->kind, m, n, p + "KIND");
  Bind(&e->path_color, m, n, p + "PATHCOLOR");
  Bind(&e->total_block, m, n, p + "TOTALBLOCK");
  Bind(&e->open, m, n, p + "OPEN");
  Bind(&e->tool, m, n, p + "TOOL");
  Bind(&e->tool_length, m, n, p + "TOOLLEN");
  Bind(&e->arbor, m, n, p + "ARBOR");
  Bind(&e->start_point, m, n, p + "STARTPOINT");
  Bind(&e->path, m, n, p + "PATH");
  Bind(&e->close, m, n, p + "CLOSE");
  Bind(&e->free, m, n, p + "FREE");
  return e->kind && e->path;
}

// Only GETWORK and CUTWORK are mandatory: without them a run could neither hand over the grid nor
// cut. A missing PATHTYPE or PARAMETER does not reject the plug-in.
bool ResolveSim(PluginModule m, PluginNaming n, SimPluginEntries* e) {
  const std::string p = "KRSIM";
  Bind(&e->menu_item, m, n, p + "MENUITEM");
  Bind(&e->init, m, n, p + "INIT");
  Bind(&e->parameter, m, n, p + "PARAMETER");
  Bind(&e->path_type, m, n, p + "PATHTYPE");
  Bind(&e->get_work, m, n, p + "GETWORK");
  Bind(&e->start, m, n, p + "START");
  Bind(&e->get_tool, m, n, p + "GETTOOL");
  Bind(&e->get_tool_length, m, n, p + "GETTOOLLEN");
  Bind(&e->get_arbor, m, n, p + "GETARBOR");
  Bind(&e->cut_work, m, n, p + "CUTWORK");
  Bind(&e->end, m, n, p + "END");
  Bind(&e->free, m, n, p + "FREE");
  return e->get_work && e->cut_work;
}

// KIND, GETWORKSIZE and LOADWORK must all be present, otherwise LoadKind gives the slot to the
// next name.
bool ResolveLoad(PluginModule m, PluginNaming n, LoadPluginEntries* e) {
  const std::string p = "KRLOAD";
  Bind(&e->suffix, m, n, p + "SUFFIX");
  Bind(&e->init, m, n, p + "INIT");
  Bind(&e->kind, m, n, p + "KIND");
  Bind(&e->parameter, m, n, p + "PARAMETER");
  Bind(&e->start_point, m, n, p + "STARTPOINT");
  Bind(&e->get_work_size, m, n, p + "GETWORKSIZE");
  Bind(&e->load_work, m, n, p + "LOADWORK");
  Bind(&e->free, m, n, p + "FREE");
  return e->kind && e->get_work_size && e->load_work;
}

// MODWORK alone is enough to accept a modifier.
bool ResolveMod(PluginModule m, PluginNaming n, ModPluginEntries* e) {
  const std::string p = "KRMOD";
  Bind(&e->menu_item, m, n, p + "MENUITEM");
  Bind(&e->init, m, n, p + "INIT");
  Bind(&e->parameter, m, n, p + "PARAMETER");
  Bind(&e->get_basic_model, m, n, p + "GETBASICMODEL");
  Bind(&e->mod_work, m, n, p + "MODWORK");
  Bind(&e->free, m, n, p + "FREE");
  return e->mod_work != nullptr;
}

// KIND and SAVEWORK are mandatory; a saver without GETSAVELEVEL or GETBASICMODEL is still
// accepted.
bool ResolveSave(PluginModule m, PluginNaming n, SavePluginEntries* e) {
  const std::string p = "KRSAVE";
  Bind(&e->suffix, m, n, p + "SUFFIX");
  Bind(&e->init, m, n, p + "INIT");
  Bind(&e->kind, m, n, p + "KIND");
  Bind(&e->parameter, m, n, p + "PARAMETER");
  Bind(&e->get_basic_model, m, n, p + "GETBASICMODEL");
  Bind(&e->get_save_level, m, n, p + "GETSAVELEVEL");
  Bind(&e->save_work, m, n, p + "SAVEWORK");
  Bind(&e->free, m, n, p + "FREE");
  return e->kind && e->save_work;
}

// The slot's entries are emptied before they are bound, so nothing from an earlier occupant
// survives. False means that a mandatory entry is missing, and the entries found so far are then
// still in the slot until the caller clears them.
bool ResolveSlot(PluginKind kind, int32_t slot, PluginModule m, PluginNaming n) {
  PluginTable& t = T();
  switch (kind) {
    case PLUGIN_READ: t.read[slot] = {}; return ResolveRead(m, n, &t.read[slot]);
    case PLUGIN_SIM: t.sim[slot] = {}; return ResolveSim(m, n, &t.sim[slot]);
    case PLUGIN_LOAD: t.load[slot] = {}; return ResolveLoad(m, n, &t.load[slot]);
    case PLUGIN_MOD: t.mod[slot] = {}; return ResolveMod(m, n, &t.mod[slot]);
    case PLUGIN_SAVE: t.save[slot] = {}; return ResolveSave(m, n, &t.save[slot]);
    default: return false;
  }
}

// Every entry pointer of a slot, cleared: callers test them.
void ClearSlotEntries(PluginKind kind, int32_t slot) {
  PluginTable& t = T();
  switch (kind) {
    case PLUGIN_READ: t.read[slot] = {}; break;
    case PLUGIN_SIM: t.sim[slot] = {}; break;
    case PLUGIN_LOAD: t.load[slot] = {}; break;
    case PLUGIN_MOD: t.mod[slot] = {}; break;
    case PLUGIN_SAVE: t.save[slot] = {}; break;
    default: break;
  }
}

// Tries the four file names of a kind in order, such as krsim, krsim1, krsim2 and krsim3, and
// packs those that load into consecutive slots. If krsim is absent and krsim1 loads, krsim1 gets
// slot 0, so a slot number does not tell the file name; dll_name keeps that.
void LoadKind(const std::string& folder, PluginKind kind) {
  PluginTable& t = T();
  for (int32_t i = 0; i < 4 && t.count[kind] < PLUGIN_SLOTS; ++i) {
    const std::string name = std::string(KIND_BASE[kind]) + NAME_SUFFIX[i];
    PluginModule m = OpenPluginModule(folder, name);
    if (!m) continue;
    // The count is raised only at the end of the loop body, so a rejected module leaves this slot
    // number for the next candidate.
    const int32_t slot = t.count[kind];
    const PluginNaming naming = ProbePluginNaming(m, std::string(KIND_PREFIX[kind]) + KIND_PROBE[kind]);
    if (naming == PLUGIN_NAMING_NONE || !ResolveSlot(kind, slot, m, naming)) {
      // The slot is free for the next name.
      ClearSlotEntries(kind, slot);
      // The entries are cleared before the module is closed, so the table never points into
      // unloaded code.
      ClosePluginModule(m);
      continue;
    }
    t.module[kind][slot] = m;
    t.dll_name[kind][slot] = name;
    // Indexed by the position of the name, not by slot, and stored plus one. If krmod2 is the
    // first modifier to load, i is 2 and slot is 0, so mod_menu_index[2] becomes 1.
    if (kind == PLUGIN_MOD) t.mod_menu_index[i] = slot + 1;
    t.count[kind] = slot + 1;
  }
}

// Either of two probes decides the naming of a single plug-in.
PluginNaming ProbeEither(PluginModule m, const char* a, const char* b) {
  // The plain spelling is tested first, so a module that exports both spellings is treated as
  // plain. One probe is enough, since a plug-in may offer only one of the two entries.
  if (FindPluginEntry(m, a) || FindPluginEntry(m, b)) return PLUGIN_NAMING_PLAIN;
  if (FindPluginEntry(m, std::string("_") + a) || FindPluginEntry(m, std::string("_") + b))
    return PLUGIN_NAMING_UNDERSCORE;
  return PLUGIN_NAMING_NONE;
}

// Copies the tool entries into nccom_plugin, the table the NC code works with. The pointers then
// exist twice, which is why ClearNcCom has to empty both places.
void ConnectNcComTable() {
  const NcComPluginEntries& e = T().nccom;
  nccom_plugin.tool = e.tool;
  nccom_plugin.tool_length = e.tool_length;
  nccom_plugin.arbor = e.arbor;
  nccom_plugin.tool_f = e.tool_f;
  nccom_plugin.tool_length_f = e.tool_length_f;
  nccom_plugin.arbor_f = e.arbor_f;
}

// Beyond the probe there is no mandatory entry. INIT is not called here but in
// InitPluginsAndMenus, which may still close the module.
void LoadNcCom(const std::string& folder) {
  PluginTable& t = T();
  PluginModule m = OpenPluginModule(folder, "zuvudez");
  if (!m) return;
  const PluginNaming n = ProbeEither(m, "ZUVUDEZTOOL", "ZUVUDEZTOOLF");
  if (n == PLUGIN_NAMING_NONE) {
    ClosePluginModule(m);
    return;
  }
  NcComPluginEntries& e = t.nccom;
  Bind(&e.tool, m, n, "ZUVUDEZTOOL");
  Bind(&e.tool_f, m, n, "ZUVUDEZTOOLF");
  Bind(&e.tool_length, m, n, "ZUVUDEZTOOLLEN");
  Bind(&e.tool_length_f, m, n, "ZUVUDEZTOOLLENF");
  Bind(&e.arbor, m, n, "ZUVUDEZARBOR");
  Bind(&e.arbor_f, m, n, "ZUVUDEZARBORF");
  Bind(&e.init, m, n, "ZUVUDEZINIT");
  Bind(&e.free, m, n, "ZUVUDEZFREE");
  t.nccom_module = m;
  ConnectNcComTable();
}

// Both functions are defined further down, in a reopened unnamed namespace, because they refer to
// hook functions that stand there. The loaders below need them earlier.
void ConnectEditorHooks();
void ConnectSyncHooks();

// The editor plug-in has no INIT and no FREE entry, so its hooks are live as soon as this returns.
void LoadEditor(const std::string& folder) {
  PluginTable& t = T();
  PluginModule m = OpenPluginModule(folder, "kreditor");
  if (!m) return;
  const PluginNaming n = ProbePluginNaming(m, "KREDITORFINDWINDOW");
  if (n == PLUGIN_NAMING_NONE) {
    ClosePluginModule(m);
    return;
  }
  EditorPluginEntries& e = t.editor;
  Bind(&e.find_window, m, n, "KREDITORFINDWINDOW");
  Bind(&e.exec_program, m, n, "KREDITOREXECPROGRAM");
  Bind(&e.exec_option, m, n, "KREDITOREXECOPTION");
  Bind(&e.top, m, n, "KREDITORTOP");
  Bind(&e.down, m, n, "KREDITORDOWN");
  Bind(&e.down2, m, n, "KREDITORDOWN2");
  Bind(&e.jump, m, n, "KREDITORJUMP");
  Bind(&e.jump2, m, n, "KREDITORJUMP2");
  Bind(&e.exit, m, n, "KREDITOREXIT");
  t.editor_module = m;
  ConnectEditorHooks();
}

// Either GET or PUT is enough to keep the module. The hooks are connected before INIT is asked, so
// a later refusal has to connect them again.
void LoadSync(const std::string& folder) {
  PluginTable& t = T();
  PluginModule m = OpenPluginModule(folder, "krsync");
  if (!m) return;
  const PluginNaming n = ProbeEither(m, "KRSYNCGET", "KRSYNCPUT");
  if (n == PLUGIN_NAMING_NONE) {
    ClosePluginModule(m);
    return;
  }
  SyncPluginEntries& e = t.sync;
  Bind(&e.get, m, n, "KRSYNCGET");
  Bind(&e.put, m, n, "KRSYNCPUT");
  Bind(&e.init, m, n, "KRSYNCINIT");
  Bind(&e.get_name, m, n, "KRSYNCGETNAME");
  Bind(&e.free, m, n, "KRSYNCFREE");
  t.sync_module = m;
  ConnectSyncHooks();
}

// Step 6 of the loading: suffixes and path colours.
void ReadSuffixes() {
  // Runs before any INIT call, so SUFFIX and PATHCOLOR must be able to answer in a plug-in that is
  // not yet initialised.
  PluginTable& t = T();
  plugin_path_colours.clear();
  for (int32_t s = 0; s < PLUGIN_SLOTS; ++s) {
    if (t.module[PLUGIN_READ][s]) {
      if (t.read[s].suffix) t.read[s].suffix(t.read_suffix[s]);
      TextOf(t.read_suffix[s]);
      if (t.read[s].path_color) {
        KrColour c = 0;
        t.read[s].path_color(&c, t.read_colour_text[s]);
        TextOf(t.read_colour_text[s]);
        // Only the low 24 bits count as colour: 0xFF102030 is stored as 0x00102030.
        t.read_colour[s] = c & 0x00FFFFFFu;
        t.read_has_colour[s] = 1;
        plugin_path_colours.push_back(t.read_colour[s]);
      }
    }
    if (t.module[PLUGIN_LOAD][s] && t.load[s].suffix) {
      t.load[s].suffix(t.load_suffix[s]);
      TextOf(t.load_suffix[s]);
    }
    if (t.module[PLUGIN_SAVE][s] && t.save[s].suffix) {
      t.save[s].suffix(t.save_suffix[s]);
      TextOf(t.save_suffix[s]);
    }
  }
}

// The slot arrays have a different struct type per kind, so a switch picks the pointer. Null means
// that the plug-in has no INIT, which InitAccepts takes as consent.
KrInitEntry InitEntryOf(PluginKind kind, int32_t slot) {
  PluginTable& t = T();
  switch (kind) {
    case PLUGIN_READ: return t.read[slot].init;
    case PLUGIN_SIM: return t.sim[slot].init;
    case PLUGIN_LOAD: return t.load[slot].init;
    case PLUGIN_MOD: return t.mod[slot].init;
    case PLUGIN_SAVE: return t.save[slot].init;
    default: return nullptr;
  }
}

KrFreeEntry FreeEntryOf(PluginKind kind, int32_t slot) {
  PluginTable& t = T();
  switch (kind) {
    case PLUGIN_READ: return t.read[slot].free;
    case PLUGIN_SIM: return t.sim[slot].free;
    case PLUGIN_LOAD: return t.load[slot].free;
    case PLUGIN_MOD: return t.mod[slot].free;
    case PLUGIN_SAVE: return t.save[slot].free;
    default: return nullptr;
  }
}

// INIT: 0 unloads the plug-in at once; its slot stays counted, with a null
// module and no entries, so nothing can call into the unloaded code and
// FREE is skipped. Returns 1 when the plug-in stays.
bool InitAccepts(KrInitEntry init) {
  // A plug-in is refused only if it writes 0. With no INIT, or an INIT that leaves the argument
  // alone, the starting value of 1 stands and the plug-in stays.
  if (!init) return true;
  int32_t ok = 1;
  init(&ok);
  return ok != 0;
}

// The slot count is not lowered after a refusal. Later slots keep their numbers, on which menu
// items and commands depend; a simulation command, for instance, is the first command id plus the
// slot.
bool InitSlot(PluginKind kind, int32_t slot) {
  PluginTable& t = T();
  if (!t.module[kind][slot]) return false;
  if (InitAccepts(InitEntryOf(kind, slot))) return true;
  ClosePluginModule(t.module[kind][slot]);
  t.module[kind][slot] = nullptr;
  ClearSlotEntries(kind, slot);
  return false;
}

// " or F8" / " or F9" after the plug-in's own text, which is cut first (on
// whole characters) so that both fit the 50-byte text.
void AppendFunctionKey(char (&text)[KR_TEXT_BYTES], int32_t slot, int32_t english) {
  const char* tail = slot == 0 ? (english ? " or F8" : " or F8キー") : slot == 1 ? (english ? " or F9" : " or F9キー") : "";
  std::string own = TextOf(text);
  // One byte is kept for the terminator. With the tail " or F8", 6 bytes long, 50 - 1 - 6 leaves
  // 43 bytes for the plug-in's text, and 43 + 6 fill 49 of the 50.
  const size_t room = KR_TEXT_BYTES - 1 - std::strlen(tail);
  own.resize(Cp932SafeCutLength(own, room));
  own += tail;
  // The buffer is zeroed after the text has been copied out into own, so the bytes after the new
  // text end it.
  std::memset(text, 0, KR_TEXT_BYTES);
  std::memcpy(text, own.data(), own.size());
}

void DescribeSlot(KrTextEntry kind_entry, int32_t english, char (&text)[KR_TEXT_BYTES]) {
  // Clearing first makes the text empty, not stale, when the plug-in has no entry or writes
  // nothing. The language flag goes in as a local copy because the entry takes a pointer it could
  // write through.
  std::memset(text, 0, KR_TEXT_BYTES);
  if (kind_entry) {
    int32_t e = english;
    kind_entry(&e, text);
  }
  TextOf(text);
}

// Must be called whenever the module is closed: nccom_plugin holds its own copies of the pointers
// and would otherwise lead into unloaded code.
void ClearNcCom() {
  PluginTable& t = T();
  t.nccom = {};
  nccom_plugin.tool = nccom_plugin.tool_f = nullptr;
  nccom_plugin.tool_length = nccom_plugin.tool_length_f = nullptr;
  nccom_plugin.arbor = nccom_plugin.arbor_f = nullptr;
}

// ---- reader adapters ----------------------------------------------------------

int32_t reader_opened = 0;

// Returns null when no reader is chosen or when its module has been closed since. The adapters ask
// again on every call instead of keeping the pointer, so an unload takes effect at once.
const ReadPluginEntries* ActiveReader() {
  const int32_t s = active_reader_plugin;
  if (s < 0 || s >= PLUGIN_SLOTS || !T().module[PLUGIN_READ][s]) return nullptr;
  return &T().read[s];
}

void ReaderOpen(const char* nc_file) {
  const ReadPluginEntries* e = ActiveReader();
  if (!e) return;
  if (e->open) e->open(ToOsPath(nc_file).c_str());
  // Set even when the plug-in has no OPEN entry, so that a CLOSE entry is still called once at the
  // end.
  reader_opened = 1;
}

void ReaderClose() {
  if (!reader_opened) return;
  // Cleared before CLOSE is called, so a second or nested close does nothing.
  reader_opened = 0;
  const ReadPluginEntries* e = ActiveReader();
  if (e && e->close) e->close();
}

void ReaderPath(int* line_no, int* kind, char* text, double* end_point, double* arc_centre, int* plane,
                double* feed, char* extra1, char* extra2, int* more) {
  // Without a usable reader only `more` is written, as 0, and the other outputs keep their old
  // values.
  const ReadPluginEntries* e = ActiveReader();
  if (!e || !e->path) {
    *more = 0;
    return;
  }
  e->path(line_no, kind, text, end_point, arc_centre, plane, feed, extra1, extra2, more);
  // The plug-in gets the caller's buffer directly, so `text` must have room for at least
  // KR_NAME_BYTES bytes.
  text[KR_NAME_BYTES - 1] = 0;
}

void ReaderStartPoint(double* start) {
  const ReadPluginEntries* e = ActiveReader();
  if (!e || !e->start_point) return;
  // The plug-in writes to a copy that starts from the current point. A rejected answer leaves
  // `start` as it was, and an answer that sets only some axes keeps the others.
  double point[3] = {start[0], start[1], start[2]};
  e->start_point(point);
  for (double v : point)
    if (!std::isfinite(v)) {
      // The function returns nothing, so the failure travels through the error code. The test
      // refuses infinities as well as NaN.
      nc_program.nc_error_code = NC_ERROR_OTHER;
      PluginFault(T().dll_name[PLUGIN_READ][active_reader_plugin], "STARTPOINT gave a point that is not a number");
      return;
    }
  for (int k = 0; k < 3; ++k) start[k] = point[k];
}

void RepaintMagazine() {
  if (run_hooks.repaint_magazine) run_hooks.repaint_magazine(1);
}

// The reader's tool at opening (tool slot 0).
void ReaderDeliverTool() {
  const ReadPluginEntries* e = ActiveReader();
  // Everything below uses record 0 of these five tables, so all of them need at least one record.
  if (!e || !e->tool || tool_shapes.empty() || tool_length_records.empty() || arbor_shape_records.empty() ||
      tool_shift_table.empty() || tool_pen_table.empty())
    return;
  const std::string& dll = T().dll_name[PLUGIN_READ][active_reader_plugin];
  // The plug-in's answer goes into a copy. Apart from the name, record 0 changes only once the
  // tool has passed IsAdoptableTool.
  ToolShape work = tool_shapes[0];
  work.type = TOOL_GENERAL;
  work.name.clear();
  tool_shapes[0].name.clear();
  KrToolForm f{};
  ConvertToolToPluginRecord(work, &f);
  // The record is offered as a general tool whatever type slot 0 had; the plug-in may write
  // another type code.
  f.type_code = TOOL_GENERAL;
  char name[KR_NAME_BYTES] = {};
  float shift = tool_shift_table[0];
  int32_t pen = tool_pen_table[0];
  // The arguments are filled with the present values first, so a plug-in that writes only some of
  // them, say the diameter, keeps the rest. The name is the exception and starts empty.
  e->tool(&f.type_code, &f.diameter, f.corner, &f.corner_centre_offset, &f.radial_corner_radius, &f.bottom_angle,
          f.taper, f.extra, &f.effective_length, name, &shift, &pen);
  work.name = TextOf(name);
  tool_shapes[0].name = work.name;
  ToolFromPluginRecord(f, &work);
  // A negative type ends the delivery without a message box, unlike a tool that fails the check
  // below.
  if (work.type < 0) return;
  CompleteToolGeometry(&work);
  if (!IsAdoptableTool(work, shift)) {
    PluginFault(dll, "TOOL gave a tool that cannot be used");
    return;
  }
  work.defined = 1;
  tool_shapes[0] = work;
  tool_shift_table[0] = shift;
  // The pen is limited before it is stored, because the colour code further down is derived from
  // the stored number.
  tool_pen_table[0] = ClampPluginPen(pen);
  // The current tool is a separate copy of slot 0, so each record adopted here is written to both
  // places.
  CurrentTool& c = current_tool_profile;
  c.current_tool = work;
  c.current_tool_shift = shift;
  c.current_tool_pen = tool_pen_table[0];
  c.current_tool_colour_code = PenColourCode(c.current_tool_pen);
  current_tool_no = 0;
  // The lengths are judged apart from the tool: if they are refused, the tool stays adopted and
  // the old lengths of slot 0 remain.
  if (e->tool_length) {
    ToolLength l = tool_length_records[0];
    KrLengthForm lf{};
    lf.kind = l.kind;
    for (int k = 0; k < 3; ++k) lf.values[k] = l.values[k];
    ConvertToolLengthToPluginRecord(l, lf.form);
    e->tool_length(&lf.kind, &lf.values[0], &lf.values[1], &lf.values[2], lf.form);
    l.kind = lf.kind;
    for (int k = 0; k < 3; ++k) l.values[k] = lf.values[k];
    ToolLengthFromPluginRecord(lf.form, &l);
    if (IsAdoptableLength(l)) {
      tool_length_records[0] = l;
      c.current_tool_length = l;
    } else {
      PluginFault(dll, "TOOLLEN gave lengths that cannot be used");
    }
    // The arbor is asked for only from a reader that also has TOOLLEN, but regardless of whether
    // its lengths were accepted. A refused arbor leaves the old one in place.
    if (e->arbor) {
      KrArborForm af{};
      ArborToPluginRecord(arbor_shape_records[0], &af);
      e->arbor(&af.defined, &af.kind, &af.count, af.diameters, af.lengths, af.section_codes);
      ArborShape a = arbor_shape_records[0];
      if (ArborFromPluginRecord(af, &a)) {
        arbor_shape_records[0] = a;
        c.current_arbor = a;
      } else {
        PluginFault(dll, "ARBOR gave an arbor that cannot be used");
      }
    }
  }
  // The same pair of calls as in ChangeToPluginTool. It comes last so that the selection works
  // from the final shape, lengths and arbor of slot 0.
  SelectTool(0, 1, 0.0);
  SelectTool(0, 0, grid_pitch);
  c.plugin_tool_active = 1;
  RepaintMagazine();
}

}  // namespace

// On a result of 0 `total` is not touched, so it may be used only after a result of 1.
int ReaderPluginTotalBlocks(const char* cp932_path, uint32_t* total) {
  const ReadPluginEntries* e = ActiveReader();
  if (!e || !e->total_block) return 0;
  uint32_t n = 0;
  e->total_block(ToOsPath(cp932_path).c_str(), &n);
  *total = n > 0 ? n : 1;  // a total of 0 would divide by zero
  return 1;
}

// The lowest slot whose suffix list matches wins. The whole hook table is rebuilt on each call, so
// a path without a match returns -1 and also removes the hooks of the reader chosen before.
int32_t MatchReaderPlugin(const std::string& path) {
  active_reader_plugin = -1;
  for (int32_t s = 0; s < PLUGIN_SLOTS; ++s)
    if (PluginSlotUsable(PLUGIN_READ, s) && PluginSuffixMatches(T().read_suffix[s], path)) {
      active_reader_plugin = s;
      break;
    }
  NcReaderPluginTable& r = nc_reader_plugin;
  const ReadPluginEntries* e = ActiveReader();
  // The open, path and close adapters are set for any matching reader, even one without OPEN or
  // CLOSE, since ReaderOpen and ReaderClose also keep reader_opened. The optional hooks below are
  // set only if the entry exists, so a null hook means the feature is absent.
  r.open = e ? ReaderOpen : nullptr;
  r.path = e ? ReaderPath : nullptr;
  r.deliver_tool = e && e->tool ? ReaderDeliverTool : nullptr;
  r.start_point = e && e->start_point ? ReaderStartPoint : nullptr;
  r.close = e ? ReaderClose : nullptr;
  r.has_total_block = e && e->total_block ? 1 : 0;
  return active_reader_plugin;
}


// ---- life cycle -------------------------------------------------------------------

void LoadPluginsFrom(const std::string& os_folder) {
  // Starts from an empty table, because LoadKind takes the next slot from the counts. INIT is not
  // called here; that is left to InitPluginsAndMenus.
  UnloadPlugins();
  for (int k = 0; k < PLUGIN_KIND_COUNT; ++k) LoadKind(os_folder, static_cast<PluginKind>(k));
  LoadNcCom(os_folder);
  LoadEditor(os_folder);
  LoadSync(os_folder);
  ReadSuffixes();
}

void LoadPlugins() { LoadPluginsFrom(ToOsPath(ProgramDirectory())); }

// Needs a loaded table and should run once per load, since each call runs every INIT again and
// inserts the menu items again.
void InitPluginsAndMenus(WindowId window, MenuHandle menu, int32_t english) {
  if (window != NO_WINDOW) SetForegroundWindow(window);
  PluginTable& t = T();
  for (int k = 0; k < PLUGIN_KIND_COUNT; ++k) {
    const PluginKind kind = static_cast<PluginKind>(k);
    for (int32_t s = 0; s < t.count[k]; ++s) {
      // A refused plug-in gets no description and no menu item, and the items of the other slots
      // keep their numbers.
      if (!InitSlot(kind, s)) continue;
      switch (kind) {
        case PLUGIN_READ: DescribeSlot(t.read[s].kind, english, t.read_description[s]); break;
        case PLUGIN_LOAD: DescribeSlot(t.load[s].kind, english, t.load_description[s]); break;
        case PLUGIN_SAVE: DescribeSlot(t.save[s].kind, english, t.save_description[s]); break;
        case PLUGIN_SIM:
          DescribeSlot(t.sim[s].menu_item, english, t.sim_menu_text[s]);
          // The key name has to be added before the item is inserted, because the menu is given
          // this text.
          AppendFunctionKey(t.sim_menu_text[s], s, english);
          InsertSimulationMenuItem(menu, s, t.sim_menu_text[s]);
          break;
        case PLUGIN_MOD:
          DescribeSlot(t.mod[s].menu_item, english, t.mod_menu_text[s]);
          InsertModifierMenuItem(menu, s, t.mod_menu_text[s]);
          break;
        default: break;
      }
    }
  }
  if (t.nccom_module) {
    if (InitAccepts(t.nccom.init)) {
      InsertNcComMenuItem(menu);
    } else {
      ClosePluginModule(t.nccom_module);
      t.nccom_module = nullptr;
      ClearNcCom();
    }
  }
  if (t.sync_module && !InitAccepts(t.sync.init)) {
    ClosePluginModule(t.sync_module);
    t.sync_module = nullptr;
    t.sync = {};
    // LoadSync connected the name hook before INIT was asked, so it has to be withdrawn now that
    // the module is closed.
    ConnectSyncHooks();
  }
}

// Only calls the FREE entries; the modules stay open. UnloadPlugins does not call FREE, so this
// has to come before it for a plug-in to release what it holds.
void FreePlugins() {
  PluginTable& t = T();
  for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
    for (int32_t s = 0; s < t.count[k]; ++s) {
      // The module is tested first because a slot refused by INIT is still counted.
      KrFreeEntry f = t.module[k][s] ? FreeEntryOf(static_cast<PluginKind>(k), s) : nullptr;
      if (f) f();
    }
  if (t.nccom_module && t.nccom.free) t.nccom.free();
  if (t.sync_module && t.sync.free) t.sync.free();
}

void UnloadPlugins() {
  PluginTable& t = T();
  for (auto& kind : t.module)
    for (PluginModule& m : kind) ClosePluginModule(m);
  ClosePluginModule(t.nccom_module);
  ClosePluginModule(t.editor_module);
  ClosePluginModule(t.sync_module);
  // Replaced only after all modules are closed, since this drops the last copy of their handles.
  t = PluginTable();
  active_reader_plugin = -1;
  reader_opened = 0;
  nc_reader_plugin = NcReaderPluginTable();
  ClearNcCom();
  // The table is already empty here, so connecting the hooks again sets them all to null.
  ConnectEditorHooks();
  ConnectSyncHooks();
  plugin_path_colours.clear();
}

int PluginSlotUsable(PluginKind kind, int32_t slot) {
  // The range is checked before the table is indexed, so any number may be passed, such as one
  // computed from a command id. Being below the count is not enough either: a slot refused by INIT
  // has a null module and gives 0.
  if (kind < 0 || kind >= PLUGIN_KIND_COUNT || slot < 0 || slot >= PLUGIN_SLOTS) return 0;
  return slot < T().count[kind] && T().module[kind][slot] ? 1 : 0;
}

// Splits the list at semicolons and compares each part with the end of the name, ignoring ASCII
// case. For ".nc;.tap" and "PART.TAP" the first part is bytes 0 to 2 and fails, then start becomes
// 4 and ".tap" matches.
int PluginSuffixMatches(std::string_view list, std::string_view name) {
  if (list.empty()) return 0;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view suffix = list.substr(start, end - start);
    // Empty parts, as in "a;;b" or after a final semicolon, are skipped: every name ends with the
    // empty string, so they would match anything.
    if (!suffix.empty() && EndsWithIgnoreCaseAscii(name, suffix)) return 1;
    start = end + 1;
  }
  return 0;
}

// If several loaders claim the suffix, the lowest slot wins; -1 means that none does.
int32_t LoaderSlotOf(std::string_view name) {
  for (int32_t s = 0; s < PLUGIN_SLOTS; ++s)
    if (PluginSlotUsable(PLUGIN_LOAD, s) && PluginSuffixMatches(T().load_suffix[s], name)) return s;
  return -1;
}

// Plug-in formats are numbered from 7, so slot 0 gives 7 and slot 1 gives 8. Here 0, not -1, means
// that no saver matches.
int32_t SaverFormatOf(std::string_view name) {
  for (int32_t s = 0; s < PLUGIN_SLOTS; ++s)
    if (PluginSlotUsable(PLUGIN_SAVE, s) && PluginSuffixMatches(T().save_suffix[s], name)) return 7 + s;
  return 0;
}

// ---- editor and sync ---------------------------------------------------------------

namespace {

// Read from the table on each call, so the hooks below see at once when ResetEditorPlugin has
// emptied the entries.
const EditorPluginEntries& Ed() { return T().editor; }

int EditorLoaded() { return T().editor_module ? 1 : 0; }
void EditorFindWindow(const std::string& nc_path, int32_t* found) {
  if (Ed().find_window) Ed().find_window(ToOsPath(nc_path).c_str(), found);
}
void EditorJump2(uint64_t* position) { if (Ed().jump2) Ed().jump2(position); }
void EditorJump(int32_t* line) { if (Ed().jump) Ed().jump(line); }
void EditorTop(uint64_t* position) { if (Ed().top) Ed().top(position); }
void EditorDown2(uint64_t* position) { if (Ed().down2) Ed().down2(position); }
void EditorDown(int32_t* line) { if (Ed().down) Ed().down(line); }
void EditorExit(int32_t kind) {
  int32_t k = kind;
  if (Ed().exit) Ed().exit(&k);
}

// EXEC_PROGRAM and EXEC_OPTION through a 256-byte buffer that the plug-in
// may rewrite; what comes back ends inside the buffer.
void EditorText(KrEditorTextEntry entry, std::string* text) {
  if (!entry) return;
  char buffer[KR_NAME_BYTES] = {};
  // Longer text is cut to at most 255 bytes without splitting a two-byte character. The zeroed
  // buffer then always leaves a terminator for the plug-in.
  const size_t n = Cp932SafeCutLength(*text, KR_NAME_BYTES - 1);
  std::memcpy(buffer, text->data(), n);
  entry(buffer);
  *text = TextOf(buffer);
}
void EditorProgramHook(std::string* program) { EditorText(Ed().exec_program, program); }
void EditorOptionHook(std::string* option) { EditorText(Ed().exec_option, option); }

// Sync: the machine name's answer, and the GET and PUT boxes.
void SyncGetName(const char* machine_name, int32_t* enabled) {
  // Without the entry `enabled` keeps the value the caller put there.
  if (T().sync.get_name) T().sync.get_name(machine_name, enabled);
}

}  // namespace

namespace {

void ConnectEditorHooks() {
  // Called after every change to the editor module. Each hook is null unless the module is open
  // and has the matching entry, so the same function both connects and disconnects.
  const bool on = T().editor_module != nullptr;
  const EditorPluginEntries& e = T().editor;
  EditorPluginHooks& h = editor_plugin_hooks;
  h.loaded = on ? EditorLoaded : nullptr;
  h.reset = on ? ResetEditorPlugin : nullptr;
  h.find_window = on && e.find_window ? EditorFindWindow : nullptr;
  h.jump2 = on && e.jump2 ? EditorJump2 : nullptr;
  h.jump = on && e.jump ? EditorJump : nullptr;
  h.top = on && e.top ? EditorTop : nullptr;
  h.down2 = on && e.down2 ? EditorDown2 : nullptr;
  h.down = on && e.down ? EditorDown : nullptr;
  h.exit = on && e.exit ? EditorExit : nullptr;
  // These two live outside editor_plugin_hooks and have to be withdrawn along with it.
  settings_editor_program_hook = on && e.exec_program ? EditorProgramHook : nullptr;
  settings_editor_option_hook = on && e.exec_option ? EditorOptionHook : nullptr;
}

void ConnectSyncHooks() {
  definition_file_hooks.sync_get_name = T().sync_module && T().sync.get_name ? SyncGetName : nullptr;
}

}  // namespace

// Drops only the editor plug-in and leaves the others loaded. The entries are emptied before the
// hooks are connected again, which turns every editor hook to null.
void ResetEditorPlugin() {
  PluginTable& t = T();
  ClosePluginModule(t.editor_module);
  t.editor_module = nullptr;
  t.editor = {};
  ConnectEditorHooks();
  IniFile ini;
  // EditorOptionHook lets the plug-in rewrite the option text, so the option is read again from
  // the settings file. The default "%1" stands if no file name is set, the file cannot be loaded
  // or the key is missing.
  std::string option = "%1";
  if (!settings.file_name_buffer.empty() && LoadIniFile(ToOsPath(settings.file_name_buffer), &ini))
    IniGetString(ini, "ExecEditor", "EXEC_OPTION", "%1", 255, &option);
  settings.exec_option = option;
}
