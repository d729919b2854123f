/* Sample NC communication: a tool from a comment of the form
   "(KRTOOL D10 R2 L30 P3)" (diameter, corner radius, flute length, pen;
   R and P optional). Flat when R is 0, ball when 2R = D, else bull. The
   file form takes the first such comment of the program. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kiruta_plugin.h"

static int Parse(const char* text, float* d, float* r, float* l, int* pen) {
  const char* at = strstr(text, "(KRTOOL");
  if (!at) return 0;
  const char* end = strchr(at, ')');
  *d = 0, *r = 0, *l = 0, *pen = -1;
  for (const char* p = at + 7; *p && (!end || p < end); ++p) {
    if (*p == 'D') *d = strtof(p + 1, NULL);
    else if (*p == 'R') *r = strtof(p + 1, NULL);
    else if (*p == 'L') *l = strtof(p + 1, NULL);
    else if (*p == 'P') *pen = (int)strtol(p + 1, NULL, 10);
  }
  return *d > 0;
}

static void Tool(const char* text, int32_t* type_code, float* diameter, float corner[2], float* effective_length,
                 char name[KR_NAME_BYTES], int32_t* pen, int32_t* status) {
  float d, r, l;
  int p;
  *status = 0;
  if (!Parse(text, &d, &r, &l, &p)) return;
  *type_code = r == 0 ? 2 : (2 * r == d ? 1 : 3);
  *diameter = d;
  corner[0] = r;
  *effective_length = l;
  if (p >= 0) *pen = p;
  snprintf(name, KR_NAME_BYTES, "KRTOOL D%g R%g", d, r);
  *status = 1;
}

void ZUVUDEZTOOL(const char* text, int32_t* type_code, float* diameter, float corner[2], float* corner_centre_offset,
                 float* radial_corner_radius, float* bottom_angle, float taper[2], float extra[2],
                 float* effective_length, char name[KR_NAME_BYTES], float* shift, int32_t* pen, int32_t* status) {
  (void)corner_centre_offset, (void)radial_corner_radius, (void)bottom_angle, (void)taper, (void)extra, (void)shift;
  Tool(text, type_code, diameter, corner, effective_length, name, pen, status);
}

void ZUVUDEZTOOLF(const char* path, int32_t* type_code, float* diameter, float corner[2],
                  float* corner_centre_offset, float* radial_corner_radius, float* bottom_angle, float taper[2],
                  float extra[2], float* effective_length, char name[KR_NAME_BYTES], float* shift, int32_t* pen,
                  int32_t* status) {
  (void)corner_centre_offset, (void)radial_corner_radius, (void)bottom_angle, (void)taper, (void)extra, (void)shift;
  *status = 0;
  FILE* f = fopen(path, "r");
  if (!f) return;
  char buf[512];
  while (fgets(buf, sizeof buf, f) && *status == 0)
    Tool(buf, type_code, diameter, corner, effective_length, name, pen, status);
  fclose(f);
}
