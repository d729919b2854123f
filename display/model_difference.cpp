// Difference lines between the work and the basic model, drawn over the
// shaded work. Only the drawn nodes are visited, so the cost follows the
// display step, not the grid size.
#include "display/model_difference.h"

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_view.h"
#include "display/gdi_objects.h"
#include "display/row_boxes.h"
#include "display/view_camera.h"
#include "workpiece/models.h"

namespace {

// Both the walk and the draw test this: a count of 0 from the walk could also mean that model and
// work agree, so the draw needs its own answer.
int ModelReady() {
  return work_state != WORK_NONE && grid_heights != nullptr && grid_coords != nullptr && grid_nx > 0 && grid_ny > 0 &&
         BasicModelHeld();
}

// The visitor for drawing; context must be the Surface that DrawModelDifferenceLines hands through
// the walk.
void DrawOne(void* context, const DifferenceSegment& s) {
  Surface* target = static_cast<Surface*>(context);
  const RasterPen& pen = s.pen == DIFFERENCE_PEN_MINUS ? gdi_objects.minus_pen.pen : gdi_objects.plus_pen.pen;
  // DrawLine leaves out its end point, so the pixel at the work height stays unpainted.
  DrawLine(*target, pen, s.from, s.to);
}

}  // namespace

int32_t WalkModelDifferenceSegments(int32_t side, DifferenceSegmentVisitor visit, void* context) {
  if (!ModelReady()) return 0;
  const ViewState& v = view_state;
  int32_t count = 0;
  for (int32_t r = 0; r <= v.last_row_index; ++r) {
    const int32_t j = DrawnRowNodeIndex(r);
    // Both ends of the visible range are inclusive.
    if (j < v.visible_rows[0] || j > v.visible_rows[1]) continue;
    for (int32_t c = 0; c <= v.last_column_index; ++c) {
      const int32_t i = DrawnColumnNodeIndex(c);
      if (i < v.visible_columns[0] || i > v.visible_columns[1]) continue;
      // Heights are stored row by row; widening j first keeps the product from overflowing 32 bits
      // on a large grid.
      const int64_t k = i + int64_t{j} * grid_nx;
      const float model = basic_model_heights[k];
      if (!HasModelSurface(model)) continue;
      const float work = grid_heights[k];
      DifferenceSegment s;
      // The side values are ordered so one compare serves two cases: -1 and 0 pass here, 0 and 1
      // pass below. With model 5 and work 3, side 0 gives a minus line and side 1 falls through to
      // the continue. Equal heights give no line.
      if (model > work && side < DIFFERENCE_STOCK_LEFT) {
        s.pen = DIFFERENCE_PEN_MINUS;
      } else if (model < work && side >= DIFFERENCE_BOTH) {
        s.pen = DIFFERENCE_PEN_PLUS;
      } else {
        continue;
      }
      s.i = i;
      s.j = j;
      ProjectPointInt(grid_coords[i], grid_coords[j], model, &s.from.x, &s.from.y);
      ProjectPointInt(grid_coords[i], grid_coords[j], work, &s.to.x, &s.to.y);
      // A null visitor is allowed and just counts the lines.
      if (visit) visit(context, s);
      ++count;
    }
  }
  return count;
}

int32_t DrawModelDifferenceLines(Surface* target, int32_t side) {
  if (command_line.batch_no_display || !target || !ModelReady()) return 0;
  const ScreenRect& clip = view_state.clip_region;
  SetSurfaceClip(*target, RasterRect{clip.left, clip.top, clip.right, clip.bottom});
  WalkModelDifferenceSegments(side, DrawOne, target);
  // This opens the clip to the whole surface; a clip the caller had set before is not restored.
  ResetSurfaceClip(*target);
  return 1;
}

// On a return of 0, *side is left untouched.
int32_t DifferenceSideOfDisplay(int32_t difference_display, int32_t* side) {
  switch (difference_display) {
    case 1: *side = DIFFERENCE_BOTH; return 1;
    case 2: *side = DIFFERENCE_STOCK_LEFT; return 1;
    case 3: *side = DIFFERENCE_OVER_CUT; return 1;
    default: return 0;
  }
}
