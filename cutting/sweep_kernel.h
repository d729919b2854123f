// One-pass sweep kernel of the fast run: a whole straight move or XY arc is
// swept through the work grid at once, every node the tool passes over
// lowered to the lower envelope of the swept tool; ball tools also sweep
// sloped straight moves and XZ/YZ arcs (cutting/ball_sweeps.cpp). The region
// of the tool at the start point is not cut again: the previous move left
// the tool there. Runs on the user-interface thread, its lines (rows, or
// columns for moves along Y) in bands on the cutting threads when they are
// running; the bytes do not depend on the thread count. No removed volume.
#pragma once

#include <cstdint>

// Sweeps the current motion (after MapMotionToWork) with the current tool.
// Returns 0 when the move was handled (whether or not anything was cut), -1
// when it is a move the sweep does not handle; nothing is cut then and the
// caller steps the move. The line-number layer is bound for the node
// operations of cutting/stamp_kernel.h (it may be null).
int32_t SweepToolAlongPath(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t nx,
                           int32_t ny, int32_t last_i, int32_t last_j, double pitch,
                           int32_t run_mode);

// Height of the lower envelope of the current tool above a tip at height z
// at horizontal distance r from its axis (s = r*r); zc is the height of the
// corner-arc centre. The second form takes s alone.
double ToolEnvelopeHeight(double z, double zc, double r, double s);
double ToolEnvelopeHeight2(double z, double zc, double s);

// Re-projects node (i, j) at `height` into grid_screen_points and grows
// dirty_rect by its old and new point, when the node is on the drawn
// lattice (no other screen point is read). Nothing in no-display mode.
void ProjectNodeToScreen(int32_t i, int32_t j, int32_t node, float height);

// Nodes the scans of the sweeps looked at since the counter was last reset
// (a statistic for the benchmarks; a few additions per scanned line).
extern int64_t sweep_nodes_evaluated;

// 1 (the default): banded sweeps are timed and, while the bands lose against
// the calling thread alone (a busy machine), windows of sweeps run on the
// calling thread, as do the sweeps after a banded sweep that stalled; 0
// always uses the bands (tests).
extern int32_t sweep_band_pacing;
// Fewest lines, and fewest nodes in the box of its lines, a sweep must have
// to be banded (tests lower them).
extern int32_t sweep_band_min_lines;
extern int64_t sweep_band_min_nodes;
// 1 (the default): a move along Y that only lowers, colours and numbers its
// nodes is cut row by row instead of down its columns (same bytes; tests
// compare the two).
extern int32_t sweep_columns_by_rows;
// Sweeps cut in bands, and sweeps that pacing kept on the calling thread
// (benchmarks, tests).
extern int64_t sweep_banded_sweeps;
extern int64_t sweep_single_paced_sweeps;
// Every run starts with the bands and learns the calling thread's costs
// anew; threads take new slots (StartCutThreads calls it).
void ResetSweepPacing();
