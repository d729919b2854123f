// The checked wrappers of the simulation, loader, modifier, saver and sync
// plug-ins, the commands they serve (32911-32913, 32931) and the wiring of
// every hook table the plug-ins fill.
#include <cmath>
#include <cstring>
#include <vector>

#include "app/command_line.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/nc_selection.h"
#include "app/plugins.h"
#include "app/run_control.h"
#include "app/workpiece_commands.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_app.h"
#include "common/types_nc.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/tool_profile.h"
#include "nc/controller_file.h"
#include "nc/definition_watcher.h"
#include "nc/motion_executor.h"
#include "nc/nc_parser.h"
#include "nc/nc_source.h"
#include "nc/plugin_tools.h"
#include "nc/program_check.h"
#include "nc/tool_file.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "workpiece/models.h"
#include "workpiece/work_grid.h"

namespace {

// Stands between the program's hook tables and the entries of the loaded plug-ins. The wrappers
// test that the plug-in and its entry are there, hand over copies of boxes, counts and pitch, and
// check grid answers before these reach the globals. The height, attribute and line arrays,
// however, are passed as they are, so a plug-in writes straight into them. Menu commands come in
// through HandlePluginCommand and end in ModifyWorkpiece or ToggleNcCom, while the sync calls
// exchange the controller's offset tables. InstallPluginHooks makes the wrappers reachable from
// the other modules.
PluginTable& T() { return plugin_table; }

// Reports and nothing more: the caller still has to return its failure value and put back what the
// plug-in changed.
void Fault(PluginKind kind, int32_t slot, const std::string& what) {
  ShowMessageText(T().dll_name[kind][slot] + ".so: " + what, "Plug-in", BOX_OK | BOX_ICON_ERROR | BOX_TOPMOST);
}

bool GridHeld() { return grid_allocated && grid_heights && grid_attributes && grid_cells > 0; }

// Counts and pitch a plug-in handed back: the same nodes or fewer, at least
// two per direction, a pitch that is a positive number.
bool GridAnswerFits(double pitch, int32_t nx, int32_t ny, int64_t capacity) {
  // The product is formed in 64 bits because two valid 32-bit counts can exceed 32 bits: 65536 x
  // 65536 is 4294967296. With a capacity of 10000, 100 x 100 passes and 101 x 100 does not.
  return std::isfinite(pitch) && pitch > 0 && nx >= 2 && ny >= 2 && int64_t{nx} * ny <= capacity;
}

bool Finite3(const double* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// ---- loaders ----------------------------------------------------------------------

template <int S>
int32_t LoaderClaims(const char* cp932_path) {
  // The hook carries no slot number, so the template argument supplies it. LoaderSlotOf names one
  // slot for a path, hence two slots never claim the same file.
  return LoaderSlotOf(cp932_path) == S ? 1 : 0;
}

// The box of GETWORKSIZE: 0 when a value is not a number or the box is
// empty or turned inside out.
int32_t AskBox(int32_t s, const char* cp932_path, double top[3], double origin[3], double* pitch) {
  // The answer is collected in locals and copied out after the last test, so a return of 0 leaves
  // the caller's box and pitch as they were.
  if (!PluginSlotUsable(PLUGIN_LOAD, s) || !T().load[s].get_work_size) return 0;
  double t[3] = {0, 0, 0}, o[3] = {0, 0, 0}, p = 0.0;
  T().load[s].get_work_size(ToOsPath(cp932_path).c_str(), t, o, &p);
  if (!Finite3(t) || !Finite3(o) || !std::isfinite(p)) {
    Fault(PLUGIN_LOAD, s, "GETWORKSIZE gave values that are not numbers");
    return 0;
  }
  // A negative pitch skips this test, so such an answer passes with a box of any shape.
  // LoaderGetBox hands it on; LoaderGetWorkSize turns it into a failure.
  if (p >= 0 && (t[0] <= o[0] || t[1] <= o[1])) {
    Fault(PLUGIN_LOAD, s, "GETWORKSIZE gave an empty box");
    return 0;
  }
  if (p > 0) {
    // Nodes per direction are the length over the pitch, rounded, plus one: a side of 100 at pitch
    // 0.5 gives trunc(200 + 1.5) = 201. The counts stay doubles because a tiny pitch can give more
    // nodes than an integer holds. A pitch of 0 never gets here, which also avoids the division.
    const double nx = std::trunc((t[0] - o[0]) / p + 1.5), ny = std::trunc((t[1] - o[1]) / p + 1.5);
    if (!(nx * ny <= static_cast<double>(GRID_MAX_CELLS))) {
      Fault(PLUGIN_LOAD, s, "GETWORKSIZE gave a grid of more nodes than a workpiece can have");
      return 0;
    }
  }
  for (int k = 0; k < 3; ++k) {
    top[k] = t[k];
    origin[k] = o[k];
  }
  *pitch = p;
  return 1;
}

template <int S>
int32_t LoaderGetBox(const char* path, double top[3], double origin[3], double* pitch) {
  return AskBox(S, path, top, origin, pitch);
}

// The model form: upper X, Y and origin X, Y (Z too) into the model loader's arrays.
template <int S>
int32_t LoaderGetWorkSize(const char* path, double* upper, double* origin, double* pitch) {
  double t[3], o[3], p = 0.0;
  // AskBox accepts a negative pitch without testing the box for being empty, so the model form has
  // to refuse it here. A pitch of 0 is still passed on.
  if (!AskBox(S, path, t, o, &p) || p < 0) return 0;
  upper[0] = t[0];
  upper[1] = t[1];
  for (int k = 0; k < 3; ++k) origin[k] = o[k];
  *pitch = p;
  return 1;
}

// The capacity is the number of nodes the caller's buffers hold. The counts can be judged only
// after the plug-in has run, so on a return of 0 the buffers may already hold its data, while
// *pitch, *nx and *ny keep the caller's values.
int32_t LoadGrid(int32_t s, const char* path, double* pitch, int32_t* nx, int32_t* ny, float* heights,
                 uint8_t* attributes, int32_t* lines, int64_t capacity) {
  if (!PluginSlotUsable(PLUGIN_LOAD, s) || !T().load[s].load_work) return 0;
  double p = *pitch;
  int32_t x = *nx, y = *ny;
  T().load[s].load_work(ToOsPath(path).c_str(), &p, &x, &y, heights, attributes, lines);
  if (!GridAnswerFits(p, x, y, capacity)) {
    Fault(PLUGIN_LOAD, s, "LOADWORK moved the grid's counts or pitch past its buffers");
    return 0;
  }
  *pitch = p;
  *nx = x;
  *ny = y;
  return 1;
}

template <int S>
int32_t LoaderLoadGrid(const char* path, double* pitch, int32_t* nx, int32_t* ny, float* heights,
                       uint8_t* attributes, int32_t* lines, int64_t capacity) {
  return LoadGrid(S, path, pitch, nx, ny, heights, attributes, lines, capacity);
}

// The model form: buffers of exactly nx x ny nodes, so nothing may move.
template <int S>
int32_t LoaderLoadWork(const char* path, double pitch, int32_t nx, int32_t ny, float* heights, uint8_t* attributes,
                       int32_t* lines) {
  double p = pitch;
  int32_t x = nx, y = ny;
  if (!LoadGrid(S, path, &p, &x, &y, heights, attributes, lines, int64_t{nx} * ny)) return 0;
  // LoadGrid compares just the product with the capacity, so for a model of 200 x 100 it would let
  // 100 x 200 or 50 x 50 through. The caller goes on using its own counts, which is why they must
  // match exactly. The pitch can be compared with != because p started as the same value.
  if (x != nx || y != ny || p != pitch) {
    Fault(PLUGIN_LOAD, S, "LOADWORK changed the model's counts or pitch");
    return 0;
  }
  return 1;
}

template <int S>
int32_t LoaderParameter() {
  // A missing entry means there is nothing to ask, so the answer is 1. A plug-in that leaves ok
  // alone agrees as well, since it starts at 1.
  if (!PluginSlotUsable(PLUGIN_LOAD, S) || !T().load[S].parameter) return 1;
  int32_t ok = 1;
  T().load[S].parameter(&ok);
  return ok;
}

template <int S>
int32_t LoaderStartPoint(int32_t* mode, double point[3]) {
  if (!PluginSlotUsable(PLUGIN_LOAD, S) || !T().load[S].start_point) return 0;
  int32_t m = 0;
  double p[3] = {0, 0, 0};
  T().load[S].start_point(&m, p);
  // The point is tested for mode 2 alone. With modes 0 and 1 it is copied untested, and is 0, 0, 0
  // if the plug-in did not set it.
  if (m < 0 || m > 2 || (m == 2 && !Finite3(p))) {
    Fault(PLUGIN_LOAD, S, "STARTPOINT gave a mode or point that cannot be used");
    return 0;
  }
  *mode = m;
  for (int k = 0; k < 3; ++k) point[k] = p[k];
  return 1;
}

template <int S>
void FillLoaderHooks() {
  // All entries of one table row are bound to the same S, so row S of model_loader_hooks reaches
  // plug-in slot S and no other.
  ModelLoaderHooks& h = model_loader_hooks[S];
  h.claims = LoaderClaims<S>;
  h.get_work_size = LoaderGetWorkSize<S>;
  h.load_work = LoaderLoadWork<S>;
  h.parameter = LoaderParameter<S>;
  h.start_point = LoaderStartPoint<S>;
  h.get_box = LoaderGetBox<S>;
  h.load_grid = LoaderLoadGrid<S>;
}

// ---- savers -------------------------------------------------------------------------

int32_t SaverUsable(int32_t s) { return PluginSlotUsable(PLUGIN_SAVE, s); }
// An unusable slot gives 1 too, so this answer does not show that a saver is there; SaverUsable
// does.
int32_t SaverParameter(int32_t s) {
  if (!SaverUsable(s) || !T().save[s].parameter) return 1;
  int32_t ok = 1;
  T().save[s].parameter(&ok);
  return ok;
}
// Makes the same tests as SaverGiveBasicModel, so 1 means that the model would reach the plug-in.
int32_t SaverWantsBasicModel(int32_t s) { return SaverUsable(s) && T().save[s].get_basic_model ? 1 : 0; }
void SaverGiveBasicModel(int32_t s, float* heights) {
  if (SaverUsable(s) && T().save[s].get_basic_model) T().save[s].get_basic_model(heights);
}
// The caller's level goes in as the default and the answer is held to 1 to 3: 0 becomes 1, 7
// becomes 3. Without the entry *level stays as it came, with no limits applied.
void SaverGetSaveLevel(int32_t s, int32_t* level) {
  if (!SaverUsable(s) || !T().save[s].get_save_level) return;
  int32_t l = *level;
  T().save[s].get_save_level(&l);
  *level = l < 1 ? 1 : l > 3 ? 3 : l;
}
// The path goes on unchanged, whereas the loader wrappers convert theirs with ToOsPath. Nothing is
// returned, so the caller cannot tell from here whether the plug-in was called.
void SaverSaveWork(int32_t s, const char* os_path) {
  if (!SaverUsable(s) || !T().save[s].save_work || !GridHeld()) return;
  // Copies of the box, counts and pitch: the plug-in only writes a file.
  double top[3] = {stock_top_corner[0], stock_top_corner[1], stock_top_corner[2]};
  double origin[3] = {grid_origin[0], grid_origin[1], grid_origin[2]};
  double pitch = grid_pitch;
  int32_t nx = grid_nx, ny = grid_ny;
  T().save[s].save_work(os_path, top, origin, &pitch, &nx, &ny, grid_heights, grid_attributes, grid_line_numbers);
}

// ---- modifiers: commands 32911-32913 -------------------------------------------------

constexpr int32_t CMD_MODIFIER_FIRST = 32911;
constexpr int32_t CMD_NCCOM_SWITCH = 32931;

// Returns 1 when the plug-in's grid was taken over. A stop by the plug-in, a missing basic model
// or a refused answer gives 0 and sets last_operation_cancelled; an unusable slot or a missing
// workpiece or grid gives 0 without setting it.
int32_t ModifyWorkpiece(WindowId window, int32_t s) {
  if (!PluginSlotUsable(PLUGIN_MOD, s) || work_state == WORK_NONE || !GridHeld()) return 0;
  const ModPluginEntries& e = T().mod[s];
  if (e.parameter) {
    int32_t ok = 1;
    e.parameter(&ok);
    // Stopping here comes before the undo snapshot, so a cancelled parameter step leaves the undo
    // state alone.
    if (ok == 0) {
      last_operation_cancelled = 1;
      return 0;
    }
  }
  if (e.get_basic_model) {
    // The configured model file is read again on every run of such a plug-in. If no path is set or
    // the load fails, whatever model BasicModelHeld still finds is used.
    if (!settings.basic_model_path.empty() && LoadModelFile(window, settings.basic_model_path) == 1 &&
        main_menu != NO_MENU)
      GreyMenuItemById(main_menu, 32893, 0);
    if (BasicModelHeld()) e.get_basic_model(basic_model_heights);
  }
  SetCursorShape(CURSOR_WAIT);
  // Has to come before mod_work, which writes into the live grid arrays; afterwards the old
  // heights could no longer be saved.
  SaveUndoSnapshot();
  if (e.get_basic_model && !BasicModelHeld()) {
    ShowMessageText("Please select!", "Basic Model", BOX_OK | BOX_TOPMOST);
    SetCursorShape(CURSOR_ARROW);
    last_operation_cancelled = 1;
    return 0;
  }
  // The plug-in may thin the grid (fewer nodes, another pitch), never grow
  // it past the buffers it was given; anything else is undone.
  const int64_t capacity = grid_cells;
  // These copies are apart from the undo snapshot: they let a refused answer be rolled back at
  // once, without using up an undo step.
  std::vector<float> heights(grid_heights, grid_heights + grid_cells);
  std::vector<uint8_t> attributes(grid_attributes, grid_attributes + grid_cells);
  const int32_t nx0 = grid_nx, ny0 = grid_ny;
  const double pitch0 = grid_pitch;
  // Box, pitch and counts go out as locals, so the globals still describe the old grid while the
  // answer is being checked.
  double top[3] = {stock_top_corner[0], stock_top_corner[1], stock_top_corner[2]};
  double origin[3] = {grid_origin[0], grid_origin[1], grid_origin[2]};
  double pitch = grid_pitch;
  int32_t nx = grid_nx, ny = grid_ny, ok = 1;
  e.mod_work(top, origin, &pitch, &nx, &ny, grid_heights, grid_attributes, grid_line_numbers, &ok);
  // Thinning 201 x 201 nodes (40401) to 101 x 101 (10201) passes, as would another shape with no
  // more than 40401 nodes.
  if (!GridAnswerFits(pitch, nx, ny, capacity) || !Finite3(top) || !Finite3(origin)) {
    // The origin and top corner need no restoring, because the plug-in was given copies of them.
    std::memcpy(grid_heights, heights.data(), sizeof(float) * heights.size());
    std::memcpy(grid_attributes, attributes.data(), attributes.size());
    grid_nx = nx0;
    grid_ny = ny0;
    grid_pitch = pitch0;
    Fault(PLUGIN_MOD, s, "MODWORK moved the grid's counts or pitch past its buffers; the workpiece is unchanged");
    SetCursorShape(CURSOR_ARROW);
    last_operation_cancelled = 1;
    return 0;
  }
  // The tail shared with thinning.
  const bool reshaped = nx != nx0 || ny != ny0 || pitch != pitch0 || origin[0] != grid_origin[0] ||
                        origin[1] != grid_origin[1] || origin[2] != grid_origin[2];
  // reshaped has to be worked out before these assignments, since it compares the answer with the
  // globals they overwrite.
  grid_nx = nx;
  grid_ny = ny;
  grid_pitch = pitch;
  for (int k = 0; k < 3; ++k) {
    grid_origin[k] = origin[k];
    stock_top_corner[k] = top[k];
  }
  SetCursorShape(CURSOR_ARROW);
  // A moved top corner alone does not count as a reshape, though it is taken over above. Batch
  // runs without display pass NO_WINDOW in place of the window.
  FinishGridReshape(command_line.batch_no_display ? NO_WINDOW : window, reshaped ? 1 : 0);
  return 1;
}

// 32931: the NC-communication switch.
void ToggleNcCom(WindowId window) {
  // The flag is turned before the calls below because NcComSwitchedOn reports it to the nccom
  // code.
  nccom_enabled = nccom_enabled ? 0 : 1;
  if (nccom_enabled) {
    ApplyNcComPluginToFile();
  } else {
    ReadToolTable();
    // Dropping the preset also means that the next view image asks for its path, as AskImagePath
    // reads the same flag.
    file_commands.file_preset = 0;
    if (window != NO_WINDOW) UpdateWindowTitle(window);
  }
  if (run_hooks.repaint_magazine) run_hooks.repaint_magazine(1);
  if (main_menu != NO_MENU) UpdateMenuChecks(main_menu);
}

// ---- hooks --------------------------------------------------------------------------

int MatchesLoaderSuffix(std::string_view name) { return LoaderSlotOf(name) >= 0 ? 1 : 0; }
int32_t SaverFormatHook(std::string_view name) { return SaverFormatOf(name); }
int32_t ModifierMenuIndex(std::string_view dll_name) {
  // The names are krmod, krmod1, krmod2 and krmod3, with ASCII case ignored: "KRMOD2" gives
  // mod_menu_index[2]. A name outside this list, such as "krmod0", gives 0.
  for (int i = 0; i < 4; ++i) {
    const std::string name = std::string("krmod") + (i == 0 ? "" : std::to_string(i));
    if (EqualsIgnoreCaseAscii(dll_name, name)) return T().mod_menu_index[i];
  }
  return 0;
}
int AnyModifierLoaded() { return T().count[PLUGIN_MOD] > 0 ? 1 : 0; }
int32_t SimulationCount() { return T().count[PLUGIN_SIM]; }
int NcComSwitchedOn() { return nccom_enabled ? 1 : 0; }
void RepaintMagazineHook() {
  if (run_hooks.repaint_magazine) run_hooks.repaint_magazine(1);
}
void ApplyNcToolPluginToLine(const char* line) { ApplyNcToolPluginToText(line); }
void CloseReader() {
  if (nc_reader_plugin.close) nc_reader_plugin.close();
}
void PluginToolChangeHook(int tool) {
  // Numbers outside the tool table are ignored and the next tool stays as it was. With a capacity
  // of 50, tool 50 is taken, 0 and 51 are not.
  if (tool > 0 && tool <= tool_table_capacity) nc_modal.next_tool_no = tool;
}
// Needs both the selected flag and a slot number of 0 or more; one without the other gives 0.
int ReaderActiveHook() { return nc_reader_plugin.selected && active_reader_plugin >= 0 ? 1 : 0; }

}  // namespace


// ---- sims ---------------------------------------------------------------------------

int32_t SimMenuCount() { return T().count[PLUGIN_SIM]; }

// An unusable slot gives 0 here, unlike the loader and saver versions, which give 1. A usable slot
// without the entry still gives 1.
int32_t CallSimParameter(int32_t s) {
  if (!PluginSlotUsable(PLUGIN_SIM, s)) return 0;
  if (!T().sim[s].parameter) return 1;
  int32_t ok = 1;
  T().sim[s].parameter(&ok);
  return ok;
}

// The three flags are set to 1 first, so they are valid even without a plug-in. Any answer other
// than 0 becomes 1, so 5 or -1 reads as 1.
void CallSimPathType(int32_t s, int32_t whole[3]) {
  whole[0] = whole[1] = whole[2] = 1;
  if (!PluginSlotUsable(PLUGIN_SIM, s) || !T().sim[s].path_type) return;
  int32_t a = 1, b = 1, c = 1;
  T().sim[s].path_type(&a, &b, &c);
  whole[0] = a ? 1 : 0;
  whole[1] = b ? 1 : 0;
  whole[2] = c ? 1 : 0;
}

// A missing entry gives 0, whereas a missing parameter or start entry gives 1. The scalars are
// copies, so a plug-in that changes them does not move the program's own box, counts or pitch.
int32_t CallSimGetWork(int32_t s) {
  if (!PluginSlotUsable(PLUGIN_SIM, s) || !T().sim[s].get_work || !GridHeld()) return 0;
  double top[3] = {stock_top_corner[0], stock_top_corner[1], stock_top_corner[2]};
  double origin[3] = {grid_origin[0], grid_origin[1], grid_origin[2]};
  double pitch = grid_pitch;
  int32_t nx = grid_nx, ny = grid_ny, ok = 1;
  T().sim[s].get_work(top, origin, &pitch, &nx, &ny, grid_heights, grid_attributes, grid_line_numbers, &ok);
  return ok;
}

// The start entry is optional: a usable slot without it gives 1, an unusable slot 0.
int32_t CallSimStart(int32_t s) {
  if (!PluginSlotUsable(PLUGIN_SIM, s)) return 0;
  if (!T().sim[s].start) return 1;
  int32_t ok = 1;
  T().sim[s].start(&ok);
  return ok;
}

void CallSimTool(int32_t s) {
  if (!PluginSlotUsable(PLUGIN_SIM, s)) return;
  const SimPluginEntries& e = T().sim[s];
  const CurrentTool& c = current_tool_profile;
  ToolShape tool = c.current_tool;
  KrToolForm f{};
  ConvertToolToPluginRecord(tool, &f);
  // The geometry is completed on a second copy, and just three derived fields are taken from it.
  // The other fields keep what the conversion of the uncompleted tool gave, and
  // current_tool_profile is not altered.
  ToolShape completed = tool;
  CompleteToolGeometry(&completed);
  f.diameter = completed.diameter;
  f.corner_centre_offset = completed.corner_centre_offset;
  f.radial_corner_radius = completed.radial_corner_radius;
  // The tool, length and arbor entries are tested separately, so a plug-in may have some of them
  // and not the others.
  if (e.get_tool) {
    char name[KR_NAME_BYTES] = {};
    // At most KR_NAME_BYTES - 1 bytes are copied into the zeroed buffer, so the name always ends
    // in a 0 byte; a name of exactly KR_NAME_BYTES bytes loses its last one.
    const size_t n = tool.name.size() < KR_NAME_BYTES - 1 ? tool.name.size() : KR_NAME_BYTES - 1;
    std::memcpy(name, tool.name.data(), n);
    float shift = c.current_tool_shift;
    int32_t pen = c.current_tool_pen;
    e.get_tool(&f.type_code, &f.diameter, f.corner, &f.corner_centre_offset, &f.radial_corner_radius,
               &f.bottom_angle, f.taper, f.extra, &f.effective_length, name, &shift, &pen);
  }
  if (e.get_tool_length) {
    KrLengthForm l{};
    l.kind = c.current_tool_length.kind;
    for (int k = 0; k < 3; ++k) l.values[k] = c.current_tool_length.values[k];
    ConvertToolLengthToPluginRecord(c.current_tool_length, l.form);
    e.get_tool_length(&l.kind, &l.values[0], &l.values[1], &l.values[2], l.form);
  }
  if (e.get_arbor) {
    KrArborForm a{};
    ArborToPluginRecord(c.current_arbor, &a);
    e.get_arbor(&a.defined, &a.kind, &a.count, a.diameters, a.lengths, a.section_codes);
  }
}

// A missing slot or entry gives 0, the same value a plug-in can return through ok. The points are
// copied because the entry takes writable pointers.
int32_t CallSimCutWork(int32_t s, int32_t line, int32_t kind, const double start[3], const double end[3],
                       const double centre[3], int32_t plane, double feed, char* extra) {
  if (!PluginSlotUsable(PLUGIN_SIM, s) || !T().sim[s].cut_work) return 0;
  double a[3] = {start[0], start[1], start[2]};
  double b[3] = {end[0], end[1], end[2]};
  double c[3] = {centre[0], centre[1], centre[2]};
  static char no_extra[KR_EXTRA_BYTES];
  if (!extra) {
    // The buffer is static, so anything a plug-in wrote into it during an earlier move must be
    // wiped before it is handed out again.
    std::memset(no_extra, 0, sizeof no_extra);
    extra = no_extra;
  }
  int32_t ok = 1;
  T().sim[s].cut_work(&line, &kind, a, b, c, &plane, &feed, extra, &ok);
  return ok;
}

void CallSimEnd(int32_t s) {
  if (PluginSlotUsable(PLUGIN_SIM, s) && T().sim[s].end) T().sim[s].end();
}

// ---- sync boxes -----------------------------------------------------------------------

int32_t SyncPluginBoxesShown() {
  // One of GET and PUT is enough, but the module must be loaded and the definition file's switch
  // must be on.
  return T().sync_module && (T().sync.get || T().sync.put) && definition_file_hooks.sync_boxes_enabled ? 1 : 0;
}

namespace {
// The tables in the form the sync entries take: d holds the tool radius values, h the tool length
// values, with wear and geometry apart.
struct OffsetTables {
  float d_wear[KR_OFFSET_ENTRIES], d_geometry[KR_OFFSET_ENTRIES];
  float h_wear[KR_OFFSET_ENTRIES], h_geometry[KR_OFFSET_ENTRIES];
  double work[KR_WORK_OFFSET_ENTRIES][3];
};
// The copy loops run to the KR_ size over controller arrays of the CTL_ size, and the work offsets
// are copied whole. With unequal sizes one side would be read or written past its end.
static_assert(KR_OFFSET_ENTRIES == CTL_OFFSET_TABLE_SIZE && KR_WORK_OFFSET_ENTRIES == CTL_WORK_OFFSET_ENTRIES);

void TablesFromController(OffsetTables* t) {
  const ControllerDefinition& c = controller_definition;
  for (int k = 0; k < KR_OFFSET_ENTRIES; ++k) {
    t->d_wear[k] = c.tool_radius_wear[k];
    t->d_geometry[k] = c.tool_radius_offsets[k];
    t->h_wear[k] = c.tool_length_wear[k];
    t->h_geometry[k] = c.tool_length_offsets[k];
  }
  std::memcpy(t->work, c.work_offsets, sizeof t->work);
}
}  // namespace

// GET: the partner's tables replace the controller's (values that are not
// numbers are refused as a whole); with *write_ctl the controller file is
// written back. Returns 1 when taken.
int32_t CallSyncGet() {
  if (!T().sync_module || !T().sync.get) return 0;
  static OffsetTables t;
  // The static tables are refilled on every call, so nothing is left from the last one, and
  // entries that GET does not set keep the controller's values.
  TablesFromController(&t);
  int32_t write_ctl = 0;
  T().sync.get(t.d_wear, t.d_geometry, t.h_wear, t.h_geometry, t.work, &write_ctl);
  // Both checks run over the complete tables before the first value is taken over, so a single NaN
  // leaves the controller unchanged.
  for (int k = 0; k < KR_OFFSET_ENTRIES; ++k)
    if (!std::isfinite(t.d_wear[k]) || !std::isfinite(t.d_geometry[k]) || !std::isfinite(t.h_wear[k]) ||
        !std::isfinite(t.h_geometry[k])) {
      ShowMessageText("krsync.so: GET gave offsets that are not numbers", "Plug-in", BOX_OK | BOX_TOPMOST);
      return 0;
    }
  for (auto& w : t.work)
    if (!Finite3(w)) {
      ShowMessageText("krsync.so: GET gave work coordinates that are not numbers", "Plug-in", BOX_OK | BOX_TOPMOST);
      return 0;
    }
  ControllerDefinition& c = controller_definition;
  for (int k = 0; k < KR_OFFSET_ENTRIES; ++k) {
    c.tool_radius_wear[k] = t.d_wear[k];
    c.tool_radius_offsets[k] = t.d_geometry[k];
    c.tool_length_wear[k] = t.h_wear[k];
    c.tool_length_offsets[k] = t.h_geometry[k];
  }
  std::memcpy(c.work_offsets, t.work, sizeof t.work);
  // The save functions are given no tables, so the new values must already be in
  // controller_definition at this point.
  if (write_ctl) {
    SaveToolOffsetsToCtl(0);
    SaveToolOffsetsToCtl(1);
    SaveWorkCoordsToCtl();
  }
  return 1;
}

// PUT works on a copy of the controller's tables, so whatever the partner writes into them is
// dropped. write_ctl just fills the argument that the entry expects. A return of 1 means that PUT
// was called, not that the partner accepted the values.
int32_t CallSyncPut() {
  if (!T().sync_module || !T().sync.put) return 0;
  static OffsetTables t;
  TablesFromController(&t);
  int32_t write_ctl = 0;
  T().sync.put(t.d_wear, t.d_geometry, t.h_wear, t.h_geometry, t.work, &write_ctl);
  return 1;
}

// ---- commands -----------------------------------------------------------------------

int IsPluginCommandAvailable(int32_t command) {
  // The slot is the distance from the first id: 32912 is modifier slot 1.
  if (command >= CMD_MODIFIER_FIRST && command < CMD_MODIFIER_FIRST + PLUGIN_SLOTS)
    return PluginSlotUsable(PLUGIN_MOD, command - CMD_MODIFIER_FIRST);
  if (command == CMD_NCCOM_SWITCH) return T().nccom_module ? 1 : 0;
  return 0;
}

int HandlePluginCommand(WindowId window, int32_t command, int64_t, int64_t* result) {
  // An id from elsewhere and an id whose plug-in is absent are treated alike: 0 is returned and
  // *result is not written.
  if (!IsPluginCommandAvailable(command)) return 0;
  *result = 0;
  if (command == CMD_NCCOM_SWITCH) {
    ToggleNcCom(window);
    return 1;
  }
  // Cleared first so that the flag afterwards speaks of this run. The modifier's own result is
  // dropped, so a cancelled run still counts as a handled command.
  last_operation_cancelled = 0;
  ModifyWorkpiece(window, command - CMD_MODIFIER_FIRST);
  return 1;
}

// Stores function pointers and calls no plug-in. The wrappers look at the slots when they are
// called, so plug-ins can be loaded or freed later without filling the tables again.
void InstallPluginHooks() {
  main_window_hooks.load_plugins = LoadPlugins;
  main_window_hooks.free_plugins = FreePlugins;
  main_window_hooks.unload_plugins = UnloadPlugins;
  // init_plugins_and_menus: the menus' own hook calls InitPluginsAndMenus.
  FillLoaderHooks<0>();
  FillLoaderHooks<1>();
  FillLoaderHooks<2>();
  file_command_hooks.loader_slot_of = LoaderSlotOf;
  save_plugin_hooks.usable = SaverUsable;
  save_plugin_hooks.parameter = SaverParameter;
  save_plugin_hooks.wants_basic_model = SaverWantsBasicModel;
  save_plugin_hooks.give_basic_model = SaverGiveBasicModel;
  save_plugin_hooks.get_save_level = SaverGetSaveLevel;
  save_plugin_hooks.save_work = SaverSaveWork;
  command_line_hooks.matches_loader_suffix = MatchesLoaderSuffix;
  command_line_hooks.save_plugin_format = SaverFormatHook;
  command_line_hooks.modifier_menu_index = ModifierMenuIndex;
  command_line_hooks.any_modifier_loaded = AnyModifierLoaded;
  nc_selection_hooks.match_reader_plugin = MatchReaderPlugin;
  nc_selection_hooks.apply_nccom_plugin_to_file = ApplyNcComPluginToFile;
  nc_selection_hooks.simulation_plugin_count = SimulationCount;
  nc_source_hooks.apply_nc_tool_plugin = ApplyNcToolPlugin;
  nc_parser_hooks.apply_nc_tool_plugin = ApplyNcToolPluginToLine;
  executor_hooks.plugin_tool_change = PluginToolChangeHook;
  program_check_hooks.close_reader_plugin = CloseReader;
  progress_sources.reader_total_blocks = ReaderPluginTotalBlocks;
  progress_sources.reader_plugin_active = ReaderActiveHook;
  nccom_plugin.switched_on = NcComSwitchedOn;
  nccom_plugin.repaint_magazine = RepaintMagazineHook;
}
