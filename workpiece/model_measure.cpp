// Measuring the picked work node against the basic model: height difference
// and the shortest distance to the model surface within a window.
#include "workpiece/model_measure.h"

#include <algorithm>
#include <cmath>

#include "common/types_grid.h"
#include "common/types_view.h"
#include "workpiece/models.h"

int32_t MeasureToModelInMemory(float* difference, float* distance, double* model_point, double* nearest_point) {
  *difference = 0;
  *distance = 0;
  const int32_t i = view_state.picked_cell[0], j = view_state.picked_cell[1];
  if (!grid_heights || !basic_model_heights || i < 0 || j < 0 || i > grid_last_i || j > grid_last_j) return 1;
  const double p = grid_pitch;
  const float model = basic_model_heights[i + static_cast<int64_t>(j) * grid_nx];
  if (!HasModelSurface(model)) return 2;
  const double w = grid_heights[i + static_cast<int64_t>(j) * grid_nx];
  model_point[0] = nearest_point[0] = i * p;
  model_point[1] = nearest_point[1] = j * p;
  model_point[2] = nearest_point[2] = model;
  const double diff = w - model;
  *difference = static_cast<float>(diff);
  if (work_state == WORK_BLOCK) {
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
  for (int32_t l = std::max(0, j - r); l <= std::min(grid_last_j, j + r); ++l)
    for (int32_t k = std::max(0, i - r); k <= std::min(grid_last_i, i + r); ++k) {
      const double m = basic_model_heights[k + static_cast<int64_t>(l) * grid_nx];
      if (!HasModelSurface(static_cast<float>(m))) continue;
      const double planar = (double(k - i) * (k - i) + double(l - j) * (l - j)) * p * p;
      const bool across = diff > 0 ? m > w : m <= w;
      const double d = across ? std::sqrt(planar) : std::sqrt((w - m) * (w - m) + planar);
      if (d < best) {
        best = d;
        nearest_point[0] = k * p;
        nearest_point[1] = l * p;
        nearest_point[2] = across ? w : m;
      }
    }
  *distance = static_cast<float>(diff < 0 ? -best : best);
  return 0;
}
