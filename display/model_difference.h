// Difference lines between the work and the basic model: at each drawn node
// with model surface a vertical line from the model height to the work
// height, in the minus pen where the model lies above the work (over-cut)
// and in the plus pen where it lies below (stock left).
#pragma once

#include <cstdint>

#include "display/raster.h"

struct Surface;

// Which differences to draw: over-cut only, both, stock left only.
enum DifferenceSide : int32_t {
  DIFFERENCE_OVER_CUT = -1,
  DIFFERENCE_BOTH = 0,
  DIFFERENCE_STOCK_LEFT = 1,
};

enum DifferencePen : int32_t {
  DIFFERENCE_PEN_MINUS = -1,  // model above the work
  DIFFERENCE_PEN_PLUS = 1,    // model below the work
};

// One line: node (i, j), the pen it takes, the screen points of the model
// height (from) and of the work height (to).
struct DifferenceSegment {
  int32_t i = 0, j = 0;
  int32_t pen = DIFFERENCE_PEN_PLUS;
  RasterPoint from, to;
};

// Visits the lines of `side` over the drawn rows and columns (0, s, 2s, ...
// and always the last) inside the visible ranges, rows outer. Returns the
// number visited; 0 without a work grid or basic model.
using DifferenceSegmentVisitor = void (*)(void* context, const DifferenceSegment& segment);
int32_t WalkModelDifferenceSegments(int32_t side, DifferenceSegmentVisitor visit, void* context);

// Draws those lines into `target`, clipped to the drawing area. Returns 1
// when there was a model to compare with (even if no line was needed), 0
// without one or in no-display mode.
int32_t DrawModelDifferenceLines(Surface* target, int32_t side);

// The side that difference display state 1 (both), 2 (stock left) or 3
// (over-cut) draws: 1 with *side set; 0 for off or any other state.
int32_t DifferenceSideOfDisplay(int32_t difference_display, int32_t* side);
