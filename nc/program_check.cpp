// The program check pass and its time model. See program_check.h.
#include "nc/program_check.h"

#include <cmath>

#include "common/numbers.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/arc_extents.h"
#include "cutting/tool_profile.h"
#include "common/types_grid.h"
#include "nc/interpreter_loop.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/result_files.h"
#include "nc/work_transforms.h"
#include "platform/progress.h"

// Runs an NC program through the interpreter without the normal run and gathers times, path
// lengths, axis extremes, feeds, used codes and tool uses in check_results. CheckProgram drives
// the pass: for each motion it first handles a pending tool change, maps the motion and then hands
// it to CountMotion. Rapids are timed at once, while feed motions collect in move_accumulator and
// are timed only when the run of pieces ends. FlushMoveTime must therefore come before anything
// that stops the machine and before the results are read. FormatCheckResults turns the outcome
// into text.
CheckResults check_results;
MoveAccumulator move_accumulator;
int32_t check_in_progress = 0;
ProgramCheckHooks program_check_hooks;

namespace {

constexpr double kMmPerSecondSquaredPerG = 9800.0;
constexpr double kStandstillSpeed = 10.0;  // mm/s: a speed of 0 is taken as this
constexpr double kDegreesPerRadian = 57.29577951308232;

double MachineValue(int index) { return machine_definition.machine_params[index]; }
double RapidFeedrate() { return settings.rapid_feedrate; }

// The comparison is strict, so a tie keeps the lower axis: {3, -5, 5} gives 1. A zero vector gives
// 0.
int DominantAxis(const double d[3]) {
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(d[k]) > std::fabs(d[axis])) axis = k;
  return axis;
}

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The time, length and cut length arrays are indexed by tool_use_count itself, while
// tool_use_sequence uses tool_use_count - 1. Code that adds a per-use value must keep that
// difference.
void AddToolUseTime(double t) { check_results.tool_use_time[check_results.tool_use_count] += t; }

// Step 5 of the gathering: the lengths of a finished run.
void BookRunLength() {
  // A feed at or above the rapid feedrate counts as moving through air: its length is booked as
  // noncutting and does not add to the tool's cut length.
  CheckResults& r = check_results;
  const MoveAccumulator& a = move_accumulator;
  r.length_feed_moves += a.acc_length;
  if (RapidFeedrate() <= a.acc_feed) {
    r.length_noncutting += a.acc_length;
  } else {
    r.length_cutting += a.acc_length;
    r.tool_use_cut_length[r.tool_use_count] += a.acc_length;
  }
  r.tool_use_length[r.tool_use_count] += a.acc_length;
}

// The slot test has to come first, because the number then indexes tool_shapes.
bool IsDefinedTool(int32_t tool) { return IsToolSlot(tool) && tool_shapes[static_cast<size_t>(tool)].defined; }

void CountToolChange() {
  CheckResults& r = check_results;
  // The machine stops for the change: the pending feed run ends here and
  // its time belongs to the outgoing tool's use.
  FlushMoveTime();
  // The change time goes into the totals but not into the time of any tool use.
  r.time_rapid_moves += MachineValue(MP_TOOL_CHANGE_TIME);
  r.time_noncutting += MachineValue(MP_TOOL_CHANGE_TIME);
  // A new use opens only when the current one has time. Two changes in a row therefore share one
  // entry, and CheckToolChange overwrites its tool number. Once the maximum is reached, later
  // tools add to the last entry.
  if (r.tool_use_time[r.tool_use_count] > 0 && r.tool_use_count < MAX_TOOL_USES) ++r.tool_use_count;
}

// The tool number is already the new one when CountToolChange flushes, but the flush books by
// tool_use_count, so the pending time still goes to the outgoing use.
void MakeToolCurrent(int32_t tool) {
  current_tool_no = tool;
  SelectTool(tool, 0, grid_pitch);
  CountToolChange();
}

// Step 3: the tool change of the block (initial_tool_no is the tool at the changer).
void CheckToolChange() {
  NcModalState& m = nc_modal;
  const int32_t atc = machine_definition.atc_type;
  const bool m06 = m.block_m_code == 6;
  const int32_t next = m.next_tool_no;
  if (atc == ATC_WAIT2 && m06 && m.t_word != 0) {
    if (IsDefinedTool(next)) {
      // With T and M06 in one block the tool waiting at the changer is mounted and the programmed
      // one takes its place. With tool 3 waiting, T5 M06 makes 3 current and leaves 5 waiting.
      MakeToolCurrent(initial_tool_no);
      initial_tool_no = next;
    }
  } else if (atc == ATC_DIRECT || m06 || nc_reader_plugin.selected) {
    if (IsDefinedTool(next)) {
      initial_tool_no = next;
      MakeToolCurrent(next);
    }
    // Cleared even when the tool is not defined; CheckProgram calls this function while the number
    // is nonzero, so a mounted tool would otherwise be counted as changed again.
    m.next_tool_no = 0;
  } else if (IsDefinedTool(next) && next != initial_tool_no) {
    // A T word without a change only brings the tool to the changer; the current tool and its use
    // go on.
    initial_tool_no = next;
  }
  // Written on each call, not only after a change; without one it repeats the number already
  // there.
  check_results.tool_use_sequence[check_results.tool_use_count - 1] = current_tool_no;
}

double LengthShift(int axis) {
  return axis == nc_modal.grid_axis_index[2] ? static_cast<double>(current_tool_profile.current_tool_shift) : 0.0;
}

// Widens the boxes by one point, after adding the work offset and, on the tool axis, subtracting
// the tool shift: 5 with offset 100 and shift 20 counts as 85. Maximum and minimum are tested
// independently because the first point has to set both.
void AddExtreme(const double p[3], bool cutting) {
  CheckResults& r = check_results;
  for (int a = 0; a < 3; ++a) {
    const double v = p[a] + work_offset[a] - LengthShift(a);
    if (v > r.check_max_all[a]) r.check_max_all[a] = v;
    if (v < r.check_min_all[a]) r.check_min_all[a] = v;
    if (!cutting) continue;
    if (v > r.check_max_cut[a]) r.check_max_cut[a] = v;
    if (v < r.check_min_cut[a]) r.check_min_cut[a] = v;
  }
}

// Carries the cutting flag to AddNurbsPoint, since the point walk passes its callback nothing but
// the point.
bool point_list_cutting = false;
void AddNurbsPoint(double* point) {
  // Works on a copy because the walk writes the passed point back; adding the length offset in
  // place would shift the stored curve.
  double p[3] = {point[0], point[1], point[2]};
  const int la = nc_modal.grid_axis_index[2];
  if (nc_modal.length_offset_sign != 0) p[la] += nc_modal.tool_length_offset;
  AddExtreme(p, point_list_cutting);
}

// Steps 15 and 16.
void AddMotionExtremes() {
  // A straight move adds its end point only. A NURBS motion adds its control points, not points on
  // the curve; with positive weights the curve stays inside their box, so that box may be larger
  // than the path.
  const CurrentMotion& cm = current_motion;
  const NcModalState& m = nc_modal;
  const bool cutting = cm.motion_mode != MOTION_RAPID && cm.feed_rate < RapidFeedrate();
  switch (cm.motion_mode) {
    case MOTION_RAPID:
    case MOTION_LINE:
      AddExtreme(cm.current_position, cutting);
      break;
    case MOTION_ARC_CW:
    case MOTION_ARC_CCW:
      // An arc can bulge past both its end points, so its extents are computed and entered as two
      // corner points. An arc without length adds nothing.
      if (cm.arc_length > 0) {
        double mn[3], mx[3];
        ComputeArcAxisExtents(m.plane_axis0, m.plane_axes[0], m.plane_axes[1], cm.motion_mode, cm.move_start_point,
                              cm.current_position, cm.arc_centre_work, cm.arc_radius, cm.arc_sweep, mn, mx);
        AddExtreme(mn, cutting);
        AddExtreme(mx, cutting);
      }
      break;
    case MOTION_POINT_LIST:
      if (for_each_nurbs_point) {
        point_list_cutting = cutting;
        for_each_nurbs_point(AddNurbsPoint);
      }
      break;
    default:
      break;
  }
}

void AddDwell(double seconds) {
  CheckResults& r = check_results;
  // One infinite or NaN dwell would spoil every sum it was added to.
  if (!std::isfinite(seconds)) return;
  // A dwell has no motion of its own, so it is booked by the motion mode in force.
  if (current_motion.motion_mode == MOTION_RAPID) {
    r.time_rapid_moves += seconds;
    r.time_noncutting += seconds;
  } else {
    r.time_feed_moves += seconds;
    r.time_cutting += seconds;
  }
  AddToolUseTime(seconds);
}

void CountRapid() {
  CheckResults& r = check_results;
  const CurrentMotion& cm = current_motion;
  // A rapid breaks the feed run even when it turns out to have no length, so the pending pieces
  // are timed down to a standstill first.
  FlushMoveTime();
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = cm.current_position[k] - cm.move_start_point[k];
  const double length = Norm(d);
  if (!(length > 0)) return;
  r.length_rapid_moves += length;
  r.length_noncutting += length;
  const int axis = DominantAxis(d);
  // Only the axis with the longest travel is timed, with its own rapid rate and acceleration. A
  // move of 300 in X and 100 in Y is timed as 300 in X, while the booked length is the true
  // distance of about 316.2.
  const double t = MoveTimeTrapezoid(std::fabs(d[axis]), 0, MachineValue(MP_RAPID_X + axis) / 60.0, 0,
                                     MachineValue(MP_RAPID_ACCEL_X + axis));
  r.time_rapid_moves += t;
  r.time_noncutting += t;
  AddToolUseTime(t);
  r.tool_use_length[r.tool_use_count] += length;
}

void CountFeeds() {
  CheckResults& r = check_results;
  const double f = current_motion.feed_rate;
  // Skips zero, negative and NaN feeds, which would otherwise pull the minimum down or spoil it.
  if (!(f > 0)) return;
  if (f > r.feed_max) r.feed_max = f;
  if (f < RapidFeedrate() && f > r.cut_feed_max) r.cut_feed_max = f;
  if (f < r.feed_min) r.feed_min = f;
}

// Steps 7 to 16 for a counted motion.
void CountMotion() {
  CheckResults& r = check_results;
  const CurrentMotion& cm = current_motion;
  const NcModalState& m = nc_modal;
  // A dwell block ends here: it adds time but no codes, feeds or extremes. The flush comes first
  // because the machine stands still during the dwell.
  if (m.dwell_block) {
    FlushMoveTime();
    AddDwell(m.p_value);
    return;
  }
  // The range test protects the flag arrays; number 0 is not recorded.
  if (m.d_number >= 1 && m.d_number <= 999) r.d_code_used[m.d_number] = 1;
  if (m.h_number >= 1 && m.h_number <= 999) r.h_code_used[m.h_number] = 1;
  if (m.t_word >= 1 && IsToolSlot(m.t_word) && static_cast<size_t>(m.t_word) < tool_used_flags.size())
    tool_used_flags[static_cast<size_t>(m.t_word)] = 1;
  const double zero[3] = {0, 0, 0};
  switch (cm.motion_mode) {
    case MOTION_RAPID:
      CountRapid();
      break;
    case MOTION_LINE: {
      double d[3];
      for (int k = 0; k < 3; ++k) d[k] = cm.current_position[k] - cm.move_start_point[k];
      const double length = Norm(d);
      // A line passes its own vector as both start and end direction, which lets it join its
      // neighbours when the corner is flat enough.
      if (length > 0) AccumulateCuttingTime(length, d, d);
      break;
    }
    case MOTION_ARC_CW:
    case MOTION_ARC_CCW: {
      const int normal = m.plane_axes[1];
      const double h = cm.current_position[normal] - cm.move_start_point[normal];
      // A helix adds the travel along the plane's normal: an arc length of 40 with a rise of 30
      // gives 50.
      const double length = std::sqrt(h * h + cm.arc_length * cm.arc_length);
      // Zero directions make AccumulateCuttingTime treat the joint as a stop, both before the arc
      // and after it. The NURBS case below does the same.
      if (length > 0) AccumulateCuttingTime(length, zero, zero);
      break;
    }
    case MOTION_POINT_LIST: {
      // Without the hook the length is 0, so the curve adds no time, though its extremes are still
      // counted.
      const double length = program_check_hooks.nurbs_curve_length ? program_check_hooks.nurbs_curve_length() : 0.0;
      if (length > 0) AccumulateCuttingTime(length, zero, zero);
      break;
    }
    default:
      break;
  }
  if (cm.motion_mode != MOTION_RAPID) CountFeeds();
  // These cycles dwell at the bottom of the hole, so P is added only to a feed line that ends
  // lower in Z than it starts; the retract gets none.
  if (cm.motion_mode == MOTION_LINE &&
      (m.canned_cycle == 76 || m.canned_cycle == 82 || m.canned_cycle == 88 || m.canned_cycle == 89) &&
      cm.current_position[2] < cm.move_start_point[2] && std::isfinite(m.p_value)) {
    r.time_feed_moves += m.p_value;
    r.time_cutting += m.p_value;
    AddToolUseTime(m.p_value);
  }
  AddMotionExtremes();
}


}  // namespace

double MoveTimeTrapezoid(double length, double start, double peak, double end, double acceleration) {
  if (!std::isfinite(length) || length <= 0) return 0.0;
  auto speed = [](double v) { return std::isfinite(v) && v > 0 ? v : kStandstillSpeed; };
  start = speed(start);
  peak = speed(peak);
  end = speed(end);
  // A machine file may give an acceleration of 0: the move is then timed
  // at its peak speed instead of taking forever.
  if (!std::isfinite(acceleration) || acceleration <= 0) return length / peak;
  const double g = acceleration * kMmPerSecondSquaredPerG;
  const double ta = (peak - start) / g;
  const double da = (start + peak) * ta / 2.0;
  const double td = (peak - end) / g;
  const double dd = (peak + end) * td / 2.0;
  if (da + dd < length) return ta + td + (length - da - dd) / peak;
  // Too short to reach the peak: v is the speed at which the two ramps together cover the length,
  // from (v² - start²) / 2g + (v² - end²) / 2g = length.
  const double v = std::sqrt(start * start / 2.0 + end * end / 2.0 + g * length);
  const double t = (v - start) / g + (v - end) / g;
  return std::isfinite(t) && t > 0 ? t : length / peak;
}

// Times the collected run and books the result; speeds come in per minute and are divided by 60
// here. The accumulator's start and end points must already be those of the run, because the
// dominant axis is taken from their difference. Runs of several pieces, arcs and curves use the
// path length with the X acceleration.
void AccumulateMoveTime(int32_t motion_type, double length, double start, double peak, double end) {
  CheckResults& r = check_results;
  const MoveAccumulator& a = move_accumulator;
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = a.acc_end_point[k] - a.acc_start_point[k];
  double acceleration = MachineValue(MP_CUT_ACCEL_X);
  double timed_length = length;
  if (a.acc_piece_count == 1 && motion_type == MOTION_LINE && length > 0) {
    // A single straight piece is limited by its dominant axis.
    const int axis = DominantAxis(d);
    // Distance and speeds shrink by the same factor, so the cruising time is unchanged while the
    // axis's own acceleration applies. For a move of 30 and 40 at feed 1000 the scale is 0.8: 40
    // at 800 takes the same 3 s as 50 at 1000.
    const double scale = std::fabs(d[axis]) / length;
    timed_length = std::fabs(d[axis]);
    start *= scale;
    peak *= scale;
    end *= scale;
    acceleration = MachineValue(MP_CUT_ACCEL_X + axis);
  }
  const double peak_feed = peak;
  const double t = MoveTimeTrapezoid(timed_length, start / 60.0, peak / 60.0, end / 60.0, acceleration);
  r.time_feed_moves += t;
  if (RapidFeedrate() <= peak_feed)
    r.time_noncutting += t;
  else
    r.time_cutting += t;
  AddToolUseTime(t);
}

void ResetMoveAccumulator() { move_accumulator = MoveAccumulator(); }

// Adds one feed piece to the pending run, or closes that run and starts another. Pieces join when
// the corner is within smooth_angle and the feed is equal. A sharper corner ends the run at speed
// 0; a feed change alone ends it at the lower of the two feeds, and the next run starts at that
// speed.
void AccumulateCuttingTime(double length, const double start_dir[3], const double end_dir[3]) {
  MoveAccumulator& a = move_accumulator;
  const CurrentMotion& cm = current_motion;
  const NcModalState& m = nc_modal;
  double f = cm.feed_rate;
  // Rigid tapping ties the feed to the spindle, so F is not used: a tap_speed of 500 with a
  // tap_pitch of 1.25 gives 625.
  if (m.rigid_tap && (m.canned_cycle == 74 || m.canned_cycle == 84)) f = m.tap_speed * m.tap_pitch;
  bool merge = false;
  if (a.acc_length == 0) {
    for (int k = 0; k < 3; ++k) a.acc_start_point[k] = cm.move_start_point[k];
    a.acc_feed = f;
    // The first piece of a run goes through the same addition as a joining one.
    merge = true;
  } else {
    const double n1 = Norm(start_dir), n2 = Norm(a.acc_last_dir);
    bool stop = !(n1 > 0) || !(n2 > 0);
    if (!stop) {
      double c = (start_dir[0] * a.acc_last_dir[0] + start_dir[1] * a.acc_last_dir[1] +
                  start_dir[2] * a.acc_last_dir[2]) / (n1 * n2);
      // Rounding can push the cosine slightly past 1 or -1, where acos gives NaN. NaN fails the
      // comparison below, so a full reversal would pass as a smooth joint.
      c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
      stop = std::acos(c) * kDegreesPerRadian > static_cast<double>(controller_definition.smooth_angle);
    }
    if (stop) {
      // The old run ends where this piece starts; this has to be set before AccumulateMoveTime
      // reads it.
      for (int k = 0; k < 3; ++k) a.acc_end_point[k] = cm.move_start_point[k];
      AccumulateMoveTime(a.acc_motion, a.acc_length, a.acc_start_speed, a.acc_feed, 0);
      a.acc_start_speed = 0;
    } else if (a.acc_feed == f) {
      merge = true;
    } else {
      // From feed 1000 to 600, or from 600 to 1000, the joint is passed at 600.
      const double v = a.acc_feed < f ? a.acc_feed : f;
      for (int k = 0; k < 3; ++k) a.acc_end_point[k] = cm.move_start_point[k];
      AccumulateMoveTime(a.acc_motion, a.acc_length, a.acc_start_speed, a.acc_feed, v);
      a.acc_start_speed = v;
    }
    if (!merge) {
      // Has to run before the length and feed of the finished run are overwritten by the new
      // piece.
      BookRunLength();
      for (int k = 0; k < 3; ++k) a.acc_start_point[k] = cm.move_start_point[k];
      a.acc_length = length;
      a.acc_piece_count = 1;
      a.acc_feed = f;
    }
  }
  if (merge) {
    a.acc_length += length;
    a.acc_piece_count += 1;
  }
  for (int k = 0; k < 3; ++k) {
    a.acc_last_dir[k] = end_dir[k];
    a.acc_end_point[k] = cm.current_position[k];
  }
  // Holds the type of the latest piece. AccumulateMoveTime looks at it only for a run of one
  // piece, where it is that piece's type.
  a.acc_motion = cm.motion_mode;
}

// Closes the pending run with an end speed of 0. The reset empties the accumulator, so a further
// call without new pieces books nothing twice.
void FlushMoveTime() {
  const MoveAccumulator& a = move_accumulator;
  if (a.acc_length > 0) {
    AccumulateMoveTime(a.acc_motion, a.acc_length, a.acc_start_speed, a.acc_feed, 0);
    BookRunLength();
  }
  ResetMoveAccumulator();
}

void ResetCheckResults() {
  check_results = CheckResults();
  // These flags live outside CheckResults and so need their own clearing; they are zeroed in place
  // to keep their size.
  for (uint8_t& f : tool_used_flags) f = 0;
  for (uint8_t& f : nc_modal.g_code_used) f = 0;
  for (uint8_t& f : nc_modal.m_code_used) f = 0;
  check_results.tool_use_sequence[0] = current_tool_no;
}

int CheckCountedAnyMove() {
  const CheckResults& r = check_results;
  // The X limits are in order only after AddExtreme has taken a point, provided the fresh results
  // start with the minimum above the maximum.
  return r.check_min_all[0] <= r.check_max_all[0] ? 1 : 0;
}

// Returns whether the program opened, not whether it is free of errors; a caller has to look at
// nc_error_code as well. The results in check_results are complete only on return.
int CheckProgram(WindowId window) {
  NcProgramState& p = nc_program;
  // 1.
  check_in_progress = 1;
  if (controller_definition.run_from_memory) LoadNcProgram();
  const int32_t saved_tool = current_tool_no;
  const int32_t saved_changer_tool = initial_tool_no;
  if (settings.show_progress) BeginReadProgress(window, p.nc_file_path, "データチェック", "Check Data");
  // 2.
  ResetMoveAccumulator();
  ResetCheckResults();
  // 3.
  ResetInterpreter();
  int opened = 1;
  if (nc_reader_plugin.selected)
    OpenProgramWithReaderPlugin();
  else
    opened = OpenNcProgramFile();
  // Rapids are single motions here: the pass times them itself.
  executor_state.program_check_active = 1;
  // 4.
  while (opened && p.nc_end_state < 2) {
    // The call that reads the end of the program hands out no new motion:
    // what it leaves is the previous block's, whose dwell and position would
    // count twice. The parser resets the dwell flag of every block it reads,
    // which tells such a call apart.
    const int32_t state_before = p.nc_end_state;
    // A value the parser does not leave behind: if it is still there after the call, no block was
    // read.
    nc_modal.dwell_block = -1;
    ExecuteNextMotion();
    const bool parsed = nc_modal.dwell_block != -1;
    // CountMotion takes any nonzero flag as a dwell, so the marker must not stay.
    if (!parsed) nc_modal.dwell_block = 0;
    if (p.nc_error_code > 0) break;
    if (!parsed && state_before < 2 && p.nc_end_state == 2) break;
    // Taken before the tests that skip a call, so a block that sets S without moving counts too.
    if (static_cast<double>(nc_modal.s_word) > check_results.spindle_max) check_results.spindle_max = nc_modal.s_word;
    if (!p.eor_seen || current_motion.no_motion_this_call) continue;
    if (controller_definition.pre_read_depth != 0 && program_check_hooks.is_motion_deferred &&
        program_check_hooks.is_motion_deferred())
      continue;
    // Comes before CountMotion so that the motion handed out with the change is booked to the new
    // tool's use.
    if (nc_modal.next_tool_no != 0) CheckToolChange();
    // Steps 2, 4 and 5: mapped as the run maps.
    if (!MapMotionForRun()) continue;
    // The control points have to be rotated before CountMotion walks them for the extremes.
    if (current_motion.motion_mode == MOTION_POINT_LIST) RotatePointLists();
    if (settings.show_progress && p.program_depth == 0) UpdateReadProgress();
    for (int k = 0; k < 3; ++k) control_point[k] = current_motion.current_position[k];
    if (p.nc_error_code > 0) break;
    CountMotion();
  }
  executor_state.program_check_active = 0;
  // 5.
  if (opened && !p.eor_seen && p.nc_error_code == 0) p.nc_error_code = NC_ERROR_NO_START_CODE;
  if (nc_reader_plugin.selected && program_check_hooks.close_reader_plugin) program_check_hooks.close_reader_plugin();
  CloseNcProgramFile();
  ResetProgramLevels();
  // The pass leaves the tool selection as it found it, except when the reader plug-in has supplied
  // the tool, which then stays.
  if (!current_tool_profile.plugin_tool_active) {
    current_tool_no = saved_tool;
    initial_tool_no = saved_changer_tool;
    SelectTool(current_tool_no, 0, grid_pitch);
  }
  // The last feed run is still pending after the loop; without this its time and length would be
  // missing. Restoring the tool beforehand does no harm, since booking goes by tool_use_count.
  FlushMoveTime();
  if (program_check_hooks.free_nurbs_buffers) program_check_hooks.free_nurbs_buffers();
  check_results.check_line_count = p.read_line_no;
  if (settings.show_progress) EndReadProgress();
  CloseAlarmLog();
  check_in_progress = 0;
  return opened;
}

// Lists the numbers from `from` to `to` inclusive whose flag is exactly 1, so flags at 1 and 12
// give "01,12". The range is cut to the array, so `to` may lie beyond its end.
std::string FormatCodeList(int32_t from, int32_t to, const uint8_t* flags, size_t count) {
  std::string s;
  for (int32_t i = from < 0 ? 0 : from; i <= to && static_cast<size_t>(i) < count; ++i) {
    if (flags[i] != 1) continue;
    if (!s.empty()) s += ",";
    s += FormatC("%02d", i);
  }
  return s.empty() ? std::string("None") : s;
}

std::string FormatCheckResults() {
  const CheckResults& r = check_results;
  std::string s;
  auto box = [&](const char* name, const double v[3]) { s += FormatC("%s %.4f %.4f %.4f\n", name, v[0], v[1], v[2]); };
  box("max_all", r.check_max_all);
  box("min_all", r.check_min_all);
  box("max_cut", r.check_max_cut);
  box("min_cut", r.check_min_cut);
  s += FormatC("time rapid %.4f feed %.4f noncutting %.4f cutting %.4f\n", r.time_rapid_moves, r.time_feed_moves,
               r.time_noncutting, r.time_cutting);
  s += FormatC("length rapid %.4f feed %.4f noncutting %.4f cutting %.4f\n", r.length_rapid_moves,
               r.length_feed_moves, r.length_noncutting, r.length_cutting);
  s += FormatC("feed min %.1f max %.1f cut_max %.1f spindle_max %.0f\n", r.feed_min, r.feed_max, r.cut_feed_max,
               r.spindle_max);
  s += FormatC("lines %d\n", r.check_line_count);
  s += "D " + FormatCodeList(1, 999, r.d_code_used, sizeof r.d_code_used) + "\n";
  s += "H " + FormatCodeList(1, 999, r.h_code_used, sizeof r.h_code_used) + "\n";
  s += "T " + FormatCodeList(1, tool_table_capacity, tool_used_flags.data(), tool_used_flags.size()) + "\n";
  // The G and M flags belong to nc_modal, so this text has to be made before they are cleared for
  // another pass.
  s += "G " + FormatCodeList(0, 199, nc_modal.g_code_used, sizeof nc_modal.g_code_used) + "\n";
  s += "M " + FormatCodeList(0, 199, nc_modal.m_code_used, sizeof nc_modal.m_code_used) + "\n";
  // Uses count from 1, and the matching tool number sits one index lower.
  for (int32_t i = 1; i <= r.tool_use_count; ++i)
    s += FormatC("use %d T%d time %.4f length %.4f cut %.4f\n", i, r.tool_use_sequence[i - 1], r.tool_use_time[i],
                 r.tool_use_length[i], r.tool_use_cut_length[i]);
  return s;
}
