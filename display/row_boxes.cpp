// Screen boxes of the drawn rows (lines of the outer drawing loop), their
// blocks and segments, built and refreshed from the screen-point cache.
#include "display/row_boxes.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <vector>

#include "common/types_grid.h"
#include "common/types_view.h"

// Narrows a screen region down to the grid cells that cover it by testing nested bounding boxes:
// line, tile, block, segment, then the cells themselves. EnsureRowScreenBoxes builds all the boxes
// from grid_screen_points when the file-level layout record no longer matches the view. After
// points move, RefreshRowScreenBoxes (from a touched rectangle) or TakeMarkedCells (from marked
// nodes) recomputes the affected segments, then the boxes above them, and reports the screen area
// to redraw. The visit functions walk the boxes in the order set by draw_range. Boxes and index
// tables are shared globals without a lock.
int64_t row_box_tests = 0;
// This and row_box_tests hold the figures of the latest VisitCellsNearRegion call, which
// overwrites them; marked_cell_takes below adds up over calls.
int64_t row_cells_tested = 0;
int64_t marked_cell_takes = 0;

namespace {

// Cells per segment and segments per block: small enough that a tool step
// at display step 1 tests a few thousand cells, large enough that the boxes
// cost little next to the cache.
constexpr int32_t kSegmentCells = 16;
// A full block thus spans 4 * 16 = 64 cells of a line, the divisor VisitCellsNearRegionCounted
// uses to turn a cell index into a block index.
constexpr int32_t kBlockSegments = 4;

// Records the view and cache the boxes were built for. LayoutCurrent compares each field with the
// live globals, so a new input that the boxes depend on needs a field here, or stale boxes would
// pass as current.
struct Layout {
  int32_t valid = 0;
  int32_t columns_outer = 0;
  int32_t step = 0;
  int32_t drawn_columns = 0;
  int32_t drawn_rows = 0;
  int32_t nx = 0;
  int32_t ny = 0;
  // Kept for comparison in LayoutCurrent; points are read through grid_screen_points itself.
  const int32_t* cache = nullptr;
  int64_t serial = -1;
};

Layout layout;
std::vector<int32_t> column_nodes;  // drawn column index -> node column
std::vector<int32_t> row_nodes;     // drawn row index -> node row
// Node index = outer_offsets[outer drawn index] + inner_offsets[inner drawn index].
std::vector<size_t> outer_offsets;
// Holds one entry more than there are cells, since cell n lies between drawn nodes n and n + 1.
std::vector<size_t> inner_offsets;
int32_t outer_cells = 0;
int32_t inner_cells = 0;
size_t inner_stride = 0;  // between inner drawn nodes, but for the last
int32_t segment_count = 0;  // per line
int32_t block_count = 0;    // per line
std::vector<PointBox> line_boxes;
std::vector<PointBox> block_boxes;
// Boxes of the blocks of kTileLines neighbouring lines, per block: in a view
// where the lines run across the screen, a line's box meets nearly every
// region, a tile's box only the regions near it.
constexpr int32_t kTileLines = 16;
int32_t tile_rows = 0;
std::vector<PointBox> tile_boxes;
std::vector<PointBox> segment_boxes;

// Also the distance from a node's x to its y in grid_screen_points: all x values come first, then
// all y values. The factors are widened before multiplying, so a large grid does not overflow 32
// bits.
size_t CellCount() { return static_cast<size_t>(grid_nx) * static_cast<size_t>(grid_ny); }

// The comparisons are strict, so a box that only touches the region's edge does not meet it: a box
// with x from 10 to 20 misses a region whose left is 20. An empty box meets nothing.
bool Meets(const PointBox& b, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return !b.Empty() && b.max_x > left && b.min_x < right && b.max_y > top && b.min_y < bottom;
}

bool MeetsCounted(int64_t& tests, const PointBox& b, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  ++tests;
  return Meets(b, left, top, right, bottom);
}

// Unlike Meets, edges count here: x ranges 10..20 and 20..30 do meet. Touched rectangles include
// their corner points, so a node lying exactly on the border must still be found.
bool MeetsBox(const PointBox& b, const PointBox& t) {
  return !b.Empty() && !t.Empty() && b.max_x >= t.min_x && b.min_x <= t.max_x && b.max_y >= t.min_y &&
         b.min_y <= t.max_y;
}

// The box of segment `seg` of `line` from the cache. With `touched`, the
// boxes of its cells with a corner inside it are added to *grown.
PointBox SegmentBoxFromCache(int32_t line, int32_t seg, const PointBox* touched, PointBox* grown) {
  const size_t cells = CellCount();
  const int32_t* xa = grid_screen_points + outer_offsets[static_cast<size_t>(line)];
  const int32_t* xb = grid_screen_points + outer_offsets[static_cast<size_t>(line) + 1];
  const int32_t* ya = xa + cells;
  const int32_t* yb = xb + cells;
  const int32_t n0 = seg * kSegmentCells;
  // The node loop runs to n1 inclusive, so a full segment reads 17 node pairs for its 16 cells and
  // shares its end pair with the next segment. With 20 inner cells, segment 1 reads pairs 16 to
  // 20.
  const int32_t n1 = std::min(n0 + kSegmentCells, inner_cells);
  int32_t min_x = INT32_MAX, min_y = INT32_MAX, max_x = INT32_MIN, max_y = INT32_MIN;
  int32_t px0 = 0, py0 = 0, px1 = 0, py1 = 0;  // the previous pair of nodes
  // The grown box of this segment, added to *grown once at the end.
  int32_t gx0 = INT32_MAX, gy0 = INT32_MAX, gx1 = INT32_MIN, gy1 = INT32_MIN;
  for (int32_t n = n0; n <= n1; ++n) {
    const size_t k = inner_offsets[static_cast<size_t>(n)];
    const int32_t x0 = xa[k], y0 = ya[k], x1 = xb[k], y1 = yb[k];
    min_x = std::min({min_x, x0, x1});
    max_x = std::max({max_x, x0, x1});
    min_y = std::min({min_y, y0, y1});
    max_y = std::max({max_y, y0, y1});
    // The first pair closes no cell yet, so the previous-pair values are not used until the second
    // pass. Testing both pairs checks all four corners of the cell between them.
    if (touched && n > n0) {
      auto in = [touched](int32_t x, int32_t y) {
        return touched->min_x <= x && x <= touched->max_x && touched->min_y <= y && y <= touched->max_y;
      };
      if (in(x0, y0) || in(x1, y1) || in(px0, py0) || in(px1, py1)) {
        gx0 = std::min({gx0, x0, x1, px0, px1});
        gy0 = std::min({gy0, y0, y1, py0, py1});
        gx1 = std::max({gx1, x0, x1, px0, px1});
        gy1 = std::max({gy1, y0, y1, py0, py1});
      }
    }
    px0 = x0, py0 = y0, px1 = x1, py1 = y1;
  }
  // The limits are still inverted when no cell had a corner inside; adding them then would stretch
  // *grown to the extreme int values.
  if (touched && gx0 <= gx1) {
    grown->Add(gx0, gy0);
    grown->Add(gx1, gy1);
  }
  PointBox b;
  b.min_x = min_x, b.min_y = min_y, b.max_x = max_x, b.max_y = max_y;
  return b;
}

void RebuildTile(int32_t tile, int32_t b) {
  PointBox tb;
  const int32_t l0 = tile * kTileLines, l1 = std::min(l0 + kTileLines, outer_cells);
  for (int32_t l = l0; l < l1; ++l) tb.Add(block_boxes[static_cast<size_t>(l) * block_count + b]);
  tile_boxes[static_cast<size_t>(tile) * block_count + b] = tb;
}

// One block's box from its segments.
void RebuildBlockOnly(int32_t line, int32_t b) {
  // Starts from an empty box instead of extending the stored one, so the block's box can also
  // shrink when its points move together.
  PointBox bb;
  const int32_t s0 = b * kBlockSegments, s1 = std::min(s0 + kBlockSegments, segment_count);
  for (int32_t s = s0; s < s1; ++s) bb.Add(segment_boxes[static_cast<size_t>(line) * segment_count + s]);
  block_boxes[static_cast<size_t>(line) * block_count + b] = bb;
}

// The same, and its tile's box.
void RebuildBlock(int32_t line, int32_t b) {
  RebuildBlockOnly(line, b);
  RebuildTile(line / kTileLines, b);
}

// The line's box from its blocks.
void RebuildLine(int32_t line) {
  PointBox lb;
  for (int32_t b = 0; b < block_count; ++b) lb.Add(block_boxes[static_cast<size_t>(line) * block_count + b]);
  line_boxes[static_cast<size_t>(line)] = lb;
}

// Does the work of RebuildBlockOnly and RebuildLine in one pass for the full build. It leaves the
// tiles alone, since EnsureRowScreenBoxes makes them once all lines are done.
void RebuildBlocksAndLine(int32_t line) {
  PointBox lb;
  for (int32_t b = 0; b < block_count; ++b) {
    PointBox bb;
    const int32_t s0 = b * kBlockSegments, s1 = std::min(s0 + kBlockSegments, segment_count);
    for (int32_t s = s0; s < s1; ++s) bb.Add(segment_boxes[static_cast<size_t>(line) * segment_count + s]);
    block_boxes[static_cast<size_t>(line) * block_count + b] = bb;
    lb.Add(bb);
  }
  line_boxes[static_cast<size_t>(line)] = lb;
}

// The serial catches a change of projection that leaves the cache pointer and the sizes equal. A
// cleared valid flag forces a rebuild whatever the other fields say.
bool LayoutCurrent() {
  const ViewState& v = view_state;
  return layout.valid && layout.columns_outer == DrawsColumnsOuter() && layout.step == v.display_step &&
         layout.drawn_columns == v.drawn_columns && layout.drawn_rows == v.drawn_rows && layout.nx == grid_nx &&
         layout.ny == grid_ny && layout.cache == grid_screen_points && layout.serial == grid_projection_serial;
}

// Clears by following the flags, so the cost depends on what was marked and not on the lattice
// size. It relies on each marked node having its block flag and row flag set; a node marked
// without them would stay set. The incomplete flag is left for the caller.
void ClearMarkedRows() {
  DisplayNodeMarks& m = display_node_marks;
  for (int32_t r = 0; r < m.rows; ++r) {
    if (!m.row_flags[static_cast<size_t>(r)]) continue;
    uint8_t* flags = m.block_flags.data() + static_cast<size_t>(r) * static_cast<size_t>(m.blocks);
    uint8_t* nodes = m.nodes.data() + static_cast<size_t>(r) * static_cast<size_t>(m.columns);
    for (int32_t b = 0; b < m.blocks; ++b) {
      if (!flags[b]) continue;
      const int32_t c0 = b * DISPLAY_MARK_BLOCK, c1 = std::min(c0 + DISPLAY_MARK_BLOCK, m.columns);
      std::fill(nodes + c0, nodes + c1, uint8_t{0});
      flags[b] = 0;
    }
    m.row_flags[static_cast<size_t>(r)] = 0;
  }
  m.any = 0;
}

// The marks' lattice for the current display step and grid; marks left from
// before count as changes that could not be marked.
void LayOutMarks() {
  DisplayNodeMarks& m = display_node_marks;
  const ViewState& v = view_state;
  const int32_t step = std::max(v.display_step, 1);
  // Must be read before ClearMarkedRows resets it, because pending marks have to end up as
  // incomplete.
  const bool had = m.any != 0;
  if (had) ClearMarkedRows();
  if (had) m.incomplete = 1;
  // With an unchanged lattice the arrays can stay: any marks in them were just cleared, and the
  // node lookup tables still hold.
  if (m.step == step && m.nx == grid_nx && m.ny == grid_ny && m.columns == v.drawn_columns &&
      m.rows == v.drawn_rows && m.last_i == grid_last_i && m.last_j == grid_last_j)
    return;
  m.step = 0;  // nothing can be marked until the arrays are ready
  if (grid_nx <= 0 || grid_ny <= 0 || v.drawn_columns < 1 || v.drawn_rows < 1) {
    m.nodes.clear();
    m.block_flags.clear();
    m.row_flags.clear();
    m.column_of_node.clear();
    m.row_of_node.clear();
    m.columns = m.rows = m.blocks = 0;
    return;
  }
  m.nx = grid_nx;
  m.ny = grid_ny;
  m.last_i = grid_last_i;
  m.last_j = grid_last_j;
  m.columns = v.drawn_columns;
  m.rows = v.drawn_rows;
  m.blocks = (m.columns + DISPLAY_MARK_BLOCK - 1) / DISPLAY_MARK_BLOCK;
  m.nodes.assign(static_cast<size_t>(m.columns) * static_cast<size_t>(m.rows), 0);
  m.block_flags.assign(static_cast<size_t>(m.blocks) * static_cast<size_t>(m.rows), 0);
  m.row_flags.assign(static_cast<size_t>(m.rows), 0);
  // Nodes that are not drawn keep -1. With step 4 and last node 10, the drawn columns are nodes 0,
  // 4, 8 and 10, which map to 0, 1, 2 and 3, while node 5 stays at -1.
  m.column_of_node.assign(static_cast<size_t>(grid_last_i) + 1, -1);
  m.row_of_node.assign(static_cast<size_t>(grid_last_j) + 1, -1);
  for (int32_t c = 0; c < m.columns; ++c) m.column_of_node[static_cast<size_t>(DrawnColumnNodeIndex(c))] = c;
  for (int32_t r = 0; r < m.rows; ++r) m.row_of_node[static_cast<size_t>(DrawnRowNodeIndex(r))] = r;
  // Set last, so a nonzero step means that the arrays and lookup tables match this lattice.
  m.step = step;
}

// Segment `seg` of `line` again from the cache; the box of its cells lo..hi
// (inner indices, inside the segment) goes to *grown.
void RefreshMarkedSegment(int32_t line, int32_t seg, int32_t lo, int32_t hi, PointBox* grown) {
  const size_t cells = CellCount();
  const int32_t* xa = grid_screen_points + outer_offsets[static_cast<size_t>(line)];
  const int32_t* xb = grid_screen_points + outer_offsets[static_cast<size_t>(line) + 1];
  const int32_t* ya = xa + cells;
  const int32_t* yb = xb + cells;
  const int32_t n0 = seg * kSegmentCells;
  const int32_t n1 = std::min(n0 + kSegmentCells, inner_cells);
  int32_t min_x = INT32_MAX, min_y = INT32_MAX, max_x = INT32_MIN, max_y = INT32_MIN;
  int32_t gx0 = INT32_MAX, gy0 = INT32_MAX, gx1 = INT32_MIN, gy1 = INT32_MIN;
  // The whole segment is read even when few cells are marked: its box may have to shrink, and that
  // shows only when every node is looked at again.
  for (int32_t n = n0; n <= n1; ++n) {
    const size_t k = inner_offsets[static_cast<size_t>(n)];
    const int32_t lx = std::min(xa[k], xb[k]), hx = std::max(xa[k], xb[k]);
    const int32_t ly = std::min(ya[k], yb[k]), hy = std::max(ya[k], yb[k]);
    min_x = std::min(min_x, lx);
    max_x = std::max(max_x, hx);
    min_y = std::min(min_y, ly);
    max_y = std::max(max_y, hy);
    // Cells lo..hi have nodes lo..hi + 1 as corners, so cells 3 to 5 take in nodes 3 to 6.
    if (n >= lo && n <= hi + 1) {
      gx0 = std::min(gx0, lx);
      gx1 = std::max(gx1, hx);
      gy0 = std::min(gy0, ly);
      gy1 = std::max(gy1, hy);
    }
  }
  PointBox& b = segment_boxes[static_cast<size_t>(line) * segment_count + seg];
  b.min_x = min_x, b.min_y = min_y, b.max_x = max_x, b.max_y = max_y;
  // Overwrites *grown, whereas SegmentBoxFromCache adds to it. The caller passes a fresh box for
  // each segment.
  grown->min_x = gx0, grown->min_y = gy0, grown->max_x = gx1, grown->max_y = gy1;
}

}  // namespace

// Maps a drawn column to its node, with the last one pinned to the grid edge even when the step
// does not divide the width. At step 4 with grid_last_i 10 and last_column_index 3, columns 0 to 3
// give 0, 4, 8 and 10. The product is taken in 64 bits so that a large index times the step cannot
// overflow before it is clamped.
int32_t DrawnColumnNodeIndex(int32_t c) {
  const ViewState& v = view_state;
  if (c >= v.last_column_index) return grid_last_i;
  return static_cast<int32_t>(std::min<int64_t>(int64_t{c} * v.display_step, grid_last_i));
}

int32_t DrawnRowNodeIndex(int32_t r) {
  const ViewState& v = view_state;
  if (r >= v.last_row_index) return grid_last_j;
  return static_cast<int32_t>(std::min<int64_t>(int64_t{r} * v.display_step, grid_last_j));
}

// Decides what a line is throughout the file: with 1 a line is a strip between two drawn columns
// and its cells run along the rows, with 0 the reverse. The answer is part of the layout, so a
// sector change that flips it triggers a rebuild.
int DrawsColumnsOuter() {
  switch (view_state.view_sector) {
    case 2: case 3: case 4: case 8: case 9: case 10:
      return 1;
    default:
      return 0;
  }
}

// Drops no memory and recomputes nothing; the next EnsureRowScreenBoxes call sees the cleared flag
// and rebuilds. Until then VisitCellsNearRegionCounted returns without visiting a cell.
void InvalidateRowScreenBoxesNow() { layout.valid = 0; }

// Cheap when nothing changed, so the entry points call it first. On a mismatch it rebuilds the
// index tables and all boxes, and it sets valid at the very end, so every early return leaves the
// layout unusable.
void EnsureRowScreenBoxes() {
  if (LayoutCurrent()) return;
  const ViewState& v = view_state;
  layout = Layout{};
  // Marks made for the old boxes cannot say which segments they moved: the
  // next redraw grows its region from the touched rectangles instead.
  LayOutMarks();
  // Fewer than two drawn columns or rows enclose no cell, so there is nothing to box. The marks
  // were laid out before this test and follow their own conditions.
  if (!grid_screen_points || grid_nx <= 0 || grid_ny <= 0 || v.drawn_columns < 2 || v.drawn_rows < 2) return;
  layout.columns_outer = DrawsColumnsOuter();
  layout.step = v.display_step;
  layout.drawn_columns = v.drawn_columns;
  layout.drawn_rows = v.drawn_rows;
  layout.nx = grid_nx;
  layout.ny = grid_ny;
  layout.cache = grid_screen_points;
  layout.serial = grid_projection_serial;
  column_nodes.resize(static_cast<size_t>(v.drawn_columns));
  row_nodes.resize(static_cast<size_t>(v.drawn_rows));
  for (int32_t c = 0; c < v.drawn_columns; ++c) column_nodes[static_cast<size_t>(c)] = DrawnColumnNodeIndex(c);
  for (int32_t r = 0; r < v.drawn_rows; ++r) row_nodes[static_cast<size_t>(r)] = DrawnRowNodeIndex(r);
  const size_t nx = static_cast<size_t>(grid_nx);
  std::vector<size_t> column_offsets(column_nodes.begin(), column_nodes.end());
  std::vector<size_t> row_offsets(row_nodes.size());
  // A row's offset is its node row times the grid width, a column's is the node column itself.
  // Their sum is the node index whichever of the two is the outer one.
  for (size_t r = 0; r < row_nodes.size(); ++r) row_offsets[r] = static_cast<size_t>(row_nodes[r]) * nx;
  outer_offsets = layout.columns_outer ? column_offsets : row_offsets;
  inner_offsets = layout.columns_outer ? row_offsets : column_offsets;
  const int32_t cell_columns = v.drawn_columns - 1, cell_rows = v.drawn_rows - 1;
  outer_cells = layout.columns_outer ? cell_columns : cell_rows;
  inner_cells = layout.columns_outer ? cell_rows : cell_columns;
  // Only the last gap may differ from this one. With a single inner cell the first gap is also the
  // last, a case the visit loop handles by reading the offset table.
  inner_stride = inner_offsets.size() >= 2 ? inner_offsets[1] - inner_offsets[0] : 0;
  // Both counts round up so that a partial tail gets its own box: 100 inner cells make 7 segments,
  // the last with 4 cells, and those make 2 blocks, the last with 3 segments.
  segment_count = (inner_cells + kSegmentCells - 1) / kSegmentCells;
  block_count = (segment_count + kBlockSegments - 1) / kBlockSegments;
  line_boxes.assign(static_cast<size_t>(outer_cells), PointBox{});
  block_boxes.assign(static_cast<size_t>(outer_cells) * block_count, PointBox{});
  segment_boxes.assign(static_cast<size_t>(outer_cells) * segment_count, PointBox{});
  for (int32_t line = 0; line < outer_cells; ++line) {
    for (int32_t s = 0; s < segment_count; ++s)
      segment_boxes[static_cast<size_t>(line) * segment_count + s] = SegmentBoxFromCache(line, s, nullptr, nullptr);
    RebuildBlocksAndLine(line);
  }
  tile_rows = (outer_cells + kTileLines - 1) / kTileLines;
  tile_boxes.assign(static_cast<size_t>(tile_rows) * block_count, PointBox{});
  // Needs the block boxes of all lines in a tile, hence a separate pass after the line loop.
  for (int32_t t = 0; t < tile_rows; ++t)
    for (int32_t b = 0; b < block_count; ++b) RebuildTile(t, b);
  layout.valid = 1;
}

// Descends from line to block to segment and recomputes what meets the touched rectangle. The
// tests use the boxes stored before the move, so touched must reach a segment's old box for it to
// be refreshed. The new positions come from the cache, which must therefore be updated before this
// call. Boxes of cells with a corner inside touched are added to *grown.
void RefreshRowScreenBoxes(const PointBox& touched, PointBox* grown) {
  EnsureRowScreenBoxes();
  if (!layout.valid || touched.Empty() || !grown) return;
  for (int32_t line = 0; line < outer_cells; ++line) {
    if (!MeetsBox(line_boxes[static_cast<size_t>(line)], touched)) continue;
    bool changed = false;
    for (int32_t b = 0; b < block_count; ++b) {
      if (!MeetsBox(block_boxes[static_cast<size_t>(line) * block_count + b], touched)) continue;
      const int32_t s0 = b * kBlockSegments, s1 = std::min(s0 + kBlockSegments, segment_count);
      bool block_changed = false;
      for (int32_t s = s0; s < s1; ++s) {
        PointBox& sb = segment_boxes[static_cast<size_t>(line) * segment_count + s];
        if (!MeetsBox(sb, touched)) continue;
        // Every cell with a corner inside the touched rectangle is redrawn whole.
        sb = SegmentBoxFromCache(line, s, &touched, grown);
        block_changed = true;
      }
      // Goes upwards from the segments: the block first, then the tile that reads it, and the line
      // after its last block.
      if (block_changed) RebuildBlock(line, b);
      changed = changed || block_changed;
    }
    if (changed) RebuildLine(line);
  }
}

void VisitCellsNearRegion(int32_t left, int32_t top, int32_t right, int32_t bottom, CellVisitor visit,
                          void* context) {
  EnsureRowScreenBoxes();
  VisitCounts counts;
  VisitCellsNearRegionCounted(left, top, right, bottom, visit, context, &counts);
  row_box_tests = counts.box_tests;
  row_cells_tested = counts.cells_tested;
}

// Does not build the boxes itself: EnsureRowScreenBoxes must have run, and an invalid layout or
// empty region visits nothing. It adds to *counts without resetting them. Apart from what visit
// does, it writes only to *counts and a thread_local buffer.
void VisitCellsNearRegionCounted(int32_t left, int32_t top, int32_t right, int32_t bottom, CellVisitor visit,
                                 void* context, VisitCounts* counts) {
  int64_t& box_tests = counts->box_tests;
  int64_t& cells_tested = counts->cells_tested;
  if (!layout.valid || left >= right || top >= bottom) return;
  const DrawRange& d = view_state.draw_range;
  const int32_t o_start = layout.columns_outer ? d.column_start : d.row_start;
  const int32_t o_end = layout.columns_outer ? d.column_end : d.row_end;
  const int32_t i_start = layout.columns_outer ? d.row_start : d.column_start;
  const int32_t i_end = layout.columns_outer ? d.row_end : d.column_end;
  // Cells are visited from start to end, both inclusive, in either direction, so the order of
  // draw_range is kept even though whole groups are skipped.
  const int32_t o_dir = o_end >= o_start ? 1 : -1;
  const int32_t i_dir = i_end >= i_start ? 1 : -1;
  // The inner range is clamped to existing cells here, while outer indices outside the grid are
  // skipped one by one in the line loop.
  const int32_t i_lo = std::max(std::min(i_start, i_end), 0);
  const int32_t i_hi = std::min(std::max(i_start, i_end), inner_cells - 1);
  if (i_lo > i_hi) return;
  const std::vector<int32_t>& outer_nodes = layout.columns_outer ? column_nodes : row_nodes;
  const std::vector<int32_t>& inner_nodes = layout.columns_outer ? row_nodes : column_nodes;
  // For inner cells 99 down to 0, the first block is 99 / 64 = 1 and the last is 0.
  const int32_t b_first = (i_dir > 0 ? i_lo : i_hi) / (kSegmentCells * kBlockSegments);
  const int32_t b_last = (i_dir > 0 ? i_hi : i_lo) / (kSegmentCells * kBlockSegments);
  thread_local std::vector<uint8_t> tile_meets;  // per block of the current tile
  tile_meets.assign(static_cast<size_t>(block_count), 0);
  int32_t tile = -1;
  // This loop and the two inside it have no condition in the header and break after handling the
  // end index, since one form of comparison would not serve both directions.
  for (int32_t line = o_start;; line += o_dir) {
    if (line >= 0 && line < outer_cells && MeetsCounted(box_tests, line_boxes[static_cast<size_t>(line)], left, top, right, bottom)) {
      // The tile's answers are kept while the lines stay in it, so its boxes are tested once for
      // up to 16 lines. They are fetched only when a line of the tile meets the region.
      if (line / kTileLines != tile) {
        tile = line / kTileLines;
        for (int32_t b = 0; b < block_count; ++b)
          tile_meets[static_cast<size_t>(b)] =
              MeetsCounted(box_tests, tile_boxes[static_cast<size_t>(tile) * block_count + b], left, top, right, bottom);
      }
      for (int32_t b = b_first;; b += i_dir) {
        if (tile_meets[static_cast<size_t>(b)] &&
            MeetsCounted(box_tests, block_boxes[static_cast<size_t>(line) * block_count + b], left, top, right, bottom)) {
          const int32_t s0 = b * kBlockSegments, s1 = std::min(s0 + kBlockSegments, segment_count) - 1;
          const int32_t sa = i_dir > 0 ? s0 : s1, sz = i_dir > 0 ? s1 : s0;
          for (int32_t s = sa;; s += i_dir) {
            // Cuts the segment to the drawn range: with i_hi 99, segment 6 covers cells 96 to 99
            // instead of 96 to 111. The result can be empty at either end of the range, hence the
            // n0 <= n1 test.
            const int32_t n0 = std::max(s * kSegmentCells, i_lo);
            const int32_t n1 = std::min(s * kSegmentCells + kSegmentCells - 1, i_hi);
            if (n0 <= n1 &&
                MeetsCounted(box_tests, segment_boxes[static_cast<size_t>(line) * segment_count + s], left, top, right, bottom)) {
              // Which cells of the piece cover a pixel of the region, found in
              // index order from the cache (a cell shares two corners with the
              // next), then visited in the drawing direction. A cell collapsed
              // to a line covers no pixel, as in the full render.
              const size_t cells = CellCount();
              const int32_t* xa = grid_screen_points + outer_offsets[static_cast<size_t>(line)];
              const int32_t* xb = grid_screen_points + outer_offsets[static_cast<size_t>(line) + 1];
              const int32_t* ya = xa + cells;
              const int32_t* yb = xb + cells;
              size_t k = inner_offsets[static_cast<size_t>(n0)];
              int32_t pxa = xa[k], pxb = xb[k], pya = ya[k], pyb = yb[k];
              uint32_t hits = 0;
              // The drawn nodes lie a fixed stride apart but for the last.
              const int32_t regular_end = n1 + 1 < inner_cells ? n1 : n1 - 1;
              for (int32_t n = n0; n <= n1; ++n) {
                k = n <= regular_end ? k + inner_stride : inner_offsets[static_cast<size_t>(n) + 1];
                const int32_t qxa = xa[k], qxb = xb[k], qya = ya[k], qyb = yb[k];
                const int32_t lx = std::min(std::min(pxa, pxb), std::min(qxa, qxb));
                const int32_t hx = std::max(std::max(pxa, pxb), std::max(qxa, qxb));
                const int32_t ly = std::min(std::min(pya, pyb), std::min(qya, qyb));
                const int32_t hy = std::max(std::max(pya, pyb), std::max(qya, qyb));
                const bool hit = hx > left && lx < right && hy > top && ly < bottom && lx != hx && ly != hy;
                // Bit 0 stands for cell n0, so with n0 = 32 a hit on cell 35 sets bit 3. A piece
                // has at most kSegmentCells cells, which must stay within the 32 bits of the mask.
                hits |= static_cast<uint32_t>(hit) << (n - n0);
                pxa = qxa, pxb = qxb, pya = qya, pyb = qyb;
              }
              cells_tested += n1 - n0 + 1;
              const int32_t o0 = outer_nodes[static_cast<size_t>(line)];
              const int32_t o1 = outer_nodes[static_cast<size_t>(line) + 1];
              while (hits) {
                // Takes the lowest set bit when drawing forwards and the highest when drawing
                // backwards, which restores the drawing direction after the forward scan.
                const int32_t bit = i_dir > 0 ? std::countr_zero(hits) : 31 - std::countl_zero(hits);
                hits &= ~(1u << bit);
                const int32_t n = n0 + bit;
                const int32_t m0 = inner_nodes[static_cast<size_t>(n)];
                const int32_t m1 = inner_nodes[static_cast<size_t>(n) + 1];
                // The visitor gets the two column nodes first and the two row nodes after them,
                // whichever is outer. They are neighbouring drawn nodes, so at a display step
                // above 1 they can be several grid nodes apart.
                if (layout.columns_outer) visit(context, o0, o1, m0, m1);
                else visit(context, m0, m1, o0, o1);
              }
            }
            if (s == sz) break;
          }
        }
        if (b == b_last) break;
      }
    }
    if (line == o_end) break;
  }
}

// Forgets pending marks and the incomplete flag together, so marking starts afresh. The lattice
// and its lookup tables are kept.
void DiscardDisplayNodeMarks() {
  DisplayNodeMarks& m = display_node_marks;
  if (m.any) ClearMarkedRows();
  m.incomplete = 0;
}

// Any nonzero value makes TakeMarkedCells drop the marks and return 0.
int32_t display_marks_ignored = 0;
// Refreshes the boxes of segments that have a marked corner and passes each one's redraw box to
// sink, which may be null. It returns 0 when there are no usable marks and 1 when they were taken;
// the marks are used up either way. If the call to EnsureRowScreenBoxes has to rebuild while marks
// are pending, they become incomplete and the result is 0.
int TakeMarkedCells(GrownBoxSink sink, void* context) {
  EnsureRowScreenBoxes();
  DisplayNodeMarks& m = display_node_marks;
  if (display_marks_ignored || !layout.valid || m.step == 0 || m.incomplete || !m.any) {
    DiscardDisplayNodeMarks();
    return 0;
  }
  // The marked nodes' extent: flagged rows, flagged blocks.
  int32_t r0 = -1, r1 = -1, b0 = INT32_MAX, b1 = -1;
  for (int32_t r = 0; r < m.rows; ++r) {
    if (!m.row_flags[static_cast<size_t>(r)]) continue;
    if (r0 < 0) r0 = r;
    r1 = r;
    const uint8_t* flags = m.block_flags.data() + static_cast<size_t>(r) * static_cast<size_t>(m.blocks);
    for (int32_t b = 0; b < m.blocks; ++b) {
      if (!flags[b]) continue;
      b0 = std::min(b0, b);
      b1 = std::max(b1, b);
    }
  }
  if (r0 < 0 || b1 < 0) {
    DiscardDisplayNodeMarks();
    return 0;
  }
  // Cells with a marked corner, cell column cc0..cc1 by cell row cr0..cr1.
  const int32_t cell_columns = m.columns - 1, cell_rows = m.rows - 1;
  // A node is a corner of the cell before it and the cell after it, so the range starts one cell
  // before the first flagged block. Rows work the same way: marked node rows 5 to 7 touch cell
  // rows 4 to 7.
  const int32_t cc0 = std::max(b0 * DISPLAY_MARK_BLOCK - 1, 0);
  const int32_t cc1 = std::min((b1 + 1) * DISPLAY_MARK_BLOCK - 1, cell_columns - 1);
  const int32_t cr0 = std::max(r0 - 1, 0), cr1 = std::min(r1, cell_rows - 1);
  if (cc0 > cc1 || cr0 > cr1) {
    DiscardDisplayNodeMarks();
    return 1;
  }
  const int32_t width = cc1 - cc0 + 1;
  static std::vector<uint8_t> marked;  // one cell row
  static std::vector<int32_t> lo, hi;  // per cell column, within a segment of rows
  marked.resize(static_cast<size_t>(width));
  const bool columns_outer = layout.columns_outer != 0;
  if (columns_outer) {
    lo.assign(static_cast<size_t>(width), INT32_MAX);
    hi.assign(static_cast<size_t>(width), -1);
  }
  // Blocks of the refreshed segments (the flags are cleared again below).
  static std::vector<uint8_t> block_dirty;
  static std::vector<int32_t> dirty_blocks;
  // Entries are zero between calls because the loop over dirty_blocks resets each one that was
  // set, so resize need not clear the whole array.
  block_dirty.resize(static_cast<size_t>(outer_cells) * static_cast<size_t>(block_count), 0);
  dirty_blocks.clear();
  auto refresh = [&](int32_t line, int32_t seg, int32_t a, int32_t z) {
    PointBox g;
    RefreshMarkedSegment(line, seg, a, z, &g);
    if (sink) sink(context, g);
    const size_t bi = static_cast<size_t>(line) * static_cast<size_t>(block_count) +
                      static_cast<size_t>(seg / kBlockSegments);
    if (!block_dirty[bi]) {
      block_dirty[bi] = 1;
      dirty_blocks.push_back(static_cast<int32_t>(bi));
    }
  };
  // Flushes the column lines' marked rows of the segment of rows `seg`.
  auto flush_columns = [&](int32_t seg) {
    for (int32_t w = 0; w < width; ++w) {
      if (hi[static_cast<size_t>(w)] < 0) continue;
      refresh(cc0 + w, seg, lo[static_cast<size_t>(w)], hi[static_cast<size_t>(w)]);
      lo[static_cast<size_t>(w)] = INT32_MAX;
      hi[static_cast<size_t>(w)] = -1;
    }
  };
  const size_t columns = static_cast<size_t>(m.columns);
  int32_t open_seg = -1;
  for (int32_t cr = cr0; cr <= cr1; ++cr) {
    const bool row_a = m.row_flags[static_cast<size_t>(cr)] != 0;
    const bool row_b = m.row_flags[static_cast<size_t>(cr) + 1] != 0;
    if (!row_a && !row_b) continue;
    const uint8_t* a = m.nodes.data() + static_cast<size_t>(cr) * columns + static_cast<size_t>(cc0);
    const uint8_t* b = a + columns;
    uint8_t any = 0;
    for (int32_t w = 0; w < width; ++w) {
      // Nonzero when any of the cell's four corner nodes is marked. Reading w + 1 and the next row
      // stays inside the lattice because there is one cell fewer than nodes in each direction.
      const uint8_t v = static_cast<uint8_t>(a[w] | a[w + 1] | b[w] | b[w + 1]);
      marked[static_cast<size_t>(w)] = v;
      any |= v;
    }
    if (!any) continue;
    if (!columns_outer) {
      // Line cr; its segments along the columns.
      for (int32_t seg = cc0 / kSegmentCells; seg <= cc1 / kSegmentCells; ++seg) {
        const int32_t s0 = std::max(seg * kSegmentCells, cc0);
        const int32_t s1 = std::min(seg * kSegmentCells + kSegmentCells - 1, cc1);
        int32_t first = -1, last = -1;
        for (int32_t c = s0; c <= s1; ++c) {
          if (!marked[static_cast<size_t>(c - cc0)]) continue;
          if (first < 0) first = c;
          last = c;
        }
        // Passes one span from the first to the last marked cell. Marks on cells 2 and 9 report
        // the box of cells 2 to 9, which may be larger than needed but leaves out none of them.
        if (first >= 0) refresh(cr, seg, first, last);
      }
    } else {
      // Lines cc0..cc1; this cell row lies in segment cr / 16 of each.
      const int32_t seg = cr / kSegmentCells;
      // Rows come in ascending order, so a new segment number means that the previous segment is
      // complete. Its spans must be flushed before lo and hi are reused.
      if (open_seg >= 0 && seg != open_seg) flush_columns(open_seg);
      open_seg = seg;
      for (int32_t w = 0; w < width; ++w) {
        if (!marked[static_cast<size_t>(w)]) continue;
        lo[static_cast<size_t>(w)] = std::min(lo[static_cast<size_t>(w)], cr);
        hi[static_cast<size_t>(w)] = cr;
      }
    }
  }
  // The last open segment has no later row to trigger its flush.
  if (columns_outer && open_seg >= 0) flush_columns(open_seg);
  // Blocks, lines and tiles of the refreshed segments, each once.
  std::sort(dirty_blocks.begin(), dirty_blocks.end());
  static std::vector<int32_t> dirty_tiles;
  dirty_tiles.clear();
  int32_t last_line = -1;
  for (int32_t bi : dirty_blocks) {
    block_dirty[static_cast<size_t>(bi)] = 0;
    const int32_t line = bi / block_count, b = bi - line * block_count;
    RebuildBlockOnly(line, b);
    dirty_tiles.push_back((line / kTileLines) * block_count + b);
    if (line != last_line && last_line >= 0) RebuildLine(last_line);
    last_line = line;
  }
  if (last_line >= 0) RebuildLine(last_line);
  std::sort(dirty_tiles.begin(), dirty_tiles.end());
  dirty_tiles.erase(std::unique(dirty_tiles.begin(), dirty_tiles.end()), dirty_tiles.end());
  // Runs after all the dirty blocks are rebuilt, since a tile joins blocks of several lines.
  // Removing duplicates keeps a tile shared by many of those lines from being rebuilt for each
  // one.
  for (int32_t ti : dirty_tiles) RebuildTile(ti / block_count, ti % block_count);
  DiscardDisplayNodeMarks();
  ++marked_cell_takes;
  return 1;
}
