// The drawing objects as values: cursors (shape ids), pens, the 550 shade
// brushes and the background brush, built from the live display colours;
// the edit set and the re-creation of objects whose colour changed; the
// colour-mode switch; the tool-top pen rule; and the shared window surface
// that drawing outside a paint goes through.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/raster.h"
#include "platform/backend.h"
#include "platform/message_core.h"

constexpr int32_t SHADE_LEVELS = 50;
constexpr int32_t SHADE_SLOTS = 11;
constexpr int32_t SHADE_BRUSH_COUNT = SHADE_LEVELS * SHADE_SLOTS;  // 550

// Slot bases (brush of level L in slot s: shade_brushes[s + L]).
enum ShadeSlot : int32_t {
  SLOT_WORK = 0,
  SLOT_DISCOLOURATION = 50,
  SLOT_PEN1 = 100,  // or up-cut in cut-direction mode
  SLOT_PEN2 = 150,  // or down-cut
  SLOT_PEN3 = 200,  // or vertical cut
  SLOT_PEN4 = 250,
  SLOT_PEN7 = 400,
  SLOT_PENKI = 450,
  SLOT_INTERFERENCE = 500,
};

// The resource cursors in loading order; 238 is the view cursor, 258 the
// mode cursor. Their images are resources/cursors/cursor_<id>.png.
constexpr int32_t RESOURCE_CURSOR_COUNT = 22;
extern const int32_t resource_cursor_ids[RESOURCE_CURSOR_COUNT];
constexpr int32_t VIEW_CURSOR_RESOURCE = 238;
constexpr int32_t MODE_CURSOR_RESOURCE = 258;
// The shape id the back end gets for a resource cursor.
constexpr int32_t CursorShapeForResource(int32_t resource_id) { return CURSOR_MODE_FIRST + resource_id; }

struct GdiPen {
  RasterPen pen;
  int64_t generation = 0;  // how often it was (re)created
};

struct GdiObjects {
  int32_t created = 0;
  // Cursors: shape ids.
  int32_t arrow_cursor = 0, wait_cursor = 0;
  std::array<int32_t, RESOURCE_CURSOR_COUNT> resource_cursors = {};
  int32_t view_cursor = 0, mode_cursor = 0;
  // Pens.
  GdiPen null_pen, red_pen, red_dot_pen, red_wide_dot_pen, green_pen, grey_pen, work_pen;
  GdiPen tool_top_pen, tool_side_pen, arbor_pen, attachment_pen;
  GdiPen top_path_pens[3], control_path_pens[3], cut_path_pens[3];  // solid, dot, dash-dot
  GdiPen construction_pen, plus_pen, minus_pen;
  std::vector<std::array<GdiPen, 3>> plugin_path_pens;  // per declared plug-in path colour
  // Brushes as pixel values, converted from COLORREF once.
  std::array<uint32_t, SHADE_BRUSH_COUNT> shade_brushes = {};
  std::array<int64_t, SHADE_BRUSH_COUNT> shade_generations = {};
  uint32_t background_brush = 0;
  int64_t background_generation = 0;
  // What was created or deleted, in order ("cursor:arrow", "pen:work_pen",
  // "brushes:150", "delete:brushes", ...); tests read it.
  std::vector<std::string> log;
};
extern GdiObjects gdi_objects;

// 1 while an inertial rotation runs with the class cursor replaced.
extern int32_t animation_cursor_set;

// The path colours the loaded reader plug-ins declared (COLORREF, in load
// order, at most 10 per plug-in); the plug-in loader fills it before
// CreateGdiResources.
extern std::vector<uint32_t> plugin_path_colours;

// Values the display needs from parts above it; null hooks mean defaults.
struct GdiHooks {
  int32_t (*mouse_mode)() = nullptr;         // default 11 (rotate)
  int (*last_measured_z)(double* z) = nullptr;  // 0 when nothing was measured
};
extern GdiHooks gdi_hooks;

// One shade level of a COLORREF (0x00BBGGRR result): levels 0-24 darken from
// 40 %, 25 is the colour, 26-49 lighten to white.
uint32_t ShadeColour(uint32_t colour_ref, int32_t level);
void CreateShadeBrushes(int32_t slot_base, uint32_t colour_ref);

void CreateGdiResources();
void DeleteGdiResources();

void CopyColoursToEditSet();
void CopyEditSetToColours();
// Takes every edited colour that differs into the live set and rebuilds its
// objects only. Returns the number of colours taken.
int32_t ApplyColourChanges();

// The menu's colour-mode switch: rebuilds slots 100-249 for the new mode,
// with the wait cursor meanwhile; with a workpiece the view is rendered again.
void SwitchColourMode(int32_t mode, WindowId window);

// The colour the tool's cutting part is drawn in now (COLORREF).
uint32_t WantedToolTopColour();
// Re-creates the tool-top pen when its colour is no longer the wanted one.
// Returns 1 when it did.
int UpdateToolTopPen();
// After SelectTool flagged a changed tool colour: the pen follows, the flag
// is cleared.
void ApplyToolTopPenChange();

void SetCursorWrap(int32_t shape);
void SetModeCursor();

// The shared window surface. Acquire locks a surface of the window's client
// size (kept between uses, so what was drawn stays) and returns it; release
// presents the touched rectangle (the whole client when nothing was marked).
struct WindowDc {
  WindowId window = NO_WINDOW;
  Surface surface;
  RasterRect client;
  int32_t client_right = 0;  // kept for the status panel
  int32_t lock_count = 0;
  uint32_t background_colour = 0;  // pixel value of the live background
  int32_t opaque_background = 1;
  RasterPen pen;                   // the selected pen (the null pen after acquiring)
  RasterRect touched;
  int32_t touched_any = 0;
  int64_t presents = 0;
  // Counts the surfaces that lost what was drawn (a new window, or a size
  // that cut some of it off); what was drawn is still there while it stays.
  int64_t surface_serial = 0;
};
extern WindowDc window_dc;
Surface* AcquireMainDc(WindowId window);
void MarkMainDcTouched(const RasterRect& rect);
void ReleaseMainDc(WindowId window);
