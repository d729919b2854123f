/* Sample saver: the grid as ".XYZ" text (header, then one "height attribute"
   line per node, row by row). Written to a temporary name and renamed. */
#include <stdio.h>
#include <string.h>

#include "kiruta_plugin.h"

void KRSAVESUFFIX(char suffix[KR_SUFFIX_BYTES]) { snprintf(suffix, KR_SUFFIX_BYTES, ".XYZ"); }

void KRSAVEKIND(int32_t* english, char name[KR_TEXT_BYTES]) {
  snprintf(name, KR_TEXT_BYTES, "%s", *english ? "XYZ grid(*.XYZ)" : "XYZ\x83\x4f\x83\x8a\x83\x62\x83\x68(*.XYZ)");
}

void KRSAVESAVEWORK(const char* path, double stock_top_corner[3], double grid_origin[3], double* pitch, int32_t* nx,
                    int32_t* ny, float* heights, uint8_t* attributes, int32_t* line_numbers) {
  (void)line_numbers;
  char tmp[4096];
  if (snprintf(tmp, sizeof tmp, "%s.tmp", path) >= (int)sizeof tmp) return;
  FILE* f = fopen(tmp, "w");
  if (!f) return;
  int bad = fprintf(f, "KIRUTA-XYZ\n%d %d %.17g\n%.17g %.17g %.17g\n%.17g %.17g %.17g\n", *nx, *ny, *pitch,
                    grid_origin[0], grid_origin[1], grid_origin[2], stock_top_corner[0], stock_top_corner[1],
                    stock_top_corner[2]) < 0;
  const int64_t n = (int64_t)*nx * *ny;
  for (int64_t k = 0; k < n && !bad; ++k) bad = fprintf(f, "%.9g %u\n", heights[k], attributes[k]) < 0;
  if (fclose(f) != 0 || bad) {
    remove(tmp);
    return;
  }
  if (rename(tmp, path) != 0) remove(tmp);
}
