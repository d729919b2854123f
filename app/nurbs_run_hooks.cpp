// The NURBS entries of the run hooks: the run steps the curve that the NURBS
// reader holds, span by span.
#include "app/nurbs_run_hooks.h"

#include "app/run_control.h"
#include "nc/nurbs.h"

namespace {

// The point last handed out: where the weighted basis sums to 0 there is no
// curve point, and the step stays where the previous one was.
double last_point[3] = {0, 0, 0};

int32_t Spans(int32_t* first, int32_t* last) {
  if (!NurbsSpanRange(first, last)) return 0;
  const NurbsCurve& n = nurbs_curve;
  last_point[0] = n.point_x[0];
  last_point[1] = n.point_y[0];
  last_point[2] = n.point_z[0];
  return 1;
}

void SpanKnots(int32_t span, double* t0, double* t1) {
  const NurbsCurve& n = nurbs_curve;
  *t0 = *t1 = 0.0;
  if (span < 0 || span + 1 >= n.knot_count) return;
  *t0 = n.knots[static_cast<size_t>(span)];
  *t1 = n.knots[static_cast<size_t>(span) + 1];
}

double SpanLength(int32_t span) { return ComputeNurbsSpanLength(span); }

void Point(int32_t span, double t, double point[3]) {
  EvalNurbsPoint(span, t, last_point);
  for (int k = 0; k < 3; ++k) point[k] = last_point[k];
}

void Free() {
  if (nurbs_curve.buffers_allocated) FreeNurbsBuffers();
}

}  // namespace

void InstallNurbsRunHooks() {
  InstallNurbsHooks();
  run_hooks.nurbs_spans = Spans;
  run_hooks.nurbs_span_knots = SpanKnots;
  run_hooks.nurbs_span_length = SpanLength;
  run_hooks.nurbs_point = Point;
  run_hooks.free_nurbs_buffers = Free;
}
