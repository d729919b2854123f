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
  void (*move_tool_image)(const double position[3]) = nullptr;
  void (*draw_tool_at)(const double position[3]) = nullptr;
  void (*draw_move_path)(int32_t pen_kind) = nullptr;
  void (*full_redraw)(int32_t with_panel) = nullptr;
  void (*repaint_window)() = nullptr;
  void (*repaint_magazine)() = nullptr;
  void (*draw_stop_mode_boxes)() = nullptr;
  void (*update_window_title)() = nullptr;
  void (*gray_menus_while_running)() = nullptr;
  void (*ungray_menus_after_run)() = nullptr;
  // NC output and result files.
  void (*open_nc_output_files)() = nullptr;
  void (*close_nc_output_files)() = nullptr;
  void (*record_output_step)(int32_t in_material, int32_t step) = nullptr;
  void (*flush_opt_nc)() = nullptr;
  void (*write_nc_preamble)() = nullptr;
  void (*write_tool_length_line)(int32_t aborted, int32_t alarm) = nullptr;
  void (*open_limit_log)(int32_t tool) = nullptr;
  void (*close_limit_log)() = nullptr;
  void (*close_alarm_log)() = nullptr;
  void (*close_interference_log)() = nullptr;
  // External editor following the run.
  void (*jump_editor_to_line)(int32_t line) = nullptr;
  void (*step_editor_line)() = nullptr;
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
// The tool waiting at the changer under ATC types WAIT and WAIT2.
extern int32_t changer_tool_no;
// 1 when the Shift key was held at the start (rapid paths hidden).
extern int32_t hide_rapid_paths;
// Set by the start when the message pump may run at each step.
extern int32_t pump_each_step;
// The wait file being waited for (bare name, CP932).
extern std::string awaited_wait_file;

// Commands 32774-32778, 32831 and 32773 + mode. Returns 1 when handled.
int64_t HandleRunCommand(WindowId window, int32_t command);
// Timer 5.
void HandlePauseTimer(WindowId window);
// The G key or the GO box while paused.
void ResumeRunByUser(WindowId window);
// The abort key while paused (not while a wait file is awaited).
void AbandonRun(WindowId window);
// 1 when a run is paused (run_in_progress with no handler active).
int IsRunPaused();
