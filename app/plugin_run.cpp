// The plug-in simulation run. See plugin_run.h.
#include "app/plugin_run.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "app/commands.h"
#include "app/plugins.h"
#include "app/run_control.h"
#include "app/sync.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/alarm_text.h"
#include "cutting/move_steps.h"
#include "cutting/tool_profile.h"
#include "nc/interpreter_loop.h"
#include "nc/look_ahead.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/plugin_tools.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "workpiece/offset.h"
#include "workpiece/work_grid.h"

int32_t active_sim_slot = 0;
int32_t sim_status = 1;
int32_t sim_arcs_whole = 1;
int32_t sim_plane_arcs_whole = 1;
int32_t sim_helices_whole = 1;
double step_start_point[3] = {0, 0, 0};
int64_t sim_cut_calls = 0;
int64_t sim_motions = 0;

namespace {

WindowId run_window = NO_WINDOW;

bool NoDisplay() { return command_line.batch_no_display != 0; }

void Call(void (*f)()) {
  if (f) f();
}

// The tool magazine window's next paint: 2 a tool reached the changer, 1 a
// change, an alarm or the end of the run.
void RepaintMagazine(int32_t mode) {
  if (run_hooks.repaint_magazine) run_hooks.repaint_magazine(mode);
}

void FocusMainWindow() {
  if (!NoDisplay() && run_window != NO_WINDOW) SetForegroundWindow(run_window);
}

void StatusLine(int32_t kind) {
  if (!run_hooks.draw_status_line || NoDisplay()) return;
  std::string t(nc_program.nc_line_buffer);
  if (!t.empty()) t.pop_back();  // without its final character
  run_hooks.draw_status_line(kind, CurrentSourceLine(), t.c_str());
}

// The alarm of a negative status; the most negative number has no negation.
int32_t AlarmOfStatus(int32_t status) { return status == INT32_MIN ? INT32_MAX : -status; }

// One CUTWORK call from `start` to `end` (B 11-12). Returns 1 while the run
// goes on.
int CutWork(int32_t kind, const double start[3], const double end[3]) {
  const CurrentMotion& cm = current_motion;
  for (int k = 0; k < 3; ++k) step_start_point[k] = start[k];
  ++sim_cut_calls;
  sim_status = CallSimCutWork(active_sim_slot, cm.motion_line_no, kind, step_start_point, end, cm.arc_centre_work,
                              nc_modal.active_plane, cm.feed_rate, plugin_path_element.extra_data);
  if (sim_status > 0) return 1;
  if (sim_status < 0)
    ShowAlarmMessage(run_window, command_line.log_batch_run, nc_program.nc_file_path, AlarmOfStatus(sim_status));
  return 0;
}

// C: each knot span of the curve in straight steps of about PITCH(MOVE).
// The curve point becomes the block end point and MapMotionToWork makes it
// the step's end, from the end of the step before (the block's start first).
int RunNurbsSteps() {
  CurrentMotion& cm = current_motion;
  int32_t first = 0, last = -1;
  if (!run_hooks.nurbs_spans || !run_hooks.nurbs_span_knots || !run_hooks.nurbs_point ||
      !run_hooks.nurbs_spans(&first, &last))
    return 1;
  for (int k = 0; k < 3; ++k) cm.current_position[k] = cm.move_start_point[k];
  for (int32_t span = first; span <= last; ++span) {
    double t0 = 0, t1 = 0;
    run_hooks.nurbs_span_knots(span, &t0, &t1);
    if (!(t1 > t0)) continue;  // repeated knots: no curve
    const double length = run_hooks.nurbs_span_length ? run_hooks.nurbs_span_length(span) : 0.0;
    const int32_t n = CountNurbsSpanSteps(length);
    for (int32_t j = 1; j <= n; ++j) {
      double point[3];
      run_hooks.nurbs_point(span, ComputeNurbsStepParameter(t0, t1, j, n), point);
      for (int k = 0; k < 3; ++k) cm.block_end_point[k] = point[k];
      MapMotionToWork();
      for (int k = 0; k < 3; ++k) control_point[k] = cm.current_position[k];
      if (!CutWork(MOTION_LINE, cm.move_start_point, control_point)) return 0;
    }
  }
  return 1;
}

// D: a line or arc in n straight steps; the last ends exactly at the
// motion's end.
int RunSteps(double length) {
  const CurrentMotion& cm = current_motion;
  const int32_t n = pure_z_move ? 1 : CountRoundedSteps(length, move_pitch);
  for (int32_t j = 1; j <= n; ++j) {
    double point[3], previous[3];
    ComputeStepPointOf(j, n, point, previous);
    double start[3];
    for (int k = 0; k < 3; ++k) start[k] = j == 1 ? cm.move_start_point[k] : control_point[k];
    for (int k = 0; k < 3; ++k) control_point[k] = point[k];
    if (!CutWork(MOTION_LINE, start, control_point)) return 0;
  }
  return 1;
}

bool IsStraight(int32_t mode) { return mode == MOTION_RAPID || mode == MOTION_LINE; }
bool IsArc(int32_t mode) { return mode == MOTION_ARC_CW || mode == MOTION_ARC_CCW; }

// B 11: whether the plug-in takes the motion in one call.
bool GoesWhole() {
  const CurrentMotion& cm = current_motion;
  const double dx = cm.current_position[0] - cm.move_start_point[0];
  const double dy = cm.current_position[1] - cm.move_start_point[1];
  if (IsStraight(cm.motion_mode)) return std::fabs(dx) > 0.1 || std::fabs(dy) > 0.1;
  int32_t axis = nc_modal.plane_axes[1];
  if (axis < 0 || axis > 2) axis = 2;
  const bool level = cm.move_start_point[axis] == cm.current_position[axis];
  return sim_arcs_whole && (axis == 2 || sim_plane_arcs_whole) && (level || sim_helices_whole);
}

// The change of B 3 for a usable tool: the plug-in learns the new tool and
// the whole view is drawn anew.
void ChangeToPluginTool(int32_t tool) {
  if (!IsUsableTool(tool)) return;
  current_tool_no = tool;
  SelectTool(tool, 1, 0);
  SelectTool(tool, 0, grid_pitch);
  CallSimTool(active_sim_slot);
  if (!NoDisplay()) Call(run_hooks.redraw_whole_workpiece);
  RepaintMagazine(1);
  FocusMainWindow();
}

void ToolReachedChanger(int32_t) {
  RepaintMagazine(2);
  FocusMainWindow();
}

// B 2-12 for the motion the executor left. Returns 1 while the run goes on.
int ProcessMotion() {
  CurrentMotion& cm = current_motion;
  // 2. Before the start code, a call without a motion, and (PRE READ) a
  // motion of a block the look-ahead has not reached yet.
  if (!nc_program.eor_seen || cm.no_motion_this_call) return 1;
  if (controller_definition.pre_read_depth > 0 && cm.axis_moved && IsMotionDeferred()) return 1;
  // 3.
  if (nc_modal.next_tool_no != 0) {
    ToolChangeSteps steps;
    steps.change = ChangeToPluginTool;
    steps.to_changer = ToolReachedChanger;
    PerformToolChangeWith(steps);
  }
  // 4-6: G92, G49 KEEP and the rotation rules, mapped as every driver of the
  // interpreter maps.
  if (!MapMotionForRun()) return 1;
  if (pump_each_step) PumpOneMessage();
  // 7, 8.
  const int32_t kind = FollowMappedMotion();
  pure_z_move = IsStraight(cm.motion_mode) && cm.current_position[0] == cm.move_start_point[0] &&
                        cm.current_position[1] == cm.move_start_point[1]
                    ? 1
                    : 0;
  if (nc_program.nc_error_code > 0) {
    run_aborted = 1;
    return 0;
  }
  if (kind == MOVE_SKIP) return 1;  // nothing moves (a zero move, an arc of no length)
  if (settings.show_result_path && !NoDisplay() && run_hooks.draw_move_path) run_hooks.draw_move_path(0);
  // 9.
  if (cm.motion_mode == MOTION_POINT_LIST) {
    const int go_on = RunNurbsSteps();
    cm.motion_mode = MOTION_RAPID;
    return go_on;
  }
  if (!IsStraight(cm.motion_mode) && !IsArc(cm.motion_mode)) return 1;
  // 10.
  const double length = ComputeMoveLength();
  if (!(length >= controller_definition.min_move_length)) return 1;
  // 11.
  ++sim_motions;
  if (GoesWhole()) return CutWork(cm.motion_mode, cm.move_start_point, cm.current_position);
  return RunSteps(length);
}

bool HeightsAllEqual() {
  if (!grid_heights || grid_cells <= 0) return true;
  const float first = grid_heights[0];
  for (int64_t k = 1; k < grid_cells; ++k)
    if (grid_heights[k] != first) return false;
  return true;
}

// E: the end of a run that passed START.
void EndPluginRun() {
  NcModalState& m = nc_modal;
  // 1, 2.
  CallSimEnd(active_sim_slot);
  CloseNcProgramFile();
  ResetProgramLevels();
  Call(run_hooks.free_nurbs_buffers);
  // 3.
  if (!HeightsAllEqual()) work_state = WORK_SURFACE;
  // 4.
  if (!NoDisplay()) {
    Call(run_hooks.draw_stop_mode_boxes);
    StatusLine(1);
  }
  // 5.
  const bool clean = sim_status >= 0 && nc_program.nc_error_code <= 0;
  if (clean) {
    if (cut_radius_range.recorded) {
      ClearCutRadiusRange();
      cut_radius_range.tool_no = -1;
      RepaintMagazine(1);
    }
  } else {
    ClearCutRadiusRange();
    cut_radius_range.recorded = 1;
    cut_radius_range.tool_no = current_tool_no;
    cut_radius_range.min_distance = 0.0;
    for (int k = 0; k < 3; ++k) cut_radius_range.control_point[k] = control_point[k];
    for (int k = 0; k < 3; ++k) {
      control_point[k] = m.program_start_point[k];
      work_offset[k] = m.work_offset_at_reset[k];
    }
  }
  // 6.
  if (!NoDisplay()) {
    if (run_hooks.draw_axis_values) run_hooks.draw_axis_values(1);
    if (settings.tool_display) {
      if (clean && run_hooks.move_tool_image) run_hooks.move_tool_image(control_point);
      else if (!clean && run_hooks.draw_tool_at) run_hooks.draw_tool_at(control_point);
    }
    Call(run_hooks.draw_view_icon);
  }
  // 7.
  run_alarm_code = 0;
  run_mode = 0;
  if (!nc_program.eor_seen) nc_program.nc_error_code = NC_ERROR_NO_START_CODE;
  if (nc_program.nc_error_code > 0) {
    cut_sound_state = 0;
    RepaintMagazine(1);
    if (settings.sound_on) PlaySoundAlias("SystemHand", SOUND_ASYNC);
    run_alarm_code = nc_program.nc_error_code + 100;
    ShowAlarmMessage(run_window, command_line.log_batch_run, nc_program.nc_file_path, run_alarm_code);
  }
  // 8.
  if (!NoDisplay()) {
    StatusLine(2);
    Call(run_hooks.draw_stop_mode_boxes);
    if (run_hooks.draw_axis_values) run_hooks.draw_axis_values(1);
    if (settings.tool_display && run_hooks.move_tool_image) run_hooks.move_tool_image(control_point);
    Call(run_hooks.draw_view_icon);
    // 9.
    Call(run_hooks.repaint_window);
  }
  // A later normal run tests run_aborted after every move: an NC error of
  // this run must not end that one.
  run_aborted = 0;
}

// A run that ends in its set-up (A 4, 7, 8 and a program that cannot be
// opened).
void EndSetUp() {
  run_mode = 0;
  SetCursorShape(CURSOR_ARROW);
}

void RunPlugin(WindowId window, int32_t slot) {
  active_sim_slot = slot;
  run_window = window;
  sim_cut_calls = 0;
  sim_motions = 0;
  // A 2, 3.
  if (command_line.batch_mode >= 5) {
    if (run_hooks.open_run_log) run_hooks.open_run_log(nc_program.nc_file_path.c_str());
    command_line.log_batch_run = 1;
  } else {
    command_line.log_batch_run = 0;
  }
  command_line.batch_mode = -1;
  run_mode = RUN_CUT_SHOW;
  run_aborted = 0;
  sim_status = 1;
  // 4.
  sim_status = CallSimParameter(slot);
  if (sim_status == 0) return EndSetUp();
  // 5.
  int32_t whole[3] = {1, 1, 1};
  CallSimPathType(slot, whole);
  sim_arcs_whole = whole[0];
  sim_plane_arcs_whole = whole[1];
  sim_helices_whole = whole[2];
  // 6.
  Call(run_hooks.end_timer_mode);
  SaveUndoSnapshot();
  SetCursorShape(CURSOR_WAIT);
  // 7.
  sim_status = CallSimGetWork(slot);
  if (sim_status == 0) return EndSetUp();
  // 8.
  sim_status = CallSimStart(slot);
  if (sim_status == 0) {
    CallSimEnd(slot);
    return EndSetUp();
  }
  // 9.
  CallSimTool(slot);
  CompleteToolGeometry(&current_tool_profile.current_tool);
  // 10. A group in step starts from a clear barrier.
  BeginInterpreterRun(1);
  if (settings.sync_mode == 1) ClearSyncBarrier();
  // 11. What no reader plug-in fills is handed on as zeros.
  if (!nc_reader_plugin.selected) {
    std::memset(plugin_path_element.extra_data, 0, sizeof plugin_path_element.extra_data);
    std::memset(plugin_path_element.extra_data2, 0, sizeof plugin_path_element.extra_data2);
    if (!OpenNcProgramFile()) {
      ShowMessageOwned(window, nc_program.nc_file_path,
                       PickText(TextPair{"The NC data does not exist.", "NCデータが存在しません"}),
                       BOX_ICON_ERROR | BOX_TOPMOST);
      CallSimEnd(slot);
      return EndSetUp();
    }
  } else {
    OpenProgramWithReaderPlugin();
  }
  // 12.
  if (!NoDisplay()) SetForegroundWindow(window);
  // 13, B.
  while (nc_program.nc_end_state < 2) {
    ExecuteNextMotion();
    if (nc_program.nc_error_code > 0) {
      run_aborted = 1;
      break;
    }
    if (!ProcessMotion()) break;
  }
  EndPluginRun();
  SetCursorShape(CURSOR_ARROW);
}

}  // namespace

int IsPluginRunAvailable(int32_t command) {
  if (command < CMD_PLUGIN_RUN_FIRST || command > CMD_PLUGIN_RUN_LAST) return 0;
  return PluginSlotUsable(PLUGIN_SIM, command - CMD_PLUGIN_RUN_FIRST);
}

int64_t HandlePluginRunCommand(WindowId window, int32_t command) {
  if (command < CMD_PLUGIN_RUN_FIRST || command > CMD_PLUGIN_RUN_LAST) return 0;
  // A run on the stack, or a paused one holding its block and program: this
  // run would reset the interpreter under it.
  if (run_handler_active || run_in_progress) return 0;
  const int32_t slot = command - CMD_PLUGIN_RUN_FIRST;
  active_sim_slot = slot;
  if (work_state == WORK_NONE || !PluginSlotUsable(PLUGIN_SIM, slot)) return 0;
  // The plug-in writes the grid's buffers for the whole run: nothing that a
  // pumped message starts may replace, swap (undo) or free them.
  const int32_t was_busy = grid_busy;
  grid_busy = 1;
  run_handler_active = 1;
  RunPlugin(window, slot);
  run_handler_active = 0;
  grid_busy = was_busy;
  return 0;
}
