// The command ids of the main window: the internal interface that menus,
// the batch driver, keys, timers, drops and the status panel all use.
#pragma once

#include <cstdint>

#include "platform/menu_model.h"
#include "platform/message_core.h"

enum CommandId : int32_t {
  CMD_RESUME_BASE = 32773,       // + run mode: resume a paused normal run
  CMD_RUN_CUT = 32774,           // real cutting
  CMD_RUN_SKIP_CUT = 32775,      // skip cutting
  CMD_RUN_CUT_SHOW = 32776,      // cut and show the result
  CMD_RUN_PATH_TIP = 32777,      // tool-tip path display
  CMD_RUN_PATH_COMMAND = 32778,  // command-point path display
  CMD_RUN_OPTIMISE = 32831,      // cut and write the optimised NC program
  CMD_FAST_RESUME_BASE = 32879,  // + run mode: resume a paused fast run
  CMD_FAST_RUN_FIRST = 32881,
  CMD_FAST_RUN_LAST = 32882,
  CMD_PLUGIN_RUN_FIRST = 32941,  // one id per simulation plug-in (at most three)
  CMD_PLUGIN_RUN_LAST = 32943,
};

// Timers of the main window.
enum MainTimerId : uint32_t {
  TIMER_JOG = 1,
  TIMER_INERTIAL_ROTATION = 2,
  TIMER_INERTIAL_LIGHT = 3,
  TIMER_WHEEL_SETTLE = 4,
  TIMER_PAUSE = 5,
  TIMER_RESIZE_SETTLE = 6,
  TIMER_COMMAND_LINE_JOB = 7,
};

// One entry point for every command: (command id, argument). Returns what
// the handler returns (0 when the id is unknown).
int64_t DispatchCommand(WindowId window, int32_t command, int64_t argument = 0);
// 1 when DispatchCommand has a handler for (command, argument); the batch job
// reports a command without one as not available.
int IsCommandHandled(int32_t command, int64_t argument = 0);

// A minimal main-window procedure: commands and the run timers. The full
// main window extends it.
int64_t MainWindowProcedure(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);
