// Move paths, axis triads, the view icon, the stock outline and the light
// arrow. See overlays.h.
#include "display/overlays.h"

#include <algorithm>
#include <cmath>

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/move_steps.h"
#include "display/gdi_objects.h"
#include "display/nurbs_path.h"
#include "display/view_camera.h"
#include "nc/work_transforms.h"

// Turns moves, axes, the stock box and the light direction into window-pixel lines on a surface
// the caller passes in. Model points go through Project; points of a move first go through
// MovePoint, which adds the work offset and takes off the grid origin. ComputeMovePath only
// chooses points and pen, and DrawMovePath draws them and reports the box they cover. The drawing
// functions narrow the surface's clip to view_state.clip_region and widen it again before they
// return. DrawViewIcon ends with DrawAxisTriad, which also records work_origin_screen_point.
ScreenPoint view_icon_origin{VIEW_AREA_LEFT + 40, 260};
ScreenPoint work_origin_screen_point;

namespace {

int NoDisplay() { return command_line.batch_no_display != 0; }

RasterPoint Project(double x, double y, double z) {
  RasterPoint p;
  ProjectPointInt(x, y, z, &p.x, &p.y);
  return p;
}

// SetSurfaceClip cuts the region to the surface, so a region larger than the surface does no harm.
// Each caller ends with ResetSurfaceClip, which opens the whole surface: a clip set by the caller
// of a drawing function is not brought back.
void ClipToArea(Surface& dc) {
  const ScreenRect& a = view_state.clip_region;
  SetSurfaceClip(dc, RasterRect{a.left, a.top, a.right, a.bottom});
}

// A move point in work coordinates onto the window: the tool-tip path, or
// in the command-point path display the programmed point.
RasterPoint MovePoint(const double work[3]) {
  double p[3] = {work[0], work[1], work[2]};
  // Only the component along LengthAxis() is shifted: a programmed 20 with a shift of 5 is drawn
  // at 15. p is a copy, so the motion record keeps its value.
  if (run_mode != RUN_PATH_COMMAND) p[LengthAxis()] -= current_tool_profile.current_tool_shift;
  // The grid origin is taken off x and y only; z carries just the work offset. DrawAxisTriad
  // converts its points the same way, and the two must agree or the path drifts away from the
  // triad.
  return Project(p[0] + work_offset[0] - grid_origin[0], p[1] + work_offset[1] - grid_origin[1], p[2] + work_offset[2]);
}

void DrawConstructionMark(Surface& dc, RasterPoint c) {
  // The fifth point closes the square and the sixth runs along the top edge once more. No point is
  // more than one pixel from c, which the box returned by DrawMovePath counts on.
  const RasterPoint mark[6] = {{c.x - 1, c.y - 1}, {c.x + 1, c.y - 1}, {c.x + 1, c.y + 1},
                               {c.x - 1, c.y + 1}, {c.x - 1, c.y - 1}, {c.x + 1, c.y - 1}};
  DrawPolyline(dc, gdi_objects.construction_pen.pen, mark);
}

bool IsArc(int32_t mode) { return mode == MOTION_ARC_CW || mode == MOTION_ARC_CCW; }

// The arm length a is in model units and each tip is projected by itself, so the arms follow the
// view's rotation. origin may be null; otherwise it receives the projected corner point.
void DrawTriadAt(Surface& dc, const RasterPen& pen, double x, double y, double z, double a, RasterPoint* origin) {
  const RasterPoint o = Project(x, y, z);
  const RasterPoint ends[3] = {Project(x + a, y, z), Project(x, y + a, z), Project(x, y, z + a)};
  for (const RasterPoint& e : ends) DrawLine(dc, pen, o, e);
  if (origin) *origin = o;
}

// A letter of the view icon: strokes around the point 6 pixels beyond the
// axis tip along the axis. An axis without length has no letter.
void DrawIconLetter(Surface& dc, RasterPoint o, const int32_t axis[2], int32_t letter) {
  const double len = std::hypot(static_cast<double>(axis[0]), static_cast<double>(axis[1]));
  // An axis seen end-on has no direction, and the divisions below would be by zero.
  if (!(len > 0.0)) return;
  // The casts cut towards zero: an axis of (30, 40) has length 50, so the letter's centre lies (3,
  // 4) beyond the tip, from 3.6 and 4.8.
  const int32_t cx = o.x + axis[0] + static_cast<int32_t>(6.0 * axis[0] / len);
  const int32_t cy = o.y + axis[1] + static_cast<int32_t>(6.0 * axis[1] / len);
  const RasterPen& pen = gdi_objects.red_pen.pen;
  auto at = [&](int32_t dx, int32_t dy) { return RasterPoint{cx + dx, cy + dy}; };
  // Letter 0 is an X, 1 a Y and any other value a Z; DrawViewIcon passes the axis index. Window y
  // grows downwards, so negative dy is the top of the letter.
  if (letter == 0) {
    DrawLine(dc, pen, at(-3, -3), at(4, 4));
    DrawLine(dc, pen, at(3, -3), at(-4, 4));
  } else if (letter == 1) {
    const RasterPoint stem[3] = {at(-3, -3), at(0, 0), at(0, 4)};
    DrawPolyline(dc, pen, stem);
    DrawLine(dc, pen, at(0, 0), at(4, -4));
  } else {
    const RasterPoint z[4] = {at(-3, -3), at(3, -3), at(-3, 3), at(4, 3)};
    DrawPolyline(dc, pen, z);
  }
}

}  // namespace

void SetViewIconOrigin(int32_t client_bottom) {
  view_icon_origin = ScreenPoint{view_state.draw_area_rect.left + 40, client_bottom - 40};
}

int64_t CountArcPathChords(double length, double pitch) {
  // Written as negated comparisons so that a NaN length or pitch also ends here.
  if (!(pitch > 0.0) || !(length > 0.0)) return 3;
  const double n = std::ceil(length / pitch);
  // The cap is tested while n is still a double, because converting a value too large for int64_t
  // is undefined. Infinity is caught here too.
  if (!(n <= static_cast<double>(MAX_MOVE_STEPS))) return MAX_MOVE_STEPS;
  // A length of 10 with a pitch of 3 gives ceil(3.33) = 4 chords; with a pitch of 6 it gives 2,
  // raised to 3.
  return std::max<int64_t>(3, static_cast<int64_t>(n));
}

// Every return of -1 leaves points empty, since the list is cleared first and the refusals come
// before the first point is added.
int32_t ComputeMovePath(int32_t hide_rapid, std::vector<RasterPoint>* points) {
  points->clear();
  const CurrentMotion& cm = current_motion;
  const int32_t mode = cm.motion_mode;
  // The curve's points are already window points, so they bypass MovePoint. hide_rapid has no
  // effect on a point list, and its pen is the solid one.
  if (mode == MOTION_POINT_LIST) {
    std::vector<PathPoint> curve;
    ComputeNurbsPathPoints(&curve);
    for (const PathPoint& q : curve) points->push_back(RasterPoint{q.x, q.y});
    return points->empty() ? -1 : 0;
  }
  int32_t pen = 0;
  if (mode == MOTION_RAPID) {
    if (hide_rapid) return -1;
    pen = 1;
  } else if (mode == MOTION_LINE) {
    // The feed test applies to straight moves only: an arc stays solid and is drawn even with
    // hide_rapid, whatever its feed rate.
    if (!(cm.feed_rate < settings.rapid_feedrate)) {
      if (hide_rapid) return -1;
      pen = 2;
    }
  } else if (!IsArc(mode)) {
    return -1;
  }
  points->push_back(MovePoint(cm.move_start_point));
  if (!IsArc(mode)) {
    points->push_back(MovePoint(cm.current_position));
    return pen;
  }
  // The arc's own stepping geometry (plane arcs, helices, arcs under a
  // rotation), with one chord per move pitch of its length.
  const int32_t n = static_cast<int32_t>(CountArcPathChords(ComputeMoveLength(), move_pitch));
  points->reserve(static_cast<size_t>(n) + 1);
  double p[3], prev[3];
  // Starts at 1 because the start point is already in the list; n chords need n + 1 points.
  for (int32_t i = 1; i <= n; ++i) {
    ComputeStepPointOf(i, n, p, prev);
    points->push_back(MovePoint(p));
  }
  return 0;
}

RasterRect DrawMovePath(Surface& dc, const RasterPen& solid, const RasterPen& dotted, const RasterPen& dash_dot,
                        int32_t hide_rapid) {
  if (NoDisplay()) return RasterRect{};
  std::vector<RasterPoint> pts;
  const int32_t pen = ComputeMovePath(hide_rapid, &pts);
  // Has to come before pens[pen], as -1 would index in front of the array.
  if (pen < 0 || pts.empty()) return RasterRect{};
  ClipToArea(dc);
  const RasterPen* pens[3] = {&solid, &dotted, &dash_dot};
  DrawPolyline(dc, *pens[pen], pts);  // gaps left transparent
  if (settings.show_construction_points) {
    // A point list is marked at its first point as well as its last; other moves are marked at the
    // last point only.
    if (current_motion.motion_mode == MOTION_POINT_LIST) DrawConstructionMark(dc, pts.front());
    DrawConstructionMark(dc, pts.back());
  }
  ResetSurfaceClip(dc);
  // The box of the points, with the marks' pixel around them.
  int64_t x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
  // The bounds are kept in 64 bits so that the margins added below cannot overflow for points
  // projected far outside the window.
  for (const RasterPoint& q : pts) {
    x0 = std::min<int64_t>(x0, q.x);
    y0 = std::min<int64_t>(y0, q.y);
    x1 = std::max<int64_t>(x1, q.x);
    y1 = std::max<int64_t>(y1, q.y);
  }
  const ScreenRect& a = view_state.clip_region;
  // Right and bottom are exclusive, hence + 2: a single point at x = 10 gives 9 to 12, the pixels
  // 9, 10 and 11 that its mark covers. Cutting to the clip region also brings the values back into
  // 32 bits.
  RasterRect r{static_cast<int32_t>(std::max<int64_t>(x0 - 1, a.left)), static_cast<int32_t>(std::max<int64_t>(y0 - 1, a.top)),
               static_cast<int32_t>(std::min<int64_t>(x1 + 2, a.right)), static_cast<int32_t>(std::min<int64_t>(y1 + 2, a.bottom))};
  // A path wholly outside the region comes out inverted or empty here and is reported as nothing
  // drawn.
  if (r.right <= r.left || r.bottom <= r.top) return RasterRect{};
  return r;
}

void DrawAxisTriad(Surface& dc) {
  // On these early returns work_origin_screen_point keeps the position of the last triad drawn.
  if (NoDisplay() || work_state == WORK_NONE || !settings.show_basic_axis) return;
  const double zoom = view_state.zoom;
  if (!(zoom > 0.0)) return;
  // The arm shrinks in model units as the zoom grows: 15 at zoom 2, 3 at zoom 10.
  const double a = 30.0 / zoom;
  ClipToArea(dc);
  RasterPoint machine;
  DrawTriadAt(dc, gdi_objects.green_pen.pen, -grid_origin[0], -grid_origin[1], 0.0, a, &machine);
  const bool offset = work_offset[0] != 0.0 || work_offset[1] != 0.0 || work_offset[2] != 0.0;
  RasterPoint work;
  // Without an offset the work triad lies on the machine triad, dotted so
  // that both show.
  DrawTriadAt(dc, offset ? gdi_objects.red_pen.pen : gdi_objects.red_dot_pen.pen, work_offset[0] - grid_origin[0],
              work_offset[1] - grid_origin[1], work_offset[2], a, &work);
  work_origin_screen_point = ScreenPoint{work.x, work.y};
  // The cross uses control_point with the work offset but, unlike MovePoint, takes no tool shift
  // off.
  const RasterPoint c = Project(control_point[0] + work_offset[0] - grid_origin[0],
                                control_point[1] + work_offset[1] - grid_origin[1], control_point[2] + work_offset[2]);
  const RasterPen& red = gdi_objects.red_pen.pen;
  DrawLine(dc, red, RasterPoint{c.x - 2, c.y}, RasterPoint{c.x + 3, c.y});
  DrawLine(dc, red, RasterPoint{c.x, c.y - 2}, RasterPoint{c.x, c.y + 3});
  ResetSurfaceClip(dc);
}

void DrawViewIcon(Surface& dc) {
  if (NoDisplay()) return;
  ClipToArea(dc);
  const RasterPoint o{view_icon_origin.x, view_icon_origin.y};
  const RasterPen& red = gdi_objects.red_pen.pen;
  for (int32_t k = 0; k < 3; ++k) {
    // The axes are pixel offsets from the icon's origin, so they are added directly without
    // Project.
    const int32_t* axis = view_state.view_icon_axes[k];
    DrawLine(dc, red, o, RasterPoint{o.x + axis[0], o.y + axis[1]});
    DrawIconLetter(dc, o, axis, k);
  }
  ResetSurfaceClip(dc);
  DrawAxisTriad(dc);
}

void DrawWorkOutline(Surface& dc) {
  if (NoDisplay() || work_state == WORK_NONE) return;
  // n nodes span n - 1 pitches: 101 nodes at 0.5 make a side of 50.
  const double xm = (grid_nx - 1) * grid_pitch, ym = (grid_ny - 1) * grid_pitch;
  const double zs[2] = {stock_bottom_z, stock_top_corner[2]};
  RasterPoint box[2][5];
  for (int32_t k = 0; k < 2; ++k) {
    box[k][0] = Project(0.0, 0.0, zs[k]);
    box[k][1] = Project(xm, 0.0, zs[k]);
    box[k][2] = Project(xm, ym, zs[k]);
    box[k][3] = Project(0.0, ym, zs[k]);
    // Repeats the first corner to close the ring; the uprights below therefore use corners 0 to 3
    // only.
    box[k][4] = box[k][0];
  }
  ClipToArea(dc);
  const RasterPen& pen = gdi_objects.red_wide_dot_pen.pen;
  DrawPolyline(dc, pen, box[0]);
  DrawPolyline(dc, pen, box[1]);
  for (int32_t c = 0; c < 4; ++c) DrawLine(dc, pen, box[0][c], box[1][c]);
  ResetSurfaceClip(dc);
}

void DrawLightArrow(Surface& dc, int32_t wide) {
  if (NoDisplay()) return;
  const double zoom = view_state.zoom;
  if (!(zoom > 0.0)) return;
  // Half the drawing area's width in model units: 800 pixels at zoom 4 give 100. The line runs
  // from a third of L to the full L along light_vector, leaving the rotation centre itself clear.
  const double L = view_state.draw_area_width / zoom * 0.5;
  const double* rc = view_state.rotation_centre;
  const double* lv = view_state.light_vector;
  const RasterPoint a = Project(rc[0] + lv[0] * L / 3.0, rc[1] + lv[1] * L / 3.0, rc[2] + lv[2] * L / 3.0);
  const RasterPoint b = Project(rc[0] + lv[0] * L, rc[1] + lv[1] * L, rc[2] + lv[2] * L);
  ClipToArea(dc);
  DrawLine(dc, wide ? gdi_objects.red_wide_dot_pen.pen : gdi_objects.red_dot_pen.pen, a, b);
  ResetSurfaceClip(dc);
}
