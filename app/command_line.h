// The command line and the batch job: ParseCommandLine turns the program's
// arguments into `command_line` (common/types_app.h) and the file-command
// paths, validation decides whether a job is pending, and RunBatchJob, started
// by the main window's timer 7, sends the menu's commands to the main window
// in a fixed order and ends the program where the options ask for it.
//
// Batch modes ("-X" digit): -1 interactive, 0 and 1 load only, 2 real
// machining, 3 skip machining, 4 machining with result display, 5 as 4 then
// log and exit, 6 as 5 without display, 7 machining with optimised NC output
// then exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_core.h"

// Commands that the job sends besides the run commands of app/commands.h.
enum BatchCommandId : int32_t {
  CMD_NC_SELECT = 32771,        // NC program selection (takes nc_file_path without a dialog)
  CMD_REPORT_OUTPUT = 32773,    // verification report; lParam 1: do not open it
  CMD_WORK_LOAD = 32784,        // load the workpiece
  CMD_WORK_SAVE = 32786,        // save; lParam 0 interactive, else the batch output format
  CMD_WORK_OFFSET = 32788,      // lParam the offset mode
  CMD_WORK_PAINT_ALL = 32789,
  CMD_WORK_PEEL_PAINT = 32790,
  CMD_WORK_PEEL_PEN = 32820,    // lParam the pen (8 all)
  CMD_WORK_ROTATE = 32826,      // lParam the variant
  CMD_WORK_MOVE = 32827,        // lParam 1 S, 2 O
  CMD_WORK_DIFFERENCE = 32893,
  CMD_WORK_MERGE = 32895,       // lParam 1 H, -1 L
  CMD_MODIFIER_BASE = 32910,    // + the modifier plug-in's menu index
  CMD_PLUGIN_RUN_BASE = 32940,  // + the simulation plug-in (1-3)
};

// Exit codes of a job (the program's exit status).
enum BatchExitCode : int32_t {
  EXIT_JOB_DONE = 0,
  EXIT_JOB_FAILED = 1,     // program or workpiece missing, NC error, failed save, unavailable command
  EXIT_BAD_ARGUMENTS = 2,  // a malformed option value: no job was run
  EXIT_RUN_ABORTED = 255,  // an aborted run of "-X5".."-X7" (-1 of the process status)
};

// -1 when an aborted run of a job with `exit_after_run` makes the exit code -1.
extern int32_t batch_run_aborted;
// 1 when the job ended with a failure (reason already on stderr and in the log).
extern int32_t batch_job_failed;
// 1 while RunBatchJob sends the job's commands.
extern int32_t batch_job_running;
// Set by a workpiece operation whose command was cancelled (its dialog or
// its own checks); the job then ends without saving.
extern int32_t last_operation_cancelled;
// The message of a malformed option ("" when the scan found none).
extern std::string command_line_error;

// What the scan needs from the plug-in loader; empty entries mean that no
// plug-in of the kind is loaded.
struct CommandLineHooks {
  // 1 when the name ends in a suffix declared by a loaded loader plug-in.
  int (*matches_loader_suffix)(std::string_view name) = nullptr;
  // 7, 8 or 9 when the name ends in a suffix of save plug-in 1, 2 or 3; else 0.
  int32_t (*save_plugin_format)(std::string_view name) = nullptr;
  // The menu index (slot + 1) of the modifier plug-in loaded from the DLL
  // "krmod", "krmod1".."krmod3" (0 when none of that name); and whether any
  // modifier plug-in is loaded.
  int32_t (*modifier_menu_index)(std::string_view dll_name) = nullptr;
  int (*any_modifier_loaded)() = nullptr;
  // 1 when command `id` with `argument` has a handler (empty: IsCommandHandled).
  int (*command_available)(int32_t id, int64_t argument) = nullptr;
};
extern CommandLineHooks command_line_hooks;

// The command text of an argument vector (argv[1..]): elements joined by one
// blank; an element holding a blank or tab and not starting with '-' is
// quoted.
std::string JoinCommandLineArguments(int argc, const char* const* argv);

// Scans `text` into `command_line` and the file-command paths, then
// validates. Returns 1, or 0 for a malformed option value (the message in
// `command_line_error`; no job is left pending). The program calls it once
// with its arguments before the settings are read.
int ParseCommandLineText(std::string_view text);
int ParseCommandLine(int argc, const char* const* argv);

// Copies one file token at text[*cursor] into *target (quoted, or up to the
// next blank) and leaves *cursor on the token's last character; appends
// ".DMF" when the name ends in none of ".DMF", ".DMFZ", ".STL" or a loader
// plug-in suffix. Returns 0 for an unclosed quote or no token.
int ParseFileArgument(std::string_view text, size_t* cursor, std::string* target);

// The five validation steps after the scan (ParseCommandLine calls it).
void ValidateCommandLine();

// Resets `command_line`, the file-command paths the scan writes and the job
// results (tests; the program starts from these values).
void ResetCommandLine();

// The job: sends the commands to the main window in order (SendWindowMessage).
// Called once by the timer-7 handler when `job_pending` was set.
void RunBatchJob();
// Sends the report command after a run of `run_kind` (2, 3, 4, or 5 for the
// log modes) unless the NC program failed; clears `report_after_run` and
// `report_mode`.
void PostReportCommand(int32_t run_kind);

// Job timer 7: the first paint (drawing) or the first size message (no
// display) arms it, 10 ms or 100 ms, once; its tick kills it and runs the
// job. The main window's handlers call these.
void ArmBatchJobTimer(WindowId window, int32_t from_paint);
void HandleBatchJobTimer(WindowId window);

// The exit status of the program after the message loop returned `quit_code`.
int32_t BatchExitStatus(int32_t quit_code);

// Records a job failure: the reason on stderr and, when `to_log` is 1, as
// its own time-stamped line in "kiruta.log"; marks `batch_job_failed`.
void ReportBatchFailure(std::string_view cp932_reason, int32_t to_log);

// Fills the run hooks the job provides (the run log and the abort mark) and
// the alarm log writer. Called from WireApplicationHooks.
void InstallCommandLineHooks();

// 1 when a window system is there to show windows (DISPLAY or
// WAYLAND_DISPLAY set and not empty); jobs run headless otherwise.
int DisplayAvailable();
