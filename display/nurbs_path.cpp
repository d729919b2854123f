// The NURBS path display's points. See nurbs_path.h.
#include "display/nurbs_path.h"

#include <cmath>

#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_tool.h"
#include "cutting/move_steps.h"
#include "display/view_camera.h"
#include "nc/nurbs.h"
#include "nc/work_transforms.h"

namespace {

// Steps of a span of this length, as the run steps it (without touching
// the run's step state).
int32_t SpanSteps(double length) {
  double n = 1.0;
  // Truncating and adding one keeps each step no longer than the pitch: length 10 at pitch 3 gives
  // 4 steps, and so does length 9.
  if (move_pitch > 0.0 && length > 0.0) n = std::trunc(length / move_pitch) + 1.0;
  // Written negated so that a NaN also becomes 1; both limits are applied before the cast, which
  // is undefined for values an int32_t cannot hold.
  if (!(n >= 1.0)) n = 1.0;
  if (n > MAX_MOVE_STEPS) n = MAX_MOVE_STEPS;
  return static_cast<int32_t>(n);
}

void AddPoint(double p[3], std::vector<PathPoint>* points) {
  const NcModalState& m = nc_modal;
  // Changes the caller's array in place. The length offset and tool shift come after it, so they
  // act along the length axis untouched by the transform.
  TransformPointByStack(p);
  const int la = LengthAxis();
  if (m.length_offset_sign != 0) p[la] += m.tool_length_offset;
  if (run_mode != RUN_PATH_COMMAND) p[la] -= current_tool_profile.current_tool_shift;
  PathPoint s;
  ProjectPointInt(work_offset[0] + p[0] - grid_origin[0], work_offset[1] + p[1] - grid_origin[1], work_offset[2] + p[2],
                  &s.x, &s.y);
  points->push_back(s);
}

}  // namespace

int32_t ComputeNurbsPathPoints(std::vector<PathPoint>* points) {
  points->clear();
  int32_t first = 0, last = -1;
  if (!NurbsSpanRange(&first, &last)) return 0;
  const NurbsCurve& n = nurbs_curve;
  double p[3] = {n.point_x[0], n.point_y[0], n.point_z[0]};
  bool started = false;
  for (int32_t span = first; span <= last; ++span) {
    const double t0 = n.knots[static_cast<size_t>(span)], t1 = n.knots[static_cast<size_t>(span) + 1];
    // Repeated knots make spans of no length, which add no points.
    if (!(t1 > t0)) continue;
    const int32_t steps = SpanSteps(ComputeNurbsSpanLength(span));
    // A later span skips step 0, the end of the span before: spans of 3 and 2 steps give 4 + 2 = 6
    // points.
    for (int32_t s = started ? 1 : 0; s <= steps; ++s) {
      double q[3] = {p[0], p[1], p[2]};
      EvalNurbsPoint(span, ComputeNurbsStepParameter(t0, t1, s, steps), q);  // no point: the previous one
      // Saved before AddPoint transforms q, so the fallback point stays in curve coordinates.
      p[0] = q[0];
      p[1] = q[1];
      p[2] = q[2];
      AddPoint(q, points);
    }
    started = true;
  }
  return static_cast<int32_t>(points->size());
}
