// Report command and result-file hooks. See result_file_hooks.h.
#include "app/result_file_hooks.h"

#include "app/nc_selection.h"
#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "cutting/alarm_text.h"
#include "nc/program_check.h"
#include "nc/result_files.h"
#include "nc/verify_report.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"

// Runs the program check and, if it passes, writes the verification report, returning what
// WriteVerifyReport returns; a missing program or an NC error gives 0. Code usage is recorded from
// before the check until the report is written, and each exit switches it off and restores the
// cursor, on errors before anything is shown. InstallResultFileHooks separately connects the
// needed-length, limit, alarm and interference files to the run.
int64_t HandleReportCommand(WindowId window, int64_t no_open) {
  const int32_t old_cursor = GetCursorShape();
  SetCursorShape(CURSOR_WAIT);
  nc_modal.code_usage_on = 1;
  const int opened = CheckProgram(window);
  if (!opened) {
    nc_modal.code_usage_on = 0;
    SetCursorShape(old_cursor);
    ReportMissingNcProgram(window);
    return 0;
  }
  if (nc_program.nc_error_code > 0) {
    nc_modal.code_usage_on = 0;
    SetCursorShape(old_cursor);
    const int32_t code = nc_program.nc_error_code + 100;
    // Logging starts at batch level 4 here, while a missing program is logged only from level 5.
    if (command_line.batch_mode >= 4 || command_line.report_mode >= 5) {
      if (nc_selection_hooks.open_log_with_line) nc_selection_hooks.open_log_with_line(nc_program.nc_file_path);
      ShowAlarmMessage(window, 1, nc_program.nc_file_path, code);
      if (nc_selection_hooks.write_log_text) nc_selection_hooks.write_log_text("\n");
      if (nc_selection_hooks.close_log) nc_selection_hooks.close_log();
    } else {
      ShowAlarmMessage(window, 0, nc_program.nc_file_path, code);
    }
    return 0;
  }
  // The check has moved through the program, so position and work offset return to the start
  // before the report is written.
  for (int k = 0; k < 3; ++k) control_point[k] = nc_modal.program_start_point[k];
  ResetWorkOffset();
  const int written = WriteVerifyReport(window, no_open ? 1 : 0);
  nc_modal.code_usage_on = 0;
  SetCursorShape(old_cursor);
  return written;
}

namespace {

// Adapts the signature: the hook passes a path, which the opener does not take.
void OpenNeededLengthHook(const char* /*nc_path*/) { OpenNeededLengthFile(); }
void WriteLimitLogHook(const char* text) { WriteLimitLogText(text); }

}  // namespace

void InstallResultFileHooks() {
  run_hooks.open_needed_length_file = OpenNeededLengthHook;
  run_hooks.close_needed_length_file = CloseNeededLengthFile;
  run_hooks.write_tool_length_line = WriteToolLengthLine;
  run_hooks.open_limit_log = OpenLimitLog;
  run_hooks.write_limit_log_text = WriteLimitLogHook;
  run_hooks.close_limit_log = CloseLimitLog;
  run_hooks.close_alarm_log = CloseAlarmLog;
  run_hooks.close_interference_log = CloseInterferenceLog;
}
