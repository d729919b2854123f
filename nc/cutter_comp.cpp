// Cutter radius compensation. See cutter_comp.h.
#include "nc/cutter_comp.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "common/vector_math.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "nc/block_reader.h"
#include "nc/motion_executor.h"
#include "nc/nc_parser.h"
#include "nc/look_ahead.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"

int32_t comp_corner_outside = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEps = 1e-9;

// 1 once the start element of the active compensation has been offset; until
// then blocks that do not move in the plane pass through as programmed.
int32_t comp_started = 0;

bool IsArc(int type) { return type == MOTION_ARC_CW || type == MOTION_ARC_CCW; }
int Axis0() { return nc_modal.plane_axis0; }
int Axis1() { return nc_modal.plane_axes[0]; }
int AxisT() { return ToolAxisOfPlane(); }
double Increment() {
  const int32_t s = controller_definition.unit_scale;
  return s > 0 ? 1.0 / s : 0.001;
}

// Direction and signed radius of point p about the centre, keeping the sign
// convention point = centre + radius * direction (a reversed arc keeps its
// negative radius). A point on the centre leaves them.
void RadiusAndDirection(const double p[3], const double c[3], double* radius, double* dir) {
  const int a0 = Axis0(), a1 = Axis1();
  const double v0 = p[a0] - c[a0], v1 = p[a1] - c[a1];
  const double len = std::hypot(v0, v1);
  if (len == 0) return;
  const double signed_len = *radius < 0 ? -len : len;
  *radius = signed_len;
  dir[a0] = v0 / signed_len;
  dir[a1] = v1 / signed_len;
  dir[AxisT()] = 0;
}

// The element moves in the plane: a line whose plane coordinates change, or
// an arc of nonzero length.
bool MovesInPlane();
bool MovesToolAxis();
}  // namespace
int MotionMovesInPlane() { return MovesInPlane() ? 1 : 0; }
int MotionMovesToolAxis() { return MovesToolAxis() ? 1 : 0; }
void ResetCutterComp() { comp_started = 0; }
namespace {
bool MovesInPlane() {
  const CurrentMotion& cm = current_motion;
  if (IsArc(cm.motion_mode)) return cm.arc_length != 0;
  const int a0 = Axis0(), a1 = Axis1();
  return cm.block_start_point[a0] != cm.block_end_point[a0] || cm.block_start_point[a1] != cm.block_end_point[a1];
}

bool MovesToolAxis() {
  const CurrentMotion& cm = current_motion;
  return cm.block_start_point[AxisT()] != cm.block_end_point[AxisT()];
}

void HoldToolAxisMove() {
  const CurrentMotion& cm = current_motion;
  QueuedMotion q;
  q.type = IsArc(cm.motion_mode) ? MOTION_LINE : cm.motion_mode;
  CopyPoint(cm.block_end_point, q.point);
  q.line_no = nc_program.read_line_no;
  executor_state.vertical_queue.entries.push_back(q);
}

void QueueCornerMove(int type, const double p[3]) {
  MotionQueue& q = executor_state.motion_queue;
  if (static_cast<int32_t>(q.entries.size()) >= MOTION_QUEUE_MAX) {
    q.overflowed = 1;
    return;
  }
  QueuedMotion e;
  e.type = type;
  CopyPoint(p, e.point);
  const MotionQueue& v = executor_state.vertical_queue;
  if (!v.entries.empty()) e.point[AxisT()] = v.entries.back().point[AxisT()];
  q.entries.push_back(e);
}

void HandOutHeldElement();
}  // namespace
void HandOutLastOffsetElement() { HandOutHeldElement(); }
namespace {
// Hands out the offset of the element held last (the end of the program was
// met while looking for the next element).
void HandOutHeldElement() {
  snapshot_offset = snapshot_offset_current;
  RestoreMotionOffset();
  // As RestoreMotionPrev does for the element before: the sweep and the
  // start direction that an inside corner cut back live in the programmed
  // snapshot; the offset one keeps the points, radii and length.
  CurrentMotion& cm = current_motion;
  cm.arc_sweep = snapshot_current.sweep;
  CopyPoint(snapshot_current.start_dir, cm.arc_start_dir);
  CopyPoint(snapshot_current.end_dir, cm.arc_end_dir);
  CopyPoint(snapshot_current.arc_centre, cm.arc_centre);
  current_motion.motion_line_no = snapshot_current.line_no;
  current_motion.feed_rate = snapshot_current.feed;
  current_motion.axis_moved = 1;
  if (IsArc(current_motion.motion_mode)) nc_modal.arc_seen = 1;
}

// Reads blocks after the one in nc_line_buffer has been parsed and does not
// move in the plane, holding their tool-axis moves, until one moves in the
// plane. Returns 1 with that block parsed, 0 when the search ended (the
// program ended, no block, too many blocks held), 2 when it stopped at a
// block without movement under the cancel (ONLY G40 RESET, or an EOR line
// with ONLY G40 OFFSET), 3 at a G52 block that interrupts the contour.
int SearchPlaneElement() {
  NcModalState& m = nc_modal;
  int32_t held = 0;
  while (!MovesInPlane()) {
    if (m.comp_state == 2 && controller_definition.only_g40_mode == 2) return 2;
    if (MovesToolAxis()) HoldToolAxisMove();
    if (++held > COMP_HELD_BLOCKS_MAX) {
      // The vertical queue and the look-ahead hold a bounded number of
      // blocks: a longer stretch without a plane move is a program fault.
      nc_program.nc_error_code = NC_ERROR_OTHER;
      return 0;
    }
    if (!ReadNextBlock()) return 0;
    if (IsEorLine(nc_program.nc_line_buffer) && m.comp_state == 2 && controller_definition.only_g40_mode == 1)
      return 2;
    const int rule = ApplyTapeStartRule(1);
    if (rule == EOR_ENDED) return 0;
    if (rule == EOR_CONSUMED) continue;
    const int local_shift = ParseCompensatedBlock();
    if (nc_program.nc_end_state != 0 || nc_program.nc_error_code != 0) return 0;
    if (local_shift) return 3;
  }
  return 1;
}

// Recomputes the end direction and radius of an arc motion from its centre.
void RecomputeMotionEnd() {
  CurrentMotion& cm = current_motion;
  if (IsArc(cm.motion_mode) && cm.arc_end_radius != 0)
    RadiusAndDirection(cm.block_end_point, cm.arc_centre, &cm.arc_end_radius, cm.arc_end_dir);
}

}  // namespace

int TrimInsideCorner(int* gap_move) {
  *gap_move = 0;
  CurrentMotion& cm = current_motion;
  MotionSnapshot& next = snapshot_offset_current;
  MotionSnapshot& next_prog = snapshot_current;
  const int a0 = Axis0(), a1 = Axis1();
  const double* pe = cm.block_end_point;
  const double* ns = next.start_point;
  const bool plane_equal = RoundToIncrement(pe[a0]) == RoundToIncrement(ns[a0]) &&
                           RoundToIncrement(pe[a1]) == RoundToIncrement(ns[a1]);
  if (!plane_equal) {
    PathElement a, b;
    a.type = cm.motion_mode;
    CopyPoint(cm.block_start_point, a.start);
    CopyPoint(cm.block_end_point, a.end);
    CopyPoint(cm.arc_centre, a.centre);
    a.radius = cm.arc_radius;
    b.type = next_prog.motion_type;
    CopyPoint(next.start_point, b.start);
    CopyPoint(next.end_point, b.end);
    CopyPoint(next_prog.arc_centre, b.centre);
    b.radius = next.start_radius;
    const PathIntersection x = IntersectPathElements(a, b, a0, a1);
    if (x.count >= 1 && x.status == 0) {
      CopyPoint(x.point_b, next.start_point);
      if (IsArc(b.type)) {
        next.arc_length *= 1.0 - x.fraction_b;
        next_prog.sweep *= 1.0 - x.fraction_b;
        RadiusAndDirection(next.start_point, next_prog.arc_centre, &next.start_radius, next_prog.start_dir);
      }
      CopyPoint(x.point_a, cm.block_end_point);
      if (IsArc(a.type)) {
        cm.arc_length *= x.fraction_a;
        cm.arc_sweep *= x.fraction_a;
        RecomputeMotionEnd();
      }
      return 1;
    }
  }
  bool differ = false, gap = false;
  for (int k = 0; k < 3; ++k) {
    if (RoundToIncrement(pe[k]) != RoundToIncrement(ns[k])) differ = true;
    if ((k == a0 || k == a1) && std::fabs(pe[k] - ns[k]) > 0.01) gap = true;
  }
  *gap_move = differ ? 1 : 0;
  if (gap && controller_definition.radius_offset_check.any_set && !executor_state.program_check_active)
    ReportRadiusInterference();
  return 0;
}

namespace {

void ResolveInsideCorner() {
  int gap_move = 0;
  if (!TrimInsideCorner(&gap_move) && gap_move) QueueCornerMove(MOTION_LINE, snapshot_offset_current.start_point);
}



void ResolveOutsideCorner() {
  NcModalState& m = nc_modal;
  const CurrentMotion& cm = current_motion;
  const double r = m.cutter_comp_radius;
  const int direction = r > 0 ? MOTION_ARC_CW : MOTION_ARC_CCW;
  const double* corner = snapshot_previous.end_point;
  if (m.corner_arc) {
    QueueCornerMove(direction, snapshot_offset_current.start_point);
    CopyPoint(corner, executor_state.motion_queue.arc_centre);
    m.corner_arc = 0;
    return;
  }
  double points[3][3];
  int32_t count = 0;
  ArcToTangentPolyline(direction, cm.block_end_point, snapshot_offset_current.start_point, corner, std::fabs(r),
                       Axis0(), Axis1(), &count, points);
  for (int32_t i = 0; i < count; ++i) QueueCornerMove(MOTION_LINE, points[i]);
}

}  // namespace

void ReleaseStartElement(int mode) {
  CurrentMotion& cm = current_motion;
  OffsetMotionByRadius(mode);
  PushMotionSnapshot();
  RestoreMotionPrev();
  cm.block_end_point[Axis0()] = snapshot_offset_current.start_point[Axis0()];
  cm.block_end_point[Axis1()] = snapshot_offset_current.start_point[Axis1()];
  RecomputeMotionEnd();
  if (IsArc(cm.motion_mode)) nc_modal.arc_seen = 1;
  cm.axis_moved = 1;
}

namespace {

void FinishStep();

// The first element: it starts at its programmed point and runs to where the
// next offset element begins.
void StartWithPlaneElement() {
  NcModalState& m = nc_modal;
  OffsetMotionByRadius(0);
  PushMotionSnapshot();
  comp_started = 1;
  int found = 0;
  if (ReadNextBlock()) {
    const int rule = ApplyTapeStartRule(1);
    if (rule == EOR_PARSE) {
      const int local_shift = ParseCompensatedBlock();
      if (nc_program.nc_end_state == 0 && nc_program.nc_error_code == 0) found = local_shift ? 1 : SearchPlaneElement();
    }
  }
  // A G52 block right after the start element is the next element like any
  // other; the start element still runs in the old work offset.
  if (found == 3) found = 1;
  if (found == 2) {
    // The cancel stopped at a block without movement (ONLY G40 RESET): the
    // start element runs to its offset end, the cancel element from there
    // to the programmed end comes next, as after any other element.
    OffsetMotionByRadius(2);
    PushMotionSnapshot();
    RestoreMotionPrev();
    FinishStep();
    return;
  }
  if (found != 1) {
    HandOutHeldElement();
    if (nc_program.nc_end_state != 0) comp_started = 0;  // nothing is held any more
    return;
  }
  if (m.comp_state == 2) comp_started = 0;  // the cancel element is built: nothing is held after it
  ReleaseStartElement(m.comp_state == 2 ? 2 : 1);
}

// A block read before the first plane element: it runs as programmed.
void PassThroughBlock() {
  CurrentMotion& cm = current_motion;
  cm.motion_line_no = CurrentSourceLine();
  cm.axis_moved = (MovesToolAxis() || MovesInPlane()) ? 1 : 0;
}

}  // namespace

// ------------------------------------------------------------------ G52

int ParseCompensatedBlock() {
  NcModalState& m = nc_modal;
  ParseBlock(nc_program.nc_line_buffer);
  if (!m.local_coords_block) return 0;
  if (!CompensationHoldsMotion()) {
    // Nothing programmed before it is held: the coordinates change at once,
    // as without compensation.
    ApplyLocalShiftToBlock();
    return 0;
  }
  // What is held was programmed in the old coordinates: it is handed out in
  // the old work offset, and the new one holds once it is out.
  CopyPoint(m.previous_work_offset, m.work_offset);
  ExecutorState& x = executor_state;
  // The block's end is where the tool stands, in the new coordinates; its
  // start is where the element before it ended, in the old ones. A shift in
  // the plane so makes the G52 block an element of its own, which
  // interrupts the contour (the element before it ends at its own offset
  // end, no corner is resolved there), as the controller does with a block
  // that changes coordinates in offset mode.
  CurrentMotion& cm = current_motion;
  for (int k = 0; k < 3; ++k) cm.block_end_point[k] += m.previous_work_offset[k] - m.new_work_offset[k];
  // Tool-axis moves held before it come due after the element before them,
  // when the new coordinates already hold: their levels move with them.
  MotionQueue& v = x.vertical_queue;
  for (size_t i = static_cast<size_t>(v.index); i < v.entries.size(); ++i)
    v.entries[i].point[AxisT()] += m.previous_work_offset[AxisT()] - m.new_work_offset[AxisT()];
  if (MovesInPlane()) {
    for (int k = 0; k < 3; ++k) m.programmed_point[k] = cm.block_end_point[k];
    x.g52_pending = G52_HELD;
    return 1;
  }
  // No shift in the plane: nothing to interrupt (and no element of zero
  // length to offset). The block holds no move; the blocks after it are
  // programmed in the new coordinates (a missing Z word keeps the tool's
  // level), and the work offset changes once the element before it is out.
  for (int k = 0; k < 3; ++k) {
    cm.block_start_point[k] += m.previous_work_offset[k] - m.new_work_offset[k];
    m.programmed_point[k] = cm.block_end_point[k];
  }
  if (x.g52_pending == G52_NONE) x.g52_pending = G52_HELD;
  return 0;
}

// ------------------------------------------------------------------ helpers

int32_t RoundToIncrement(double v) {
  const double s = v * controller_definition.unit_scale;
  if (s == 0 || std::isnan(s)) return 0;
  const double r = s > 0 ? std::floor(s + 0.5) : std::ceil(s - 0.5);
  // The parser refuses coordinates beyond this; offsets and intersections
  // near the edge saturate instead of overflowing.
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

void OffsetMotionByRadius(int mode) {
  const CurrentMotion& cm = current_motion;
  const ControllerDefinition& c = controller_definition;
  const int a0 = Axis0(), a1 = Axis1();
  const double r = nc_modal.cutter_comp_radius;
  MotionSnapshot o;
  MotionToSnapshot(&o);
  const double* s = cm.block_start_point;
  const double* e = cm.block_end_point;
  auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  if (!IsArc(cm.motion_mode)) {
    const double d0 = e[a0] - s[a0], d1 = e[a1] - s[a1];
    const double len = std::hypot(d0, d1);
    // A block without plane movement is never offset (it is held instead);
    // a zero length then leaves the points as programmed.
    const double n0 = len > 0 ? -d1 * r / len : 0.0;
    const double n1 = len > 0 ? d0 * r / len : 0.0;
    if (mode == 0) {
      o.end_point[a0] = single(e[a0] + n0);
      o.end_point[a1] = single(e[a1] + n1);
    } else if (mode == 1) {
      o.start_point[a0] = single(s[a0] + n0);
      o.start_point[a1] = single(s[a1] + n1);
      o.end_point[a0] = single(e[a0] + n0);
      o.end_point[a1] = single(e[a1] + n1);
    } else {
      o.start_point[a0] = snapshot_offset_current.end_point[a0];
      o.start_point[a1] = snapshot_offset_current.end_point[a1];
    }
    snapshot_offset = o;
    return;
  }
  const double rp = cm.motion_mode == MOTION_ARC_CW ? r : -r;
  const double radius = cm.arc_radius;
  double r0 = radius, r1 = cm.arc_end_radius;
  if (mode != 0) {
    o.start_point[a0] = single(s[a0] + rp * cm.arc_start_dir[a0]);
    o.start_point[a1] = single(s[a1] + rp * cm.arc_start_dir[a1]);
    r0 = radius + rp;
  }
  if (mode != 2) {
    o.end_point[a0] = single(e[a0] + rp * cm.arc_end_dir[a0]);
    o.end_point[a1] = single(e[a1] + rp * cm.arc_end_dir[a1]);
    r1 = cm.arc_end_radius + rp;
  }
  o.start_radius = r0;
  o.end_radius = r1;
  // A programmed radius below one increment would divide by (almost) zero:
  // the length then follows from the sweep, and the feed is left.
  const double inc = Increment();
  const bool usable_radius = std::fabs(radius) > inc;
  o.arc_length = usable_radius ? std::fabs(r0 + r1) * cm.arc_length / radius / 2.0 : std::fabs(r0 + r1) * cm.arc_sweep / 2.0;
  if (mode != 0 && rp < 0 && std::fabs(r0) > inc && c.concave_arc_feed != 0 && usable_radius) {
    o.feed = cm.feed_rate * std::fabs(r0) / radius;
    if (o.feed < 0) o.feed = 0;
  }
  if (c.check_reverse_arc && (RoundToIncrement(r0) < 0 || RoundToIncrement(r1) < 0))
    nc_program.nc_error_code = NC_ERROR_REVERSE_ARC;
  snapshot_offset = o;
}

int TestCornerSide() {
  const int a0 = Axis0(), a1 = Axis1();
  const MotionSnapshot& p = snapshot_previous;
  const MotionSnapshot& q = snapshot_current;
  double d0, d1, c0, c1;
  if (p.motion_type == MOTION_ARC_CW) d0 = p.end_dir[a1], d1 = -p.end_dir[a0];
  else if (p.motion_type == MOTION_ARC_CCW) d0 = -p.end_dir[a1], d1 = p.end_dir[a0];
  else d0 = p.end_point[a0] - p.start_point[a0], d1 = p.end_point[a1] - p.start_point[a1];
  if (q.motion_type == MOTION_ARC_CW) c0 = q.start_dir[a1], c1 = -q.start_dir[a0];
  else if (q.motion_type == MOTION_ARC_CCW) c0 = -q.start_dir[a1], c1 = q.start_dir[a0];
  else c0 = q.end_point[a0] - q.start_point[a0], c1 = q.end_point[a1] - q.start_point[a1];
  const double x = d0 * c1 - d1 * c0;
  const double r = nc_modal.cutter_comp_radius;
  comp_corner_outside = ((r < 0 && x > 0) || (r > 0 && x < 0)) ? 1 : 0;
  return comp_corner_outside;
}

// ------------------------------------------------------------------ intersections

namespace {

struct Circle {
  double c0, c1, radius, start_angle, sweep;
  int ccw;
};

Circle CircleOf(const PathElement& e, int a0, int a1) {
  Circle k;
  k.c0 = e.centre[a0];
  k.c1 = e.centre[a1];
  k.radius = std::fabs(e.radius);
  k.ccw = e.type == MOTION_ARC_CCW;
  k.start_angle = std::atan2(e.start[a1] - k.c1, e.start[a0] - k.c0);
  const double end_angle = std::atan2(e.end[a1] - k.c1, e.end[a0] - k.c0);
  double sweep = k.ccw ? end_angle - k.start_angle : k.start_angle - end_angle;
  while (sweep < 0) sweep += 2 * kPi;
  while (sweep >= 2 * kPi) sweep -= 2 * kPi;
  const bool same = std::fabs(e.start[a0] - e.end[a0]) < kEps && std::fabs(e.start[a1] - e.end[a1]) < kEps;
  if (same || sweep < kEps) sweep = 2 * kPi;
  k.sweep = sweep;
  return k;
}

double ArcFraction(const Circle& k, double p0, double p1) {
  const double angle = std::atan2(p1 - k.c1, p0 - k.c0);
  double d = k.ccw ? angle - k.start_angle : k.start_angle - angle;
  while (d < 0) d += 2 * kPi;
  while (d >= 2 * kPi) d -= 2 * kPi;
  // A point at the start seen from just behind it is still the start.
  if (2 * kPi - d < 1e-12 * 2 * kPi) d = 0;
  return d / k.sweep;
}

bool Inside(double f) { return f >= -kEps && f <= 1 + kEps; }

void PointAlong(const PathElement& e, double f, double p0, double p1, int a0, int a1, double* out) {
  const int t = 3 - a0 - a1;
  out[a0] = p0;
  out[a1] = p1;
  out[t] = e.start[t] + f * (e.end[t] - e.start[t]);
}

// Candidate points (plane coordinates) filtered by both elements' fractions.
void KeepInside(const PathElement& a, const PathElement& b, const double pts[2][2], int n, int a0, int a1,
                double (*fraction_a)(const PathElement&, const double*, int, int),
                double (*fraction_b)(const PathElement&, const double*, int, int), PathIntersection* x) {
  x->count = 0;
  x->status = -1;
  for (int i = 0; i < n; ++i) {
    const double fa = fraction_a(a, pts[i], a0, a1), fb = fraction_b(b, pts[i], a0, a1);
    if (x->count == 0) {
      x->fraction_a = fa;
      x->fraction_b = fb;
      PointAlong(a, fa, pts[i][0], pts[i][1], a0, a1, x->point_a);
      PointAlong(b, fb, pts[i][0], pts[i][1], a0, a1, x->point_b);
    }
    x->count = n;
    if (Inside(fa) && Inside(fb)) {
      x->fraction_a = fa;
      x->fraction_b = fb;
      PointAlong(a, fa, pts[i][0], pts[i][1], a0, a1, x->point_a);
      PointAlong(b, fb, pts[i][0], pts[i][1], a0, a1, x->point_b);
      x->status = 0;
      return;
    }
  }
}

double LineFraction(const PathElement& e, const double* p, int a0, int a1) {
  const double d0 = e.end[a0] - e.start[a0], d1 = e.end[a1] - e.start[a1];
  // Measured along the larger direction component.
  if (std::fabs(d0) >= std::fabs(d1)) return (p[0] - e.start[a0]) / d0;
  return (p[1] - e.start[a1]) / d1;
}

double CircleFraction(const PathElement& e, const double* p, int a0, int a1) {
  return ArcFraction(CircleOf(e, a0, a1), p[0], p[1]);
}

PathIntersection IntersectLineLine(const PathElement& a, const PathElement& b, int a0, int a1) {
  PathIntersection x;
  const double da0 = a.end[a0] - a.start[a0], da1 = a.end[a1] - a.start[a1];
  const double db0 = b.end[a0] - b.start[a0], db1 = b.end[a1] - b.start[a1];
  const double det = db1 * da0 - db0 * da1;
  if (det == 0) {
    x.status = -2;
    return x;
  }
  const double w0 = b.start[a0] - a.start[a0], w1 = b.start[a1] - a.start[a1];
  const double fa = (w0 * db1 - w1 * db0) / det;
  const double p[2] = {a.start[a0] + fa * da0, a.start[a1] + fa * da1};
  const double fb = LineFraction(b, p, a0, a1);
  x.count = 1;
  x.fraction_a = fa;
  x.fraction_b = fb;
  PointAlong(a, fa, p[0], p[1], a0, a1, x.point_a);
  PointAlong(b, fb, p[0], p[1], a0, a1, x.point_b);
  x.status = (Inside(fa) && Inside(fb)) ? 0 : -1;
  return x;
}

// `line` is the segment, `arc` the circle; fractions are reported for the
// caller's order by `swapped`.
PathIntersection IntersectLineArc(const PathElement& line, const PathElement& arc, int a0, int a1, bool swapped) {
  PathIntersection x;
  const double rho = std::fabs(arc.radius);
  if (rho == 0) {
    x.status = -2;
    return x;
  }
  const double d0 = line.end[a0] - line.start[a0], d1 = line.end[a1] - line.start[a1];
  const double len2 = d0 * d0 + d1 * d1;
  if (len2 == 0) {
    x.status = -2;
    return x;
  }
  const double c0 = arc.centre[a0], c1 = arc.centre[a1];
  const double t0 = ((c0 - line.start[a0]) * d0 + (c1 - line.start[a1]) * d1) / len2;
  const double f0 = line.start[a0] + t0 * d0, f1 = line.start[a1] + t0 * d1;
  const double dist = std::hypot(c0 - f0, c1 - f1);
  if (dist > rho + kEps) {
    x.status = -2;
    return x;
  }
  const double h = dist >= rho ? 0.0 : std::sqrt(rho * rho - dist * dist) / std::sqrt(len2);
  double pts[2][2];
  int n = 0;
  for (double t : {t0 - h, t0 + h}) {
    if (!Inside(t)) continue;
    if (n == 1 && h == 0) break;  // equal fractions count once
    pts[n][0] = line.start[a0] + t * d0;
    pts[n][1] = line.start[a1] + t * d1;
    ++n;
  }
  if (n == 0) {
    x.status = -1;
    return x;
  }
  if (swapped) KeepInside(arc, line, pts, n, a0, a1, CircleFraction, LineFraction, &x);
  else KeepInside(line, arc, pts, n, a0, a1, LineFraction, CircleFraction, &x);
  return x;
}

PathIntersection IntersectArcArc(const PathElement& a, const PathElement& b, int a0, int a1) {
  PathIntersection x;
  const double ra = std::fabs(a.radius), rb = std::fabs(b.radius);
  if (ra == 0 || rb == 0) {
    x.status = -2;
    return x;
  }
  const double v0 = b.centre[a0] - a.centre[a0], v1 = b.centre[a1] - a.centre[a1];
  const double d = std::hypot(v0, v1);
  if (d == 0 || d > ra + rb + kEps || d < std::fabs(ra - rb) - kEps) {
    x.status = -2;
    return x;
  }
  const double l = (ra * ra - rb * rb + d * d) / (2 * d);
  const double h2 = ra * ra - l * l;
  const double h = h2 > 0 ? std::sqrt(h2) : 0.0;
  const double m0 = a.centre[a0] + l * v0 / d, m1 = a.centre[a1] + l * v1 / d;
  double pts[2][2] = {{m0 - h * v1 / d, m1 + h * v0 / d}, {m0 + h * v1 / d, m1 - h * v0 / d}};
  KeepInside(a, b, pts, h == 0 ? 1 : 2, a0, a1, CircleFraction, CircleFraction, &x);
  return x;
}

}  // namespace

PathIntersection IntersectPathElements(const PathElement& a, const PathElement& b, int axis0, int axis1) {
  const bool arc_a = IsArc(a.type), arc_b = IsArc(b.type);
  if (!arc_a && !arc_b) return IntersectLineLine(a, b, axis0, axis1);
  if (!arc_a) return IntersectLineArc(a, b, axis0, axis1, false);
  if (!arc_b) return IntersectLineArc(b, a, axis0, axis1, true);
  return IntersectArcArc(a, b, axis0, axis1);
}

void ArcToTangentPolyline(int direction, const double a[3], const double b[3], const double centre[3], double rho,
                          int axis0, int axis1, int32_t* count, double (*points)[3]) {
  auto append = [&](const double* p) {
    if (*count >= 3) return;
    CopyPoint(p, points[*count]);
    ++*count;
  };
  if (std::fabs(a[axis0] - b[axis0]) + std::fabs(a[axis1] - b[axis1]) < 0.001 || rho <= 0) {
    append(b);
    return;
  }
  const double u0 = a[axis0] - centre[axis0], u1 = a[axis1] - centre[axis1];
  const double w0 = b[axis0] - centre[axis0], w1 = b[axis1] - centre[axis1];
  const double c = (u0 * w0 + u1 * w1) / (rho * rho);
  if (c >= 1) {
    append(b);
    return;
  }
  double theta = std::acos(c < -1 ? -1.0 : c);
  const double x = u0 * w1 - u1 * w0;
  if ((direction == MOTION_ARC_CCW && x < 0) || (direction == MOTION_ARC_CW && x > 0)) theta = 2 * kPi - theta;
  double ta0, ta1, tb0, tb1;
  if (direction == MOTION_ARC_CW) ta0 = u1, ta1 = -u0, tb0 = w1, tb1 = -w0;
  else ta0 = -u1, ta1 = u0, tb0 = -w1, tb1 = w0;
  double p[3];
  if (theta > kPi / 2) {
    CopyPoint(a, p);
    p[axis0] = a[axis0] + ta0;
    p[axis1] = a[axis1] + ta1;
    append(p);
    double q[3];
    CopyPoint(b, q);
    q[axis0] = b[axis0] - tb0;
    q[axis1] = b[axis1] - tb1;
    if (q[axis0] != p[axis0] || q[axis1] != p[axis1]) append(q);
  } else {
    const double k = std::tan(theta / 2);
    CopyPoint(a, p);
    p[axis0] = a[axis0] + k * ta0;
    p[axis1] = a[axis1] + k * ta1;
    append(p);
  }
  append(b);
}

// ------------------------------------------------------------------ alarm.txt

void ReportRadiusInterference() {
  nc_modal.radius_offset_alarm = 1;
  const RadiusOffsetCheck& check = controller_definition.radius_offset_check;
  if (check.list_mode != 1 && check.list_mode != 2) return;
  InterferenceReport& rep = interference_report;
  if (!rep.alarm_log) {
    // The report owns the writer from here on; CloseAlarmLog commits and frees it.
    auto writer = std::make_unique<SafeWriter>();
    if (!SafeWriterOpen(writer.get(), "alarm.txt")) return;
    rep.alarm_log = writer.release();
    SafeWriterWrite(rep.alarm_log, "<<< ALARM INFORMATION >>>\n--------------");
  }
  SafeWriterWrite(rep.alarm_log, FormatC("\nINTERFERENCE IN RADIUS(%.3f) OFFSET\n", nc_modal.cutter_comp_radius));
  SafeWriterWrite(rep.alarm_log, FormatC("%d:%s", nc_program.read_line_no, nc_program.nc_line_buffer));
}

// ------------------------------------------------------------------ executor hooks

namespace {

void BeginCompensation() {
  comp_started = 0;
  if (!MovesInPlane()) {
    // Not a start element: it runs as programmed and the next block is tried.
    PassThroughBlock();
    return;
  }
  StartWithPlaneElement();
}

// Without PRE READ nothing comes between the element and the next call.
void PromoteG52() {
  if (executor_state.g52_pending == G52_RELEASED) executor_state.g52_pending = G52_SWITCH_DUE;
}

void CompensationStart() {
  if (controller_definition.pre_read_depth > 0) {
    LookAheadStartTest(1);
    return;
  }
  BeginCompensation();
  PromoteG52();
}

void FinishStep() {
  CurrentMotion& cm = current_motion;
  if (IsArc(cm.motion_mode)) nc_modal.arc_seen = 1;
  cm.axis_moved = 1;
}

void CompensationStepCall();

void CompensationStep() {
  CompensationStepCall();
  if (controller_definition.pre_read_depth == 0) PromoteG52();
}

void CompensationStepCall() {
  NcModalState& m = nc_modal;
  if (!comp_started) {
    ParseCompensatedBlock();
    if (m.comp_state != 1) {
      // Cancelled before any element in the plane.
      m.comp_state = 0;
      PassThroughBlock();
      return;
    }
    BeginCompensation();
    return;
  }
  RestoreMotionCurrent();
  const int local_shift = ParseCompensatedBlock();
  int found = 0;
  if (nc_program.nc_end_state == 0 && nc_program.nc_error_code == 0) found = local_shift ? 3 : SearchPlaneElement();
  if (found == 3) {
    // G52: the current element runs to its own offset end in the old work
    // offset; the G52 block is the next element, offset as it stands.
    const int state = m.comp_state;
    if (state == 2) comp_started = 0;
    OffsetMotionByRadius(state == 2 ? 2 : 1);
    PushMotionSnapshot();
    RestoreMotionPrev();
    FinishStep();
    return;
  }
  if (found == 0) {
    HandOutHeldElement();
    if (nc_program.nc_end_state != 0) comp_started = 0;  // nothing is held any more
    return;
  }
  if (found == 2) {
    comp_started = 0;
    OffsetMotionByRadius(2);
    PushMotionSnapshot();
    RestoreMotionPrev();
    FinishStep();
    return;
  }
  const int state = m.comp_state;
  if (state == 2) comp_started = 0;
  OffsetMotionByRadius(state == 2 ? 2 : 1);
  PushMotionSnapshot();
  RestoreMotionPrev();
  if (state == 1) {
    if (TestCornerSide()) ResolveOutsideCorner();
    else ResolveInsideCorner();
  }
  FinishStep();
}

}  // namespace

namespace {
// Without PRE READ: the end met at the block read hands out the element
// held (its offset as built, no corner after it).
int CompensationEnd() {
  if (controller_definition.pre_read_depth > 0) return 0;
  NcModalState& m = nc_modal;
  if (m.comp_state != 1 || !comp_started) return 0;
  comp_started = 0;
  m.comp_state = 0;
  if (nc_program.nc_end_state == 2) nc_program.nc_end_state = 1;
  HandOutHeldElement();
  return 1;
}
}  // namespace

int CompensationHoldsMotion() {
  const int32_t s = nc_modal.comp_state;
  if (controller_definition.pre_read_depth > 0) return s >= 2 ? 1 : 0;
  return (s == 2 || (s == 1 && comp_started)) ? 1 : 0;
}

void InstallCutterCompHooks() {
  executor_hooks.compensation_start = CompensationStart;
  executor_hooks.compensation_step = CompensationStep;
  executor_hooks.compensation_end = CompensationEnd;
  nc_parser_hooks.compensation_holds_motion = CompensationHoldsMotion;
}
