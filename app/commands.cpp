// Command dispatch of the main window.
#include "app/commands.h"

#include "app/file_commands.h"
#include "app/nc_selection.h"
#include "app/result_file_hooks.h"
#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_run.h"

MenuHandle main_menu_bar = NO_MENU;

namespace {

bool IsFastRunCommand(int32_t command) {
  return command > CMD_FAST_RESUME_BASE && command <= static_cast<int32_t>(CMD_FAST_RESUME_BASE) + static_cast<int32_t>(RUN_PATH_COMMAND);
}

bool IsPluginRunCommand(int32_t command) {
  return command >= CMD_PLUGIN_RUN_FIRST && command <= CMD_PLUGIN_RUN_LAST;
}

}  // namespace

int64_t DispatchCommand(WindowId window, int32_t command, int64_t argument) {
  if (command == CMD_REPORT) return HandleReportCommand(window, argument);
  if (command == CMD_SELECT_NC || command == CMD_SELECT_NC_AND_WORK) return SelectNcProgram(window, command);
  int64_t result = 0;
  if (HandleFileCommand(window, command, argument, &result)) return result;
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
  }
  return 0;
}

int IsCommandHandled(int32_t command, int64_t argument) {
  if ((command >= CMD_RUN_CUT && command <= CMD_RUN_PATH_COMMAND) || command == CMD_RUN_OPTIMISE) return 1;
  return IsFileCommandAvailable(command, argument);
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
