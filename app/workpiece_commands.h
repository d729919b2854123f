// The workpiece commands of the main window: the block definitions (32787
// by two corners, 32901 against the work origin), rotate/mirror (32826),
// move (32827), offset (32788), the XYZ cut (32817), thinning (32896),
// paint and peel (32789, 32790, 32820), the colour emphasis (32894), the
// removed volume (32822), the basic model (32851), the difference paint
// (32893) and the merge (32895). Each shows its dialog (or takes the batch
// driver's lParam), takes the undo snapshot, edits and redraws in that
// order. The modifier plug-ins (32911-32913) share the thinning's tail.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

enum WorkpieceCommandId : int32_t {
  CMD_DEFINE_BY_TWO_POINTS = 32787,
  CMD_OFFSET_WORK = 32788,
  CMD_PAINT_ALL = 32789,
  CMD_PEEL_PAINT = 32790,
  CMD_XYZ_CUT = 32817,
  CMD_PEEL_PEN = 32820,
  CMD_REMOVED_VOLUME = 32822,
  CMD_ROTATE_MIRROR_WORK = 32826,
  CMD_MOVE_WORK = 32827,
  CMD_BASIC_MODEL = 32851,
  CMD_EMPHASIS = 32894,
  CMD_THIN_OUT = 32896,
  CMD_DEFINE_BY_ORIGIN = 32901,
};

// 1 when `command` is one of the above and this build handles `argument`.
int IsWorkpieceCommandAvailable(int32_t command, int64_t argument);
// Handles the command when it is one of the above (*result 1 done, 0 not);
// returns 0 for any other command.
int HandleWorkpieceCommand(WindowId window, int32_t command, int64_t argument, int64_t* result);
// 1 for commands that replace or rewrite the grid (loads, edits, runs):
// refused while grid_busy.
int IsGridChangingCommand(int32_t command);

// The basic model no longer lies over a work whose size or place changed:
// its path is cleared, the heights freed, the difference display and a
// pending command-line difference paint turned off, 32893 greyed.
void DropBasicModel();
// After the grid's counts, pitch or origin changed in place (thinning, a
// modifier plug-in): the derived tables, pitches, tool, drawing steps, work
// state and stock top follow, and the window is redrawn. `reshaped` 1 when
// counts, pitch or origin differ from before (the basic model is dropped).
void FinishGridReshape(WindowId window, int reshaped);
