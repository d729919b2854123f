// Drawing objects built from the display colours, their re-creation when a
// colour or a mode changes, the cursor choice and the shared window surface.
#include "display/gdi_objects.h"

#include <algorithm>

#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"

// Turns colours into ready-made pen and brush values in gdi_objects; a rebuild overwrites the
// entry in place and raises its generation. CreateGdiResources builds the whole set from
// display_colours, and later edits in colour_edit_set reach it through ApplyColourChanges. Slots
// 100 to 249 also depend on settings.colour_mode, so SwitchColourMode rebuilds them. Drawing
// outside a paint goes through window_dc: acquire, draw, mark what was touched, release, with the
// outermost release presenting the result.
GdiObjects gdi_objects;
int32_t animation_cursor_set = 0;
std::vector<uint32_t> plugin_path_colours;
GdiHooks gdi_hooks;
WindowDc window_dc;

const int32_t resource_cursor_ids[RESOURCE_CURSOR_COUNT] = {243, 245, 240, 239, 249, 241, 242, 246, 248, 255, 244,
                                                            250, 251, 252, 253, 254, 238, 258, 247, 257, 265, 266};

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kGrey = 0xBFBFBF;  // COLORREF

void Log(std::string entry) { gdi_objects.log.push_back(std::move(entry)); }

void MakePen(GdiPen& p, const char* name, uint32_t colour_ref, int32_t style = PEN_SOLID, int32_t width = 1) {
  p.pen = RasterPen{ColourRefToPixel(colour_ref), style, width};
  ++p.generation;
  Log(std::string("pen:") + name);
}

void MakePathPens(GdiPen* pens, const char* name, uint32_t colour_ref) {
  MakePen(pens[0], name, colour_ref, PEN_SOLID);
  MakePen(pens[1], name, colour_ref, PEN_DOT);
  MakePen(pens[2], name, colour_ref, PEN_DASHDOT);
}

void MakeBackgroundBrush() {
  gdi_objects.background_brush = ColourRefToPixel(display_colours.background_colour);
  ++gdi_objects.background_generation;
  Log("brush:background");
}

// Colour of slots 100/150/200 by colour mode: pens 1-3 or the cut classes.
uint32_t ModeSlotColour(int32_t k) {
  // k must be 0 to 2. For k = 2 (slot 200) mode 0 gives pen_colours[3]; a nonzero mode gives the
  // vertical-cut colour.
  const DisplayColours& c = display_colours;
  if (settings.colour_mode == 0) return c.pen_colours[1 + k];
  const uint32_t cut[3] = {c.up_cut_colour, c.down_cut_colour, c.vertical_cut_colour};
  return cut[k];
}

void MakeToolTopPen() {
  const uint32_t colour = WantedToolTopColour();
  current_tool_profile.tool_top_pen_colour = colour;
  current_tool_profile.tool_top_pen_exists = 1;
  MakePen(gdi_objects.tool_top_pen, "tool_top_pen", colour);
}

}  // namespace

// Each 8-bit channel is scaled on its own. A channel of 200 gives 80 at level 0 (200 * 0.4), 195
// at level 24 (200 * 0.976), 202 at level 26 (200 + 55 * 1 / 24) and 255 at level 49. Levels
// outside 0 to 49 are clamped.
uint32_t ShadeColour(uint32_t colour_ref, int32_t level) {
  level = std::clamp(level, 0, SHADE_LEVELS - 1);
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t c = static_cast<int32_t>(colour_ref >> shift & 0xFF);
    int32_t v;
    if (level < 25)
      v = static_cast<int32_t>(c * (0.4 + 0.024 * level));
    else
      v = c + (255 - c) * (level - 25) / 24;
    out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
  }
  return out;
}

void CreateShadeBrushes(int32_t slot_base, uint32_t colour_ref) {
  // A slot must fit whole: base 500 ends at exactly 550 and passes, while 501 is refused with no
  // brush, generation or log entry changed.
  if (slot_base < 0 || slot_base + SHADE_LEVELS > SHADE_BRUSH_COUNT) return;
  for (int32_t i = 0; i < SHADE_LEVELS; ++i) {
    gdi_objects.shade_brushes[slot_base + i] = ColourRefToPixel(ShadeColour(colour_ref, i));
    ++gdi_objects.shade_generations[slot_base + i];
  }
  Log("brushes:" + std::to_string(slot_base));
}

uint32_t WantedToolTopColour() {
  if (settings.tool_top_colour_mode == 1) return display_colours.tool_top_colour;
  const int32_t pen = std::clamp(current_tool_profile.current_tool_pen, 0, 7);
  return display_colours.pen_colours[pen];
}

int UpdateToolTopPen() {
  // The exists flag is tested first, so after DeleteGdiResources the pen is made again even if the
  // recorded colour still matches.
  if (current_tool_profile.tool_top_pen_exists && WantedToolTopColour() == current_tool_profile.tool_top_pen_colour)
    return 0;
  MakeToolTopPen();
  return 1;
}

// UpdateToolTopPen cannot do this job: the recorded colour is already the new one, so it could
// find nothing to change and leave the pen in the old colour. The flag shows that the pen lags
// behind.
void ApplyToolTopPenChange() {
  if (!current_tool_profile.tool_top_pen_changed) return;
  current_tool_profile.tool_top_pen_changed = 0;
  // SelectTool recorded the wanted colour; the pen is made in it.
  MakePen(gdi_objects.tool_top_pen, "tool_top_pen", current_tool_profile.tool_top_pen_colour);
  current_tool_profile.tool_top_pen_exists = 1;
}

// Reads display_colours, settings, the current tool profile and plugin_path_colours, so these must
// hold their values first. The created flag is not tested: a second call rebuilds everything.
void CreateGdiResources() {
  GdiObjects& g = gdi_objects;
  const DisplayColours& c = display_colours;
  g.arrow_cursor = CURSOR_ARROW;
  Log("cursor:arrow");
  g.wait_cursor = CURSOR_WAIT;
  Log("cursor:wait");
  for (int32_t k = 0; k < RESOURCE_CURSOR_COUNT; ++k) {
    g.resource_cursors[k] = CursorShapeForResource(resource_cursor_ids[k]);
    Log("cursor:" + std::to_string(resource_cursor_ids[k]));
  }
  g.view_cursor = CursorShapeForResource(VIEW_CURSOR_RESOURCE);
  g.mode_cursor = CursorShapeForResource(MODE_CURSOR_RESOURCE);

  MakePen(g.null_pen, "null_pen", 0, PEN_NULL);
  MakePen(g.red_pen, "red_pen", kRed);
  MakePen(g.red_dot_pen, "red_dot_pen", kRed, PEN_DOT);
  MakePen(g.red_wide_dot_pen, "red_wide_dot_pen", kRed, PEN_DOT, 2);
  MakePen(g.green_pen, "green_pen", kGreen);
  MakePen(g.grey_pen, "grey_pen", kGrey);
  MakePen(g.work_pen, "work_pen", c.pen_colours[0]);
  MakeToolTopPen();
  MakePen(g.tool_side_pen, "tool_side_pen", c.tool_side_colour);
  MakePen(g.arbor_pen, "arbor_pen", c.arbor_colour);
  MakePen(g.attachment_pen, "attachment_pen", c.attachment_colour);
  MakePathPens(g.top_path_pens, "top_path_pens", c.top_path_colour);
  MakePathPens(g.control_path_pens, "control_path_pens", c.control_path_colour);
  MakePathPens(g.cut_path_pens, "cut_path_pens", c.cut_path_colour);
  MakePen(g.construction_pen, "construction_pen", c.construction_colour);
  MakePen(g.plus_pen, "plus_pen", c.plus_colour);
  MakePen(g.minus_pen, "minus_pen", c.minus_colour);
  // Sizing the vector before the loop keeps the data() pointers valid while the pens are filled.
  // The entries start blank, so plug-in pen generations restart on each call.
  g.plugin_path_pens.assign(plugin_path_colours.size(), {});
  for (size_t k = 0; k < plugin_path_colours.size(); ++k)
    MakePathPens(g.plugin_path_pens[k].data(), "plugin_path_pens", plugin_path_colours[k]);

  CreateShadeBrushes(SLOT_WORK, c.pen_colours[0]);
  CreateShadeBrushes(SLOT_DISCOLOURATION, c.work_colour2);
  for (int32_t k = 0; k < 3; ++k) CreateShadeBrushes(SLOT_PEN1 + 50 * k, ModeSlotColour(k));
  // Pen n lives at 50 * (n + 1): pen 4 at 250, pen 7 at 400. These slots are the same in both
  // colour modes.
  for (int32_t n = 4; n <= 7; ++n) CreateShadeBrushes(50 * (n + 1), c.pen_colours[n]);
  CreateShadeBrushes(SLOT_PENKI, c.penki_colour);
  CreateShadeBrushes(SLOT_INTERFERENCE, kRed);
  MakeBackgroundBrush();
  g.created = 1;
}

void DeleteGdiResources() {
  GdiObjects& g = gdi_objects;
  if (!g.created) return;
  // The back buffer and the clip region belong to the renderer, which drops
  // them with its surfaces; here the window surface goes.
  FreeSurface(window_dc.surface);
  // The reset also zeroes the lock count, so a ReleaseMainDc still due from an earlier acquire
  // returns without presenting.
  window_dc = WindowDc{};
  Log("delete:background");
  Log("delete:brushes");
  g.plugin_path_pens.clear();
  Log("delete:plugin_path_pens");
  Log("delete:pens");
  current_tool_profile.tool_top_pen_exists = 0;
  Log("delete:ui_font");
  g.created = 0;
}

void CopyColoursToEditSet() { colour_edit_set = display_colours; }

// Replaces the live colours without rebuilding any pen or brush. A later ApplyColourChanges finds
// no differences, so at most the tool-top pen follows.
void CopyEditSetToColours() { display_colours = colour_edit_set; }

int32_t ApplyColourChanges() {
  GdiObjects& g = gdi_objects;
  DisplayColours& live = display_colours;
  const DisplayColours& edit = colour_edit_set;
  int32_t taken = 0;
  // Stores the new value before returning true, because rebuild steps such as MakeBackgroundBrush
  // read display_colours. An equal colour returns false, so its objects keep their generation.
  auto take = [&](uint32_t& to, uint32_t from) {
    if (to == from) return false;
    to = from;
    ++taken;
    return true;
  };
  if (take(live.pen_colours[0], edit.pen_colours[0])) {
    MakePen(g.work_pen, "work_pen", live.pen_colours[0]);
    CreateShadeBrushes(SLOT_WORK, live.pen_colours[0]);
  }
  for (int32_t n = 1; n <= 7; ++n) {
    // In cut-direction mode slots 100-249 show the cut colours: only the
    // value of pens 1-3 is taken.
    if (take(live.pen_colours[n], edit.pen_colours[n]) && (n >= 4 || settings.colour_mode == 0))
      CreateShadeBrushes(50 * (n + 1), live.pen_colours[n]);
  }
  uint32_t* cut_live[3] = {&live.up_cut_colour, &live.down_cut_colour, &live.vertical_cut_colour};
  const uint32_t cut_edit[3] = {edit.up_cut_colour, edit.down_cut_colour, edit.vertical_cut_colour};
  // take stands left of && so that it runs in either mode: with colour_mode 0 an edited up-cut
  // colour is stored and counted, but slot 100 keeps pen 1 until SwitchColourMode reads the new
  // value.
  for (int32_t k = 0; k < 3; ++k)
    if (take(*cut_live[k], cut_edit[k]) && settings.colour_mode == 1) CreateShadeBrushes(SLOT_PEN1 + 50 * k, *cut_live[k]);
  if (take(live.penki_colour, edit.penki_colour)) CreateShadeBrushes(SLOT_PENKI, live.penki_colour);
  if (take(live.work_colour2, edit.work_colour2)) CreateShadeBrushes(SLOT_DISCOLOURATION, live.work_colour2);
  // The result is dropped because UpdateToolTopPen decides below whether this colour is the one in
  // use.
  take(live.tool_top_colour, edit.tool_top_colour);
  if (take(live.tool_side_colour, edit.tool_side_colour)) MakePen(g.tool_side_pen, "tool_side_pen", live.tool_side_colour);
  if (take(live.arbor_colour, edit.arbor_colour)) MakePen(g.arbor_pen, "arbor_pen", live.arbor_colour);
  if (take(live.attachment_colour, edit.attachment_colour))
    MakePen(g.attachment_pen, "attachment_pen", live.attachment_colour);
  if (take(live.top_path_colour, edit.top_path_colour))
    MakePathPens(g.top_path_pens, "top_path_pens", live.top_path_colour);
  if (take(live.control_path_colour, edit.control_path_colour))
    MakePathPens(g.control_path_pens, "control_path_pens", live.control_path_colour);
  if (take(live.cut_path_colour, edit.cut_path_colour))
    MakePathPens(g.cut_path_pens, "cut_path_pens", live.cut_path_colour);
  if (take(live.construction_colour, edit.construction_colour))
    MakePen(g.construction_pen, "construction_pen", live.construction_colour);
  if (take(live.plus_colour, edit.plus_colour)) MakePen(g.plus_pen, "plus_pen", live.plus_colour);
  if (take(live.minus_colour, edit.minus_colour)) MakePen(g.minus_pen, "minus_pen", live.minus_colour);
  if (take(live.background_colour, edit.background_colour)) MakeBackgroundBrush();
  // The tool-top pen follows whichever colour it is drawn in now: the
  // tool-top colour, or the current tool's pen colour, which a changed pen
  // colour must reach at once rather than at the next tool change.
  if (g.created) UpdateToolTopPen();
  return taken;
}

void SwitchColourMode(int32_t mode, WindowId window) {
  mode = mode ? 1 : 0;
  SetCursorWrap(gdi_objects.wait_cursor);
  // Must be set before the loop, since ModeSlotColour reads it to choose the colours.
  settings.colour_mode = mode;
  for (int32_t k = 0; k < 3; ++k) CreateShadeBrushes(SLOT_PEN1 + 50 * k, ModeSlotColour(k));
  if (work_state != WORK_NONE) {
    // PaintMainWindow reads both flags: the first lets it skip the control panel, the second makes
    // it render instead of copying the old picture. With NO_WINDOW they stay set for a later
    // paint.
    view_only_repaint = 1;
    rerender_pending = 1;
    if (window != NO_WINDOW) {
      InvalidateWindow(window);
      UpdateWindowNow(window);
    }
  }
  SetModeCursor();
}

void SetCursorWrap(int32_t shape) { SetCursorShape(shape); }

void SetModeCursor() {
  const GdiObjects& g = gdi_objects;
  if (animation_cursor_set == 0) {
    SetCursorWrap(g.arrow_cursor);
    return;
  }
  const int32_t mode = gdi_hooks.mouse_mode ? gdi_hooks.mouse_mode() : 11;
  SetCursorWrap(mode == 11 ? g.view_cursor : g.mode_cursor);
}

Surface* AcquireMainDc(WindowId window) {
  WindowDc& dc = window_dc;
  // A nested acquire on the same window just raises the count: pen, clip and touched area stay as
  // they are, and a changed client size goes unnoticed until the next outermost acquire.
  if (dc.lock_count > 0 && dc.window == window) {
    ++dc.lock_count;
    return &dc.surface;
  }
  const WindowRect r = GetClientRect(window);
  const int32_t w = std::max(0, r.Width()), h = std::max(0, r.Height());
  if (dc.window != window || dc.surface.width != w || dc.surface.height != h) {
    // A new size keeps what the old surface showed where both overlap.
    Surface fresh;
    // On failure the old surface, window and lock count are unchanged, so a null result leaves the
    // caller no lock to release.
    if (!AllocateSurface(fresh, w, h, ColourRefToPixel(display_colours.background_colour))) return nullptr;
    const bool kept = dc.window == window && dc.surface.pixels;
    if (kept) CopyRect(fresh, 0, 0, w, h, dc.surface, 0, 0);
    // Needs the old size, so it comes before the move. Growing from 800 x 600 to 900 x 600 leaves
    // the serial alone; shrinking to 700 x 600 cuts columns off and raises it.
    if (!kept || w < dc.surface.width || h < dc.surface.height) ++dc.surface_serial;
    dc.surface = std::move(fresh);
  }
  dc.window = window;
  dc.client = RasterRect{0, 0, w, h};
  dc.client_right = w;
  // Refreshed at each outermost acquire, so a changed background reaches new drawing; pixels
  // already on a kept surface are not recoloured.
  dc.background_colour = ColourRefToPixel(display_colours.background_colour);
  dc.opaque_background = 1;
  dc.pen = gdi_objects.null_pen.pen;
  dc.touched_any = 0;
  dc.touched = RasterRect{};
  ResetSurfaceClip(dc.surface);
  dc.lock_count = 1;
  return &dc.surface;
}

void MarkMainDcTouched(const RasterRect& rect) {
  WindowDc& dc = window_dc;
  if (dc.lock_count <= 0) return;
  // Right and bottom are exclusive. A rectangle wholly outside the surface is dropped and does not
  // count as a mark.
  RasterRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, dc.surface.width),
               std::min(rect.bottom, dc.surface.height)};
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (!dc.touched_any) {
    dc.touched = r;
    dc.touched_any = 1;
    return;
  }
  // The union is one bounding box: {10, 10, 20, 20} and {40, 5, 50, 15} become {10, 5, 50, 20},
  // gap included.
  dc.touched = {std::min(dc.touched.left, r.left), std::min(dc.touched.top, r.top),
                std::max(dc.touched.right, r.right), std::max(dc.touched.bottom, r.bottom)};
}

void ReleaseMainDc(WindowId window) {
  WindowDc& dc = window_dc;
  if (dc.lock_count <= 0 || dc.window != window) return;
  // After two acquires the first release takes the count from 2 to 1 and presents nothing; the
  // second presents what was marked under both.
  if (--dc.lock_count > 0) return;
  const RasterRect t = dc.touched_any ? dc.touched : dc.client;
  if (t.right > t.left && t.bottom > t.top && dc.surface.pixels) {
    PresentSurface(window, dc.surface.pixels, dc.surface.stride, dc.surface.width, dc.surface.height,
                   WindowRect{t.left, t.top, t.right, t.bottom});
    ++dc.presents;
  }
  ResetSurfaceClip(dc.surface);
}
