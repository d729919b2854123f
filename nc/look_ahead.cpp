// Look-ahead under PRE READ. See look_ahead.h.
#include "nc/look_ahead.h"

#include <cstring>

#include "common/vector_math.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "nc/block_reader.h"
#include "nc/cutter_comp.h"
#include "nc/motion_executor.h"
#include "nc/nc_parser.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"

ReadAheadRing read_ahead_ring;
SplitQueue split_queue;
PendingCornerMove pending_corner_move;
int32_t release_held_moves = 0;
int32_t last_block_moved = 0;

namespace {

// Blocks without a plane move held since the last element in the plane.
int32_t held_blocks = 0;
// A held tool-axis move was handed out before the first element was
// released: the next block is parsed from the start element again.
int32_t start_move_handed_out = 0;
// G40 (ONLY G40 OFFSET) was read in a block without a plane move right after
// the start element: the next plane move is the cancel element.
int32_t start_cancel_pending = 0;
// G40 came before any element in the plane while tool-axis moves were held:
// they run first, as programmed, then this block (`cancel_block`).
int32_t cancel_block_due = 0;
MotionSnapshot cancel_block;
// The program ended while compensation held an element: it is handed out
// (after the corner moves before it) before the end.
int32_t release_at_end = 0;
// After a G40 without a plane move ended compensation (state 4): the last
// programmed point in the plane, for the next block that moves in it.
int32_t cancel_plane_due = 0;
double cancel_plane_point[2] = {0, 0};

bool IsArc(int type) { return type == MOTION_ARC_CW || type == MOTION_ARC_CCW; }
int Axis0() { return nc_modal.plane_axis0; }
int Axis1() { return nc_modal.plane_axes[0]; }
int AxisT() { return ToolAxisOfPlane(); }

void EmptyRing() {
  read_ahead_ring.count = 0;
  read_ahead_ring.read_position = 0;
  read_ahead_ring.replaying = 0;
}

bool QueueEmpty(const MotionQueue& q) { return q.index >= static_cast<int32_t>(q.entries.size()); }

void EditorStep(int32_t line) {
  if (run_mode > RUN_IDLE && nc_source_hooks.editor_following && nc_source_hooks.editor_following() &&
      nc_source_hooks.step_editor_line)
    nc_source_hooks.step_editor_line(line);
}

// One more block without a plane move; past the limit the program stops
// with NC error 7 instead of overrunning the ring and the vertical queue.
bool CountHeldBlock() {
  if (++held_blocks > COMP_HELD_BLOCKS_MAX) {
    nc_program.nc_error_code = NC_ERROR_OTHER;
    return false;
  }
  return true;
}

void HoldToolAxisMove() {
  const CurrentMotion& cm = current_motion;
  MotionQueue& v = executor_state.vertical_queue;
  if (QueueEmpty(v)) {
    v.entries.clear();
    v.index = 0;
  }
  QueuedMotion q;
  q.type = IsArc(cm.motion_mode) ? MOTION_LINE : cm.motion_mode;
  CopyPoint(cm.block_end_point, q.point);
  q.line_no = nc_program.read_line_no;
  v.entries.push_back(q);
}

bool ToolAxisOnlyBlock() {
  const CurrentMotion& cm = current_motion;
  return (!IsArc(cm.motion_mode) || cm.arc_length == 0) && MotionMovesToolAxis();
}

// Tool-axis level of the corner moves while held moves wait.
void HeldLevel(double* p) {
  const MotionQueue& v = executor_state.vertical_queue;
  if (!QueueEmpty(v)) p[AxisT()] = v.entries.back().point[AxisT()];
}

void ReleasedOrSplit() {
  if (split_queue.active_count == 0) RestoreMotionPrev();
  else PopSplitMotion();
}

void MarkArc() {
  if (IsArc(current_motion.motion_mode)) nc_modal.arc_seen = 1;
}

void StartReplay() {
  read_ahead_ring.read_position = 1;
  read_ahead_ring.replaying = 1;
}

// G40 (or an end) before any element in the plane: nothing is offset and
// the blocks run as programmed, the held tool-axis moves first.
void CancelBeforeStart() {
  CurrentMotion& cm = current_motion;
  const MotionQueue& v = executor_state.vertical_queue;
  EmptyRing();
  release_held_moves = 1;
  cm.motion_line_no = CurrentSourceLine();
  if (QueueEmpty(v)) return;  // the block is the motion, as parsed
  MotionToSnapshot(&cancel_block);
  cancel_block_due = cm.axis_moved ? 1 : 0;
  // The held moves start where the tool stands, before this block.
  CopyPoint(cm.block_start_point, cm.block_end_point);
  cm.axis_moved = 0;
}

// The end of the program was met while compensation holds something.
void NoteEndWhileHeld() {
  NcModalState& m = nc_modal;
  if (nc_program.nc_end_state == 0) return;
  if (m.comp_state == 1) {
    m.comp_state = 0;
    CancelBeforeStart();
  } else if (m.comp_state == 2 || m.comp_state == 3) {
    release_at_end = 1;
  }
}

// The call after the end was met: the corner moves computed last, then the
// element held (the offset as built, with no corner after it), then the
// held tool-axis moves read after it; then the end.
void ReleaseAtEnd() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  SplitQueue& q = split_queue;
  release_at_end = 0;
  if (q.pending_count > 0) ActivateSplitQueue();
  if (q.active_count == 0) HandOutLastOffsetElement();
  else PopSplitMotion();
  if (IsArc(cm.motion_mode)) m.arc_seen = 1;
  cm.axis_moved = 1;
  m.comp_state = 4;
  release_held_moves = 1;
  EmptyRing();
}

void OutsideCorner() {
  NcModalState& m = nc_modal;
  SplitQueue& q = split_queue;
  const double r = m.cutter_comp_radius;
  const int direction = r > 0 ? MOTION_ARC_CW : MOTION_ARC_CCW;
  const double rho = r > 0 ? r : -r;
  const double* next_start = snapshot_offset_current.start_point;
  // The corner starts where the element before it ends.
  double from[3];
  CopyPoint(snapshot_offset_previous.end_point, from);
  HeldLevel(from);
  if (m.corner_arc) {
    q.pending_count = 1;
    q.pending[0].type = direction;
    CopyPoint(next_start, q.pending[0].point);
    HeldLevel(q.pending[0].point);
    CopyPoint(from, q.pending[0].start);
    CopyPoint(snapshot_previous.end_point, q.pending[0].centre);
    m.corner_arc = 0;
  } else {
    double points[SPLIT_HALF_MAX][3];
    int32_t count = 0;
    ArcToTangentPolyline(direction, snapshot_offset_previous.end_point, next_start, snapshot_previous.end_point, rho,
                         Axis0(), Axis1(), &count, points);
    int32_t first = 0;
    // The first point goes out alone before the next block is read, unless
    // tool-axis moves are held at this corner: they come due in the replay
    // after the element, and a corner point at their level before them
    // would plunge on the diagonal (and dip with several levels). All the
    // points then follow them, as without PRE READ.
    if (count > 1 && QueueEmpty(executor_state.vertical_queue)) {
      pending_corner_move.flag = 1;
      pending_corner_move.type = MOTION_LINE;
      CopyPoint(points[0], pending_corner_move.point);
      HeldLevel(pending_corner_move.point);
      CopyPoint(pending_corner_move.point, from);
      first = 1;
    }
    q.pending_count = 0;
    for (int32_t i = first; i < count; ++i) {
      SplitEntry& e = q.pending[q.pending_count++];
      e.type = MOTION_LINE;
      CopyPoint(points[i], e.point);
      HeldLevel(e.point);
      CopyPoint(from, e.start);
      CopyPoint(e.point, from);
    }
  }
  ReleasedOrSplit();
}

void InsideCorner() {
  SplitQueue& q = split_queue;
  RestoreMotionPrev();
  int gap_move = 0;
  if (!TrimInsideCorner(&gap_move) && gap_move) {
    q.pending_count = 1;
    q.pending[0].type = MOTION_LINE;
    CopyPoint(snapshot_offset_current.start_point, q.pending[0].point);
    CopyPoint(current_motion.block_end_point, q.pending[0].start);
  }
  if (q.active_count > 0) {
    SaveMotionSnapshotPrev();
    PopSplitMotion();
  }
}

// ONLY G40 RESET: the cancel element is built from the block just parsed and
// the element before it is handed out. Corner moves still pending from the
// corner before that element are handed out first, as under OFFSET.
void ScheduleResetCancel() {
  OffsetMotionByRadius(2);
  PushMotionSnapshot();
  if (split_queue.pending_count > 0) ActivateSplitQueue();
  ReleasedOrSplit();
  MarkArc();
  current_motion.axis_moved = 1;
  nc_modal.comp_state = 5;
}

void State2() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  if (start_move_handed_out) {
    RestoreMotionCurrent();
    start_move_handed_out = 0;
  }
  ParseCompensatedBlock();
  // The parser ends compensation at once on a G40 read here (state 0); the
  // start element and the cancel are still due, as without PRE READ.
  const bool cancel = m.comp_state == 0 || start_cancel_pending;
  const bool reset_cancel = cancel && controller_definition.only_g40_mode == 2;
  if (!MotionMovesInPlane()) {
    // Under ONLY G40 RESET the block's own tool-axis move is part of its
    // cancel element, not held.
    if (ToolAxisOnlyBlock() && !reset_cancel) {
      release_held_moves = 0;
      HoldToolAxisMove();
    }
    if (cancel && controller_definition.only_g40_mode == 2) {
      // ONLY G40 RESET: the start element runs as its offset was built, then
      // the cancel element from its end to the programmed end point (after
      // the tool-axis moves held between them), as without PRE READ.
      start_cancel_pending = 0;
      OffsetMotionByRadius(2);
      PushMotionSnapshot();
      RestoreMotionPrev();
      MarkArc();
      m.comp_state = 5;
      cm.axis_moved = 1;
      release_held_moves = 1;
    } else if (cancel) {
      start_cancel_pending = 1;
      m.comp_state = 2;
    }
    if (CountHeldBlock()) PushReadAheadLine();
    return;
  }
  release_held_moves = 1;
  held_blocks = 0;
  if (cancel) {
    // The start element runs to where the cancel element begins.
    start_cancel_pending = 0;
    ReleaseStartElement(2);
    m.comp_state = 5;
    StartReplay();
    if (read_ahead_ring.count > 0) EditorStep(read_ahead_ring.line_numbers[0]);
    cm.axis_moved = 1;
    PushReadAheadLine();
    return;
  }
  ReleaseStartElement(1);
  m.comp_state = 3;
  last_block_moved = 1;
  StartReplay();
  if (read_ahead_ring.count > 0) EditorStep(read_ahead_ring.line_numbers[0]);
  cm.axis_moved = 1;
  PushReadAheadLine();
}

void State3() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  SplitQueue& q = split_queue;
  if (last_block_moved) RestoreMotionCurrent();
  const int local_shift = ParseCompensatedBlock();
  if (!MotionMovesInPlane()) {
    if (ToolAxisOnlyBlock() && !(m.comp_state == 4 && controller_definition.only_g40_mode == 2)) {
      release_held_moves = 0;
      HoldToolAxisMove();
    }
    if (m.comp_state == 4 && controller_definition.only_g40_mode == 2) {
      // ONLY G40 RESET: as without PRE READ, the cancel element runs from the
      // last offset end back to the programmed end point.
      ScheduleResetCancel();
      release_held_moves = 1;
    } else if (m.comp_state == 4) {
      // G40 without movement: the element read last ends compensation.
      if (q.pending_count > 0) ActivateSplitQueue();
      if (q.active_count == 0) HandOutLastOffsetElement();
      else PopSplitMotion();
      MarkArc();
      cm.axis_moved = 1;
      StartReplay();
      release_held_moves = 1;
    }
    last_block_moved = 0;
    if (CountHeldBlock()) PushReadAheadLine();
    return;
  }
  last_block_moved = 1;
  held_blocks = 0;
  const bool cancel = m.comp_state == 4;
  if (local_shift) {
    // G52: the element before it runs to its own offset end in the old work
    // offset; the G52 block is the next element, offset as it stands. No
    // corner, no ring entry. The corner moves computed before that element
    // come first, and so do the tool-axis moves held before the G52, as
    // without PRE READ (left pending or held they would follow the G52
    // element, in the wrong place and order).
    OffsetMotionByRadius(cancel ? 2 : 1);
    PushMotionSnapshot();
    if (q.pending_count > 0) ActivateSplitQueue();
    ReleasedOrSplit();
    MarkArc();
    cm.axis_moved = 1;
    release_held_moves = 1;
    // With G40 in the G52 block its offset is the cancel element, due next
    // (state 4 would end compensation without handing it out).
    if (cancel) m.comp_state = 5;
    return;
  }
  release_held_moves = 1;
  if (cancel && controller_definition.only_g40_mode == 2) {
    ScheduleResetCancel();
    return;
  }
  OffsetMotionByRadius(cancel ? 2 : 1);
  PushMotionSnapshot();
  if (cancel) {
    if (q.pending_count > 0) ActivateSplitQueue();
    ReleasedOrSplit();
    m.comp_state = 5;
  } else {
    const int outside = TestCornerSide();
    if (q.pending_count > 0) ActivateSplitQueue();
    if (outside) OutsideCorner();
    else InsideCorner();
  }
  MarkArc();
  cm.axis_moved = 1;
  StartReplay();
  PushReadAheadLine();
}

// Step 6: a held tool-axis move comes due when the replay reaches its line.
void HandOutHeldMove() {
  CurrentMotion& cm = current_motion;
  MotionQueue& v = executor_state.vertical_queue;
  ReadAheadRing& ring = read_ahead_ring;
  const QueuedMotion e = v.entries[static_cast<size_t>(v.index)];
  const int32_t ring_line = ring.count > 0 ? ring.line_numbers[static_cast<size_t>(ring.read_position)] : e.line_no;
  if (e.line_no == ring_line) {
    cm.axis_moved = 1;
    cm.motion_line_no = e.line_no;
    cm.comp_motion_flag = 1;
    cm.motion_mode = e.type;
    CopyPoint(cm.block_end_point, cm.block_start_point);
    if (nc_modal.comp_state <= 2) {
      // Before the first element is released the tool stands where the
      // held block was programmed.
      CopyPoint(e.point, cm.block_end_point);
      start_move_handed_out = 1;
    } else {
      cm.block_end_point[AxisT()] = e.point[AxisT()];
    }
    v.index++;
  } else {
    // Nothing due at this line: a replay step without a motion (the
    // previous motion is not handed out again).
    cm.axis_moved = 0;
  }
  AdvanceReadAheadRing();
  run_in_progress = 0;
}

bool LookAheadPending() {
  const SplitQueue& q = split_queue;
  return q.active_count > 0 || q.split_position == -1 || pending_corner_move.flag || cancel_block_due ||
         release_at_end || !QueueEmpty(executor_state.vertical_queue);
}

int RingCount() { return read_ahead_ring.count; }
int RingReadPosition() { return read_ahead_ring.read_position; }
int RingReplaying() { return read_ahead_ring.replaying; }
const char* RingTextAtReadPosition() {
  const ReadAheadRing& r = read_ahead_ring;
  if (r.count <= 0) return nullptr;
  return r.texts[static_cast<size_t>(r.read_position)].c_str();
}

int LookAheadMotionsHeld() {
  const ExecutorState& x = executor_state;
  if (!QueueEmpty(x.motion_queue) || !QueueEmpty(x.vertical_queue) || x.cycle_holes_left > 0) return 1;
  if (CompensationHoldsMotion()) return 1;
  return (controller_definition.pre_read_depth > 0 && LookAheadPending()) ? 1 : 0;
}

// A block's words are read: the first plane move after a G40 without one
// ends where its programmed point is (the axes it leaves out at their last
// programmed values).
void CompleteBlockAfterCancel() {
  if (!cancel_plane_due || controller_definition.pre_read_depth == 0) return;
  CurrentMotion& cm = current_motion;
  if (nc_modal.comp_state != 0 || IsArc(cm.motion_mode)) {
    cancel_plane_due = 0;
    return;
  }
  const int a[2] = {Axis0(), Axis1()};
  const bool moves = cm.block_start_point[a[0]] != cm.block_end_point[a[0]] ||
                     cm.block_start_point[a[1]] != cm.block_end_point[a[1]];
  if (!moves) return;
  for (int k = 0; k < 2; ++k)
    if (cm.block_end_point[a[k]] == cm.block_start_point[a[k]]) cm.block_end_point[a[k]] = cancel_plane_point[k];
  cancel_plane_due = 0;
}

void ResetCompensationState() {
  ResetCutterComp();
  ResetLookAhead();
  nc_source_hooks.motions_held = LookAheadMotionsHeld;
}

}  // namespace

// ------------------------------------------------------------------ ring and split queue

void PushReadAheadLine() {
  ReadAheadRing& r = read_ahead_ring;
  if (r.line_numbers.empty()) {
    r.line_numbers.assign(READ_AHEAD_RING_MAX, 0);
    r.texts.assign(READ_AHEAD_RING_MAX, std::string());
  }
  if (r.count >= READ_AHEAD_RING_MAX) {
    nc_program.nc_error_code = NC_ERROR_OTHER;
    return;
  }
  r.line_numbers[static_cast<size_t>(r.count)] = nc_program.read_line_no;
  r.texts[static_cast<size_t>(r.count)] = nc_program.nc_line_buffer;
  r.count++;
}

void AdvanceReadAheadRing() {
  ReadAheadRing& r = read_ahead_ring;
  if (r.count == 0) return;
  if (r.count == 1) {
    r.replaying = 0;
    r.read_position = 0;
  } else {
    r.read_position++;
    if (r.read_position >= r.count) {
      const size_t last = static_cast<size_t>(r.count - 1);
      r.line_numbers[0] = r.line_numbers[last];
      r.texts[0] = r.texts[last];
      r.count = 1;
      r.read_position = 0;
      r.replaying = 0;
    }
  }
  if (r.read_position > 0) EditorStep(r.line_numbers[static_cast<size_t>(r.read_position)]);
}

void ActivateSplitQueue() {
  SplitQueue& q = split_queue;
  q.active_count = q.pending_count;
  for (int32_t i = 0; i < q.pending_count; ++i) q.active[i] = q.pending[i];
  q.split_position = 0;
  q.pending_count = 0;
}

void PopSplitMotion() {
  CurrentMotion& cm = current_motion;
  SplitQueue& q = split_queue;
  const int32_t k = q.split_position < 0 ? 0 : q.split_position;
  const SplitEntry e = q.active[k];
  cm.motion_line_no = snapshot_previous.line_no;
  cm.motion_mode = e.type;
  cm.comp_motion_flag = 1;
  cm.feed_rate = nc_modal.modal_feed;
  cm.axis_moved = 1;
  // The entry's own start: in the call that reads the next block,
  // current_motion holds that block, not the move before the corner.
  CopyPoint(e.start, cm.block_start_point);
  CopyPoint(e.point, cm.block_end_point);
  q.split_position = k + 1;
  if (IsArc(e.type)) {
    CopyPoint(e.centre, cm.arc_centre);
    ComputeArcSweepFromCentre(e.type);
    nc_modal.arc_seen = 1;
  }
  if (q.split_position >= q.active_count) {
    q.active_count = 0;
    q.split_position = -1;
  }
}

int IsNextMotionQueued() {
  const int32_t s = nc_modal.comp_state;
  // After a cancel before the first element, held moves and the cancel
  // block are still to come in state 0.
  if (s == 0) return LookAheadPending() ? 1 : 0;
  if (s == 1 || s == 2) return 1;
  if (s == 3 && !read_ahead_ring.replaying) return 1;
  const SplitQueue& q = split_queue;
  return (q.active_count > 0 || q.split_position == -1 || pending_corner_move.flag) ? 1 : 0;
}

int IsMotionDeferred() {
  const int32_t s = nc_modal.comp_state;
  MotionQueue& v = executor_state.vertical_queue;
  if (s != 2 && s != 3) {
    // Held moves handed out in these states (after a cancel before the
    // first element, or at the end) leave no index behind that would make
    // the next start element look already released.
    if (QueueEmpty(v)) {
      v.entries.clear();
      v.index = 0;
    }
    return s == 1 ? 1 : 0;
  }
  const int32_t i = v.index;
  // The held move handed out last exists only once one has been handed out.
  const int32_t last_line = i > 0 ? v.entries[static_cast<size_t>(i - 1)].line_no : 0;
  const int32_t line = current_motion.motion_line_no;
  if (i == 0 || line < last_line) {
    if (s == 2) return 1;
    if (!last_block_moved) return 1;
    if (!read_ahead_ring.replaying) return 0;
    if (read_ahead_ring.read_position < 2) return 0;
    return 1;
  }
  if (QueueEmpty(v)) {
    v.entries.clear();
    v.index = 0;
  }
  return 0;
}

void LookAheadStartTest(int switching_block) {
  NcModalState& m = nc_modal;
  if (!MotionMovesInPlane()) {
    if (ToolAxisOnlyBlock()) {
      HoldToolAxisMove();
      // The switching block clears the flag as well, so a move held there
      // waits for its line like any other.
      release_held_moves = 0;
    }
    if (CountHeldBlock()) PushReadAheadLine();
    return;
  }
  m.comp_state = 2;
  held_blocks = 0;
  OffsetMotionByRadius(0);
  PushMotionSnapshot();
  if (!switching_block) release_held_moves = 1;
  PushReadAheadLine();
}

void ResetLookAhead() {
  EmptyRing();
  split_queue = SplitQueue();
  pending_corner_move = PendingCornerMove();
  release_held_moves = 0;
  last_block_moved = 0;
  held_blocks = 0;
  start_move_handed_out = 0;
  start_cancel_pending = 0;
  cancel_block_due = 0;
  release_at_end = 0;
  cancel_plane_due = 0;
}

// ------------------------------------------------------------------ the traced call

namespace {

// The traced call; returns 1 when it handed the call to the plain executor.
int TracedCall() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  SplitQueue& q = split_queue;
  if (m.comp_state == 0 && !LookAheadPending()) {
    // Nothing of compensation is held: the plain call (rapid model, canned
    // cycles, reference returns, and the start test when G41/G42 is read).
    ExecuteNextMotionUntraced();
    return 1;
  }
  BeginMotionCall();
  if (ExecutorRapidPending()) {
    ExecuteNextMotionUntraced();
    return 1;
  }
  if (q.active_count > 0) {
    PopSplitMotion();
    run_in_progress = 0;
    return 0;
  }
  if (q.split_position == -1) {
    cm.axis_moved = 1;
    if (m.comp_state == 4) HandOutLastOffsetElement();
    else RestoreMotionPrev();
    MarkArc();
    q.split_position = 0;
    run_in_progress = 0;
    return 0;
  }
  if (pending_corner_move.flag) {
    CopyPoint(cm.block_end_point, cm.block_start_point);
    cm.motion_line_no = snapshot_previous.line_no;
    cm.motion_mode = pending_corner_move.type;
    CopyPoint(pending_corner_move.point, cm.block_end_point);
    cm.feed_rate = m.modal_feed;
    cm.axis_moved = 1;
    cm.comp_motion_flag = 1;
    pending_corner_move.flag = 0;
    run_in_progress = 0;
    return 0;
  }
  // The end may also have been met by the run loop's read for its stop
  // test, outside this call.
  if (nc_program.nc_end_state == 1 && m.comp_state >= 1 && m.comp_state <= 3) NoteEndWhileHeld();
  if (release_at_end) {
    ReleaseAtEnd();
    return 0;
  }
  if (!QueueEmpty(executor_state.vertical_queue) && (release_held_moves || m.comp_state == 0)) {
    HandOutHeldMove();
    return 0;
  }
  if (cancel_block_due) {
    SnapshotToMotion(cancel_block);
    cm.axis_moved = 1;
    cancel_block_due = 0;
    run_in_progress = 0;
    return 0;
  }
  if (m.comp_state == 0) {
    ExecuteNextMotionUntraced();
    return 1;
  }
  if (nc_program.nc_end_state == 1) {
    nc_program.nc_end_state = 2;
    return 0;
  }
  if (m.comp_state != 5 && !ReadNextBlock()) {
    NoteEndWhileHeld();
    return 0;
  }
  ReadAheadRing& ring = read_ahead_ring;
  if (ring.replaying && ring.read_position <= ring.count - 1) {
    AdvanceReadAheadRing();
    if (ring.replaying) return 0;
  }
  if (m.comp_state != 5) {
    const int held = (!QueueEmpty(executor_state.motion_queue) || ring.count > 0) ? 1 : 0;
    if (ApplyTapeStartRule(held, 1) != EOR_PARSE) {
      NoteEndWhileHeld();
      return 0;
    }
  }
  switch (m.comp_state) {
    case 1:
      ParseCompensatedBlock();
      if (m.comp_state == 1) LookAheadStartTest(0);
      else if (m.comp_state == 0) CancelBeforeStart();
      NoteEndWhileHeld();
      break;
    case 2:
      State2();
      NoteEndWhileHeld();
      break;
    case 3:
      State3();
      NoteEndWhileHeld();
      break;
    case 4:
      EmptyRing();
      m.comp_state = 0;
      run_in_progress = 0;
      // The tool stands at the offset end. The next block that moves in the
      // plane takes the last programmed point for a plane axis it leaves
      // out, as the cancel element does without PRE READ (else the offset
      // would stay on that axis); blocks before it (a Z-only move) stay
      // where the tool is.
      cancel_plane_due = 1;
      cancel_plane_point[0] = snapshot_current.end_point[Axis0()];
      cancel_plane_point[1] = snapshot_current.end_point[Axis1()];
      break;
    case 5:
      snapshot_offset = snapshot_offset_current;
      RestoreMotionOffset();
      cm.motion_line_no = snapshot_current.line_no;
      cm.axis_moved = MotionMovesInPlane() || MotionMovesToolAxis() ? 1 : 0;
      MarkArc();
      run_in_progress = 0;
      EmptyRing();
      m.comp_state = 0;
      break;
    default:
      m.comp_state = 0;
      break;
  }
  return 0;
}

}  // namespace

void ExecuteNextMotionTraced() {
  // A call of the look-ahead that hands out no motion leaves in
  // current_motion the block it read ahead, in programmed (not offset)
  // coordinates; mapped, it would move the tool there and the next motion
  // would be cut from that point. Such a call is marked as one without a
  // motion, so the run loops do not map it.
  if (!TracedCall() && !current_motion.axis_moved) current_motion.no_motion_this_call = 1;
  // A G52 waits until the element before it (and the corner moves before
  // that) has been handed out; the next call then changes the coordinates.
  const SplitQueue& q = split_queue;
  if (executor_state.g52_pending == G52_RELEASED && q.active_count == 0 && q.split_position != -1)
    executor_state.g52_pending = G52_SWITCH_DUE;
}

void InstallLookAheadHooks() {
  executor_hooks.execute_traced = ExecuteNextMotionTraced;
  executor_hooks.compensation_reset = ResetCompensationState;
  nc_parser_hooks.words_read = CompleteBlockAfterCancel;
  nc_source_hooks.ring_count = RingCount;
  nc_source_hooks.ring_read_position = RingReadPosition;
  nc_source_hooks.ring_replaying = RingReplaying;
  nc_source_hooks.ring_text_at_read_position = RingTextAtReadPosition;
  nc_source_hooks.advance_ring = AdvanceReadAheadRing;
  nc_source_hooks.motions_held = LookAheadMotionsHeld;
}
