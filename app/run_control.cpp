// The normal machining run. See run_control.h.
#include "app/run_control.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "common/files.h"
#include "common/paths.h"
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
#include "cutting/cut_threads.h"
#include "cutting/interference_decision.h"
#include "cutting/interference_log.h"
#include "cutting/move_steps.h"
#include "cutting/stamp_kernel.h"
#include "cutting/tool_profile.h"
#include "nc/block_reader.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "workpiece/work_grid.h"

RunHooks run_hooks;
RunSounds run_sounds;
int32_t run_handler_active = 0;
int32_t changer_tool_no = 0;
int32_t hide_rapid_paths = 0;
int32_t pump_each_step = 0;
std::string awaited_wait_file;

namespace {

// How the per-block loop left the handler.
enum LoopExit : int32_t {
  LOOP_PAUSE = 0,
  LOOP_END = 1,
};

// Run state that no other module reads.
struct RunLocal {
  int32_t measuring = 0;         // a needed-length output mode was on at the start
  int32_t last_step_state = 0;   // cut_sound_state of the last step
  int32_t spindle_fault = 0;     // 1 stopped spindle cut, 2 speed out of range
  int32_t block_counter = 0;     // for the periodic redraw
  int32_t interfered = 0;        // the run ended by an interference stop
  WindowId window = NO_WINDOW;
};
RunLocal run_local;

bool NoDisplay() { return command_line.no_display != 0; }
bool SyncNo() { return settings.sync_mode == 0; }
bool Optimising() { return optimize_output_active != 0; }

int32_t PauseKey() { return pause_key > 0 ? pause_key : settings.pause_key; }
int32_t AbortKey() { return abort_key > 0 ? abort_key : settings.abort_key; }

bool IsForeground(WindowId w) {
  WindowId f = GetForegroundWindow();
  return f == NO_WINDOW || f == w;
}

bool KeyHit(int32_t vk) { return vk > 0 && WasKeyPressed(vk); }

bool SoundOn() { return settings.sound_on && run_mode > 0 && run_mode < RUN_CUT_SHOW; }

void PlayLoop(const std::string& image) {
  if (!SoundOn() || image.empty()) return;
  PlaySoundImage(std::vector<uint8_t>(image.begin(), image.end()), SOUND_ASYNC | SOUND_LOOP);
}

void PlayOnce(const std::string& image, int wait) {
  if (!SoundOn() || image.empty()) return;
  PlaySoundImage(std::vector<uint8_t>(image.begin(), image.end()), wait ? SOUND_WAIT : SOUND_ASYNC);
}

void StopRunSounds() {
  const PlatformBackend* b = CurrentBackend();
  if (b && b->stop_sounds) b->stop_sounds();
}

void StatusLine(int32_t kind) {
  if (!run_hooks.draw_status_line || NoDisplay()) return;
  const char* text = nc_program.nc_line_buffer;
  std::string t(text);
  if (!t.empty()) t.pop_back();  // without its final character
  run_hooks.draw_status_line(kind, CurrentSourceLine(), t.c_str());
}

void Call(void (*f)()) {
  if (f) f();
}

bool MotionsPending() {
  const ExecutorState& x = executor_state;
  return x.rapid_on_demand || !x.rapid_queue.entries.empty() || !x.vertical_queue.entries.empty() ||
         !x.motion_queue.entries.empty() || x.cycle_holes_left > 0 || ref_return_stage == 1;
}

// WAIT M-CODE: creates the wait file. The name comes from the controller
// file, so only a bare file name in the current directory is accepted.
int CreateWaitFile(const std::string& cp932_name, std::string* error) {
  if (!IsBareFileName(cp932_name)) {
    *error = "not a plain file name";
    return 0;
  }
  std::string os = ToOsPath(cp932_name);
  std::FILE* f = std::fopen(os.c_str(), "w");
  if (!f) {
    *error = "cannot be created";
    return 0;
  }
  if (std::fclose(f) != 0) {
    *error = "cannot be written";
    return 0;
  }
  return 1;
}

int WaitFileGone(const std::string& cp932_name) {
  std::FILE* f = std::fopen(ToOsPath(cp932_name).c_str(), "r");
  if (!f) return 1;
  std::fclose(f);
  return 0;
}

void ArmPauseTimer(WindowId w) {
  int64_t interval = wait_file_mode ? 100 : 500;
  pause_timer_id = static_cast<int32_t>(SetWindowTimer(w, TIMER_PAUSE, interval));
}

void KillPauseTimer(WindowId w) {
  KillWindowTimer(w, TIMER_PAUSE);
  pause_timer_id = 0;
}

void PostResume(WindowId w) {
  if (run_mode <= 0) return;
  int32_t base = fast_run ? CMD_FAST_RESUME_BASE : CMD_RESUME_BASE;
  PostWindowMessage(w, MSG_COMMAND, static_cast<uint64_t>(base + run_mode), 0);
}

// E: the handler returns with the block held.
void EnterPause(WindowId w) {
  StatusLine(2);
  if (settings.sync_mode != 2) {
    Call(run_hooks.gray_menus_while_running);
    Call(run_hooks.repaint_window);
  }
  if (cut_sound_state != 0) {
    if (SoundOn() && cut_sound_state == CUT_SOUND_CUTTING) PlayLoop(run_sounds.aircut);
    cut_sound_state = 0;
  }
  ArmPauseTimer(w);
  SetCursorShape(CURSOR_ARROW);
}

// C: tool change.
void ChangeToolNow(int32_t tool) {
  if (!IsToolSlot(tool) || !tool_shapes[static_cast<size_t>(tool)].defined) return;
  Call(run_hooks.flush_opt_nc);
  if (run_hooks.write_tool_length_line) run_hooks.write_tool_length_line(0, 0);
  if (SoundOn()) {
    StopRunSounds();
    PlayOnce(run_sounds.toolchg, 1);
    PlayLoop(run_sounds.aircut);
  }
  cut_sound_state = 0;
  current_tool_no = tool;
  SelectTool(tool, 1, 0);
  SelectTool(tool, 0, grid_pitch);
  Call(run_hooks.repaint_magazine);
  if (!NoDisplay() && run_local.window != NO_WINDOW) SetForegroundWindow(run_local.window);
}

void PerformToolChange() {
  NcModalState& m = nc_modal;
  const int32_t atc = machine_definition.atc_type;
  const bool m06 = m.block_m_code == 6;
  const int32_t next = m.next_tool_no;
  if (atc == ATC_WAIT2 && m06 && m.t_word_seen) {
    // The tool waiting at the changer goes into the spindle, the T word's
    // tool takes its place at the changer; next_tool_no stays for a later M06.
    if (IsToolSlot(next) && tool_shapes[static_cast<size_t>(next)].defined) {
      int32_t into_spindle = changer_tool_no;
      ChangeToolNow(into_spindle);
      changer_tool_no = next;
      Call(run_hooks.repaint_magazine);
    }
    return;
  }
  if (atc == ATC_DIRECT || m06 || nc_reader_plugin.selected) {
    ChangeToolNow(next);
    changer_tool_no = current_tool_no;
    m.next_tool_no = 0;
    return;
  }
  // WAIT, WAIT2 without M06: the tool only goes to the changer.
  if (IsToolSlot(next) && tool_shapes[static_cast<size_t>(next)].defined) {
    changer_tool_no = next;
    Call(run_hooks.repaint_magazine);
  }
}

// G step 4: the sound state of one step.
int32_t ClassifyStep() {
  const CurrentMotion& cm = current_motion;
  const NcModalState& m = nc_modal;
  const bool rapid = cm.motion_mode == MOTION_RAPID;
  if (!stock_lowered && clearance_contact <= 0) {
    if (!rapid && cut_sound_state != CUT_SOUND_AIR) {
      cut_sound_state = CUT_SOUND_AIR;
      PlayLoop(run_sounds.aircut);
    } else if (rapid && cut_sound_state != CUT_SOUND_IDLE) {
      cut_sound_state = CUT_SOUND_IDLE;
      PlayLoop(run_sounds.aircut);
    }
    return cut_sound_state;
  }
  bool interference = false;
  if (interference_mode != 0 && (rapid || cm.feed_rate >= settings.rapid_feedrate) &&
      !(Optimising() && clearance_contact > 0))
    interference = true;
  if (spindle_check_mode != 0 && stock_lowered) {
    if (m.spindle_direction == 0) {
      interference = true;
      run_local.spindle_fault = 1;
    } else if (m.spindle_direction == 1 && settings.spindle_range_given &&
               (m.spindle_speed < settings.spindle_min || m.spindle_speed > settings.spindle_max)) {
      interference = true;
      run_local.spindle_fault = 2;
    }
  }
  if (hit_arbor || hit_taper || hit_attachment || hit_over_length || hit_over_chip || overload_flag) interference = true;
  if (interference) {
    cut_sound_state = CUT_SOUND_INTERFERENCE;
    return cut_sound_state;
  }
  if (cut_sound_state != CUT_SOUND_CUTTING) {
    cut_sound_state = CUT_SOUND_CUTTING;
    PlayLoop(run_sounds.cutting);
  }
  return cut_sound_state;
}

// G step 3 outside optimisation runs: the load limits of the current tool.
void CheckLoadLimits(double step_length) {
  const CurrentMotion& cm = current_motion;
  if (cm.motion_mode == MOTION_RAPID || !stock_lowered || step_length <= 0) return;
  if (!IsToolSlot(current_tool_no)) return;
  const CutLimit& lim = cut_limit_records[static_cast<size_t>(current_tool_no)];
  if (lim.kind == 0) return;
  int cls = step_cut_class < 0 ? 0 : step_cut_class;
  if (cls > 3) cls = 0;
  double limit = lim.limits[cls];
  if (!(limit > 0)) return;
  double area = removed_volume / step_length;
  double value = area;
  if (lim.kind == CUT_LIMIT_RATE || lim.kind == CUT_LIMIT_RATE_LOG) value = cm.feed_rate * area / 60.0;
  if (!(limit < value)) return;
  if (lim.kind == CUT_LIMIT_AREA || lim.kind == CUT_LIMIT_RATE) {
    overload_flag = 1;
    cut_radius_range.recorded = 1;
    cut_radius_range.tool_no = current_tool_no;
    cut_radius_range.cut_class = step_cut_class;
    for (int k = 0; k < 3; ++k) cut_radius_range.control_point[k] = control_point[k];
  }
}

// F: the abort key during the run.
void AbortRun() {
  StopRunSounds();
  run_aborted = 1;
}

// One step of a stepped move (G). Returns 1 when the run must end.
int RunStep(int32_t i, int32_t n, const double step_vector[3]) {
  double point[3], previous[3];
  ComputeStepPoint(i, point, previous);
  for (int k = 0; k < 3; ++k) control_point[k] = point[k];
  if (pump_each_step) PumpOneMessage();
  const int32_t type = run_mode == RUN_CUT_SHOW ? RUN_CUT_SHOW : run_mode;
  if (run_mode <= RUN_SKIP_CUT && run_hooks.draw_axis_values) run_hooks.draw_axis_values(i);
  StampToolAtPosition(kernel_grid.heights, kernel_grid.attributes, kernel_grid.line_numbers, kernel_grid.nx,
                      kernel_grid.ny, kernel_grid.last_i, kernel_grid.last_j, grid_pitch, grid_node_area, type,
                      run_mode == RUN_CUT_SHOW ? 0 : i, step_vector[0], step_vector[1], step_vector[2]);
  const double step_length = move_steps.step_length;
  if (Optimising()) {
    if (run_hooks.record_output_step) run_hooks.record_output_step((stock_lowered || clearance_contact > 0) ? 1 : 0, i);
  } else {
    CheckLoadLimits(step_length);
  }
  const int32_t state = ClassifyStep();
  run_local.last_step_state = state;
  const bool redraw = state == CUT_SOUND_CUTTING || state == CUT_SOUND_INTERFERENCE;
  if (run_mode == RUN_CUT && redraw) {
    Call(run_hooks.redraw_workpiece_region);
    if (run_hooks.move_tool_image) run_hooks.move_tool_image(control_point);
  } else if (run_mode == RUN_SKIP_CUT && (i == n || state == CUT_SOUND_INTERFERENCE)) {
    Call(run_hooks.redraw_workpiece_region);
    if (run_hooks.move_tool_image) run_hooks.move_tool_image(control_point);
  }
  if (state == CUT_SOUND_INTERFERENCE) {
    if (!interference_report.interference_log) OpenInterference2Log();
    if (interference_report.interference2_mode) {
      LogInterference2();
      LogInterference2Position(i, n, control_point);
    }
    if (EvaluateInterferenceStop()) {
      run_local.interfered = 1;
      return 1;
    }
  }
  const bool tested = run_mode == RUN_CUT || run_mode == RUN_CUT_SHOW || (run_mode == RUN_SKIP_CUT && i == n);
  if (tested && SyncNo() && IsForeground(run_local.window) && KeyHit(AbortKey())) {
    AbortRun();
    return 1;
  }
  return 0;
}

// H: the end of the run.
void EndRun(WindowId w) {
  NcModalState& m = nc_modal;
  run_in_progress = 0;
  m.block_g_code = 0;
  m.machine_coords_block = 0;
  CloseNcProgramFile();
  ResetProgramLevels();
  if (worker_bands >= 1) StopCutThreads();
  if (!NoDisplay()) {
    StatusLine(1);
    Call(run_hooks.draw_stop_mode_boxes);
  }
  const bool interfered = run_local.last_step_state == CUT_SOUND_INTERFERENCE || run_local.interfered;
  const bool nc_error = nc_program.nc_error_code > 0;
  if (interfered || run_aborted) {
    if (run_aborted)
      for (int k = 0; k < 3; ++k) stop_position[k] = control_point[k];
    for (int k = 0; k < 3; ++k) {
      control_point[k] = m.program_start_point[k];
      work_offset[k] = m.work_offset_at_reset[k];
    }
  } else if (run_mode >= RUN_PATH_TIP || nc_error) {
    for (int k = 0; k < 3; ++k) {
      control_point[k] = m.program_start_point[k];
      work_offset[k] = m.work_offset_at_reset[k];
    }
  } else if (cut_radius_range.recorded) {
    if (Optimising()) {
      for (int k = 0; k < 3; ++k) {
        control_point[k] = m.program_start_point[k];
        work_offset[k] = m.work_offset_at_reset[k];
      }
    }
    cut_radius_range = CutRadiusRange();
    Call(run_hooks.repaint_magazine);
  }
  if (!NoDisplay()) {
    if (run_hooks.draw_axis_values) run_hooks.draw_axis_values(1);
    if (settings.tool_display) {
      if ((interfered || run_aborted || nc_error) && run_hooks.draw_tool_at) run_hooks.draw_tool_at(control_point);
      else if (run_hooks.move_tool_image) run_hooks.move_tool_image(control_point);
    }
  }
  run_alarm_code = 0;
  if (!nc_program.eor_seen) nc_program.nc_error_code = 3;
  const bool error_now = nc_program.nc_error_code > 0;
  if (!interfered && !error_now && !run_aborted) {
    if (SoundOn()) {
      StopRunSounds();
      PlayOnce(run_sounds.toolchg, 0);
    }
  } else if (run_aborted && !interfered && !error_now) {
    // An abort by the user chooses no alarm.
  } else {
    cut_sound_state = 0;
    Call(run_hooks.repaint_magazine);
    if (settings.sound_on) PlaySoundAlias("SystemHand", SOUND_ASYNC);
    if (hit_taper) run_alarm_code = 5;
    else if (hit_attachment) run_alarm_code = 8;
    else if (hit_arbor) run_alarm_code = 2;
    else if (hit_over_length) run_alarm_code = 3;
    else if (hit_over_chip) run_alarm_code = 4;
    else if (run_local.spindle_fault == 1) run_alarm_code = 9;
    else if (run_local.spindle_fault == 2) run_alarm_code = 10;
    else if (error_now) run_alarm_code = nc_program.nc_error_code + 100;
    else {
      PlayOnce(run_sounds.pokin, 0);
      if (current_motion.motion_mode == MOTION_RAPID) run_alarm_code = 1;
      else if (overload_flag) run_alarm_code = 7;
      else run_alarm_code = 6;
    }
    if (run_mode == RUN_CUT || run_mode == RUN_SKIP_CUT || (run_mode >= RUN_PATH_TIP && error_now))
      ShowAlarmMessage(w, command_line.log_batch_run, nc_program.nc_file_path, run_alarm_code);
  }
  EndReadProgress();
  cut_sound_state = 0;
  if (run_mode == RUN_CUT_SHOW) {
    const int32_t code = run_alarm_code;
    run_mode = 0;
    if (!NoDisplay()) Call(run_hooks.repaint_window);
    if (code) ShowAlarmMessage(w, command_line.log_batch_run, nc_program.nc_file_path, code);
  }
  if (run_hooks.write_tool_length_line) run_hooks.write_tool_length_line(run_aborted, run_alarm_code);
  if (Optimising()) Call(run_hooks.close_nc_output_files);
  Call(run_hooks.close_limit_log);
  Call(run_hooks.close_alarm_log);
  Call(run_hooks.close_interference_log);
  SetCursorShape(CURSOR_ARROW);
  run_mode = 0;
  run_aborted = 0;
  optimize_output_active = 0;
  Call(run_hooks.ungray_menus_after_run);
}

// B: the blocks, from the point after a start or a resume. `resumed` is 1
// when the held block is taken first (D).
int RunBlocks(WindowId w, int resumed) {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  int skip_to_execute = resumed;
  for (;;) {
    if (!skip_to_execute) {
      // 2. Run modes 3 to 5 test the abort key per block.
      if (run_mode >= RUN_CUT_SHOW && SyncNo() && IsForeground(w) && KeyHit(AbortKey())) {
        AbortRun();
        return LOOP_END;
      }
      // 3, 4. Full redraws on Tab and every n blocks.
      if (run_mode >= RUN_CUT && run_mode <= RUN_CUT_SHOW && IsForeground(w) && KeyHit(KEY_TAB) &&
          run_hooks.full_redraw)
        run_hooks.full_redraw(1);
      if ((run_mode == RUN_CUT || run_mode == RUN_SKIP_CUT) && redraw_every_blocks > 0 &&
          ++run_local.block_counter >= redraw_every_blocks) {
        run_local.block_counter = 0;
        if (run_hooks.full_redraw) run_hooks.full_redraw(0);
      }
      const bool may_pause = !Optimising() && !command_line.log_batch_run;
      // 5. The pause key.
      bool gate_now = false;
      if (IsForeground(w) && KeyHit(PauseKey()) && !NoDisplay() && may_pause && SyncNo()) {
        pause_requested = 1;
        gate_now = true;
      }
      if (!gate_now) {
        // 6. Stop rules.
        bool stopped = false;
        if (may_pause && ((m.radius_offset_alarm && controller_definition.radius_offset_check.stop) ||
                          m.interference_found)) {
          watched_node_hit = 0;
          pause_requested = 1;
          stopped = true;
        }
        if (watched_node_hit) {
          watched_node_hit = 0;
          pause_requested = 1;
          stopped = true;
        }
        // 7. WAIT M-CODE.
        const ControllerDefinition& c = controller_definition;
        if (!stopped && may_pause && c.wait_m_code_count > 0 && m.block_m_code >= 0) {
          int n = c.wait_m_code_count < WAIT_M_CODES_MAX ? c.wait_m_code_count : WAIT_M_CODES_MAX;
          for (int i = 0; i < n; ++i) {
            if (c.wait_m_codes[i] != m.block_m_code) continue;
            std::string name = c.wait_file_names[static_cast<size_t>(i)];
            if (name.empty()) name = "waitfile";
            std::string error;
            m.block_m_code = -1;  // the wait is for this block only
            pause_requested = 1;
            if (CreateWaitFile(name, &error)) {
              wait_file_mode = 1;
              wait_file_index = i;
              awaited_wait_file = name;
            } else {
              // The run pauses instead of waiting for a file nobody can delete.
              std::string text = "WAIT M-CODE file \"" + name + "\" " + error;
              ShowMessageOwned(w, text, PickText(TextPair{"Error", "エラー"}), BOX_ICON_ERROR | BOX_TOPMOST);
            }
            break;
          }
        }
      }
      // 9. The block read gate.
      if (!pause_requested && (stop_mode == STOP_NONE || MotionsPending())) {
        // straight to execution
      } else if (Optimising()) {
        pause_requested = 0;  // an optimisation run never pauses
      } else {
        if (!ReadNextBlock()) {
          goto after_execute;
        }
        run_in_progress = 1;
        if (IsCurrentBlockStop()) {
          EnterPause(w);
          return LOOP_PAUSE;
        }
      }
    }
    skip_to_execute = 0;
    // 10.
    ExecuteNextMotion();
    if (run_mode == RUN_CUT || run_mode == RUN_SKIP_CUT) StatusLine(2);
  after_execute:
    // 11.
    if (nc_program.nc_error_code > 0) {
      run_aborted = 1;
      return LOOP_END;
    }
    do {
      // 12.
      if (!nc_program.eor_seen || cm.no_motion_this_call) break;
      if (!cm.axis_moved && nc_program.nc_end_state >= 2) break;
      // 13.
      if (m.next_tool_no != 0) PerformToolChange();
      // 14.
      if (m.block_g_code == 92 || (optimise_start_pending && nc_reader_plugin.selected && nc_reader_plugin.start_point)) {
        if (Optimising()) Call(run_hooks.write_nc_preamble);
        optimise_start_pending = 0;
        break;
      }
      if (m.block_g_code == 68) break;
      // 15.
      const bool arc = cm.motion_mode == MOTION_ARC_CW || cm.motion_mode == MOTION_ARC_CCW;
      if (m.rotation_state == 2 && ((!arc && !m.axis_word_seen && cm.motion_mode != MOTION_POINT_LIST) ||
                                    (arc && cm.arc_length == 0)))
        break;
      if (m.g49_pending == 1) {
        if (m.kept_length_offset != 0) {
          const int la = LengthAxis();
          for (int k = 0; k < 3; ++k) {
            cm.block_start_point[k] = cm.move_start_point[k];
            cm.block_end_point[k] = cm.current_position[k];
          }
          cm.block_start_point[la] += m.kept_length_offset;
          cm.block_end_point[la] += m.kept_length_offset;
          cm.move_start_point[la] += m.kept_length_offset;
          cm.current_position[la] += m.kept_length_offset;
          m.kept_length_offset = 0;
        }
        break;
      }
      if (m.g49_pending == 2) m.g49_pending = 0;
      if (!cm.axis_moved) break;
      // 16.
      MapMotionToWork();
      if (nc_program.program_depth == 0) UpdateReadProgress();
      if (pump_each_step) PumpOneMessage();
      // 17.
      if (Optimising() && (m.t_word_seen || m.block_m_code >= 0 || m.s_word) && settings.opt_nc_mode != 0)
        Call(run_hooks.flush_opt_nc);
      // 18.
      const int32_t kind = ClassifyMove();
      if (kind == MOVE_SKIP) {
        if (!arc && settings.tool_display && run_mode < RUN_CUT_SHOW && run_hooks.move_tool_image)
          run_hooks.move_tool_image(cm.current_position);
        break;
      }
      for (int k = 0; k < 3; ++k) control_point[k] = cm.current_position[k];
      tool_moved = 1;
      // 19.
      if ((run_mode <= RUN_SKIP_CUT && settings.show_start_path) || (run_mode == RUN_CUT_SHOW && settings.show_result_path))
        if (run_hooks.draw_move_path) run_hooks.draw_move_path(0);
      if (run_mode >= RUN_PATH_TIP) {
        if (run_hooks.draw_move_path) run_hooks.draw_move_path(run_mode);
        break;
      }
      // 20.
      if (cm.motion_mode == MOTION_RAPID && settings.ignore_rapid) break;
      if (kind == MOVE_AIR) {
        if (run_mode != RUN_CUT_SHOW && run_hooks.draw_axis_values) run_hooks.draw_axis_values(1);
        if (Optimising() && run_hooks.record_output_step) run_hooks.record_output_step(0, 1);
        stock_lowered = 0;
        const int32_t before = cut_sound_state;
        if (cm.motion_mode != MOTION_RAPID) cut_sound_state = CUT_SOUND_AIR;
        else cut_sound_state = CUT_SOUND_IDLE;
        if (before == CUT_SOUND_CUTTING) PlayLoop(run_sounds.aircut);
        if (settings.tool_display && run_mode < RUN_CUT_SHOW && run_hooks.move_tool_image)
          run_hooks.move_tool_image(cm.current_position);
        break;
      }
      const int32_t n = CountMoveSteps();
      if (n <= 0) break;
      double step_vector[3];
      ComputeStepVector(n, step_vector);
      for (int32_t i = 1; i <= n; ++i) {
        if (RunStep(i, n, step_vector)) return LOOP_END;
      }
      if (run_aborted) return LOOP_END;
      if (run_local.last_step_state == CUT_SOUND_INTERFERENCE && EvaluateInterferenceStop()) {
        run_local.interfered = 1;
        return LOOP_END;
      }
    } while (false);
    // 21.
    if (m.interference_found) LogInterference();
    if (nc_program.nc_end_state >= 2) return LOOP_END;
  }
}

const char* ProgressCaptionJapanese(int32_t command) {
  switch (command) {
    case CMD_RUN_OPTIMISE:
      return "最適化中";
    case CMD_RUN_PATH_TIP:
      return "工具先端パス表示";
    case CMD_RUN_PATH_COMMAND:
      return "指令点パス表示";
    default:
      return "加工中";
  }
}

const char* ProgressCaptionEnglish(int32_t command) {
  switch (command) {
    case CMD_RUN_OPTIMISE:
      return "Optimizing";
    case CMD_RUN_PATH_TIP:
    case CMD_RUN_PATH_COMMAND:
      return "Drawing Path";
    default:
      return "Cutting";
  }
}

}  // namespace

int IsRunPaused() { return run_in_progress && !run_handler_active; }

int64_t HandleRunCommand(WindowId window, int32_t command) {
  // The resume commands 32773 + mode are the start commands themselves: with
  // a run paused they resume it, otherwise they start one.
  const bool run_command = (command >= CMD_RUN_CUT && command <= CMD_RUN_PATH_COMMAND) || command == CMD_RUN_OPTIMISE;
  if (!run_command) return 0;
  // A run command that arrives through the message pump while a run handler
  // is on the stack never starts a nested run.
  if (run_handler_active) return 1;
  if (work_state == WORK_NONE) return 1;
  // A paused fast run is resumed by the fast handler, whichever command came.
  if (run_in_progress && fast_run) {
    PostWindowMessage(window, MSG_COMMAND, static_cast<uint64_t>(CMD_FAST_RESUME_BASE + run_mode), 0);
    return 1;
  }
  run_handler_active = 1;
  run_local.window = window;
  SetCursorShape(CURSOR_WAIT);
  BindKernelGridToWorkGrid();

  int resumed = 0;
  if (run_in_progress) {
    // Resume path (D): the mode of the command; a wait ends with it.
    resumed = 1;
    if (wait_file_mode) {
      wait_file_mode = 0;
      KillPauseTimer(window);
    }
    KillPauseTimer(window);
    int32_t mode = command == CMD_RUN_OPTIMISE ? static_cast<int32_t>(RUN_CUT_SHOW) : command - static_cast<int32_t>(CMD_RESUME_BASE);
    if (mode >= RUN_CUT && mode <= RUN_PATH_COMMAND) run_mode = mode;
    if (SyncNo()) Call(run_hooks.ungray_menus_after_run);
  } else {
    // A: start.
    hide_rapid_paths = IsKeyDown(KEY_SHIFT);
    if (command_line.batch_mode > 4) command_line.log_batch_run = 1;
    else command_line.log_batch_run = 0;
    optimize_output_active = 0;
    overload_flag = 0;
    // A pause asked for before this run started is not this run's.
    pause_requested = 0;
    ComputeClearanceRadii();
    cut_sound_state = CUT_SOUND_CUTTING;
    run_local = RunLocal();
    run_local.window = window;
    stop_position[0] = stop_position[1] = stop_position[2] = 0;
    if (settings.show_progress)
      BeginReadProgress(window, nc_program.nc_file_path, ProgressCaptionJapanese(command), ProgressCaptionEnglish(command));
    int32_t mode = RUN_CUT;
    switch (command) {
      case CMD_RUN_CUT:
        mode = RUN_CUT;
        break;
      case CMD_RUN_SKIP_CUT:
        mode = RUN_SKIP_CUT;
        break;
      case CMD_RUN_CUT_SHOW:
      case CMD_RUN_OPTIMISE:
        mode = RUN_CUT_SHOW;
        break;
      case CMD_RUN_PATH_TIP:
        mode = RUN_PATH_TIP;
        break;
      default:
        mode = RUN_PATH_COMMAND;
        break;
    }
    if (mode <= RUN_CUT_SHOW) SaveUndoSnapshot();
    run_mode = mode;
    if (command == CMD_RUN_OPTIMISE) {
      optimise_start_pending = 1;
      optimize_output_active = 1;
      ComputeClearanceRadii();
    }
    run_local.measuring = (arbor_check_mode == 1 || height_check_mode == 1 || chip_check_mode == 1) && mode < RUN_PATH_TIP;
    if (run_local.measuring) needed_lengths = NeededLengths();
    cut_radius_range = CutRadiusRange();
    BeginInterferenceRun();
    if (controller_definition.run_from_memory) LoadNcProgram();
    ResetInterpreter();
    changer_tool_no = initial_tool_no;
    if (worker_bands >= 1) StartCutThreads();
    if (Optimising()) Call(run_hooks.open_nc_output_files);
    if (run_hooks.open_limit_log) run_hooks.open_limit_log(current_tool_no);
    if (nc_reader_plugin.selected) {
      OpenProgramWithReaderPlugin();
    } else if (!OpenNcProgramFile()) {
      std::string text = nc_program.nc_file_path;
      ShowMessageOwned(window, text, PickText(TextPair{"NC file not found", "NCファイルが見つかりません"}),
                       BOX_ICON_ERROR | BOX_TOPMOST);
      if (worker_bands >= 1) StopCutThreads();
      EndReadProgress();
      run_mode = 0;
      optimize_output_active = 0;
      run_handler_active = 0;
      SetCursorShape(CURSOR_ARROW);
      return 1;
    }
  }
  if (run_hooks.jump_editor_to_line) run_hooks.jump_editor_to_line(CurrentSourceLine());
  if (!NoDisplay() && SyncNo()) SetForegroundWindow(window);

  int exit_kind = LOOP_END;
  if (nc_program.nc_end_state < 2) exit_kind = RunBlocks(window, resumed);
  if (exit_kind == LOOP_END) EndRun(window);
  run_handler_active = 0;
  return 1;
}

void HandlePauseTimer(WindowId window) {
  if (pause_timer_busy) return;
  pause_timer_busy = 1;
  if (SyncNo()) {
    Call(run_hooks.draw_stop_mode_boxes);
    Call(run_hooks.update_window_title);
  }
  if (wait_file_mode && WaitFileGone(awaited_wait_file)) {
    wait_file_mode = 0;
    KillPauseTimer(window);
    PostResume(window);
  }
  pause_timer_busy = 0;
}

void ResumeRunByUser(WindowId window) {
  if (!run_in_progress || run_handler_active || wait_file_mode) return;
  nc_modal.interference_found = 0;
  nc_modal.radius_offset_alarm = 0;
  KillPauseTimer(window);
  PostResume(window);
}

void AbandonRun(WindowId window) {
  if (!run_in_progress || run_handler_active || wait_file_mode) return;
  Call(run_hooks.close_alarm_log);
  Call(run_hooks.close_interference_log);
  StopRunSounds();
  KillPauseTimer(window);
  CloseNcProgramFile();
  ResetProgramLevels();
  EndReadProgress();
  Call(run_hooks.step_editor_line);
  run_in_progress = 0;
  Call(run_hooks.update_window_title);
  Call(run_hooks.ungray_menus_after_run);
  StatusLine(1);
  Call(run_hooks.draw_stop_mode_boxes);
  if (!fast_run && run_hooks.write_tool_length_line) run_hooks.write_tool_length_line(1, 0);
  if (worker_bands >= 1) StopCutThreads();
  if (Optimising()) Call(run_hooks.close_nc_output_files);
  Call(run_hooks.close_limit_log);
  run_mode = 0;
  run_aborted = 0;
  optimize_output_active = 0;
}
