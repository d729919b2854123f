// Screen boxes of the drawn rows, kept from the grid's screen-point cache,
// so that a region redraw visits only the cells that meet its region: one box
// per drawn line of the outer drawing loop (a cell row, or a cell column in
// the sectors that draw columns outer), refined into boxes of blocks and
// segments of cells along the line. Skipping a box that misses the region
// leaves out only cells that cannot touch it, so the cells drawn, their
// order and their pixels are those of a walk over every cell.
//
// The boxes are rebuilt after every ProjectGridToScreen (or a layout change)
// and refreshed, from the cache, where a cutting step moved cached points.
#pragma once

#include <cstdint>

#include "common/types_view.h"

// A box of screen points, inclusive; empty when min > max.
struct PointBox {
  int32_t min_x = 1, min_y = 1, max_x = 0, max_y = 0;
  bool Empty() const { return min_x > max_x || min_y > max_y; }
  void Add(int32_t x, int32_t y) {
    if (Empty()) {
      min_x = max_x = x;
      min_y = max_y = y;
      return;
    }
    min_x = x < min_x ? x : min_x;
    max_x = x > max_x ? x : max_x;
    min_y = y < min_y ? y : min_y;
    max_y = y > max_y ? y : max_y;
  }
  void Add(const PointBox& b) {
    if (b.Empty()) return;
    Add(b.min_x, b.min_y);
    Add(b.max_x, b.max_y);
  }
};

// Drawn node index of a drawn column (row) index; the last drawn index
// stands for the grid's last node.
int32_t DrawnColumnNodeIndex(int32_t c);
int32_t DrawnRowNodeIndex(int32_t r);

// 1 when the current view sector draws columns in the outer loop.
int DrawsColumnsOuter();

// Walks every cell of draw_range in the painter's order (cell column c,
// cell row r): columns outer in sectors 2-4 and 8-10, rows outer elsewhere.
template <typename Visit>
void WalkDrawRangeCells(Visit visit) {
  const ViewState& v = view_state;
  if (v.last_cell_column < 0 || v.last_cell_row < 0) return;
  const DrawRange& d = v.draw_range;
  const int32_t cdir = d.column_end >= d.column_start ? 1 : -1;
  const int32_t rdir = d.row_end >= d.row_start ? 1 : -1;
  if (DrawsColumnsOuter()) {
    for (int32_t c = d.column_start;; c += cdir) {
      for (int32_t r = d.row_start;; r += rdir) {
        visit(c, r);
        if (r == d.row_end) break;
      }
      if (c == d.column_end) break;
    }
  } else {
    for (int32_t r = d.row_start;; r += rdir) {
      for (int32_t c = d.column_start;; c += cdir) {
        visit(c, r);
        if (c == d.column_end) break;
      }
      if (r == d.row_end) break;
    }
  }
}


// Rebuilds the boxes when the cache was re-projected or the decimation,
// grid or nesting changed since they were built.
void EnsureRowScreenBoxes();
void InvalidateRowScreenBoxesNow();

// After a cutting step moved cached points: every segment whose box meets
// `touched` gets its box again from the cache; the boxes of the cells with a
// corner inside `touched` are added to *grown.
void RefreshRowScreenBoxes(const PointBox& touched, PointBox* grown);

// Takes the drawn nodes the cutting steps marked (display_node_marks) since
// the last call: the box of every segment with a marked cell is read again
// from the cache, and the screen box of the segment's marked cells (a cell
// is marked when a corner is) goes to `grown`, so that a redraw covers the
// new and the old place of every changed cell without searching for them.
// The marks are cleared. Returns 1 when the marks stood for every changed
// node; 0 when there were none or some change could not be marked (the
// layout was rebuilt since, a node was off the marks' lattice): the caller
// then grows its region from the touched rectangles
// (RefreshRowScreenBoxes) instead.
using GrownBoxSink = void (*)(void* context, const PointBox& box);
int TakeMarkedCells(GrownBoxSink grown, void* context);
// Clears the marks without using them.
void DiscardDisplayNodeMarks();
// Calls of TakeMarkedCells that used the marks (tests); with
// display_marks_ignored 1 it never does (tests of the touched rectangles).
extern int64_t marked_cell_takes;
extern int32_t display_marks_ignored;

// Visits, in the painter's order over draw_range, every cell that covers a
// pixel of the rectangle [left, right) x [top, bottom) (its corners not all
// on or beyond one side, not collapsed to a line), given by its corner
// nodes: columns i, i2 and rows j, j2.
using CellVisitor = void (*)(void* context, int32_t i, int32_t i2, int32_t j, int32_t j2);
void VisitCellsNearRegion(int32_t left, int32_t top, int32_t right, int32_t bottom, CellVisitor visit,
                          void* context);

// The same walk for a caller that runs several at once (strips of a region
// on the cutting threads): the boxes must be current (EnsureRowScreenBoxes),
// it reads them and the cache only, and counts into *counts.
struct VisitCounts {
  int64_t box_tests = 0;
  int64_t cells_tested = 0;
};
void VisitCellsNearRegionCounted(int32_t left, int32_t top, int32_t right, int32_t bottom, CellVisitor visit,
                                 void* context, VisitCounts* counts);

// Boxes and cells looked at by the last VisitCellsNearRegion (benchmarks,
// tests).
extern int64_t row_box_tests;
extern int64_t row_cells_tested;
