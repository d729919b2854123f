// The workpiece commands: dialog (or the batch driver's lParam), undo
// snapshot, edit, redraw and sound, in that order for each.
#include "app/workpiece_commands.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/file_dialogs.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/settings.h"
#include "app/work_dialogs.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/tool_profile.h"
#include "display/main_paint.h"
#include "display/raster.h"
#include "display/status_panel.h"
#include "display/view_camera.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "platform/progress.h"
#include "workpiece/grid_edits.h"
#include "workpiece/model_marks.h"
#include "workpiece/models.h"
#include "workpiece/offset.h"
#include "workpiece/work_grid.h"


namespace {

bool NoDisplay() { return command_line.batch_no_display != 0; }
// The state alone is not enough: the painting and peeling loops index grid_attributes up to
// grid_cells, so both arrays and a positive cell count are asked for as well.
bool WorkHeld() { return work_state != WORK_NONE && grid_heights && grid_attributes && grid_cells > 0; }
bool SoundOn() { return settings.sound_on && !NoDisplay(); }

void WaitCursor() {
  if (!NoDisplay()) SetCursorShape(CURSOR_WAIT);
}
void ArrowCursor() {
  if (!NoDisplay()) SetCursorShape(CURSOR_ARROW);
}

// Does nothing while there is no main menu, so callers need not test for one.
void GreyMenuItem(int32_t id, int grey) {
  if (main_menu != NO_MENU) GreyMenuItemById(main_menu, id, grey);
}

// The working sound's end: stopped, a short pause, the closing sound.
void CloseSound(const char* closing) {
  // A surface's working sound is started with SOUND_LOOP and would not end by itself, so it is
  // stopped before the closing sound. The pause holds the calling thread for 200 ms; the closing
  // sound then plays on after the return.
  StopSounds();
  SleepMs(200);
  PlaySoundFile(closing, SOUND_ASYNC);
}

void Redraw(WindowId window) {
  if (window != NO_WINDOW) RepaintMainWindow(window);
}

// The tens digit gives the direction and the units digit the variant: 1 the whole work, 2 the
// painted nodes, 3 the painted nodes with spread. 13 is left out, as the Z offset has no spread
// variant.
int IsOffsetMode(int64_t mode) {
  return mode == 1 || mode == 2 || mode == 3 || mode == 11 || mode == 12 || mode == 21 || mode == 22 || mode == 23;
}

// ---- 32787, 32901: a new block ------------------------------------------------------

constexpr TextPair kReversedBox[3] = {
    {"The maximum and the minimum of X value are reversed.", "X値の最大最小が逆転しています"},
    {"The maximum and the minimum of Y value are reversed.", "Y値の最大最小が逆転しています"},
    {"The maximum and the minimum of Z value are reversed.", "Z値の最大最小が逆転しています"},
};
constexpr TextPair kKirutaCaption = {"KIRUTA2000", "KIRUTA2000"};

void DrawWorkCaption(WindowId window) {
  if (!NoDisplay() && window != NO_WINDOW) DrawPanelButton(window, PANEL_WORK_TITLE, STATUS_CELL_RAISED);
}

// Pitch, node area and tool for the box in work_box_min/max.
void ChoosePitchForBlock() {
  // Needs work_box_min and work_box_max set beforehand. The wait cursor stays on until
  // ShowNewBlock, or the failure branch of AllocateBlock, puts the arrow back.
  WaitCursor();
  EnableWorkpieceMenus(main_menu);
  ChooseGridPitch();
  // The node area and the tool both depend on the pitch just chosen, and so do the node counts,
  // which callers work out only after this returns.
  grid_node_area = grid_pitch * grid_pitch;
  SelectTool(current_tool_no, 0, grid_pitch);
}

// Any mode other than 1 and 2 is written to the settings as BOX-TOP.
const char* ControlPointModeName(int32_t mode) { return mode == 1 ? "CURRENT" : mode == 2 ? "SPECIFY" : "BOX-TOP"; }

// Allocation and fill of the block laid out in grid_* and stock_top_corner;
// then the new control point. 0 when the grid could not be had (reported).
int AllocateBlock(WindowId window) {
  // Unlike DropBasicModel, this keeps settings.basic_model_path, so DifferenceCommand can load the
  // model again over the new grid.
  file_commands.difference_display = 0;
  // The basic model's heights were laid over the old grid.
  FreeBasicModelHeights();
  RefreshGridDerivedValues();
  // Written as !(pitch > 0) so that NaN fails too; isfinite then stops infinity. With a bad pitch
  // the allocation is not even tried, and both cases end in the same memory message.
  if (!(grid_pitch > 0) || !std::isfinite(grid_pitch) || !AllocWorkGrid(1)) {
    ArrowCursor();
    ShowMessageText(WORK_MEMORY_OVER_TEXT, WORK_MEMORY_OVER_CAPTION, BOX_OK | BOX_TOPMOST);
    DrawWorkCaption(window);
    // The hook is optional and may be unset.
    if (file_command_hooks.clear_drawing_area) file_command_hooks.clear_drawing_area();
    return 0;
  }
  StartFreshBlock();
  PlaceNewBlockControlPoint(settings.new_control_point_mode, settings.specified_point);
  WriteSettingsKey("Define", "NEW CONTROL POINT", ControlPointModeName(settings.new_control_point_mode));
  file_commands.work_file_path.clear();
  // Has to follow PlaceNewBlockControlPoint, so that the stop position starts at the new control
  // point and not at the one of the previous work.
  for (int k = 0; k < 3; ++k) stop_position[k] = control_point[k];
  return 1;
}

void ShowNewBlock(WindowId window) {
  // The view is turned first and fitted next, so the one repaint that follows already shows the
  // block at its final angle and scale.
  UpdateViewRotation();
  ZoomToFit();
  Redraw(window);
  ArrowCursor();
  if (SoundOn()) PlaySoundFile("workset.wav", SOUND_ASYNC);
}

int64_t DefineByTwoPoints(WindowId window) {
  int64_t done = 0;
  if (RunWorkByTwoPointsDialog(window)) {
    int reversed = -1;
    // Stops at the first bad axis, so one message appears even when several are wrong. Equal
    // corners are refused as well: X from 0 to 0 gives reversed = 0 and the X text.
    for (int k = 0; k < 3 && reversed < 0; ++k)
      if (!(work_box_max[k] > work_box_min[k])) reversed = k;
    if (reversed >= 0) {
      ShowMessage(kReversedBox[reversed], kKirutaCaption, BOX_OK | BOX_TOPMOST);
    } else {
      ChoosePitchForBlock();
      grid_nx = GridNodeCount(work_box_max[0] - work_box_min[0], grid_pitch);
      grid_ny = GridNodeCount(work_box_max[1] - work_box_min[1], grid_pitch);
      for (int k = 0; k < 3; ++k) grid_origin[k] = work_box_min[k];
      // The far corner is laid on the last node, since the typed length need not be a multiple of
      // the pitch. With origin 0, pitch 0.5 and 201 nodes it becomes 0 + 200 * 0.5 = 100. The box
      // gets the same value, so it agrees with the grid; Z has no nodes and keeps the typed top.
      stock_top_corner[0] = work_box_max[0] = grid_origin[0] + (grid_nx - 1) * grid_pitch;
      stock_top_corner[1] = work_box_max[1] = grid_origin[1] + (grid_ny - 1) * grid_pitch;
      stock_top_corner[2] = work_box_max[2];
      if (AllocateBlock(window)) {
        // Done only once the block exists. DefineByOrigin does not reset the offset, because it
        // places its block by the work offsets.
        ResetWorkOffset();
        ShowNewBlock(window);
        if (main_menu != NO_MENU) UpdateMenuChecks(main_menu);
        done = 1;
      } else {
        // AllocateBlock has already shown the message, restored the cursor and drawn the caption,
        // so the drawing below is skipped.
        return 0;
      }
    }
  }
  DrawWorkCaption(window);
  return done;
}

int64_t DefineByOrigin(WindowId window) {
  if (!RunWorkByOriginDialog(window)) return 0;
  const double* size = settings.initial_block_size;
  const double(&margins)[3][2] = settings.initial_block_margins;
  double origin[3];
  for (int a = 0; a < 3; ++a) {
    const int32_t side = settings.initial_block_side[a];
    // A negative side puts the part's minimum at the origin, 0 its middle and a positive one its
    // maximum. With size 100, side 0, margins 2 and 3 and no offsets, place is -50, the block
    // starts at -52 and ends at -52 + 2 + 100 + 3 = 53.
    double place = side < 0 ? 0.0 : side == 0 ? -size[a] / 2 : -size[a];
    place += controller_definition.work_offsets[0][a];
    const int32_t active = nc_modal.work_offset_index;
    // Entry 0 applies to every block and the active entry is added on top. Index 0 is kept out by
    // the range test, as it would count entry 0 twice, and an index past the table is not read.
    if (active >= 1 && active < CTL_WORK_OFFSET_ENTRIES) place += controller_definition.work_offsets[active][a];
    origin[a] = place - margins[a][0];
  }
  // The box the pitch is chosen for is the block's own, margins included.
  for (int a = 0; a < 3; ++a) {
    work_box_min[a] = origin[a];
    work_box_max[a] = origin[a] + margins[a][0] + size[a] + margins[a][1];
  }
  ChoosePitchForBlock();
  grid_nx = GridNodeCount(size[0] + margins[0][0] + margins[0][1], grid_pitch);
  grid_ny = GridNodeCount(size[1] + margins[1][0] + margins[1][1], grid_pitch);
  for (int k = 0; k < 3; ++k) grid_origin[k] = origin[k];
  // The part stands on the lower margin and has the upper one above it.
  stock_top_corner[2] = origin[2] + margins[2][0] + size[2] + margins[2][1];
  // X and Y end on the last node, as in DefineByTwoPoints, so they may differ a little from the
  // box the pitch was chosen for.
  stock_top_corner[0] = grid_origin[0] + (grid_nx - 1) * grid_pitch;
  stock_top_corner[1] = grid_origin[1] + (grid_ny - 1) * grid_pitch;
  if (!AllocateBlock(window)) return 0;
  // Until here the box held the requested size; now it takes the corners the grid really has.
  // After a failed allocation it keeps the requested ones.
  for (int k = 0; k < 3; ++k) {
    work_box_min[k] = grid_origin[k];
    work_box_max[k] = stock_top_corner[k];
  }
  ShowNewBlock(window);
  return 1;
}

// ---- 32826, 32827: rotate or mirror, move ---------------------------------------------

int64_t RotateMirror(WindowId window, int64_t argument) {
  // A positive argument comes without a dialog: no cursor, message or repaint, and the result of
  // RotateMirrorWorkpiece goes back as it is. IsWorkpieceCommandAvailable has already limited the
  // mode to 1 to 5.
  if (argument > 0) {
    rotate_mirror_mode = static_cast<int32_t>(argument);
    // The basic model's heights belong to the grid as it lies now, so they go before the work is
    // turned. The snapshot must also come before the edit, or undo would hold the turned work.
    DropBasicModel();
    SaveUndoSnapshot();
    // Quarter turns exchange the counts and place the far corner themselves.
    return RotateMirrorWorkpiece();
  }
  if (!RunRotateMirrorDialog(window)) return 0;
  WaitCursor();
  DropBasicModel();
  SaveUndoSnapshot();
  // The rotation regrows the row tables itself and keeps the layers and the
  // snapshot, so the turned grid is not allocated again here.
  const int32_t rc = RotateMirrorWorkpiece();
  if (rc) {
    // Only these two modes fit the view anew; the others keep the present zoom and just move the
    // rotation centre.
    if (rotate_mirror_mode == 1 || rotate_mirror_mode == 3) {
      UpdateViewRotation();
      ZoomToFit();
    }
  } else {
    ArrowCursor();
    ShowMessageText(WORK_MEMORY_OVER_TEXT, WORK_MEMORY_OVER_CAPTION, BOX_OK | BOX_TOPMOST);
    return 0;
  }
  SetRotationCentreToWorkpiece();
  Redraw(window);
  ArrowCursor();
  return 1;
}

int64_t Move(WindowId window, int64_t argument) {
  if (argument > 0) {
    // Only 1 and 2 get this far. With argument 2 and the numbers 10, 0, 5, move_position becomes
    // (10, 0, 5) and move_shift keeps its old values.
    move_mode = static_cast<int32_t>(argument);
    // The command line's three numbers are the shift for S, the new minimum
    // corner and floor for O.
    for (int k = 0; k < 3; ++k) (move_mode == 1 ? move_shift : move_position)[k] = command_line.move_shift[k];
    DropBasicModel();
    SaveUndoSnapshot();
    return MoveWorkpiece();
  }
  if (!RunMoveWorkDialog(window)) return 0;
  WaitCursor();
  DropBasicModel();
  SaveUndoSnapshot();
  // The result is kept aside, since the second snapshot and the repaint still come before the
  // return.
  const int32_t rc = MoveWorkpiece();
  // Undo keeps the moved work: the snapshot is taken again.
  SaveUndoSnapshot();
  Redraw(window);
  ArrowCursor();
  return rc;
}

// ---- 32788: offset --------------------------------------------------------------------

// After an offset: the view re-centred and repainted, with the build-up or
// grinding sound over the repaint and its closing sound after it. A block
// plays the sound to its end first; a surface takes longer to paint, so the
// sound loops while it does.
void ShowOffsetResult(WindowId window, int was_block, double d) {
  // The rotation centre follows the changed work even without a display; sounds and repaint are
  // left out then.
  SetRotationCentreToWorkpiece();
  if (NoDisplay()) return;
  const int sound = settings.sound_on;
  // Zero does not reach this choice, because OffsetCommand returns early for it; a positive offset
  // builds up and a negative one grinds.
  const char* working = d > 0 ? "welding.wav" : "grinder2.wav";
  if (sound) PlaySoundFile(working, was_block ? SOUND_WAIT : SOUND_ASYNC | SOUND_LOOP);
  RepaintMainWindow(window);
  if (!sound) return;
  CloseSound(d > 0 ? "weldoku.wav" : "grindoff.wav");
}

int64_t OffsetCommand(WindowId window, int64_t mode) {
  if (mode > 0) {
    // Other values keep the settings.
    if (IsOffsetMode(mode)) {
      // For example, 12 gives OFFSET_Z with variant 2, painted nodes without spread; 23 gives
      // OFFSET_HORIZONTAL with variant 3, painted nodes with spread; 1 gives OFFSET_NORMAL over
      // the whole work.
      offset_direction = mode >= 20 ? OFFSET_HORIZONTAL : mode >= 10 ? OFFSET_Z : OFFSET_NORMAL;
      const int64_t variant = mode % 10;
      offset_painted_only = variant >= 2;
      offset_spread = variant == 3;
    }
  } else if (!RunOffsetWorkDialog(window)) {
    return 0;
  }
  const double d = settings.offset_value;
  // Both refusals come before the snapshot, so an offset that does nothing does not replace the
  // undo state.
  if (d == 0) return 0;
  if (work_state != WORK_SURFACE && offset_direction == OFFSET_HORIZONTAL) return 0;
  WaitCursor();
  SaveUndoSnapshot();
  // Read before the offset runs, so the choice of routine and of sound both go by the state the
  // work had on entry.
  const int was_block = work_state == WORK_BLOCK;
  int32_t rc;
  // A block takes the Z routines even when the direction is OFFSET_NORMAL. This branch shows no
  // progress; offset_spread plays no part in it.
  if (was_block || offset_direction == OFFSET_Z) {
    rc = offset_painted_only ? OffsetPaintedZ() : OffsetWorkpieceZ();
  } else {
    // The total depends on the routine: grid_nx for the painted ones, grid_cells for the whole
    // work. A change to how a routine reports its steps must be matched here.
    if (settings.show_progress)
      BeginProgress(window, PROGRESS_COUNT, offset_painted_only ? grid_nx : grid_cells, "", "オフセット中", "Offset");
    if (offset_painted_only) rc = offset_spread ? OffsetPaintedSpread() : OffsetPainted();
    else rc = OffsetWorkpiece(d);
    if (settings.show_progress) EndProgress();
  }
  // An offset stopped by Esc has still changed the nodes it reached.
  ShowOffsetResult(window, was_block, d);
  ArrowCursor();
  return rc;
}

// ---- 32817: XYZ cut -------------------------------------------------------------------

int64_t XyzCut(WindowId window) {
  if (!RunXyzCutDialog(window)) return 0;
  // A millionth of a pitch absorbs rounding in the window's corners. With a pitch of 0.5 the
  // tolerance is 5e-7, so a left edge 1e-7 inside the work does not count as a crop.
  const double tolerance = grid_pitch * 1e-6;
  const bool crop = crop_window[0] > grid_origin[0] + tolerance || crop_window[2] > grid_origin[1] + tolerance ||
                    crop_window[1] < stock_top_corner[0] - tolerance ||
                    crop_window[3] < stock_top_corner[1] - tolerance;
  // Narrowed to float for the comparisons below: a double such as 10.1 differs from its own float
  // form, so an equality test against the unrounded corner could miss.
  const float top = static_cast<float>(stock_top_corner[2]);
  // A cut level exactly at the top matters only together with cut_to_bottom. A lower limit that
  // differs from the work's floor counts as a cut on its own.
  const bool cut = cut_z_value < top || (cut_z_value == top && cut_to_bottom) ||
                   cut_z_min != static_cast<float>(grid_origin[2]);
  // Nothing would change, so the command ends before the snapshot and the earlier undo state
  // stays.
  if (!crop && !cut) return 0;
  WaitCursor();
  SaveUndoSnapshot();
  int32_t rc;
  if (crop) {
    const int32_t nx = grid_nx, ny = grid_ny;
    const double x0 = grid_origin[0], y0 = grid_origin[1];
    // crop_window holds minimum X, maximum X, minimum Y, maximum Y, while the call takes both
    // minimums and then both maximums; hence the order 0, 2, 1, 3.
    rc = CropWorkpiece(crop_window[0], crop_window[2], crop_window[1], crop_window[3]);
    // The basic model stays usable as long as counts and origin are the same, so it is dropped
    // only when one of them has really changed.
    if (grid_nx != nx || grid_ny != ny || grid_origin[0] != x0 || grid_origin[1] != y0) DropBasicModel();
    ComputeDisplayStep(1);
  } else {
    rc = CutWorkpieceZ();
  }
  if (!NoDisplay()) {
    ProjectGridToScreen();
    rerender_pending = 1;
    if (settings.sound_on) PlaySoundFile("grinder2.wav", SOUND_WAIT);
    if (window != NO_WINDOW) {
      InvalidateWindow(window);
      // Forces the paint to happen now. Invalidating alone would leave it for later, and the
      // closing sound would come before the new picture.
      UpdateWindowNow(window);
    }
    if (settings.sound_on) CloseSound("grindoff.wav");
  }
  ArrowCursor();
  return rc;
}

// ---- 32896: thinning ------------------------------------------------------------------

int64_t ThinOut(WindowId window) {
  if (!RunThinningDialog(window)) return 0;
  SaveUndoSnapshot();
  // ThinGrid's result is not used; whether the grid was reshaped is found by comparing the counts
  // and the pitch with these. If all are equal, the basic model is kept.
  const int32_t nx = grid_nx, ny = grid_ny;
  const double pitch = grid_pitch;
  ThinGrid();
  FinishGridReshape(window, grid_nx != nx || grid_ny != ny || grid_pitch != pitch);
  return 1;
}

// ---- 32789, 32790, 32820, 32894: paint and peel ----------------------------------------

void RedrawWithSounds(WindowId window, const char* first, const char* working, const char* closing) {
  rerender_pending = 1;
  const int block = work_state == WORK_BLOCK;
  // Tests sound_on alone, so callers must rule out a run without display first, as PaintAll does.
  // A block's sound plays to its end before the repaint; a surface's loops until CloseSound stops
  // it.
  if (settings.sound_on) {
    if (first) PlaySoundFile(first, SOUND_WAIT);
    PlaySoundFile(working, block ? SOUND_WAIT : SOUND_ASYNC | SOUND_LOOP);
  }
  Redraw(window);
  if (settings.sound_on) CloseSound(closing);
}

int64_t PaintAll(WindowId window, int paint) {
  surface_state = paint ? 1 : 0;
  WaitCursor();
  for (int64_t i = 0; i < grid_cells; ++i) {
    // Paint is bit 0 and the other bits are left alone, so pen colours survive: 0x06 becomes 0x07
    // when painted and 0x06 again when peeled.
    if (paint) grid_attributes[i] |= 0x01;
    else grid_attributes[i] &= static_cast<uint8_t>(~0x01);
  }
  if (!NoDisplay()) {
    if (paint) RedrawWithSounds(window, nullptr, "hake.wav", "kanoku.wav");
    else RedrawWithSounds(window, "hera1.wav", "hera2.wav", "heraoku.wav");
    ArrowCursor();
  }
  return 1;
}

int64_t PeelPen(WindowId window, int64_t argument) {
  int32_t choice;
  if (NoDisplay()) {
    choice = static_cast<int32_t>(argument);
  } else {
    choice = RunClearPenColourDialog(window);
  }
  // Also catches Cancel in the dialog, which gives 0.
  if (choice < 1 || choice > 8) return 0;
  WaitCursor();
  // The pen number sits in bits 1 to 3. Pen 3 gives 0x06, so an attribute of 0x07 matches and
  // becomes 0x01, its paint bit kept. Choice 8 gives 0x10, which no value masked with 0x0E can
  // equal, so the loop tests for 8 separately.
  const uint8_t pen = static_cast<uint8_t>(choice << 1);
  for (int64_t i = 0; i < grid_cells; ++i) {
    uint8_t& a = grid_attributes[i];
    if (choice == 8 || (a & 0x0E) == pen) a &= static_cast<uint8_t>(~0x0E);
  }
  Redraw(window);
  ArrowCursor();
  return 1;
}

int64_t Emphasis(WindowId window, int64_t argument) {
  if (NoDisplay()) {
    // Only the pen comes from the argument; emphasis_width keeps the value it has.
    emphasis_pen = static_cast<int32_t>(argument);
  } else if (!RunEmphasisDialog(window)) {
    return 0;
  }
  // Checks both the argument and the dialog's choice, and does so before the snapshot and before
  // any node is marked.
  if (!((emphasis_pen >= 1 && emphasis_pen <= 7) || emphasis_pen == SPREAD_PAINT_MARK)) return 0;
  WaitCursor();
  SaveUndoSnapshot();
  SpreadColourMarks(emphasis_pen, emphasis_width);
  Redraw(window);
  ArrowCursor();
  return 1;
}

// ---- 32822, 32851, 32893, 32895: volume and models --------------------------------------

int64_t RemovedVolume(WindowId window) {
  // Must run before the dialog, which shows the volume computed here. Without a display the
  // computation is all the command does.
  ComputeVolumeDifference();
  if (!NoDisplay()) RunRemovedVolumeDialog(window);
  return 1;
}

// Merge: lParam 1 higher, -1 lower surface, with the model named by "-XAH/L";
// 0 the open dialog and the merge dialog.
int64_t MergeCommand(WindowId window, int64_t side) {
  // Raised only while the open dialog and the load run, and lowered on every way out, so that it
  // does not stay set for a later load.
  merge_load = 1;
  if (side == 0) {
    // A copy, so that Cancel in either dialog leaves the stored merge path as it was. The merge
    // dialog appears only after a file has been chosen.
    std::string path = file_commands.merge_model_path;
    if (!ShowOpenFileDialog(window, OPEN_WORKPIECE, &settings.dmf_dir, &path) || !RunMergeDialog(window)) {
      merge_load = 0;
      return 0;
    }
    file_commands.merge_model_path = path;
  }
  const int32_t ok = LoadModelFile(window, file_commands.merge_model_path);
  merge_load = 0;
  if (!ok) return 0;
  // Taken after the load, so a file that cannot be read does not cost the user the earlier undo
  // state.
  SaveUndoSnapshot();
  MergeModelIntoWork(side != 0 ? static_cast<int32_t>(side) : merge_mode);
  // The merge model is needed for this one edit only; its heights are released as soon as they are
  // merged.
  FreeMergeModelHeights();
  if (side == 0) Redraw(window);
  return 1;
}

// Difference paint with the settings (dialog 271, or "-XD" and no display),
// the basic model from "-K" or the settings, loaded when not yet held.
int64_t DifferenceCommand(WindowId window) {
  if (!command_line.batch_difference && !NoDisplay() && !RunDifferencePaintDialog(window)) return 0;
  if (!BasicModelHeld()) {
    if (settings.basic_model_path.empty()) return 0;
    if (!LoadModelFile(window, settings.basic_model_path)) return 0;
  }
  WaitCursor();
  // One flag for each node, all zero at first. MarkModelDeviation gets them to fill and
  // SpreadDeviationMarks reads them afterwards, so the array has to outlive both calls.
  std::vector<int32_t> flags(static_cast<size_t>(grid_cells));
  SaveUndoSnapshot();
  // The normal direction offsets the whole model first, which takes a while.
  const bool progress = settings.show_progress && settings.difference_normal;
  if (progress) BeginProgress(window, PROGRESS_COUNT, grid_cells, "", "差分計算中", "Checking of Difference");
  const int32_t marked = MarkModelDeviation(flags.data());
  if (progress) EndProgress();
  ArrowCursor();
  // Despite its name, a nonzero value is not a count of success: it ends the command with 0,
  // without spreading or repaint.
  if (marked != 0) return 0;
  if (settings.difference_offset > 0)
    SpreadDeviationMarks(settings.difference_use_pen ? settings.difference_pen : SPREAD_PAINT_MARK,
                         settings.difference_offset, flags.data());
  if (!NoDisplay()) {
    view_only_repaint = 1;
    Redraw(window);
  }
  return 1;
}

// Basic model: the path preset by a drop or the command line, else the one
// the open dialog gives. The preset is used up whatever happens, so a later
// command shows its dialog again. A load that fails keeps the model held
// before and the path it came from.
int64_t BasicModelCommand(WindowId window) {
  const int preset = file_commands.file_preset;
  file_commands.file_preset = 0;
  if (!preset) {
    std::string path = settings.basic_model_path;
    // Set only around the open dialog and cleared whether or not a file was chosen.
    file_dialog_state.basis_load = 1;
    const int32_t chosen = ShowOpenFileDialog(window, OPEN_BASIS_MODEL, &settings.dmf_dir, &path);
    file_dialog_state.basis_load = 0;
    if (!chosen) return 0;
    settings.basic_model_path = path;
  }
  settings.basic_model_requested = 0;
  // With no workpiece the chosen path still stays in the settings, so DifferenceCommand can load
  // the model from it once there is a grid.
  if (work_state == WORK_NONE || !grid_heights || settings.basic_model_path.empty()) return 0;
  SetCursorShape(CURSOR_WAIT);
  const int32_t ok = LoadModelFile(window, settings.basic_model_path);
  SetCursorShape(CURSOR_ARROW);
  if (!ok) {
    // A preset or chosen path replaced the name of the model still held.
    settings.basic_model_path = BasicModelHeld() ? basic_model_source : std::string();
    return 0;
  }
  GreyMenuItem(CMD_WORK_DIFFERENCE, 0);
  // Repaints only when the difference is to be shown at all times and a difference display is
  // already on; otherwise the picture is left as it is.
  if (settings.difference_always && file_commands.difference_display >= 1 && !NoDisplay()) {
    view_only_repaint = 1;
    rerender_pending = 1;
    InvalidateWindow(window);
    UpdateWindowNow(window);
  }
  return 1;
}

// HandleWorkpieceCommand turns away whatever is not listed here, so a new command needs an entry
// here, in IsWorkpieceCommandAvailable and in one of the two dispatch switches.
bool IsOwnCommand(int32_t command) {
  switch (command) {
    case CMD_DEFINE_BY_TWO_POINTS:
    case CMD_OFFSET_WORK:
    case CMD_PAINT_ALL:
    case CMD_PEEL_PAINT:
    case CMD_XYZ_CUT:
    case CMD_PEEL_PEN:
    case CMD_REMOVED_VOLUME:
    case CMD_ROTATE_MIRROR_WORK:
    case CMD_MOVE_WORK:
    case CMD_BASIC_MODEL:
    case CMD_WORK_DIFFERENCE:
    case CMD_EMPHASIS:
    case CMD_WORK_MERGE:
    case CMD_THIN_OUT:
    case CMD_DEFINE_BY_ORIGIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

void DropBasicModel() {
  // Clearing the path matters as much as freeing the heights: DifferenceCommand would otherwise
  // load the model again from it. The menu item is greyed until BasicModelCommand loads another.
  settings.basic_model_path.clear();
  FreeBasicModelHeights();
  file_commands.difference_display = 0;
  command_line.batch_difference = 0;
  GreyMenuItem(CMD_WORK_DIFFERENCE, 1);
}

void FinishGridReshape(WindowId window, int reshaped) {
  if (reshaped) DropBasicModel();
  // Comes first after the reshape, so that the tool, display step and draw range below are worked
  // out from values that fit the new grid.
  RefreshGridDerivedValues();
  work_pitch_input = grid_pitch;
  SelectTool(current_tool_no, 1, grid_pitch);
  ComputeDisplayStep(1);
  ComputeDrawRange();
  SetWorkStateFromHeights(-999999.9);
  // A node watched on the old grid may lie elsewhere on the new one, or outside it.
  ClearWatchedNode();
  Redraw(window);
}

int IsWorkpieceCommandAvailable(int32_t command, int64_t argument) {
  // Argument 0 asks for the dialog, which needs a display. So CMD_MOVE_WORK with 0 is available on
  // screen but not in a run without display, while 1 and 2 are available in both and 3 in neither.
  const bool dialog = !NoDisplay() && argument == 0;
  switch (command) {
    // Other positive values keep the options set before.
    case CMD_OFFSET_WORK: return argument > 0 || dialog;
    case CMD_ROTATE_MIRROR_WORK: return (argument >= 1 && argument <= 5) || dialog;
    case CMD_MOVE_WORK: return argument == 1 || argument == 2 || dialog;
    case CMD_WORK_MERGE: return argument == 1 || argument == -1 || dialog;
    case CMD_WORK_DIFFERENCE: return argument == 0;
    // Without a display the open dialog cannot supply a name, so a preset path is required.
    case CMD_BASIC_MODEL: return file_commands.file_preset || !NoDisplay();
    case CMD_PEEL_PEN: return NoDisplay() ? argument >= 1 && argument <= 8 : 1;
    case CMD_EMPHASIS:
      return NoDisplay() ? (argument >= 1 && argument <= 7) || argument == SPREAD_PAINT_MARK : 1;
    case CMD_PAINT_ALL:
    case CMD_PEEL_PAINT:
    case CMD_REMOVED_VOLUME:
      return 1;
    // Dialog only.
    case CMD_DEFINE_BY_TWO_POINTS:
    case CMD_DEFINE_BY_ORIGIN:
    case CMD_XYZ_CUT:
    case CMD_THIN_OUT:
      return !NoDisplay();
    default: return 0;
  }
}

int HandleWorkpieceCommand(WindowId window, int32_t command, int64_t argument, int64_t* result) {
  // The return value tells whether the command belongs here, and *result how it went. 0 leaves
  // *result untouched; an unavailable command, or one lacking a workpiece, returns 1 with *result
  // 0.
  if (!IsOwnCommand(command)) return 0;
  *result = 0;
  if (!IsWorkpieceCommandAvailable(command, argument)) return 1;
  switch (command) {
    // These three run without a workpiece: two create one, and BasicModelCommand makes its own
    // check after taking the path.
    case CMD_DEFINE_BY_TWO_POINTS: *result = DefineByTwoPoints(window); return 1;
    case CMD_DEFINE_BY_ORIGIN: *result = DefineByOrigin(window); return 1;
    case CMD_BASIC_MODEL: *result = BasicModelCommand(window); return 1;
    default: break;
  }
  // The rest need a workpiece.
  if (!WorkHeld()) return 1;
  switch (command) {
    case CMD_OFFSET_WORK: *result = OffsetCommand(window, argument); break;
    case CMD_WORK_MERGE: *result = MergeCommand(window, argument); break;
    case CMD_WORK_DIFFERENCE: *result = DifferenceCommand(window); break;
    case CMD_ROTATE_MIRROR_WORK: *result = RotateMirror(window, argument); break;
    case CMD_MOVE_WORK: *result = Move(window, argument); break;
    case CMD_XYZ_CUT: *result = XyzCut(window); break;
    case CMD_THIN_OUT: *result = ThinOut(window); break;
    case CMD_PAINT_ALL: *result = PaintAll(window, 1); break;
    case CMD_PEEL_PAINT: *result = PaintAll(window, 0); break;
    case CMD_PEEL_PEN: *result = PeelPen(window, argument); break;
    case CMD_EMPHASIS: *result = Emphasis(window, argument); break;
    case CMD_REMOVED_VOLUME: *result = RemovedVolume(window); break;
    default: break;
  }
  return 1;
}

int IsGridChangingCommand(int32_t command) {
  switch (command) {
    case 32772:  // work definitions
    case 32784:  // loads
    case 32785:
    case 32850:
    case CMD_DEFINE_BY_TWO_POINTS:
    case CMD_DEFINE_BY_ORIGIN:
    case CMD_OFFSET_WORK:
    case CMD_PAINT_ALL:  // paint
    case CMD_PEEL_PAINT:
    case CMD_XYZ_CUT:
    case CMD_PEEL_PEN:
    case CMD_REMOVED_VOLUME:
    case CMD_ROTATE_MIRROR_WORK:
    case CMD_MOVE_WORK:
    case CMD_WORK_DIFFERENCE:  // difference, emphasis and merge
    case CMD_EMPHASIS:
    case CMD_WORK_MERGE:
    case CMD_THIN_OUT:
      return 1;
    default:
      // Runs (32774-32778, 32831, fast and plug-in runs) and the
      // modification plug-ins.
      return (command >= 32774 && command <= 32778) || command == 32831 || (command >= 32881 && command <= 32882) ||
             (command >= 32910 && command <= 32943);
  }
}
