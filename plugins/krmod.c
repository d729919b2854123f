/* Sample modifier: lowers the whole surface by 1 mm, never below the floor. */
#include <stdio.h>

#include "kiruta_plugin.h"

/* Supplies a menu caption and an in-place edit of the host's height grid. */
void KRMODMENUITEM(int32_t* english, char text[KR_TEXT_BYTES]) {
  snprintf(text, KR_TEXT_BYTES, "%s", *english ? "Lower by 1 mm(&1)" : "1mm\x89\xba\x82\xb0\x82\xe9(&1)");
}

void KRMODMODWORK(double stock_top_corner[3], double grid_origin[3], double* pitch, int32_t* nx, int32_t* ny,
                  float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t* ok) {
  (void)pitch, (void)attributes, (void)line_numbers;
  const int64_t n = (int64_t)*nx * *ny;
  const float floor_z = (float)grid_origin[2];
  for (int64_t k = 0; k < n; ++k) {
    heights[k] -= 1.0f;
    /* With the floor at 0, a height of 0.4 goes to -0.6 and is put back to 0. */
    if (heights[k] < floor_z) heights[k] = floor_z;
  }
  stock_top_corner[2] -= 1.0;
  *ok = 1;
}
