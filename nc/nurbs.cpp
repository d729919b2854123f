// NURBS blocks. See nurbs.h.
#include "nc/nurbs.h"

#include <cmath>
#include <cstring>

#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "nc/block_reader.h"
#include "nc/motion_executor.h"
#include "nc/nc_parser.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"

// Reads a multi-line NURBS block into one shared curve, then evaluates that curve as rational
// B-spline points and chord lengths. ReadNurbsBlock collects the lines through ScanNurbsLine in a
// local BlockRead and copies them into nurbs_curve only once the block is whole and within its
// limits, so a refused block leaves the previous curve usable. The evaluation functions and the
// control point walk read that shared curve and give 0 or do nothing while its buffers are not
// allocated. The parser and the transforms reach this code through the pointers InstallNurbsHooks
// sets.
NurbsCurve nurbs_curve;
int32_t nurbs_refusal = 0;

// Only reserves capacity; the vectors keep their size. The flag set at the end is what
// NurbsSpanRange and the point walk test before they touch the arrays.
void AllocNurbsBuffers() {
  NurbsCurve& n = nurbs_curve;
  n.point_x.reserve(NURBS_MAX_POINTS);
  n.point_y.reserve(NURBS_MAX_POINTS);
  n.point_z.reserve(NURBS_MAX_POINTS);
  n.weights.reserve(NURBS_MAX_POINTS);
  n.knots.reserve(NURBS_MAX_KNOTS);
  n.buffers_allocated = 1;
}

// Swapping with an empty temporary gives the memory back, which clear() would not do. The counts
// go to 0 with it, so later evaluation finds no curve instead of indexing empty arrays.
void FreeNurbsBuffers() {
  NurbsCurve& n = nurbs_curve;
  std::vector<double>().swap(n.point_x);
  std::vector<double>().swap(n.point_y);
  std::vector<double>().swap(n.point_z);
  std::vector<double>().swap(n.weights);
  std::vector<double>().swap(n.knots);
  n.point_count = 0;
  n.knot_count = 0;
  n.buffers_allocated = 0;
}

namespace {

bool AtLineEnd(const char* line, int32_t p) { return line[p] == 0 || line[p] == '\n' || line[p] == '\r'; }

// What the lines of one block give, before anything is committed.
struct BlockRead {
  // Stands when the first line has no P word.
  int32_t order = 4;
  int32_t point_count = -1;  // known when the control-point phase ends
  int32_t knot_count = 0;
  std::vector<double> points[3];
  std::vector<double> weights;
  std::vector<double> knots;
};

// One line: its knot, its control point (control-point phase), and on the
// first line its order and feed. Returns 1 when the line gave X, Y, Z or R.
int ScanNurbsLine(const char* line, int32_t pos, char knot_letter, bool first_line, bool point_phase, bool store,
                  BlockRead* b) {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const ControllerDefinition& c = controller_definition;
  bool given[3] = {false, false, false};
  bool weight_given = false;
  bool knot_given = false;
  double knot = 0, weight = 1.0;
  while (!AtLineEnd(line, pos)) {
    const char ch = line[pos];
    if (ch == '(') {
      // A comment's letters are no words.
      while (!AtLineEnd(line, pos) && line[pos] != ')') ++pos;
      if (line[pos] == ')') ++pos;
      continue;
    }
    int axis = -1;
    for (int a = 0; a < 3; ++a)
      if (ch == c.axis_letters[a]) axis = a;
    // The knot letter is tested first, so it wins over an axis letter, R, P or F.
    if (ch == knot_letter) {
      ++pos;
      ReadCoordinateWord(&pos, line, &knot);
      knot_given = true;
    } else if (axis >= 0 && point_phase) {
      ++pos;
      if (m.g49_pending == 1) m.g49_pending = 2;
      double v = 0;
      ReadCoordinateWord(&pos, line, &v);
      if (c.axis_code_negated[axis]) v = -v;
      // The programmed point is stored before scaling, so the next incremental word adds to an
      // unscaled value. From 10, an incremental 5 stores 15, and only block_end_point receives the
      // scaled result.
      if (m.incremental_mode) v += m.programmed_point[axis];
      m.programmed_point[axis] = v;
      if (m.scaling_on) ScaleCoordinate(axis, &v);
      cm.block_end_point[axis] = v;
      given[axis] = true;
    } else if (ch == 'R' && point_phase) {
      ++pos;
      ReadCoordinateWord(&pos, line, &weight);
      weight_given = true;
    } else if (first_line && ch == 'P') {
      ++pos;
      int order = 0;
      ReadIntWord(&pos, line, &order);
      // Kept as read, even out of range; ReadNurbsBlock judges it after the first line.
      b->order = order;
    } else if (first_line && ch == 'F') {
      ++pos;
      double feed = 0;
      // Feed and positions go straight into the shared motion state; the caller's refuse() takes
      // them back if the block fails.
      if (ReadFeedWord(&pos, line, &feed)) cm.feed_rate = feed;
    } else {
      ++pos;
    }
  }
  const bool any = given[0] || given[1] || given[2] || weight_given;
  // With store off the line is still scanned, because the caller needs the answer to find where
  // the control points end.
  if (!store) return any ? 1 : 0;
  // Each stored line adds exactly one knot: a line without a knot word repeats the previous knot,
  // or gives 0 when it is the first.
  if (!knot_given) knot = b->knots.empty() ? 0.0 : b->knots.back();
  b->knots.push_back(knot);
  if (point_phase && any) {
    // An axis the line leaves out repeats the previous control point (on
    // the first line the position before the block), which block_end_point
    // still holds.
    for (int a = 0; a < 3; ++a) b->points[a].push_back(cm.block_end_point[a]);
    b->weights.push_back(weight_given ? weight : 1.0);
  }
  return any ? 1 : 0;
}

}  // namespace

int ReadNurbsBlock(int32_t* cursor, const char* line, char knot_letter) {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  NcProgramState& p = nc_program;
  // A refused block leaves the interpreter where it was.
  double saved_end[3], saved_start[3], saved_programmed[3];
  for (int k = 0; k < 3; ++k) {
    saved_end[k] = cm.block_end_point[k];
    saved_start[k] = cm.block_start_point[k];
    saved_programmed[k] = m.programmed_point[k];
  }
  const int32_t saved_g49 = m.g49_pending;
  const double saved_feed = cm.feed_rate;
  const int32_t saved_table_index = m.feed_table_index;
  const int32_t saved_moved = cm.axis_moved;
  auto refuse = [&]() {
    for (int k = 0; k < 3; ++k) {
      cm.block_end_point[k] = saved_end[k];
      cm.block_start_point[k] = saved_start[k];
      m.programmed_point[k] = saved_programmed[k];
    }
    m.g49_pending = saved_g49;
    cm.feed_rate = saved_feed;
    m.feed_table_index = saved_table_index;
    cm.axis_moved = saved_moved;
    return 0;
  };

  nurbs_refusal = 0;
  BlockRead b;
  int32_t pos = cursor ? *cursor : 0;
  const char* text = line;
  bool point_phase = true;
  bool first_line = true;
  int32_t refusal = 0;
  int32_t structure_order = 4;  // how many knot lines close the block
  int32_t lines_in_knot_phase = 0;
  for (;;) {
    const bool store = refusal == 0;
    const int any = ScanNurbsLine(text, pos, knot_letter, first_line, point_phase, store, &b);
    if (first_line) {
      structure_order = b.order < 1 ? 1 : b.order > NURBS_MAX_KNOTS ? NURBS_MAX_KNOTS : b.order;
      if (b.order < 1 || b.order > NURBS_MAX_ORDER) refusal = 1;
    }
    first_line = false;
    if (point_phase) {
      if (!any) {
        // The first line without coordinates carries the first knot of the
        // knot phase, which has `order` lines in all.
        point_phase = false;
        lines_in_knot_phase = 1;
      } else if (refusal == 0 && static_cast<int32_t>(b.weights.size()) > NURBS_MAX_POINTS) {
        refusal = 2;
        const int32_t order = b.order;
        b = BlockRead();
        b.order = order;
      }
    } else {
      ++lines_in_knot_phase;
    }
    if (!point_phase && lines_in_knot_phase >= structure_order) break;
    // Each line of the block is a new line of the program: the reader
    // shortcuts under PRE READ would hand this one back for ever.
    if (nc_source_hooks.abort_requested && nc_source_hooks.abort_requested()) {
      // The run was stopped (Esc) inside a long block: it ends here.
      refuse();
      p.nc_end_state = 2;
      return 0;
    }
    if (!ReadFollowingLine()) {
      // The program ended inside the block: no motion, and an NC error
      // naming the line (the limit error when the block had already
      // broken one).
      if (refusal) break;
      refuse();
      if (p.nc_error_code == 0) p.nc_error_code = NC_ERROR_NURBS_OPEN;
      return 0;
    }
    text = p.nc_line_buffer;
    pos = 0;
    if (point_phase) {
      for (int k = 0; k < 3; ++k) cm.block_start_point[k] = cm.block_end_point[k];
    }
  }
  if (refusal) {
    nurbs_refusal = refusal;
    refuse();
    p.nc_error_code = NC_ERROR_NURBS_LIMIT;
    return 0;
  }
  // Commit: the block is whole and within the limits.
  if (!nurbs_curve.buffers_allocated) AllocNurbsBuffers();
  NurbsCurve& n = nurbs_curve;
  n.order = b.order;
  n.point_count = static_cast<int32_t>(b.weights.size());
  n.knot_count = n.point_count + n.order;
  n.knot_letter = knot_letter;
  n.point_x = b.points[0];
  n.point_y = b.points[1];
  n.point_z = b.points[2];
  n.weights = b.weights;
  n.knots = b.knots;
  n.knots.resize(static_cast<size_t>(n.knot_count), n.knots.empty() ? 0.0 : n.knots.back());
  cm.axis_moved = 1;
  if (cursor) *cursor = pos;
  return 1;
}

// Raises the order in place, one step per pass: before pass j, out[0..j-1] holds the functions of
// order j. For order 2, knots 0 0 1 1, span 1 and t = 0.25, left is 0.25 and right 0.75, so out
// becomes 0.75 and 0.25. `out` needs room for `order` values and stays untouched when the order is
// out of range.
void EvalBSplineBasis(int order, const double* knots, int span, double t, double* out) {
  if (order < 1 || order > NURBS_MAX_ORDER) return;
  double left[NURBS_MAX_ORDER + 1], right[NURBS_MAX_ORDER + 1];
  out[0] = 1.0;
  for (int j = 1; j < order; ++j) {
    left[j] = t - knots[span + 1 - j];
    right[j] = knots[span + j] - t;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      // right[r + 1] + left[j - r] is the knot difference both terms share.
      const double denom = right[r + 1] + left[j - r];
      // Repeated knots make the difference 0; the term is dropped instead of dividing 0 by 0.
      const double temp = denom == 0.0 ? 0.0 : out[r] / denom;
      out[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    out[j] = saved;
  }
}

int NurbsSpanRange(int32_t* first, int32_t* last) {
  const NurbsCurve& n = nurbs_curve;
  if (!n.buffers_allocated || n.point_count <= 0 || n.order < 1) return 0;
  *first = n.order - 1;
  *last = n.knot_count - n.order - 1;
  // The last span equals point_count - 1, so a curve with fewer points than its order has no span.
  // Order 4 with 5 points has 9 knots and spans 3 to 4.
  return *last >= *first ? 1 : 0;
}

// Sums the control points weighted by basis times weight and divides by the sum of those factors.
// The span check keeps the index c within the control points; t itself is not checked against the
// span.
int EvalNurbsPoint(int span, double t, double point[3]) {
  const NurbsCurve& n = nurbs_curve;
  int32_t first = 0, last = -1;
  if (!NurbsSpanRange(&first, &last) || span < first || span > last) return 0;
  double basis[NURBS_MAX_ORDER];
  EvalBSplineBasis(n.order, n.knots.data(), span, t, basis);
  double sum = 0, x = 0, y = 0, z = 0;
  for (int j = 0; j < n.order; ++j) {
    const size_t c = static_cast<size_t>(span - n.order + 1 + j);
    const double b = basis[j] * n.weights[c];
    sum += b;
    x += b * n.point_x[c];
    y += b * n.point_y[c];
    z += b * n.point_z[c];
  }
  // Weights of opposite sign can cancel to 0. `point` is written only after the last test, which
  // ComputeNurbsSpanLength relies on.
  if (sum == 0.0 || !std::isfinite(sum)) return 0;
  const double px = x / sum, py = y / sum, pz = z / sum;
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(pz)) return 0;
  point[0] = px;
  point[1] = py;
  point[2] = pz;
  return 1;
}

double ComputeNurbsSpanLength(int span) {
  const NurbsCurve& n = nurbs_curve;
  int32_t first = 0, last = -1;
  if (!NurbsSpanRange(&first, &last) || span < first || span > last) return 0.0;
  const double a = n.knots[static_cast<size_t>(span)], b = n.knots[static_cast<size_t>(span) + 1];
  // Written as a negation so that a NaN knot counts as an empty span too, like repeated or falling
  // knots.
  if (!(b > a)) return 0.0;
  double previous[3];
  if (!EvalNurbsPoint(span, a, previous)) return 0.0;
  double length = 0;
  for (int s = 1; s <= 10; ++s) {
    // The last step takes b itself, so rounding in the sum cannot end the span short of its knot
    // or past it.
    const double t = s == 10 ? b : a + s * (b - a) * 0.1;
    // Preset to the previous point: where evaluation fails the chord is 0, and the next chord runs
    // from the last point found.
    double p[3] = {previous[0], previous[1], previous[2]};
    EvalNurbsPoint(span, t, p);  // no point there: the chord is 0
    const double dx = p[0] - previous[0], dy = p[1] - previous[1], dz = p[2] - previous[2];
    length += std::sqrt(dx * dx + dy * dy + dz * dz);
    std::memcpy(previous, p, sizeof previous);
  }
  return length;
}

double NurbsCurveLength() {
  int32_t first = 0, last = -1;
  if (!NurbsSpanRange(&first, &last)) return 0.0;
  double length = 0;
  for (int32_t span = first; span <= last; ++span) length += ComputeNurbsSpanLength(span);
  return length;
}

namespace {

int ReadNurbsBlockHook(int32_t* cursor, const char* line, char knot_letter) {
  // Cutter compensation offsets lines and arcs; a curve it cannot offset
  // would be cut as the chord of its control points. It is an NC error at
  // its first line, as a controller refuses it.
  if (nc_modal.comp_state != 0) {
    if (nc_program.nc_error_code == 0) nc_program.nc_error_code = NC_ERROR_NURBS_UNDER_COMP;
    return 0;
  }
  return ReadNurbsBlock(cursor, line, knot_letter);
}

// Hands out a copy of each control point and writes it back, so the callback may move the curve;
// weights are not passed. A callback that only measures must leave its argument unchanged.
void ForEachNurbsPoint(void (*fn)(double* point)) {
  NurbsCurve& n = nurbs_curve;
  if (!n.buffers_allocated) return;
  for (int32_t i = 0; i < n.point_count; ++i) {
    double p[3] = {n.point_x[static_cast<size_t>(i)], n.point_y[static_cast<size_t>(i)],
                   n.point_z[static_cast<size_t>(i)]};
    fn(p);
    n.point_x[static_cast<size_t>(i)] = p[0];
    n.point_y[static_cast<size_t>(i)] = p[1];
    n.point_z[static_cast<size_t>(i)] = p[2];
  }
}

}  // namespace

void InstallNurbsHooks() {
  nc_parser_hooks.read_nurbs_block = ReadNurbsBlockHook;
  for_each_nurbs_point = ForEachNurbsPoint;
}
