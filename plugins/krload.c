/* Sample loader of ".XYZ" grids (see krsave.c). */
#include <stdio.h>

#include "kiruta_plugin.h"
#include "xyz_format.h"

/* Loads a text grid by reading the same file twice: the size call takes just the header to report
   origin, top corner and pitch, and the load call reopens the file and copies heights and
   attributes into the host's arrays. No state is kept between the two. */
void KRLOADSUFFIX(char suffix[KR_SUFFIX_BYTES]) { snprintf(suffix, KR_SUFFIX_BYTES, ".XYZ"); }

void KRLOADKIND(int32_t* english, char name[KR_TEXT_BYTES]) {
  snprintf(name, KR_TEXT_BYTES, "%s", *english ? "XYZ grid(*.XYZ)" : "XYZ\x83\x4f\x83\x8a\x83\x62\x83\x68(*.XYZ)");
}

void KRLOADGETWORKSIZE(const char* path, double stock_top_corner[3], double grid_origin[3], double* pitch) {
  FILE* f = fopen(path, "r");
  XyzHeader h;
  if (!f || !ReadXyzHeader(f, &h)) {
    if (f) fclose(f);
    *pitch = -1; /* cancels the load */
    return;
  }
  fclose(f);
  for (int k = 0; k < 3; ++k) grid_origin[k] = h.origin[k];
  /* Nodes sit on both edges, so n nodes span n - 1 pitches: 101 nodes at pitch 0.5 from origin 0
     end at 50. */
  stock_top_corner[0] = h.origin[0] + (h.nx - 1) * h.pitch;
  stock_top_corner[1] = h.origin[1] + (h.ny - 1) * h.pitch;
  stock_top_corner[2] = h.top[2];
  *pitch = h.pitch;
}

void KRLOADLOADWORK(const char* path, double* pitch, int32_t* nx, int32_t* ny, float* heights, uint8_t* attributes,
                    int32_t* line_numbers) {
  (void)pitch, (void)line_numbers;
  FILE* f = fopen(path, "r");
  XyzHeader h;
  if (!f) return;
  if (ReadXyzHeader(f, &h)) {
    /* Resampled by the host when the grid differs: nodes are read only as
       far as both agree. */
    for (int32_t j = 0; j < h.ny; ++j)
      for (int32_t i = 0; i < h.nx; ++i) {
        float z = 0;
        unsigned a = 0;
        if (fscanf(f, "%f %u", &z, &a) != 2) {
          fclose(f);
          return;
        }
        /* Nodes beyond the host's grid are still scanned, or later rows would shift. */
        if (i < *nx && j < *ny) {
          heights[i + (int64_t)j * *nx] = z;
          if (attributes) attributes[i + (int64_t)j * *nx] = (uint8_t)a;
        }
      }
  }
  fclose(f);
}
