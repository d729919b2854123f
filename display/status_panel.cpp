// The status panel's layout, numbers and drawing. See status_panel.h.
#include "display/status_panel.h"

#include <cmath>
#include <cstring>

#include "common/numbers.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/vector_math.h"
#include "display/gdi_objects.h"
#include "display/overlays.h"
#include "display/status_line.h"

// Lays out and paints the status panel and remembers, cell by cell, what the window's surface last
// received. The public drawing functions return at once in no-display mode or without a window,
// then open a PanelDc scope and hand it to a helper for one group of cells. Cell compares with the
// record before it asks the scope for the surface, so an update that changes nothing never
// acquires it, and DrawPanelCell writes the record after painting. The record holds for one window
// and one surface serial only. DrawControlPanel discards it and paints everything, and the hit
// tests read the same rectangle table as the drawing.
int32_t control_point_frame = 1;
// Nonzero shows picked points as they are stored; 0 adds work_offset to them.
int32_t measure_frame = 1;
int32_t held_jog_box = -1;
double jog_step = 1.0;
// Taken from the client height by each full draw of the panel.
int32_t panel_client_bottom = 0;
// An unset sync_boxes_shown hook counts as "not shown".
StatusPanelHooks status_panel_hooks;

namespace {
// A cell one row (15 pixels) high; "5/65" cells split at x 65 into label and value.
constexpr RasterRect Row(int32_t left, int32_t right, int32_t top) { return {left, top, right, top + 15}; }
}  // namespace

// Entries are found by position, so their order must match the PANEL_ indices, and rows of a group
// must stay adjacent because they are addressed as first cell plus row. A null English text marks
// a cell whose text is made at drawing time; a null Japanese one means both languages share the
// English text. The zero height of the background and the zero width of the status text are
// placeholders: the drawing passes its own rectangles for those cells.
const PanelCellLayout panel_layout[PANEL_CELL_COUNT] = {
    /* background */ {{0, 0, PANEL_RIGHT, 0}, STATUS_CELL_RAISED, "", nullptr},
    /* controller name */ {{5, 5, 135, 20}, PANEL_STYLE_TEXT, nullptr, nullptr},
    /* control-point title */ {{5, 22, 135, 37}, STATUS_CELL_RAISED, "\tControl Point", "\t制御点座標値"},
    /* jog + */ {Row(5, 20, 37), STATUS_CELL_RAISED, "\t+", nullptr},
    {Row(5, 20, 52), STATUS_CELL_RAISED, "\t+", nullptr},
    {Row(5, 20, 67), STATUS_CELL_RAISED, "\t+", nullptr},
    /* jog - */ {Row(20, 35, 37), STATUS_CELL_RAISED, "\t-", nullptr},
    {Row(20, 35, 52), STATUS_CELL_RAISED, "\t-", nullptr},
    {Row(20, 35, 67), STATUS_CELL_RAISED, "\t-", nullptr},
    /* axis labels */ {Row(35, 65, 37), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(35, 65, 52), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(35, 65, 67), STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* axis values */ {Row(65, 135, 37), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 52), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 67), STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* D */ {{5, 82, 70, 97}, STATUS_CELL_RAISED, "\tD-Code", "\t径補正値"},
    /* H */ {{70, 82, 135, 97}, STATUS_CELL_RAISED, "\tH-Code", "\t長補正値"},
    /* work coordinates */ {{5, 97, 70, 112}, STATUS_CELL_RAISED, "\tWorkpiece", "\tﾜｰｸ座標"},
    /* GET */ {{71, 97, 103, 112}, STATUS_CELL_RAISED, "\tGET", nullptr},
    /* PUT */ {{103, 97, 135, 112}, STATUS_CELL_RAISED, "\tPUT", nullptr},
    /* M01 */ {{5, 117, 48, 132}, STATUS_CELL_RAISED, "\tM01", nullptr},
    /* Single */ {{48, 117, 91, 132}, STATUS_CELL_RAISED, "\tSingle", "\tｼﾝｸﾞﾙ"},
    /* Define */ {{91, 117, 135, 132}, STATUS_CELL_RAISED, "\tDefine", "\t指定"},
    /* None */ {{5, 132, 55, 147}, STATUS_CELL_RAISED, "\tNone", "\tﾉﾝｽﾄｯﾌﾟ"},
    /* GO */ {{55, 132, 95, 147}, STATUS_CELL_SUNKEN, "\tGO", nullptr},
    /* ESC */ {{95, 132, 135, 147}, STATUS_CELL_SUNKEN, "\tESC", nullptr},
    /* measured-data title */ {{5, 150, 135, 165}, STATUS_CELL_NO_BORDER, "\tMeasured Data", "\t計測位置のデータ"},
    /* count */ {Row(5, 65, 165), STATUS_CELL_SUNKEN, "\tCount", "\t点数"},
    {Row(65, 135, 165), STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* point labels */ {Row(5, 65, 180), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(5, 65, 195), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(5, 65, 210), STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* point values */ {Row(65, 135, 180), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 195), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 210), STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* delta labels */ {Row(5, 65, 225), STATUS_CELL_SUNKEN, "\tDelta-X", "\tX増分"},
    {Row(5, 65, 240), STATUS_CELL_SUNKEN, "\tDelta-Y", "\tY増分"},
    {Row(5, 65, 255), STATUS_CELL_SUNKEN, "\tDelta-Z", "\tZ増分"},
    /* delta values */ {Row(65, 135, 225), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 240), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 255), STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* distance */ {Row(5, 65, 270), STATUS_CELL_SUNKEN, "\tDis", "\t距離"},
    {Row(65, 135, 270), STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* radius labels */ {Row(5, 65, 285), STATUS_CELL_SUNKEN, "\tR(X)", "\tR値(X)"},
    {Row(5, 65, 300), STATUS_CELL_SUNKEN, "\tR(Y)", "\tR値(Y)"},
    {Row(5, 65, 315), STATUS_CELL_SUNKEN, "\tR(3PT)", "\tR値(3PT)"},
    /* radius values */ {Row(65, 135, 285), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 300), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 315), STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* work title */ {{5, 333, 65, 348}, STATUS_CELL_RAISED, "\tWork\t", "\t被切削材\t"},
    /* pitch */ {{65, 333, 135, 348}, STATUS_CELL_RAISED, nullptr, nullptr},
    /* extent labels */ {Row(5, 65, 348), STATUS_CELL_SUNKEN, "\tMax-X", "\t最大Ｘ値"},
    {Row(5, 65, 363), STATUS_CELL_SUNKEN, "\tMax-Y", "\t最大Ｙ値"},
    {Row(5, 65, 378), STATUS_CELL_SUNKEN, "\tMax-Z", "\t最大Ｚ値"},
    {Row(5, 65, 393), STATUS_CELL_SUNKEN, "\tMin-X", "\t最小Ｘ値"},
    {Row(5, 65, 408), STATUS_CELL_SUNKEN, "\tMin-Y", "\t最小Ｙ値"},
    {Row(5, 65, 423), STATUS_CELL_SUNKEN, "\tMin-Z", "\t最小Ｚ値"},
    /* extent values */ {Row(65, 135, 348), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 363), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 378), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 393), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 408), STATUS_CELL_SUNKEN, nullptr, nullptr},
    {Row(65, 135, 423), STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* status label */ {{140, 0, 220, 15}, STATUS_CELL_SUNKEN, nullptr, nullptr},
    /* status text */ {{220, 0, 220, 15}, STATUS_CELL_SUNKEN, nullptr, nullptr},
};

namespace {

bool NoDisplay() { return command_line.batch_no_display != 0; }

// Gives an empty text, never null, for cells whose text is computed, so the result can always go
// into a string_view.
const char* TableText(int32_t cell) {
  const PanelCellLayout& c = panel_layout[cell];
  if (!c.english) return "";
  return english_texts || !c.japanese ? c.english : c.japanese;
}

// Right and bottom are outside, so neighbours that share an edge never both match: x = 20 belongs
// to the jog minus box, x = 19 to jog plus.
bool Inside(const RasterRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The fallback keeps the division in SnapToNcUnits away from zero when no scale is set.
int32_t UnitScale() {
  return controller_definition.unit_scale > 0 ? controller_definition.unit_scale : 1000;
}

// What the window shows, cell by cell.
struct ShownCells {
  WindowId window = NO_WINDOW;
  // Compared with window_dc.surface_serial; a difference means that the recorded cells say nothing
  // about the present surface.
  int64_t surface_serial = -1;
  PanelCellShown cells[PANEL_CELL_COUNT];
};
// There is a single record, so drawing into another window replaces what was known of the first.
ShownCells shown;

bool SameRect(const RasterRect& a, const RasterRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Compares addresses: a picture drawn on any other surface leaves the record alone.
bool IsWindowSurface(const Surface& s) { return &s == &window_dc.surface; }

// The axis letter of a row with its tab ("\tX").
std::string AxisTabLabel(int32_t row) {
  // The length is bounded by the array, so a label that fills it without a terminating zero is
  // still read correctly.
  const char* l = controller_definition.axis_tab_labels[row];
  return std::string(l, strnlen(l, sizeof controller_definition.axis_tab_labels[row]));
}

// Drawing and hit testing both ask this, so GET and PUT can be clicked only where they are also
// painted.
bool SyncBoxesShown() { return status_panel_hooks.sync_boxes_shown && status_panel_hooks.sync_boxes_shown() == 1; }

// Without the hook the mode reads as 11, which differs from the 5 that PickedPointCells looks for.
int32_t MouseMode() { return gdi_hooks.mouse_mode ? gdi_hooks.mouse_mode() : 11; }

// Draws a table cell with its own text, or with `text`, through the scope's
// window surface; skipped when the window shows it so already.
void Cell(PanelDc& dc, int32_t cell, std::string_view text, int32_t style, int32_t always = 0) {
  const RasterRect& r = panel_layout[cell].rect;
  // Tested before dc.Get(), which is what lets a scope with only unchanged cells end without
  // having touched the surface.
  if (!always && PanelCellUnchanged(dc.window(), cell, r, text, style)) return;
  Surface* s = dc.Get();
  if (!s) return;
  // The comparison is already done, so the final 1 keeps DrawPanelCell from repeating it.
  DrawPanelCell(*s, cell, r, text, style, 1);
}
void TableCell(PanelDc& dc, int32_t cell, int32_t always = 0) {
  Cell(dc, cell, TableText(cell), panel_layout[cell].style, always);
}

std::string PitchText() {
  return FormatC(english_texts ? "\tPitch:%5.3f\t" : "\t精度:%5.3f\t", grid_pitch);
}

std::string RadiusText(double r, const char* flat_text) {
  // A radius this large, of either sign, is shown as a word: 12000 gives the flat text, 9999 still
  // gives the number.
  if (std::fabs(r) >= 10000.0) return flat_text;
  return FormatPanelNumber(r);
}

// GO and ESC by the run's state; nothing while a wait file is awaited.
void StopModeCells(PanelDc& dc, int32_t always) {
  struct Box {
    int32_t cell, mode;
  };
  static const Box boxes[] = {{PANEL_M01, STOP_M00_M01}, {PANEL_SINGLE, STOP_SINGLE_BLOCK},
                              {PANEL_DEFINE, STOP_DEFINED}, {PANEL_NONE, STOP_NONE}};
  // The box that matches stop_mode is sunken and the others raised, so changing the mode repaints
  // just the two boxes that swap.
  for (const Box& b : boxes)
    Cell(dc, b.cell, TableText(b.cell), stop_mode == b.mode ? STATUS_CELL_SUNKEN : STATUS_CELL_RAISED, always);
  // Placed after the loop so that the four mode boxes still follow stop_mode during the wait.
  if (run_in_progress && wait_file_mode) return;
  if (run_in_progress) {
    // The captions alternate with a blank as pause_blink changes; the raised border stays in both
    // phases.
    const bool on = pause_blink == 1;
    Cell(dc, PANEL_GO, on ? "\tGO" : "\t", STATUS_CELL_RAISED, always);
    Cell(dc, PANEL_ESC, on ? "\tESC" : "\t", STATUS_CELL_RAISED, always);
  } else {
    Cell(dc, PANEL_GO, "\t ", STATUS_CELL_SUNKEN, always);
    Cell(dc, PANEL_ESC, "\t ", STATUS_CELL_SUNKEN, always);
  }
}

void AxisLabelCells(PanelDc& dc, int32_t always) {
  for (int32_t i = 0; i < 3; ++i) {
    std::string t = AxisTabLabel(i);
    // Uses the same test as AxisValueCells, so the "m" appears exactly when work_offset is added
    // to the values. After a change of frame both groups have to be drawn.
    if (control_point_frame != 1) t += "m";
    Cell(dc, PANEL_AXIS_LABEL + i, t, STATUS_CELL_SUNKEN, always);
  }
}

void AxisValueCells(PanelDc& dc, int32_t force, int32_t always) {
  for (int32_t i = 0; i < 3; ++i) {
    // Without force, an axis whose motion starts and ends at the same coordinate is left out.
    // After a change of frame or work offset the caller needs force = 1, or a resting axis keeps
    // its old number.
    if (force != 1 && current_motion.move_start_point[i] == current_motion.current_position[i]) continue;
    // With a control point of 10 and a work offset of 5, frame 1 shows 10 and any other frame
    // shows 15.
    const double v = control_point_frame == 1 ? control_point[i] : control_point[i] + work_offset[i];
    Cell(dc, PANEL_AXIS_VALUE + i, FormatPanelNumber(v), STATUS_CELL_SUNKEN, always);
  }
}

void MeasureLabelCells(PanelDc& dc, int32_t always) {
  // The "w" needs both the work frame and a selected work offset; with offset index 0 the labels
  // say "m" even when measure_frame is set.
  const char* suffix = measure_frame && nc_modal.work_offset_index != 0 ? "w" : "m";
  for (int32_t i = 0; i < 3; ++i) Cell(dc, PANEL_POINT_LABEL + i, AxisTabLabel(i) + suffix, STATUS_CELL_SUNKEN, always);
}

void PickedPointCells(PanelDc& dc, int32_t always) {
  const int32_t count = picked_points.count;
  Cell(dc, PANEL_COUNT_VALUE, FormatC("\t\t%5ld", static_cast<long>(count)), STATUS_CELL_SUNKEN, always);
  for (int32_t i = 0; i < 3; ++i) {
    std::string t = "\t-";
    // In mouse mode 5 the coordinates are shown even while the count is still 0; otherwise an
    // empty list gives dashes.
    if (count > 0 || MouseMode() == 5) {
      double v = measure_results.last_picked_point[i];
      if (measure_frame == 0) v += work_offset[i];
      t = FormatPanelNumber(v);
    }
    Cell(dc, PANEL_POINT_VALUE + i, t, STATUS_CELL_SUNKEN, always);
  }
}

void MeasureCells(PanelDc& dc, int32_t always) {
  const MeasureResults& m = measure_results;
  // With no picked point all seven values become dashes, so results of an earlier measurement do
  // not linger.
  const bool none = picked_points.count <= 0;
  for (int32_t i = 0; i < 3; ++i)
    Cell(dc, PANEL_DELTA_VALUE + i, none ? "\t-" : FormatPanelNumber(m.measure_delta[i]), STATUS_CELL_SUNKEN, always);
  Cell(dc, PANEL_DISTANCE_VALUE, none ? "\t-" : FormatPanelNumber(m.measure_distance), STATUS_CELL_SUNKEN, always);
  Cell(dc, PANEL_RADIUS_VALUE + 0, none ? "\t-" : RadiusText(m.radius_x, "\t*PLANE*"), STATUS_CELL_SUNKEN, always);
  Cell(dc, PANEL_RADIUS_VALUE + 1, none ? "\t-" : RadiusText(m.radius_y, "\t*PLANE*"), STATUS_CELL_SUNKEN, always);
  std::string r3 = "\t-";
  // A three-point radius of exactly 0 stands for no result and keeps the dash instead of showing
  // 0.000.
  if (!none && m.radius_3pt != 0.0) r3 = RadiusText(m.radius_3pt, "\t*LINE*");
  Cell(dc, PANEL_RADIUS_VALUE + 2, r3, STATUS_CELL_SUNKEN, always);
}

void WorkExtentCells(PanelDc& dc, int32_t always) {
  for (int32_t k = 0; k < 6; ++k) {
    // The labels are overwritten as well, which is why the other branch has to restore them from
    // the table.
    if (work_state == WORK_NONE) {
      Cell(dc, PANEL_EXTENT_LABEL + k, "\tundefined", STATUS_CELL_SUNKEN, always);
      Cell(dc, PANEL_EXTENT_VALUE + k, "\tundefined", STATUS_CELL_SUNKEN, always);
      continue;
    }
    // The labels too: they may still say "undefined" from before.
    TableCell(dc, PANEL_EXTENT_LABEL + k, always);
    // The first three rows are the maxima and the last three the minima: k = 4 reads
    // grid_origin[1] for the Min-Y row.
    const double v = k < 3 ? stock_top_corner[k] : grid_origin[k - 3];
    Cell(dc, PANEL_EXTENT_VALUE + k, FormatPanelNumber(v), STATUS_CELL_SUNKEN, always);
  }
}

// Paints directly, without DrawPanelCell, so the name has no entry in the record and appears only
// with a full draw.
void ControllerName(Surface& s) {
  const RasterRect& r = panel_layout[PANEL_CONTROLLER_NAME].rect;
  const ControllerDefinition& c = controller_definition;
  const std::string& name = c.controller_name;
  int32_t w = 0, h = 0;
  MeasureSurfaceText(name, &w, &h);
  const RasterRect saved = s.clip;
  // Intersects with the clip already set instead of replacing it, so a caller's narrower limit
  // still holds.
  SetSurfaceClip(s, {std::max(r.left, saved.left), std::max(r.top, saved.top), std::min(r.right, saved.right),
                     std::min(r.bottom, saved.bottom)});
  const uint32_t text = PixelRgb(c.controller_name_text_rgb[0], c.controller_name_text_rgb[1],
                                 c.controller_name_text_rgb[2]);
  const uint32_t back = PixelRgb(c.controller_name_back_rgb[0], c.controller_name_back_rgb[1],
                                 c.controller_name_back_rgb[2]);
  // A name wider than the cell overhangs equally on both sides and is cut by the clip: 150 pixels
  // in the 130 pixel cell start at 5 - 10 = -5.
  if (!name.empty())
    DrawSurfaceText(s, r.left + (r.right - r.left - w) / 2, r.top + (r.bottom - r.top - h) / 2, name, text, 1, back);
  s.clip = saved;
}

}  // namespace

// ---- hit tests ------------------------------------------------------------------

int32_t PanelCellAt(int32_t x, int32_t y) {
  // The loop starts after the background and ends before the status line, so neither is ever
  // reported as hit.
  for (int32_t cell = PANEL_CONTROLLER_NAME; cell < PANEL_STATUS_LABEL; ++cell) {
    // While the boxes are hidden their area matches no other cell, and a click there gives -1.
    if ((cell == PANEL_GET || cell == PANEL_PUT) && !SyncBoxesShown()) continue;
    if (Inside(panel_layout[cell].rect, x, y)) return cell;
  }
  return -1;
}

int32_t ControlPointRowAt(int32_t y) {
  // The range has to be checked before dividing: integer division rounds toward zero, so a point
  // just above the first row would otherwise count as row 0.
  if (y < JOG_ROW_TOP || y >= JOG_ROW_TOP + 3 * JOG_ROW_HEIGHT) return -1;
  return (y - JOG_ROW_TOP) / JOG_ROW_HEIGHT;
}

int32_t JogBoxAt(int32_t x, int32_t y) {
  const int32_t row = ControlPointRowAt(y);
  if (row < 0 || x < panel_layout[PANEL_JOG_PLUS].rect.left || x >= panel_layout[PANEL_JOG_MINUS].rect.right)
    return -1;
  const bool plus = x < panel_layout[PANEL_JOG_PLUS].rect.right;
  // Boxes are numbered 1 to 6, minus odd and plus even: in row 1 minus is 3 and plus is 4.
  // DrawJogBoxSunken decodes the same numbering.
  return 2 * row + (plus ? 2 : 1);
}

// ---- numbers --------------------------------------------------------------------

std::string FormatPanelNumber(double value) {
  // The decimals follow the size of one NC unit: 12.5 shows as 12.500 at scale 1000, as 12.50 at
  // 100 and as 12.5000 at any other scale.
  switch (controller_definition.unit_scale) {
    case 1000: return FormatC("\t\t%9.3f", value);
    case 100: return FormatC("\t\t%8.2f", value);
    default: return FormatC("\t\t%10.4f", value);
  }
}

int64_t ConvertToNcUnits(double mm) {
  // At a scale of 1000, 1.2346 mm becomes 1234.6 and rounds to 1235 units.
  return static_cast<int64_t>(RoundToNearest64(mm * controller_definition.unit_scale));
}

// Goes to whole units and back, so 1.2346 mm becomes 1.235 at a scale of 1000.
double SnapToNcUnits(double mm) { return static_cast<double>(ConvertToNcUnits(mm)) / UnitScale(); }

// ---- the cells as drawn ---------------------------------------------------------

const PanelCellShown& ShownPanelCell(int32_t cell) {
  // Static, because the function returns a reference and an index out of range must still refer to
  // something that outlives the call.
  static const PanelCellShown none;
  if (cell < 0 || cell >= PANEL_CELL_COUNT) return none;
  return shown.cells[cell];
}

void ForgetShownPanelCells() {
  // Only the valid flag is dropped; the drawn counters keep running across a reset.
  for (PanelCellShown& c : shown.cells) c.valid = 0;
}

void ForgetShownPanelCell(int32_t cell) {
  if (cell >= 0 && cell < PANEL_CELL_COUNT) shown.cells[cell].valid = 0;
}

int PanelCellUnchanged(WindowId window, int32_t cell, const RasterRect& rect, std::string_view text, int32_t style) {
  // An answer of 0 means "draw it", so an unknown cell or window leads to drawing and never to a
  // skipped update.
  if (cell < 0 || cell >= PANEL_CELL_COUNT || window == NO_WINDOW) return 0;
  // Only the window's kept surface still holds what was drawn.
  if (shown.window != window || window_dc.window != window || !window_dc.surface.pixels ||
      shown.surface_serial != window_dc.surface_serial)
    return 0;
  const PanelCellShown& c = shown.cells[cell];
  // The rectangle counts too: when the status label widens, the text cell has to be drawn again
  // although its text is the same.
  return c.valid && c.style == style && SameRect(c.rect, rect) && c.text == text ? 1 : 0;
}

void DrawPanelCell(Surface& surface, int32_t cell, const RasterRect& rect, std::string_view text, int32_t style,
                   int32_t always) {
  // For any other surface, or a cell index outside the table, the cell is painted but neither
  // compared nor recorded.
  const bool window = IsWindowSurface(surface) && cell >= 0 && cell < PANEL_CELL_COUNT;
  if (window && !always && PanelCellUnchanged(window_dc.window, cell, rect, text, style)) return;
  DrawStatusCell(surface, rect, text, style);
  if (!window) return;
  MarkMainDcTouched(rect);
  // The first cell drawn on a new window or surface invalidates the whole record. Otherwise the
  // remaining cells would pass as shown on a surface that never received them.
  if (shown.window != window_dc.window || shown.surface_serial != window_dc.surface_serial) {
    ForgetShownPanelCells();
    shown.window = window_dc.window;
    shown.surface_serial = window_dc.surface_serial;
  }
  PanelCellShown& c = shown.cells[cell];
  c.rect = rect;
  // Copied, since the view often points into a temporary string of the caller.
  c.text.assign(text.data(), text.size());
  c.style = style;
  c.valid = 1;
  ++c.drawn;
}

// ---- the scope's window surface -------------------------------------------------

Surface* PanelDc::Get() {
  // The surface is acquired at the first request and reused for the rest of the scope. A failure
  // is remembered too, so a group of cells does not retry for each one.
  if (surface_ || failed_) return surface_;
  Surface* s = AcquireMainDc(window_);
  if (!s) {
    failed_ = 1;
    return nullptr;
  }
  if (!s->pixels) {
    // Given back here because the destructor releases only what was stored in surface_.
    ReleaseMainDc(window_);
    failed_ = 1;
    return nullptr;
  }
  surface_ = s;
  return s;
}

PanelDc::~PanelDc() {
  // Runs only after a successful Get, so each acquire is matched by one release.
  if (surface_) ReleaseMainDc(window_);
}

// ---- drawing --------------------------------------------------------------------

void DrawControlPanel(WindowId window) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  Surface* s = dc.Get();
  if (!s) return;
  const WindowRect client = GetClientRect(window);
  panel_client_bottom = client.Height();
  SetViewIconOrigin(panel_client_bottom);
  // The whole panel: every cell is drawn, whatever the window showed.
  ForgetShownPanelCells();
  // Set after dc.Get(), so that the record carries the serial of the surface being painted. The
  // cells below then match it and are not invalidated again by DrawPanelCell.
  shown.window = window;
  shown.surface_serial = window_dc.surface_serial;
  const RasterRect background{0, 0, PANEL_RIGHT, panel_client_bottom};
  // Has to come first: it fills the panel over the full client height and would cover anything
  // painted before it.
  DrawPanelCell(*s, PANEL_BACKGROUND, background, "", STATUS_CELL_RAISED, 1);
  ControllerName(*s);
  TableCell(dc, PANEL_CONTROL_POINT_TITLE, 1);
  for (int32_t row = 0; row < 3; ++row) {
    TableCell(dc, PANEL_JOG_PLUS + row, 1);
    TableCell(dc, PANEL_JOG_MINUS + row, 1);
  }
  AxisLabelCells(dc, 1);
  // Forced, so that axes that did not move in the current motion get their numbers back after the
  // background was repainted.
  AxisValueCells(dc, 1, 1);
  TableCell(dc, PANEL_D_BUTTON, 1);
  TableCell(dc, PANEL_H_BUTTON, 1);
  TableCell(dc, PANEL_WORK_COORD_BUTTON, 1);
  // When hidden, the two boxes are simply left out and the fresh background shows in their place.
  if (SyncBoxesShown()) {
    TableCell(dc, PANEL_GET, 1);
    TableCell(dc, PANEL_PUT, 1);
  }
  // While a wait file is awaited the stop-mode routine leaves GO and ESC as
  // they are; after the background above that would be no box at all.
  if (run_in_progress && wait_file_mode) {
    Cell(dc, PANEL_GO, "\t", STATUS_CELL_RAISED, 1);
    Cell(dc, PANEL_ESC, "\t", STATUS_CELL_RAISED, 1);
  }
  StopModeCells(dc, 1);
  MeasureLabelCells(dc, 1);
  TableCell(dc, PANEL_MEASURE_TITLE, 1);
  TableCell(dc, PANEL_COUNT_LABEL, 1);
  for (int32_t k = 0; k < 3; ++k) TableCell(dc, PANEL_DELTA_LABEL + k, 1);
  TableCell(dc, PANEL_DISTANCE_LABEL, 1);
  for (int32_t k = 0; k < 3; ++k) TableCell(dc, PANEL_RADIUS_LABEL + k, 1);
  PickedPointCells(dc, 1);
  MeasureCells(dc, 1);
  TableCell(dc, PANEL_WORK_TITLE, 1);
  Cell(dc, PANEL_PITCH_BUTTON, PitchText(), STATUS_CELL_RAISED, 1);
  for (int32_t k = 0; k < 6; ++k) TableCell(dc, PANEL_EXTENT_LABEL + k, 1);
  WorkExtentCells(dc, 1);
  MarkMainDcTouched(background);
  // Opens its own PanelDc while the one above is still alive, so acquiring the same window's
  // surface has to nest.
  DrawStatusLine(window);
}

void DrawStopModeBoxes(WindowId window) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  // Like the other partial updates below, passes always = 0: cells that already show the right
  // text are skipped, and a blink repaints just GO and ESC.
  StopModeCells(dc, 0);
}

void DrawAxisLabels(WindowId window) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  AxisLabelCells(dc, 0);
}

void DrawMeasureAxisLabels(WindowId window) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  MeasureLabelCells(dc, 0);
}

void DrawAxisValuesStatus(WindowId window, int32_t force) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  // Here force picks the axes to consider, while the record still decides whether a considered
  // cell is painted.
  AxisValueCells(dc, force, 0);
}

void DrawWorkExtentStatus(WindowId window) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  WorkExtentCells(dc, 0);
}

void DrawPickedPointStatus(WindowId window) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  PickedPointCells(dc, 0);
}

void DrawMeasureStatus(WindowId window) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  MeasureCells(dc, 0);
}

void DrawTwoValueStatus(WindowId window, int32_t type, float a, float b) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  std::string ta, tb;
  if (type == 0) {
    // Values under half of the last printed decimal become 0.0, so that -0.000003 shows as 0.00000
    // and not as -0.00000.
    auto value = [](float v) { return FormatC("\t\t%10.5f", std::fabs(v) < 5e-6f ? 0.0 : static_cast<double>(v)); };
    ta = value(a);
    tb = value(b);
  } else if (type == 1) {
    ta = tb = "\t-";
  } else if (type == 2) {
    ta = tb = "\tnone";
  } else {
    // An unknown type leaves both cells as they are.
    return;
  }
  // Borrows the Delta-Z and distance value cells; the next DrawMeasureStatus writes the measured
  // values over them.
  Cell(dc, PANEL_DELTA_VALUE + 2, ta, STATUS_CELL_SUNKEN);
  Cell(dc, PANEL_DISTANCE_VALUE, tb, STATUS_CELL_SUNKEN);
}

void DrawPanelButton(WindowId window, int32_t cell, int32_t style) {
  // Leaves out the background, the controller name and the status line, which are not drawn from a
  // table text.
  if (NoDisplay() || window == NO_WINDOW || cell <= PANEL_CONTROLLER_NAME || cell >= PANEL_STATUS_LABEL) return;
  PanelDc dc(window);
  // The pitch is the one computed text handled here. Any other cell without a table text would be
  // drawn blank, so callers should pass only cells that have a caption.
  Cell(dc, cell, cell == PANEL_PITCH_BUTTON ? PitchText() : std::string(TableText(cell)), style);
}

void DrawJogBoxesRaised(WindowId window) {
  if (NoDisplay() || window == NO_WINDOW) return;
  PanelDc dc(window);
  for (int32_t row = 0; row < 3; ++row) {
    // The table style is raised and unchanged cells are skipped, so in effect only a box that was
    // held down is repainted.
    TableCell(dc, PANEL_JOG_PLUS + row);
    TableCell(dc, PANEL_JOG_MINUS + row);
  }
}

void DrawJogBoxSunken(WindowId window, int32_t box) {
  if (NoDisplay() || window == NO_WINDOW || box < 1 || box > 6) return;
  // Reverses the numbering of JogBoxAt: box 4 gives row 3 / 2 = 1 and, being even, plus; box 3
  // gives row 1 and minus.
  const int32_t row = (box - 1) / 2;
  const int32_t cell = box % 2 == 0 ? PANEL_JOG_PLUS + row : PANEL_JOG_MINUS + row;
  PanelDc dc(window);
  Cell(dc, cell, TableText(cell), STATUS_CELL_SUNKEN);
}

void ShowPanelBoxText(WindowId window, std::string_view text) {
  if (NoDisplay() || window == NO_WINDOW) return;
  int32_t cell = -1;
  // The text must match with its tab, and anything else is ignored. The box is drawn sunken, and
  // during a run the next StopModeCells raises it again unless a wait file is awaited.
  if (text == "\tGO") cell = PANEL_GO;
  if (text == "\tESC") cell = PANEL_ESC;
  if (cell < 0) return;
  PanelDc dc(window);
  Cell(dc, cell, text, STATUS_CELL_SUNKEN);
}
