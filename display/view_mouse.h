// Mouse work on the view: turning, zooming and panning by dragging or the
// wheel, turning the light, the inertial spin after a flick (timers 2 and 3),
// the wheel settle (timer 4), picking and measuring points, local and
// three-point radii, and painting or erasing paint marks with the brush and
// the hera. The main window's mouse handling (app/mouse_input.*) owns the
// message dispatch and the mouse mode and calls these.
//
// Everything runs on the user-interface thread; without a workpiece, or in
// no-display mode, every operation returns at once. Times are the platform
// clock's milliseconds. Cursor positions are client pixels.
#pragma once

#include <cstdint>

#include "common/types_view.h"
#include "platform/message_core.h"

// The main window's view timers (app/commands.h names them as well).
constexpr uint32_t VIEW_ROTATION_TIMER = 2;
constexpr uint32_t VIEW_LIGHT_TIMER = 3;
constexpr uint32_t VIEW_WHEEL_TIMER = 4;
constexpr int64_t VIEW_SPIN_PERIOD_MS = 10;
constexpr int64_t VIEW_WHEEL_PERIOD_MS = 100;
// A release this soon after the last drag move keeps the view turning.
constexpr int64_t VIEW_FLICK_MS = 75;
// The wheel settles after this long without a notch (with "BOUNDARY BOX").
constexpr int64_t VIEW_WHEEL_SETTLE_MS = 200;
constexpr int64_t VIEW_WHEEL_SETTLE_BOX_MS = 500;
// The status search line of a pick that found no node.
constexpr int32_t PICK_NO_NODE_LINE = -99999999;

// Drag state the view operations read and write (the rest of the mouse
// interaction lives with the main window's mouse handling).
struct ViewDragState {
  int32_t drag_step = 0;        // signed 2.5-degree steps of the last rotate or light move
  int64_t last_drag_time = 0;   // clock of the last rotate or light move; 0 after a zoom or pan move
  int32_t view_drag_active = 0; // a rotate, zoom or pan drag is in progress
  int32_t light_drag_active = 0;
  int32_t wheel_zoom_active = 0;  // timer 4 waits for the wheel to settle
  int64_t last_wheel_time = 0;
  int32_t brush_drag = 0;       // the button is held in mode 6
  int32_t hera_drag = 0;        // the button is held in mode 7 (set after its first press)
};
extern ViewDragState view_drag;

// Calls into the basic-model comparison, which lives elsewhere; an empty
// entry does nothing.
struct ViewMouseHooks {
  // Mode 5: the basic-model comparison at node (i, j) with its status cells
  // and difference lines.
  void (*measure_basic_model)(WindowId window, int32_t i, int32_t j) = nullptr;
};
extern ViewMouseHooks view_mouse_hooks;

// Mouse modes of the view and the pick.
enum ViewMouseMode : int32_t {
  MOUSE_MEASURE = 1,
  MOUSE_BASIC_MODEL = 5,
  MOUSE_BRUSH = 6,
  MOUSE_HERA = 7,
  MOUSE_WATCH_FINAL = 8,
  MOUSE_WATCH_ANY = 9,
  MOUSE_ROTATE = 11,
  MOUSE_ZOOM = 12,
  MOUSE_PAN = 13,
  MOUSE_LIGHT = 14,
};

// One mouse move of a rotate (11), zoom (12) or pan (13) drag to `cursor`.
// Returns 1 when the camera changed (the caller projects and repaints, or
// with "BOUNDARY BOX" draws the outline only).
int DragView(WindowId window, int32_t mode, ScreenPoint cursor);
// Wheel zoom by signed notches (the count and its reversal are the caller's).
void ZoomByWheel(WindowId window, int32_t notches);
// One mouse move of a light drag. Returns 1 when the light changed.
int DragLightDirection(WindowId window, ScreenPoint cursor);

// Timer 4: settles the wheel zoom (one projection and render) once the last
// notch is old enough. `boundary_box` is "BOUNDARY BOX".
void HandleWheelSettleTimer(WindowId window, int32_t boundary_box);
// Timers 2 and 3: one tick of the inertial view rotation and light turn.
void HandleInertialRotationTimer(WindowId window);
void HandleInertialLightTimer(WindowId window);

// The pending projection flags of a wheel zoom or a drag are cleared,
// together with the partial projection they leave.
void FoldPendingProjection();

// The release of a rotate, zoom or pan drag at `release_time`: the view
// projected and repainted (with "BOUNDARY BOX" and no change only the window
// restored), the capture released, and after a flick the inertial rotation
// started. Returns 1 when timer 2 was started.
int FinishViewDrag(WindowId window, int64_t release_time, int32_t boundary_box);
// The release of a light drag; a flick starts timer 3. Returns 1 then.
int FinishLightDrag(WindowId window, int64_t release_time);

// The drawing area taken again from the back buffer, with the tool at the
// control point (when shown), the view icon and, as asked, the stock outline
// and the light arrow (wide 1, thin 0, none -1), presented at once.
void DrawDragFrame(WindowId window, int32_t outline, int32_t light_arrow);

// A click in modes 1, 5, 8 and 9 at `cursor`. Returns 1 when a node was
// picked.
int PickMeasurePoint(WindowId window, int32_t mode, ScreenPoint cursor);
// A press or move of the brush (mode 6) or the hera (mode 7) of width
// `width_mm` at `cursor`. Returns the number of path steps painted.
int32_t PaintStrokeAtCursor(WindowId window, int32_t mode, float width_mm, ScreenPoint cursor);

// Radius of the circle through three points; PICKED_RADIUS_LINE when they
// are collinear.
double CircleRadiusThroughPoints(const float p1[3], const float p2[3], const float p3[3]);
// Local radius at node (i, j) along X (axis 0) or Y (axis 1) from the node and
// its two neighbours, rounded to 0.1, negative for a hollow;
// PICKED_RADIUS_FLAT when flat or when the grid has fewer than three nodes
// along that axis.
double LocalRadiusAt(int32_t i, int32_t j, int32_t axis);

// The last picked z for the discolouration dialog (gdi_hooks.last_measured_z).
int LastMeasuredZ(double* z);

// Test-only camera trace: when KIRUTA_TRACE_VIEW names a file, each rendering
// paint appends one line with azimuth, tilt, zoom, rotation centre and
// view_centre_px.
void TraceRenderedView();
