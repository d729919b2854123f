// Our own rasteriser: 32-bit pixel surfaces (0x00RRGGBB, the layout Qt shows
// without conversion) and the few primitives the display draws with: polygon
// fills, rectangles, pixels, copies, styled lines and arcs, status cells.
// Every call is cut to the surface's clip rectangle, which is itself kept
// inside the surface, so no coordinate can write outside the pixel memory.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A rectangle [left, right) x [top, bottom).
struct RasterRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct RasterPoint {
  int32_t x = 0, y = 0;
};

struct Surface {
  std::vector<uint32_t> storage;  // owned pixels (empty when wrapping memory)
  uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  int32_t stride = 0;  // in pixels
  RasterRect clip;     // always inside [0, width) x [0, height)

  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Surface(Surface&&) = default;
  Surface& operator=(Surface&&) = default;
};

// Owned pixels, filled with `fill`. Returns 0 for a negative or absurd size.
int AllocateSurface(Surface& surface, int32_t width, int32_t height, uint32_t fill = 0);
// Draws into memory the caller owns (stride in pixels, at least width).
int WrapSurface(Surface& surface, uint32_t* pixels, int32_t width, int32_t height, int32_t stride);
void FreeSurface(Surface& surface);
// The clip is cut to the surface; an empty result clips everything away.
void SetSurfaceClip(Surface& surface, const RasterRect& clip);
void ResetSurfaceClip(Surface& surface);
uint32_t GetSurfacePixel(const Surface& surface, int32_t x, int32_t y);  // 0 outside

// Colour values: COLORREF 0x00BBGGRR (files, settings) against pixels 0x00RRGGBB.
constexpr uint32_t PixelRgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 255) << 16 | (g & 255) << 8 | (b & 255); }
constexpr uint32_t ColourRefToPixel(uint32_t colour_ref) {
  return (colour_ref & 0xFF) << 16 | (colour_ref & 0xFF00) | (colour_ref >> 16 & 0xFF);
}
constexpr uint32_t PixelToColourRef(uint32_t pixel) { return ColourRefToPixel(pixel); }

// ---- areas ----------------------------------------------------------------------

void FillRect(Surface& surface, const RasterRect& rect, uint32_t colour);
void SetPixel(Surface& surface, int32_t x, int32_t y, uint32_t colour);
// Copies a width x height block from source (sx, sy) to dest (dx, dy); both
// ends are cut (source to its surface, destination to its clip).
void CopyRect(Surface& dest, int32_t dx, int32_t dy, int32_t width, int32_t height, const Surface& source, int32_t sx,
              int32_t sy);

// Even-odd fill of one polygon (closed implicitly). Pixel (x, y) is covered
// when its centre (x+1/2, y+1/2) lies inside; a centre on an edge counts on a
// left edge only. Exact integer arithmetic, so cells sharing an edge tile the
// plane without gaps or double cover. Any int32 vertices are accepted.
void FillPolygon(Surface& surface, std::span<const RasterPoint> points, uint32_t colour);
// Draws `counts.size()` polygons stored one after another in `points`; the
// result equals filling each alone, in order.
void FillPolyPolygon(Surface& surface, std::span<const RasterPoint> points, std::span<const int32_t> counts,
                     uint32_t colour);

// The two triangles of a height-map cell with corners A, B, C, D (triangle 1
// A, B, C; triangle 2 D, C, B; the quad A, B, D, C), found once so that a
// cell whose triangles cover no pixel costs no shading. Each mask row holds
// the pixels of one row (bit k is column x0 + k), already cut to the clip;
// the quad's pixels are the two masks' exclusive or, as the even-odd rule
// gives them, so filling from the masks equals FillPolygon of the quad or
// the triangles.
constexpr int32_t kCellMaskRows = 32;
struct CellMasks {
  int32_t x0 = 0, x1 = 0, y0 = 0;  // columns [x0, x1] and rows [y0, y0 + 32) the masks can hold
  int32_t top = 0, bottom = 0;     // rows with pixels inside the clip
  uint64_t rows[2][kCellMaskRows];
  int32_t covers[2] = {0, 0};  // 1 when the triangle covers a pixel inside the clip
};
// 0 when the cell is too large for the masks (wider than 63 or taller than
// 32 pixels): draw it with FillPolygon. `corners` holds A, B, C, D.
int CellCoverage(const Surface& surface, const RasterPoint* corners, CellMasks* masks);
// Fills triangle 1 (which 0), triangle 2 (1) or the quad (2) from the masks.
void FillCellMask(Surface& surface, const CellMasks& masks, int which, uint32_t colour);

// ---- lines ----------------------------------------------------------------------

enum PenStyle : int32_t {
  PEN_SOLID = 0,
  PEN_DASH = 1,
  PEN_DOT = 2,
  PEN_DASHDOT = 3,
  PEN_NULL = 5,
};

struct RasterPen {
  uint32_t colour = 0;  // pixel value 0x00RRGGBB
  int32_t style = PEN_SOLID;
  int32_t width = 1;  // 1 or 2 (0 counts as 1)
};

// How the gaps of a styled line are drawn: left alone, or in a colour.
struct LineGaps {
  int32_t opaque = 0;
  uint32_t colour = 0;
};

// Length of the repeating pattern of a style (in pixels) and whether step
// `phase` of it is drawn. Solid lines are one long dash.
int32_t PenPatternLength(int32_t style);
int PenPatternOn(int32_t style, int32_t phase);

// A line from a to b, leaving out b. Returns the phase after the last pixel
// (start phase 0 when `phase` is 0), so a caller can run a pattern on.
int32_t DrawLine(Surface& surface, const RasterPen& pen, RasterPoint a, RasterPoint b, const LineGaps& gaps = {},
                 int32_t phase = 0);
// Copies from `source` exactly the pixels a solid line of that width from a
// to b covers in `dest` (cut to dest's clip): what DrawLine drew goes back.
void CopyLinePixels(Surface& dest, const Surface& source, RasterPoint a, RasterPoint b, int32_t width);
// Segments through the points, each leaving out its last pixel; the style
// pattern runs on from one segment into the next.
void DrawPolyline(Surface& surface, const RasterPen& pen, std::span<const RasterPoint> points,
                  const LineGaps& gaps = {});
// The ellipse inscribed in `box` from the ray towards `start` counter-clockwise
// (as seen on the screen) to the ray towards `end`; equal rays draw it whole.
void DrawArc(Surface& surface, const RasterPen& pen, const RasterRect& box, RasterPoint start, RasterPoint end,
             const LineGaps& gaps = {});
void DrawCircle(Surface& surface, const RasterPen& pen, int32_t cx, int32_t cy, int32_t radius,
                const LineGaps& gaps = {});
// The points of that arc as a polyline (what DrawArc draws).
std::vector<RasterPoint> ArcPolyline(const RasterRect& box, RasterPoint start, RasterPoint end);

// ---- text and status cells ------------------------------------------------------

// Text in the user-interface font through the back end; (x, y) is the top left
// of the text box. Returns the advance width.
int32_t DrawSurfaceText(Surface& surface, int32_t x, int32_t y, std::string_view cp932_text, uint32_t colour,
                        int32_t opaque, uint32_t background);
void MeasureSurfaceText(std::string_view cp932_text, int32_t* width, int32_t* height);

enum StatusCellStyle : int32_t {
  STATUS_CELL_SUNKEN = 0,
  STATUS_CELL_NO_BORDER = 0x100,
  STATUS_CELL_RAISED = 0x200,
};

// Colours of the cells (the system's button face and its edges).
struct StatusCellColours {
  uint32_t face = PixelRgb(212, 208, 200);
  uint32_t text = PixelRgb(0, 0, 0);
  uint32_t light = PixelRgb(255, 255, 255);
  uint32_t shadow = PixelRgb(128, 128, 128);
};
extern StatusCellColours status_cell_colours;

// A status cell: face fill, border by style, text left-aligned; text after one
// leading tab is centred, after two right-aligned (further tabs split the
// parts the same way).
void DrawStatusCell(Surface& surface, const RasterRect& rect, std::string_view cp932_text, int32_t style);
