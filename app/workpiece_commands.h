// Workpiece commands of the main window without their dialogs: the offset
// (32788), the quarter turns and mirrors (32826) and the move (32827) as the
// batch job sends them (lParam > 0); the merge (32895, lParam +-1), the
// difference paint (32893, lParam 0) and the basic model (32851) with a path
// preset by a drop (file_preset). The dialog forms come later.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

enum WorkpieceCommandId : int32_t {
  CMD_OFFSET_WORK = 32788,
  CMD_ROTATE_MIRROR_WORK = 32826,
  CMD_MOVE_WORK = 32827,
  CMD_BASIC_MODEL = 32851,
};

// 1 when `command` is one of the above and this build handles `argument`.
int IsWorkpieceCommandAvailable(int32_t command, int64_t argument);
// Handles the command when it is one of the above (*result 1 done, 0 not);
// returns 0 for any other command.
int HandleWorkpieceCommand(WindowId window, int32_t command, int64_t argument, int64_t* result);
// 1 for commands that replace or rewrite the grid (loads, edits, runs):
// refused while grid_busy.
int IsGridChangingCommand(int32_t command);
