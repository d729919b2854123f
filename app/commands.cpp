// Command dispatch of the main window.
#include "app/commands.h"

#include "app/run_control.h"

int64_t DispatchCommand(WindowId window, int32_t command, int64_t /*argument*/) {
  if ((command >= CMD_RUN_CUT && command <= CMD_RUN_PATH_COMMAND) || command == CMD_RUN_OPTIMISE)
    return HandleRunCommand(window, command);
  return 0;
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
