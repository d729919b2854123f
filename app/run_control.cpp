// The normal machining run. See run_control.h.
#include "app/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/commands.h"
#include "common/files.h"
#include "common/numbers.h"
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
#include "cutting/sweep_kernel.h"
#include "cutting/tool_profile.h"
#include "nc/block_reader.h"
#include "nc/interpreter_loop.h"
#include "nc/look_ahead.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "app/sync.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "workpiece/work_grid.h"

RunHooks run_hooks;
RunSounds run_sounds;
int32_t run_handler_active = 0;
int32_t hide_rapid_paths = 0;
int32_t pump_each_step = 0;
std::string awaited_wait_file;
int32_t run_frame_interval_ms = 16;
int64_t run_frames_shown = 0;
int64_t run_frame_ms_total = 0;

int32_t ChooseEndAlarm(const EndAlarmFacts& f) {
  // A clean end, and an abort by the user, choose nothing.
  if (!f.interfered && f.nc_error_code <= 0) return ALARM_NONE;
  if (f.hit_taper) return ALARM_TAPER;
  if (f.hit_attachment) return ALARM_ATTACHMENT;
  if (f.hit_arbor) return ALARM_ARBOR;
  if (f.hit_over_length) return ALARM_OVER_LENGTH;
  if (f.hit_over_chip) return ALARM_OVER_BOTTOM;
  if (f.spindle_stopped) return ALARM_SPINDLE_STOP;
  if (f.spindle_range) return ALARM_SPINDLE_RANGE;
  if (f.nc_error_code > 0) return f.nc_error_code + 100;
  if (f.rapid_motion) return ALARM_G00;
  if (f.overload) return ALARM_OVERLOAD;
  return ALARM_TOO_FAST;
}

int IsUsableTool(int32_t tool) { return IsToolSlot(tool) && tool_shapes[static_cast<size_t>(tool)].defined ? 1 : 0; }

void PerformToolChangeWith(const ToolChangeSteps& steps) {
  NcModalState& m = nc_modal;
  const int32_t atc = machine_definition.atc_type;
  const bool m06 = m.block_m_code == 6;
  const int32_t next = m.next_tool_no;
  if (atc == ATC_WAIT2 && m06 && m.t_word_seen) {
    // The tool waiting at the changer goes into the spindle and the T word's
    // tool takes its place; next_tool_no stays for a later M06.
    if (IsUsableTool(next)) {
      if (steps.change) steps.change(initial_tool_no);
      initial_tool_no = next;
      if (steps.after_exchange) steps.after_exchange(next);
    }
    return;
  }
  if (atc == ATC_DIRECT || m06 || nc_reader_plugin.selected) {
    if (IsUsableTool(next)) {
      // The changer holds the new tool before the change repaints the
      // magazine, so the window shows it in use at the changer.
      initial_tool_no = next;
      if (steps.change) steps.change(next);
    }
    m.next_tool_no = 0;
    return;
  }
  // WAIT, WAIT2 without M06: the tool only goes to the changer. next_tool_no
  // stays set for a later M06, so later blocks come here again: only a tool
  // that is not at the changer yet turns the magazine.
  if (IsUsableTool(next) && next != initial_tool_no) {
    initial_tool_no = next;
    if (steps.to_changer) steps.to_changer(next);
  }
}

namespace {

// How the per-block loop left the handler.
enum LoopExit : int32_t {
  LOOP_PAUSE = 0,
  LOOP_END = 1,
};

// Run state that no other module reads.
struct RunLocal {
  int32_t measuring = 0;         // a needed-length output mode was on at the start
  int32_t spindle_fault = 0;     // 1 stopped spindle cut, 2 speed out of range
  int32_t block_counter = 0;     // for the periodic redraw
  int32_t interfered = 0;        // the run ended by an interference stop
  WindowId window = NO_WINDOW;
};
RunLocal run_local;

bool NoDisplay() { return command_line.batch_no_display != 0; }
bool SyncNo() { return settings.sync_mode == 0; }
bool SyncBarrierMode() { return settings.sync_mode == 1; }
bool SyncMapFile() { return settings.sync_mode == 2; }

// A close (window close, SIGTERM) that ended a barrier wait: the program
// closes once the run has ended.
void PostCloseAfterRun(WindowId w) {
  if (HasQueuedMessage(MSG_CLOSE)) return;
  WindowId main = GetMainWindow();
  if (main == NO_WINDOW) main = w;
  if (main != NO_WINDOW) PostWindowMessage(main, MSG_CLOSE);
  else PostQuitMessage(-1);
}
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
  std::string t(nc_program.nc_line_buffer);
  if (!t.empty()) t.pop_back();  // without its final character
  run_hooks.draw_status_line(kind, CurrentSourceLine(), t.c_str());
}

void Call(void (*f)()) {
  if (f) f();
}
void Call(void (*f)(int32_t), int32_t mode) {
  if (f) f(mode);
}

// The frame the run has not shown yet: the join of the touched rectangles
// of its redrawn steps and where the tool image goes next.
struct RunFrame {
  int32_t max_x = -999999, max_y = -999999, min_x = 999999, min_y = 999999;
  int32_t joined = 0;  // steps joined through run_hooks.join_workpiece_region
  int32_t tool_pending = 0;
  double tool_at[3] = {0, 0, 0};
  int64_t due_ms = 0;
};
RunFrame run_frame;

// A slow redraw pushes the next frame out, so that the picture takes about a
// sixth of the run's time at most.
constexpr int64_t kFrameCostFactor = 5;

bool JoinsRegions() { return run_hooks.join_workpiece_region && run_hooks.redraw_pending_region; }

bool FramePending() {
  return run_frame.joined || (run_frame.max_x >= run_frame.min_x && run_frame.max_y >= run_frame.min_y);
}

// Redraws the pending region into the back buffer (its copy is left to the
// tool move when a tool image takes it).
void FlushPendingRegion() {
  if (!FramePending()) return;
  int32_t saved_rect[4];
  for (int k = 0; k < 4; ++k) saved_rect[k] = dirty_rect[k];
  // Its steps were no interference steps: only that state changes a shade.
  const int32_t saved_sound = cut_sound_state;
  if (cut_sound_state == CUT_SOUND_INTERFERENCE) cut_sound_state = CUT_SOUND_CUTTING;
  if (run_frame.joined) {
    Call(run_hooks.redraw_pending_region);
  } else {
    dirty_rect[DIRTY_MAX_X] = run_frame.max_x;
    dirty_rect[DIRTY_MAX_Y] = run_frame.max_y;
    dirty_rect[DIRTY_MIN_X] = run_frame.min_x;
    dirty_rect[DIRTY_MIN_Y] = run_frame.min_y;
    Call(run_hooks.redraw_workpiece_region);
  }
  cut_sound_state = saved_sound;
  // The kernel of run mode 2 keeps growing its rectangle over a move.
  for (int k = 0; k < 4; ++k) dirty_rect[k] = saved_rect[k];
  run_frame.joined = 0;
  run_frame.max_x = run_frame.max_y = -999999;
  run_frame.min_x = run_frame.min_y = 999999;
}

// The frame: the pending region, then the tool image at its last place.
void ShowRunFrame() {
  const int64_t start = GetClockMs();
  const bool drew = FramePending() || run_frame.tool_pending;
  FlushPendingRegion();
  if (run_frame.tool_pending) {
    run_frame.tool_pending = 0;
    if (run_hooks.move_tool_image) run_hooks.move_tool_image(run_frame.tool_at);
  }
  if (drew) ++run_frames_shown;
  Call(run_hooks.show_panel_frame);
  const int64_t end = GetClockMs();
  run_frame_ms_total += end - start;
  run_frame.due_ms = end + std::max<int64_t>(run_frame_interval_ms, kFrameCostFactor * (end - start));
}

// Before anything the user sees or the run waits on.
void FlushRunFrame() {
  if (FramePending() || run_frame.tool_pending) ShowRunFrame();
  else Call(run_hooks.show_panel_frame);
}

void ShowFrameWhenDue() {
  if (run_frame_interval_ms <= 0 || GetClockMs() >= run_frame.due_ms) ShowRunFrame();
}

// A step that the run redraws: its rectangle joins the frame. An
// interference step is an alarm: it is drawn at once over its own rectangle,
// red, after the frame before it.
void NoteRedrawnStep(int32_t state, const double tool_at[3], bool move_tool = true) {
  if (NoDisplay()) return;
  if (move_tool) {
    run_frame.tool_pending = 1;
    for (int k = 0; k < 3; ++k) run_frame.tool_at[k] = tool_at[k];
  }
  if (state == CUT_SOUND_INTERFERENCE) {
    FlushPendingRegion();
    Call(run_hooks.redraw_workpiece_region);
    ShowRunFrame();
    return;
  }
  const bool touched =
      dirty_rect[DIRTY_MAX_X] >= dirty_rect[DIRTY_MIN_X] && dirty_rect[DIRTY_MAX_Y] >= dirty_rect[DIRTY_MIN_Y];
  if (touched && JoinsRegions()) {
    run_hooks.join_workpiece_region();
    run_frame.joined = 1;
  } else if (touched) {
    run_frame.max_x = std::max(run_frame.max_x, dirty_rect[DIRTY_MAX_X]);
    run_frame.max_y = std::max(run_frame.max_y, dirty_rect[DIRTY_MAX_Y]);
    run_frame.min_x = std::min(run_frame.min_x, dirty_rect[DIRTY_MIN_X]);
    run_frame.min_y = std::min(run_frame.min_y, dirty_rect[DIRTY_MIN_Y]);
  }
  ShowFrameWhenDue();
}

// A move that only moves the tool image (air, zero length).
void NoteToolMove(const double tool_at[3]) {
  if (NoDisplay()) return;
  run_frame.tool_pending = 1;
  for (int k = 0; k < 3; ++k) run_frame.tool_at[k] = tool_at[k];
  ShowFrameWhenDue();
}

void ResetRunFrame() {
  run_frame = RunFrame();
  run_frame.due_ms = GetClockMs() + run_frame_interval_ms;
}

void PanelBoxText(const char* text) {
  if (run_hooks.show_panel_box_text && !NoDisplay()) run_hooks.show_panel_box_text(text);
}

// The interference log is closed by the result-file code when it is there;
// without it the stream is still put in place, so that no log is lost.
void CloseInterferenceLogNow() {
  if (run_hooks.close_interference_log) run_hooks.close_interference_log();
  else if (interference_report.interference_log) CloseInterferenceStream();
}

// The interpreter still has motions of the previous block to hand out.
bool MotionsPending() { return ExecutorHasPendingMotion() != 0; }
bool PreReadQueued() { return controller_definition.pre_read_depth > 0 && IsNextMotionQueued(); }

// WAIT M-CODE: creates the wait file. The name comes from the controller
// file, so only a bare file name in the current directory is accepted.
int CreateWaitFile(const std::string& cp932_name, std::string* error) {
  if (!IsBareFileName(cp932_name)) {
    *error = "is not a plain file name";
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
  int64_t interval = 500;
  if (wait_file_mode) interval = SyncMapFile() ? 0 : 100;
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
  FlushRunFrame();
  StatusLine(2);
  Call(run_hooks.show_panel_frame);
  if (!SyncMapFile()) {
    Call(run_hooks.gray_menus_while_running);
    if (!NoDisplay()) {
      // A paused fast skip run shows the tool where it stopped instead of
      // repainting the whole window.
      if (fast_run && run_mode == RUN_SKIP_CUT) {
        if (run_hooks.draw_tool_at) run_hooks.draw_tool_at(control_point);
        Call(run_hooks.draw_view_icon);
      } else {
        Call(run_hooks.repaint_window);
      }
    }
  }
  SetCursorShape(CURSOR_ARROW);
  pause_blink = 0;
  if (cut_sound_state != 0) {
    if (SoundOn() && cut_sound_state == CUT_SOUND_CUTTING) PlayLoop(run_sounds.aircut);
    cut_sound_state = 0;
  }
  ArmPauseTimer(w);
}

bool IsDefinedTool(int32_t tool) { return IsUsableTool(tool) != 0; }

// C step 3: the change itself, for a defined tool.
void ChangeToolNow(int32_t tool) {
  if (!IsDefinedTool(tool)) return;
  const std::string t_line = FormatC("T%02d\n", tool);
  // The fast run keeps no cutting data, limit log or tool lengths.
  if (!fast_run && Optimising() && (settings.cut_data_mode == 1 || settings.cut_data_mode == 2) &&
      run_hooks.write_cutting_data_text)
    run_hooks.write_cutting_data_text(t_line.c_str());
  if (!fast_run && cut_limit_records[static_cast<size_t>(tool)].kind > 10 && run_hooks.write_limit_log_text)
    run_hooks.write_limit_log_text(t_line.c_str());
  if (!fast_run && run_hooks.write_tool_length_line) run_hooks.write_tool_length_line(0, 0);
  if (SoundOn()) {
    StopRunSounds();
    PlayOnce(run_sounds.toolchg, 1);
    PlayLoop(run_sounds.aircut);
  }
  // The magazine shows the new tool over the cuts of the old one.
  FlushRunFrame();
  cut_sound_state = 0;
  current_tool_no = tool;
  SelectTool(tool, 1, 0);
  SelectTool(tool, 0, grid_pitch);
  Call(run_hooks.repaint_magazine, 1);
  if (!NoDisplay() && run_local.window != NO_WINDOW) SetForegroundWindow(run_local.window);
}

void RepaintMagazineAtChanger(int32_t) { Call(run_hooks.repaint_magazine, 2); }

// C: the tool at the changer is initial_tool_no.
void PerformToolChange() {
  ToolChangeSteps steps;
  steps.change = ChangeToolNow;
  steps.to_changer = RepaintMagazineAtChanger;
  steps.after_exchange = RepaintMagazineAtChanger;
  PerformToolChangeWith(steps);
}

// G step 4: the sound state of one step. NURBS steps do not count an
// overload as an interference.
int32_t ClassifyStep(bool nurbs) {
  const CurrentMotion& cm = current_motion;
  const bool rapid = cm.motion_mode == MOTION_RAPID;
  // The fast run has no clearances: the stock alone says air or contact.
  const bool contact = fast_run ? stock_lowered != 0 : (stock_lowered || clearance_contact > 0);
  if (!contact) {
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
  if (spindle_check_mode != 0) {
    const int32_t fault = CurrentSpindleFault();
    if (fault == INTERFERENCE_SPINDLE_STOP) {
      interference = true;
      run_local.spindle_fault = 1;
    } else if (fault >= 0) {
      interference = true;
      run_local.spindle_fault = 2;
    }
  }
  if (hit_arbor || hit_taper || hit_attachment || hit_over_length || hit_over_chip || (overload_flag && !nurbs && !fast_run))
    interference = true;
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

// G step 3 outside optimisation runs: the load limits of the current tool,
// with the step's volume rate (mm^3 per mm of travel).
void CheckLoadLimits(double volume_rate) {
  const CurrentMotion& cm = current_motion;
  if (cm.motion_mode == MOTION_RAPID || !stock_lowered) return;
  if (!IsToolSlot(current_tool_no)) return;
  const CutLimit& lim = cut_limit_records[static_cast<size_t>(current_tool_no)];
  if (lim.kind == CUT_LIMIT_NONE) return;
  int cls = step_cut_class;
  if (cls < 0 || cls > 3) cls = 0;
  const double limit = lim.limits[cls];
  if (!(limit > 0)) return;
  double value = volume_rate;
  if (lim.kind == CUT_LIMIT_RATE || lim.kind == CUT_LIMIT_RATE_LOG) value = cm.feed_rate * volume_rate / 60.0;
  if (!(limit < value)) return;
  if (lim.kind == CUT_LIMIT_AREA || lim.kind == CUT_LIMIT_RATE) {
    overload_flag = 1;
    cut_radius_range.recorded = 1;
    cut_radius_range.tool_no = current_tool_no;
    cut_radius_range.cut_class = step_cut_class;
    for (int k = 0; k < 3; ++k) cut_radius_range.control_point[k] = control_point[k];
  } else if (lim.kind == CUT_LIMIT_AREA_LOG || lim.kind == CUT_LIMIT_RATE_LOG) {
    if (!run_hooks.write_limit_log_text) return;
    const char* tail = step_cut_class == STEP_CUT_VERTICAL ? "(V)\n"
                       : step_cut_class == STEP_CUT_UP     ? "(U)\n"
                       : step_cut_class == STEP_CUT_DOWN   ? "(D)\n"
                                                           : "(A)\n";
    std::string line = FormatC("%d:X%fY%fZ%f:%f", nc_program.read_line_no, control_point[0], control_point[1],
                               control_point[2], value);
    line += tail;
    run_hooks.write_limit_log_text(line.c_str());
  }
}

// F: the abort key during the run.
void AbortRun() {
  StopRunSounds();
  run_aborted = 1;
  Call(run_hooks.mark_batch_run_aborted);
}

// What one step of a move is (G). `last` is the last step of the move (for
// NURBS: of the last knot span).
struct StepPlace {
  int32_t i = 1;
  int32_t n = 1;
  bool nurbs = false;
  bool last = false;
  double step_length = 0;  // s
  double vector[3] = {0, 0, 0};
};

// G 1-7 for one step whose control point is in control_point and whose step
// point the kernel already holds. Returns 1 when the run must end.
int RunStep(const StepPlace& p) {
  if (pump_each_step) PumpOneMessage();
  if (run_mode <= RUN_SKIP_CUT) {
    if (run_hooks.draw_axis_values) run_hooks.draw_axis_values(p.i);
    StampToolAtPosition(kernel_grid.heights, kernel_grid.attributes, kernel_grid.line_numbers, kernel_grid.nx,
                        kernel_grid.ny, kernel_grid.last_i, kernel_grid.last_j, grid_pitch, grid_node_area,
                        run_mode, p.i, p.vector[0], p.vector[1], p.vector[2]);
  } else {
    StampToolAtPosition(kernel_grid.heights, kernel_grid.attributes, kernel_grid.line_numbers, kernel_grid.nx,
                        kernel_grid.ny, kernel_grid.last_i, kernel_grid.last_j, grid_pitch, grid_node_area,
                        RUN_CUT_SHOW, 0, p.vector[0], p.vector[1], p.vector[2]);
  }
  // 3. A step without travel (repeated NURBS points) has no measurable rate.
  const double s = p.step_length;
  const double volume_rate = s > 0 ? removed_volume / s : 0.0;
  const double torque_rate = s > 0 ? removed_volume_weighted / s : 0.0;
  if (fast_run) {
    // The fast run keeps neither NC outputs nor load limits.
  } else if (Optimising()) {
    if (run_hooks.record_output_step)
      run_hooks.record_output_step((stock_lowered || clearance_contact > 0) ? 1 : 0, p.nurbs ? 1 : p.i, volume_rate,
                                   torque_rate);
  } else {
    CheckLoadLimits(volume_rate);
  }
  // 4.
  const int32_t state = ClassifyStep(p.nurbs);
  // 5.
  bool redraw = false;
  if (run_mode == RUN_CUT) {
    redraw = state == CUT_SOUND_CUTTING || state == CUT_SOUND_INTERFERENCE;
    if (p.nurbs && p.last) redraw = true;
  } else if (run_mode == RUN_SKIP_CUT) {
    redraw = p.last || state == CUT_SOUND_INTERFERENCE;
  }
  if (redraw) NoteRedrawnStep(state, control_point);
  if (run_mode == RUN_SKIP_CUT && !redraw && (!p.nurbs || fast_run)) return 0;
  // 6. The fast run writes no "interference2.txt" lines.
  if (state == CUT_SOUND_INTERFERENCE) {
    if (!p.nurbs && !fast_run) {
      if (!interference_report.interference_log) OpenInterference2Log();
      if (interference_report.interference_log && interference_report.interference2_mode) {
        LogInterference2();
        LogInterference2Position(p.i, p.n, control_point);
      }
    }
    if (EvaluateInterferenceStop()) {
      run_local.interfered = 1;
      return 1;
    }
  }
  // 7. Mode 2 gets here only at its redrawn steps; a fast mode 3 run tests
  // the key once per block.
  if (fast_run && run_mode == RUN_CUT_SHOW) return 0;
  if (SyncNo() && IsForeground(run_local.window) && KeyHit(AbortKey())) {
    AbortRun();
    return 1;
  }
  return 0;
}

// B 20 for a NURBS motion: each non-empty knot span stepped on its own; the
// curve point becomes the block end point and MapMotionToWork makes it the
// step's control point. Returns 1 when the run must end.
int RunNurbsMotion() {
  CurrentMotion& cm = current_motion;
  int32_t first = 0, last = -1;
  if (!run_hooks.nurbs_spans || !run_hooks.nurbs_span_knots || !run_hooks.nurbs_point ||
      !run_hooks.nurbs_spans(&first, &last))
    return 0;
  int32_t final_span = -1;
  for (int32_t span = first; span <= last; ++span) {
    double t0 = 0, t1 = 0;
    run_hooks.nurbs_span_knots(span, &t0, &t1);
    if (t1 > t0) final_span = span;
  }
  if (final_span < 0) return 0;
  // Step from the position before the block.
  for (int k = 0; k < 3; ++k) cm.current_position[k] = cm.move_start_point[k];
  for (int32_t span = first; span <= final_span; ++span) {
    double t0 = 0, t1 = 0;
    run_hooks.nurbs_span_knots(span, &t0, &t1);
    if (!(t1 > t0)) continue;
    const double length = run_hooks.nurbs_span_length ? run_hooks.nurbs_span_length(span) : 0.0;
    const int32_t n = CountNurbsSpanSteps(length);
    for (int32_t i = 1; i <= n; ++i) {
      double point[3];
      run_hooks.nurbs_point(span, ComputeNurbsStepParameter(t0, t1, i, n), point);
      for (int k = 0; k < 3; ++k) cm.block_end_point[k] = point[k];
      MapMotionToWork();
      double previous[3], control[3];
      for (int k = 0; k < 3; ++k) {
        previous[k] = cm.move_start_point[k];
        control[k] = cm.current_position[k];
        control_point[k] = control[k];
      }
      StoreStepPoint(control, previous);
      StepPlace p;
      p.i = i;
      p.n = n;
      p.nurbs = true;
      p.last = span == final_span && i == n;
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (control[k] - previous[k]) * (control[k] - previous[k]);
      p.step_length = std::sqrt(d2);
      if (RunStep(p)) return 1;
    }
  }
  return 0;
}

// G for each step of the current straight move or arc with the plan in
// move_steps. Returns 1 when the run must end.
int StepMove() {
  const int32_t n = move_steps.step_count;
  StepPlace p;
  p.n = n;
  p.step_length = move_steps.step_length;
  ComputeStepVector(n, p.vector);
  for (int32_t i = 1; i <= n; ++i) {
    double point[3], previous[3];
    ComputeStepPoint(i, point, previous);
    for (int k = 0; k < 3; ++k) control_point[k] = point[k];
    p.i = i;
    p.last = i == n;
    if (RunStep(p)) return 1;
  }
  return 0;
}

// Step count of a fast-run move of length L: trunc(L / move_pitch + 0.99),
// one for a pure Z move, a pitch of 0 or below, or a count of 0. A scriber
// keeps the normal run's rule, so that its line is not dotted.
int32_t CountFastMoveSteps(double length) {
  double n = pure_z_move ? 1.0 : CountRoundedSteps(length, move_pitch);
  const ToolShape& tool = current_tool_profile.current_tool;
  if (tool.type == TOOL_KEGAKI && tool.diameter > 0.0 && length > 0.0 && !pure_z_move)
    n = std::max(n, std::trunc(2.0 * length / tool.diameter + 0.99));
  if (!(n >= 1.0)) n = 1.0;
  if (n > MAX_MOVE_STEPS) n = MAX_MOVE_STEPS;
  return static_cast<int32_t>(n);
}

// Whether the one-pass sweep is tried for the current move: level straight
// moves (any for a ball), and arcs without travel along their tool axis
// whose tool axis is Z (any plane for a ball). Scribers and radius mills
// are always stepped: the sweep has neither the scribing rule nor their
// profile.
bool FastMoveIsSwept() {
  const CurrentMotion& cm = current_motion;
  const int32_t type = current_tool_profile.current_tool.type;
  if (type == TOOL_KEGAKI || type == TOOL_RADIUS) return false;
  const bool ball = type == TOOL_BALL;
  const bool arc = cm.motion_mode == MOTION_ARC_CW || cm.motion_mode == MOTION_ARC_CCW;
  if (!arc) {
    if (cm.motion_mode != MOTION_RAPID && cm.motion_mode != MOTION_LINE) return false;
    return !pure_z_move && (ball || cm.move_start_point[2] == cm.current_position[2]);
  }
  int32_t axis = nc_modal.plane_axes[1];
  if (axis < 0 || axis > 2) axis = 2;
  return (axis == 2 || ball) && cm.move_start_point[axis] == cm.current_position[axis];
}

// The fast run's cut of one straight move or arc: one sweep when the sweep
// takes it, else stepped. Returns 1 when the run must end.
int RunFastMove() {
  const CurrentMotion& cm = current_motion;
  const double length = ComputeMoveLength();
  if (!(length >= controller_definition.min_move_length)) return 0;
  if (FastMoveIsSwept()) {
    if (pump_each_step) PumpOneMessage();
    for (int k = 0; k < 3; ++k) control_point[k] = cm.current_position[k];
    if (SweepToolAlongPath(kernel_grid.heights, kernel_grid.attributes, kernel_grid.line_numbers, kernel_grid.nx,
                           kernel_grid.ny, kernel_grid.last_i, kernel_grid.last_j, grid_pitch, run_mode) == 0) {
      const int32_t state = ClassifyStep(false);
      if (run_mode == RUN_SKIP_CUT) {
        // Without the tool display the fast run moves no tool image.
        NoteRedrawnStep(state, cm.current_position, settings.tool_display != 0);
      }
      if (state == CUT_SOUND_INTERFERENCE && EvaluateInterferenceStop()) {
        run_local.interfered = 1;
        return 1;
      }
      if (run_mode == RUN_SKIP_CUT && SyncNo() && IsForeground(run_local.window) && KeyHit(AbortKey())) {
        AbortRun();
        return 1;
      }
      return 0;
    }
    // Refused: nothing was cut; the move is stepped.
  }
  move_steps = MoveStepPlan{};
  move_steps.move_length = length;
  move_steps.step_count = CountFastMoveSteps(length);
  move_steps.step_length = length / move_steps.step_count;
  peak_filter_correction = PeakFilterCorrection{};
  return StepMove();
}

// B 12-20 for the motion the executor left. Returns 1 when the run must end.
int ProcessMotion() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  // 12.
  // Blocks without axis words go on too: their T, M and S words reach the
  // optimised program, and a zero move is skipped at step 18.
  if (!nc_program.eor_seen || cm.no_motion_this_call) return 0;
  // A motion of a block the look-ahead has not reached yet.
  if (MotionDeferredByLookAhead()) return 0;
  // 13.
  if (m.next_tool_no != 0) PerformToolChange();
  // 14.
  if (m.block_g_code == 92 || (optimise_start_pending && nc_reader_plugin.selected && nc_reader_plugin.start_point)) {
    if (Optimising()) Call(run_hooks.write_nc_preamble);
    optimise_start_pending = 0;
    return 0;
  }
  // 14 (G68), 15, 16: mapped as every driver of the interpreter maps.
  if (!MapMotionForRun()) return 0;
  if (nc_program.program_depth == 0) UpdateReadProgress();
  if (pump_each_step) PumpOneMessage();
  // 17.
  if (Optimising() && (m.t_word_seen || m.block_m_code >= 0 || m.s_word) && settings.opt_nc_mode != 0) {
    Call(run_hooks.flush_opt_nc);
    std::string words;
    if (m.t_word_seen) words += FormatC("T%02d", m.t_word);
    if (m.block_m_code >= 0) words += FormatC("M%02d", m.block_m_code);
    if (m.s_word) words += FormatC("S%d", m.s_word);
    words += "\n";
    if (run_hooks.write_opt_nc_text) run_hooks.write_opt_nc_text(words.c_str());
  }
  // 18.
  const bool arc = cm.motion_mode == MOTION_ARC_CW || cm.motion_mode == MOTION_ARC_CCW;
  const int32_t kind = FollowMappedMotion();
  if (kind == MOVE_SKIP) {
    if (!arc && settings.tool_display && run_mode < RUN_CUT_SHOW && run_hooks.move_tool_image)
      NoteToolMove(cm.current_position);
    return 0;
  }
  tool_moved = 1;
  if (nc_program.nc_error_code > 0) {
    run_aborted = 1;
    return 1;
  }
  // 19.
  if ((run_mode <= RUN_SKIP_CUT && settings.show_start_path) || (run_mode == RUN_CUT_SHOW && settings.show_result_path))
    if (run_hooks.draw_move_path) run_hooks.draw_move_path(0);
  if (run_mode >= RUN_PATH_TIP) {
    if (run_hooks.draw_move_path) run_hooks.draw_move_path(run_mode);
    return 0;
  }
  // 20.
  if (cm.motion_mode == MOTION_RAPID && settings.ignore_rapid) return 0;
  // The fast run draws the axis values once per move, air or not.
  const bool fast_axis_values = fast_run && run_mode != RUN_CUT_SHOW && run_hooks.draw_axis_values;
  if (fast_axis_values) run_hooks.draw_axis_values(1);
  if (cm.motion_mode == MOTION_POINT_LIST) {
    if (RunNurbsMotion()) return 1;
  } else if (kind == MOVE_AIR) {
    if (!fast_run && run_mode != RUN_CUT_SHOW && run_hooks.draw_axis_values) run_hooks.draw_axis_values(1);
    if (Optimising() && run_hooks.record_output_step) run_hooks.record_output_step(0, 1, 0.0, 0.0);
    stock_lowered = 0;
    const int32_t before = cut_sound_state;
    if (cm.motion_mode != MOTION_RAPID) cut_sound_state = CUT_SOUND_AIR;
    else cut_sound_state = CUT_SOUND_IDLE;
    if (before == CUT_SOUND_CUTTING) PlayLoop(run_sounds.aircut);
    if (settings.tool_display && run_mode < RUN_CUT_SHOW && run_hooks.move_tool_image)
      NoteToolMove(cm.current_position);
    return 0;
  } else if (fast_run) {
    if (RunFastMove()) return 1;
  } else {
    const int32_t n = CountMoveSteps();
    if (n <= 0) return 0;
    if (StepMove()) return 1;
  }
  if (run_aborted) return 1;
  if (cut_sound_state == CUT_SOUND_INTERFERENCE && EvaluateInterferenceStop()) {
    run_local.interfered = 1;
    return 1;
  }
  return 0;
}

// The last step of a fast run's end or abandon: the normal run's clearances
// come back.
void EndFastRun() {
  if (!fast_run) return;
  fast_run = 0;
  ComputeClearanceRadii();
}

// H: the end of the run.
void EndRun(WindowId w) {
  NcModalState& m = nc_modal;
  // The last cuts are on the screen before the alarm and the end's own tool.
  FlushRunFrame();
  // 1, 2. The group learns of this copy's end at its next barrier.
  if (SyncBarrierMode()) EndSyncRun();
  run_in_progress = 0;
  m.block_g_code = 0;
  m.machine_coords_block = 0;
  CloseNcProgramFile();
  ResetProgramLevels();
  if (worker_bands >= 1) StopCutThreads();
  Call(run_hooks.free_nurbs_buffers);
  // 3.
  if (!NoDisplay()) {
    StatusLine(1);
    Call(run_hooks.draw_stop_mode_boxes);
  }
  // 4.
  // The interference state: a stop by interference, or a last step in
  // interference (a pause-mode interference already logged is not one).
  const bool interfered = cut_sound_state == CUT_SOUND_INTERFERENCE || run_local.interfered;
  const bool nc_error = nc_program.nc_error_code > 0;
  auto back_to_start = [&m]() {
    for (int k = 0; k < 3; ++k) {
      control_point[k] = m.program_start_point[k];
      work_offset[k] = m.work_offset_at_reset[k];
    }
  };
  if (interfered || run_aborted) {
    if (run_aborted)
      for (int k = 0; k < 3; ++k) stop_position[k] = control_point[k];
    back_to_start();
  } else if (run_mode >= RUN_PATH_TIP || nc_error) {
    back_to_start();
  } else if (cut_radius_range.recorded) {
    if (Optimising()) back_to_start();
    ClearCutRadiusRange();
    Call(run_hooks.repaint_magazine, 1);
  }
  // 5.
  if (!NoDisplay()) {
    if (run_hooks.draw_axis_values) run_hooks.draw_axis_values(1);
    Call(run_hooks.show_panel_frame);
    if (settings.tool_display) {
      if ((interfered || run_aborted || nc_error) && run_hooks.draw_tool_at) run_hooks.draw_tool_at(control_point);
      else if (run_hooks.move_tool_image) run_hooks.move_tool_image(control_point);
    }
    Call(run_hooks.draw_view_icon);
  }
  // 6.
  run_alarm_code = 0;
  if (!nc_program.eor_seen) nc_program.nc_error_code = NC_ERROR_NO_START_CODE;
  // 7.
  EndAlarmFacts facts;
  facts.aborted = run_aborted;
  facts.interfered = interfered;
  facts.nc_error_code = nc_program.nc_error_code;
  facts.hit_taper = hit_taper;
  facts.hit_attachment = hit_attachment;
  facts.hit_arbor = hit_arbor;
  facts.hit_over_length = hit_over_length;
  facts.hit_over_chip = hit_over_chip;
  facts.spindle_stopped = run_local.spindle_fault == 1;
  facts.spindle_range = run_local.spindle_fault == 2;
  facts.rapid_motion = current_motion.motion_mode == MOTION_RAPID;
  facts.overload = overload_flag;
  const bool error_now = facts.nc_error_code > 0;
  if (!interfered && !error_now && !run_aborted) {
    if (SoundOn()) {
      StopRunSounds();
      PlayOnce(run_sounds.toolchg, 0);
    }
  } else if (interfered || error_now) {
    cut_sound_state = 0;
    Call(run_hooks.repaint_magazine, 1);
    if (SoundOn()) PlaySoundAlias("SystemHand", SOUND_ASYNC);
    run_alarm_code = ChooseEndAlarm(facts);
    if (run_alarm_code == ALARM_G00 || run_alarm_code == ALARM_OVERLOAD || run_alarm_code == ALARM_TOO_FAST)
      PlayOnce(run_sounds.pokin, 0);
    if (run_mode == RUN_CUT || run_mode == RUN_SKIP_CUT || (run_mode >= RUN_PATH_TIP && error_now))
      ShowAlarmMessage(w, command_line.log_batch_run, nc_program.nc_file_path, run_alarm_code);
  }
  // 8.
  EndReadProgress();
  cut_sound_state = 0;
  if (run_mode == RUN_CUT_SHOW) {
    run_mode = 0;
    if (!NoDisplay()) {
      Call(run_hooks.repaint_window);
      if (cut_radius_range.recorded && settings.tool_display && run_hooks.draw_tool_at)
        run_hooks.draw_tool_at(cut_radius_range.control_point);
    }
    if (run_alarm_code) ShowAlarmMessage(w, command_line.log_batch_run, nc_program.nc_file_path, run_alarm_code);
  }
  // 9-11. The fast run keeps no tool lengths, NC outputs or limit log.
  if (!fast_run) {
    // NC errors and interference stops end the run as aborted too; their
    // alarm names the reason, so only a run without one was stopped by hand.
    const int32_t by_operator = run_aborted && run_alarm_code == 0 ? 1 : 0;
    if (run_hooks.write_tool_length_line) run_hooks.write_tool_length_line(by_operator, run_alarm_code);
    if (run_local.measuring && run_hooks.close_needed_length_file)
      run_hooks.close_needed_length_file(command_line.log_batch_run ? 0 : 1);
    if (Optimising() && run_hooks.close_nc_output_files)
      run_hooks.close_nc_output_files(command_line.log_batch_run ? 0 : 1);
    Call(run_hooks.close_limit_log);
  }
  // 12.
  Call(run_hooks.close_alarm_log);
  CloseInterferenceLogNow();
  if (SyncMapFile() && !Optimising()) WriteSyncPositionState(2);
  // 13.
  SetCursorShape(CURSOR_ARROW);
  run_mode = 0;
  run_aborted = 0;
  optimize_output_active = 0;
  EndFastRun();
}

// B: the blocks, from the point after a start or a resume. `resumed` is 1
// when the held block is taken first (D).
int RunBlocks(WindowId w, int resumed) {
  NcModalState& m = nc_modal;
  bool take_held = resumed != 0;
  for (;;) {
    bool executed = true;
    if (take_held || run_in_progress) {
      // 1 and D: the held block is executed first.
      take_held = false;
      if (SyncNo()) Call(run_hooks.ungray_menus_after_run);
      ExecuteNextMotion();
      if (run_mode == RUN_CUT || run_mode == RUN_SKIP_CUT) StatusLine(2);
      if (SyncNo()) Call(run_hooks.update_window_title);
    } else {
      // 2. Run modes 3 to 5 test the abort key per block.
      if (run_mode >= RUN_CUT_SHOW && SyncNo() && IsForeground(w) && KeyHit(AbortKey())) {
        AbortRun();
        return LOOP_END;
      }
      // 3, 4. Full redraws on Tab and every n blocks.
      if (run_mode >= RUN_CUT && run_mode <= RUN_CUT_SHOW && IsForeground(w) && KeyHit(KEY_TAB) &&
          run_hooks.full_redraw) {
        FlushRunFrame();
        run_hooks.full_redraw(1);
      }
      if ((run_mode == RUN_CUT || run_mode == RUN_SKIP_CUT) && redraw_every_blocks > 0 &&
          ++run_local.block_counter >= redraw_every_blocks) {
        run_local.block_counter = 0;
        if (run_hooks.full_redraw) {
          FlushRunFrame();
          run_hooks.full_redraw(0);
        }
      }
      // A job without a window system has nobody to resume a pause: it runs
      // on as a log run does.
      const bool may_pause = !Optimising() && !command_line.log_batch_run &&
                             !(batch_job_running && UsingHeadlessBackend());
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
              FlushRunFrame();
              std::string text = PickText(TextPair{"WAIT M-CODE file \"", "WAIT M-CODEのファイル \""}) + name + "\" " +
                                 PickText(TextPair{error.c_str(), "を作成できません"});
              ShowMessageOwned(w, text, PickText(TextPair{"Error", "エラー"}), BOX_ICON_ERROR | BOX_TOPMOST);
            }
            break;
          }
        }
        // 8. Synchronisation.
        if (SyncBarrierMode()) {
          // The copies wait for each other here: each shows its cuts first.
          FlushRunFrame();
          const int32_t r = SyncBarrier();
          if (r == SYNC_PAUSE_ALL) {
            pause_requested = 1;
          } else if (r == SYNC_END_ALL) {
            // The group's end: this copy's run is aborted, as its exit code says.
            run_aborted = 1;
            Call(run_hooks.mark_batch_run_aborted);
            // A close asked for during the wait goes on once the run has ended.
            if (SyncCloseRequested()) PostCloseAfterRun(w);
            return LOOP_END;
          }
        } else if (SyncMapFile() && !Optimising()) {
          WriteSyncPosition(nc_program.read_line_no, control_point);
          wait_file_mode = 1;
          pause_requested = 1;
        }
      }
      // 9. The block read gate.
      if (!pause_requested && (stop_mode == STOP_NONE || MotionsPending())) {
        // straight to execution
      } else if (Optimising()) {
        pause_requested = 0;  // an optimisation run never pauses
      } else if (PreReadQueued()) {
        // the look-ahead hands out a queued motion: no block is read
      } else if (!ReadNextBlock()) {
        // Nothing read: no motion, unless the end of the program was met
        // with motions still held, which come out before the end.
        executed = nc_program.nc_end_state == 1;
      } else {
        run_in_progress = 1;
        if (IsCurrentBlockStop()) {
          EnterPause(w);
          return LOOP_PAUSE;
        }
      }
      // 10.
      if (executed) {
        ExecuteNextMotion();
        if (run_mode == RUN_CUT || run_mode == RUN_SKIP_CUT) StatusLine(2);
      }
    }
    // 11.
    if (nc_program.nc_error_code > 0) {
      run_aborted = 1;
      return LOOP_END;
    }
    // 12-20.
    if (executed && ProcessMotion()) return LOOP_END;
    // 21.
    if (m.interference_found) LogInterference();
    if (nc_program.nc_end_state >= 2) return LOOP_END;
  }
}

const char* ProgressCaptionJapanese(int32_t command) {
  switch (command) {
    case CMD_FAST_RUN_FIRST:
    case CMD_FAST_RUN_LAST:
      return "加工状況";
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

namespace {
// Esc inside a reader loop that takes many lines for one block (a NURBS
// block): tested every 256 lines, as the key test per block would be.
int RunStopKeyPressed() {
  static int32_t lines = 0;
  if (!run_handler_active || (++lines & 255) != 0) return 0;
  if (!(SyncNo() && IsForeground(run_local.window) && KeyHit(AbortKey()))) return 0;
  AbortRun();
  return 1;
}
}  // namespace

void InstallRunControlHooks() { nc_source_hooks.abort_requested = RunStopKeyPressed; }

void AwaitSynchronisedRun() {
  PlatformMessage msg;
  while (!SyncNo() && IsRunPaused()) {
    const int got = GetNextMessage(&msg);
    if (got == 0) {
      // The quit belongs to the caller's loop.
      PostQuitMessage(static_cast<int32_t>(msg.wparam));
      return;
    }
    if (got < 0) return;
    DispatchWindowMessage(msg);
  }
}

int64_t HandleRunCommand(WindowId window, int32_t command) {
  // The resume commands 32773 + mode are the start commands themselves: with
  // a run paused they resume it, otherwise they start one.
  const bool fast_command = command >= CMD_FAST_RUN_FIRST && command <= CMD_FAST_RUN_LAST;
  const bool run_command =
      (command >= CMD_RUN_CUT && command <= CMD_RUN_PATH_COMMAND) || command == CMD_RUN_OPTIMISE || fast_command;
  if (!run_command) return 0;
  // A run command that arrives through the message pump while a run handler
  // is on the stack never starts a nested run.
  if (run_handler_active) return 1;
  if (work_state == WORK_NONE) return 1;
  // A paused fast run is resumed by the fast handler, whichever command came.
  if (run_in_progress && fast_run && !fast_command) {
    if (run_mode > 0)
      PostWindowMessage(window, MSG_COMMAND, static_cast<uint64_t>(CMD_FAST_RESUME_BASE + run_mode), 0);
    return 1;
  }
  // The optimisation dialog comes before anything is opened.
  if (!run_in_progress && command == CMD_RUN_OPTIMISE && !NoDisplay() && run_hooks.nc_optimisation_dialog &&
      !run_hooks.nc_optimisation_dialog())
    return 1;
  // The fast commands resume a paused normal run in the normal handler.
  if (run_in_progress && !fast_run && fast_command)
    command = static_cast<int32_t>(CMD_RESUME_BASE) + (command - static_cast<int32_t>(CMD_FAST_RESUME_BASE));
  const bool fast = fast_command && (fast_run || !run_in_progress);
  run_handler_active = 1;
  run_local.window = window;
  if (fast && !run_in_progress) {
    // The kernels and the clearances read fast_run from the start.
    fast_run = 1;
    BindKernelGridToWorkGrid();
    ComputeClearanceRadii();
    SetCursorShape(CURSOR_WAIT);
  } else {
    SetCursorShape(CURSOR_WAIT);
    BindKernelGridToWorkGrid();
  }

  ResetRunFrame();
  int resumed = 0;
  if (run_in_progress) {
    // Resume path (D): the mode of the command; a wait ends with it as with
    // the pause timer's resume. 32831 resumes in the paused run's own mode.
    resumed = 1;
    wait_file_mode = 0;
    Call(run_hooks.end_timer_mode);
    KillPauseTimer(window);
    if (fast) run_mode = command - static_cast<int32_t>(CMD_FAST_RESUME_BASE);
    else if (command != CMD_RUN_OPTIMISE) run_mode = command - static_cast<int32_t>(CMD_RESUME_BASE);
  } else {
    // A 3.
    hide_rapid_paths = IsKeyDown(KEY_SHIFT);
    Call(run_hooks.end_timer_mode);
    if (command_line.batch_mode > 4) {
      if (run_hooks.open_run_log) run_hooks.open_run_log(nc_program.nc_file_path.c_str());
      command_line.log_batch_run = 1;
    } else {
      command_line.log_batch_run = 0;
    }
    command_line.batch_mode = -1;
    fast_run = fast ? 1 : 0;
    // 4. A pause asked for before this run started is not this run's.
    optimize_output_active = 0;
    overload_flag = 0;
    pause_requested = 0;
    UpdateStopOnInterference();
    ComputeClearanceRadii();
    cut_sound_state = CUT_SOUND_CUTTING;
    run_local = RunLocal();
    run_local.window = window;
    // 5.
    if (settings.show_progress)
      BeginReadProgress(window, nc_program.nc_file_path, ProgressCaptionJapanese(command), ProgressCaptionEnglish(command));
    int32_t mode = RUN_CUT;
    switch (command) {
      case CMD_RUN_CUT:
        mode = RUN_CUT;
        break;
      case CMD_RUN_SKIP_CUT:
      case CMD_FAST_RUN_FIRST:
        mode = RUN_SKIP_CUT;
        break;
      case CMD_RUN_CUT_SHOW:
      case CMD_RUN_OPTIMISE:
      case CMD_FAST_RUN_LAST:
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
    // 6.
    run_local.measuring =
        !fast && (arbor_check_mode == 1 || height_check_mode == 1 || chip_check_mode == 1) && mode < RUN_PATH_TIP;
    if (run_local.measuring) {
      if (run_hooks.open_needed_length_file) run_hooks.open_needed_length_file(nc_program.nc_file_path.c_str());
      ResetNeededLengths();
    }
    ClearCutRadiusRange();
    BeginInterferenceRun();
    // 7.
    // The fast run reads the in-memory copy as last loaded (loading it only
    // when none is held yet) and keeps no limit log. Its steps are cut on
    // this thread alone; the cutting threads take only the lines of its
    // sweeps.
    BeginInterpreterRun(fast ? 0 : 1);
    if (worker_bands >= 1) StartCutThreads();
    // 8. A group in step starts from a clear barrier (this zeroes it for
    // copies already running too).
    if (SyncBarrierMode()) ClearSyncBarrier();
    // 9.
    if (Optimising()) Call(run_hooks.open_nc_output_files);
    if (!fast && run_hooks.open_limit_log) run_hooks.open_limit_log(current_tool_no);
    // 10.
    if (nc_reader_plugin.selected) {
      OpenProgramWithReaderPlugin();
    } else if (!OpenNcProgramFile()) {
      // Nothing to run: the outputs opened above are closed again.
      ShowMessageOwned(window, nc_program.nc_file_path,
                       PickText(TextPair{"The NC data does not exist.", "NCデータが存在しません"}),
                       BOX_ICON_ERROR | BOX_TOPMOST);
      if (worker_bands >= 1) StopCutThreads();
      if (Optimising() && run_hooks.close_nc_output_files) run_hooks.close_nc_output_files(0);
      if (!fast) Call(run_hooks.close_limit_log);
      if (run_local.measuring && run_hooks.close_needed_length_file) run_hooks.close_needed_length_file(0);
      DiscardInterferenceStream();
      EndReadProgress();
      run_mode = 0;
      optimize_output_active = 0;
      optimise_start_pending = 0;
      run_handler_active = 0;
      SetCursorShape(CURSOR_ARROW);
      EndFastRun();
      return 1;
    }
  }
  // 11, 12.
  if (run_hooks.jump_editor_to_line) run_hooks.jump_editor_to_line(CurrentSourceLine());
  if (!NoDisplay() && SyncNo()) SetForegroundWindow(window);

  // 13.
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
    if (!NoDisplay()) SetForegroundWindow(window);
    pause_blink = pause_blink ? 0 : 1;
    Call(run_hooks.draw_stop_mode_boxes);
    Call(run_hooks.update_window_title);
  }
  bool resume = false;
  if (wait_file_mode) {
    resume = SyncMapFile() ? SyncPositionState() == 0 : WaitFileGone(awaited_wait_file) != 0;
  } else if (SyncBarrierMode() && SyncControlByte() != SYNC_PAUSE) {
    resume = true;
    PanelBoxText("\tGO");
  }
  if (resume) {
    wait_file_mode = 0;
    Call(run_hooks.end_timer_mode);
    KillPauseTimer(window);
    PostResume(window);
  }
  pause_timer_busy = 0;
}

void ResumeRunByUser(WindowId window) {
  if (!run_in_progress || run_handler_active || wait_file_mode) return;
  for (uint8_t& k : interference_report.interference_kinds) k = 0;
  nc_modal.interference_found = 0;
  nc_modal.radius_offset_alarm = 0;
  // A common pause is lifted for the whole group; each copy's pause timer
  // then resumes it.
  if (SyncBarrierMode() && OwnSyncSlot() == SYNC_PAUSED) {
    SetSyncControl(SYNC_GO);
    return;
  }
  Call(run_hooks.end_timer_mode);
  KillPauseTimer(window);
  PanelBoxText("\tGO");
  PostResume(window);
}

void EndPausedRunAtShutdown(WindowId window) {
  if (!IsRunPaused()) return;
  // Nobody answers a wait file once the window is gone.
  wait_file_mode = 0;
  AbandonRun(window);
}

void AbandonRun(WindowId window) {
  if (!run_in_progress || run_handler_active || wait_file_mode) return;
  Call(run_hooks.close_alarm_log);
  CloseInterferenceLogNow();
  // The group ends together: every copy, this one included, ends at its
  // next barrier.
  if (SyncBarrierMode()) {
    SetSyncControl(SYNC_END);
    return;
  }
  StopRunSounds();
  Call(run_hooks.end_timer_mode);
  KillPauseTimer(window);
  PanelBoxText("\tESC");
  CloseNcProgramFile();
  ResetProgramLevels();
  Call(run_hooks.free_nurbs_buffers);
  EndReadProgress();
  Call(run_hooks.step_editor_line);
  run_in_progress = 0;
  Call(run_hooks.update_window_title);
  Call(run_hooks.ungray_menus_after_run);
  StatusLine(1);
  Call(run_hooks.draw_stop_mode_boxes);
  if (!fast_run) {
    if (run_hooks.write_tool_length_line) run_hooks.write_tool_length_line(1, 0);
    if (run_local.measuring && run_hooks.close_needed_length_file)
      run_hooks.close_needed_length_file(command_line.log_batch_run ? 0 : 1);
  }
  if (!fast_run) {
    if (worker_bands >= 1) StopCutThreads();
    if (Optimising() && run_hooks.close_nc_output_files)
      run_hooks.close_nc_output_files(command_line.log_batch_run ? 0 : 1);
    Call(run_hooks.close_limit_log);
  }
  Call(run_hooks.mark_batch_run_aborted);
  SetCursorShape(CURSOR_ARROW);
  run_mode = 0;
  run_aborted = 0;
  optimize_output_active = 0;
  // As at the end: the normal run's clearances come back.
  EndFastRun();
}
