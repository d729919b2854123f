// The status panel: the strip of fixed cells left of the drawing area
// (controller name, control point with its jog boxes, offset and
// work-coordinate buttons, stop-mode boxes with GO and ESC, measured data,
// pitch and extents). Its layout is data (`panel_layout`); each routine
// draws its cells into the shared window surface and shows only what it
// drew. A cell whose text and border did not change since it was last drawn
// into the window is not drawn again (the pixels would be the same); the
// whole panel (`DrawControlPanel`) always draws every cell.
//
// Nothing is drawn in no-display mode or without a window. The clicks on the
// cells are the shell's (app/status_panel_input.h); this module only says
// which cell lies under a point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/raster.h"
#include "platform/message_core.h"

// ---- state ----------------------------------------------------------------------

// 1: the control point in work coordinates (labels "\tX"), 0: in machine
// coordinates (labels with a trailing "m").
extern int32_t control_point_frame;
// 1: the last picked point as stored (work coordinates), 0: in machine
// coordinates.
extern int32_t measure_frame;
// The jog box held down: 1 X-, 2 X+, 3 Y-, 4 Y+, 5 Z-, 6 Z+; -1 none.
extern int32_t held_jog_box;
// The current repeat step of a held jog box, in NC units.
extern double jog_step;
// The client bottom recorded by the last DrawControlPanel.
extern int32_t panel_client_bottom;

// ---- layout ---------------------------------------------------------------------

enum PanelCellId : int32_t {
  PANEL_BACKGROUND = 0,
  PANEL_CONTROLLER_NAME,
  PANEL_CONTROL_POINT_TITLE,
  PANEL_JOG_PLUS,  // rows 0..2 follow
  PANEL_JOG_MINUS = PANEL_JOG_PLUS + 3,
  PANEL_AXIS_LABEL = PANEL_JOG_MINUS + 3,
  PANEL_AXIS_VALUE = PANEL_AXIS_LABEL + 3,
  PANEL_D_BUTTON = PANEL_AXIS_VALUE + 3,
  PANEL_H_BUTTON,
  PANEL_WORK_COORD_BUTTON,
  PANEL_GET,
  PANEL_PUT,
  PANEL_M01,
  PANEL_SINGLE,
  PANEL_DEFINE,
  PANEL_NONE,
  PANEL_GO,
  PANEL_ESC,
  PANEL_MEASURE_TITLE,
  PANEL_COUNT_LABEL,
  PANEL_COUNT_VALUE,
  PANEL_POINT_LABEL,  // rows 0..2
  PANEL_POINT_VALUE = PANEL_POINT_LABEL + 3,
  PANEL_DELTA_LABEL = PANEL_POINT_VALUE + 3,  // X, Y, Z
  PANEL_DELTA_VALUE = PANEL_DELTA_LABEL + 3,
  PANEL_DISTANCE_LABEL = PANEL_DELTA_VALUE + 3,
  PANEL_DISTANCE_VALUE,
  PANEL_RADIUS_LABEL,  // R(X), R(Y), R(3PT)
  PANEL_RADIUS_VALUE = PANEL_RADIUS_LABEL + 3,
  PANEL_WORK_TITLE = PANEL_RADIUS_VALUE + 3,
  PANEL_PITCH_BUTTON,
  PANEL_EXTENT_LABEL,  // Max-X, Max-Y, Max-Z, Min-X, Min-Y, Min-Z
  PANEL_EXTENT_VALUE = PANEL_EXTENT_LABEL + 6,
  PANEL_STATUS_LABEL = PANEL_EXTENT_VALUE + 6,
  PANEL_STATUS_TEXT,
  PANEL_CELL_COUNT,
};

// Border of the controller name: drawn as text, not as a cell.
constexpr int32_t PANEL_STYLE_TEXT = -1;

struct PanelCellLayout {
  RasterRect rect;      // client coordinates; right and bottom exclusive
  int32_t style;        // StatusCellStyle, or PANEL_STYLE_TEXT
  const char* english;  // CP932 with the cell's tab alignment; null: composed
  const char* japanese; // null: the English text
};
// Indexed by PanelCellId. The background reaches to the client bottom and the
// status line's cells to the label's right edge and the client right; the
// table holds their default extents.
extern const PanelCellLayout panel_layout[PANEL_CELL_COUNT];

constexpr int32_t PANEL_RIGHT = 140;
constexpr int32_t JOG_ROW_TOP = 37;
constexpr int32_t JOG_ROW_HEIGHT = 15;

// The cell under client point (x, y), the panel background and the status
// line excluded; -1 when none. GET and PUT count only while they are shown.
int32_t PanelCellAt(int32_t x, int32_t y);
// The control-point row (0..2) whose jog boxes, label or value lie at y, or -1.
int32_t ControlPointRowAt(int32_t y);
// The jog box under (x, y) counted as held_jog_box counts (1 X- .. 6 Z+), or -1.
int32_t JogBoxAt(int32_t x, int32_t y);

// ---- numbers --------------------------------------------------------------------

// A coordinate, extent, delta or radius in the controller's unit: "\t\t%9.3f"
// at unit_scale 1000, "\t\t%8.2f" at 100, "\t\t%10.4f" at any other.
std::string FormatPanelNumber(double value);
// mm to NC units, half away from zero; a value that is not finite or lies
// beyond the 64-bit range saturates (NaN gives 0).
int64_t ConvertToNcUnits(double mm);
// Snaps a coordinate (mm) to whole NC units.
double SnapToNcUnits(double mm);

// ---- drawing --------------------------------------------------------------------

// What the panel module needs from the shell; an empty entry means the
// default given.
struct StatusPanelHooks {
  // GET and PUT are drawn and hit only while this says 1 (the sync plug-in
  // has them enabled and provides the entries); empty: never.
  int32_t (*sync_boxes_shown)() = nullptr;
};
extern StatusPanelHooks status_panel_hooks;

// The whole panel; it also sets the view icon's origin from the client bottom.
void DrawControlPanel(WindowId window);
void DrawStopModeBoxes(WindowId window);
void DrawAxisLabels(WindowId window);
void DrawMeasureAxisLabels(WindowId window);
// The three control-point values; an axis is drawn only when it moved in the
// current move, or always when `force` is 1.
void DrawAxisValuesStatus(WindowId window, int32_t force);
void DrawWorkExtentStatus(WindowId window);
void DrawPickedPointStatus(WindowId window);
void DrawMeasureStatus(WindowId window);
// The Delta-Z and distance values of the basic-model measurement: type 0
// writes a and b ("\t\t%10.5f", below 5e-6 as 0), 1 "\t-", 2 "\tnone".
void DrawTwoValueStatus(WindowId window, int32_t type, float a, float b);
// One button or box of the table in the given border (a click's sunken
// state); the pitch button shows its composed text.
void DrawPanelButton(WindowId window, int32_t cell, int32_t style);
// The six jog boxes raised; one of them (1..6) sunken.
void DrawJogBoxesRaised(WindowId window);
void DrawJogBoxSunken(WindowId window, int32_t box);
// The GO or the ESC box, chosen by its text ("\tGO", "\tESC"), sunken.
void ShowPanelBoxText(WindowId window, std::string_view text);

// ---- the cells as drawn ---------------------------------------------------------

// What a cell of the window last showed (tests read it; empty before the
// first drawing). `drawn` counts the times it was really drawn.
struct PanelCellShown {
  RasterRect rect;
  std::string text;
  int32_t style = 0;
  int32_t valid = 0;
  int64_t drawn = 0;
};
const PanelCellShown& ShownPanelCell(int32_t cell);
// Forgets what the window shows, so that every cell is drawn again.
void ForgetShownPanelCells();
void ForgetShownPanelCell(int32_t cell);

// For the status line (display/status_line.cpp): draws one cell into
// `surface`; into the window's surface it is skipped when unchanged unless
// `always` is 1, and recorded.
void DrawPanelCell(Surface& surface, int32_t cell, const RasterRect& rect, std::string_view text, int32_t style,
                   int32_t always = 0);
// 1 when the window already shows this cell so.
int PanelCellUnchanged(WindowId window, int32_t cell, const RasterRect& rect, std::string_view text, int32_t style);

// The window surface taken only when a cell must really be drawn, and given
// back (shown) at the end of the scope.
class PanelDc {
 public:
  explicit PanelDc(WindowId window) : window_(window) {}
  ~PanelDc();
  PanelDc(const PanelDc&) = delete;
  PanelDc& operator=(const PanelDc&) = delete;
  Surface* Get();
  WindowId window() const { return window_; }

 private:
  WindowId window_;
  Surface* surface_ = nullptr;
  int failed_ = 0;
};
