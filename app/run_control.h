// The normal machining run: the command handler of run commands 32774-32778
// and 32831, block by block (read, execute, tool change, map, step the tool
// through the grid, classify each step, pause and stop rules), the pause
// timer (timer 5), the WAIT M-CODE wait files, resume, abort and abandon,
// and the end of the run with its alarm.
//
// It runs on the user-interface thread inside the window procedure. A pause
// returns from the handler with the run still in progress; posting the
// resume command continues it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_core.h"

// Operations of other subsystems that the run calls at fixed points. They are
// empty until their modules exist; an empty entry does nothing.
struct RunHooks {
  // Display.
  void (*draw_status_line)(int32_t kind, int32_t line, const char* text) = nullptr;
  void (*draw_axis_values)(int32_t step) = nullptr;
  void (*redraw_workpiece_region)() = nullptr;
  // Per-frame redraws: the step's touched rectangle (dirty_rect) joins the
  // pending region; the pending region is redrawn and copied as
  // redraw_workpiece_region copies. Without them the run joins the steps'
  // rectangles into one and calls redraw_workpiece_region.
  void (*join_workpiece_region)() = nullptr;
  void (*redraw_pending_region)() = nullptr;
  void (*move_tool_image)(const double position[3]) = nullptr;
  void (*draw_tool_at)(const double position[3]) = nullptr;
  // Redraws the view icon (a paused fast skip run draws it with the tool).
  void (*draw_view_icon)() = nullptr;
  void (*draw_move_path)(int32_t pen_kind) = nullptr;
  void (*full_redraw)(int32_t with_panel) = nullptr;
  // The whole workpiece drawn anew and shown at once, with the tool windows
  // repainted: the plug-in run's tool change (no pauses, no panel).
  void (*redraw_whole_workpiece)() = nullptr;
  void (*repaint_window)() = nullptr;
  // The tool magazine window: 2 when a tool only reached the changer, 1 for
  // a change, an alarm or the end of a run.
  void (*repaint_magazine)(int32_t mode) = nullptr;
  void (*draw_stop_mode_boxes)() = nullptr;
  // Shown with every frame of the run, before anything the user sees or the
  // run waits on, at a pause and at the end: what the status panel left for
  // the frame (control-point values, the running block).
  void (*show_panel_frame)() = nullptr;
  // The GO and ESC boxes of the status panel ("\tGO", "\tESC").
  void (*show_panel_box_text)(const char* text) = nullptr;
  void (*update_window_title)() = nullptr;
  void (*gray_menus_while_running)() = nullptr;
  void (*ungray_menus_after_run)() = nullptr;
  // Ends a timer-driven mouse mode.
  void (*end_timer_mode)() = nullptr;
  // Dialog 227 before an optimisation run: 1 OK, 0 cancel (empty: OK).
  int32_t (*nc_optimisation_dialog)() = nullptr;
  // NC output and result files.
  void (*open_nc_output_files)() = nullptr;
  // Closes the optimised NC and cutting-data files; `may_open` 1 lets them
  // be opened in the editor as the settings ask.
  void (*close_nc_output_files)(int32_t may_open) = nullptr;
  // One step of an optimisation run with its volume and torque rates.
  void (*record_output_step)(int32_t in_material, int32_t step, double volume_rate, double torque_rate) = nullptr;
  void (*flush_opt_nc)() = nullptr;
  // Text appended to the optimised NC program / to the cutting data.
  void (*write_opt_nc_text)(const char* text) = nullptr;
  void (*write_cutting_data_text)(const char* text) = nullptr;
  void (*write_nc_preamble)() = nullptr;
  void (*write_tool_length_line)(int32_t aborted, int32_t alarm) = nullptr;
  void (*open_limit_log)(int32_t tool) = nullptr;
  // Appends one line to the limit log, opening it when needed; the log
  // counts its lines.
  void (*write_limit_log_text)(const char* text) = nullptr;
  void (*close_limit_log)() = nullptr;
  // The needed-length result file of the measuring modes: opened with the
  // NC file path as its first line; closed, and opened with the shell when
  // `may_open` is 1.
  void (*open_needed_length_file)(const char* nc_path) = nullptr;
  void (*close_needed_length_file)(int32_t may_open) = nullptr;
  void (*close_alarm_log)() = nullptr;
  // Empty: the interference stream is closed here (CloseInterferenceStream).
  void (*close_interference_log)() = nullptr;
  // The run log "kiruta.log" of batch log runs: opened with the NC path.
  void (*open_run_log)(const char* nc_path) = nullptr;
  // An aborted run of a job that asked for it makes the exit code -1.
  void (*mark_batch_run_aborted)() = nullptr;
  // External editor following the run.
  void (*jump_editor_to_line)(int32_t line) = nullptr;
  void (*step_editor_line)() = nullptr;
  // The NURBS curve of the point-list motion: spans first..last (0 when no
  // curve is held), the knots of a span, its length, and the curve point of
  // a span at a parameter (program coordinates).
  int32_t (*nurbs_spans)(int32_t* first, int32_t* last) = nullptr;
  void (*nurbs_span_knots)(int32_t span, double* t0, double* t1) = nullptr;
  double (*nurbs_span_length)(int32_t span) = nullptr;
  void (*nurbs_point)(int32_t span, double t, double point[3]) = nullptr;
  void (*free_nurbs_buffers)() = nullptr;
};
extern RunHooks run_hooks;

// Sound images of the run, loaded at start-up when "SOUND" is on (empty: silent).
struct RunSounds {
  std::string aircut;   // "aircut1.wav"
  std::string cutting;  // "cutting1.wav"
  std::string toolchg;  // "toolchg.wav"
  std::string pokin;    // "pokin.wav"
};
extern RunSounds run_sounds;

// 1 while a run handler (normal, fast or plug-in run) is on the stack: a
// run command that arrives through the message pump then never starts a
// nested run.
extern int32_t run_handler_active;
// 1 when the Shift key was held at the start (rapid paths hidden).
extern int32_t hide_rapid_paths;
// 1 when the message pump may run at each step (message pumping on; set
// with the main window, never in no-display mode).
extern int32_t pump_each_step;
// The wait file being waited for (bare name, CP932).
extern std::string awaited_wait_file;

// The run shows its cuts per frame, not per step: the touched rectangles of
// the steps are joined into one pending rectangle, redrawn (with the tool
// moved) when a frame is due, and always before a pause, a message box, a
// tool change, a full redraw and the end of the run. A frame is due
// `run_frame_interval_ms` after the last one ended, or later when the last
// redraw was slow, so that the picture takes at most about a sixth of the
// run's time. Tests set the interval to 0 for a redraw at every step.
extern int32_t run_frame_interval_ms;
// Frames shown since start-up (tests and benchmarks count them).
extern int64_t run_frames_shown;
// Wall milliseconds the runs' frames took (benchmarks).
extern int64_t run_frame_ms_total;

// Facts of the end of a run from which its alarm is chosen.
struct EndAlarmFacts {
  int32_t aborted = 0;          // abort key, sync end signal
  int32_t interfered = 0;       // the last step was an interference, or a stop by interference
  int32_t nc_error_code = 0;
  int32_t hit_taper = 0;
  int32_t hit_attachment = 0;
  int32_t hit_arbor = 0;
  int32_t hit_over_length = 0;
  int32_t hit_over_chip = 0;
  int32_t spindle_stopped = 0;  // stock lowered with the spindle stopped
  int32_t spindle_range = 0;    // stock lowered with M03 outside the speed range
  int32_t rapid_motion = 0;     // the last motion was a rapid
  int32_t overload = 0;
};
// The alarm code of the end of a run: 0 for a clean end and for an abort
// without interference or NC error; else, first that applies: taper 5,
// attachment 8, arbor 2, over length 3, over chip 4, spindle stopped 9,
// speed out of range 10, NC error + 100, then 1 rapid, 7 overload, 6.
int32_t ChooseEndAlarm(const EndAlarmFacts& facts);

// 1 when `tool` is a slot of the tool table whose shape is defined.
int IsUsableTool(int32_t tool);
// The tool change a block asks for (`next_tool_no` set), decided by the
// machine's ATC type (the tool at the changer is `initial_tool_no`) as every
// run decides it. `change` makes a usable tool current; `to_changer` follows
// when a tool only reached the changer (WAIT, WAIT2 without M06);
// `after_exchange` follows the WAIT2 exchange of spindle and changer. An
// empty step does nothing.
struct ToolChangeSteps {
  void (*change)(int32_t tool) = nullptr;
  void (*to_changer)(int32_t tool) = nullptr;
  void (*after_exchange)(int32_t tool) = nullptr;
};
void PerformToolChangeWith(const ToolChangeSteps& steps);

// Commands 32774-32778, 32831 and 32773 + mode, and the fast run's 32881
// (skip cutting) and 32882 (cut and show), which also resume a paused fast
// run (32879 + mode). Returns 1 when handled.
int64_t HandleRunCommand(WindowId window, int32_t command);
// Timer 5.
void HandlePauseTimer(WindowId window);
// The G key or the GO box while paused.
void ResumeRunByUser(WindowId window);
// The abort key while paused (not while a wait file is awaited).
void AbandonRun(WindowId window);
// A paused run when the window is destroyed: abandoned as by the abort key,
// so that its logs are closed and its cutting threads end before the exit.
void EndPausedRunAtShutdown(WindowId window);
// 1 when a run is paused (run_in_progress with no handler active).
int IsRunPaused();
// Fills the run's entries of the NC source hooks (Esc in reader loops).
void InstallRunControlHooks();
// While a run is paused under a sync mode (other copies or a partner
// program resume it), dispatches messages until it ends or the program
// quits. Batch jobs call it after their run command.
void AwaitSynchronisedRun();
