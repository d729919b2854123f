// The motion executor: one motion per call into current_motion (rapid, line,
// arc, point list), from the rapid, vertical and motion queues or from the
// next block; the interpreter reset; canned-cycle expansion; the rapid-path
// model; the motion snapshots that cutter compensation works on.
#pragma once

#include <cstdint>
#include <vector>

// NC error codes left in nc_program.nc_error_code (the alarm is code + 100).
enum NcErrorCode : int32_t {
  NC_ERROR_NONE = 0,
  NC_ERROR_ARC_RADIUS = 1,     // start and end radius differ by R-TOLERANCE or more
  NC_ERROR_ZERO_FEED = 2,      // CHECK F0: a cutting move with zero feed
  NC_ERROR_NO_START_CODE = 3,  // the program ended without the tape-start line
  NC_ERROR_CHARACTER = 4,      // a character outside the CHECK CHAR list
  NC_ERROR_DECIMAL_POINT = 5,  // a second decimal point in one word
  NC_ERROR_REVERSE_ARC = 6,    // CHECK REVERSE ARC
  NC_ERROR_OTHER = 7,
  // 8 is the NURBS limit (nc/nurbs.h).
  NC_ERROR_COORDINATE_RANGE = 9,  // a coordinate word beyond what an int32 count of increments holds
  NC_ERROR_NURBS_OPEN = 10,       // the program ended inside a NURBS block
  NC_ERROR_NURBS_UNDER_COMP = 11, // a NURBS block while cutter compensation is on
};

struct QueuedMotion {
  int32_t type = 0;  // MotionType
  double point[3] = {0, 0, 0};
  int32_t line_no = 0;  // vertical queue under PRE READ
};

constexpr int32_t MOTION_QUEUE_MAX = 1000;
constexpr int32_t VERTICAL_QUEUE_MAX = 10;
// A peck loop stops once the queue holds more than this many entries.
constexpr int32_t PECK_QUEUE_LIMIT = 995;

struct MotionQueue {
  std::vector<QueuedMotion> entries;  // never more than MOTION_QUEUE_MAX
  int32_t index = 0;
  double arc_centre[3] = {0, 0, 0};
  int32_t overflowed = 0;
};

struct ExecutorState {
  MotionQueue rapid_queue;      // planned rapid points (ASYNC1, UNKNOWN)
  int32_t rapid_on_demand = 0;  // ASYNC2: points computed per step
  int32_t rapid_steps = 0;
  int32_t rapid_step = 0;
  double rapid_start[3] = {0, 0, 0};
  double rapid_end[3] = {0, 0, 0};
  MotionQueue vertical_queue;  // tool-axis moves held by compensation
  MotionQueue motion_queue;    // canned-cycle steps and compensation corners
  // The reference-return stage is the global ref_return_stage (types_nc.h):
  // 0 none, 1 intermediate handed out, 2 reference point handed out.
  // Holes of an incremental canned cycle with K repeats not yet expanded:
  // they are expanded one at a time as the queue empties.
  int32_t cycle_holes_left = 0;
  double cycle_hole[3] = {0, 0, 0};
  double cycle_step[3] = {0, 0, 0};
  // A G52 read while compensation holds motions programmed before it
  // (G52_NONE, G52_HELD, G52_RELEASED, G52_SWITCH_DUE; see
  // SwitchToLocalCoordinatesIfDue).
  int32_t g52_pending = 0;
  int32_t program_check_active = 0;  // the whole-program check is running
};
extern ExecutorState executor_state;

// Hooks that the compensation and look-ahead modules fill. With them empty
// compensation passes motions through unchanged.
struct ExecutorHooks {
  void (*execute_traced)() = nullptr;     // PRE READ: does the whole call
  void (*compensation_start)() = nullptr; // this block turned compensation on
  void (*compensation_step)() = nullptr;  // compensation active
  // The program ended at the block read while compensation holds an
  // element: hands it out (returns 1) so that the end loses no motion.
  int (*compensation_end)() = nullptr;
  void (*compensation_reset)() = nullptr; // end of ResetInterpreter: compensation and look-ahead state
  // A reader plug-in element of kind 1000 + n is a tool change to tool n.
  void (*plugin_tool_change)(int tool) = nullptr;
};
extern ExecutorHooks executor_hooks;

void ExecuteNextMotion();
// The call without the PRE READ variant (which hands the calls it does not
// trace to it).
void ExecuteNextMotionUntraced();
// The per-call resets at the start of every call.
void BeginMotionCall();
int ExecutorRapidPending();
// 1 when the next call hands out a motion without reading a block: a planned
// rapid, a queued or pending canned-cycle or compensation motion, the second
// leg of a reference return, or the end reached while motions were held.
int ExecutorHasPendingMotion();

// G52 (FANUC family). ApplyLocalShiftToBlock: the block just parsed was a
// G52 and nothing programmed before it is still due: start, end, the mapped
// position and the control point move by previous_work_offset -
// new_work_offset, so the tool stays where it is on the machine.
//
// Under compensation the element before the G52 is still held. It is handed
// out in the old work offset (the compensation module restores work_offset
// and sets G52_HELD; G52_RELEASED once the element is restored for handing
// out); once it and the corner moves before it are out, G52_SWITCH_DUE makes
// the next call first move the position into the new coordinates and put the
// new work offset in force.
enum : int32_t { G52_NONE = 0, G52_HELD = 1, G52_RELEASED = 2, G52_SWITCH_DUE = 3 };
void ApplyLocalShiftToBlock();
void SwitchToLocalCoordinatesIfDue();
// RestoreMotionPrev and RestoreMotionOffset: the element held before a G52 is
// being handed out.
void NoteHeldElementRestored();
void ResetInterpreter();
// Reads and parses blocks until one moves or is an arc; stops when no block is read.
void SkipNonMovingBlocks();

struct CannedCycleArgs {
  int code = 81;
  double start[3] = {0, 0, 0};
  double end[3] = {0, 0, 0};
  double bottom = 0;
  double r_level = 0;
  double q = 0;
  double p = 0;
  int repeat_count = 1;
  int incremental = 0;
  int return_mode = 1;
  double initial_level = 0;
  double osp_return_level = 0;
  int plane_axis0 = 0;
  int plane_axis1 = 1;
};
// Fills `queue` with the steps of one hole (and, for incremental K repeats,
// with as many holes as fit; the holes left are counted in *holes_left).
void ExpandCannedCycle(const CannedCycleArgs& args, MotionQueue* queue, int32_t* holes_left);

// The rapid-path model. Returns the number of points planned into `points`
// (0: the rapid is a straight line). For ASYNC2 the points are computed on
// demand: *step_count is the number of steps and points stays empty.
int PlanMotionTiming(int rapid_mode, const double start[3], const double end[3], int32_t* step_count,
                     std::vector<QueuedMotion>* points);
void RapidPositionAtStep(int step_count, int step, double out[3]);

// A copy of current_motion.
struct MotionSnapshot;
void MotionToSnapshot(MotionSnapshot* s);
void SnapshotToMotion(const MotionSnapshot& s);
void PushMotionSnapshot();
void SaveMotionSnapshotPrev();
void RestoreMotionPrev();
void RestoreMotionCurrent();
void RestoreMotionOffset();
