// The window side of the welding, grinder and sandpaper hand tools.
#include "display/hand_tools.h"

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "cutting/sweep_kernel.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "platform/backend.h"
#include "workpiece/hand_tools.h"
#include "workpiece/work_grid.h"

namespace {

void PlayHandToolSound(const char* file_name, uint32_t flags) {
  if (settings.sound_on && display_hooks.play_sound_file) display_hooks.play_sound_file(file_name, flags);
}

void CallWindowHook(void (*hook)(WindowId), WindowId window) {
  if (hook) hook(window);
}

// A worked node moves on the screen: its cached point follows, and the
// touched rectangle takes its new place (and its old one where it was drawn).
void ReprojectWorkedNode(int32_t i, int32_t j, float) {
  const int32_t at = GridIndex(i, j);
  ProjectNodeToScreen(i, j, at, grid_heights[at]);
}

int32_t ToolPen(int32_t tool) {
  if (tool == HAND_WELDING) return settings.welding_pen;
  if (tool == HAND_GRINDER) return settings.grinder_pen;
  return settings.paper_pen;
}

// The stroke goes on while the last logged point keeps its flag.
int StrokeContinues() {
  const PickedPoints& pp = picked_points;
  return pp.flags && pp.count > 0 && pp.flags[pp.count - 1] == 1 && last_picked_cell >= 0 &&
         last_picked_cell < grid_cells;
}

}  // namespace

int32_t ApplyHandToolAlongPath(WindowId window, int32_t tool, float a, float width, ScreenPoint cursor) {
  if (work_state == WORK_NONE || !grid_heights || a == 0.0f) return 0;
  if (tool != HAND_WELDING && tool != HAND_GRINDER && tool != HAND_PAPER) return 0;
  int ci = -1, cj = 0;
  if (!PickGridCellAtCursor(cursor, &ci, &cj)) {
    PickedPoints& pp = picked_points;
    if (pp.flags && pp.count > 0) pp.flags[pp.count - 1] = 0;
    return 0;
  }
  if (GridIndex(ci, cj) == last_picked_cell) return 0;

  // Welding and paper work the cursor node; the grinder walks on from the
  // node it stopped at, so a fast stroke leaves no gaps.
  int32_t i0 = ci, j0 = cj, steps = 1;
  if (tool == HAND_GRINDER && StrokeContinues()) {
    i0 = last_picked_cell % grid_nx;
    j0 = last_picked_cell / grid_nx;
    steps = HandToolPathSteps(i0, j0, ci, cj);
  }

  // One device context for the whole call: each step's region goes out
  // with it.
  const int has_dc = window != NO_WINDOW && AcquireMainDc(window) != nullptr;
  const float depth = -a;
  const int32_t pen = ToolPen(tool);
  int32_t worked = 0, logged = 0, last_i = ci, last_j = cj;
  for (int32_t k = 1; k <= steps; ++k) {
    int32_t i, j;
    HandToolPathNode(i0, j0, ci, cj, k, steps, &i, &j);
    if (tool == HAND_WELDING) {
      cut_sound_state = CUT_SOUND_INTERFERENCE;  // the fresh weld glows red
      PlayHandToolSound("welding.wav", SOUND_ASYNC);
    } else if (tool == HAND_PAPER) {
      PlayHandToolSound("paper.wav", SOUND_ASYNC);
    } else {
      if (GrinderSkipsNode(i, j, depth)) continue;
      if (worked == 0) {
        PlayHandToolSound("grinder2.wav", SOUND_ASYNC | SOUND_LOOP);
        SetCursorShape(CursorShapeForResource(GRINDER_CURSOR_RESOURCE));
      }
    }
    if (LogHandToolPoint(tool, i, j, a) >= 0) logged = 1;
    ResetDirtyRect();
    float highest = 0.0f;
    const int32_t changed = WorkHandToolSquare(tool, i, j, a, width, pen, ReprojectWorkedNode, &highest);
    if (changed && display_hooks.enable_menu_item) display_hooks.enable_menu_item(HAND_TOOL_MENU_ITEM);
    ++worked;
    last_i = i;
    last_j = j;
    RedrawWorkpieceRegion(&back_buffer, 0);
    // The highest welded node, not the last one: a top below the weld
    // would let later moves over it pass as air.
    if (tool == HAND_WELDING && changed && highest > stock_top_corner[2]) {
      stock_top_corner[2] = highest;
      CallWindowHook(display_hooks.draw_work_extent_status, window);
    }
  }
  if (worked && logged) {
    CommitHandToolPoint(last_i, last_j);
    CallWindowHook(display_hooks.draw_picked_point_status, window);
  }
  if (has_dc) ReleaseMainDc(window);
  cut_sound_state = 0;
  return worked;
}
