/* Sample simulation: a flat end mill of the host's current tool diameter
   stamped along each step; the host splits arcs into straight steps. The
   points the host hands over are the control point in work coordinates:
   the tool's shift (its gauge length) comes off the height. */
#include <math.h>
#include <stdio.h>

#include "kiruta_plugin.h"

/* Cuts by lowering heights directly in the host's array. KRSIMGETWORK keeps the array pointer and
   grid geometry, KRSIMGETTOOL the radius and shift, and KRSIMCUTWORK stamps discs along each step
   using them. The state is shared through statics, so a cut has no effect until a grid has been
   handed over. */
static float* heights;
static double origin[3], pitch;
static int32_t nx, ny;
static double radius = 1.0;
static double tool_shift = 0.0;

void KRSIMMENUITEM(int32_t* english, char text[KR_TEXT_BYTES]) {
  snprintf(text, KR_TEXT_BYTES, "%s", *english ? "Flat end sample" : "\x83\x74\x83\x89\x83\x62\x83\x67");
}

void KRSIMPATHTYPE(int32_t* arcs_whole, int32_t* plane_arcs_whole, int32_t* helices_whole) {
  *arcs_whole = *plane_arcs_whole = *helices_whole = 0;
}

void KRSIMGETWORK(double stock_top_corner[3], double grid_origin[3], double* grid_pitch, int32_t* grid_nx,
                  int32_t* grid_ny, float* grid_heights, uint8_t* attributes, int32_t* line_numbers, int32_t* ok) {
  (void)stock_top_corner, (void)attributes, (void)line_numbers;
  /* Borrowed, not copied, so the host's array must stay valid until KRSIMEND. */
  heights = grid_heights;
  for (int k = 0; k < 3; ++k) origin[k] = grid_origin[k];
  pitch = *grid_pitch;
  nx = *grid_nx;
  ny = *grid_ny;
  *ok = heights && pitch > 0 && nx > 0 && ny > 0;
}

void KRSIMGETTOOL(int32_t* type_code, float* diameter, float corner[2], float* corner_centre_offset,
                  float* radial_corner_radius, float* bottom_angle, float taper[2], float extra[2],
                  float* effective_length, char name[KR_NAME_BYTES], float* shift, int32_t* pen) {
  (void)type_code, (void)corner, (void)corner_centre_offset, (void)radial_corner_radius, (void)bottom_angle;
  (void)taper, (void)extra, (void)effective_length, (void)name, (void)pen;
  radius = *diameter > 0 ? *diameter / 2.0 : 0.5;
  tool_shift = *shift;
}

static void Stamp(double x, double y, double z) {
  /* Rounding outwards keeps every node under the disc inside the box: x 10, radius 3, origin 0 and
     pitch 2 give i from 3 to 7, and the distance test below then drops 3 and 7. */
  const int i0 = (int)floor((x - radius - origin[0]) / pitch), i1 = (int)ceil((x + radius - origin[0]) / pitch);
  const int j0 = (int)floor((y - radius - origin[1]) / pitch), j1 = (int)ceil((y + radius - origin[1]) / pitch);
  for (int j = j0 < 0 ? 0 : j0; j <= j1 && j < ny; ++j)
    for (int i = i0 < 0 ? 0 : i0; i <= i1 && i < nx; ++i) {
      const double dx = origin[0] + i * pitch - x, dy = origin[1] + j * pitch - y;
      if (dx * dx + dy * dy > radius * radius) continue;
      float* h = &heights[i + (int64_t)j * nx];
      /* Heights only go down, so overlapping stamps keep the deepest cut. */
      if (*h > z) *h = (float)z;
    }
}

void KRSIMCUTWORK(int32_t* line, int32_t* kind, double start[3], double end[3], double centre[3], int32_t* plane,
                  double* feed, char extra[KR_EXTRA_BYTES], int32_t* ok) {
  (void)line, (void)kind, (void)centre, (void)plane, (void)feed, (void)extra;
  *ok = 1;
  if (!heights) return;
  /* A tool that only rises leaves nothing it did not cut already. */
  if (start[0] == end[0] && start[1] == end[1] && end[2] >= start[2]) return;
  const double len = sqrt((end[0] - start[0]) * (end[0] - start[0]) + (end[1] - start[1]) * (end[1] - start[1]) +
                          (end[2] - start[2]) * (end[2] - start[2]));
  /* Stamps lie at most half a pitch apart, and the leading 1 keeps the division by steps valid on
     very short moves: length 3 at pitch 2 gives 4 steps of 0.75. */
  const int steps = 1 + (int)(len / (pitch * 0.5));
  for (int s = 0; s <= steps; ++s) {
    const double t = (double)s / steps;
    Stamp(start[0] + (end[0] - start[0]) * t, start[1] + (end[1] - start[1]) * t,
          start[2] + (end[2] - start[2]) * t - tool_shift);
  }
}

/* With the pointer null, later cuts still report ok but change nothing. */
void KRSIMEND(void) { heights = NULL; }
