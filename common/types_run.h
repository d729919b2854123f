// OWNER: interference and alarms (cutting/interference*). Run modes, stop
// modes, check modes, interference kinds and alarm codes.
#pragma once

#include <cstdint>

enum RunMode : int32_t {
  RUN_IDLE = 0,
  RUN_REAL_CUTTING = 1,
  RUN_SKIP_CUTTING = 2,
  RUN_CUT_SHOW_RESULT = 3,
  RUN_TOOL_TIP_PATH = 4,
  RUN_COMMAND_POINT_PATH = 5,
};

enum StopMode : int32_t {
  STOP_NONE = 0,
  STOP_M00 = 1,
  STOP_M00_M01 = 2,
  STOP_SINGLE_BLOCK = 3,
  STOP_DEFINED = 4,
};

enum InterferenceKind : int32_t {
  INTERFERENCE_RAPID = 0,        // "RAPID(G00)"
  INTERFERENCE_ARBOR = 1,        // "ARBOR"
  INTERFERENCE_OVER_LENGTH = 2,  // "OVER LENGTH"
  INTERFERENCE_OVER_CHIP = 3,    // "OVER CHIP"
  INTERFERENCE_TAPER = 4,        // "TAPER"
  INTERFERENCE_TOO_FAST = 5,     // "TOO FAST"
  INTERFERENCE_ATTACHMENT = 6,   // "ATTATCHMENT"
  INTERFERENCE_SPINDLE = 7,      // "SPINDLE"
  INTERFERENCE_LOW_SPINDLE = 8,  // "LOW SPINDLE"
  INTERFERENCE_OVER_SPINDLE = 9, // "OVER SPINDLE"
};

// Check modes, set from the settings file and the menus.
extern int32_t interference_mode;     // "INTERFERENCE": 0 off, 1 abort, 2 pause
extern int32_t arbor_check_mode;      // "ARBOR CHECK": 0 off, 1 output, 2 shapes cut, 3 abort, 4 pause
extern int32_t height_check_mode;     // "HEIGHT CHECK": 0 off, 1 output, 2 abort, 3 pause
extern int32_t chip_check_mode;       // "CHIP-W CHECK": 0 off, 1 output, 2 abort, 3 pause
extern int32_t spindle_check_mode;    // "SPINDLE CHECK": 0 off, 1 abort, 2 pause
extern int32_t stop_on_interference;  // 1 when any of them is at its pause value
