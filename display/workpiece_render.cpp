// Full renders (surface, block, mesh), single cells and the region redraw of
// the shaded workpiece.
#include "display/workpiece_render.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "cutting/cut_threads.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/raster.h"
#include "display/row_boxes.h"
#include "display/shade_cells.h"
#include "platform/message_core.h"

PendingBlitRect pending_blit_rect;
PendingBlitRect pending_region_rect;
int32_t rendered_display_step = 1;
int32_t rendered_mesh_mode = 0;
int64_t full_render_count = 0;
int32_t back_buffer_holds_block = 0;
ScreenRect last_redrawn_region;
std::vector<ScreenRect> last_redrawn_regions;
int64_t region_cells_visited = 0;
int64_t region_cells_drawn = 0;
int64_t region_strip_min_pixels = 8192;
int32_t region_strip_min_rows = 24;
int64_t region_strip_redraws = 0;

namespace {

int NoDisplay() { return command_line.batch_no_display != 0; }

// The drawing functions test this before they index the cache or the heights, since CachedPoint
// has no range or null check of its own.
int GridReady() {
  return work_state != WORK_NONE && grid_nx > 0 && grid_ny > 0 && grid_heights != nullptr &&
         grid_screen_points != nullptr;
}

size_t CellCount() { return static_cast<size_t>(grid_nx) * static_cast<size_t>(grid_ny); }

// The cache holds the x values of all nodes, then all the y values, each row by row. On a 100 by
// 50 grid node (3, 2) has k = 203, so x is entry 203 and y is entry 5203.
RasterPoint CachedPoint(int32_t i, int32_t j) {
  const size_t k = static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(grid_nx);
  return RasterPoint{grid_screen_points[k], grid_screen_points[CellCount() + k]};
}

RasterRect AreaRect() {
  const ScreenRect& a = view_state.draw_area_rect;
  return RasterRect{a.left, a.top, a.right, a.bottom};
}

uint32_t BackgroundPixel() { return gdi_objects.background_brush; }

// An index outside the brush table, negative ones included, gives pixel value 0 instead of a read
// beyond the array.
uint32_t BrushPixel(int32_t brush) {
  return brush >= 0 && brush < SHADE_BRUSH_COUNT ? gdi_objects.shade_brushes[static_cast<size_t>(brush)] : 0;
}

// The clip is reset first because one left by an earlier draw would keep the fill from reaching
// the whole surface, including the margin outside the drawing area.
void FillWholeSurface(Surface* target) {
  ResetSurfaceClip(*target);
  FillRect(*target, RasterRect{0, 0, target->width, target->height}, BackgroundPixel());
}

// Corner points of a cell: A, B, C, D.
struct CellCorners {
  // The corners are stored as (i, j), (i2, j), (i, j2), (i2, j2). An outline therefore has to
  // visit 0, 1, 3, 2; taking them as 0, 1, 2, 3 would make the quad cross itself.
  int32_t i, i2, j, j2;
  RasterPoint p[4];
};

// c and r are positions among the drawn columns and rows, not node numbers. Positions c + 1 and r
// + 1 are read too, so a walk has to end one short of the last drawn column and row.
CellCorners CornersOf(int32_t c, int32_t r) {
  CellCorners k;
  k.i = DrawnColumnNodeIndex(c);
  k.i2 = DrawnColumnNodeIndex(c + 1);
  k.j = DrawnRowNodeIndex(r);
  k.j2 = DrawnRowNodeIndex(r + 1);
  k.p[0] = CachedPoint(k.i, k.j);
  k.p[1] = CachedPoint(k.i2, k.j);
  k.p[2] = CachedPoint(k.i, k.j2);
  k.p[3] = CachedPoint(k.i2, k.j2);
  return k;
}

// 1 when no pixel of [left, right) x [top, bottom) can be covered by the cell:
// all its corners on or beyond one side.
bool CellMisses(const RasterPoint* p, const RasterRect& r) {
  // For x in [10, 20), a cell spanning 4 to 10 or 20 to 25 misses, while one spanning 9 to 11 does
  // not. The test uses the bounding box, so a slanted cell near a corner of the rectangle may pass
  // and still cover nothing; the clip deals with that.
  const int32_t min_x = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
  const int32_t max_x = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
  const int32_t min_y = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
  const int32_t max_y = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
  return max_x <= r.left || min_x >= r.right || max_y <= r.top || min_y >= r.bottom;
}

// In view sectors 0 to 4 triangle 2 is the farther one and goes first.
bool Triangle2First() { return view_state.view_sector <= 4; }

// A wall has a horizontal normal, so the z component is 0. Its brush comes from the SLOT_WORK
// group whatever attributes the cells along the edge have.
int32_t WallBrush(float nx, float ny) {
  int32_t level = 0;
  ComputeShadeLevel(nx, ny, 0.0f, &level);
  return SLOT_WORK + level;
}

// Which walls the sector shows: row wall 0 none, -1 the y = 0 side, 1 the
// y = last side; column wall likewise for x.
void WallSides(int32_t* row_side, int32_t* column_side) {
  // Sectors 0, 3, 6 and 9 show a single wall, the others two. Sector 0 gives row -1 and column 0,
  // sector 4 gives row 1 and column -1, and sector 10 gives row -1 and column 1.
  const int32_t s = view_state.view_sector;
  *row_side = (s == 3 || s == 9) ? 0 : (s >= 4 && s <= 8) ? 1 : -1;
  *column_side = (s == 0 || s == 6) ? 0 : (s >= 1 && s <= 5) ? -1 : 1;
}

// A wall stands on the edge of the stock, so it is drawn when the visible part reaches that edge.
// A side of 0 would be taken for the last row, which is why callers rule it out first;
// ColumnWallVisible works the same way.
bool RowWallVisible(int32_t side) {
  return side < 0 ? view_state.visible_rows[0] == 0 : view_state.visible_rows[1] == grid_last_j;
}
bool ColumnWallVisible(int32_t side) {
  return side < 0 ? view_state.visible_columns[0] == 0 : view_state.visible_columns[1] == grid_last_i;
}

void FillWallList(Surface* target, const std::vector<ScreenPoint>& list, int32_t brush) {
  if (list.size() < 3) return;
  thread_local std::vector<RasterPoint> pts;
  pts.resize(list.size());
  int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_y = INT32_MAX, max_y = INT32_MIN;
  for (size_t k = 0; k < list.size(); ++k) {
    pts[k] = RasterPoint{list[k].x, list[k].y};
    min_x = std::min(min_x, list[k].x);
    max_x = std::max(max_x, list[k].x);
    min_y = std::min(min_y, list[k].y);
    max_y = std::max(max_y, list[k].y);
  }
  // A wall away from the clip (a region redraw far from the edges) costs nothing.
  const RasterRect& c = target->clip;
  if (max_x <= c.left || min_x >= c.right || max_y <= c.top || min_y >= c.bottom) return;
  FillPolygon(*target, pts, BrushPixel(brush));
}

// The side value doubles as the wall's outward normal: row side -1 is shaded with (0, -1), column
// side 1 with (1, 0).
void DrawSurfaceWalls(Surface* target) {
  int32_t row_side = 0, column_side = 0;
  WallSides(&row_side, &column_side);
  if (row_side != 0 && RowWallVisible(row_side))
    FillWallList(target, side_wall_points[0], WallBrush(0.0f, static_cast<float>(row_side)));
  if (column_side != 0 && ColumnWallVisible(column_side))
    FillWallList(target, side_wall_points[1], WallBrush(static_cast<float>(column_side), 0.0f));
}

// The wall lists' top points again from the cache where a cut moved them:
// a moved point's old place lies in the touched rectangle, so only those are
// read again (the near column's nodes lie a row apart in memory). The two
// floor points stay.
// A wall's end point is joined to a floor corner: when it moves, the wall's
// edge down to the floor moves with it, and *ends takes the old and the new
// point and that corner.
void RefreshWallTops(const PointBox& touched, PointBox* ends) {
  const ViewState& v = view_state;
  auto inside = [&touched](const ScreenPoint& p) {
    return touched.min_x <= p.x && p.x <= touched.max_x && touched.min_y <= p.y && p.y <= touched.max_y;
  };
  std::vector<ScreenPoint>& rows = side_wall_points[0];
  std::vector<ScreenPoint>& cols = side_wall_points[1];
  const int32_t jn = std::clamp(v.row_order.last_node, 0, grid_last_j);
  const int32_t in = std::clamp(v.column_order.last_node, 0, grid_last_i);
  auto end_moved = [ends](const std::vector<ScreenPoint>& list, int32_t n, int32_t k, const ScreenPoint& old) {
    if (!ends || (k != 0 && k != n - 1)) return;
    const ScreenPoint& floor = list[static_cast<size_t>(k == 0 ? n + 1 : n)];
    ends->Add(old.x, old.y);
    ends->Add(list[static_cast<size_t>(k)].x, list[static_cast<size_t>(k)].y);
    ends->Add(floor.x, floor.y);
  };
  if (rows.size() >= static_cast<size_t>(v.drawn_columns) + 2) {
    for (int32_t c = 0; c < v.drawn_columns; ++c) {
      ScreenPoint& q = rows[static_cast<size_t>(c)];
      if (!inside(q)) continue;
      const ScreenPoint old = q;
      const RasterPoint p = CachedPoint(DrawnColumnNodeIndex(c), jn);
      q = ScreenPoint{p.x, p.y};
      end_moved(rows, v.drawn_columns, c, old);
    }
  }
  if (cols.size() >= static_cast<size_t>(v.drawn_rows) + 2) {
    for (int32_t r = 0; r < v.drawn_rows; ++r) {
      ScreenPoint& q = cols[static_cast<size_t>(r)];
      if (!inside(q)) continue;
      const ScreenPoint old = q;
      const RasterPoint p = CachedPoint(in, DrawnRowNodeIndex(r));
      q = ScreenPoint{p.x, p.y};
      end_moved(cols, v.drawn_rows, r, old);
    }
  }
}

// The array holds four x values, then four y values. Corner 0 lies under node (0, 0), 1 under (0,
// last j), 2 under (last i, 0) and 3 under (last i, last j). Corners 1 and 2 are thus swapped
// compared with the order of CellCorners.
RasterPoint FloorCorner(int k) {
  return RasterPoint{view_state.box_floor_corners[k], view_state.box_floor_corners[4 + k]};
}

// The cells of the region redraw.
struct RegionContext {
  Surface* target;
  RasterRect region;
  int64_t drawn = 0;
};

// Catches cells flattened to a vertical or horizontal line, by far the cheapest case to recognise;
// one flattened to a slanted line goes on to the fill.
bool Degenerate(const RasterPoint* p) {
  return (p[0].x == p[1].x && p[0].x == p[2].x && p[0].x == p[3].x) ||
         (p[0].y == p[1].y && p[0].y == p[2].y && p[0].y == p[3].y);
}

// The polygons of one cell into the target's current clip, in the order of
// the full render, so that a redrawn cell gives its pixels; a triangle that
// faces away has no brush and is left out.
void FillCell(Surface* target, const RasterPoint* p, const CellShade& s) {
  if (s.brush[0] == s.brush[1] && s.facing[0] > 0.0f && s.facing[1] > 0.0f) {
    const RasterPoint quad[4] = {p[0], p[1], p[3], p[2]};
    FillPolygon(*target, quad, BrushPixel(s.brush[0]));
    return;
  }
  const RasterPoint t1[3] = {p[0], p[1], p[2]};
  const RasterPoint t2[3] = {p[3], p[2], p[1]};
  const bool t2_first = Triangle2First();
  for (int k = 0; k < 2; ++k) {
    // If triangle 2 goes first, k = 0 gives tri 1 and k = 1 gives tri 0; otherwise the order is 0,
    // then 1.
    const int tri = (k == 0) == t2_first ? 1 : 0;
    if (!(s.facing[tri] > 0.0f)) continue;
    FillPolygon(*target, tri == 0 ? std::span<const RasterPoint>(t1) : std::span<const RasterPoint>(t2),
                BrushPixel(s.brush[tri]));
  }
}

// One drawn cell, corners p = A, B, C, D of nodes (i, j) to (i2, j2), shaded
// and filled into the target's clip as FillCell fills it. A cell of a few
// pixels has its triangles' pixels found first, and a triangle without any
// is not shaded: most cells of a decimated or far view cover one pixel or
// none.
void EmitCell(Surface* target, const RasterPoint* p, int32_t i, int32_t i2, int32_t j, int32_t j2) {
  CellShade s;
  CellMasks m;
  if (!CellCoverage(*target, p, &m)) {
    ShadeCellQuad(i, i2, i2 - i, j, j2, j2 - j, &s);
    FillCell(target, p, s);
    return;
  }
  const int32_t need = m.covers[0] | m.covers[1] << 1;
  if (!need) return;
  ShadeCellTriangles(i, i2, i2 - i, j, j2, j2 - j, need, &s);
  if (s.brush[0] == s.brush[1] && s.facing[0] > 0.0f && s.facing[1] > 0.0f) {
    FillCellMask(*target, m, 2, BrushPixel(s.brush[0]));
    return;
  }
  const bool t2_first = Triangle2First();
  for (int k = 0; k < 2; ++k) {
    const int tri = (k == 0) == t2_first ? 1 : 0;
    if (m.covers[tri] && s.facing[tri] > 0.0f) FillCellMask(*target, m, tri, BrushPixel(s.brush[tri]));
  }
}

void DrawRegionCell(void* context, int32_t i, int32_t i2, int32_t j, int32_t j2) {
  RegionContext* rc = static_cast<RegionContext*>(context);
  const size_t nx = static_cast<size_t>(grid_nx);
  const size_t cells = CellCount();
  const size_t k0 = static_cast<size_t>(i) + static_cast<size_t>(j) * nx;
  const size_t k1 = static_cast<size_t>(i2) + static_cast<size_t>(j) * nx;
  const size_t k2 = static_cast<size_t>(i) + static_cast<size_t>(j2) * nx;
  const size_t k3 = static_cast<size_t>(i2) + static_cast<size_t>(j2) * nx;
  const int32_t* xs = grid_screen_points;
  const int32_t* ys = grid_screen_points + cells;
  const RasterPoint p[4] = {{xs[k0], ys[k0]}, {xs[k1], ys[k1]}, {xs[k2], ys[k2]}, {xs[k3], ys[k3]}};
  ++rc->drawn;
  EmitCell(rc->target, p, i, i2, j, j2);
}

}  // namespace

namespace {

void GrowRect(PendingBlitRect& p, const ScreenRect& r) {
  if (p.min_x > p.max_x || p.min_y > p.max_y) {
    p.min_x = r.left;
    p.min_y = r.top;
    p.max_x = r.right - 1;
    p.max_y = r.bottom - 1;
    return;
  }
  p.min_x = std::min(p.min_x, r.left);
  p.min_y = std::min(p.min_y, r.top);
  p.max_x = std::max(p.max_x, r.right - 1);
  p.max_y = std::max(p.max_y, r.bottom - 1);
}

}  // namespace

void GrowPendingBlitRect(const ScreenRect& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  GrowRect(pending_blit_rect, r);
  GrowRect(pending_region_rect, r);
}

void DrawWorkpieceSurface(Surface* target, int, int, int, int, int) {
  if (NoDisplay() || !target || !GridReady()) return;
  ++full_render_count;
  if (target == &back_buffer) back_buffer_holds_block = 0;
  FillWholeSurface(target);
  SetSurfaceClip(*target, AreaRect());
  if (settings.mesh_mode) {
    DrawMeshLines(target);
    return;
  }
  const RasterRect area = AreaRect();
  auto strictly_inside = [&](RasterPoint p) {
    return area.left < p.x && p.x < area.right && area.top < p.y && p.y < area.bottom;
  };
  const bool grid_inside = strictly_inside(CachedPoint(0, 0)) && strictly_inside(CachedPoint(grid_last_i, 0)) &&
                           strictly_inside(CachedPoint(0, grid_last_j)) &&
                           strictly_inside(CachedPoint(grid_last_i, grid_last_j));
  WalkDrawRangeCells([&](int32_t c, int32_t r) {
    const CellCorners k = CornersOf(c, r);
    const RasterPoint* p = k.p;
    if (!grid_inside && CellMisses(p, area)) return;
    if (Degenerate(p)) return;
    EmitCell(target, p, k.i, k.i2, k.j, k.j2);
  });
  DrawSurfaceWalls(target);
  ResetSurfaceClip(*target);
}

void DrawWorkpieceBox(Surface* target) {
  if (NoDisplay() || !target || !GridReady()) return;
  ++full_render_count;
  if (target == &back_buffer) back_buffer_holds_block = 1;
  FillWholeSurface(target);
  SetSurfaceClip(*target, AreaRect());
  if (settings.mesh_mode) {
    DrawMeshLines(target);
    return;
  }
  const RasterPoint c00 = CachedPoint(0, 0), c10 = CachedPoint(grid_last_i, 0);
  const RasterPoint c11 = CachedPoint(grid_last_i, grid_last_j), c01 = CachedPoint(0, grid_last_j);
  int32_t level = 0;
  ComputeShadeLevel(0.0f, 0.0f, 1.0f, &level);
  const float h = grid_heights[0];
  int32_t slot = SLOT_WORK;
  if (grid_attributes && grid_attributes[0] == 1) slot = SLOT_PENKI;
  else if (settings.discolouration_mode >= 1 && settings.discolouration_lower <= h && h <= settings.discolouration_upper)
    slot = SLOT_DISCOLOURATION;
  const RasterPoint top[5] = {c00, c10, c11, c01, c00};
  FillPolygon(*target, top, BrushPixel(level + slot));

  int32_t row_side = 0, column_side = 0;
  WallSides(&row_side, &column_side);
  if (row_side != 0 && RowWallVisible(row_side)) {
    const std::array<RasterPoint, 4> wall = row_side < 0 ? std::array<RasterPoint, 4>{c00, c10, FloorCorner(2), FloorCorner(0)}
                                                         : std::array<RasterPoint, 4>{c01, c11, FloorCorner(3), FloorCorner(1)};
    FillPolygon(*target, wall, BrushPixel(WallBrush(0.0f, static_cast<float>(row_side))));
  }
  if (column_side != 0 && ColumnWallVisible(column_side)) {
    const std::array<RasterPoint, 4> wall = column_side < 0
                                                ? std::array<RasterPoint, 4>{c00, c01, FloorCorner(1), FloorCorner(0)}
                                                : std::array<RasterPoint, 4>{c10, c11, FloorCorner(3), FloorCorner(2)};
    FillPolygon(*target, wall, BrushPixel(WallBrush(static_cast<float>(column_side), 0.0f)));
  }
  ResetSurfaceClip(*target);
}

// Neither clears the target nor sets a clip: callers do both beforehand, which lets a full render
// and a region redraw share it. The clip is reset on the way out.
void DrawMeshLines(Surface* target) {
  if (NoDisplay() || !target || !GridReady()) return;
  const ViewState& v = view_state;
  const RasterPen pen = gdi_objects.work_pen.pen;
  std::vector<RasterPoint> line;
  // Polylines along the drawn rows, then along the drawn columns, through
  // the drawn nodes inside the visible part.
  for (const bool by_rows : {true, false}) {
    const int32_t outer_count = by_rows ? v.drawn_rows : v.drawn_columns;
    const int32_t inner_count = by_rows ? v.drawn_columns : v.drawn_rows;
    const int32_t* outer_visible = by_rows ? v.visible_rows : v.visible_columns;
    const int32_t* inner_visible = by_rows ? v.visible_columns : v.visible_rows;
    for (int32_t o = 0; o < outer_count; ++o) {
      const int32_t a = by_rows ? DrawnRowNodeIndex(o) : DrawnColumnNodeIndex(o);
      if (a < outer_visible[0] || a > outer_visible[1]) continue;
      line.clear();
      for (int32_t n = 0; n < inner_count; ++n) {
        const int32_t b = by_rows ? DrawnColumnNodeIndex(n) : DrawnRowNodeIndex(n);
        if (b >= inner_visible[0] && b <= inner_visible[1]) line.push_back(by_rows ? CachedPoint(b, a) : CachedPoint(a, b));
      }
      if (line.size() >= 2) DrawPolyline(*target, pen, line);
    }
  }
  // The order 0, 2, 3, 1 follows the edge of the floor, since corners 1 and 2 are diagonally
  // opposite.
  const RasterPoint floor[5] = {FloorCorner(0), FloorCorner(2), FloorCorner(3), FloorCorner(1), FloorCorner(0)};
  DrawPolyline(*target, pen, floor);
  // Vertical edges at the corners whose row and column are both visible limits.
  const bool i0 = v.visible_columns[0] == 0, i1 = v.visible_columns[1] == grid_last_i;
  const bool j0 = v.visible_rows[0] == 0, j1 = v.visible_rows[1] == grid_last_j;
  if (i0 && j0) DrawLine(*target, pen, CachedPoint(0, 0), FloorCorner(0));
  if (i0 && j1) DrawLine(*target, pen, CachedPoint(0, grid_last_j), FloorCorner(1));
  if (i1 && j0) DrawLine(*target, pen, CachedPoint(grid_last_i, 0), FloorCorner(2));
  if (i1 && j1) DrawLine(*target, pen, CachedPoint(grid_last_i, grid_last_j), FloorCorner(3));
  ResetSurfaceClip(*target);
}

// The node indices must lie within the grid; they aren't checked. The clip given here stays set on
// the target after the call.
void DrawGridCell(Surface* target, const ScreenRect& clip, int i, int i2, int di, int j, int j2, int dj) {
  if (NoDisplay() || !target || !GridReady()) return;
  CellShade s;
  ShadeCellQuad(i, i2, di, j, j2, dj, &s);
  const RasterPoint p[4] = {CachedPoint(i, j), CachedPoint(i2, j), CachedPoint(i, j2), CachedPoint(i2, j2)};
  SetSurfaceClip(*target, RasterRect{clip.left, clip.top, clip.right, clip.bottom});
  FillCell(target, p, s);
}

void RenderWorkpiece(Surface* target) {
  if (NoDisplay() || !target || work_state == WORK_NONE) return;
  ComputeShadeLevel(0.0f, 0.0f, 1.0f, &flat_shade_level);
  // Recorded because the settings may change before the next full render. RedrawWorkpieceRegion
  // goes by the recorded mesh mode, so a repainted patch matches the picture around it.
  rendered_display_step = view_state.display_step;
  rendered_mesh_mode = settings.mesh_mode;
  // A surface_state of 2 selects the surface render even while work_state is still WORK_BLOCK.
  if (work_state == WORK_SURFACE || surface_state == 2) {
    DrawWorkpieceSurface(target, grid_nx, grid_ny, grid_cells, grid_last_i, grid_last_j);
  } else if (work_state == WORK_BLOCK) {
    DrawWorkpieceBox(target);
  }
}

namespace {

// `grown` widened by the margin and clipped to the drawing area; false when
// nothing is left.
bool RegionOfGrown(const PointBox& grown, RasterRect* region) {
  const int64_t m = std::max<int64_t>(1, static_cast<int64_t>(view_state.zoom * grid_pitch));
  const RasterRect area = AreaRect();
  RasterRect r;
  r.left = static_cast<int32_t>(std::max<int64_t>(int64_t{grown.min_x} - m, area.left));
  r.top = static_cast<int32_t>(std::max<int64_t>(int64_t{grown.min_y} - m, area.top));
  r.right = static_cast<int32_t>(std::min<int64_t>(int64_t{grown.max_x} + m, area.right));
  r.bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{grown.max_y} + m, area.bottom));
  *region = r;
  return r.right > r.left && r.bottom > r.top;
}

// The touched rectangle of a redraw grown by every cell with a corner in it
// and by a margin, clipped to the drawing area; false when nothing is left.
// Refreshes the row boxes where points moved.
bool RegionOfTouched(const PointBox& touched, const PointBox& ends, RasterRect* region) {
  PointBox grown = touched;
  grown.Add(ends);
  RefreshRowScreenBoxes(touched, &grown);
  return RegionOfGrown(grown, region);
}

void AddGrownBox(void* context, const PointBox& box) { static_cast<PointBox*>(context)->Add(box); }

// The regions of a redraw, in order, each as a fresh full render gives it.
// While the cutting threads run and there is enough to draw, the drawing
// area is cut into horizontal strips, one per band, and each band draws
// every region's part in its strip (background, cells, walls) into its own
// view of the target's pixels, in the regions' order: the strips share no
// pixel, and overlapping regions keep their order within a strip.
struct StripJob {
  Surface* target;
  const std::vector<RasterRect>* regions;
  int32_t top, bottom, strips;
  RegionContext contexts[MAX_CUT_BANDS];
  VisitCounts counts[MAX_CUT_BANDS];
};

void DrawRegionPart(Surface* view, const RasterRect& part, RegionContext* rc, VisitCounts* counts) {
  SetSurfaceClip(*view, part);
  FillRect(*view, part, BackgroundPixel());
  rc->target = view;
  rc->region = part;
  VisitCellsNearRegionCounted(part.left, part.top, part.right, part.bottom, DrawRegionCell, rc, counts);
  DrawSurfaceWalls(view);
}

void DrawRegionStrip(int32_t band, void* arg) {
  StripJob& job = *static_cast<StripJob*>(arg);
  const int32_t h = job.bottom - job.top;
  const int32_t y0 = job.top + static_cast<int32_t>(int64_t{h} * band / job.strips);
  const int32_t y1 = job.top + static_cast<int32_t>(int64_t{h} * (band + 1) / job.strips);
  Surface view;
  Surface& t = *job.target;
  if (y1 <= y0 || !WrapSurface(view, t.pixels, t.width, t.height, t.stride)) return;
  for (const RasterRect& r : *job.regions) {
    const RasterRect part{r.left, std::max(r.top, y0), r.right, std::min(r.bottom, y1)};
    if (part.bottom <= part.top || part.right <= part.left) continue;
    DrawRegionPart(&view, part, &job.contexts[band], &job.counts[band]);
  }
}

void DrawRegions(Surface* target, const std::vector<RasterRect>& regions) {
  if (regions.empty()) return;
  if (rendered_mesh_mode) {
    // A wire-mesh picture stays a wire mesh where it is redrawn.
    for (const RasterRect& r : regions) {
      SetSurfaceClip(*target, r);
      FillRect(*target, r, BackgroundPixel());
      DrawMeshLines(target);
    }
    ResetSurfaceClip(*target);
    return;
  }
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  int64_t pixels = 0;
  for (const RasterRect& r : regions) {
    top = std::min(top, r.top);
    bottom = std::max(bottom, r.bottom);
    pixels += int64_t{r.right - r.left} * (r.bottom - r.top);
  }
  int32_t strips = 1;
  if (worker_bands >= 2 && pixels >= region_strip_min_pixels && CountRunningCutThreads() > 0)
    strips = static_cast<int32_t>(std::clamp<int64_t>((int64_t{bottom} - top) / std::max(region_strip_min_rows, 1), 1,
                                                      std::min(worker_bands, MAX_CUT_BANDS)));
  if (strips > 1) {
    // The boxes are current before the threads read them.
    EnsureRowScreenBoxes();
    StripJob job{target, &regions, top, bottom, strips, {}, {}};
    RunBandJobs(strips, DrawRegionStrip, &job);
    ++region_strip_redraws;
    for (int32_t n = 0; n < strips; ++n) {
      region_cells_visited += job.counts[n].cells_tested;
      region_cells_drawn += job.contexts[n].drawn;
    }
  } else {
    Surface view;
    if (!WrapSurface(view, target->pixels, target->width, target->height, target->stride)) return;
    RegionContext rc{target, regions[0]};
    VisitCounts counts;
    for (const RasterRect& r : regions) DrawRegionPart(&view, r, &rc, &counts);
    region_cells_visited += counts.cells_tested;
    region_cells_drawn += rc.drawn;
    row_box_tests = counts.box_tests;
    row_cells_tested = counts.cells_tested;
  }
  ResetSurfaceClip(*target);
}

void CopyRegion(const RasterRect& region, int defer_blit) {
  if (GetMainWindow() == NO_WINDOW) return;
  const ScreenRect r{region.left, region.top, region.right, region.bottom};
  if (defer_blit) GrowPendingBlitRect(r);
  else CopyBackBufferToWindow(r);
}

bool TouchedEmpty() {
  return dirty_rect[DIRTY_MAX_X] < dirty_rect[DIRTY_MIN_X] || dirty_rect[DIRTY_MAX_Y] < dirty_rect[DIRTY_MIN_Y];
}

// The touched places of the steps not drawn yet, as tiles of the drawing
// area: a frame redraws the tiles' rectangles, not the box around them all,
// which for a tool crossing the part is most of the picture. Tiles -1 and
// count stand for everything beyond the area's edges (a cell with a corner
// there may still reach into the area).
constexpr int32_t kTilePixels = 32;
constexpr int32_t kFar = 1 << 29;

struct PendingTiles {
  ScreenRect area;
  int32_t columns = 0, rows = 0;  // inside the area; the bitmap has 2 more of each
  std::vector<uint8_t> marks;
  int32_t any = 0;
};
PendingTiles pending_tiles;

int32_t TileIndex(int32_t v, int32_t origin, int32_t count) {
  if (v < origin) return -1;
  const int32_t t = (v - origin) / kTilePixels;
  return t >= count ? count : t;
}

void ResetTiles() {
  const ScreenRect& a = view_state.draw_area_rect;
  PendingTiles& p = pending_tiles;
  p.area = a;
  p.columns = std::max(0, (a.right - a.left + kTilePixels - 1) / kTilePixels);
  p.rows = std::max(0, (a.bottom - a.top + kTilePixels - 1) / kTilePixels);
  p.marks.assign(static_cast<size_t>(p.columns + 2) * static_cast<size_t>(p.rows + 2), 0);
  p.any = 0;
}

bool SameArea(const ScreenRect& a, const ScreenRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Calls visit(k) with the index k into the tile bitmap of every tile under
// the screen box, row by row.
template <typename Visit>
void ForEachTileUnder(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y, Visit visit) {
  const PendingTiles& p = pending_tiles;
  const int32_t c0 = TileIndex(min_x, p.area.left, p.columns), c1 = TileIndex(max_x, p.area.left, p.columns);
  const int32_t r0 = TileIndex(min_y, p.area.top, p.rows), r1 = TileIndex(max_y, p.area.top, p.rows);
  const size_t stride = static_cast<size_t>(p.columns + 2);
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) visit(static_cast<size_t>(r + 1) * stride + static_cast<size_t>(c + 1));
}

void MarkTiles(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) {
  PendingTiles& p = pending_tiles;
  ForEachTileUnder(min_x, min_y, max_x, max_y, [&p](size_t k) { p.marks[k] = 1; });
  p.any = 1;
}

// The pending rectangle each tile belongs to while a frame is drawn.
std::vector<int32_t> pending_tile_owner;

struct GrowContext {
  std::vector<PointBox>* grown;
  const std::vector<int32_t>* owner;
};

// A marked segment's box grows every pending rectangle owning a tile under it.
void GrowOwnerRects(void* context, const PointBox& box) {
  if (box.Empty()) return;
  const GrowContext& g = *static_cast<const GrowContext*>(context);
  int32_t last = -1;
  ForEachTileUnder(box.min_x, box.min_y, box.max_x, box.max_y, [&](size_t k) {
    const int32_t n = (*g.owner)[k];
    if (n < 0 || n == last) return;
    (*g.grown)[static_cast<size_t>(n)].Add(box);
    last = n;
  });
}

// Tile edges in screen coordinates (inclusive), the outer tiles unbounded.
int32_t TileLow(int32_t t, int32_t origin) { return t < 0 ? -kFar : origin + t * kTilePixels; }
int32_t TileHigh(int32_t t, int32_t origin, int32_t count) {
  return t >= count ? kFar : origin + (t + 1) * kTilePixels - 1;
}

// The first cut into a block drawn as one box: the picture becomes the cut
// surface's as a whole (without the red of an interference step, which only
// its own region shows), since the box's straight edges and the edges of the
// surface's cells differ by a pixel in places. The region is redrawn after.
void RenderSurfaceOverBlock(Surface* target, int defer_blit) {
  if (target != &back_buffer || !back_buffer_holds_block) return;
  if (!(work_state == WORK_SURFACE || surface_state == 2)) return;
  // Moved points: the row boxes are built again, the walls' tops read again.
  InvalidateRowScreenBoxesNow();
  PointBox everything;
  everything.min_x = everything.min_y = INT32_MIN;
  everything.max_x = everything.max_y = INT32_MAX;
  RefreshWallTops(everything, nullptr);
  const int32_t sound = cut_sound_state;
  if (cut_sound_state == CUT_SOUND_INTERFERENCE) cut_sound_state = CUT_SOUND_CUTTING;
  RenderWorkpiece(target);
  cut_sound_state = sound;
  const ScreenRect& a = view_state.draw_area_rect;
  CopyRegion(RasterRect{a.left, a.top, a.right, a.bottom}, defer_blit);
}

}  // namespace

void RedrawWorkpieceRegion(Surface* target, int defer_blit) {
  last_redrawn_region = ScreenRect{};
  if (NoDisplay() || !target || !GridReady()) return;
  if (TouchedEmpty()) return;
  RenderSurfaceOverBlock(target, defer_blit);
  PointBox touched;
  touched.Add(dirty_rect[DIRTY_MIN_X], dirty_rect[DIRTY_MIN_Y]);
  touched.Add(dirty_rect[DIRTY_MAX_X], dirty_rect[DIRTY_MAX_Y]);
  // A cell's shade changes with any of its corners, and a drawn cell may be
  // far wider than a node pitch: every cell with a changed corner is redrawn
  // whole. The kernels marked those corners; without marks, every cell with
  // a corner in the touched rectangle.
  RasterRect region;
  region_cells_visited = region_cells_drawn = 0;
  // An interference step's red covers what the touched rectangle's cells
  // cover, however its corners were found.
  PointBox grown = touched;
  const bool marked = TakeMarkedCells(AddGrownBox, &grown) != 0;
  PointBox ends;
  RefreshWallTops(touched, &ends);
  grown.Add(ends);
  const bool drawn = marked && cut_sound_state != CUT_SOUND_INTERFERENCE ? RegionOfGrown(grown, &region)
                                                                          : RegionOfTouched(touched, ends, &region);
  if (!drawn) return;
  DrawRegions(target, std::vector<RasterRect>{region});
  last_redrawn_region = ScreenRect{region.left, region.top, region.right, region.bottom};
  CopyRegion(region, defer_blit);
}

void JoinPendingRegion() {
  if (NoDisplay() || TouchedEmpty()) return;
  PendingTiles& p = pending_tiles;
  if (!SameArea(p.area, view_state.draw_area_rect) || p.marks.empty()) {
    // The drawing area changed: what was pending covers all of it.
    const bool had = p.any != 0;
    ResetTiles();
    if (had) MarkTiles(-kFar, -kFar, kFar, kFar);
  }
  MarkTiles(dirty_rect[DIRTY_MIN_X], dirty_rect[DIRTY_MIN_Y], dirty_rect[DIRTY_MAX_X], dirty_rect[DIRTY_MAX_Y]);
}

int PendingRegionHeld() { return pending_tiles.any; }

void DiscardPendingRegion() {
  PendingTiles& p = pending_tiles;
  if (!p.any) return;
  std::fill(p.marks.begin(), p.marks.end(), 0);
  p.any = 0;
}

void RedrawPendingRegion(Surface* target, int defer_blit) {
  last_redrawn_region = ScreenRect{};
  last_redrawn_regions.clear();
  PendingTiles& p = pending_tiles;
  if (!p.any) return;
  if (NoDisplay() || !target || !GridReady()) {
    DiscardPendingRegion();
    return;
  }
  RenderSurfaceOverBlock(target, defer_blit);
  // Runs of marked tiles along each tile row, joined with the run of the
  // row above when it spans the same tiles.
  std::vector<PointBox> rects;
  const size_t stride = static_cast<size_t>(p.columns + 2);
  std::vector<int32_t> open_c0, open_c1, open_index;
  for (int32_t r = -1; r <= p.rows; ++r) {
    const uint8_t* row = p.marks.data() + static_cast<size_t>(r + 1) * stride;
    std::vector<int32_t> c0s, c1s, indices;
    for (int32_t c = -1; c <= p.columns; ++c) {
      if (!row[c + 1]) continue;
      const int32_t c0 = c;
      while (c + 1 <= p.columns && row[c + 2]) ++c;
      int32_t index = -1;
      for (size_t k = 0; k < open_c0.size(); ++k)
        if (open_c0[k] == c0 && open_c1[k] == c) index = open_index[k];
      if (index >= 0) {
        rects[static_cast<size_t>(index)].max_y = TileHigh(r, p.area.top, p.rows);
      } else {
        index = static_cast<int32_t>(rects.size());
        PointBox b;
        b.min_x = TileLow(c0, p.area.left);
        b.max_x = TileHigh(c, p.area.left, p.columns);
        b.min_y = TileLow(r, p.area.top);
        b.max_y = TileHigh(r, p.area.top, p.rows);
        rects.push_back(b);
      }
      c0s.push_back(c0);
      c1s.push_back(c);
      indices.push_back(index);
    }
    open_c0.swap(c0s);
    open_c1.swap(c1s);
    open_index.swap(indices);
  }
  // First every box is brought up to date (a point may have moved from one
  // rectangle into another), then each region is grown and drawn. With the
  // kernels' marks, the box of a segment's marked cells grows every
  // rectangle whose tiles it meets: each changed cell has a moved or
  // re-shaded corner in some pending tile, so its whole box joins a region.
  region_cells_visited = region_cells_drawn = 0;
  std::vector<PointBox> grown(rects);
  std::vector<int32_t>& owner = pending_tile_owner;
  owner.assign(p.marks.size(), -1);
  for (size_t n = 0; n < rects.size(); ++n) {
    const PointBox& t = rects[n];
    ForEachTileUnder(t.min_x, t.min_y, t.max_x, t.max_y, [&](size_t k) { owner[k] = static_cast<int32_t>(n); });
  }
  DiscardPendingRegion();
  GrowContext gc{&grown, &owner};
  const bool marked = TakeMarkedCells(GrowOwnerRects, &gc) != 0;
  PointBox unused;
  std::vector<PointBox> ends(rects.size());
  for (size_t n = 0; n < rects.size(); ++n) {
    if (!marked) RefreshRowScreenBoxes(rects[n], &unused);
    RefreshWallTops(rects[n], &ends[n]);
    grown[n].Add(ends[n]);
  }
  std::vector<RasterRect> regions;
  for (size_t n = 0; n < rects.size(); ++n) {
    RasterRect region;
    if (marked ? RegionOfGrown(grown[n], &region) : RegionOfTouched(rects[n], ends[n], &region))
      regions.push_back(region);
  }
  DrawRegions(target, regions);
  PointBox all;
  for (const RasterRect& region : regions) {
    last_redrawn_regions.push_back(ScreenRect{region.left, region.top, region.right, region.bottom});
    all.Add(region.left, region.top);
    all.Add(region.right - 1, region.bottom - 1);
    CopyRegion(region, defer_blit);
  }
  if (!all.Empty()) last_redrawn_region = ScreenRect{all.min_x, all.min_y, all.max_x + 1, all.max_y + 1};
}

void InvalidateRowScreenBoxes() { InvalidateRowScreenBoxesNow(); }
