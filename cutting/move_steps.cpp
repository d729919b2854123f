// Move stepping of the normal run. See cutting/move_steps.h.
#include "cutting/move_steps.h"

#include <algorithm>
#include <cmath>

#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/stamp_kernel.h"
#include "display/view_camera.h"

// Sorts the current motion into skipped, air or stepped, divides a stepped one into steps and
// gives the control point of each. Everything reads the shared current_motion and nc_modal, so
// neither may change while a motion is being stepped. ClassifyMove sets pure_z_move, which
// CountMoveSteps reads, and CountMoveSteps fills the plan that ComputeStepPoint divides by, so
// they run in that order.
MoveStepPlan move_steps;
PeakFilterCorrection peak_filter_correction;

namespace {

bool IsStraight(int32_t mode) { return mode == MOTION_RAPID || mode == MOTION_LINE; }
bool IsArc(int32_t mode) { return mode == MOTION_ARC_CW || mode == MOTION_ARC_CCW; }

void MoveVector(double v[3]) {
  for (int k = 0; k < 3; ++k)
    v[k] = current_motion.current_position[k] - current_motion.move_start_point[k];
}

// Keeps an axis number usable as an index: 0 to 2 pass, anything else such as -1 becomes the
// fallback.
int32_t AxisOr(int32_t axis, int32_t fallback) { return axis >= 0 && axis < 3 ? axis : fallback; }

// Point of step i of n (0 < i < n) of the current motion.
void PointAt(int32_t i, int32_t n, double p[3]) {
  const CurrentMotion& m = current_motion;
  double v[3];
  MoveVector(v);
  if (IsArc(m.motion_mode)) {
    double a = i * m.arc_sweep / n;
    if (m.motion_mode == MOTION_ARC_CW) a = -a;
    const double f = static_cast<double>(i) / n;
    // The radius runs linearly from start to end, so an arc with unequal radii becomes a spiral:
    // 10 to 10.2 gives 10.05 at step 1 of 4.
    const double r = (1.0 - f) * m.arc_radius + f * m.arc_end_radius;
    if (nc_modal.rotation_state == 0) {
      const int32_t u = AxisOr(nc_modal.plane_axis0, 0);
      const int32_t w = AxisOr(nc_modal.plane_axes[0], 1);
      const int32_t t = AxisOr(nc_modal.plane_axes[1], 2);
      const double* d = m.arc_start_dir;
      const double ca = std::cos(a), sa = std::sin(a);
      for (int k = 0; k < 3; ++k) p[k] = m.move_start_point[k];
      // Turns the start direction by the angle within the plane; the third axis advances evenly,
      // which makes a helix.
      p[u] = m.arc_centre_work[u] + r * (ca * d[u] - sa * d[w]);
      p[w] = m.arc_centre_work[w] + r * (sa * d[u] + ca * d[w]);
      p[t] = m.move_start_point[t] + i * (v[t] / n);
    } else {
      // Under a rotation the arc lies in the plane of its start and side
      // directions; a degenerate direction keeps the start point.
      for (int k = 0; k < 3; ++k) p[k] = m.move_start_point[k];
      OffsetPointAlongDirection(m.arc_centre_work, m.arc_start_dir, m.arc_side_dir, m.arc_normal, r,
                                std::cos(a), std::sin(a), i * nc_modal.helix_height / n, p);
    }
    return;
  }
  for (int k = 0; k < 3; ++k) p[k] = m.move_start_point[k] + i * (v[k] / n);
}

}  // namespace

int32_t ClassifyMove() {
  const CurrentMotion& m = current_motion;
  const int32_t mode = m.motion_mode;
  double v[3];
  MoveVector(v);
  // Cleared before any return, so a skipped move or an arc never keeps the value of the motion
  // before.
  pure_z_move = 0;
  const bool exempt = nc_modal.machine_coords_block || ref_return_stage == 2;
  if (IsStraight(mode) && !exempt) {
    if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0) return MOVE_SKIP;
    if (v[0] == 0.0 && v[1] == 0.0) pure_z_move = 1;
  }
  // Tests the arc length, not the end points: a full circle ends where it starts and still has to
  // be cut.
  if (IsArc(mode) && m.arc_length == 0.0) return MOVE_SKIP;
  if (mode == MOTION_POINT_LIST) return MOVE_STEPPED;
  if (pure_z_move && v[2] > 0.0) return MOVE_AIR;
  // Comparing only the two ends is enough where Z has no dip between them. An arc in another plane
  // can sink below both ends, so it is left to the stepping.
  if (current_tool_profile.current_tool.type != TOOL_KEGAKI &&
      (IsStraight(mode) || (IsArc(mode) && nc_modal.plane_axes[1] == 2))) {
    double s[3], e[3];
    for (int k = 0; k < 3; ++k) {
      s[k] = m.move_start_point[k];
      e[k] = m.current_position[k];
    }
    const int32_t la = nc_modal.grid_axis_index[2];
    if (la >= 0 && la < 3) {
      const double shift = work_offset[la] - current_tool_profile.current_tool_shift;
      s[la] += shift;
      e[la] += shift;
    }
    // Strictly above: a move lying exactly on the stock top is still stepped.
    if (s[2] > stock_top_corner[2] && e[2] > stock_top_corner[2]) return MOVE_AIR;
  }
  return MOVE_STEPPED;
}

double ComputeMoveLength() {
  const CurrentMotion& m = current_motion;
  double v[3];
  MoveVector(v);
  if (IsArc(m.motion_mode)) {
    if (nc_modal.rotation_state == 0) {
      const double vt = v[AxisOr(nc_modal.plane_axes[1], 2)];
      // In-plane length and rise combine as a right triangle: arc length 3 and rise 4 give 5.
      return std::sqrt(m.arc_length * m.arc_length + vt * vt);
    }
    const double hh = nc_modal.helix_height;
    return std::sqrt(m.arc_length * m.arc_length + hh * hh);
  }
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

int32_t CountStepsForLength(double length, double pitch, int32_t scriber, double diameter) {
  double n = 1.0;
  if (pitch > 0.0 && length > 0.0) {
    // A length that is a multiple of the pitch up to rounding noise takes
    // exactly that many steps.
    const double q = length / pitch;
    // A quotient of 3.0000000001 gives 3 steps and 3.01 gives 4. A tiny quotient may round to 0,
    // which the lower limit below lifts to 1.
    n = std::ceil(q - 1e-9 * std::max(1.0, q));
  }
  if (scriber && diameter > 0.0 && length > 0.0)
    n = std::max(n, std::trunc(2.0 * length / diameter + 0.99));
  // Written as a negation so that NaN also ends up as 1. Both limits must precede the cast, which
  // is undefined for values outside int32_t.
  if (!(n >= 1.0)) n = 1.0;
  if (n > MAX_MOVE_STEPS) n = MAX_MOVE_STEPS;
  return static_cast<int32_t>(n);
}

int32_t CountRoundedSteps(double length, double pitch) {
  double n = 1.0;
  // A remainder of up to about a hundredth of the pitch adds no step: 2.005 pitches give 2, 2.02
  // give 3.
  if (pitch > 0.0 && length > 0.0) n = std::trunc(length / pitch + 0.99);
  if (!(n >= 1.0)) n = 1.0;
  if (n > MAX_MOVE_STEPS) n = MAX_MOVE_STEPS;
  return static_cast<int32_t>(n);
}

int32_t CountMoveSteps() {
  const double L = ComputeMoveLength();
  // Plan and correction are reset before the early return, so a move that is too short leaves no
  // values of the previous motion behind.
  move_steps = MoveStepPlan{};
  move_steps.move_length = L;
  peak_filter_correction = PeakFilterCorrection{};
  if (!(L >= controller_definition.min_move_length)) return 0;
  const ToolShape& tool = current_tool_profile.current_tool;
  const int32_t n = CountStepsForLength(L, move_pitch, tool.type == TOOL_KEGAKI, tool.diameter);
  move_steps.step_count = n;
  move_steps.step_length = L / n;
  // The node area must be positive because the factor divides by it. With area 0.01, an XY move of
  // 0.01 gives the factor 0.0001 / 0.01 = 0.01.
  if (n == 1 && !pure_z_move && settings.peak_filter && tool.type != TOOL_TAPER_BALL &&
      move_steps.step_length < 0.2 * grid_pitch && grid_node_area > 0.0) {
    double v[3];
    MoveVector(v);
    const double vxy2 = v[0] * v[0] + v[1] * v[1];
    peak_filter_correction.active = 1;
    peak_filter_correction.depth_threshold = 5.0 * move_steps.step_length;
    peak_filter_correction.radius_limit = std::sqrt(vxy2);
    peak_filter_correction.factor = vxy2 / grid_node_area;
  }
  return n;
}

void ComputeStepPointOf(int32_t i, int32_t count, double point[3], double previous[3]) {
  const CurrentMotion& m = current_motion;
  if (count < 1) count = 1;
  // PointAt covers interior points only; both ends are copied from the motion, so no rounding
  // shifts them. The previous point comes from the same formula as the point of step i - 1, so
  // consecutive steps join without a gap.
  i = std::clamp(i, 1, count);
  if (i == 1)
    for (int k = 0; k < 3; ++k) previous[k] = m.move_start_point[k];
  else
    PointAt(i - 1, count, previous);
  if (i == count)
    for (int k = 0; k < 3; ++k) point[k] = m.current_position[k];
  else
    PointAt(i, count, point);
}

void ComputeStepPoint(int32_t i, double point[3], double previous[3]) {
  ComputeStepPointOf(i, move_steps.step_count, point, previous);
  StoreStepPoint(point, previous);
}

void ComputeStepVector(int32_t count, double out[3]) {
  double v[3];
  MoveVector(v);
  const double n = count >= 1 ? count : 1;
  // The order follows the plane, not X, Y, Z: with plane_axis0 = 2 the first increment is the Z
  // part.
  out[0] = v[AxisOr(nc_modal.plane_axis0, 0)] / n;
  out[1] = v[AxisOr(nc_modal.plane_axes[0], 1)] / n;
  out[2] = v[AxisOr(nc_modal.plane_axes[1], 2)] / n;
}

int32_t CountNurbsSpanSteps(double span_length) {
  peak_filter_correction = PeakFilterCorrection{};
  double n = 1.0;
  // An exact multiple takes one step more here than in CountStepsForLength: length 1.0 at pitch
  // 0.5 gives 3, not 2.
  if (move_pitch > 0.0 && span_length > 0.0) n = std::trunc(span_length / move_pitch) + 1.0;
  if (!(n >= 1.0)) n = 1.0;
  if (n > MAX_MOVE_STEPS) n = MAX_MOVE_STEPS;
  return static_cast<int32_t>(n);
}

double ComputeNurbsStepParameter(double t0, double t1, int32_t i, int32_t n) {
  // Returning t1 itself avoids the rounding of t0 + (t1 - t0), and the test on n prevents a
  // division by zero.
  if (n < 1 || i >= n) return t1;
  return t0 + i * (t1 - t0) / n;
}
