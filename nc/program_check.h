// The program check: one pass of the selected NC program through the
// interpreter without cutting, gathering the extents of all and of cutting
// moves, the machining time under the machine's feeds and accelerations,
// path lengths by kind, feed and spindle extremes, the codes used and each
// tool use's time and lengths (CheckResults). Feed moves are gathered into
// runs (MoveAccumulator) that are timed with a trapezoidal speed profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/message_core.h"

constexpr int32_t MAX_TOOL_USES = 200;
constexpr double CHECK_EXTREME = 9999999.0;

// Valid after a pass; cleared at its start.
struct CheckResults {
  double check_max_all[3] = {-CHECK_EXTREME, -CHECK_EXTREME, -CHECK_EXTREME};
  double check_min_all[3] = {CHECK_EXTREME, CHECK_EXTREME, CHECK_EXTREME};
  double check_max_cut[3] = {-CHECK_EXTREME, -CHECK_EXTREME, -CHECK_EXTREME};
  double check_min_cut[3] = {CHECK_EXTREME, CHECK_EXTREME, CHECK_EXTREME};
  double time_rapid_moves = 0;
  double time_feed_moves = 0;
  double time_noncutting = 0;
  double time_cutting = 0;
  double length_rapid_moves = 0;
  double length_feed_moves = 0;
  double length_noncutting = 0;
  double length_cutting = 0;
  int32_t tool_use_count = 1;
  int32_t tool_use_sequence[MAX_TOOL_USES] = {};
  double tool_use_time[MAX_TOOL_USES + 1] = {};
  double tool_use_length[MAX_TOOL_USES + 1] = {};
  double tool_use_cut_length[MAX_TOOL_USES + 1] = {};
  double feed_min = CHECK_EXTREME;
  double feed_max = -CHECK_EXTREME;
  double cut_feed_max = -CHECK_EXTREME;
  double spindle_max = -CHECK_EXTREME;
  uint8_t d_code_used[1000] = {};
  uint8_t h_code_used[1000] = {};
  // The G and M code flags are the parser's (nc_modal.g_code_used and
  // m_code_used); the T flags are tool_used_flags of the tool table.
  int32_t check_line_count = 0;
};
extern CheckResults check_results;

// The feed run being gathered; empty (acc_length 0) between passes.
struct MoveAccumulator {
  int32_t acc_motion = 0;
  int32_t acc_piece_count = 0;
  double acc_feed = 0;         // mm/min
  double acc_start_speed = 0;  // mm/min, 0 after a stop
  double acc_length = 0;       // mm; 0 = no run
  double acc_last_dir[3] = {0, 0, 0};
  double acc_start_point[3] = {0, 0, 0};
  double acc_end_point[3] = {0, 0, 0};
};
extern MoveAccumulator move_accumulator;

// 1 while a pass runs (the interpreter reads it).
extern int32_t check_in_progress;

// Services of modules that come later (look-ahead, NURBS blocks, plug-ins);
// empty entries mean: nothing deferred, a curve of length 0, nothing to do.
struct ProgramCheckHooks {
  int (*is_motion_deferred)() = nullptr;
  double (*nurbs_curve_length)() = nullptr;
  void (*free_nurbs_buffers)() = nullptr;
  // The reader plug-in's close entry.
  void (*close_reader_plugin)() = nullptr;
};
extern ProgramCheckHooks program_check_hooks;

// Seconds for a move of `length` mm from `start` through `peak` to `end`
// (mm/s) at `acceleration` G. Speeds of 0 count as 10 mm/s. An acceleration
// of 0 or less, or any input that is not finite, times the move at its peak
// speed, so no total ever becomes inf or NaN.
double MoveTimeTrapezoid(double length, double start, double peak, double end, double acceleration);
// Times a finished feed run (speeds in mm/min) and adds it to the totals.
void AccumulateMoveTime(int32_t motion_type, double length, double start, double peak, double end);
void ResetMoveAccumulator();
// Offers one feed piece from move_start_point to current_position.
void AccumulateCuttingTime(double length, const double start_dir[3], const double end_dir[3]);
// Times the pending run, books its lengths and empties the accumulator.
void FlushMoveTime();
// Clears CheckResults to the values a pass starts from.
void ResetCheckResults();
// The check pass. Callers set nc_modal.code_usage_on around it. Returns 1
// when the pass ran (an NC error is left in nc_error_code), 0 when the
// program could not be opened.
int CheckProgram(WindowId window);
// 1 when the pass counted at least one move (the boxes are not at their
// start values).
int CheckCountedAnyMove();

// The indexes from..to whose flag is 1, each "%02d", joined by ","; "None"
// when there is none. `count` bounds the flags read.
std::string FormatCodeList(int32_t from, int32_t to, const uint8_t* flags, size_t count);
// CheckResults as text, one item a line (the check_program tool, tests).
std::string FormatCheckResults();
