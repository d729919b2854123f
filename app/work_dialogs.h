// The work-definition and workpiece-operation dialogs: block by two corners
// (148) or against the work origin (275), reversed (159) and swung (235)
// loads, offset (201), XYZ cut (216), pen peel (219), removed volume (220),
// rotate/mirror (223), move (224), difference paint (271), emphasis (272),
// merge (273) and thinning (274). Each procedure only shows values and, on
// OK, writes them back; the command that opens it then acts. Each opener
// runs its dialog modally over `owner` (the main window) and returns 1 when
// the state was stored (219: the choice).
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_core.h"

enum WorkDialogId : int32_t {
  WORK_BY_TWO_POINTS_DIALOG = 148,
  REVERSE_DIALOG = 159,
  OFFSET_WORK_DIALOG = 201,
  XYZ_CUT_DIALOG = 216,
  CLEAR_PEN_COLOUR_DIALOG = 219,
  REMOVED_VOLUME_DIALOG = 220,
  ROTATE_MIRROR_DIALOG = 223,
  MOVE_WORK_DIALOG = 224,
  SWING_DIALOG = 235,
  DIFFERENCE_PAINT_DIALOG = 271,
  EMPHASIS_DIALOG = 272,
  MERGE_DIALOG = 273,
  THINNING_DIALOG = 274,
  WORK_BY_ORIGIN_DIALOG = 275,
};

// Parameters the dialogs choose for the workpiece commands.
extern int32_t emphasis_pen;       // 1-7 a pen, 99 the paint
extern double emphasis_width;      // mm
extern int32_t clear_pen_choice;   // 1-7 a pen, 8 all
extern int32_t merge_mode;         // 1 the higher surface wins, -1 the lower

int64_t HandleWorkByTwoPointsDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleWorkByOriginDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
// lparam: the load format the file command decided so far.
int64_t HandleReverseDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleSwingDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleOffsetWorkDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleXyzCutDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleClearPenColourDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleRemovedVolumeDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleRotateMirrorDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleMoveWorkDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleDifferencePaintDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleEmphasisDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleMergeDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleThinningDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);

int RunWorkByTwoPointsDialog(WindowId owner);
int RunWorkByOriginDialog(WindowId owner);
// `load_format`: file_commands.load_format as the load command holds it when
// it asks (a filter index or 1 for a DMF name).
int RunReverseDialog(WindowId owner, int32_t load_format);
int RunSwingDialog(WindowId owner, int32_t load_format);
int RunOffsetWorkDialog(WindowId owner);
int RunXyzCutDialog(WindowId owner);
// 1-7 a pen, 8 all (also left in clear_pen_choice), 0 Cancel.
int32_t RunClearPenColourDialog(WindowId owner);
// Shows volume_difference (after ComputeVolumeDifference).
int RunRemovedVolumeDialog(WindowId owner);
int RunRotateMirrorDialog(WindowId owner);
int RunMoveWorkDialog(WindowId owner);
int RunDifferencePaintDialog(WindowId owner);
int RunEmphasisDialog(WindowId owner);
int RunMergeDialog(WindowId owner);
int RunThinningDialog(WindowId owner);

// "It cannot enlarge." with the caption "KIRUTA2000", owned by `owner`.
void ShowCannotEnlargeMessage(WindowId owner);

// What the thinning dialog shows for a count `a`: the node counts after the
// thinning and the DMF and DME sizes in bytes (64 bits: large grids pass
// 2^31), from the grid, the stored end conditions and dmf_save_level.
struct ThinningEstimate {
  int64_t nodes_x = 0, nodes_y = 0;
  int64_t dmf_bytes = 0, dme_bytes = 0;
};
ThinningEstimate EstimateThinning(int32_t count);
// The removed-volume text of item 1036 in the current language and unit.
std::string RemovedVolumeText(double volume_mm3);
