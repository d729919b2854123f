// The pocketed block of the display suites: a 41 x 31 block at pitch 1,
// 10 high (MakeBlock of stamp_test_fixture.h), with a pocket: vertical
// walls, a floor at 6 in pen 2, a ramp back up to the top along +x, and a
// painted corner at the origin.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stamp_test_fixture.h"

namespace {

inline void CarvePocket() {
  for (int32_t j = 0; j < grid_ny; ++j) {
    for (int32_t i = 0; i < grid_nx; ++i) {
      const size_t k = static_cast<size_t>(i + j * grid_nx);
      if (j >= 8 && j <= 22 && i >= 10 && i <= 26) {
        grid_heights[k] = 6.0f;
        grid_attributes[k] = 2 * 2;
      } else if (j >= 8 && j <= 22 && i > 26 && i <= 33) {
        grid_heights[k] = 6.0f + 4.0f * static_cast<float>(i - 26) / 8.0f;
      }
      if (i <= 6 && j <= 5) grid_attributes[k] |= 1;
    }
  }
  work_state = WORK_SURFACE;
  surface_state = 2;
}

inline void MakePocketBlock() {
  MakeBlock(41, 31, 1.0, 10.0);
  CarvePocket();
}

}  // namespace
