// Workpiece load (32784) from a preset path or a command-line block, and the
// batch save (32786) in the workpiece formats.
#include "app/file_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/file_dialogs.h"
#include "app/main_window.h"
#include "app/nc_selection.h"
#include "app/plugins.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "app/work_dialogs.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/nc_output.h"
#include "nc/tool_file.h"
#include "workpiece/models.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"
#include "display/display_hooks.h"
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
#include "app/command_line.h"
#include "app/run_log.h"

// Loads and saves workpieces, reads definition files and turns dropped files into commands.
// HandleFileCommand dispatches; LoadWorkpieceCommand wraps LoadWorkpiece, which settles path and
// format, lets the block, DMF, STL or plug-in reader fill the global grid, and then finishes the
// load alike for all. `file_commands` carries the paths and `file_preset`, a one-use flag that
// makes a command skip its file dialog, so the path must be stored before the flag is set and the
// command sent. The readers set pitch, origin and counts before the grid is allocated, and fill
// heights after it.
FileCommandState file_commands;
FileCommandHooks file_command_hooks;
SavePluginHooks save_plugin_hooks;
int32_t last_work_load_result = WORK_LOAD_SKIPPED;
// Cleared when LoadWorkpieceCommand starts and set by Fail and AllocLoadGrid, so it belongs to the
// latest load.
std::string last_work_load_error;
// 1 when a file was written, 0 when the save failed or was cancelled, -1 when the format was
// refused.
int32_t last_work_save_result = 0;

// Beyond the grid limit the allocation refuses the count.
int32_t GridNodeCount(double span, double pitch) {
  // Rounds the number of steps and adds the closing node: a span of 100 at pitch 0.5 gives 201.5,
  // cut to 201 nodes. At least 2 nodes result, also for a span of 0, and the cap is applied before
  // the cast so that a huge quotient cannot overflow int32_t.
  const double n = std::trunc(span / pitch + 1.5);
  return n > 1.0e9 ? 1000000000 : std::max(2, static_cast<int32_t>(n));
}

void PlaceNewBlockControlPoint(int32_t mode, const double specified[3]) {
  // The height comes from stock_top_corner, which must therefore be set before the call. Mode 1
  // keeps X and Y and only lifts: with the top at 50 a point at Z 30 goes to 50 and one at Z 80
  // stays. Any mode other than 1 and 2 puts the point over the grid origin.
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
  // Taken last, so the snapshot holds the finished block and not the state before the fills.
  SaveUndoSnapshot();
}

namespace {

constexpr TextPair kWorkMissingCaption = {"The Work data does not exist.", "被切削材データが存在しません"};
constexpr TextPair kWorkMissingEntry = {" - The Work data does not exist.\n", " - 被切削材データが存在しません\n"};
constexpr TextPair kProgramSideQuestion = {"Is the one of the program side folder acceptable?",
                                           "プログラム側ディレクトリのものでもよいですか？"};

bool HasSeparator(std::string_view path) { return path.find_first_of("\\/") != std::string_view::npos; }

int32_t LoadFormatOf(std::string_view name) {
  // The order decides who gets a name. DMF comes first, so no plug-in can claim it; plug-ins come
  // before ".DME" and STL and may claim those. Whatever is left is treated as STL, including an
  // unknown extension.
  if (EndsWithIgnoreCaseAscii(name, ".DMF") || EndsWithIgnoreCaseAscii(name, ".DMFZ")) return LOAD_DMF;
  if (file_command_hooks.loader_slot_of) {
    const int32_t slot = file_command_hooks.loader_slot_of(name);
    // Only slots 0 to 2 are accepted; any other answer means that no plug-in takes the file.
    if (slot >= 0 && slot <= 2) return LOAD_PLUGIN_FIRST + slot;
  }
  if (EndsWithIgnoreCaseAscii(name, ".DME")) return LOAD_DME;
  return LOAD_STL;
}

// Records the reason and hands the result back, so a caller can do both in one return statement.
// It shows nothing; a message box is the caller's affair.
int32_t Fail(int32_t result, std::string reason) {
  last_work_load_error = std::move(reason);
  return result;
}

void ShowBox(std::string_view text, std::string_view caption) { ShowMessageText(text, caption, BOX_OK | BOX_TOPMOST); }

// The grid for the new workpiece; "Memory over!" when it cannot be had.
int AllocLoadGrid() {
  file_commands.difference_display = 0;
  if (AllocWorkGrid(1)) return 1;
  // The DMF reader allocates while its file is open, so the file is closed here and that reader
  // can simply return on failure.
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
  // The negated comparison refuses NaN as well as 0 and negative pitches, before the pitch is used
  // as a divisor for the node counts.
  if (!(grid_pitch > 0)) return Fail(WORK_LOAD_FAILED, "the work pitch is not above 0");
  grid_node_area = grid_pitch * grid_pitch;
  SelectTool(current_tool_no, 0, grid_pitch);
  grid_nx = GridNodeCount(work_box_max[0] - work_box_min[0], grid_pitch);
  grid_ny = GridNodeCount(work_box_max[1] - work_box_min[1], grid_pitch);
  for (int k = 0; k < 3; ++k) grid_origin[k] = work_box_min[k];
  // The box is fitted to whole steps: 0 to 10.2 at pitch 0.5 gives 21 nodes, so the maximum
  // becomes 20 * 0.5 = 10. The height is not fitted and is taken over as given.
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
  // Comes after the stock's top corner is set, because the placing modes read the top from it. The
  // command line's block has its point placed here, since LoadWorkpiece does that only for a load
  // with a path.
  PlaceControlPoint();
  return WORK_LOAD_DONE;
}

// Step 8: a DMF file (or the image of a compressed one), straight or swung.
int32_t ReadDmfWorkpiece(const std::string* image) {
  // The reader takes the system's name of the file (UTF-8), found as the
  // path policy finds names.
  std::string os_path = ResolveExistingPath(file_commands.dmf_source_path);
  // When the lookup finds nothing, the converted name is still tried, so a missing file ends in
  // the message below.
  if (os_path.empty()) os_path = ToOsPath(file_commands.dmf_source_path);
  FILE* f = image ? OpenDmfImageForRead(*image) : OpenDmfFileForRead(os_path);
  if (!f) {
    // Gone since it was chosen (or never there): named as the command line's is.
    ShowBox(file_commands.work_file_path, PickText(kWorkMissingCaption));
    return Fail(WORK_LOAD_NOT_FOUND, file_commands.dmf_source_path + ": cannot be opened");
  }
  // The common way out once the file is open: it closes the file before the box appears. A failed
  // AllocLoadGrid has already closed the file and reported, which is why those cases return
  // directly.
  auto broken = [](void) {
    CloseDmfFile();
    // The file is named as the model loads name theirs.
    ShowBox(std::string(DMF_BROKEN_TEXT) + "\n" + file_commands.work_file_path, DMF_BROKEN_CAPTION);
    return Fail(WORK_LOAD_FAILED, dmf_error.empty() ? std::string(DMF_BROKEN_TEXT) : dmf_error);
  };
  if (!swing_load) {
    double origin[3];
    int32_t nx = 0, ny = 0;
    // The header is read into locals first, so a refused header leaves the origin and the counts
    // in the globals as they were.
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
    // The swung case runs in two passes: the bounds of the turned model come first, the grid is
    // allocated, and then the body is read into it. Line numbers and attributes are filled here,
    // unlike in the straight case.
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
  // The import's own finding replaces the kind guessed from the name. LoadWorkpiece copied the
  // earlier value before this call and goes on working with that copy.
  file_commands.load_format = kind;
  SelectTool(current_tool_no, 0, grid_pitch);
  return WORK_LOAD_DONE;
}

// Step 9: a load plug-in (format 6-8) sizes and fills the grid.
int32_t ReadPluginWorkpiece(int32_t slot) {
  const ModelLoaderHooks& h = model_loader_hooks[slot];
  const std::string& path = file_commands.work_file_path;
  // The box and grid entries are required; the parameter and start-point entries may be missing.
  if (!h.get_box || !h.load_grid) return Fail(WORK_LOAD_FAILED, path + ": no load plug-in for this file");
  // 1.
  if (h.parameter && h.parameter() != 1) return Fail(WORK_LOAD_FAILED, path + ": cancelled by the load plug-in");
  // 2.
  SetCursorShape(CURSOR_WAIT);
  // Used in step 8. It stays 0, the grid origin at the top, when the plug-in has no start point or
  // declines to give one.
  int32_t mode = 0;
  double point[3] = {0, 0, 0};
  if (!h.start_point || !h.start_point(&mode, point)) mode = 0;
  // 3.
  double top[3] = {0, 0, 0}, origin[3] = {0, 0, 0}, pitch = 0.0;
  if (!h.get_box(path.c_str(), top, origin, &pitch)) return Fail(WORK_LOAD_FAILED, path + ": the load plug-in's box is not usable");
  // The pitch carries three meanings: negative cancels the load, 0 lets the program choose, and a
  // positive value is used as it is.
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
  // Checked for both sources of the pitch. An infinite value would pass the first comparison,
  // hence the second test.
  if (!(grid_pitch > 0) || !std::isfinite(grid_pitch)) return Fail(WORK_LOAD_FAILED, path + ": the work pitch is not above 0");
  // 4.
  grid_node_area = grid_pitch * grid_pitch;
  SelectTool(current_tool_no, 0, grid_pitch);
  const int32_t counts[2] = {GridNodeCount(top[0] - origin[0], grid_pitch), GridNodeCount(top[1] - origin[1], grid_pitch)};
  // Multiplied in 64 bits: each count can reach 1000000000, and their product, 1e18, would
  // overflow int32_t but fits here. The globals are set only after this check.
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
  // The plug-in may change pitch and counts through the pointers, while `capacity` tells it how
  // many nodes the arrays were sized for. That is why the derived values, the box maximum and the
  // stock corner are worked out again below.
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
  // The far corner follows from the counts the plug-in left: 201 nodes at pitch 0.5 from origin 0
  // end at 200 * 0.5 = 100.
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
    // swing_load is still set, so the reader takes its rotating branch on this image. It also
    // allocates the grid again, since the turned model can need another size.
    const int32_t swung = ReadDmfWorkpiece(&image);
    if (swung != WORK_LOAD_DONE) return swung;
    // Turning changes the heights, so the top and the block-or-surface state found before no
    // longer hold.
    top_z = SetWorkStateFromHeights(-999999.0);
  }
  // 8.
  if (mode == 2) {
    // Mode 2 takes the plug-in's point, mode 1 keeps X and Y and lifts the point to the top if it
    // lies below, and 0 puts it over the grid origin.
    for (int k = 0; k < 3; ++k) control_point[k] = point[k];
  } else if (mode == 1) {
    if (control_point[2] < top_z) control_point[2] = top_z;
  } else {
    control_point[0] = grid_origin[0];
    control_point[1] = grid_origin[1];
    control_point[2] = top_z;
  }
  for (int k = 0; k < 3; ++k) stop_position[k] = control_point[k];
  // LoadWorkpiece leaves PlaceControlPoint out for plug-in files, so the command line's flag is
  // used up here instead.
  command_line.control_point_given = 0;
  ResetWorkOffset();
  return WORK_LOAD_DONE;
}

// Step 3: the command line's file, found in the DMF folder, the current
// directory or, after asking, the program's folder.
int32_t FindCommandLineWorkpiece() {
  std::string& path = file_commands.work_file_path;
  // A copy, because the lookup writes its result over the global path and the messages below need
  // the name as the user gave it.
  const std::string given = path;
  ResolveDefinitionFile(settings.dmf_dir, given, &path);
  if (OpensForReading(path)) return WORK_LOAD_DONE;
  std::string name = GetPathFileName(path, 1);
  // A path with a folder in it is reduced to its file name before the program's folder goes in
  // front; a bare name is joined as it is.
  std::string program_side = JoinPath(settings.program_dir, HasSeparator(path) ? name : path);
  if (!settings.program_dir.empty() && OpensForReading(program_side)) {
    if (ShowMessageText(PickText(kProgramSideQuestion), program_side,
                        BOX_YES_NO | BOX_ICON_QUESTION | BOX_TOPMOST) == ANSWER_YES) {
      path = program_side;
      return WORK_LOAD_DONE;
    }
    // Declining counts as a failed load, not as a missing file, and clears the preset flag as the
    // other failure does.
    file_commands.file_preset = 0;
    return Fail(WORK_LOAD_FAILED, path + ": the program folder's copy was declined");
  }
  file_commands.file_preset = 0;
  // Reported under the name the user gave, not the last place looked in.
  path = given;
  // With one of the batch modes active the message goes to the log, where no box has to be
  // answered.
  if (WorkLoadFailureIsLogged())
    WriteLogRecord(path, PickText(kWorkMissingEntry));
  else
    ShowBox(path, PickText(kWorkMissingCaption));
  return Fail(WORK_LOAD_NOT_FOUND, path + PickText(kWorkMissingEntry));
}

int ConfirmLoadMode(WindowId window) {
  if (swing_load) {
    // A missing dialog hook counts as agreement. Any dialog answer but 1 cancels and clears the
    // mode, so it does not cling to the next load.
    if (file_command_hooks.swing_dialog && file_command_hooks.swing_dialog(window) != 1) {
      swing_load = 0;
      return 0;
    }
    // The factor is pi / 180: an angle of 30 degrees gives a sine of 0.5. The sine and cosine are
    // set here, before the file is read.
    const double a = swing_angle * 0.0174532925199433;
    swing_sin = std::sin(a);
    swing_cos = std::cos(a);
  } else if (file_dialog_state.reverse_load) {
    if (file_command_hooks.reverse_dialog && file_command_hooks.reverse_dialog(window) != 1) {
      file_dialog_state.reverse_load = 0;
      return 0;
    }
    // Any direction other than 1 or 2 is turned into 1 before the flip uses it.
    if (flip_direction != 1 && flip_direction != 2) flip_direction = 1;
  }
  if (swing_load || file_dialog_state.reverse_load) {
    // A swung or reversed load drops the basic model and its heights. A plain load makes the
    // loaded file the basic model instead, unless one was requested by name.
    settings.basic_model_path.clear();
    FreeBasicModelHeights();
    if (file_command_hooks.grey_menu_item) file_command_hooks.grey_menu_item(32893, 1);
  } else if (!settings.basic_model_requested) {
    settings.basic_model_path = file_commands.work_file_path;
    FreeBasicModelHeights();
  }
  return 1;
}

void PlayNamedSound(const char* name, uint32_t flags) {
  if (settings.sound_on) PlaySoundFile(name, flags);
}

int32_t LoadWorkpiece(WindowId window, int32_t command) {
  std::string& path = file_commands.work_file_path;
  // 1.
  if (command == CMD_LOAD_SWUNG) swing_load = 1;
  if (command == CMD_LOAD_REVERSED) file_dialog_state.reverse_load = 1;
  const bool reversed = file_dialog_state.reverse_load || (command_line.reverse_load && command_line.flip_direction);
  // A preset path, such as that of a dropped file, takes precedence over the command line's
  // workpiece.
  const bool from_command_line = command_line.workpiece_given && !file_commands.file_preset;
  // 2.
  if (!from_command_line && !file_commands.file_preset) {
    // The dialog works on a copy, so cancelling it leaves the current workpiece path as it was.
    std::string chosen = path;
    int confirmed = ShowOpenFileDialog(window, OPEN_WORKPIECE, &settings.dmf_dir, &chosen);
    if (confirmed) {
      path = chosen;
      // The name decides the format before the mode dialogs look at it
      // (their choices depend on the file kind, not on the filter chosen).
      file_commands.load_format = LoadFormatOf(path);
      confirmed = ConfirmLoadMode(window);
    }
    if (window != NO_WINDOW && IsWindowAlive(window)) SendWindowMessage(window, MSG_PAINT);
    if (file_command_hooks.update_menu_checks) file_command_hooks.update_menu_checks();
    // 5.
    if (!confirmed) return Fail(WORK_LOAD_SKIPPED, "cancelled");
  } else if (from_command_line && !path.empty()) {
    // 3.
    const int32_t found = FindCommandLineWorkpiece();
    if (found != WORK_LOAD_DONE) return found;
  } else if (file_commands.file_preset) {
    SetForegroundWindow(window);
  }
  // 4. Every exit from here on has used the preset path up.
  file_commands.dmf_source_path = path;
  // Has to live until the reader is done, since ReadDmfWorkpiece gets a pointer to it.
  std::string image;
  bool from_image = false;
  // An empty path means the block from the command line's corners, which has no file format to
  // settle.
  if (!path.empty()) {
    file_commands.load_format = LoadFormatOf(path);
    // The file is tested for compression under either extension, so a compressed file named ".DMF"
    // is unpacked as well. A ".DMFZ" that turns out not to be compressed is refused as broken
    // further down.
    if (file_commands.load_format == LOAD_DMF && IsCompressedDmfFile(ToOsPath(path))) {
      if (!IsCompressionApiAvailable()) {
        file_commands.file_preset = 0;
        ShowBox(DMFZ_NO_API_TEXT, DMFZ_NO_API_LOAD_CAPTION);
        return Fail(WORK_LOAD_FAILED, path + ": " + DMFZ_NO_API_TEXT);
      }
      // Decompressed in memory: no temporary file is left behind, and a
      // "tmp.dmf" of the user's in the current folder is never touched.
      if (DecompressFileToMemory(ToOsPath(path), &image) != 1) {
        file_commands.file_preset = 0;
        ShowBox(std::string(DMF_BROKEN_TEXT) + "\n" + path, DMF_BROKEN_CAPTION);
        return Fail(WORK_LOAD_FAILED, dmfz_error.empty() ? path + ": " + DMF_BROKEN_TEXT : dmfz_error);
      }
      from_image = true;
    } else if (file_commands.load_format == LOAD_DMF && EndsWithIgnoreCaseAscii(path, ".DMFZ")) {
      file_commands.file_preset = 0;
      ShowBox(std::string(DMF_BROKEN_TEXT) + "\n" + path, DMF_BROKEN_CAPTION);
      return Fail(WORK_LOAD_FAILED, path + ": " + DMF_BROKEN_TEXT);
    }
  }
  // 6.
  file_commands.file_preset = 0;
  if (!path.empty()) settings.dmf_dir = GetPathDirectory(path);
  SetCursorShape(CURSOR_WAIT);
  if (file_command_hooks.enable_workpiece_menus) file_command_hooks.enable_workpiece_menus();
  // 7 - 10.
  const int32_t format = file_commands.load_format;
  // The plug-in formats lie from LOAD_PLUGIN_FIRST up to just below LOAD_DME. Everything that is
  // neither DMF nor a plug-in's goes to the STL reader, ".DME" included.
  const bool plugin = !path.empty() && format >= LOAD_PLUGIN_FIRST && format < LOAD_DME;
  const bool stl = !path.empty() && format != LOAD_DMF && !plugin;
  int32_t result = path.empty() ? DefineCommandLineBlock()
                   : plugin     ? ReadPluginWorkpiece(format - LOAD_PLUGIN_FIRST)
                   : stl        ? ReadStlWorkpiece(window)
                                : ReadDmfWorkpiece(from_image ? &image : nullptr);
  if (result != WORK_LOAD_DONE) {
    // Only a failed load clears the drawing. A missing file returns before a reader has changed
    // the grid, so the old picture can stay.
    if (result == WORK_LOAD_FAILED && file_command_hooks.clear_drawing_area) file_command_hooks.clear_drawing_area();
    return result;
  }
  // A factor of 0 counts as 1: pitch 0.5 gives a move pitch of 0.5 with factor 0 and 1.0 with
  // factor 2.
  if (format == LOAD_DMF && auto_move_pitch)
    move_pitch = grid_pitch * (auto_move_pitch_factor == 0 ? 1.0 : auto_move_pitch_factor);
  // 11.
  if (!path.empty() && reversed) {
    // The dialog's direction goes before the command line's. The flip is done ahead of the control
    // point and the snapshot, so both see the turned workpiece.
    FlipWorkpiece(file_dialog_state.reverse_load ? flip_direction : command_line.flip_direction);
    if (file_dialog_state.reverse_load) PlayNamedSound("press.wav", SOUND_WAIT);
  }
  // The block and the plug-in loads have placed their control point already; doing it again would
  // override the plug-in's own start point.
  if (!path.empty() && !plugin) PlaceControlPoint();
  // 12.
  surface_state = 0;
  grid_allocated = 1;
  // Taken before the filters below, so the snapshot holds the workpiece as it was loaded.
  SaveUndoSnapshot();
  // Formats above DMF get the hole filling and the rest the bottom filter, each only when its
  // setting is on; no load runs both.
  if (format > LOAD_DMF) {
    if (settings.stl_filter) FillHeightMapHoles();
  } else if (settings.bottom_filter) {
    ApplyBottomFilter();
  }
  picked_points.count = 0;
  ResetWorkOffset();
  // 13.
  file_commands.stl_check_path.clear();
  // The path is set only for the duration of the display hook and cleared again after it. Swung
  // and reversed loads are left out, as their grid no longer lies the way the file does.
  if (settings.stl_check && !swing_load && !reversed && EndsWithIgnoreCaseAscii(path, ".STL") && format >= 2 &&
      format <= 4)
    file_commands.stl_check_path = path;
  if (!command_line.batch_no_display && file_command_hooks.show_loaded_workpiece)
    file_command_hooks.show_loaded_workpiece(window, command);
  file_commands.stl_check_path.clear();
  return WORK_LOAD_DONE;
}
}  // namespace

double SetWorkStateFromHeights(double start) {
  // With share_mode the state is a surface at once and the second loop does not run. Otherwise one
  // node off the top height, or one with an attribute, is enough: heights 5, 5, 5 with no
  // attributes stay a block, 5, 5, 4 make a surface. `start` must lie below every real height, and
  // it is returned unchanged for an empty grid.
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

int WorkLoadInProgress() { return file_commands.load_in_progress; }

int32_t LoadWorkpieceCommand(WindowId window, int32_t command) {
  last_work_load_error.clear();
  // Raised around the whole load, because its dialogs can let other messages in.
  // HandleDroppedFiles looks at it and discards a drop that would change the path in use.
  file_commands.load_in_progress = 1;
  last_work_load_result = LoadWorkpiece(window, command);
  file_commands.load_in_progress = 0;
  // 14.
  swing_load = 0;
  file_dialog_state.reverse_load = 0;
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
  // Any answer but 1 cancels the save before the old file is touched.
  if (h.parameter && h.parameter(slot) != 1) return 0;
  if (h.wants_basic_model && h.wants_basic_model(slot)) {
    // The model file is loaded from its path when there is one. What counts afterwards is whether
    // heights are held, so a model already in memory will do without a path.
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
  // The old file is removed first; otherwise the check after the save would find it and take a
  // failed save for a good one. The price is that the earlier file is gone even when the plug-in
  // writes nothing.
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

// The DMF writers' results as the user sees them.
int32_t ReportDmfResult(int32_t result) {
  // 1 means written, 0 a write error, -9 missing resources and -99 no compression interface. Any
  // other value is reported to the caller as a failure without a box.
  if (result == -9)
    ShowBox(DMF_RESOURCE_TEXT, DMF_RESOURCE_CAPTION);
  else if (result == 0)
    ShowBox(std::string(DMF_WRITE_ERROR_TEXT) + "\n" + file_commands.save_path, DMF_WRITE_ERROR_CAPTION);
  else if (result == -99)
    ShowBox(DMFZ_NO_API_TEXT, DMFZ_NO_API_SAVE_CAPTION);
  return result == 1 ? 1 : 0;
}

// A file the user made read-only is not replaced (the rename of the safe
// writer would go round the protection).
bool IsReadOnlyFile(const std::string& path) {
  struct stat st;
  const std::string os = ToOsPath(path);
  // A name that does not exist yet is not read-only, so a new file can be created.
  if (::stat(os.c_str(), &st) != 0) return false;
  // The mask covers the write bits of owner, group and others: mode 0444 is refused and 0644
  // accepted. A folder of that name is refused too.
  return S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0;
}

int32_t WriteDmfOrDmfz(const std::string& path) {
  if (EndsWithIgnoreCaseAscii(path, ".DMFZ")) {
    const int32_t r = WriteDmfzFile(ToOsPath(path));
    // The compressed writer numbers its failures differently; -1 and -2 are mapped to the -99 and
    // 0 that ReportDmfResult knows.
    return r == -1 ? -99 : r == -2 ? 0 : r;
  }
  return WriteDmfFile(ToOsPath(path));
}

int32_t SaveInteractive(WindowId window) {
  std::string& path = file_commands.save_path;
  // Proposes the name of the loaded file. Without one, the path of the last save stays in the
  // dialog.
  if (!file_commands.work_file_path.empty()) path = GetPathFileName(file_commands.work_file_path, 0);
  // -1 sets a cancelled dialog apart from a failed write; SaveWorkpieceCommand folds both into 0.
  if (!ShowSaveFileDialog(window, SAVE_WORKPIECE, &settings.dmf_dir, &path)) return -1;
  // A bare name gets the chosen entry's extension, as the user expects of
  // a dialog whose filter names one.
  if (GetPathFileName(path, 1).find('.') == std::string::npos)
    path += SaveFilterExtension(SAVE_WORKPIECE, file_commands.save_format);
  SetCursorShape(CURSOR_WAIT);
  // Read after the dialog has closed, so that the entry the user picked counts.
  const int32_t format = file_commands.save_format;
  int32_t written = 0;
  if (IsReadOnlyFile(path)) {
    // Passes a 0 through the reporter, so a protected file gets the usual write-error box.
    written = ReportDmfResult(0);
  } else if (format == 1) {
    // ".DMFZ" chosen under the DMF entry is written compressed, as the batch
    // save writes it: a plain file of that name would not load again.
    written = ReportDmfResult(WriteDmfOrDmfz(path));
  } else if (format >= 2 && format <= 5) {
    written = ExportHeightMapMesh(format, path) == 1 ? 1 : 0;
  } else if (format == 6) {
    written = ExportElevationGrid(path) == 1 ? 1 : 0;
  } else if (format >= 7 && format <= 9) {
    written = SaveWithPlugin(window, format - 7, true);
  }
  SetCursorShape(CURSOR_ARROW);
  return written;
}

}  // namespace

int32_t SaveWorkpieceCommand(WindowId window, int64_t format) {
  if (format == 0) {
    const int32_t r = SaveInteractive(window);
    return last_work_save_result = r < 0 ? 0 : r;
  }
  const bool plugin = format >= 7 && format <= 9;
  // Refused with -1 before the path or the cursor is touched, so a caller can tell an unusable
  // format from a failed write.
  if (plugin && !SavePluginUsable(static_cast<int32_t>(format) - 7)) return last_work_save_result = -1;
  if (format < 1 || format > 9) return last_work_save_result = -1;
  SetCursorShape(CURSOR_WAIT);
  std::string& path = file_commands.save_path;
  // Only a bare name is moved into the last DMF folder; a path with any separator is used as
  // given.
  if (!HasSeparator(path)) path = JoinPath(settings.dmf_last_dir, path);
  const int32_t type = static_cast<int32_t>(format);
  int32_t written = 0;
  if (IsReadOnlyFile(path)) {
    written = ReportDmfResult(0);
  } else if (EndsWithIgnoreCaseAscii(path, ".STL") || EndsWithIgnoreCaseAscii(path, ".WRL")) {
    // The STL and VRML writers report their own failures.
    file_commands.save_format = type;
    written = ExportWorkpieceByFormat(path, type) == 1 ? 1 : 0;
  } else if (type > 6) {
    // Passing false keeps the request for a basic model from appearing in a batch save.
    written = SaveWithPlugin(window, type - 7, false);
  } else {
    written = ReportDmfResult(WriteDmfOrDmfz(path));
  }
  SetCursorShape(CURSOR_ARROW);
  return last_work_save_result = written;
}

namespace {

// After a tool or machine file: the magazine window and, over a workpiece,
// the tool and the view icon drawn again.
void RedrawToolAfterDefinitionFile() {
  // The magazine is repainted in any case; the tool image needs a workpiece, the display setting
  // and a batch that shows something.
  if (run_hooks.repaint_magazine) run_hooks.repaint_magazine(1);
  if (work_state != WORK_NONE && settings.tool_display && !command_line.batch_no_display) {
    if (run_hooks.move_tool_image) run_hooks.move_tool_image(control_point);
    if (nc_selection_hooks.draw_view_icon) nc_selection_hooks.draw_view_icon();
  }
}

}  // namespace

int32_t DefinitionFileCommand(WindowId window, int32_t command) {
  // Any command that is neither the tool nor the controller one is taken as the machine file, so
  // the caller must pass one of the three.
  const int32_t kind = command == CMD_TOOL_FILE ? OPEN_TOOL_FILE
                       : command == CMD_CONTROLLER_FILE ? OPEN_CONTROLLER_FILE
                                                        : OPEN_MACHINE_FILE;
  std::string* dir = kind == OPEN_TOOL_FILE ? &settings.ttl_dir
                     : kind == OPEN_CONTROLLER_FILE ? &settings.ctl_dir
                                                    : &settings.mtl_dir;
  std::string* path = kind == OPEN_TOOL_FILE ? &settings.tool_file_path
                      : kind == OPEN_CONTROLLER_FILE ? &settings.controller_file_path
                                                     : &settings.machine_file_path;
  // 1.
  if (file_commands.file_preset) {
    SetForegroundWindow(window);
  } else {
    // The dialog gets a copy, so a cancelled choice leaves the current definition path in the
    // settings alone.
    std::string chosen = *path;
    if (!ShowOpenFileDialog(window, kind, dir, &chosen)) return 0;
    *path = chosen;
  }
  file_commands.file_preset = 0;
  if (kind == OPEN_TOOL_FILE) {
    // 2.
    definition_files.tool_file_path = *path;
    // The reader takes no argument; the path has to be in `definition_files` before the call. The
    // other two branches work the same way.
    ReadToolTable();
    UpdateWindowTitle(window);
    PlayNamedSound("toolchg.wav", SOUND_ASYNC);
    RedrawToolAfterDefinitionFile();
  } else if (kind == OPEN_CONTROLLER_FILE) {
    // 3.
    definition_files.controller_file_path = *path;
    ReadControllerDefinition();
    PlayNamedSound("workset.wav", SOUND_ASYNC);
    if (window != NO_WINDOW && IsWindowAlive(window)) {
      InvalidateWindow(window);
      UpdateWindowNow(window);
    }
  } else {
    // 4.
    definition_files.machine_file_path = *path;
    ReadMachineDefinition();
    SelectTool(current_tool_no, 1, 0.0);
    SelectTool(current_tool_no, 0, grid_pitch);
    // The status panel shows the synchronisation plug-in's machine.
    if (plugin_table.sync_module && display_hooks.draw_control_panel) display_hooks.draw_control_panel(window);
    UpdateWindowTitle(window);
    PlayNamedSound("workset.wav", SOUND_ASYNC);
    RedrawToolAfterDefinitionFile();
  }
  return 1;
}

int32_t PointNcCommand(WindowId window) {
  std::string& path = file_commands.point_nc_path;
  if (!ShowSaveFileDialog(window, SAVE_POINT_NC, &settings.nc_dir, &path)) return 0;
  // Only the file name is searched for a dot, so one in a folder name does not count: "v1.2/part"
  // becomes "v1.2/part.NC", while "part.1" stays.
  if (GetPathFileName(path, 1).find('.') == std::string::npos) path += ".NC";
  SetCursorShape(CURSOR_WAIT);
  const int r = WritePointPathNc(path);
  SetCursorShape(CURSOR_ARROW);
  return r == 1 ? 1 : 0;
}

namespace {

bool IsWorkpieceName(std::string_view name) {
  return EndsWithIgnoreCaseAscii(name, ".DMF") || EndsWithIgnoreCaseAscii(name, ".DMFZ") ||
         EndsWithIgnoreCaseAscii(name, ".STL");
}

bool MatchesLoadPlugin(std::string_view name) {
  return file_command_hooks.loader_slot_of && file_command_hooks.loader_slot_of(name) >= 0;
}

// The shell's name as the passes compare it: a shortcut is followed.
std::string DroppedName(const std::string& name) {
  if (EndsWithIgnoreCaseAscii(name, ".lnk")) {
    std::string target = name;
    size_t length = 0;
    // A shortcut that cannot be followed keeps its own name and goes through the passes with that.
    if (ResolveShortcut(&target, &length)) return target;
  }
  return name;
}

void SendCommand(WindowId window, int32_t id) { SendWindowMessage(window, MSG_COMMAND, static_cast<uint64_t>(id), 0); }

}  // namespace

void HandleDroppedFiles(WindowId window, uint64_t wparam, int64_t drop_id) {
  // Pumped by a run or a load, a drop would rewrite the paths they are
  // using (and its commands are refused there): it is let go as a whole.
  if (run_handler_active || WorkLoadInProgress()) {
    // The names are still collected from the platform, though nothing is done with them.
    TakeDroppedFiles(drop_id);
    return;
  }
  std::vector<std::string> names;
  for (const std::string& n : TakeDroppedFiles(drop_id)) {
    // A name the window system could not give in CP932 carries '?' and
    // names no file here.
    if (n.find('?') != std::string::npos && !OpensForReading(n)) {
      ShowBox(n + "\n" + PickText(FILE_NAME_WITHOUT_CP932_TEXT), PickText(FILE_NAME_WITHOUT_CP932_CAPTION));
      continue;
    }
    // A name that is too long is left out without a message. The length is measured before a
    // shortcut is followed.
    if (n.size() < FILE_PATH_CAPACITY) names.push_back(DroppedName(n));
  }
  const bool ctrl = (wparam & BUTTON_CONTROL) != 0;
  // Each pass takes the first matching name and ignores the rest: of a.ttl, b.stl, c.stl and d.nc
  // the tool file, b.stl and d.nc are used. The pointers returned stay valid because `names` is
  // not changed any more.
  auto first = [&names](auto pred) -> const std::string* {
    for (const std::string& n : names)
      if (pred(n)) return &n;
    return nullptr;
  };
  auto ends = [](const char* suffix) { return [suffix](const std::string& n) { return EndsWithIgnoreCaseAscii(n, suffix) != 0; }; };
  // 1-3: the definition files.
  struct DefinitionPass {
    const char* suffix;
    std::string* path;
    int32_t command;
  };
  // The definition files go first, so a workpiece or program from the same drop meets the new
  // machine, controller and tools.
  const DefinitionPass passes[3] = {{".MTL", &settings.machine_file_path, CMD_MACHINE_FILE},
                                    {".CTL", &settings.controller_file_path, CMD_CONTROLLER_FILE},
                                    {".TTL", &settings.tool_file_path, CMD_TOOL_FILE}};
  for (const DefinitionPass& p : passes) {
    if (const std::string* n = first(ends(p.suffix))) {
      *p.path = *n;
      file_commands.file_preset = 1;
      SendCommand(window, p.command);
      // Cleared again in case the command was refused and did not use the flag up; otherwise the
      // next command would skip its dialog.
      file_commands.file_preset = 0;
    }
  }
  // 4: a colour file.
  if (const std::string* n = first(ends(".CTC"))) {
    if (ReadColorFile(*n) && file_command_hooks.apply_dropped_colours) file_command_hooks.apply_dropped_colours(window);
    PlayNamedSound("workset.wav", SOUND_ASYNC);
  }
  // 5: a workpiece (Ctrl: the basic model, with a workpiece present).
  if (const std::string* n = first([](const std::string& s) { return IsWorkpieceName(s) || MatchesLoadPlugin(s); })) {
    // With Ctrl the file becomes the basic model, and without a workpiece nothing happens. A file
    // known only to a load plug-in is loaded as a workpiece even with Ctrl.
    if (ctrl && IsWorkpieceName(*n)) {
      if (work_state != WORK_NONE && grid_heights) {
        settings.basic_model_path = *n;
        file_commands.file_preset = 1;
        SendCommand(window, 32851);
        file_commands.file_preset = 0;
      }
    } else {
      file_commands.work_file_path = *n;
      file_commands.file_preset = 1;
      SendCommand(window, CMD_WORK_LOAD);
      file_commands.file_preset = 0;
      // Stays set while the NC program of the same drop is selected, and is cleared at the end.
      file_commands.work_dropped = 1;
    }
  }
  // 6: the first NC program (".DME" is a workpiece only to the load command's
  // name rule, so a dropped one is an NC program here).
  auto is_nc = [](const std::string& s) {
    // An NC program is whatever no other pass claims, so any unlisted extension, or none, counts
    // as one.
    for (const char* x : {".TTL", ".CTL", ".MTL", ".CTC", ".STL", ".DMF", ".DMFZ"})
      if (EndsWithIgnoreCaseAscii(s, x)) return false;
    return !MatchesLoadPlugin(s);
  };
  if (const std::string* n = first(is_nc)) {
    nc_program.nc_file_path = *n;
    file_commands.file_preset = 1;
    SendCommand(window, CMD_SELECT_NC);
    file_commands.file_preset = 0;
  }
  // 7.
  file_commands.work_dropped = 0;
}

int HandleFileCommand(WindowId window, int32_t command, int64_t argument, int64_t* result) {
  // Also refuses a save whose format or plug-in slot cannot be used; 0 tells the caller that the
  // command was not handled here.
  if (!IsFileCommandAvailable(command, argument)) return 0;
  switch (command) {
    case CMD_TOOL_FILE:
    case CMD_CONTROLLER_FILE:
    case CMD_MACHINE_FILE: DefinitionFileCommand(window, command); break;
    case CMD_WORK_LOAD:
    case CMD_LOAD_REVERSED:
    case CMD_LOAD_SWUNG: LoadWorkpieceCommand(window, command); break;
    case CMD_WORK_SAVE: SaveWorkpieceCommand(window, argument); break;
    case CMD_POINT_NC: PointNcCommand(window); break;
    default: break;
  }
  *result = 0;
  // 1 means handled, not successful: a failed load or save shows in last_work_load_result and
  // last_work_save_result.
  return 1;
}

int IsFileCommandAvailable(int32_t command, int64_t argument) {
  switch (command) {
    case CMD_TOOL_FILE:
    case CMD_CONTROLLER_FILE:
    case CMD_MACHINE_FILE:
    case CMD_WORK_LOAD:
    case CMD_LOAD_REVERSED:
    case CMD_LOAD_SWUNG:
    case CMD_POINT_NC: return 1;
    case CMD_WORK_SAVE:
      // The argument matters for the save alone: the built-in formats up to the VRML grid are
      // always available, 7 to 9 only while their plug-in can be used.
      return (argument >= 0 && argument <= EXPORT_VRML_GRID) ||
             (argument >= 7 && argument <= 9 && SavePluginUsable(static_cast<int32_t>(argument) - 7));
    default: return 0;
  }
}

void ResetFileCommandState() {
  // The paths and flags go back to their defaults; the hook tables are left alone, so nothing has
  // to be installed again.
  file_commands = FileCommandState();
  last_work_load_result = WORK_LOAD_SKIPPED;
  last_work_load_error.clear();
  last_work_save_result = 0;
}

namespace {

int32_t NcDialogForSelection(WindowId window, const std::string& directory, const std::string& pattern,
                             std::string* path) {
  // Works on copies, so a cancelled dialog changes neither the remembered NC folder nor the
  // caller's path. `path` may be null when only the folder is wanted.
  std::string folder = directory;
  std::string chosen = pattern;
  if (!ShowOpenNcDialog(window, &folder, &chosen)) return 0;
  settings.nc_dir = folder;
  if (path) *path = chosen;
  return 1;
}

// These two adapters add the file's format to the hook call. LoadWorkpiece has set it from the
// chosen name before it asks ConfirmLoadMode.
int32_t SwingDialogOfLoad(WindowId window) { return RunSwingDialog(window, file_commands.load_format); }
int32_t ReverseDialogOfLoad(WindowId window) { return RunReverseDialog(window, file_commands.load_format); }

}  // namespace

void InstallFileCommandHooks() {
  // Only the two mode dialogs are filled in here; the code above tests the other entries of this
  // table before calling them, so they may stay null.
  file_command_hooks.swing_dialog = SwingDialogOfLoad;
  file_command_hooks.reverse_dialog = ReverseDialogOfLoad;
  main_window_hooks.drop_files = HandleDroppedFiles;
  nc_selection_hooks.show_open_nc_dialog = NcDialogForSelection;
}

