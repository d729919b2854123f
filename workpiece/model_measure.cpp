// Measuring the picked work node against the basic model: height difference
// and the shortest distance to the model surface within a window. The model
// comes from memory, or row by row from its file when none is held, so a
// measurement never loads the whole model.
#include "workpiece/model_measure.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "workpiece/dmf_file.h"
#include "workpiece/dmfz.h"
#include "workpiece/models.h"

namespace {

int PickedCellInGrid(int32_t* i, int32_t* j) {
  *i = view_state.picked_cell[0];
  *j = view_state.picked_cell[1];
  return grid_heights && grid_nx > 0 && *i >= 0 && *j >= 0 && *i <= grid_last_i && *j <= grid_last_j;
}

// The rules shared by both forms. `row_of(l)` gives the model heights of row
// l, or null when they cannot be read (code 1). `uniform` takes the
// difference as the distance at once.
template <typename RowOf>
int32_t MeasureRows(int32_t i, int32_t j, RowOf row_of, bool uniform, float* difference, float* distance,
                    double* model_point, double* nearest_point) {
  const double p = grid_pitch;
  const float* picked_row = row_of(j);
  if (!picked_row) return 1;
  const float model = picked_row[i];
  if (!HasModelSurface(model)) return 2;
  const double w = grid_heights[i + static_cast<int64_t>(j) * grid_nx];
  model_point[0] = nearest_point[0] = i * p;
  model_point[1] = nearest_point[1] = j * p;
  model_point[2] = nearest_point[2] = model;
  const double diff = w - model;
  *difference = static_cast<float>(diff);
  if (uniform) {
    *distance = *difference;
    return 0;
  }
  if (std::fabs(diff) <= p) {
    if (std::fabs(diff) < 1e-06) *difference = 0;
    *distance = *difference;
    return 0;
  }
  double best = std::fabs(diff);
  const int32_t r = static_cast<int32_t>(std::ceil(std::fabs(diff) / p));
  for (int32_t l = std::max(0, j - r); l <= std::min(grid_last_j, j + r); ++l) {
    const float* row = row_of(l);
    if (!row) {
      *difference = *distance = 0;
      return 1;
    }
    for (int32_t k = std::max(0, i - r); k <= std::min(grid_last_i, i + r); ++k) {
      const double m = row[k];
      if (!HasModelSurface(row[k])) continue;
      const double planar = (double(k - i) * (k - i) + double(l - j) * (l - j)) * p * p;
      // A model node past the work height is reached horizontally.
      const bool across = diff > 0 ? m > w : m <= w;
      const double d = across ? std::sqrt(planar) : std::sqrt((w - m) * (w - m) + planar);
      if (d < best) {
        best = d;
        nearest_point[0] = k * p;
        nearest_point[1] = l * p;
        nearest_point[2] = across ? w : m;
      }
    }
  }
  *distance = static_cast<float>(diff < 0 ? -best : best);
  return 0;
}

}  // namespace

int32_t MeasureToModelInMemory(float* difference, float* distance, double* model_point, double* nearest_point) {
  *difference = 0;
  *distance = 0;
  int32_t i = 0, j = 0;
  if (!PickedCellInGrid(&i, &j) || !BasicModelHeld()) return 1;
  auto row_of = [](int32_t l) -> const float* { return basic_model_heights + static_cast<int64_t>(l) * grid_nx; };
  return MeasureRows(i, j, row_of, work_state == WORK_BLOCK, difference, distance, model_point, nearest_point);
}

int32_t MeasureToModel(float* difference, float* distance, double* model_point, double* nearest_point) {
  if (BasicModelHeld()) return MeasureToModelInMemory(difference, distance, model_point, nearest_point);
  *difference = 0;
  *distance = 0;
  int32_t i = 0, j = 0;
  if (!PickedCellInGrid(&i, &j) || settings.basic_model_path.empty()) return 1;
  const std::string path = ResolveExistingPath(settings.basic_model_path);
  if (path.empty()) return 1;
  // A compressed model is unpacked in memory; only a DMF image can be read
  // row by row.
  std::string image;
  int32_t code;
  if (IsCompressedDmfFile(path)) {
    if (!IsCompressionApiAvailable() || DecompressFileToMemory(path, &image) != 1) return 1;
    code = CompareDmfHeaderImage(image.data(), image.size());
  } else {
    code = CompareDmfHeader(path);
  }
  if (code != 0) return code;
  if (!(image.empty() ? OpenDmfFileForRead(path) : OpenDmfImageForRead(image))) return 1;
  double origin[3] = {0, 0, 0}, pitch = 0;
  int32_t nx = 0, ny = 0, uniform = 0;
  if (!ReadDmfHeader(origin, &nx, &ny) || !ReadDmfHeaderGrid(&pitch, &uniform) || nx != grid_nx || ny != grid_ny) {
    CloseDmfFile();
    return 1;
  }
  std::vector<float> row(static_cast<size_t>(nx));
  auto row_of = [&row](int32_t l) -> const float* { return ReadDmfHeightRow(l, row.data()) ? row.data() : nullptr; };
  const int32_t rc = MeasureRows(i, j, row_of, uniform != 0, difference, distance, model_point, nearest_point);
  CloseDmfFile();
  return rc;
}
