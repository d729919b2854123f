// Command-line scan, validation and the batch job.
#include "app/command_line.h"

#include <cstdlib>

#include "common/types_app.h"

int32_t batch_run_aborted = 0;
int32_t batch_job_failed = 0;
std::string command_line_error;
CommandLineHooks command_line_hooks;

std::string JoinCommandLineArguments(int, const char* const*) { return {}; }
int ParseCommandLineText(std::string_view) { return 1; }
int ParseCommandLine(int argc, const char* const* argv) {
  return ParseCommandLineText(JoinCommandLineArguments(argc, argv));
}
int ParseFileArgument(std::string_view, size_t*, std::string*) { return 0; }
void ValidateCommandLine() {}
void ResetCommandLine() { command_line = CommandLineState(); }
void RunBatchJob() {}
void PostReportCommand(int32_t) {}
void ArmBatchJobTimer(WindowId, int32_t) {}
void HandleBatchJobTimer(WindowId) {}
int32_t BatchExitStatus(int32_t quit_code) { return quit_code; }
void ReportBatchFailure(std::string_view, int32_t) { batch_job_failed = 1; }
void InstallCommandLineHooks() {}
int DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}
