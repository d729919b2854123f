// Move stepping of the normal run: which moves are stepped, how many steps a
// move takes, the control point of each step, the per-step increments handed
// to the kernel and the peak-filter correction of the removed volume.
// Reads the current motion (common/types_nc.h) after MapMotionToWork.
#pragma once

#include <cstdint>

// What the run loop does with the current motion.
enum MoveKind : int32_t {
  MOVE_SKIP = 0,     // nothing to cut: a zero move vector or an arc of zero length
  MOVE_AIR = 1,      // only the tool image moves; counts as air
  MOVE_STEPPED = 2,  // stepped through the grid
};

// Sets pure_z_move for the current motion and says how it is cut.
int32_t ClassifyMove();

// Step plan of the current motion (CountMoveSteps).
struct MoveStepPlan {
  int32_t step_count = 0;    // 0: the move is shorter than the minimum move length
  double step_length = 0.0;  // length / step_count
  double move_length = 0.0;  // L
};
extern MoveStepPlan move_steps;

// Correction of the removed volume of a one-step move much shorter than the
// grid pitch (peak filter).
struct PeakFilterCorrection {
  int32_t active = 0;
  double depth_threshold = 0.0;  // 5 * step length
  double radius_limit = 0.0;     // XY length of the move
  double factor = 1.0;           // |v_xy|^2 / node area
};
extern PeakFilterCorrection peak_filter_correction;

// Most steps one move or one span is divided into.
constexpr int32_t MAX_MOVE_STEPS = 100000000;

// Length L of the current motion (rapid, straight or arc).
double ComputeMoveLength();
// Step count of a length: ceil(L / pitch) (an exact multiple of the pitch
// within rounding noise gives that multiple), at least 1; a pitch of 0 or
// below gives 1. With a scriber of diameter D > 0 at least trunc(2L/D + 0.99).
int32_t CountStepsForLength(double length, double pitch, int32_t scriber, double diameter);
// Steps of about `pitch` over a length, as the fast and plug-in runs count
// them: trunc(L / pitch + 0.99), at least 1 (also for a pitch of 0 or below
// or not a number), at most MAX_MOVE_STEPS.
int32_t CountRoundedSteps(double length, double pitch);
// Fills move_steps and peak_filter_correction for the current motion and
// returns the step count; 0 when the move is shorter than the controller's
// minimum move length and is not stepped at all.
int32_t CountMoveSteps();
// Control point p(i) of step i (1..count) of the current motion with
// `count` steps, and the previous point (the move's start for i = 1). p(count)
// is exactly the move's end. Point lists (NURBS) are not handled here.
void ComputeStepPointOf(int32_t i, int32_t count, double point[3], double previous[3]);
// ComputeStepPointOf with move_steps.step_count; also stores the step for the
// kernel (StoreStepPoint).
void ComputeStepPoint(int32_t i, double point[3], double previous[3]);
// Per-step increments of a straight move with `count` steps along the first
// plane axis, the second plane axis and the tool axis (the dx, dy, dz of
// StampToolAtPosition).
void ComputeStepVector(int32_t count, double out[3]);

// NURBS: steps of one knot span of the given length (trunc(length / pitch)
// + 1), and the parameter of step i of n over [t0, t1] (exactly t1 at i = n).
// Spans are never air moves and carry no peak-filter correction.
int32_t CountNurbsSpanSteps(double span_length);
double ComputeNurbsStepParameter(double t0, double t1, int32_t i, int32_t n);
