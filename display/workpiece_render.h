// The shaded workpiece: full renders of a cut surface, of an uncut block and
// of the wire mesh into the back buffer, and the region redraw that keeps the
// back buffer current while a run cuts. Everything runs on the
// user-interface thread and does nothing in no-display mode.
//
// Cells are painted back to front in the painter's order of the camera
// (column_order, row_order) over draw_range; the side walls along the near
// row and column come last. A region redraw repaints exactly the pixels a
// fresh full render would give inside its region.
#pragma once

#include <cstdint>
#include <vector>

#include "common/types_view.h"

struct Surface;

// The back buffer's rectangle grown by a deferred region redraw; the next
// tool move copies it together with the tool image. Empty when min > max.
struct PendingBlitRect {
  int32_t min_x = 1, min_y = 1, max_x = 0, max_y = 0;
};
extern PendingBlitRect pending_blit_rect;
// The deferred regions alone (without the tool box), so that the tool move
// can take its old frame away by its own pixels and copy only these.
extern PendingBlitRect pending_region_rect;
void GrowPendingBlitRect(const ScreenRect& r);  // r: right and bottom exclusive

// What the last full render drew with (picture output reads them).
extern int32_t rendered_display_step;
extern int32_t rendered_mesh_mode;
// Full renders since start-up (tests and benchmarks count them).
extern int64_t full_render_count;
// 1 while the back buffer holds an uncut block's box render; the first
// region redraw after a cut renders the surface whole instead.
extern int32_t back_buffer_holds_block;

// A cut, loaded or modelled surface into `target` (the back buffer). The
// arguments are the grid's size as the callers know it; the grid globals are
// what is drawn.
void DrawWorkpieceSurface(Surface* target, int nx, int ny, int cells, int last_i, int last_j);
// An uncut block (WORK_BLOCK).
void DrawWorkpieceBox(Surface* target);
// Wire mesh instead of shading ("MESH MODE").
void DrawMeshLines(Surface* target);
// One cell at once, clipped to `clip` (the region redraw's cell).
void DrawGridCell(Surface* target, const ScreenRect& clip, int i, int i2, int di, int j, int j2, int dj);
// The full render of the current workpiece as a paint does it: the flat
// shade level, the recorded step and mesh mode, then the surface or the
// block. Nothing without a workpiece.
void RenderWorkpiece(Surface* target);

// Redraws the cells under dirty_rect into `target` and copies the region to
// the main window, or with `defer_blit` adds it to pending_blit_rect.
void RedrawWorkpieceRegion(Surface* target, int defer_blit);
// The pending region of a run that redraws per frame: JoinPendingRegion adds
// the places of dirty_rect (a step's touched rectangle); RedrawPendingRegion
// redraws them all into `target` as RedrawWorkpieceRegion would have after
// each step, copies them (or grows pending_blit_rect with `defer_blit`) and
// empties the region. Rectangles far apart are redrawn apart.
void JoinPendingRegion();
void RedrawPendingRegion(Surface* target, int defer_blit);
int PendingRegionHeld();
void DiscardPendingRegion();
// The rectangle the last RedrawWorkpieceRegion repainted (right and bottom
// exclusive; empty when it drew nothing).
extern ScreenRect last_redrawn_region;
// The rectangles the last RedrawPendingRegion repainted (last_redrawn_region
// is then the box around them).
extern std::vector<ScreenRect> last_redrawn_regions;
// Cells the last region redraw looked at and drew (benchmarks, tests).
extern int64_t region_cells_visited;
extern int64_t region_cells_drawn;
// While the cutting threads run, a region of at least this many pixels is
// drawn as horizontal strips of at least this many rows, one per band, on
// the threads (tests lower them); region_strip_redraws counts those.
extern int64_t region_strip_min_pixels;
extern int32_t region_strip_min_rows;
extern int64_t region_strip_redraws;

// The screen boxes of the drawn rows are kept from the cache; call this
// after writing grid_screen_points other than through ProjectGridToScreen or
// a cutting step followed by RedrawWorkpieceRegion.
void InvalidateRowScreenBoxes();
