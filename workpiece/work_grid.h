// The writer functions of the work grid (common/types_grid.h): allocation
// with reuse of what fits, the shared-memory form, the pitch choice, the
// one-level undo, thinning, fills, the bottom filter, the removed-volume
// measure and the step-flag helpers.
#pragma once

#include <cstdint>

#include "common/types_grid.h"

// Shown by the define and load commands when AllocWorkGrid returns 0.
constexpr const char* WORK_MEMORY_OVER_TEXT = "Memory over! Try again!";
constexpr const char* WORK_MEMORY_OVER_CAPTION = "Work Size";

// Allocates (or keeps) every layer and auxiliary table for grid_nx x grid_ny
// and returns 1, or frees everything and returns 0 (grids above
// GRID_MAX_CELLS or above the machine's memory are refused before anything is
// allocated). With fill_coords non-zero also fills grid_coords. The current
// layers always point at buffer 0 afterwards.
int32_t AllocWorkGrid(int32_t fill_coords);
// Frees every layer and table (unmapping and unlinking the shared mappings),
// sets work_state to WORK_NONE and grid_allocated to 0.
void FreeWorkGrid();
// Frees only the tables too small for grid_nx x grid_ny (and the node layers
// when the share mode or the data level no longer matches them).
void FreeWorkGridForRegrow();

// basic_model_heights for grid_cells floats, kept when it already has that
// size. 1, or 0 when memory is exhausted (the grid is untouched).
int32_t AllocBasicModelHeights();
void FreeBasicModelHeights();

// Bytes held by the grid's layers and tables; 0 without a workpiece.
uint64_t EstimateWorkMemory();
// The same figure for a grid of nx x ny at the current data level, with or
// without a basic model (used to refuse a grid before allocating it).
uint64_t EstimateGridBytes(int64_t nx, int64_t ny, int32_t with_basic_model);

// grid_pitch (and move_pitch with "PITCH(MOVE)" AUTO) for the work box.
void ChooseGridPitch();
// grid_last_i, grid_last_j, grid_cells, grid_coords, grid_node_area and, with
// auto_move_pitch, move_pitch.
void RefreshGridDerivedValues();

// One-level undo; silent no-ops without the undo layer.
void SaveUndoSnapshot();
void UndoLastOperation();
// 1 while something works on the grid and may pump messages (an offset, a
// plug-in run): the dispatcher then refuses every command that replaces or
// rewrites the grid, and the undo does nothing.
extern int32_t grid_busy;
// The other member of the height / attribute pair (the snapshot), or null
// without the undo layer.
float* UndoHeightBuffer();
uint8_t* UndoAttributeBuffer();

// Coarsens the grid by thin_count (caller saves an undo snapshot first).
void ThinGrid();

void FillCutLineNumbers();
void FillCellAttributes();
// Makes a fresh block (heights at the stock top when work_state is
// WORK_NONE), clears the watched node and resets the view through grid_hooks.
void ResetBlockHeights();
// Raises every height below Z0 to Z0.
void ApplyBottomFilter();
// volume_difference = weighted sum of (current - snapshot) heights; 0 when
// there is no undo layer.
void ComputeVolumeDifference();

// Data-holding level 1..4 (values outside give 1) and back.
void SetDataLevel(int32_t level);
int32_t GetDataLevel();

// Step-flag helpers for the kernels and the run loops.
void ResetStepFlags();  // stock_lowered, removed_volume, removed_volume_weighted
void ResetDirtyRect();  // maximum -999999, minimum 999999
inline void GrowDirtyRect(int32_t x, int32_t y) {
  if (x > dirty_rect[DIRTY_MAX_X]) dirty_rect[DIRTY_MAX_X] = x;
  if (y > dirty_rect[DIRTY_MAX_Y]) dirty_rect[DIRTY_MAX_Y] = y;
  if (x < dirty_rect[DIRTY_MIN_X]) dirty_rect[DIRTY_MIN_X] = x;
  if (y < dirty_rect[DIRTY_MIN_Y]) dirty_rect[DIRTY_MIN_Y] = y;
}
// No watched node (the sentinel grid_cells + 1).
inline void ClearWatchedNode() { watched_node = grid_cells + 1; }

inline int32_t GridIndex(int32_t i, int32_t j) { return i + j * grid_nx; }

// 1 when `name` can prefix the shared-memory names (not empty, no '/',
// at most 35 bytes, printable).
int32_t IsValidShareName(const std::string& name);

// Test hooks. grid_alloc_fail_countdown > 0 makes the n-th following table
// allocation (or mapping) fail; grid_memory_limit_bytes > 0 replaces the
// machine's physical memory as the ceiling of a grid.
extern int32_t grid_alloc_fail_countdown;
extern uint64_t grid_memory_limit_bytes;
