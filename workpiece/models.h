// Basic and merge models: a second surface over the work grid, read from a
// DMF/DMFZ file, an STL file or a loader plug-in, resampled onto the work
// grid when its grid differs; and the merge of a model into the work.
#pragma once

#include <cstdint>
#include <string>

#include "common/types_grid.h"
#include "platform/message_core.h"

// One predicate for "this node has model surface".
inline bool HasModelSurface(float h) { return h != BASIC_MODEL_NO_SURFACE; }
// A basic model is held that covers every node of the current grid.
inline bool BasicModelHeld() {
  return basic_model_heights && grid_alloc_state.basic_model_capacity >= int64_t{grid_nx} * grid_ny;
}

// Set by the merge command while its model loads: the load fills a fresh
// merge_model_heights instead of basic_model_heights.
extern int32_t merge_load;
extern float* merge_model_heights;  // grid_cells floats, owned here
// Kind of the last model loaded: 0 none, 1 DMF, 2 ASCII STL, 3 binary STL,
// 4 byte-swapped STL, 6..8 the first to third loader plug-in.
extern int32_t basis_load_format;
// The path the basic model held now was loaded from (as given).
extern std::string basic_model_source;

// Loader plug-in slots (kinds 6..8). Empty entries mean "no plug-in".
struct ModelLoaderHooks {
  // 1 when the plug-in's suffix list claims the path.
  int32_t (*claims)(const char* cp932_path) = nullptr;
  // KRLOADGETWORKSIZE: upper X, Y; origin X, Y; pitch (0 = the work's pitch).
  int32_t (*get_work_size)(const char* cp932_path, double* upper, double* origin, double* pitch) = nullptr;
  // KRLOADLOADWORK: heights and attribute bytes of nx x ny nodes.
  int32_t (*load_work)(const char* cp932_path, double pitch, int32_t nx, int32_t ny, float* heights,
                       uint8_t* attributes, int32_t* line_numbers) = nullptr;
  // The workpiece load's entries. PARAMETER: 1 goes on (1 without the
  // entry). STARTPOINT: 1 when the entry gave *mode and point. The box:
  // stock top corner and origin (three values each) and the pitch (0 when
  // the plug-in leaves it to the host, negative: cancelled); 0 when the
  // plug-in gave values that are not numbers (reported). LOADWORK into the
  // work grid of `capacity` nodes: the counts and pitch may change only
  // within those nodes; 0 refused (reported).
  int32_t (*parameter)() = nullptr;
  int32_t (*start_point)(int32_t* mode, double point[3]) = nullptr;
  int32_t (*get_box)(const char* cp932_path, double stock_top[3], double origin[3], double* pitch) = nullptr;
  int32_t (*load_grid)(const char* cp932_path, double* pitch, int32_t* nx, int32_t* ny, float* heights,
                       uint8_t* attributes, int32_t* line_numbers, int64_t capacity) = nullptr;
};
constexpr int32_t MODEL_LOADER_SLOTS = 3;
extern ModelLoaderHooks model_loader_hooks[MODEL_LOADER_SLOTS];

// Loads the model at `path` into basic_model_heights, or with merge_load set
// into a fresh merge_model_heights. 1 loaded, 0 failed (a message naming the
// file was shown and no half-read model is left).
int32_t LoadModelFile(WindowId owner, const std::string& path);
void FreeMergeModelHeights();

// Bilinear-by-triangles resampling of a source grid onto a target grid; nodes
// outside the source, or whose value leans on a no-surface node, hold
// BASIC_MODEL_NO_SURFACE. One progress step per target node inside the
// source's Y range.
void ResampleGrid(int32_t src_nx, int32_t src_ny, const double* src_origin, double src_pitch, const float* src,
                  int32_t dst_nx, int32_t dst_ny, const double* dst_origin, double dst_pitch, float* dst);

// Merges merge_model_heights into the work: mode <= 0 keeps the lower surface
// (never below the stock floor), mode > 0 the higher one.
void MergeModelIntoWork(int32_t mode);
