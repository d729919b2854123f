// Workpiece load (32784) from a preset path or a command-line block, and the
// batch save (32786) in the workpiece formats.
#include "app/file_commands.h"

#include <cmath>

#include "app/settings.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/shell_helpers.h"
#include "workpiece/dmf_file.h"
#include "workpiece/dmfz.h"
#include "workpiece/stl_export.h"
#include "workpiece/stl_import.h"
#include "workpiece/grid_edits.h"
#include "workpiece/work_grid.h"
#include "workpiece/models.h"
#include "common/types_run.h"
#include <sys/stat.h>
#include <unistd.h>
#include "app/command_line.h"
#include "app/run_log.h"

FileCommandState file_commands;
FileCommandHooks file_command_hooks;
SavePluginHooks save_plugin_hooks;
int32_t last_work_load_result = WORK_LOAD_SKIPPED;
std::string last_work_load_error;
int32_t last_work_save_result = 0;

// Beyond the grid limit the allocation refuses the count.
int32_t GridNodeCount(double span, double pitch) {
  const double n = std::trunc(span / pitch + 1.5);
  return n > 1.0e9 ? 1000000000 : std::max(2, static_cast<int32_t>(n));
}

void PlaceNewBlockControlPoint(int32_t mode, const double specified[3]) {
  const double top = stock_top_corner[2];
  switch (mode) {
    case 1:
      if (control_point[2] < top) control_point[2] = top;
      break;
    case 2:
      for (int k = 0; k < 3; ++k) control_point[k] = specified[k];
      break;
    default:
      control_point[0] = grid_origin[0];
      control_point[1] = grid_origin[1];
      control_point[2] = top;
      break;
  }
}

void StartFreshBlock() {
  picked_points.count = 0;
  grid_allocated = 1;
  surface_state = 0;
  work_state = WORK_NONE;
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  SaveUndoSnapshot();
}

namespace {

constexpr TextPair kWorkMissingCaption = {"The Work data does not exist.", "被切削材データが存在しません"};
constexpr TextPair kWorkMissingEntry = {" - The Work data does not exist.\n", " - 被切削材データが存在しません\n"};
constexpr TextPair kProgramSideQuestion = {"Is the one of the program side folder acceptable?",
                                           "プログラム側ディレクトリのものでもよいですか？"};

bool HasSeparator(std::string_view path) { return path.find_first_of("\\/") != std::string_view::npos; }

int32_t LoadFormatOf(std::string_view name) {
  if (EndsWithIgnoreCaseAscii(name, ".DMF") || EndsWithIgnoreCaseAscii(name, ".DMFZ")) return LOAD_DMF;
  if (file_command_hooks.loader_slot_of) {
    const int32_t slot = file_command_hooks.loader_slot_of(name);
    if (slot >= 0 && slot <= 2) return LOAD_PLUGIN_FIRST + slot;
  }
  if (EndsWithIgnoreCaseAscii(name, ".DME")) return LOAD_DME;
  return LOAD_STL;
}

int32_t Fail(int32_t result, std::string reason) {
  last_work_load_error = std::move(reason);
  return result;
}

void ShowBox(std::string_view text, std::string_view caption) { ShowMessageText(text, caption, BOX_OK | BOX_TOPMOST); }

// The grid for the new workpiece; "Memory over!" when it cannot be had.
int AllocLoadGrid() {
  file_commands.difference_display = 0;
  if (AllocWorkGrid(1)) return 1;
  CloseDmfFile();
  ShowBox(WORK_MEMORY_OVER_TEXT, WORK_MEMORY_OVER_CAPTION);
  last_work_load_error = WORK_MEMORY_OVER_TEXT;
  return 0;
}

// Step 11: the control point of a new workpiece, unless the command line
// gave one (that flag is consumed by the first load).
void PlaceControlPoint() {
  if (!command_line.control_point_given)
    PlaceNewBlockControlPoint(settings.new_control_point_mode_d, settings.specified_point_d);
  command_line.control_point_given = 0;
}

// Step 7: the block of the command line's corners.
int32_t DefineCommandLineBlock() {
  ChooseGridPitch();
  if (!(grid_pitch > 0)) return Fail(WORK_LOAD_FAILED, "the work pitch is not above 0");
  grid_node_area = grid_pitch * grid_pitch;
  SelectTool(current_tool_no, 0, grid_pitch);
  grid_nx = GridNodeCount(work_box_max[0] - work_box_min[0], grid_pitch);
  grid_ny = GridNodeCount(work_box_max[1] - work_box_min[1], grid_pitch);
  for (int k = 0; k < 3; ++k) grid_origin[k] = work_box_min[k];
  work_box_max[0] = work_box_min[0] + (grid_nx - 1) * grid_pitch;
  work_box_max[1] = work_box_min[1] + (grid_ny - 1) * grid_pitch;
  stock_top_corner[0] = work_box_max[0];
  stock_top_corner[1] = work_box_max[1];
  stock_top_corner[2] = work_box_max[2];
  RefreshGridDerivedValues();
  if (!AllocLoadGrid()) return WORK_LOAD_FAILED;
  work_state = WORK_NONE;
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  PlaceControlPoint();
  return WORK_LOAD_DONE;
}

// Step 8: a DMF file (or the image of a compressed one), straight or swung.
int32_t ReadDmfWorkpiece(const std::string* image) {
  FILE* f = image ? OpenDmfImageForRead(*image) : OpenDmfFileForRead(file_commands.dmf_source_path);
  if (!f) return Fail(WORK_LOAD_FAILED, file_commands.dmf_source_path + ": cannot be opened");
  auto broken = [](void) {
    CloseDmfFile();
    // The file is named as the model loads name theirs.
    ShowBox(std::string(DMF_BROKEN_TEXT) + "\n" + file_commands.work_file_path, DMF_BROKEN_CAPTION);
    return Fail(WORK_LOAD_FAILED, dmf_error.empty() ? std::string(DMF_BROKEN_TEXT) : dmf_error);
  };
  if (!swing_load) {
    double origin[3];
    int32_t nx = 0, ny = 0;
    if (!ReadDmfHeader(origin, &nx, &ny)) return broken();
    for (int k = 0; k < 3; ++k) grid_origin[k] = origin[k];
    grid_nx = nx;
    grid_ny = ny;
    grid_last_i = nx - 1;
    grid_last_j = ny - 1;
    grid_cells = nx * ny;
    work_box_min[0] = origin[0];
    work_box_min[1] = origin[1];
    work_box_min[2] = origin[2];
    if (!AllocLoadGrid()) return WORK_LOAD_FAILED;
    if (!ReadDmfBodyIntoWork()) return broken();
    CloseDmfFile();
    ResetBlockHeights();
  } else {
    if (!ReadDmfRotatedBounds()) return broken();
    if (!AllocLoadGrid()) return WORK_LOAD_FAILED;
    if (!ReadDmfRotatedBody()) return broken();
    CloseDmfFile();
    ResetBlockHeights();
    FillCutLineNumbers();
    FillCellAttributes();
  }
  work_pitch_input = grid_pitch;
  RefreshGridDerivedValues();
  return WORK_LOAD_DONE;
}

// Step 10: an STL file (or a ".DME" file, read as binary STL without
// detection). The import reports its own failures.
int32_t ReadStlWorkpiece(WindowId window) {
  file_commands.difference_display = 0;
  int32_t kind = 0;
  const int32_t start = file_commands.load_format == LOAD_DME ? STL_DME : STL_NONE;
  if (!LoadStlWorkpiece(window, file_commands.work_file_path, start, &kind))
    return Fail(WORK_LOAD_FAILED, stl_error.empty() ? std::string(STL_DAMAGED_TEXT) : stl_error);
  file_commands.load_format = kind;
  SelectTool(current_tool_no, 0, grid_pitch);
  return WORK_LOAD_DONE;
}

// Step 9: a load plug-in (format 6-8) sizes and fills the grid.
int32_t ReadPluginWorkpiece(int32_t slot) {
  const ModelLoaderHooks& h = model_loader_hooks[slot];
  const std::string& path = file_commands.work_file_path;
  if (!h.get_box || !h.load_grid) return Fail(WORK_LOAD_FAILED, path + ": no load plug-in for this file");
  // 1.
  if (h.parameter && h.parameter() != 1) return Fail(WORK_LOAD_FAILED, path + ": cancelled by the load plug-in");
  // 2.
  SetCursorShape(CURSOR_WAIT);
  int32_t mode = 0;
  double point[3] = {0, 0, 0};
  if (!h.start_point || !h.start_point(&mode, point)) mode = 0;
  // 3.
  double top[3] = {0, 0, 0}, origin[3] = {0, 0, 0}, pitch = 0.0;
  if (!h.get_box(path.c_str(), top, origin, &pitch)) return Fail(WORK_LOAD_FAILED, path + ": the load plug-in's box is not usable");
  if (pitch < 0) return Fail(WORK_LOAD_FAILED, path + ": cancelled by the load plug-in");
  for (int k = 0; k < 3; ++k) {
    work_box_min[k] = origin[k];
    work_box_max[k] = top[k];
  }
  if (pitch == 0) {
    ChooseGridPitch();
  } else {
    grid_pitch = pitch;
  }
  if (!(grid_pitch > 0) || !std::isfinite(grid_pitch)) return Fail(WORK_LOAD_FAILED, path + ": the work pitch is not above 0");
  // 4.
  grid_node_area = grid_pitch * grid_pitch;
  SelectTool(current_tool_no, 0, grid_pitch);
  const int32_t counts[2] = {GridNodeCount(top[0] - origin[0], grid_pitch), GridNodeCount(top[1] - origin[1], grid_pitch)};
  if (int64_t{counts[0]} * counts[1] > GRID_MAX_CELLS) {
    ShowBox(WORK_MEMORY_OVER_TEXT, WORK_MEMORY_OVER_CAPTION);
    return Fail(WORK_LOAD_FAILED, path + ": the load plug-in's grid is too large");
  }
  grid_nx = counts[0];
  grid_ny = counts[1];
  for (int k = 0; k < 3; ++k) grid_origin[k] = origin[k];
  for (int k = 0; k < 3; ++k) stock_top_corner[k] = top[k];
  RefreshGridDerivedValues();
  if (!AllocLoadGrid()) return WORK_LOAD_FAILED;
  work_state = WORK_NONE;
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  // 5.
  const int64_t capacity = int64_t{grid_nx} * grid_ny;
  if (!h.load_grid(path.c_str(), &grid_pitch, &grid_nx, &grid_ny, grid_heights, grid_attributes,
                   grid_line_numbers, capacity)) {
    if (file_command_hooks.clear_drawing_area) file_command_hooks.clear_drawing_area();
    return Fail(WORK_LOAD_FAILED, path + ": the load plug-in's grid was refused");
  }
  RefreshGridDerivedValues();
  work_pitch_input = grid_pitch;
  // 6.
  double top_z = SetWorkStateFromHeights(-999999.0);
  work_box_max[2] = top_z;
  stock_top_corner[0] = work_box_max[0] = grid_origin[0] + (grid_nx - 1) * grid_pitch;
  stock_top_corner[1] = work_box_max[1] = grid_origin[1] + (grid_ny - 1) * grid_pitch;
  ResetBlockHeights();
  // 7. Swung: the loaded grid goes through the workpiece format once and is
  // read back rotated (in memory: no temporary file to leave behind).
  if (swing_load) {
    std::string image;
    if (!WriteDmfImage(&image)) {
      ShowBox(DMF_WRITE_ERROR_TEXT, DMF_WRITE_ERROR_CAPTION);
      return Fail(WORK_LOAD_FAILED, path + ": the swung model could not be written");
    }
    const int32_t swung = ReadDmfWorkpiece(&image);
    if (swung != WORK_LOAD_DONE) return swung;
    top_z = SetWorkStateFromHeights(-999999.0);
  }
  // 8.
  if (mode == 2) {
    for (int k = 0; k < 3; ++k) control_point[k] = point[k];
  } else if (mode == 1) {
    if (control_point[2] < top_z) control_point[2] = top_z;
  } else {
    control_point[0] = grid_origin[0];
    control_point[1] = grid_origin[1];
    control_point[2] = top_z;
  }
  for (int k = 0; k < 3; ++k) stop_position[k] = control_point[k];
  command_line.control_point_given = 0;
  ResetWorkOffset();
  return WORK_LOAD_DONE;
}

// Step 3: the command line's file, found in the DMF folder, the current
// directory or, after asking, the program's folder.
int32_t FindCommandLineWorkpiece() {
  std::string& path = file_commands.work_file_path;
  const std::string given = path;
  ResolveDefinitionFile(settings.dmf_dir, given, &path);
  if (OpensForReading(path)) return WORK_LOAD_DONE;
  std::string name = GetPathFileName(path, 1);
  std::string program_side = JoinPath(settings.program_dir, HasSeparator(path) ? name : path);
  if (!settings.program_dir.empty() && OpensForReading(program_side)) {
    if (ShowMessageText(PickText(kProgramSideQuestion), program_side,
                        BOX_YES_NO | BOX_ICON_QUESTION | BOX_TOPMOST) == ANSWER_YES) {
      path = program_side;
      return WORK_LOAD_DONE;
    }
    file_commands.file_preset = 0;
    return Fail(WORK_LOAD_FAILED, path + ": the program folder's copy was declined");
  }
  file_commands.file_preset = 0;
  // Reported under the name the user gave, not the last place looked in.
  path = given;
  if (WorkLoadFailureIsLogged())
    WriteLogRecord(path, PickText(kWorkMissingEntry));
  else
    ShowBox(path, PickText(kWorkMissingCaption));
  return Fail(WORK_LOAD_NOT_FOUND, path + PickText(kWorkMissingEntry));
}

int32_t LoadWorkpiece(WindowId window) {
  std::string& path = file_commands.work_file_path;
  const bool from_command_line = command_line.workpiece_given && !file_commands.file_preset;
  // Steps 2 and 5: without a preset path the dialog would choose one.
  if (!from_command_line && !file_commands.file_preset) return WORK_LOAD_SKIPPED;
  // 3.
  if (from_command_line && !path.empty()) {
    const int32_t found = FindCommandLineWorkpiece();
    if (found != WORK_LOAD_DONE) return found;
  } else if (file_commands.file_preset) {
    SetForegroundWindow(window);
  }
  // 4.
  file_commands.dmf_source_path = path;
  std::string image;
  bool from_image = false;
  if (!path.empty()) {
    file_commands.load_format = LoadFormatOf(path);
    if (file_commands.load_format == LOAD_DMF && IsCompressedDmfFile(ToOsPath(path))) {
      if (!IsCompressionApiAvailable()) {
        ShowBox(DMFZ_NO_API_TEXT, DMFZ_NO_API_LOAD_CAPTION);
        return Fail(WORK_LOAD_FAILED, path + ": " + DMFZ_NO_API_TEXT);
      }
      // Decompressed in memory: no temporary file is left behind.
      if (DecompressFileToMemory(ToOsPath(path), &image) != 1) {
        ShowBox(DMF_BROKEN_TEXT, DMF_BROKEN_CAPTION);
        return Fail(WORK_LOAD_FAILED, dmfz_error.empty() ? path + ": " + DMF_BROKEN_TEXT : dmfz_error);
      }
      from_image = true;
    } else if (file_commands.load_format == LOAD_DMF && EndsWithIgnoreCaseAscii(path, ".DMFZ")) {
      ShowBox(DMF_BROKEN_TEXT, DMF_BROKEN_CAPTION);
      return Fail(WORK_LOAD_FAILED, path + ": " + DMF_BROKEN_TEXT);
    }
  }
  // 6.
  file_commands.file_preset = 0;
  if (!path.empty()) settings.dmf_dir = GetPathDirectory(path);
  SetCursorShape(CURSOR_WAIT);
  if (file_command_hooks.enable_workpiece_menus) file_command_hooks.enable_workpiece_menus();
  // 7 / 8.
  const bool plugin = !path.empty() && file_commands.load_format >= LOAD_PLUGIN_FIRST &&
                      file_commands.load_format < LOAD_PLUGIN_FIRST + MODEL_LOADER_SLOTS;
  const bool stl = !path.empty() && file_commands.load_format != LOAD_DMF && !plugin;
  int32_t result = path.empty() ? DefineCommandLineBlock()
                   : plugin     ? ReadPluginWorkpiece(file_commands.load_format - LOAD_PLUGIN_FIRST)
                   : stl        ? ReadStlWorkpiece(window)
                                : ReadDmfWorkpiece(from_image ? &image : nullptr);
  if (result != WORK_LOAD_DONE) {
    if (file_command_hooks.clear_drawing_area) file_command_hooks.clear_drawing_area();
    return result;
  }
  // 11. The command line's reversed load ("-DPX", "-DPY") turns the work
  // over; the interactive one's direction comes with its dialog.
  if (!path.empty() && command_line.reverse_load && command_line.flip_direction)
    FlipWorkpiece(command_line.flip_direction);
  // A load plug-in's start point was placed in step 9.
  if (!path.empty() && !plugin) PlaceControlPoint();
  // 12.
  surface_state = 0;
  grid_allocated = 1;
  SaveUndoSnapshot();
  if (stl || plugin) {
    if (settings.stl_filter) FillHeightMapHoles();
  } else if (settings.bottom_filter) {
    ApplyBottomFilter();
  }
  picked_points.count = 0;
  ResetWorkOffset();
  // 13.
  if (!command_line.batch_no_display && file_command_hooks.show_loaded_workpiece)
    file_command_hooks.show_loaded_workpiece(window, CMD_WORK_LOAD);
  return WORK_LOAD_DONE;
}

}  // namespace

double SetWorkStateFromHeights(double start) {
  work_state = settings.share_mode ? WORK_SURFACE : WORK_BLOCK;
  double top_z = start;
  for (int64_t k = 0; k < grid_cells; ++k)
    if (grid_heights[k] > top_z) top_z = grid_heights[k];
  for (int64_t k = 0; k < grid_cells && work_state != WORK_SURFACE; ++k)
    if (grid_heights[k] != top_z || grid_attributes[k] != 0) work_state = WORK_SURFACE;
  stock_top_corner[2] = top_z;
  return top_z;
}

int WorkLoadFailureIsLogged() {
  const CommandLineState& cl = command_line;
  return cl.batch_mode >= 5 || cl.batch_offset_mode || cl.batch_paint_mode || cl.batch_pen_peel;
}

int32_t LoadWorkpieceCommand(WindowId window, int32_t /*command*/) {
  last_work_load_error.clear();
  last_work_load_result = LoadWorkpiece(window);
  // 14.
  swing_load = 0;
  command_line.reverse_load = 0;
  if (!file_commands.work_file_path.empty())
    file_commands.image_proposed_name = GetPathFileName(file_commands.work_file_path, 0);
  SetCursorShape(CURSOR_ARROW);
  return last_work_load_result;
}

namespace {

int SavePluginUsable(int32_t slot) { return save_plugin_hooks.usable && save_plugin_hooks.usable(slot); }

// Step 4: a save plug-in writes the file. A plug-in cannot report a
// failure, so a file that is not there afterwards is reported as one.
int32_t SaveWithPlugin(WindowId window, int32_t slot, int interactive) {
  const SavePluginHooks& h = save_plugin_hooks;
  if (!SavePluginUsable(slot) || !h.save_work) return 0;
  if (h.parameter && h.parameter(slot) != 1) return 0;
  if (h.wants_basic_model && h.wants_basic_model(slot)) {
    if (!settings.basic_model_path.empty() && LoadModelFile(window, settings.basic_model_path) == 1 &&
        file_command_hooks.enable_workpiece_menus)
      file_command_hooks.enable_workpiece_menus();
    if (!BasicModelHeld()) {
      if (interactive) ShowBox("Please select!", "Basic Model");
      return 0;
    }
    if (h.give_basic_model) h.give_basic_model(slot, basic_model_heights);
  }
  if (h.get_save_level) h.get_save_level(slot, &settings.dmf_save_level);
  const std::string os_path = ToOsPath(file_commands.save_path);
  ::unlink(os_path.c_str());
  h.save_work(slot, os_path.c_str());
  struct stat st {};
  if (::stat(os_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    ShowBox(DMF_WRITE_ERROR_TEXT, DMF_WRITE_ERROR_CAPTION);
    return 0;
  }
  return 1;
}

}  // namespace

int32_t SaveWorkpieceCommand(WindowId window, int64_t format) {
  const bool plugin = format >= 7 && format <= 9;
  if (plugin && !SavePluginUsable(static_cast<int32_t>(format) - 7)) return last_work_save_result = -1;
  if (!plugin && (format < 1 || format > EXPORT_VRML_GRID)) return last_work_save_result = -1;
  SetCursorShape(CURSOR_WAIT);
  std::string& path = file_commands.save_path;
  if (!HasSeparator(path)) path = JoinPath(settings.dmf_last_dir, path);
  int32_t result = 0;
  const int32_t type = static_cast<int32_t>(format);
  if (EndsWithIgnoreCaseAscii(path, ".STL") || EndsWithIgnoreCaseAscii(path, ".WRL")) {
    // The STL and VRML writers report their own failures.
    file_commands.save_format = type;
    const int32_t r = ExportWorkpieceByFormat(path, type);
    SetCursorShape(CURSOR_ARROW);
    return last_work_save_result = r;
  }
  if (plugin) {
    const int32_t r = SaveWithPlugin(window, type - 7, 0);
    SetCursorShape(CURSOR_ARROW);
    return last_work_save_result = r;
  }
  if (EndsWithIgnoreCaseAscii(path, ".DMFZ")) {
    const int32_t r = WriteDmfzFile(ToOsPath(path));
    result = r == -1 ? -99 : r == -2 ? 0 : r;
  } else {
    result = WriteDmfFile(ToOsPath(path));
  }
  if (result == -9)
    ShowBox(DMF_RESOURCE_TEXT, DMF_RESOURCE_CAPTION);
  else if (result == 0)
    ShowBox(DMF_WRITE_ERROR_TEXT, DMF_WRITE_ERROR_CAPTION);
  else if (result == -99)
    ShowBox(DMFZ_NO_API_TEXT, DMFZ_NO_API_SAVE_CAPTION);
  SetCursorShape(CURSOR_ARROW);
  return last_work_save_result = result == 1 ? 1 : 0;
}

int HandleFileCommand(WindowId window, int32_t command, int64_t argument, int64_t* result) {
  if (!IsFileCommandAvailable(command, argument)) return 0;
  if (command == CMD_WORK_LOAD) LoadWorkpieceCommand(window, command);
  if (command == CMD_WORK_SAVE) SaveWorkpieceCommand(window, argument);
  *result = 0;
  return 1;
}

int IsFileCommandAvailable(int32_t command, int64_t argument) {
  // The dialogs are not built yet: only preset paths and the batch save in
  // the workpiece, STL and VRML formats are taken.
  if (command == CMD_WORK_LOAD) return command_line.workpiece_given || file_commands.file_preset;
  if (command == CMD_WORK_SAVE)
    return (argument >= 1 && argument <= EXPORT_VRML_GRID) ||
           (argument >= 7 && argument <= 9 && SavePluginUsable(static_cast<int32_t>(argument) - 7));
  return 0;
}

void ResetFileCommandState() {
  file_commands = FileCommandState();
  last_work_load_result = WORK_LOAD_SKIPPED;
  last_work_load_error.clear();
  last_work_save_result = 0;
}
