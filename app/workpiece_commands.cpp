// The dialog-free branches of the offset, rotate/mirror and move commands.
#include "app/workpiece_commands.h"

#include <vector>

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "platform/progress.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "common/types_view.h"
#include "display/main_paint.h"
#include "display/view_camera.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/message_core.h"
#include "workpiece/grid_edits.h"
#include "workpiece/model_marks.h"
#include "workpiece/models.h"
#include "workpiece/offset.h"
#include "workpiece/work_grid.h"

namespace {

int IsOffsetMode(int64_t mode) {
  return mode == 1 || mode == 2 || mode == 3 || mode == 11 || mode == 12 || mode == 21 || mode == 22 || mode == 23;
}

// A model from before the edit no longer lies over the work.
void DropBasicModel() {
  settings.basic_model_path.clear();
  FreeBasicModelHeights();
}

// After an offset: the view re-centred and repainted, with the build-up or
// grinding sound over the repaint and its closing sound after it. A block
// plays the sound to its end first; a surface takes longer to paint, so the
// sound loops while it does.
void ShowOffsetResult(WindowId window, int was_block, double d) {
  SetRotationCentreToWorkpiece();
  if (command_line.batch_no_display) return;
  const int sound = settings.sound_on;
  const char* working = d > 0 ? "welding.wav" : "grinder2.wav";
  if (sound) PlaySoundFile(working, was_block ? SOUND_WAIT : SOUND_ASYNC | SOUND_LOOP);
  RepaintMainWindow(window);
  if (!sound) return;
  StopSounds();
  SleepMs(200);
  PlaySoundFile(d > 0 ? "weldoku.wav" : "grindoff.wav", SOUND_ASYNC);
}

int64_t OffsetCommand(WindowId window, int64_t mode) {
  offset_direction = mode >= 20 ? OFFSET_HORIZONTAL : mode >= 10 ? OFFSET_Z : OFFSET_NORMAL;
  const int64_t variant = mode % 10;
  offset_painted_only = variant >= 2;
  offset_spread = variant == 3;
  const double d = settings.offset_value;
  if (d == 0) return 0;
  if (work_state != WORK_SURFACE && offset_direction == OFFSET_HORIZONTAL) return 0;
  SaveUndoSnapshot();
  const int was_block = work_state == WORK_BLOCK;
  int32_t rc;
  if (was_block || offset_direction == OFFSET_Z) {
    rc = offset_painted_only ? OffsetPaintedZ() : OffsetWorkpieceZ();
  } else {
    if (settings.show_progress)
      BeginProgress(window, PROGRESS_COUNT, offset_painted_only ? grid_nx : grid_cells, "", "オフセット中", "Offset");
    if (offset_painted_only) rc = offset_spread ? OffsetPaintedSpread() : OffsetPainted();
    else rc = OffsetWorkpiece(d);
    if (settings.show_progress) EndProgress();
  }
  // An offset stopped by Esc has still changed the nodes it reached.
  ShowOffsetResult(window, was_block, d);
  return rc;
}

// Merge (lParam 1 higher, -1 lower surface) with the model named by "-XAH/L".
int64_t MergeCommand(WindowId window, int64_t side) {
  merge_load = 1;
  const int32_t ok = LoadModelFile(window, file_commands.merge_model_path);
  merge_load = 0;
  if (!ok) return 0;
  SaveUndoSnapshot();
  MergeModelIntoWork(static_cast<int32_t>(side));
  FreeMergeModelHeights();
  return 1;
}

// Difference paint with the settings ("-XD"), the basic model from "-K" or
// the settings (resolved by the settings reader), loaded when not yet held.
int64_t DifferenceCommand(WindowId window) {
  if (!BasicModelHeld()) {
    if (settings.basic_model_path.empty()) return 0;
    if (!LoadModelFile(window, settings.basic_model_path)) return 0;
  }
  std::vector<int32_t> flags(static_cast<size_t>(grid_cells));
  SaveUndoSnapshot();
  // The normal direction offsets the whole model first, which takes a while.
  const bool progress = settings.show_progress && settings.difference_normal;
  if (progress) BeginProgress(window, PROGRESS_COUNT, grid_cells, "", "差分計算中", "Checking of Difference");
  const int32_t marked = MarkModelDeviation(flags.data());
  if (progress) EndProgress();
  if (marked != 0) return 0;
  if (settings.difference_offset > 0)
    SpreadDeviationMarks(settings.difference_use_pen ? settings.difference_pen : SPREAD_PAINT_MARK,
                         settings.difference_offset, flags.data());
  return 1;
}

// Basic model with the path a drop preset (the open dialog comes with the
// dialogs). The preset is used up whatever happens, so a later command
// shows its dialog again.
int64_t BasicModelCommand(WindowId window) {
  file_commands.file_preset = 0;
  settings.basic_model_requested = 0;
  if (work_state == WORK_NONE || !grid_heights || settings.basic_model_path.empty()) return 0;
  SetCursorShape(CURSOR_WAIT);
  const int32_t ok = LoadModelFile(window, settings.basic_model_path);
  SetCursorShape(CURSOR_ARROW);
  if (!ok) return 0;
  GreyMenuItemById(main_menu, CMD_WORK_DIFFERENCE, 0);
  if (settings.difference_always && file_commands.difference_display >= 1 && !command_line.batch_no_display) {
    view_only_repaint = 1;
    rerender_pending = 1;
    InvalidateWindow(window);
    UpdateWindowNow(window);
  }
  return 1;
}

}  // namespace

int IsWorkpieceCommandAvailable(int32_t command, int64_t argument) {
  switch (command) {
    case CMD_OFFSET_WORK: return IsOffsetMode(argument);
    case CMD_ROTATE_MIRROR_WORK: return argument >= 1 && argument <= 5;
    case CMD_MOVE_WORK: return argument == 1 || argument == 2;
    case CMD_WORK_MERGE: return argument == 1 || argument == -1;
    case CMD_WORK_DIFFERENCE: return argument == 0;
    case CMD_BASIC_MODEL: return file_commands.file_preset;
    default: return 0;
  }
}

int HandleWorkpieceCommand(WindowId window, int32_t command, int64_t argument, int64_t* result) {
  if (command != CMD_OFFSET_WORK && command != CMD_ROTATE_MIRROR_WORK && command != CMD_MOVE_WORK &&
      command != CMD_WORK_MERGE && command != CMD_WORK_DIFFERENCE && command != CMD_BASIC_MODEL)
    return 0;
  // Without a preset path the basic-model command is the dialog's.
  if (command == CMD_BASIC_MODEL && !IsWorkpieceCommandAvailable(command, argument)) return 0;
  *result = 0;
  if (command == CMD_BASIC_MODEL) {
    *result = BasicModelCommand(window);
    return 1;
  }
  if (!IsWorkpieceCommandAvailable(command, argument) || work_state == WORK_NONE || !grid_heights) return 1;
  if (command == CMD_OFFSET_WORK) {
    *result = OffsetCommand(window, argument);
  } else if (command == CMD_WORK_MERGE) {
    *result = MergeCommand(window, argument);
  } else if (command == CMD_WORK_DIFFERENCE) {
    *result = DifferenceCommand(window);
  } else if (command == CMD_ROTATE_MIRROR_WORK) {
    rotate_mirror_mode = static_cast<int32_t>(argument);
    DropBasicModel();
    SaveUndoSnapshot();
    *result = RotateMirrorWorkpiece();
  } else {
    move_mode = static_cast<int32_t>(argument);
    // The command line's three numbers are the shift for S, the new minimum
    // corner and floor for O.
    for (int k = 0; k < 3; ++k) (move_mode == 1 ? move_shift : move_position)[k] = command_line.move_shift[k];
    DropBasicModel();
    SaveUndoSnapshot();
    *result = MoveWorkpiece();
  }
  return 1;
}

int IsGridChangingCommand(int32_t command) {
  switch (command) {
    case 32772:  // work definitions
    case 32784:  // loads
    case 32785:
    case 32850:
    case 32787:
    case CMD_OFFSET_WORK:
    case 32789:  // paint
    case 32790:
    case 32817:  // XYZ cut
    case 32820:
    case 32822:
    case CMD_ROTATE_MIRROR_WORK:
    case CMD_MOVE_WORK:
    case 32893:  // difference and merge
    case 32895:
    case 32896:  // thin out
      return 1;
    default:
      // Runs (32774-32778, 32831, fast and plug-in runs) and the
      // modification plug-ins.
      return (command >= 32774 && command <= 32778) || command == 32831 || (command >= 32881 && command <= 32882) ||
             (command >= 32910 && command <= 32943);
  }
}
