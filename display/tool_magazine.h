// The tool magazine window's picture: the current tool's side view to scale
// with its holder, marks and texts, the column of parameter cells, the
// window title, the eleven pockets around the tool changer and the changer
// track. The window procedure (app/tool_magazine_window.*) lays out the
// rectangles, handles the input and calls PaintToolMagazineWindow.
//
// Everything is drawn into `magazine_surface`, which the window shows. The
// painter selects each pocket's tool before it draws it and makes the
// current tool current again at the end, so the current tool profile is the
// same before and after a paint.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/types_tool.h"
#include "display/raster.h"
#include "platform/message_core.h"

constexpr int32_t MAGAZINE_POCKET_COUNT = 11;
constexpr int32_t MAGAZINE_CHANGER_POCKET = 5;
constexpr int32_t POCKET_NUMBER_BOX_WIDTH = 21;
constexpr int32_t POCKET_NUMBER_BOX_HEIGHT = 11;

extern RasterRect tool_profile_rect;
extern std::array<RasterRect, MAGAZINE_POCKET_COUNT> magazine_pocket_rects;
// 0 the whole tool with its holder, 1 up to the protrusion, 2 the cutting end.
extern int32_t profile_zoom_mode;
// The window's picture (client coordinates), as large as the client area.
extern Surface magazine_surface;
// The title the last DrawToolParamsStatus composed (CP932).
extern std::string magazine_title;

// Values the drawing needs from the shell; empty entries mean: no window to
// show the picture in or to title, no labels, no plug-in.
struct ToolMagazineHooks {
  WindowId (*window)() = nullptr;
  // The four-byte label of parameter row `index` (0..18).
  std::string (*param_label)(int32_t index) = nullptr;
  // 1 when the NC-communication plug-in is loaded (" *" in the title).
  int32_t (*nccom_plugin_loaded)() = nullptr;
};
extern ToolMagazineHooks tool_magazine_hooks;

// The rectangles for a client area of (0, 0, right, bottom); also sizes
// magazine_surface (filled with the window face colour).
void LayoutToolMagazine(int32_t right, int32_t bottom);

// Mode 1 or 3: the current tool's profile, its cells and the title, then the
// magazine; any other mode the magazine only. Shows the surface in the window.
void PaintToolMagazineWindow(int32_t mode);
// Shows magazine_surface in the window (after drawing into it elsewhere).
void PresentToolMagazine();

// SelectTool must have made tool n current (pen flag 0, pitch 0).
void DrawToolProfile(Surface& dc, const RasterRect& rect, int32_t n, const ToolShape& shape, const ToolLength& length,
                     const ArborShape& arbor, float shift, int32_t pen);
void DrawToolParamsStatus(Surface& dc, const RasterRect& rect, int32_t n, const ToolShape& shape,
                          const ToolLength& length, const ArborShape& arbor, float shift, int32_t pen);

// The profile's outline as DrawToolProfile draws it with the white pen: one
// polyline per stroke (an open top splits it), pixel points. Empty when the
// tool has no width or the rectangle no room.
struct ToolProfileScale {
  double width = 0, height = 0;  // extent, mm
  double scale = 0;              // pixels per mm
  int32_t x0 = 0, y0 = 0;        // axis and tip
  int32_t usable = 0;            // 0: texts only
};
ToolProfileScale ComputeToolProfileScale(const RasterRect& rect, const ToolShape& shape, const ToolLength& length,
                                         const ArborShape& arbor);
std::vector<std::vector<RasterPoint>> ToolOutlinePoints(const RasterRect& rect, const ToolShape& shape,
                                                        const ToolLength& length, const ArborShape& arbor);

// One parameter row of the cells: its label and value (tests read the rows
// a tool gets without drawing).
struct ToolParamRow {
  int32_t column = 0;   // 0 the value column, 1 the holder column
  std::string label;    // the label text as drawn before "=%6.2f"
  double value = 0;
};
std::vector<ToolParamRow> ToolParamRows(const ToolShape& shape, const ToolLength& length, const ArborShape& arbor);
// The window title for tool shape and arbor as DrawToolParamsStatus sets it.
std::string ComposeToolMagazineTitle(const ToolShape& shape, const ArborShape& arbor);
// The tool number pocket k shows (may be no slot).
int32_t PocketToolNumber(int32_t k);
