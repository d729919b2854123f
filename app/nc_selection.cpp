// NC program selection and workpiece sizing. See nc_selection.h.
#include "app/file_commands.h"
#include "app/nc_selection.h"

#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "common/ini.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_run.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/alarm_text.h"
#include "cutting/tool_profile.h"
#include "display/view_camera.h"
#include "nc/nc_source.h"
#include "nc/program_check.h"
#include "nc/tool_file.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/menu_model.h"
#include "platform/message_box.h"
#include "platform/shell_helpers.h"
#include "workpiece/work_grid.h"

// Takes an NC program chosen in the dialog or given beforehand, and, when wanted, builds a fresh
// workpiece grid around its moves. SelectNcProgram finds the file, resets state tied to the
// previous program, and lets DecideSizing say whether SizeWorkpieceToProgram runs. That one checks
// the program first, since the box comes from the extents the check leaves in check_results, then
// picks a pitch, allocates the grid and commits its geometry. Path, error code and grid sizes are
// shared globals, so the order of the steps matters. Errors go to a message box or to the log,
// depending on the job modes.
NcSelectionHooks nc_selection_hooks;

namespace {

constexpr size_t kPatternMax = 258;

const TextPair kProgramSideQuestion{"Is the one of the program side folder acceptable?",
                                    "プログラム側ディレクトリのものでもよいですか？"};
const TextPair kNoNcData{"The NC data does not exist.", "NCデータが存在しません"};
const TextPair kSetWorkQuestion{"Is the most suitable work set?", "最適な被切削材をセットしますか？"};
const TextPair kLoadWork{"Please Load Work.", "被切削材をLOADして下さい"};
const TextPair kUpdateWorkQuestion{"Do you update the work?", "被切削材を更新してよいですね？"};
const TextPair kNothingToSize{"The NC data has no move to size a work from.",
                              "被切削材を決める移動がNCデータにありません"};

bool NoDisplay() { return command_line.batch_no_display != 0; }
bool LogJob() { return command_line.batch_mode >= 5 || command_line.report_mode >= 5; }

// The question goes into the box's caption and its body shows the current NC file path, so
// nc_file_path must already hold the name being asked about.
int32_t Ask(WindowId window, const TextPair& question) {
  return ShowMessageOwned(window, nc_program.nc_file_path, PickText(question),
                          BOX_YES_NO | BOX_ICON_QUESTION | BOX_TOPMOST);
}

void Tell(WindowId window, const TextPair& caption) {
  ShowMessageOwned(window, nc_program.nc_file_path, PickText(caption), BOX_TOPMOST);
}

// Falls back to "*.NC" when no ini name is set, the ini cannot be loaded or the key is missing.
std::string ReadNcPattern() {
  IniFile ini;
  std::string pattern = "*.NC";
  if (!settings.file_name_buffer.empty() && LoadIniFile(ToOsPath(settings.file_name_buffer), &ini))
    IniGetString(ini, "NCdata", "Target_NCfile", "*.NC", kPatternMax, &pattern);
  return pattern;
}

// Matches on the current nc_file_path, so it has to run after the path is set. Without the hook
// the slot stays -1 and no plugin is selected; slot 0 counts as a match.
void ChooseReaderPlugin() {
  const int32_t slot =
      nc_selection_hooks.match_reader_plugin ? nc_selection_hooks.match_reader_plugin(nc_program.nc_file_path) : -1;
  nc_reader_plugin.selected = slot >= 0 ? 1 : 0;
}

bool OpensForReading(const std::string& cp932_path) {
  FILE* f = OpenFileStream(cp932_path, "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

// Sets error code 101 in every case. A log job gets a log entry instead of a box, so it does not
// wait for an answer, and its window is then destroyed. The destroy message is sent, not posted,
// so it is handled before this returns.
void ReportMissingNcProgram(WindowId window) {
  nc_program.nc_error_code = 101;
  if (LogJob()) {
    if (nc_selection_hooks.open_log_with_line) nc_selection_hooks.open_log_with_line(nc_program.nc_file_path);
    if (nc_selection_hooks.write_log_text)
      nc_selection_hooks.write_log_text(english_texts ? " - The NC data does not exist.\n" : " - NCデータが存在しません\n");
    if (nc_selection_hooks.close_log) nc_selection_hooks.close_log();
    if (window != NO_WINDOW) SendWindowMessage(window, MSG_DESTROY);
  } else {
    Tell(window, kNoNcData);
  }
}

namespace {

// Step 4: a given or preset name. Returns 1 when the name was taken.
int FindGivenProgram(WindowId window) {
  // Matched against the name as given, before it is resolved below.
  ChooseReaderPlugin();
  // A preset name is taken as it stands: it is neither resolved nor tested for opening.
  if (file_commands.file_preset) {
    if (window != NO_WINDOW) SetForegroundWindow(window);
    return 1;
  }
  const std::string given = nc_program.nc_file_path;
  std::string resolved;
  ResolveDefinitionFile(settings.nc_dir, given, &resolved);
  nc_program.nc_file_path = resolved;
  // With a reader plugin selected the open test is skipped, and the resolved name is taken even if
  // no such plain file can be read.
  if (nc_reader_plugin.selected || OpensForReading(resolved)) return 1;
  // For a resolved name "A" the order is "A.NC", then "A" in the program folder, then "A.NC"
  // there. The first that opens decides. Only the two program-folder names need the user's
  // consent, and a refusal ends the search without trying the next one.
  const std::string candidates[3] = {resolved + ".NC", JoinPath(settings.program_dir, resolved),
                                     JoinPath(settings.program_dir, resolved) + ".NC"};
  for (int i = 0; i < 3; ++i) {
    if (!OpensForReading(candidates[i])) continue;
    nc_program.nc_file_path = candidates[i];
    if (i == 0) return 1;
    if (Ask(window, kProgramSideQuestion) == ANSWER_YES) return 1;
    file_commands.file_preset = 0;
    // Ends batch handling too: tests for batch_mode > 0 are false from here on. The caller sees 0
    // and leaves at once.
    command_line.batch_mode = -1;
    return 0;
  }
  ReportMissingNcProgram(window);
  file_commands.file_preset = 0;
  command_line.batch_mode = -1;
  return 0;
}

void EnableProgramMenus() {
  if (main_menu == NO_MENU) return;
  static const int32_t ids[] = {32773, 32813, 32774, 32775, 32776, 32881, 32882, 32831, 32777, 32778};
  for (int32_t id : ids) GreyMenuItemById(main_menu, id, 0);
  const int32_t n = nc_selection_hooks.simulation_plugin_count ? nc_selection_hooks.simulation_plugin_count() : 0;
  // Plugin items have consecutive command ids and at most three are enabled: with five plugins,
  // items 0 to 2.
  for (int32_t i = 0; i < n && i < 3; ++i) GreyMenuItemById(main_menu, CMD_PLUGIN_RUN_FIRST + i, 0);
}

// Step 6.5: 1 when the workpiece is to be sized.
int DecideSizing(WindowId window, int32_t command) {
  // The order of these tests is the priority. A workpiece given or dropped beats batch mode, batch
  // mode sizes without asking, and a report job is never sized or asked.
  if (command_line.workpiece_given || file_commands.work_dropped) return 0;
  if (command_line.batch_mode > 0) return 1;
  if (command_line.report_mode != 0) return 0;
  const bool has_work = work_state != WORK_NONE;
  if (command == CMD_SELECT_NC) {
    if (!has_work) {
      if (NoDisplay() && command_line.nc_given && command_line.batch_output_format > 0) return 1;
      if (Ask(window, kSetWorkQuestion) == ANSWER_YES) return 1;
      Tell(window, kLoadWork);
      return 0;
    }
    // The existing workpiece is kept. From the second selection on, nc_selection_count is 2 and
    // the cut line numbers of its grid are filled anew.
    if (file_commands.nc_selection_count > 1 && grid_allocated) FillCutLineNumbers();
    return 0;
  }
  if (!has_work) return 1;
  const int32_t answer = Ask(window, kUpdateWorkQuestion);
  file_commands.work_file_path.clear();
  return answer == ANSWER_YES ? 1 : 0;
}

}  // namespace

// Returns 1 only when a given or preset name was not taken. A cancelled dialog and a failed sizing
// both return 0, so 0 does not mean that a program was selected.
int64_t SelectNcProgram(WindowId window, int32_t command) {
  // 1.
  const std::string pattern = ReadNcPattern();
  int selected = 0;
  // 2-4.
  if (!command_line.nc_given && !file_commands.file_preset) {
    std::string path;
    const int32_t result = nc_selection_hooks.show_open_nc_dialog
                               ? nc_selection_hooks.show_open_nc_dialog(window, settings.nc_dir, pattern, &path)
                               : 0;
    if (result == 1) {
      nc_program.nc_file_path = path;
      ChooseReaderPlugin();
      selected = 1;
    }
  } else {
    selected = FindGivenProgram(window);
    if (!selected) return 1;
  }
  // 5.
  if (nc_selection_hooks.reset_status_lines) nc_selection_hooks.reset_status_lines();
  nc_program.read_line_no = 0;
  // Record 0 of the arbor shapes and of the tool lengths is cleared before the tool table is read
  // again, so the plugin's tool does not stay defined from the previous program.
  if (current_tool_profile.plugin_tool_active) {
    current_tool_profile.plugin_tool_active = 0;
    if (!arbor_shape_records.empty()) arbor_shape_records[0].defined = 0;
    if (!tool_length_records.empty()) tool_length_records[0].kind = 0;
    ReadToolTable();
    if (run_hooks.repaint_magazine) run_hooks.repaint_magazine(1);
  }
  nccom_file_tool = 0;
  nccom_file_tool_flag = 0;
  if (nc_selection_hooks.apply_nccom_plugin_to_file) nc_selection_hooks.apply_nccom_plugin_to_file();
  if (work_state != WORK_NONE && settings.tool_display && !NoDisplay()) {
    if (run_hooks.move_tool_image) run_hooks.move_tool_image(control_point);
    if (nc_selection_hooks.draw_view_icon) nc_selection_hooks.draw_view_icon();
  }
  // A cancelled dialog gets this far, so the resets above have run, but the menus, the title and
  // the selection count stay as they were.
  if (!selected) return 0;
  // 6.
  EnableProgramMenus();
  file_commands.file_preset = 0;
  // Counts 0, 1, 2 and stays at 2; DecideSizing only needs to tell the first selection from later
  // ones.
  file_commands.nc_selection_count = file_commands.nc_selection_count == 0 ? 1 : 2;
  if (!NoDisplay()) {
    if (run_hooks.update_window_title) run_hooks.update_window_title();
    if (run_hooks.draw_status_line) run_hooks.draw_status_line(1, 0, "");
  }
  if (controller_definition.run_from_memory) {
    nc_program.nc_text_write_time = 0;
    LoadNcProgram();
  }
  if (DecideSizing(window, command)) {
    if (!SizeWorkpieceToProgram(window)) return 0;
  }
  // Posted, so the command is handled after this function has returned. EnableProgramMenus has
  // enabled the same id by then.
  if (!NoDisplay() && settings.editor_select_open && window != NO_WINDOW)
    PostWindowMessage(window, MSG_COMMAND, 32813, 0);
  return 0;
}

int SizeWorkpieceToProgram(WindowId window) {
  // 1.
  if (command_line.batch_mode == 1) command_line.batch_mode = -1;
  const int32_t old_cursor = GetCursorShape();
  SetCursorShape(CURSOR_WAIT);
  if (nc_selection_hooks.enable_workpiece_menus) nc_selection_hooks.enable_workpiece_menus();
  nc_modal.code_usage_on = 1;
  const int opened = CheckProgram(window);
  // 2.
  const CheckResults& r = check_results;
  // Done before the error returns below, so both positions move to the program's start point even
  // when the check failed.
  for (int k = 0; k < 3; ++k) {
    control_point[k] = nc_modal.program_start_point[k];
    stop_position[k] = nc_modal.program_start_point[k];
  }
  nc_modal.code_usage_on = 0;
  ResetWorkOffset();
  SetCursorShape(old_cursor);
  // 7, taken first: an NC error leaves the workpiece as it was.
  if (!opened) {
    ReportMissingNcProgram(window);
    return 0;
  }
  if (nc_program.nc_error_code > 0) {
    // Alarm texts for NC errors start 100 higher: error 7 is shown as 107. A batch_mode of 1 was
    // turned into -1 at the top, so it gets the message box here, while 2 and above write to the
    // log.
    const int32_t code = nc_program.nc_error_code + 100;
    if (command_line.batch_mode <= 0) {
      ShowAlarmMessage(window, 0, nc_program.nc_file_path, code);
    } else {
      if (nc_selection_hooks.open_log_with_line) nc_selection_hooks.open_log_with_line(nc_program.nc_file_path);
      ShowAlarmMessage(window, 1, nc_program.nc_file_path, code);
      if (nc_selection_hooks.write_log_text) nc_selection_hooks.write_log_text("\n");
      if (nc_selection_hooks.close_log) nc_selection_hooks.close_log();
    }
    return 0;
  }
  // A program without any counted move would give a 2 x 2 grid near 1e7.
  if (!CheckCountedAnyMove()) {
    if (LogJob() || command_line.batch_mode > 0) {
      if (nc_selection_hooks.open_log_with_line) nc_selection_hooks.open_log_with_line(nc_program.nc_file_path);
      if (nc_selection_hooks.write_log_text)
        nc_selection_hooks.write_log_text(std::string(" - ") + PickText(kNothingToSize) + "\n");
      if (nc_selection_hooks.close_log) nc_selection_hooks.close_log();
    } else {
      Tell(window, kNothingToSize);
    }
    return 0;
  }
  // 2-6 into locals.
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = r.check_min_cut[k];
    hi[k] = r.check_max_cut[k];
  }
  // 3. Equal values count as not empty.
  if (lo[0] > hi[0] || lo[1] > hi[1]) {
    for (int k = 0; k < 2; ++k) {
      lo[k] = r.check_min_all[k];
      hi[k] = r.check_max_all[k];
    }
    // With no cutting box the height hangs from the highest position: at 50 the top is 45 and
    // lo[2] is 35, which step 6 lowers to a bottom of 25. hi[2] must be set first because lo[2] is
    // taken from it.
    hi[2] = r.check_min_all[2] - 5.0;
    lo[2] = hi[2] - 10.0;
  }
  // 4.
  for (int k = 0; k < 2; ++k) {
    // Only x and y grow here, on both sides. The z margin is added at the commit, to the top
    // alone.
    lo[k] -= settings.work_margin[k];
    hi[k] += settings.work_margin[k];
  }
  // 5. The pitch is chosen from the box; the old values come back when the
  // grid cannot be made.
  double saved_box_min[3], saved_box_max[3];
  for (int k = 0; k < 3; ++k) {
    saved_box_min[k] = work_box_min[k];
    saved_box_max[k] = work_box_max[k];
    work_box_min[k] = lo[k];
    work_box_max[k] = hi[k];
  }
  const double saved_pitch = grid_pitch, saved_input = work_pitch_input, saved_move_pitch = move_pitch;
  ChooseGridPitch();
  const double pitch = grid_pitch;
  // The old pitch goes back until the commit, so a failure below needs to restore only the box,
  // work_pitch_input and move_pitch.
  grid_pitch = saved_pitch;
  // Written as a negated comparison so that NaN is refused along with zero and negative values;
  // isfinite refuses infinity.
  if (!(pitch > 0) || !std::isfinite(pitch)) {
    for (int k = 0; k < 3; ++k) {
      work_box_min[k] = saved_box_min[k];
      work_box_max[k] = saved_box_max[k];
    }
    work_pitch_input = saved_input;
    move_pitch = saved_move_pitch;
    Tell(window, kNothingToSize);
    return 0;
  }
  // 6.
  const double nx_d = std::max(2.0, std::trunc((hi[0] - lo[0]) / pitch + 1.5));
  const double ny_d = std::max(2.0, std::trunc((hi[1] - lo[1]) / pitch + 1.5));
  const double bottom = lo[2] - 10.0;
  const int32_t old_nx = grid_nx, old_ny = grid_ny;
  // 8.
  if (nc_selection_hooks.end_difference_display) nc_selection_hooks.end_difference_display();
  bool ok = nx_d * ny_d <= static_cast<double>(GRID_MAX_CELLS);
  if (ok) {
    // AllocWorkGrid is passed no dimensions, so the new counts must be in the globals before the
    // call.
    grid_nx = static_cast<int32_t>(nx_d);
    grid_ny = static_cast<int32_t>(ny_d);
    ok = AllocWorkGrid(1) != 0;
  }
  if (!ok) {
    grid_nx = old_nx;
    grid_ny = old_ny;
    if (grid_allocated) FreeWorkGrid();
    for (int k = 0; k < 3; ++k) {
      work_box_min[k] = saved_box_min[k];
      work_box_max[k] = saved_box_max[k];
    }
    work_pitch_input = saved_input;
    move_pitch = saved_move_pitch;
    ShowMessageOwned(window, "Memory over! Try again!", "Work Size", BOX_TOPMOST);
    if (run_hooks.repaint_window && !NoDisplay()) run_hooks.repaint_window();
    return 0;
  }
  // Commit.
  grid_pitch = pitch;
  grid_node_area = pitch * pitch;
  grid_origin[0] = lo[0];
  grid_origin[1] = lo[1];
  grid_origin[2] = bottom;
  grid_last_i = grid_nx - 1;
  grid_last_j = grid_ny - 1;
  grid_cells = grid_nx * grid_ny;
  // The corner is recomputed from the nodes because rounding moves it: 333 steps of 0.3 end at
  // 99.9, not at 100. The work box takes the same corner, so box and grid agree.
  stock_top_corner[0] = lo[0] + (grid_nx - 1) * pitch;
  stock_top_corner[1] = lo[1] + (grid_ny - 1) * pitch;
  stock_top_corner[2] = hi[2] + settings.work_margin[2];
  for (int k = 0; k < 3; ++k) work_box_max[k] = stock_top_corner[k];
  work_box_min[2] = bottom;
  RefreshGridDerivedValues();
  // The current tool is selected again with the new pitch, so this has to follow the commit of
  // grid_pitch.
  SelectTool(current_tool_no, 0, grid_pitch);
  // 9.
  StartFreshBlock();
  if (!NoDisplay()) {
    UpdateViewRotation();
    ZoomToFit();
    ProjectGridToScreen();
    rerender_pending = 1;
    if (run_hooks.repaint_window) run_hooks.repaint_window();
    if (settings.sound_on && nc_selection_hooks.play_workset_sound) nc_selection_hooks.play_workset_sound();
  }
  if (nc_selection_hooks.update_menu_checks) nc_selection_hooks.update_menu_checks();
  return 1;
}
