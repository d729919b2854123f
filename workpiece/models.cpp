// Basic and merge models: loading (DMF, compressed DMF, STL, loader
// plug-ins), resampling onto the work grid, and the merge into the work.
// Every load reads into scratch first, so a damaged file never leaves a
// half-read model behind.
#include "workpiece/models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "common/types_settings.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "workpiece/dmf_file.h"
#include "workpiece/dmfz.h"
#include "workpiece/stl_import.h"
#include "workpiece/work_grid.h"

// Fills a height buffer laid out like the work grid from a model file, and merges such a buffer
// into the work. LoadModelFile picks a reader by name ending or plug-in; the DMF and plug-in
// readers fetch heights in the model's own grid and hand them to PlaceOnWork, which copies them or
// calls ResampleGrid. merge_load decides whether the result becomes the merge model or the basic
// model, so it must be set before the load. MergeModelIntoWork needs a merge model that was loaded
// for the current grid size.
int32_t merge_load = 0;
float* merge_model_heights = nullptr;
int32_t basis_load_format = 0;
std::string basic_model_source;
ModelLoaderHooks model_loader_hooks[MODEL_LOADER_SLOTS];

namespace {

// The suffix must be given in capitals, since only the letters of s are raised. No dot is required
// before it.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != suffix[i]) return false;
  }
  return true;
}

const char* TargetCaption() { return merge_load ? "Merge Model" : "Basic Model"; }

// Returns 0 so that a loader can report and give up in one statement; buffers and the open reader
// must be released before the call.
int32_t Fail(WindowId owner, const std::string& text, const char* caption) {
  ShowMessageOwned(owner, text, caption, BOX_OK | BOX_TOPMOST);
  return 0;
}

float* AllocFloats(int64_t n) {
  if (n <= 0) return nullptr;
  return static_cast<float*>(std::malloc(static_cast<size_t>(n) * sizeof(float)));
}

// Copies or resamples a source grid into the target, with progress when
// the grid differs.
void PlaceOnWork(WindowId owner, int32_t nx, int32_t ny, const double* origin, double pitch, const float* src,
                 float* target) {
  // The pitch must match exactly because a small difference adds up over the nodes: 0.0001 over
  // 10000 nodes shifts the far edge by 1. The origin may differ by 0.001 in X and Y, and its Z is
  // not compared.
  if (nx == grid_nx && ny == grid_ny && pitch == grid_pitch && std::fabs(origin[0] - grid_origin[0]) <= 0.001 &&
      std::fabs(origin[1] - grid_origin[1]) <= 0.001) {
    std::memcpy(target, src, sizeof(float) * static_cast<size_t>(grid_cells));
    return;
  }
  if (settings.show_progress) BeginProgress(owner, PROGRESS_COUNT, grid_cells, "", "Set Z-Value", "Set Z-Value");
  ResampleGrid(nx, ny, origin, pitch, src, grid_nx, grid_ny, grid_origin, grid_pitch, target);
  if (settings.show_progress) EndProgress();
}

// DMF or compressed DMF (told by the first byte, decompressed in memory).
int32_t LoadDmfModel(WindowId owner, const std::string& path, const std::string& given, float* target) {
  const std::string broken = "Broken Data?\n" + given;
  // Declared outside the branch so that the unpacked bytes outlive the reader opened on them.
  std::string image;
  FILE* f = nullptr;
  if (IsCompressedDmfFile(path)) {
    if (!IsCompressionApiAvailable()) return Fail(owner, "Please run on Windows 8 or later.", "Compressed DMF?");
    if (!DecompressFileToMemory(path, &image)) return Fail(owner, broken, "Warning");
    f = OpenDmfImageForRead(image);
  } else {
    f = OpenDmfFileForRead(path);
  }
  if (!f) return Fail(owner, broken, "Warning");
  double origin[3] = {0, 0, 0};
  int32_t nx = 0, ny = 0;
  if (!ReadDmfHeader(origin, &nx, &ny)) {
    CloseDmfFile();
    return Fail(owner, broken, "Warning");
  }
  // Sized by the file's node counts, not the work grid's; PlaceOnWork converts between the two.
  float* scratch = AllocFloats(int64_t{nx} * ny);
  if (!scratch) {
    CloseDmfFile();
    return Fail(owner, "Memory over!", "Calculation for Basic Model");
  }
  double pitch = 0;
  const int32_t ok = ReadDmfHeights(nx, ny, &pitch, scratch);
  CloseDmfFile();
  // Written as a negated comparison so that a NaN pitch is refused along with zero and negative
  // ones.
  if (!ok || !(pitch > 0) || !std::isfinite(pitch)) {
    std::free(scratch);
    return Fail(owner, broken, "Warning");
  }
  PlaceOnWork(owner, nx, ny, origin, pitch, scratch, target);
  std::free(scratch);
  return 1;
}

// The hook first reports the extent, from which the node counts are derived, and then fills
// buffers allocated here. Those buffers stay owned by this function, and the byte layer is dropped
// after the load.
int32_t LoadPluginModel(WindowId owner, const std::string& path, const ModelLoaderHooks& hooks, float* target) {
  if (!hooks.get_work_size || !hooks.load_work) return Fail(owner, "Unknown model format!\n" + path, TargetCaption());
  double upper[2] = {0, 0}, origin[3] = {0, 0, 0}, pitch = 0;
  if (!hooks.get_work_size(path.c_str(), upper, origin, &pitch)) return Fail(owner, "Broken Data?\n" + path, "Warning");
  // A loader that reports no pitch is asked for heights at the pitch of the work grid.
  if (pitch == 0) pitch = grid_pitch;
  // Sizes are checked like a file's: finite, positive and within the grid limit.
  const double fx = (upper[0] - origin[0]) / pitch + 1.5, fy = (upper[1] - origin[1]) / pitch + 1.5;
  // The upper bound also keeps the casts below within int32_t. Of the 1.5 added above, 1 counts
  // the closing node and 0.5 rounds: an extent of 100 at pitch 0.5 gives 201.5, hence 201 nodes.
  if (!(pitch > 0) || !std::isfinite(fx) || !std::isfinite(fy) || fx > 1e9 || fy > 1e9)
    return Fail(owner, "Broken Data?\n" + path, "Warning");
  const int32_t nx = std::max<int32_t>(2, static_cast<int32_t>(fx));
  const int32_t ny = std::max<int32_t>(2, static_cast<int32_t>(fy));
  if (int64_t{nx} * ny > GRID_MAX_CELLS) return Fail(owner, "Broken Data?\n" + path, "Warning");
  float* heights = AllocFloats(int64_t{nx} * ny);
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(nx) * ny));
  if (!heights || !bytes) {
    std::free(heights);
    std::free(bytes);
    return Fail(owner, "Memory over!", "Calculation for Basic Model");
  }
  const int32_t ok = hooks.load_work(path.c_str(), pitch, nx, ny, heights, bytes, nullptr);
  if (ok) PlaceOnWork(owner, nx, ny, origin, pitch, heights, target);
  std::free(heights);
  std::free(bytes);
  if (!ok) return Fail(owner, "Broken Data?\n" + path, "Warning");
  return 1;
}

}  // namespace

void FreeMergeModelHeights() {
  std::free(merge_model_heights);
  merge_model_heights = nullptr;
}

int32_t LoadModelFile(WindowId owner, const std::string& path) {
  if (!grid_allocated || grid_cells <= 0) return 0;
  int32_t kind = 0;
  int32_t slot = -1;
  if (EndsWithNoCase(path, "DMF") || EndsWithNoCase(path, "DMFZ")) {
    kind = 1;
  } else if (EndsWithNoCase(path, "STL")) {
    kind = 2;
  } else {
    // Plug-ins are asked only after the built-in endings failed, and the first slot that claims
    // the name wins. The slot number is kept in kind as 6 + k.
    for (int32_t k = 0; k < MODEL_LOADER_SLOTS; ++k)
      if (model_loader_hooks[k].claims && model_loader_hooks[k].claims(path.c_str())) {
        slot = k;
        kind = 6 + k;
        break;
      }
  }
  if (kind == 0) return Fail(owner, "Unknown model format!\n" + path, TargetCaption());
  // Names from settings and the command line may use either separator and
  // another case than the disk; messages keep the name as given.
  const std::string os_path = slot < 0 ? ResolveExistingPath(path) : path;
  if (os_path.empty()) return Fail(owner, "File not found!\n" + path, TargetCaption());
  if (kind == 2) {
    kind = DetectStlFormat(os_path);
    // An unclassifiable STL would leave the buffer as allocated.
    if (kind == 0) return Fail(owner, "Data Destroyed!", "Data error");
  }

  // The model is built in scratch and adopted only when complete: a failed
  // load keeps the previous basic model.
  float* scratch = AllocFloats(grid_cells);
  if (!scratch) return Fail(owner, "Memory over!", TargetCaption());
  int32_t ok = 0;
  if (kind == 1) {
    ok = LoadDmfModel(owner, os_path, path, scratch);
  } else if (kind >= 2 && kind <= 4) {
    // The other two readers show their own messages, so only this branch reports a failure here.
    ok = ComputeBasicOrMergeHeightMap(owner, scratch, kind, os_path, merge_load);
    if (!ok) Fail(owner, "Broken Data?\n" + path, "Warning");
  } else {
    ok = LoadPluginModel(owner, path, model_loader_hooks[slot], scratch);
  }
  if (!ok) {
    std::free(scratch);
    return 0;
  }
  // The merge model takes over the scratch buffer itself, while the basic model gets a copy in its
  // own buffer and scratch is freed.
  if (merge_load) {
    FreeMergeModelHeights();
    merge_model_heights = scratch;
  } else {
    if (!AllocBasicModelHeights()) {
      std::free(scratch);
      return Fail(owner, "Memory over!", "Basic Model");
    }
    std::memcpy(basic_model_heights, scratch, sizeof(float) * static_cast<size_t>(grid_cells));
    std::free(scratch);
    basic_model_source = path;
  }
  basis_load_format = kind;
  return 1;
}

// Each source cell is split into two triangles along the diagonal from its lower right to its
// upper left node, and the height is interpolated linearly on the triangle hit. Only that
// triangle's three nodes need a surface.
void ResampleGrid(int32_t src_nx, int32_t src_ny, const double* src_origin, double p, const float* src,
                  int32_t dst_nx, int32_t dst_ny, const double* dst_origin, double dst_pitch, float* dst) {
  const int64_t cells = int64_t{dst_nx} * dst_ny;
  // Clearing first lets each skipped node below simply stay without surface. It also means that
  // src and dst must not overlap.
  for (int64_t k = 0; k < cells; ++k) dst[k] = BASIC_MODEL_NO_SURFACE;
  if (src_nx < 1 || src_ny < 1 || !(p > 0)) return;
  const double x0 = src_origin[0], y0 = src_origin[1];
  // Keeps target nodes that rounding puts a hair outside the border of the source.
  const double tol = p * 1e-9;
  const double x_end = x0 + (src_nx - 1) * p, y_end = y0 + (src_ny - 1) * p;
  auto at = [&](int32_t a, int32_t m) { return static_cast<double>(src[a + int64_t{m} * src_nx]); };
  for (int32_t j = 0; j < dst_ny; ++j) {
    const double y = dst_origin[1] + j * dst_pitch;
    if (y < y0 - tol || y > y_end + tol) continue;
    // A point on the far border is assigned to the last cell: with 5 rows, y_end gives index 4,
    // which is clamped to 3 with t equal to p. A source with one row uses row 0 for both m and m1.
    int32_t m = std::clamp(static_cast<int32_t>((y - y0) / p), 0, std::max(0, src_ny - 2));
    const int32_t m1 = std::min(m + 1, src_ny - 1);
    const double t = y - (y0 + m * p);
    for (int32_t i = 0; i < dst_nx; ++i) {
      const double x = dst_origin[0] + i * dst_pitch;
      if (x < x0 - tol || x > x_end + tol) continue;
      const int32_t a = std::clamp(static_cast<int32_t>((x - x0) / p), 0, std::max(0, src_nx - 2));
      const int32_t a1 = std::min(a + 1, src_nx - 1);
      const double b = x - (x0 + a * p);
      double v;
      // With p = 1, h00 = 0, h10 = 1, h01 = 2 and h11 = 5, the point b = t = 0.25 gives 0.75 from
      // the lower triangle, and b = t = 0.75 gives 5 - 0.75 - 1 = 3.25 from the upper one. Both
      // formulas agree on the diagonal, so the surface has no step there.
      if (t + b > p) {
        const double h11 = at(a1, m1), h01 = at(a, m1), h10 = at(a1, m);
        if (!HasModelSurface(float(h11)) || !HasModelSurface(float(h01)) || !HasModelSurface(float(h10))) continue;
        v = h11;
        if (h11 != h01) v += (h11 - h01) * (x - (x0 + a1 * p)) / p;
        if (h11 != h10) v += (h11 - h10) * (y - (y0 + m1 * p)) / p;
      } else {
        const double h00 = at(a, m), h10 = at(a1, m), h01 = at(a, m1);
        if (!HasModelSurface(float(h00)) || !HasModelSurface(float(h10)) || !HasModelSurface(float(h01))) continue;
        v = h00;
        if (h10 != h00) v += (h10 - h00) * b / p;
        if (h01 != h00) v += (h01 - h00) * t / p;
      }
      dst[i + int64_t{j} * dst_nx] = static_cast<float>(v);
    }
    AddProgress(dst_nx);
    if (settings.show_progress) UpdateProgress();
  }
}

void MergeModelIntoWork(int32_t mode) {
  if (!merge_model_heights || !grid_heights) return;
  // Rounded to float like the model heights, so that a model node lying on the floor still passes:
  // 0.7 stored as float is slightly below the double 0.7.
  const float floor_z = static_cast<float>(grid_origin[2]);
  for (int32_t k = 0; k < grid_cells; ++k) {
    const float m = merge_model_heights[k];
    // Mode 0 or less lowers the work to the model, but not below the floor; a positive mode raises
    // it. Work at 20 over a model at 12 becomes 12 in mode 0, and work at 5 becomes 12 in mode 1.
    const bool take = mode <= 0 ? (grid_heights[k] > m && m >= floor_z) : (grid_heights[k] < m);
    if (!take) continue;
    grid_heights[k] = m;
    grid_attributes[k] = 0;
    if (grid_line_numbers) grid_line_numbers[k] = 0;
    work_state = WORK_SURFACE;
    if (mode > 0 && m > stock_top_corner[2]) stock_top_corner[2] = m;
  }
  // Lowering may have removed the highest node, so the top is searched again over the whole grid;
  // raising can follow it node by node.
  if (mode <= 0) {
    double top = -999999.0;
    for (int32_t k = 0; k < grid_cells; ++k) top = std::max(top, static_cast<double>(grid_heights[k]));
    stock_top_corner[2] = top;
  }
  work_box_max[2] = stock_top_corner[2];
}
