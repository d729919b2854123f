// Command dispatch of the main window.
#include "app/commands.h"

#include "app/file_commands.h"
#include "app/nc_selection.h"
#include "app/plugin_run.h"
#include "app/plugins.h"
#include "app/result_file_hooks.h"
#include "app/run_control.h"
#include "app/workpiece_commands.h"
#include "common/types_app.h"
#include "common/types_run.h"
#include "workpiece/offset.h"

namespace {

// A fast run has only the run modes 2 and 3, so its start and resume ids
// are the same two: 32880, 32883 and 32884 are the arbor radio, the tool
// display and the work coordinates, never a resume.
bool IsFastRunCommand(int32_t command) { return command >= CMD_FAST_RUN_FIRST && command <= CMD_FAST_RUN_LAST; }

bool IsPluginRunCommand(int32_t command) {
  return command >= CMD_PLUGIN_RUN_FIRST && command <= CMD_PLUGIN_RUN_LAST;
}

bool IsRunCommand(int32_t command) {
  return (command >= CMD_RUN_CUT && command <= CMD_RUN_PATH_COMMAND) || command == CMD_RUN_OPTIMISE ||
         IsFastRunCommand(command) || IsPluginRunCommand(command);
}

}  // namespace

int64_t DispatchCommand(WindowId window, int32_t command, int64_t argument) {
  // A message pumped by a running offset may not free or rewrite its grid.
  if (grid_busy && IsGridChangingCommand(command)) return 0;
  // Nor may one pumped by a run or by a load (its dialog, its progress): the
  // grid is bound to the kernels or half read. A paused run lets go of the
  // grid first. The runs keep their own guard against nesting.
  if (IsGridChangingCommand(command) && !IsRunCommand(command)) {
    if (run_handler_active || WorkLoadInProgress()) return 0;
    if (IsRunPaused()) AbandonRun(window);
  }
  if (command == CMD_REPORT) return HandleReportCommand(window, argument);
  if (command == CMD_SELECT_NC || command == CMD_SELECT_NC_AND_WORK) return SelectNcProgram(window, command);
  int64_t result = 0;
  if (HandleFileCommand(window, command, argument, &result)) return result;
  if (HandleWorkpieceCommand(window, command, argument, &result)) return result;
  if (HandlePluginCommand(window, command, argument, &result)) return result;
  if ((command >= CMD_RUN_CUT && command <= CMD_RUN_PATH_COMMAND) || command == CMD_RUN_OPTIMISE)
    return HandleRunCommand(window, command);
  if (IsFastRunCommand(command) || IsPluginRunCommand(command)) {
    // One guard for every kind of run: a run command dispatched by the
    // message pump of a running handler never starts a nested run.
    if (run_handler_active) return 1;
    // A paused normal run is resumed by the normal handler, whichever
    // resume command arrives.
    if (IsFastRunCommand(command) && run_in_progress && !fast_run)
      return HandleRunCommand(window, CMD_RESUME_BASE + (command - CMD_FAST_RESUME_BASE));
    if (command >= CMD_FAST_RUN_FIRST && command <= CMD_FAST_RUN_LAST) return HandleRunCommand(window, command);
    return HandlePluginRunCommand(window, command);
  }
  return 0;
}

int IsCommandHandled(int32_t command, int64_t argument) {
  if ((command >= CMD_RUN_CUT && command <= CMD_RUN_PATH_COMMAND) || command == CMD_RUN_OPTIMISE) return 1;
  if (command == CMD_REPORT || command == CMD_SELECT_NC || command == CMD_SELECT_NC_AND_WORK) return 1;
  if (command >= CMD_FAST_RUN_FIRST && command <= CMD_FAST_RUN_LAST) return 1;
  if (IsPluginRunCommand(command)) return IsPluginRunAvailable(command);
  return IsFileCommandAvailable(command, argument) || IsWorkpieceCommandAvailable(command, argument) ||
         IsPluginCommandAvailable(command);
}

int64_t MainWindowProcedure(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  switch (kind) {
    case MSG_COMMAND:
      return DispatchCommand(window, static_cast<int32_t>(LowWord(wparam)), lparam);
    case MSG_TIMER:
      if (wparam == TIMER_PAUSE) HandlePauseTimer(window);
      return 0;
    default:
      return 0;
  }
}
