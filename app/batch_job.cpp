// The command-line job: the commands RunBatchJob sends to the main window in
// order, job timer 7, the failures it reports and the exit status.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/nc_selection.h"
#include "app/run_control.h"
#include "app/run_log.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_ncsource.h"
#include "cutting/alarm_text.h"
#include "nc/nc_output.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/message_core.h"

namespace {

constexpr TextPair kNcMissing = {" - The NC data does not exist.\n", " - NCデータが存在しません\n"};
constexpr TextPair kNcMissingCaption = {"The NC data does not exist.", "NCデータが存在しません"};

uint32_t batch_timer_id = 0;

WindowId JobWindow() { return GetMainWindow(); }

int CommandAvailable(int32_t id, int64_t argument) {
  if (command_line_hooks.command_available) return command_line_hooks.command_available(id, argument);
  return IsCommandHandled(id, argument);
}

// The job's window ends: the program leaves its message loop.
void EndJobWindow() {
  WindowId w = JobWindow();
  if (w != NO_WINDOW) DestroyPlatformWindow(w);
}

// Whether a job that stops early takes the program down with it: jobs that
// were meant to end the program do; an interactive one leaves the window open.
bool JobEndsProgram(int32_t mode) {
  const CommandLineState& cl = command_line;
  return cl.batch_no_display || cl.exit_after_run || mode > 4 || cl.report_mode > 4 ||
         UsingHeadlessBackend();
}

// Sends one command of the job. A command that no handler takes yet ends the
// job, saving nothing. 1 sent, 0 the job ended. `result` gets the command's
// own result.
int SendJobCommand(int32_t id, int64_t argument, int32_t mode, int64_t* result = nullptr) {
  if (!CommandAvailable(id, argument)) {
    ReportBatchFailure(std::to_string(id) + " is not available", 1);
    if (JobEndsProgram(mode)) EndJobWindow();
    return 0;
  }
  const int64_t r = SendWindowMessage(JobWindow(), MSG_COMMAND, static_cast<uint64_t>(id), argument);
  if (result) *result = r;
  return 1;
}

// The report command of the job. A report that was not written (an NC error
// of its check pass, a report file that cannot be made) fails the job; the
// command has logged an NC error itself where its mode logs. 1 sent, 0 the
// job ended.
int SendReportCommand(int64_t quiet, int32_t mode) {
  const int32_t records = log_records_started;
  int64_t written = 0;
  if (!SendJobCommand(CMD_REPORT_OUTPUT, quiet, mode, &written)) return 0;
  if (written && !nc_program.nc_error_code) return 1;
  const int logged = log_records_started != records;
  std::string reason = nc_program.nc_file_path + ": the verification report was not written";
  if (nc_program.nc_error_code) reason += " (NC error " + std::to_string(nc_program.nc_error_code) + ")";
  ReportBatchFailure(reason, logged ? 0 : 1);
  return 1;
}

// The NC program was named but never opened: its first word is reported as
// the selection would report an empty path, in the log and on stderr.
void ReportMissingProgram(int32_t mode) {
  const std::string& name = command_line.nc_missing_name;
  if (mode > 4 || command_line.report_mode > 4) {
    WriteLogRecord(name, PickText(kNcMissing));
    ReportBatchFailure(name + PickText(kNcMissing), 0);
  } else {
    ShowMessageText(name, PickText(kNcMissingCaption), BOX_OK | BOX_TOPMOST);
    ReportBatchFailure(name + PickText(kNcMissing), 1);
  }
}

// The workpiece named by the job could not be loaded. A missing file has
// been logged by the load command in the log modes; every other cause gets
// its own record here.
void ReportWorkpieceFailure() {
  if (last_work_load_result == WORK_LOAD_NOT_FOUND) {
    ReportBatchFailure(last_work_load_error, WorkLoadFailureIsLogged() ? 0 : 1);
    return;
  }
  std::string reason = last_work_load_error;
  if (reason.empty()) reason = file_commands.work_file_path + ": the workpiece was not loaded";
  ReportBatchFailure(reason, 1);
}

int LoadJobWorkpiece(int32_t mode) {
  if (!SendJobCommand(CMD_WORK_LOAD, 0, mode)) return -1;
  if (last_work_load_result == WORK_LOAD_DONE) return 1;
  ReportWorkpieceFailure();
  return 0;
}

// The save of the output file; 1 written.
int SaveJobOutput(int32_t mode) {
  const int32_t format = command_line.batch_output_format;
  command_line.batch_output_format = 0;
  if (!SendJobCommand(CMD_WORK_SAVE, format, mode)) return 0;
  if (last_work_save_result == 1) return 1;
  ReportBatchFailure(file_commands.save_path + ": the workpiece was not written", 1);
  return 0;
}

// Branch 1: a workpiece operation on a loaded workpiece, saved, then the end.
void RunBatchOperation() {
  CommandLineState& cl = command_line;
  struct Operation {
    int32_t* field;
    int32_t command;
    int64_t argument;
  };
  const Operation operations[] = {
      {&cl.batch_offset_mode, CMD_WORK_OFFSET, cl.batch_offset_mode},
      {&cl.batch_merge_side, CMD_WORK_MERGE, cl.batch_merge_side},
      {&cl.batch_move_mode, CMD_WORK_MOVE, cl.batch_move_mode},
      {&cl.batch_rotate_mode, CMD_WORK_ROTATE, cl.batch_rotate_mode},
      {&cl.batch_paint_mode, cl.batch_paint_mode == 2 ? CMD_WORK_PEEL_PAINT : CMD_WORK_PAINT_ALL, 0},
      {&cl.batch_pen_peel, CMD_WORK_PEEL_PEN, cl.batch_pen_peel},
      {&cl.batch_modifier, CMD_MODIFIER_BASE + cl.batch_modifier, 0},
      {&cl.batch_difference, CMD_WORK_DIFFERENCE, 0},
  };
  const int32_t mode = cl.batch_mode;
  const int loaded = LoadJobWorkpiece(mode);
  if (loaded < 0) return;
  if (loaded == 0) {
    EndJobWindow();
    return;
  }
  SendWindowMessage(JobWindow(), MSG_PAINT);
  cl.workpiece_given = 0;
  for (const Operation& op : operations) {
    if (!*op.field) continue;
    *op.field = 0;
    if (!SendJobCommand(op.command, op.argument, mode)) return;
    if (last_operation_cancelled) {
      ReportBatchFailure(std::to_string(op.command) + " was cancelled", 1);
      EndJobWindow();
      return;
    }
    break;
  }
  if (cl.batch_output_format > 0) SaveJobOutput(mode);
  EndJobWindow();
}

// The run command of a batch mode, consuming the fast or plug-in flag.
int32_t RunCommandOfMode(int32_t mode) {
  CommandLineState& cl = command_line;
  if (mode == 2) return CMD_RUN_CUT;
  if (mode == 3) {
    const bool fast = cl.fast_batch_run;
    cl.fast_batch_run = 0;
    return fast ? CMD_FAST_RUN_FIRST : CMD_RUN_SKIP_CUT;
  }
  if (mode == 7) return CMD_RUN_OPTIMISE;
  if (cl.fast_batch_run) {
    cl.fast_batch_run = 0;
    return CMD_FAST_RUN_LAST;
  }
  if (cl.batch_sim_plugin) {
    const int32_t k = cl.batch_sim_plugin;
    cl.batch_sim_plugin = 0;
    return CMD_PLUGIN_RUN_BASE + k;
  }
  return CMD_RUN_CUT_SHOW;
}

// Branch 2: a run or a conversion.
void RunBatchRunOrConversion() {
  CommandLineState& cl = command_line;
  // The run and the sizing check reset the batch mode; the job keeps its own.
  const int32_t mode = cl.batch_mode;
  // 1.
  if (cl.workpiece_given) {
    const int loaded = LoadJobWorkpiece(mode);
    if (loaded < 0) return;
    if (loaded == 0 && (mode >= 5 || JobEndsProgram(mode))) {
      EndJobWindow();
      return;
    }
  }
  // 2.
  bool selection_failed = false;
  if (cl.nc_given) {
    if (nc_program.nc_file_path.empty()) {
      ReportMissingProgram(mode);
      if (JobEndsProgram(mode)) EndJobWindow();
      return;
    }
    const int32_t records = log_records_started;
    if (!SendJobCommand(CMD_NC_SELECT, 0, mode)) return;
    if (nc_program.nc_error_code) {
      selection_failed = true;
      // The selection logs what its check pass found where its mode logs.
      const bool logged = log_records_started != records;
      ReportBatchFailure(nc_program.nc_file_path + ": NC error " + std::to_string(nc_program.nc_error_code), logged ? 0 : 1);
      // The selection leaves the window open: a log mode's job ends here.
      if (mode > 4 || cl.report_mode > 4) {
        EndJobWindow();
        return;
      }
    }
  }
  // 3.
  cl.workpiece_given = 0;
  cl.nc_given = 0;
  // 4. The report before the run.
  if (cl.report_mode > 0 && !cl.report_after_run) {
    if (!nc_program.nc_error_code) {
      const int64_t quiet = (mode > 4 || cl.report_mode > 4 || cl.no_open) ? 1 : 0;
      if (!SendReportCommand(quiet, mode)) return;
    }
    if ((mode <= 0 && cl.report_mode > 4) || (mode > 4 && nc_program.nc_error_code)) {
      EndJobWindow();
      return;
    }
    cl.report_mode = 0;
  }
  // 5. The run.
  if (mode >= 2) {
    const int32_t records = log_records_started;
    if (!SendJobCommand(RunCommandOfMode(mode), 0, mode)) return;
    // A run paused for its partners (copies in step, a MAPFILE partner)
    // goes on when they let it; the job takes its result only then.
    AwaitSynchronisedRun();
    // A program the run could not follow to its end is a failed job; the
    // run has shown or logged the alarm itself (a log run's entry is on the
    // open record, which the line end below closes).
    if (nc_program.nc_error_code > 0 && !selection_failed) {
      const bool logged = log_file != nullptr || log_records_started != records;
      ReportBatchFailure(nc_program.nc_file_path + ": NC error " + std::to_string(nc_program.nc_error_code), logged ? 0 : 1);
    }
    // 6. After the run.
    if (cl.report_mode > 0 && cl.report_after_run) PostReportCommand(mode >= 5 ? 5 : mode);
    int saved = 1;
    if (cl.batch_output_format > 0) saved = SaveJobOutput(mode);
    if (mode >= 5) {
      if (log_file) {
        WriteLogText("\n");
        CloseLogFile();
      }
      EndJobWindow();
    } else {
      cl.no_open = 0;
      if (!saved && JobEndsProgram(mode)) EndJobWindow();
    }
    return;
  }
  // 7. Load only, or a conversion.
  if (cl.batch_output_format > 0) {
    SaveJobOutput(mode);
    EndJobWindow();
  }
}

int WriteAlarmEntry(std::string_view bytes) { return WriteLogText(bytes); }

void OpenRunLog(const char* nc_path) {
  if (OpenLogFile()) WriteLogLine(nc_path ? nc_path : "");
}

// The selection's and the report's records: the NC path, the alarm entry
// written by the alarm output, the line end.
void OpenLogWithLine(const std::string& line) {
  if (OpenLogFile()) WriteLogLine(line);
}
void WriteLogBytes(const std::string& text) { WriteLogText(text); }

void MarkBatchRunAborted() {
  if (command_line.exit_after_run) batch_run_aborted = -1;
}

}  // namespace

void RunBatchJob() {
  CommandLineState& cl = command_line;
  const bool operation = cl.batch_offset_mode || cl.batch_merge_side || cl.batch_move_mode ||
                         cl.batch_rotate_mode || cl.batch_paint_mode || cl.batch_pen_peel || cl.batch_modifier ||
                         cl.batch_difference;
  batch_job_running = 1;
  if (operation)
    RunBatchOperation();
  else
    RunBatchRunOrConversion();
  batch_job_running = 0;
}

void PostReportCommand(int32_t run_kind) {
  CommandLineState& cl = command_line;
  if (!nc_program.nc_error_code) {
    const int64_t quiet = (run_kind > 4 || cl.no_open) ? 1 : 0;
    SendReportCommand(quiet, run_kind);
  }
  cl.report_after_run = 0;
  cl.report_mode = 0;
}

void ArmBatchJobTimer(WindowId window, int32_t from_paint) {
  CommandLineState& cl = command_line;
  if (!cl.job_pending) return;
  // Without drawing (no display, or no window system) the first size
  // message starts the job; with drawing, the first paint.
  const bool drawing = !cl.batch_no_display && !UsingHeadlessBackend();
  if ((from_paint != 0) != drawing) return;
  cl.job_pending = 0;
  batch_timer_id = SetWindowTimer(window, TIMER_COMMAND_LINE_JOB, from_paint ? 10 : 100);
}

void HandleBatchJobTimer(WindowId window) {
  if (!batch_timer_id) return;
  KillWindowTimer(window, batch_timer_id);
  batch_timer_id = 0;
  RunBatchJob();
  // Nobody can close a headless window: a job that leaves it open ends here.
  if (UsingHeadlessBackend() && IsWindowAlive(window)) DestroyPlatformWindow(window);
}

int32_t BatchExitStatus(int32_t quit_code) {
  if (batch_run_aborted == -1) return EXIT_RUN_ABORTED;
  if (batch_job_failed || log_write_failed) return EXIT_JOB_FAILED;
  // An optimised NC or cutting-data file that could not be written (the
  // reason is already logged): the job did not do what it was asked.
  if (nc_output_failed) return EXIT_JOB_FAILED;
  return quit_code;
}

void ReportBatchFailure(std::string_view cp932_reason, int32_t to_log) {
  batch_job_failed = 1;
  std::string reason(cp932_reason);
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  std::fprintf(stderr, "kiruta: %s\n", Cp932ToUtf8(reason).c_str());
  if (!to_log) return;
  // A record still open (a log run's line) takes the reason as an entry.
  if (log_file)
    WriteLogText(" - " + reason);
  else
    WriteLogRecord(reason, "");
}

void InstallCommandLineHooks() {
  alarm_log_writer_hook = WriteAlarmEntry;
  run_hooks.open_run_log = OpenRunLog;
  nc_selection_hooks.open_log_with_line = OpenLogWithLine;
  nc_selection_hooks.write_log_text = WriteLogBytes;
  nc_selection_hooks.close_log = CloseLogFile;
  run_hooks.mark_batch_run_aborted = MarkBatchRunAborted;
}
