// The motion executor. See motion_executor.h.
#include "nc/motion_executor.h"
#include "nc/plugin_tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/vector_math.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_tool.h"
#include "cutting/tool_contact.h"
#include "nc/block_reader.h"
#include "nc/nc_parser.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"

ExecutorState executor_state;
ExecutorHooks executor_hooks;

namespace {

// Per-axis profile of the ASYNC2 rapid model.
struct AxisProfile {
  double d = 0, v = 0, a = 0, t1 = 0, t2 = 0, T = 0, p1 = 0;
  double start = 0, dir = 1;
};
AxisProfile async2_axes[3];
double async2_total_time = 0;
double async2_end[3] = {0, 0, 0};

bool IsArc(int type) { return type == MOTION_ARC_CW || type == MOTION_ARC_CCW; }

int ToolAxis() { return ToolAxisOfPlane(); }

int CompActive() { return nc_modal.comp_state != 0; }

void ClearQueue(MotionQueue* q) {
  q->entries.clear();
  q->index = 0;
  q->overflowed = 0;
}

bool QueueEmpty(const MotionQueue& q) { return q.index >= static_cast<int32_t>(q.entries.size()); }

// Checked append: a full queue drops the entry and remembers that it did.
int Append(MotionQueue* q, int type, const double p[3]) {
  if (static_cast<int32_t>(q->entries.size()) >= MOTION_QUEUE_MAX) {
    q->overflowed = 1;
    return 0;
  }
  QueuedMotion m;
  m.type = type;
  for (int k = 0; k < 3; ++k) m.point[k] = p[k];
  q->entries.push_back(m);
  return 1;
}

QueuedMotion TakeNext(MotionQueue* q) {
  QueuedMotion m = q->entries[static_cast<size_t>(q->index)];
  q->index++;
  if (QueueEmpty(*q)) {
    // The index restarts once the last entry has been handed out.
    q->entries.clear();
    q->index = 0;
  }
  return m;
}

// The change of coordinates that a G52 block makes: the tool stays where it
// is on the machine, so its program coordinates (and those of the point it
// last went to) move by the difference of the work offsets. For the block
// itself its start moves too and its end becomes the programmed point.
void MoveToLocalCoordinates(bool block) {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  for (int k = 0; k < 3; ++k) {
    const double d = m.previous_work_offset[k] - m.new_work_offset[k];
    if (block) cm.block_start_point[k] += d;
    cm.block_end_point[k] += d;
    cm.current_position[k] += d;
    m.control_point[k] += d;
    if (block) m.programmed_point[k] = cm.block_end_point[k];
  }
}

double RetractAmount(double q, bool osp_or_fanuc, float configured) {
  if (osp_or_fanuc) return configured;
  double aq = std::fabs(q);
  if (aq > 30.0) return std::min(0.02 * aq, 7.0);
  return 0.6;
}

// One hole of a canned cycle.
void ExpandOneHole(const CannedCycleArgs& a, const double start[3], const double hole[3], MotionQueue* q) {
  const ControllerDefinition& c = controller_definition;
  const bool heidenhain = c.controller_dialect == DIALECT_HEIDENHAIN;
  const int p0 = a.plane_axis0, p1 = a.plane_axis1;
  const int t = 3 - p0 - p1;
  double r, b;
  if (heidenhain) {
    r = a.initial_level;
    b = a.initial_level - a.r_level + a.bottom;
  } else if (a.incremental) {
    r = a.initial_level + a.r_level;
    b = r + a.bottom;
  } else {
    r = a.r_level;
    b = a.bottom;
  }
  double ret = a.return_mode == 0 ? r : a.return_mode == 2 ? a.osp_return_level : a.initial_level;
  if (a.repeat_count > 1) ret = a.initial_level;
  const double clearance = (a.code >= 70 && a.code <= 89) ? c.cycle_clearances[a.code - 70] : 0.0;

  double p[3];
  CopyPoint(hole, p);
  auto at = [&](double level) {
    p[t] = level;
    return p;
  };
  if (hole[p0] != start[p0] || hole[p1] != start[p1]) Append(q, MOTION_RAPID, at(start[t]));
  if (a.repeat_count == 0) return;
  if (start[t] != r) Append(q, MOTION_RAPID, at(r));
  if (clearance > 0) Append(q, MOTION_RAPID, at(r - clearance));

  const bool fanuc_osp = !heidenhain;
  if (a.code == 73 || a.code == 83) {
    const int skip_modes = run_mode == RUN_SKIP_CUT || run_mode == RUN_CUT_SHOW;
    const double amount = a.code == 73 ? RetractAmount(a.q, fanuc_osp, c.g73_retract)
                                       : RetractAmount(a.q, fanuc_osp, c.g83_clearance);
    for (int k = 1;; ++k) {
      double level = r - k * a.q;
      if (!Append(q, MOTION_LINE, at(level))) break;
      if (skip_modes || level <= b || static_cast<int32_t>(q->entries.size()) > PECK_QUEUE_LIMIT) break;
      if (a.code == 73) {
        Append(q, MOTION_RAPID, at(level + amount));
      } else {
        Append(q, MOTION_RAPID, at(r));
        Append(q, MOTION_RAPID, at(level + amount));
      }
    }
    // The last feed reaches the bottom.
    for (size_t i = q->entries.size(); i-- > 0;) {
      if (q->entries[i].type == MOTION_LINE) {
        q->entries[i].point[t] = b;
        break;
      }
    }
  } else {
    Append(q, MOTION_LINE, at(b));
  }

  switch (a.code) {
    case 73:
    case 76:
    case 81:
    case 82:
    case 83:
    case 86:
      Append(q, MOTION_RAPID, at(ret));
      break;
    default:
      Append(q, MOTION_LINE, at(r));
      if (a.return_mode > 0) Append(q, MOTION_RAPID, at(ret));
      break;
  }
}

// The next hole of an incremental K-repeat cycle, once the queue is empty.
void ExpandPendingHole() {
  ExecutorState& x = executor_state;
  NcModalState& m = nc_modal;
  if (x.cycle_holes_left <= 0) return;
  CannedCycleArgs a;
  a.code = m.canned_cycle;
  const bool heidenhain = controller_definition.controller_dialect == DIALECT_HEIDENHAIN;
  a.bottom = heidenhain ? m.cycle_depth : m.cycle_bottom;
  a.r_level = heidenhain ? m.cycle_set_up : m.cycle_r_level;
  a.q = heidenhain ? m.cycle_plunge : m.cycle_q;
  a.p = heidenhain ? m.cycle_dwell : m.p_value;
  a.repeat_count = 2;  // more than one hole: return to the initial level
  a.incremental = m.cycle_incremental;
  a.return_mode = m.cycle_return_mode;
  a.initial_level = m.initial_level;
  a.osp_return_level = m.osp_return_level;
  a.plane_axis0 = m.plane_axis0;
  a.plane_axis1 = m.plane_axes[0];
  double start[3], hole[3];
  CopyPoint(x.cycle_hole, start);
  for (int k = 0; k < 3; ++k) hole[k] = x.cycle_hole[k] + x.cycle_step[k];
  ExpandOneHole(a, start, hole, &x.motion_queue);
  CopyPoint(hole, x.cycle_hole);
  // Later incremental words build on the hole the tool is at.
  m.programmed_point[a.plane_axis0] = hole[a.plane_axis0];
  m.programmed_point[a.plane_axis1] = hole[a.plane_axis1];
  x.cycle_holes_left--;
}

// Hands out the next motion-queue entry as the motion.
void HandOutMotionQueueEntry() {
  ExecutorState& x = executor_state;
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  QueuedMotion e = TakeNext(&x.motion_queue);
  if (QueueEmpty(x.motion_queue)) ExpandPendingHole();
  cm.motion_mode = e.type;
  if (CompActive()) {
    cm.feed_rate = m.modal_feed;
    cm.comp_motion_flag = 1;
  }
  cm.motion_line_no = CurrentSourceLine();
  cm.axis_moved = 1;
  CopyPoint(cm.block_end_point, cm.block_start_point);
  CopyPoint(e.point, cm.block_end_point);
  if (IsArc(e.type)) {
    CopyPoint(x.motion_queue.arc_centre, cm.arc_centre);
    ComputeArcSweepFromCentre(e.type);
    m.arc_seen = 1;
  }
}

// The next point of the planned rapid.
void HandOutRapidPoint() {
  ExecutorState& x = executor_state;
  CurrentMotion& cm = current_motion;
  double p[3];
  if (x.rapid_on_demand) {
    x.rapid_step++;
    RapidPositionAtStep(x.rapid_steps, x.rapid_step, p);
    if (x.rapid_step >= x.rapid_steps) x.rapid_on_demand = 0;
  } else {
    QueuedMotion e = TakeNext(&x.rapid_queue);
    CopyPoint(e.point, p);
  }
  cm.motion_mode = MOTION_RAPID;
  cm.axis_moved = 1;
  CopyPoint(cm.block_end_point, cm.block_start_point);
  CopyPoint(p, cm.block_end_point);
}

bool RapidPending() {
  const ExecutorState& x = executor_state;
  return x.rapid_on_demand || !QueueEmpty(x.rapid_queue);
}

// Plans the rapid from `start` to `end`; when it gives points the first one
// becomes the motion. The end point of the block is restored as the last point.
void StartRapidModel(const double start[3], const double end[3]) {
  ExecutorState& x = executor_state;
  ClearQueue(&x.rapid_queue);
  x.rapid_on_demand = 0;
  int32_t steps = 0;
  int n = PlanMotionTiming(controller_definition.rapid_mode, start, end, &steps, &x.rapid_queue.entries);
  if (steps > 1) {
    x.rapid_on_demand = 1;
    x.rapid_steps = steps;
    x.rapid_step = 0;
  } else if (n <= 0) {
    ClearQueue(&x.rapid_queue);
    return;
  }
  CurrentMotion& cm = current_motion;
  // Hand out the first point from the start of the block.
  double saved_start[3];
  CopyPoint(start, saved_start);
  CopyPoint(saved_start, cm.block_end_point);
  HandOutRapidPoint();
  CopyPoint(saved_start, cm.block_start_point);
}

void ClearPerCallWords() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  m.n_word = m.s_word = m.o_word = m.t_word = 0;
  m.t_word_seen = 0;
  cm.axis_moved = 0;
  m.block_g_code = 0;
  cm.comp_motion_flag = 0;
  cm.arc_sweep = cm.arc_length = 0;
  m.block_m_code = -1;
}

// The second leg of G28/G29/G30.
bool ReferenceReturnStage() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const ControllerDefinition& c = controller_definition;
  if (ref_return_stage != 1) return false;
  cm.motion_mode = MOTION_RAPID;
  CopyPoint(cm.block_end_point, cm.block_start_point);
  if (m.ref_return_mode == 1) {
    int n = m.ref_point_no;
    if (n >= 0 && n < 4 && c.reference_point_given[n]) {
      ref_return_stage = 2;
      for (int k = 0; k < 3; ++k) {
        if (!m.ref_intermediate_given[k]) continue;
        cm.block_end_point[k] = c.reference_points[n][k];
        m.programmed_point[k] = cm.block_end_point[k];
      }
    } else {
      ref_return_stage = 0;
      m.ref_return_mode = 0;
      for (int k = 0; k < 3; ++k) {
        if (!m.ref_intermediate_given[k]) continue;
        cm.block_end_point[k] = m.program_start_point[k];
        m.programmed_point[k] = cm.block_end_point[k];
      }
      if (m.ref_intermediate_given[2] && m.length_offset_sign != 0) {
        cm.block_end_point[2] -= m.tool_length_offset;
        m.programmed_point[2] -= m.tool_length_offset;
      }
    }
    cm.axis_moved = 1;
    return true;
  }
  if (m.ref_return_mode == 2) {
    ref_return_stage = 0;
    m.ref_return_mode = 0;
    for (int k = 0; k < 3; ++k) {
      if (!m.g29_target_given[k]) continue;
      cm.block_end_point[k] = m.g29_target[k];
      m.programmed_point[k] = cm.block_end_point[k];
    }
    cm.axis_moved = 1;
    return true;
  }
  ref_return_stage = 0;
  ClearPerCallWords();
  return true;
}

void ParsePluginElement() {
  CurrentMotion& cm = current_motion;
  NcModalState& m = nc_modal;
  const PluginPathElement& e = plugin_path_element;
  CopyPoint(cm.block_end_point, cm.block_start_point);
  if (e.kind >= 1000) {
    cm.no_motion_this_call = 1;
    if (e.kind - 1000 > tool_table_capacity) {
      nc_program.nc_error_code = NC_ERROR_OTHER;  // no such tool slot
      return;
    }
    if (executor_hooks.plugin_tool_change) executor_hooks.plugin_tool_change(e.kind - 1000);
    cm.no_motion_this_call = 1;
    return;
  }
  // A kind, plane or point that no program could give is the plug-in's
  // fault: reported as an NC error, never cut.
  const bool arc = e.kind == MOTION_ARC_CW || e.kind == MOTION_ARC_CCW;
  const int plane = std::abs(e.plane);
  bool finite = std::isfinite(e.feed);
  for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(e.end_point[k]) && (!arc || std::isfinite(e.arc_centre[k]));
  if (e.kind < 0 || e.kind > 3 || !finite || (arc && plane != 17 && plane != 18 && plane != 19)) {
    nc_program.nc_error_code = NC_ERROR_OTHER;
    cm.no_motion_this_call = 1;
    return;
  }
  cm.motion_mode = e.kind;
  if (arc) {
    m.active_plane = e.plane;
    SelectPlane();
  }
  CopyPoint(e.end_point, cm.block_end_point);
  CopyPoint(e.end_point, m.programmed_point);
  cm.feed_rate = e.feed;
  cm.axis_moved = 1;
  if (IsArc(cm.motion_mode)) {
    CopyPoint(e.arc_centre, cm.arc_centre);
    ComputeArcSweepFromCentre(cm.motion_mode);
  }
}

// 1 while the queues still hold motions: an end of the program then only
// reaches end state 1, and the queued motions are handed out first.
int MotionsHeldByExecutor() {
  const ExecutorState& x = executor_state;
  return (!QueueEmpty(x.motion_queue) || !QueueEmpty(x.vertical_queue) || x.cycle_holes_left > 0) ? 1 : 0;
}

}  // namespace

int ExecutorHasPendingMotion() {
  return (RapidPending() || MotionsHeldByExecutor() || ref_return_stage == 1 || nc_program.nc_end_state == 1) ? 1 : 0;
}

// ------------------------------------------------------------------ rapid model

int PlanMotionTiming(int rapid_mode, const double start[3], const double end[3], int32_t* step_count,
                     std::vector<QueuedMotion>* points) {
  *step_count = 0;
  points->clear();
  const NcModalState& m = nc_modal;
  if (rapid_mode == 0) return 0;
  if (controller_definition.rapid_path_line && run_mode >= RUN_PATH_TIP) return 0;
  if (m.rotation_state != 0) return 0;
  double d[3];
  int moving = 0;
  for (int k = 0; k < 3; ++k) {
    d[k] = std::fabs(end[k] - start[k]);
    if (d[k] > 0) ++moving;
  }
  if (moving <= 1) return 0;
  auto push = [&](const double p[3]) {
    QueuedMotion q;
    q.type = MOTION_RAPID;
    CopyPoint(p, q.point);
    points->push_back(q);
  };

  if (rapid_mode == 1) {  // ASYNC1: every axis at the same speed
    double vals[3];
    int n = 0;
    for (int k = 0; k < 3; ++k)
      if (d[k] > 0) vals[n++] = d[k];
    // Three values at most: a plain insertion sort.
    for (int i = 1; i < n; ++i)
      for (int j = i; j > 0 && vals[j] < vals[j - 1]; --j) std::swap(vals[j], vals[j - 1]);
    if (vals[0] == vals[n - 1]) return 0;
    double m1 = vals[0], m3 = vals[n - 1], m2 = n == 3 ? vals[1] : m1;
    const double inc[3] = {m1, m2 - m1, m3 - m2};
    double p[3];
    CopyPoint(start, p);
    bool done[3];
    for (int k = 0; k < 3; ++k) done[k] = d[k] == 0;
    for (double step : inc) {
      if (step == 0) continue;
      for (int k = 0; k < 3; ++k) {
        if (done[k]) continue;
        p[k] += end[k] > start[k] ? step : -step;
        if (std::fabs(p[k] - end[k]) <= 0.00001) {
          p[k] = end[k];
          done[k] = true;
        }
      }
      push(p);
    }
    // The last point is the end point exactly.
    if (!points->empty()) CopyPoint(end, points->back().point);
    return static_cast<int>(points->size());
  }

  if (rapid_mode == 2) {  // ASYNC2: each axis with its own rapid feed and acceleration
    const MachineDefinition& md = machine_definition;
    double v[3], a[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = md.machine_params[MP_RAPID_X + k] * 0.016666668;
      a[k] = md.machine_params[MP_RAPID_ACCEL_X + k] * 1000.0;
    }
    for (int k = 0; k < 3; ++k) {
      // No speed or acceleration: the model cannot time the axis; the rapid
      // is then a straight line.
      if (d[k] > 0 && (!(v[k] > 0) || !(a[k] > 0))) return 0;
    }
    auto same = [&](int i, int j) { return v[i] == v[j] && a[i] == a[j]; };
    if (d[0] > 0 && d[0] == d[1] && same(0, 1) && (d[2] == 0 || same(0, 2))) return 0;
    if (d[1] > 0 && d[1] == d[2] && same(1, 2)) return 0;
    if (d[2] > 0 && d[2] == d[0] && same(2, 0)) return 0;
    int longest = -1;
    for (int k = 0; k < 3; ++k) {
      AxisProfile& ax = async2_axes[k];
      ax = AxisProfile();
      ax.d = d[k];
      ax.v = v[k];
      ax.a = a[k];
      ax.start = start[k];
      ax.dir = end[k] >= start[k] ? 1.0 : -1.0;
      if (d[k] == 0) continue;
      double s = d[k] - v[k] * v[k] / a[k];
      if (s <= 0) {
        ax.t1 = std::sqrt(d[k] / a[k]);
        ax.t2 = ax.t1;
        ax.T = 2 * ax.t1;
      } else {
        ax.t1 = v[k] / a[k];
        ax.t2 = ax.t1 + s / v[k];
        ax.T = ax.t2 + ax.t1;
      }
      ax.p1 = a[k] * ax.t1 * ax.t1 / 2;
      if (longest < 0 || ax.T > async2_axes[longest].T) longest = k;
    }
    double pitch = move_pitch > 0 ? move_pitch : 0.1;
    double n = std::ceil(d[longest] / pitch);
    if (!(n >= 2)) return 0;
    if (n > 1e7) n = 1e7;
    async2_total_time = async2_axes[longest].T;
    CopyPoint(end, async2_end);
    *step_count = static_cast<int32_t>(n);
    return 0;
  }

  if (rapid_mode == 9) {  // UNKNOWN: either right-angled path
    double p[3];
    if (d[2] > 0) {
      p[0] = start[0], p[1] = start[1], p[2] = end[2];
      push(p);
    }
    double node[2];
    // The search takes the tool-tip Z and lowers it by the tool shift itself.
    if (FindCellAboveLevel(start, end, end[2], node)) {
      p[0] = node[0], p[1] = node[1], p[2] = end[2];
      push(p);
    } else if (d[0] > 0 && d[1] > 0) {
      const double corners[4][2] = {{start[0], end[1]}, {end[0], end[1]}, {start[0], start[1]}, {end[0], start[1]}};
      for (const auto& cxy : corners) {
        p[0] = cxy[0], p[1] = cxy[1], p[2] = end[2];
        push(p);
      }
    }
    push(end);
    return static_cast<int>(points->size());
  }
  return 0;
}

void RapidPositionAtStep(int step_count, int step, double out[3]) {
  if (step >= step_count) {
    CopyPoint(async2_end, out);
    return;
  }
  double t = step * async2_total_time / step_count;
  for (int k = 0; k < 3; ++k) {
    const AxisProfile& ax = async2_axes[k];
    double p;
    if (ax.d == 0) p = 0;
    else if (t <= ax.t1) p = ax.a * t * t / 2;
    else if (t <= ax.t2) p = (t - ax.t1) * ax.v + ax.p1;
    else if (t <= ax.T) p = ax.d - ax.a * (ax.T - t) * (ax.T - t) / 2;
    else p = ax.d;
    out[k] = ax.start + ax.dir * p;
  }
}

// ------------------------------------------------------------------ canned cycles

void ExpandCannedCycle(const CannedCycleArgs& a, MotionQueue* queue, int32_t* holes_left) {
  ExpandOneHole(a, a.start, a.end, queue);
  *holes_left = 0;
  if (a.incremental && a.repeat_count > 1) {
    // The other holes follow one programmed displacement apart; they are
    // expanded one at a time as the queue empties, so a large K never
    // overruns the queue.
    ExecutorState& x = executor_state;
    CopyPoint(a.end, x.cycle_hole);
    for (int k = 0; k < 3; ++k) x.cycle_step[k] = 0;
    x.cycle_step[a.plane_axis0] = a.end[a.plane_axis0] - a.start[a.plane_axis0];
    x.cycle_step[a.plane_axis1] = a.end[a.plane_axis1] - a.start[a.plane_axis1];
    *holes_left = a.repeat_count - 1;
  }
}

// ------------------------------------------------------------------ snapshots

void MotionToSnapshot(MotionSnapshot* s) {
  const CurrentMotion& cm = current_motion;
  s->line_no = cm.motion_line_no;
  s->motion_type = cm.motion_mode;
  CopyPoint(cm.block_start_point, s->start_point);
  CopyPoint(cm.block_end_point, s->end_point);
  CopyPoint(cm.arc_centre, s->arc_centre);
  CopyPoint(cm.arc_start_dir, s->start_dir);
  CopyPoint(cm.arc_end_dir, s->end_dir);
  s->start_radius = cm.arc_radius;
  s->end_radius = cm.arc_end_radius;
  s->sweep = cm.arc_sweep;
  s->arc_length = cm.arc_length;
  s->feed = cm.feed_rate;
  CopyPoint(cm.arc_normal, s->arc_normal);
  CopyPoint(cm.arc_side_dir, s->arc_side_dir);
}

void SnapshotToMotion(const MotionSnapshot& s) {
  CurrentMotion& cm = current_motion;
  cm.motion_line_no = s.line_no;
  cm.motion_mode = s.motion_type;
  CopyPoint(s.start_point, cm.block_start_point);
  CopyPoint(s.end_point, cm.block_end_point);
  CopyPoint(s.arc_centre, cm.arc_centre);
  CopyPoint(s.start_dir, cm.arc_start_dir);
  CopyPoint(s.end_dir, cm.arc_end_dir);
  cm.arc_radius = s.start_radius;
  cm.arc_end_radius = s.end_radius;
  cm.arc_sweep = s.sweep;
  cm.arc_length = s.arc_length;
  cm.feed_rate = s.feed;
  CopyPoint(s.arc_normal, cm.arc_normal);
  CopyPoint(s.arc_side_dir, cm.arc_side_dir);
}

void PushMotionSnapshot() {
  snapshot_previous = snapshot_current;
  snapshot_offset_previous = snapshot_offset_current;
  MotionSnapshot s;
  MotionToSnapshot(&s);
  s.line_no = CurrentSourceLine();
  s.feed = snapshot_offset.feed;
  if (nc_modal.rotation_state == 0) {
    CopyPoint(snapshot_current.arc_normal, s.arc_normal);
    CopyPoint(snapshot_current.arc_side_dir, s.arc_side_dir);
  }
  snapshot_current = s;
  snapshot_offset_current = snapshot_offset;
}

void SaveMotionSnapshotPrev() {
  const CurrentMotion& cm = current_motion;
  const bool rotated = nc_modal.rotation_state != 0;
  MotionSnapshot& p = snapshot_previous;
  MotionSnapshot& o = snapshot_offset_previous;
  p.line_no = cm.motion_line_no;
  p.motion_type = cm.motion_mode;
  CopyPoint(cm.arc_centre, p.arc_centre);
  CopyPoint(cm.arc_start_dir, p.start_dir);
  CopyPoint(cm.arc_end_dir, p.end_dir);
  p.sweep = cm.arc_sweep;
  p.feed = cm.feed_rate;
  CopyPoint(cm.block_start_point, o.start_point);
  CopyPoint(cm.block_end_point, o.end_point);
  o.start_radius = cm.arc_radius;
  o.end_radius = cm.arc_end_radius;
  o.arc_length = cm.arc_length;
  if (rotated) {
    CopyPoint(cm.arc_normal, p.arc_normal);
    CopyPoint(cm.arc_side_dir, p.arc_side_dir);
    CopyPoint(cm.arc_normal, o.arc_normal);
    CopyPoint(cm.arc_side_dir, o.arc_side_dir);
  }
}

void RestoreMotionPrev() {
  NoteHeldElementRestored();
  CurrentMotion& cm = current_motion;
  const MotionSnapshot& p = snapshot_previous;
  const MotionSnapshot& o = snapshot_offset_previous;
  cm.motion_line_no = p.line_no;
  cm.motion_mode = p.motion_type;
  CopyPoint(p.arc_centre, cm.arc_centre);
  CopyPoint(p.start_dir, cm.arc_start_dir);
  CopyPoint(p.end_dir, cm.arc_end_dir);
  cm.arc_sweep = p.sweep;
  cm.feed_rate = p.feed;
  CopyPoint(o.start_point, cm.block_start_point);
  CopyPoint(o.end_point, cm.block_end_point);
  cm.arc_radius = o.start_radius;
  cm.arc_end_radius = o.end_radius;
  cm.arc_length = o.arc_length;
  if (nc_modal.rotation_state != 0) {
    CopyPoint(p.arc_normal, cm.arc_normal);
    CopyPoint(p.arc_side_dir, cm.arc_side_dir);
  }
}

void RestoreMotionCurrent() { SnapshotToMotion(snapshot_current); }

void RestoreMotionOffset() {
  SnapshotToMotion(snapshot_offset);
  NoteHeldElementRestored();
}

// ------------------------------------------------------------------ reset

void ResetInterpreter() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  ExecutorState& x = executor_state;
  const ControllerDefinition& c = controller_definition;

  // Everything the reset does not name keeps its value (feed table, offsets,
  // work entries live in the controller definition); the rest starts over.
  const int code_usage = m.code_usage_on;
  double control_point[3];
  CopyPoint(m.control_point, control_point);
  // The letter-to-axis mapping comes from the controller file
  // (DeriveAxisMapping), not from the program: it survives the reset.
  int32_t plane_codes[3], grid_axis_index[3];
  for (int k = 0; k < 3; ++k) plane_codes[k] = m.plane_codes[k], grid_axis_index[k] = m.grid_axis_index[k];
  m = NcModalState();
  m.code_usage_on = code_usage;
  CopyPoint(control_point, m.control_point);
  for (int k = 0; k < 3; ++k) m.plane_codes[k] = plane_codes[k], m.grid_axis_index[k] = grid_axis_index[k];
  m.cycle_return_mode = c.initial_return_level;
  ResetTransforms();  // plane, mirror, scaling, rotation, G92, shifts, length offset, work offset

  cm.axis_moved = 0;
  cm.motion_mode = MOTION_RAPID;
  cm.feed_rate = 0;
  cm.motion_line_no = 0;
  cm.no_motion_this_call = 0;
  cm.comp_motion_flag = 0;
  arc_r_word = 0;

  ref_return_stage = 0;
  ClearQueue(&x.rapid_queue);
  ClearQueue(&x.vertical_queue);
  ClearQueue(&x.motion_queue);
  x.rapid_on_demand = 0;
  x.rapid_steps = x.rapid_step = 0;
  x.cycle_holes_left = 0;
  x.g52_pending = 0;

  // Subprogram files of an earlier run are closed and the levels start over.
  ResetNcSourceForRun();
  nc_source_hooks.motions_held = MotionsHeldByExecutor;

  // Tool slot 0 holds no plug-in tool until one is delivered, unless the
  // NC-communication plug-in's file entries supplied it for this program.
  if (!nccom_file_tool && !tool_shapes.empty()) {
    tool_shapes[0].type = -1;
    if (!tool_pen_table.empty()) tool_pen_table[0] = -1;
    if (!tool_shift_table.empty()) tool_shift_table[0] = -0.0123f;
    if (!arbor_shape_records.empty()) arbor_shape_records[0].defined = 0;
    if (!tool_length_records.empty()) tool_length_records[0].kind = 0;
  }
  if (!nccom_file_tool_flag) current_tool_profile.plugin_tool_active = 0;
  // Block entries of the NC-communication plug-in that declined are asked
  // again in the new run.
  ResetNcComStatuses();

  for (int k = 0; k < 3; ++k) {
    m.program_start_point[k] = m.control_point[k];
    cm.current_position[k] = m.control_point[k];
    cm.move_start_point[k] = m.control_point[k];
    cm.block_end_point[k] = m.control_point[k];
    cm.block_start_point[k] = m.control_point[k];
    m.programmed_point[k] = m.control_point[k];
  }
  CopyPoint(m.work_offset, m.work_offset_at_reset);
  snapshot_previous = snapshot_current = snapshot_offset = MotionSnapshot();
  snapshot_offset_previous = snapshot_offset_current = MotionSnapshot();
  if (executor_hooks.compensation_reset) executor_hooks.compensation_reset();
}

// ------------------------------------------------------------------ the executor

void BeginMotionCall() {
  nc_modal.repeat_count = 1;
  if (ref_return_stage == 2) ref_return_stage = 0;
  current_motion.no_motion_this_call = 0;
  ClearPerCallWords();
}

int ExecutorRapidPending() { return RapidPending() ? 1 : 0; }

void ApplyLocalShiftToBlock() { MoveToLocalCoordinates(true); }

void NoteHeldElementRestored() {
  if (executor_state.g52_pending == G52_HELD) executor_state.g52_pending = G52_RELEASED;
}

void SwitchToLocalCoordinatesIfDue() {
  ExecutorState& x = executor_state;
  if (x.g52_pending != G52_SWITCH_DUE) return;
  // The motions programmed before the G52 have been handed out in the old
  // work offset; from here on the new one holds. The programmed point was
  // moved when the G52 block was parsed.
  MoveToLocalCoordinates(false);
  CopyPoint(nc_modal.new_work_offset, nc_modal.work_offset);
  x.g52_pending = G52_NONE;
}

void ExecuteNextMotion() {
  SwitchToLocalCoordinatesIfDue();
  if (controller_definition.pre_read_depth > 0 && executor_hooks.execute_traced) {
    executor_hooks.execute_traced();
    return;
  }
  ExecuteNextMotionUntraced();
}

void ExecuteNextMotionUntraced() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  ExecutorState& x = executor_state;
  NcProgramState& src = nc_program;

  BeginMotionCall();

  if (RapidPending()) {
    HandOutRapidPoint();
    return;
  }
  if (!QueueEmpty(x.vertical_queue)) {
    QueuedMotion e = TakeNext(&x.vertical_queue);
    cm.motion_mode = e.type;
    cm.axis_moved = 1;
    // The held move is its own block's, as under PRE READ.
    if (e.line_no > 0) cm.motion_line_no = e.line_no;
    CopyPoint(cm.block_end_point, cm.block_start_point);
    cm.block_end_point[ToolAxis()] = e.point[ToolAxis()];
    return;
  }
  if (!QueueEmpty(x.motion_queue)) {
    HandOutMotionQueueEntry();
    return;
  }
  if (ref_return_stage == 1) {
    ReferenceReturnStage();
    return;
  }
  if (src.nc_end_state == 1) {
    // The run loop's read for its stop test may have met the end while
    // compensation holds an element: it comes out first.
    if (executor_hooks.compensation_end && executor_hooks.compensation_end()) return;
    src.nc_end_state = 2;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    m.ref_intermediate_given[k] = 0;
    m.g29_target_given[k] = 0;
  }
  if (!executor_hooks.compensation_start && !executor_hooks.compensation_step) {
    // No compensation module: motions pass through as programmed. G41/G42
    // and G40 still set their states; left standing they would send the
    // next block to a step that does not exist and lose it.
    m.comp_state = 0;
  }
  if (m.comp_state != 2) {
    if (!ReadNextBlock()) {
      if (src.nc_end_state != 0 && executor_hooks.compensation_end) executor_hooks.compensation_end();
      return;
    }
    const int held = !QueueEmpty(x.motion_queue) ? 1 : 0;
    // Under PRE READ the controller ends the program at an EOR line at any
    // subprogram depth, with or without compensation.
    const int any_depth = controller_definition.pre_read_depth > 0 && executor_hooks.execute_traced ? 1 : 0;
    if (ApplyTapeStartRule(held, any_depth) != EOR_PARSE) {
      if (src.nc_end_state != 0 && executor_hooks.compensation_end) executor_hooks.compensation_end();
      return;
    }
  }

  if (m.comp_state == 0) {
    if (nc_reader_plugin.selected) ParsePluginElement();
    else ParseBlock(src.nc_line_buffer);
    if (cm.no_motion_this_call) return;
    cm.motion_line_no = CurrentSourceLine();
    // G52: start, end and the mapped position move together, so the block
    // does not seem to move (no rapid path is planned for it) and the next
    // motion starts where the tool is.
    if (m.local_coords_block) ApplyLocalShiftToBlock();
    const bool cycle_call = m.canned_cycle != 80 && m.axis_word_seen;
    if (cm.motion_mode == MOTION_RAPID && m.canned_cycle == 80 && !x.program_check_active &&
        (m.comp_side == 0 || m.cutter_comp_radius == 0.0) && m.ref_return_mode == 0) {
      double start[3], end[3];
      CopyPoint(cm.block_start_point, start);
      CopyPoint(cm.block_end_point, end);
      StartRapidModel(start, end);
      if (RapidPending() || x.rapid_on_demand) return;
      CopyPoint(end, cm.block_end_point);
      CopyPoint(start, cm.block_start_point);
    }
    if (m.comp_state == 1 && executor_hooks.compensation_start) {
      executor_hooks.compensation_start();
      return;
    }
    if (!cycle_call) {
      if (m.ref_return_mode == 1 || m.ref_return_mode == 2) {
        const int32_t* given = m.ref_return_mode == 1 ? m.ref_intermediate_given : m.g29_target_given;
        bool any = false;
        for (int k = 0; k < 3; ++k) {
          if (!given[k]) continue;
          cm.block_end_point[k] = m.ref_intermediate[k];
          m.programmed_point[k] = cm.block_end_point[k];
          any = true;
        }
        cm.motion_mode = MOTION_RAPID;
        cm.axis_moved = any ? 1 : 0;
        ref_return_stage = 1;
      }
      return;
    }
    if (controller_definition.controller_dialect == DIALECT_OSP && m.osp_cylinder) {
      m.osp_cylinder = 0;
      ClearQueue(&x.motion_queue);
      return;
    }
    const bool heidenhain = controller_definition.controller_dialect == DIALECT_HEIDENHAIN;
    CannedCycleArgs a;
    a.code = m.canned_cycle;
    CopyPoint(cm.block_start_point, a.start);
    CopyPoint(cm.block_end_point, a.end);
    a.bottom = heidenhain ? m.cycle_depth : m.cycle_bottom;
    a.r_level = heidenhain ? m.cycle_set_up : m.cycle_r_level;
    a.q = heidenhain ? m.cycle_plunge : m.cycle_q;
    a.p = heidenhain ? m.cycle_dwell : m.p_value;
    a.repeat_count = m.repeat_count;
    a.incremental = m.cycle_incremental;
    a.return_mode = m.cycle_return_mode;
    a.initial_level = m.initial_level;
    a.osp_return_level = m.osp_return_level;
    a.plane_axis0 = m.plane_axis0;
    a.plane_axis1 = m.plane_axes[0];
    ClearQueue(&x.motion_queue);
    ExpandCannedCycle(a, &x.motion_queue, &x.cycle_holes_left);
    PushMotionSnapshot();
    // The queue starts from the block's start point.
    CopyPoint(cm.block_start_point, cm.block_end_point);
    if (QueueEmpty(x.motion_queue)) {
      cm.axis_moved = 0;
      return;
    }
    const QueuedMotion& first = x.motion_queue.entries[static_cast<size_t>(x.motion_queue.index)];
    if (first.type == MOTION_RAPID && !x.program_check_active) {
      double start[3], end[3];
      CopyPoint(cm.block_start_point, start);
      CopyPoint(first.point, end);
      StartRapidModel(start, end);
      if (RapidPending() || x.rapid_on_demand) {
        // The planned points end at the first entry: drop it from the queue.
        TakeNext(&x.motion_queue);
        if (QueueEmpty(x.motion_queue)) ExpandPendingHole();
        return;
      }
    }
    HandOutMotionQueueEntry();
    return;
  }
  if (m.comp_state == 2) {
    RestoreMotionOffset();
    // The cancel element is the G40 block's, read last.
    cm.motion_line_no = snapshot_current.line_no;
    const bool still = (cm.motion_mode == MOTION_LINE &&
                        std::memcmp(cm.block_start_point, cm.block_end_point, sizeof cm.block_end_point) == 0) ||
                       (IsArc(cm.motion_mode) && cm.arc_length == 0);
    cm.axis_moved = still ? 0 : 1;
    m.comp_state = 0;
    if (IsArc(cm.motion_mode)) m.arc_seen = 1;
    return;
  }
  if (m.comp_state == 1) {
    if (executor_hooks.compensation_step) executor_hooks.compensation_step();
    else m.comp_state = 0;  // no compensation module: motions pass through
  }
}

void SkipNonMovingBlocks() {
  CurrentMotion& cm = current_motion;
  for (;;) {
    if (!ReadNextBlock()) return;
    ParseBlock(nc_program.nc_line_buffer);
    const double* s = cm.block_start_point;
    const double* e = cm.block_end_point;
    if (s[0] != e[0] || s[1] != e[1] || s[2] != e[2]) return;
    if (IsArc(cm.motion_mode)) return;
  }
}
