// Offsets of a height map: the spherical-cap kernel, the row bands that run
// on std::thread workers (or on the calling thread), and the six offsets of
// the workpiece (whole surface normal/horizontal, painted, painted spreading,
// Z of everything, Z of the painted cells). The command that calls them opens
// and closes the progress indication; the offsets only step and refresh it.
#pragma once

#include <atomic>
#include <cstdint>

enum OffsetDirection : int32_t {
  OFFSET_NORMAL = 1,      // dialog "Normal"
  OFFSET_Z = 2,           // dialog "Z-Axis"
  OFFSET_HORIZONTAL = 3,  // dialog "Horizon"
};

// Edit parameters of the offset dialog and the command line; the distance
// is settings.offset_value ("OFFSET VALUE", mm; negative shrinks).
extern int32_t offset_direction;     // OffsetDirection
extern int32_t offset_painted_only;  // "Only Paint Part"
extern int32_t offset_spread;        // "Obscure on Boundary"

// The kernel of one offset of distance d at grid_pitch: n = trunc(|d|/pitch)
// rows of reach; row m (0..n) spans columns -w[m]..+w[m]; profile holds, per
// row m, the cap heights P[m][k] for k = 0..w[m] starting at row_start[m]
// (the cap of a ball of radius |d|, signed like d).
struct OffsetKernel {
  double d = 0;
  int32_t direction = OFFSET_NORMAL;
  int32_t n = 0;
  int32_t* w = nullptr;          // n + 1 entries
  int64_t* row_start = nullptr;  // n + 1 entries
  float* profile = nullptr;
  float* target = nullptr;
  const float* source = nullptr;
  int32_t nx = 0;
  int32_t ny = 0;
};
// The kernel of the running offset (null between offsets).
extern OffsetKernel* offset_kernel;

// One worker's rows [first_row, end_row).
struct OffsetBand {
  int32_t first_row = 0;
  int32_t end_row = 0;
  int32_t is_thread = 0;
};

// Set by the caller when Esc is down (or by tests); tested by the workers
// before every node. Nodes not yet reached keep their values.
extern std::atomic<int32_t> offset_cancel_requested;
// 1 while an offset runs and may pump messages (defined with the grid in
// workpiece/work_grid.cpp, whose undo reads it too).
extern int32_t grid_busy;
// 1 when the last OffsetHeightMap stopped on Esc.
extern int32_t offset_was_cancelled;

// Builds the kernel for d at grid_pitch into *k (w, row_start, profile); 1, or
// 0 when memory is exhausted (*k then holds nothing). FreeOffsetKernel frees
// what it holds.
int32_t BuildOffsetKernel(OffsetKernel* k, double d, double pitch, int32_t direction);
void FreeOffsetKernel(OffsetKernel* k);
// Cap height P[m][k] of a built kernel (0 outside the disc).
float OffsetProfileAt(const OffsetKernel& k, int32_t m, int32_t c);

// Offsets the grid_nx x grid_ny array `source` by d into `target` (distinct
// arrays) in `direction` (OFFSET_NORMAL or OFFSET_HORIZONTAL), on
// settings.offset_threads_count bands (0: the calling thread). Source heights
// at or below BASIC_MODEL_NO_SURFACE are neither offset nor used as
// neighbours. Returns 1 when every node was done, 0 when memory ran out
// (target untouched) or Esc stopped it (offset_was_cancelled; nodes not yet
// reached keep their values).
int32_t OffsetHeightMap(float* target, const float* source, double d, int32_t direction);
// The rows of one band of the running offset_kernel (thread procedure, or
// called directly).
void OffsetRowsWorker(OffsetBand band);

// Offsets `heights` (grid_cells floats) in place by d through a temporary
// copy; the normal direction unless told otherwise. 1 or 0 as OffsetHeightMap
// (on 0 for lack of memory the array is unchanged).
int32_t OffsetHeightCopy(float* heights, double d, int32_t direction = OFFSET_NORMAL);

// Whole-surface offset of the current heights by d in offset_direction
// (normal or horizontal), from the undo snapshot the caller took (or a
// temporary copy without an undo layer). 1 done, 0 not done.
int32_t OffsetWorkpiece(double d);
// Offset of the painted cells by settings.offset_value (inside the painted area, or
// spreading beyond it).
int32_t OffsetPainted();
int32_t OffsetPaintedSpread();
// Z offset by settings.offset_value of every node, or of the painted nodes.
int32_t OffsetWorkpieceZ();
int32_t OffsetPaintedZ();
