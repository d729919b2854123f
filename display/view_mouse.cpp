// Mouse work on the view: drags, wheel, inertia, picking, measuring, paint.
#include "display/view_mouse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/overlays.h"
#include "display/raster.h"
#include "display/status_line.h"
#include "display/status_panel.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "workpiece/hand_tools.h"
#include "workpiece/work_grid.h"

// Carries one gesture from handler to handler. A drag writes its step count and time here, the
// release compares that time with its own, and the spin timers repeat the same step on every tick.
ViewDragState view_drag;
ViewMouseHooks view_mouse_hooks;

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
constexpr double kStepDegrees = 2.5;

// True when there is nothing to show: display switched off for a batch run, or no workpiece. The
// handlers test it before they touch the grid or the camera.
int Inactive() { return command_line.batch_no_display != 0 || work_state == WORK_NONE; }

// Brings an angle into [0, 360). fmod keeps the sign, so -10 stays -10 and becomes 350 by the
// first correction. The second catches a tiny negative such as -1e-20, whose sum with 360 rounds
// to exactly 360.
double WrapDegrees(double a) {
  a = std::fmod(a, 360.0);
  if (a < 0.0) a += 360.0;
  if (a >= 360.0) a -= 360.0;
  return a;
}

// 2.5-degree steps of a drag of `d` pixels over the half extent `half`
// (72 steps a full width, 36 a full height); negative when `negative`.
int32_t DragSteps(int32_t d, double per_half, int32_t half, int negative) {
  // A drawing area without extent would divide by zero; callers take 0 steps as nothing to do.
  if (half <= 0) return 0;
  // Rounds to the nearest step: 10 pixels with per_half 72 and half 400 give 1.8 + 0.5, truncated
  // to 2 steps, or 5 degrees. The product is a double, so the division loses no fraction.
  const int32_t steps = static_cast<int32_t>(std::trunc(std::abs(d) * per_half / half + 0.5));
  return negative ? -steps : steps;
}

void PlaySound(const char* file, uint32_t flags) {
  if (settings.sound_on && display_hooks.play_sound_file) display_hooks.play_sound_file(file, flags);
}

void RepaintArea(WindowId window) {
  if (window == NO_WINDOW) return;
  InvalidateWindow(window);
  UpdateWindowNow(window);
}

// The line is stored even when nothing is redrawn, so a caller can pass redraw 0 and let a later
// status drawing show it.
void SetFoundLine(WindowId window, int32_t line, int32_t redraw) {
  status_found_line = line;
  if (redraw && window != NO_WINDOW) DrawStatusLine(window);
}

void DrawPickedStatus(WindowId window) {
  if (display_hooks.draw_picked_point_status) display_hooks.draw_picked_point_status(window);
}

RasterRect AreaRect() {
  const ScreenRect& a = view_state.draw_area_rect;
  return RasterRect{a.left, a.top, a.right, a.bottom};
}

// The stored form of a pick: work coordinates of node (i, j).
void NodeWorkPoint(int32_t i, int32_t j, double out[3]) {
  // Index times pitch gives the grid frame, grid_origin takes it to machine coordinates and
  // work_offset to work coordinates: node 10 at pitch 0.5, origin 20 and offset 5 gives x = 20.
  // Heights are absolute in z, so they need only the offset. The node must lie inside the grid.
  out[0] = i * grid_pitch + grid_origin[0] - work_offset[0];
  out[1] = j * grid_pitch + grid_origin[1] - work_offset[1];
  out[2] = double(grid_heights[GridIndex(i, j)]) - work_offset[2];
}

// Flag 1 on the newest stored point means the stroke is still open, and the next paint call joins
// on to it.
int LastFlagSet() {
  const PickedPoints& pp = picked_points;
  return pp.flags && pp.count > 0 && pp.flags[pp.count - 1] == 1;
}

// The stroke breaks: the last stored point ends it. With no point stored
// there is nothing to end.
void BreakStroke() {
  PickedPoints& pp = picked_points;
  // With the flag cleared, PaintStrokeAtCursor starts at the node under the cursor instead of
  // drawing a band across the gap.
  if (pp.flags && pp.count > 0) pp.flags[pp.count - 1] = 0;
}

// Red cross of +-2 pixels at the node's screen point.
void DrawPickCross(WindowId window, int32_t i, int32_t j) {
  if (window == NO_WINDOW) return;
  Surface* dc = AcquireMainDc(window);
  if (!dc) return;
  int32_t sx = 0, sy = 0;
  ProjectPointInt(i * grid_pitch, j * grid_pitch, grid_heights[GridIndex(i, j)], &sx, &sy);
  // The node may project outside the drawing area; the clip keeps the cross off the rest of the
  // window and is lifted again before the surface is released.
  SetSurfaceClip(*dc, AreaRect());
  const RasterPen& red = gdi_objects.red_pen.pen;
  DrawLine(*dc, red, RasterPoint{sx - 2, sy}, RasterPoint{sx + 3, sy});
  DrawLine(*dc, red, RasterPoint{sx, sy - 2}, RasterPoint{sx, sy + 3});
  ResetSurfaceClip(*dc);
  MarkMainDcTouched(RasterRect{sx - 2, sy - 2, sx + 3, sy + 3});
  ReleaseMainDc(window);
}

}  // namespace

// ---- drags -------------------------------------------------------------------------

int DragView(WindowId, int32_t mode, ScreenPoint cursor) {
  // Turns cursor movement since cursor_point into a camera change and returns 1 when the view
  // changed. It only sets flags; projecting and painting happen later, in SettleAfterDrag or a
  // timer handler.
  if (Inactive()) return 0;
  ViewState& v = view_state;
  // Stamped before the distance test, so even a tiny movement counts as recent motion when the
  // release decides about spinning.
  view_drag.last_drag_time = GetClockMs();
  const int32_t dx = cursor.x - v.cursor_point.x, dy = cursor.y - v.cursor_point.y;
  // cursor_point stays where it was, so the pixels of a slow drag add up until they pass the
  // threshold.
  if (std::abs(dx) + std::abs(dy) < 3) return 0;
  // The half extents of the drawing area, as integers.
  const int32_t W = v.view_centre_px[0], H = v.view_centre_px[1];
  if (mode == MOUSE_ROTATE) {
    int32_t steps = 0;
    if (std::abs(dx) > std::abs(dy)) {
      steps = DragSteps(dx, 72.0, W, dx < 0);
      // Too short for half a step: again cursor_point is kept, so the movement is not lost.
      if (steps == 0) return 0;
      v.view_angle_a = static_cast<float>(WrapDegrees(v.view_angles[0] + kStepDegrees * steps));
      v.drag_axis = 1;
    } else {
      // Moving down lowers the tilt, moving up raises it; 36 steps of 2.5 degrees make the full 90
      // over one half extent.
      steps = DragSteps(dy, 36.0, H, dy > 0);
      if (steps == 0) return 0;
      const double tilt = std::clamp(v.view_angles[1] + kStepDegrees * steps, 0.0, 90.0);
      // Already at the stop. The cursor position is taken over all the same, so that reversing the
      // drag acts at once instead of first winding back the excess pixels.
      if (tilt == v.view_angles[1]) {
        v.cursor_point = cursor;
        return 0;
      }
      v.view_angle_b = static_cast<float>(tilt);
      v.drag_axis = 2;
    }
    // Signed, because StartSpin and the rotation timer continue with this step and direction.
    view_drag.drag_step = steps;
    drag_reprojection_pending = 1;
    // Must follow the new angles: it copies them into view_angles, which the next drag step adds
    // to and the projection reads.
    UpdateViewRotation();
  } else if (mode == MOUSE_ZOOM) {
    // Real division, so that a slow drag of a few pixels still zooms.
    double e = 0.0;
    // The exponent of 1.1: 10 pixels with a half extent of 400 give 0.5, a zoom factor of about
    // 1.049; a whole half extent gives 1.1 to the 20th, about 6.7.
    if (std::abs(dx) > std::abs(dy)) e = W > 0 ? 20.0 * dx / W : 0.0;
    else e = H > 0 ? 20.0 * dy / H : 0.0;
    const int in = (std::abs(dx) > std::abs(dy) ? dx : dy) > 0;
    if (in) {
      v.zoom *= std::pow(1.1, e);
      // Zooming in asks for a partial projection, zooming out for a full one:
      // FoldPendingProjection clears partial_projection only when one of the two pending flags is
      // set.
      partial_projection = 1;
    } else {
      v.zoom /= std::pow(1.1, -e);
      wheel_reprojection_pending = 1;
    }
    // Clamped first, so that the display step is worked out from the zoom that will really be
    // used.
    ClampViewZoom();
    ComputeDisplayStep(1);
    // Time 0 makes the drag look long past at release, so a zoom never starts a spin from a
    // drag_step left by an earlier rotation. Panning does the same.
    view_drag.last_drag_time = 0;
  } else if (mode == MOUSE_PAN) {
    view_drag.last_drag_time = 0;
    drag_reprojection_pending = 1;
    const double a = v.view_angles[0] * kDegToRad, b = v.view_angles[1] * kDegToRad;
    // The rotation centre moves against the cursor so that the part follows it. In plan view at
    // azimuth 0 and zoom 4, dragging 8 pixels right gives u = -2; the centre's x drops by 2 and
    // each point moves 8 pixels right. The vertical part is shared between the horizontal plane
    // and z by the tilt, going wholly into z in side view.
    const double u = -dx / v.zoom, h = dy / v.zoom, vv = h * std::cos(b);
    v.rotation_centre[0] += std::sin(a) * vv + std::cos(a) * u;
    v.rotation_centre[1] += std::cos(a) * vv - std::sin(a) * u;
    v.rotation_centre[2] += h * std::sin(b);
  } else {
    return 0;
  }
  view_only_repaint = 1;
  rerender_pending = 1;
  // The next movement is measured from here; it is set last because the steps above work from the
  // old position.
  v.cursor_point = cursor;
  return 1;
}

// Each notch is a factor of 1.1: 3 notches multiply the zoom by 1.331 and -3 divide by it, so they
// cancel out apart from rounding and the clamp. The projection is left to HandleWheelSettleTimer.
void ZoomByWheel(WindowId, int32_t notches) {
  if (Inactive()) return;
  ViewState& v = view_state;
  if (notches <= 0) {
    v.zoom /= std::pow(1.1, -notches);
    wheel_reprojection_pending = 1;
  } else {
    v.zoom *= std::pow(1.1, notches);
    partial_projection = 1;
  }
  ClampViewZoom();
  ComputeDisplayStep(1);
  view_only_repaint = 1;
  rerender_pending = 1;
}

// Works like a rotation drag, but turns the light: a sideways movement changes its azimuth, an up
// or down movement tilts it about the screen's horizontal axis.
int DragLightDirection(WindowId, ScreenPoint cursor) {
  if (Inactive()) return 0;
  ViewState& v = view_state;
  view_drag.last_drag_time = GetClockMs();
  const int32_t dx = cursor.x - v.cursor_point.x, dy = cursor.y - v.cursor_point.y;
  if (std::abs(dx) + std::abs(dy) < 3) return 0;
  const int32_t W = v.view_centre_px[0], H = v.view_centre_px[1];
  int32_t steps = 0, axis = 1;
  if (std::abs(dx) > std::abs(dy)) {
    steps = DragSteps(dx, 72.0, W, dx < 0);
    if (steps == 0) return 0;
    v.light_azimuth = WrapDegrees(v.light_azimuth + kStepDegrees * steps);
  } else {
    steps = DragSteps(dy, 36.0, H, dy > 0);
    if (steps == 0) return 0;
    // The light turns about the screen's horizontal axis, whose azimuth is m.
    double m = 270.0 - v.view_angles[0];
    if (m < 0.0) m += 360.0;
    m += 90.0;
    if (m >= 360.0) m -= 360.0;
    double d = v.light_azimuth - m;
    if (d >= 180.0) d -= 360.0;
    const double* lv = v.light_vector;
    // Splits the light vector for a turn about that axis: c is its horizontal length, s the
    // horizontal part across the axis, and R the radius of the circle its tip follows. The part
    // along the axis, c times cos d, does not change in the turn.
    const double c = std::sqrt(lv[0] * lv[0] + lv[1] * lv[1]);
    const double s = c * std::sin(d * kDegToRad);
    const double R = std::sqrt(lv[2] * lv[2] + s * s);
    // The light points along the axis, so turning it has no effect and s / R would divide by zero.
    if (R == 0.0) return 0;
    // Rounding can push s / R just past 1, where asin gives NaN; hence the clamp.
    const double tilt = std::asin(std::clamp(s / R, -1.0, 1.0)) * kRadToDeg;
    const double turned = std::clamp(tilt + kStepDegrees * steps, -90.0, 90.0);
    if (turned == tilt) {
      v.cursor_point = cursor;
      return 0;
    }
    // The whole frame is kept because the light timer later changes only the tilt, element 1, and
    // relies on the rest from this drag.
    v.light_tilt_frame[0] = m;
    v.light_tilt_frame[1] = turned;
    v.light_tilt_frame[2] = R;
    v.light_tilt_frame[3] = c * std::cos(d * kDegToRad);
    v.light_tilt_frame[4] = d;
    axis = 2;
  }
  v.drag_axis = axis;
  view_drag.drag_step = steps;
  // Comes after the azimuth or the tilt frame is stored; the axis tells it which of the two was
  // changed.
  UpdateLightDirection(axis);
  view_only_repaint = 1;
  rerender_pending = 1;
  v.cursor_point = cursor;
  return 1;
}

// ---- timers and releases -------------------------------------------------------------

void FoldPendingProjection() {
  // Turns a pending zoom-out, rotation or pan into a full projection by dropping
  // partial_projection. Call it before ProjectGridToScreen. After zooming in alone no flag is
  // pending, and the partial projection stays in force.
  if (wheel_reprojection_pending) {
    wheel_reprojection_pending = 0;
    partial_projection = 0;
  }
  if (drag_reprojection_pending) {
    drag_reprojection_pending = 0;
    partial_projection = 0;
  }
}

// Waits until the wheel has been still for longer than the settle time, then does the postponed
// projection and paint once. Ticks that come earlier return and leave the timer running.
void HandleWheelSettleTimer(WindowId window, int32_t boundary_box) {
  if (command_line.batch_no_display) return;
  const int64_t wait = boundary_box ? VIEW_WHEEL_SETTLE_BOX_MS : VIEW_WHEEL_SETTLE_MS;
  if (GetClockMs() - view_drag.last_wheel_time <= wait) return;
  KillWindowTimer(window, VIEW_WHEEL_TIMER);
  // From here on SettleAfterDrag paints by itself again instead of leaving it to this timer.
  view_drag.wheel_zoom_active = 0;
  const int busy = boundary_box && !view_drag.view_drag_active;
  if (busy) SetCursorWrap(gdi_objects.wait_cursor);
  FoldPendingProjection();
  view_only_repaint = 1;
  rerender_pending = 1;
  if (work_state != WORK_NONE) ProjectGridToScreen();
  RepaintArea(window);
  if (busy) SetModeCursor();
}

// One tick of the spin after a flick: repeats the last drag step with a full projection and an
// immediate repaint.
void HandleInertialRotationTimer(WindowId window) {
  if (Inactive()) return;
  ViewState& v = view_state;
  if (v.drag_axis == 1) {
    v.view_angle_a = static_cast<float>(WrapDegrees(v.view_angles[0] + kStepDegrees * view_drag.drag_step));
  } else if (v.drag_axis == 2) {
    const double tilt = std::clamp(v.view_angles[1] + kStepDegrees * view_drag.drag_step, 0.0, 90.0);
    // Tilt 85 with 3 steps would reach 92.5; it stops at 90, the step becomes -3, and the next
    // tick gives 82.5.
    if (tilt <= 0.0 || tilt >= 90.0) view_drag.drag_step = -view_drag.drag_step;  // the view bounces
    v.view_angle_b = static_cast<float>(tilt);
  }
  view_only_repaint = 1;
  rerender_pending = 1;
  partial_projection = 0;
  // The order matters: the projection needs the new view terms, and the repaint needs the new
  // screen points.
  UpdateViewRotation();
  ProjectGridToScreen();
  RepaintArea(window);
}

void HandleInertialLightTimer(WindowId window) {
  if (Inactive()) return;
  ViewState& v = view_state;
  const int32_t axis = v.drag_axis == 2 ? 2 : 1;
  if (axis == 1) {
    v.light_azimuth = WrapDegrees(v.light_azimuth + kStepDegrees * view_drag.drag_step);
  } else {
    const double tilt = std::clamp(v.light_tilt_frame[1] + kStepDegrees * view_drag.drag_step, -90.0, 90.0);
    if (tilt <= -90.0 || tilt >= 90.0) view_drag.drag_step = -view_drag.drag_step;
    v.light_tilt_frame[1] = tilt;
  }
  view_only_repaint = 1;
  rerender_pending = 1;
  // Turning the light moves no point on the screen, so the grid is projected again only if an
  // earlier view change left work undone.
  if (partial_projection || wheel_reprojection_pending || drag_reprojection_pending) {
    FoldPendingProjection();
    partial_projection = 0;
    ProjectGridToScreen();
  }
  UpdateLightDirection(axis);
  RepaintArea(window);
  if (window == NO_WINDOW) return;
  // The arrow goes straight on to the window surface after the repaint, which would otherwise
  // cover it.
  Surface* dc = AcquireMainDc(window);
  if (!dc) return;
  DrawLightArrow(*dc, 0);
  MarkMainDcTouched(AreaRect());
  ReleaseMainDc(window);
}

namespace {

// The view after a drag: projected fully and painted, unless the wheel is
// still settling (timer 4 paints then).
void SettleAfterDrag(WindowId window) {
  if (view_drag.wheel_zoom_active) return;
  SetCursorWrap(gdi_objects.wait_cursor);
  FoldPendingProjection();
  ProjectGridToScreen();
  RepaintArea(window);
}

// Starts a spin when the last drag left a step and the button came up within VIEW_FLICK_MS of the
// last movement; a pause before release ends the drag without one.
int StartSpin(WindowId window, int64_t release_time, uint32_t timer) {
  if (view_drag.drag_step == 0 || release_time - view_drag.last_drag_time >= VIEW_FLICK_MS) return 0;
  animation_cursor_set = 1;
  SetCursorWrap(gdi_objects.view_cursor);
  SetWindowTimer(window, timer, VIEW_SPIN_PERIOD_MS);
  return 1;
}

}  // namespace

int FinishViewDrag(WindowId window, int64_t release_time, int32_t boundary_box) {
  // Cleared before the early return, so the drag ends even if the workpiece has gone in the
  // meantime.
  view_drag.view_drag_active = 0;
  if (Inactive()) return 0;
  // If no view change is waiting, copying the back buffer is enough to wipe the outline; otherwise
  // the view is projected and painted in full.
  if (boundary_box && view_only_repaint == 0) DrawDragFrame(window, 0, -1);
  else SettleAfterDrag(window);
  // Before StartSpin, which puts its own cursor in place when a spin begins.
  SetModeCursor();
  return StartSpin(window, release_time, VIEW_ROTATION_TIMER);
}

int FinishLightDrag(WindowId window, int64_t release_time) {
  view_drag.light_drag_active = 0;
  if (Inactive()) return 0;
  if (view_only_repaint == 0) DrawDragFrame(window, 0, -1);
  else SettleAfterDrag(window);
  SetModeCursor();
  if (!StartSpin(window, release_time, VIEW_LIGHT_TIMER)) return 0;
  // Shows the light arrow at once instead of waiting for the first timer tick.
  DrawDragFrame(window, 0, 0);
  return 1;
}

// Builds a frame on the window without rendering the workpiece. The back buffer copy wipes the
// previous overlays, so it comes first; tool, view icon, outline and arrow follow on top. A
// negative light_arrow leaves the arrow out.
void DrawDragFrame(WindowId window, int32_t outline, int32_t light_arrow) {
  if (Inactive() || window == NO_WINDOW) return;
  Surface* dc = AcquireMainDc(window);
  if (!dc) return;
  const RasterRect r = AreaRect();
  if (back_buffer.pixels && r.right > r.left && r.bottom > r.top)
    CopyRect(*dc, r.left, r.top, r.right - r.left, r.bottom - r.top, back_buffer, r.left, r.top);
  if (settings.tool_display && display_hooks.draw_tool_at_control_point)
    display_hooks.draw_tool_at_control_point(window);
  if (display_hooks.draw_view_icon) display_hooks.draw_view_icon(window);
  if (outline) DrawWorkOutline(*dc);
  if (light_arrow >= 0) DrawLightArrow(*dc, light_arrow);
  MarkMainDcTouched(r);
  ReleaseMainDc(window);
}

// ---- picking and measuring ----------------------------------------------------------

double LocalRadiusAt(int32_t i, int32_t j, int32_t axis) {
  // Radius of the circle through a node and its two neighbours along one axis, rounded to 0.1. It
  // is positive in a hollow, where the centre lies above the node, and negative on a ridge.
  if (!grid_heights) return PICKED_RADIUS_FLAT;
  // Two neighbours along the axis are needed; a grid of fewer than three
  // nodes that way has no curvature to measure.
  const int32_t n = axis == 0 ? grid_nx : grid_ny;
  if (n < 3) return PICKED_RADIUS_FLAT;
  const int32_t ic = std::clamp(i, 1, grid_nx >= 3 ? grid_nx - 2 : 0);
  const int32_t jc = std::clamp(j, 1, grid_ny >= 3 ? grid_ny - 2 : 0);
  const int32_t ci = axis == 0 ? ic : std::clamp(i, 0, grid_last_i);
  const int32_t cj = axis == 0 ? std::clamp(j, 0, grid_last_j) : jc;
  const int32_t di = axis == 0 ? 1 : 0, dj = axis == 0 ? 0 : 1;
  const double t = grid_heights[GridIndex(ci, cj)];
  // Heights relative to the middle node, which becomes the origin, with the neighbours at -p and
  // +p.
  const double a = grid_heights[GridIndex(ci - di, cj - dj)] - t;
  const double b = grid_heights[GridIndex(ci + di, cj + dj)] - t;
  const double p = grid_pitch;
  // The three heights lie on a straight line, level or sloping, and the division below would be by
  // zero.
  if (a + b == 0.0) return PICKED_RADIUS_FLAT;
  // With p = 1 and both neighbours 1 higher, cz = 4 / 4 = 1 and cx = 0, so the radius is 1.
  const double cz = (a * a + b * b + 2.0 * p * p) / (2.0 * (a + b));
  const double cx = (2.0 * a * cz - a * a - p * p) / (2.0 * p);
  const double r = std::trunc(10.0 * std::sqrt(cx * cx + cz * cz) + 0.5) / 10.0;
  return cz < 0.0 ? -r : r;
}

// Finds the centre where the perpendicular bisectors of the chords p1-p2 and p2-p3 meet. For
// (0,0,0), (2,0,0) and (2,2,0) that is (1,1,0), with radius 1.414.
double CircleRadiusThroughPoints(const float p1[3], const float p2[3], const float p3[3]) {
  double u[3], v[3], n[3], w1[3], w2[3], m1[3], m2[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = double(p2[k]) - p1[k];
    v[k] = double(p3[k]) - p2[k];
    m1[k] = (double(p1[k]) + p2[k]) / 2.0;
    m2[k] = (double(p2[k]) + p3[k]) / 2.0;
  }
  auto cross = [](const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  // n is the normal of the plane through the points, so it must come first; crossing each chord
  // with it gives that chord's bisector direction within the plane.
  cross(u, v, n);
  cross(u, n, w1);
  cross(v, n, w2);
  // M1 + s w1 = M2 + r w2 on the first coordinate pair that decides it.
  const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  for (const auto& pr : pairs) {
    const int x = pr[0], y = pr[1];
    const double det = -w1[x] * w2[y] + w2[x] * w1[y];
    // A plane standing upright on this coordinate pair leaves no usable determinant, so the next
    // pair is tried. Points in a line or repeated points fail on all three and give
    // PICKED_RADIUS_LINE. The negated test also rejects NaN.
    if (!(std::fabs(det) > 0.001)) continue;
    const double bx = m2[x] - m1[x], by = m2[y] - m1[y];
    const double s = (bx * -w2[y] + w2[x] * by) / det;
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double c = m1[k] + s * w1[k] - p3[k];
      d2 += c * c;
    }
    return std::sqrt(d2);
  }
  return PICKED_RADIUS_LINE;
}

// Picks the node under the cursor for measuring, watching or the basic model; returns 1 when a
// node was found, even if it repeats the last stored point.
int PickMeasurePoint(WindowId window, int32_t mode, ScreenPoint cursor) {
  if (Inactive() || !grid_heights) return 0;
  int i = -1, j = 0;
  if (!PickGridCellAtCursor(cursor, &i, &j)) {
    SetFoundLine(window, PICK_NO_NODE_LINE, 1);
    if (mode == MOUSE_WATCH_FINAL || mode == MOUSE_WATCH_ANY) ClearWatchedNode();
    return 0;
  }
  const int32_t node = GridIndex(i, j);
  if (grid_line_numbers) SetFoundLine(window, grid_line_numbers[node], 0);
  if (mode == MOUSE_BASIC_MODEL) PlaySound("press.wav", SOUND_ASYNC);
  PickedPoints& pp = picked_points;
  double point[3];
  NodeWorkPoint(i, j, point);
  MeasureResults& m = measure_results;
  std::copy(point, point + 3, m.last_picked_point);
  pp.last_point_set = 1;
  // A repeat of the last stored point ends here, without sound, new measurement or redrawing. The
  // comparison is made in float because the list holds floats; the doubles would often differ from
  // their stored copies.
  if (pp.points && pp.count > 0) {
    const float* last = pp.points[pp.count - 1];
    if (last[0] == float(point[0]) && last[1] == float(point[1]) && last[2] == float(point[2])) return 1;
  }
  PlaySound("touch.wav", SOUND_ASYNC);
  const float here[3] = {float(point[0]), float(point[1]), float(point[2])};
  if (mode == MOUSE_MEASURE) {
    m.radius_x = LocalRadiusAt(i, j, 0);
    m.radius_y = LocalRadiusAt(i, j, 1);
    // Uses the two points stored before this pick, so it must run before the count goes up.
    m.radius_3pt = pp.points && pp.count >= 2
                        ? CircleRadiusThroughPoints(pp.points[pp.count - 2], pp.points[pp.count - 1], here)
                        : 0.0;
  }
  // A full list is emptied and starts again with the next pick.
  if (pp.count > MAX_PICKED_POINTS - 1) {
    pp.count = 0;
    pp.last_cell = -1;
  } else {
    // The point is written at the end of the list, but only measuring raises the count; in other
    // modes the next pick overwrites it. Watching a node stores nothing.
    if (mode != MOUSE_WATCH_FINAL && mode != MOUSE_WATCH_ANY && pp.points && pp.flags) {
      std::copy(here, here + 3, pp.points[pp.count]);
      pp.flags[pp.count] = 1;
    }
    if (mode == MOUSE_MEASURE) {
      // The first point has no predecessor, so its distance and deltas are zero.
      if (pp.count > 0 && pp.points) {
        const float* prev = pp.points[pp.count - 1];
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
          m.measure_delta[k] = double(here[k]) - prev[k];
          d2 += m.measure_delta[k] * m.measure_delta[k];
        }
        m.measure_distance = std::sqrt(d2);
      } else {
        m.measure_delta[0] = m.measure_delta[1] = m.measure_delta[2] = 0.0;
        m.measure_distance = 0.0;
      }
      ++pp.count;
    }
    if (mode == MOUSE_WATCH_FINAL || mode == MOUSE_WATCH_ANY) {
      watched_node = node;
      watched_node_height = grid_heights[node];
    }
  }
  pp.last_cell = node;
  DrawPickedStatus(window);
  if (mode == MOUSE_MEASURE) DrawMeasureStatus(window);
  DrawPickCross(window, i, j);
  if (mode == MOUSE_BASIC_MODEL && view_mouse_hooks.measure_basic_model)
    view_mouse_hooks.measure_basic_model(window, i, j);
  return 1;
}

// ---- paint strokes --------------------------------------------------------------------

int32_t PaintStrokeAtCursor(WindowId window, int32_t mode, float width_mm, ScreenPoint cursor) {
  // Paints or erases a band of nodes from the end of the previous call to the cursor, and returns
  // the number of path steps painted, not of nodes.
  if (Inactive() || !grid_heights || !grid_attributes || width_mm == 0.0f) return 0;
  if (mode != MOUSE_BRUSH && mode != MOUSE_HERA) return 0;
  PickedPoints& pp = picked_points;
  int ci = -1, cj = 0;
  if (!PickGridCellAtCursor(cursor, &ci, &cj)) {
    BreakStroke();
    return 0;
  }
  // Nodes on each side of the path: width 3 at pitch 0.5 gives 3, a square of 7 by 7 nodes. Widths
  // below two pitches give 0, a single node.
  const int32_t o = static_cast<int32_t>(std::trunc(width_mm * 0.5 / grid_pitch));
  const int32_t node = GridIndex(ci, cj);
  if (mode == MOUSE_HERA && !view_drag.hera_drag) {
    // The first press of a hera stroke only says where it starts.
    PlaySound("hera2.wav", SOUND_ASYNC);
    pp.last_cell = node;
    return 0;
  }
  int32_t i0 = ci, j0 = cj;
  // Joins on to the last node while the stroke is open. The range test guards against an index
  // that does not fit the present grid.
  if (LastFlagSet() && pp.last_cell >= 0 && pp.last_cell < grid_cells) {
    i0 = pp.last_cell % grid_nx;
    j0 = pp.last_cell / grid_nx;
  }
  const int32_t steps = HandToolPathSteps(i0, j0, ci, cj);
  double point[3];
  NodeWorkPoint(ci, cj, point);
  if (pp.points && pp.flags && pp.count < MAX_PICKED_POINTS) {
    for (int k = 0; k < 3; ++k) pp.points[pp.count][k] = float(point[k]);
    pp.flags[pp.count] = 1;
  }
  std::copy(point, point + 3, measure_results.last_picked_point);
  pp.last_point_set = 1;
  // The hera erases only while the cursor moves up or sideways.
  const int erase_ok = view_state.previous_cursor_point.y >= view_state.cursor_point.y;
  // The surface is held for the whole path and released once below, only if it was really
  // acquired.
  const int has_dc = window != NO_WINDOW && AcquireMainDc(window) != nullptr;
  int32_t painted = 0, last_i = ci, last_j = cj;
  for (int32_t k = 1; k <= steps; ++k) {
    int32_t i, j;
    HandToolPathNode(i0, j0, ci, cj, k, steps, &i, &j);
    last_i = i;
    last_j = j;
    // The path end still advances when nothing is erased, so a later erasing movement starts from
    // the cursor and not from an old place.
    if (mode == MOUSE_HERA && !erase_ok) continue;
    // The sound loops, so it is started once, with the first step that paints.
    if (painted == 0) PlaySound(mode == MOUSE_BRUSH ? "hake.wav" : "hera1.wav", SOUND_ASYNC | SOUND_LOOP);
    // Restarted for each step, so that each redraw covers only the nodes of this square.
    ResetDirtyRect();
    for (int32_t jj = std::max(0, j - o); jj <= std::min(grid_last_j, j + o); ++jj) {
      for (int32_t ii = std::max(0, i - o); ii <= std::min(grid_last_i, i + o); ++ii) {
        const int32_t at = GridIndex(ii, jj);
        if (mode == MOUSE_BRUSH) {
          // Bit 0 marks a painted node: the brush sets it, the hera clears it and leaves the other
          // bits alone.
          grid_attributes[at] |= 0x01;
          surface_state = 2;
          work_state = WORK_SURFACE;
        } else {
          grid_attributes[at] &= static_cast<uint8_t>(~0x01);
          if (surface_state == 1) surface_state = 2;
        }
        int32_t sx = 0, sy = 0;
        ProjectPointInt(ii * grid_pitch, jj * grid_pitch, grid_heights[at], &sx, &sy);
        GrowDirtyRect(sx, sy);
      }
    }
    RedrawWorkpieceRegion(&back_buffer, 0);
    ++painted;
  }
  if (has_dc) ReleaseMainDc(window);
  ++pp.count;
  if (pp.count > MAX_PICKED_POINTS - 1) pp.count = 0;
  // The next call of the same stroke starts from this node.
  pp.last_cell = GridIndex(last_i, last_j);
  DrawPickedStatus(window);
  return painted;
}

// Height in work coordinates of the last node picked or painted; returns 0 before there is one. z
// may be null when only the answer matters.
int LastMeasuredZ(double* z) {
  if (!picked_points.last_point_set) return 0;
  if (z) *z = measure_results.last_picked_point[2];
  return 1;
}

// ---- test trace -----------------------------------------------------------------------

void TraceRenderedView() {
  // Static, so the environment is read once, at the first call; changing the variable later has no
  // effect.
  static const char* const path = std::getenv("KIRUTA_TRACE_VIEW");
  if (!path || !*path) return;
  std::FILE* f = std::fopen(path, "a");
  if (!f) return;
  const ViewState& v = view_state;
  // 17 significant digits let each double be read back exactly.
  std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g %.17g %d %d\n", v.view_angles[0], v.view_angles[1], v.zoom,
               v.rotation_centre[0], v.rotation_centre[1], v.rotation_centre[2], v.view_centre_px[0],
               v.view_centre_px[1]);
  std::fclose(f);
}
