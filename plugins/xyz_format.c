/*
 * Reads the header of the text grid and rejects an unusable size or pitch.
 */
#include "xyz_format.h"

#include <math.h>
#include <string.h>

int ReadXyzHeader(FILE* f, XyzHeader* h) {
  char magic[32] = {0};
  if (fscanf(f, "%31s", magic) != 1 || strcmp(magic, "KIRUTA-XYZ") != 0) return 0;
  if (fscanf(f, "%d %d %lf %lf %lf %lf %lf %lf %lf", &h->nx, &h->ny, &h->pitch, &h->origin[0], &h->origin[1],
             &h->origin[2], &h->top[0], &h->top[1], &h->top[2]) != 9)
    return 0;
  /* Counts are multiplied in 64 bits, so huge values cannot overflow past the limit. */
  return h->nx >= 2 && h->ny >= 2 && h->pitch > 0 && isfinite(h->pitch) && (int64_t)h->nx * h->ny < 100000000;
}
