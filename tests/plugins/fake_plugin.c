/* Test plug-ins: every variant is this file built with one VARIANT_...
   definition. Calls are recorded in $KIRUTA_PLUGIN_LOG (one line each) so
   that tests see what the host called. */
#define _GNU_SOURCE
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kiruta_plugin.h"

__attribute__((unused)) static void Record(const char* what) {
  const char* name = getenv("KIRUTA_PLUGIN_LOG");
  if (!name || !*name) return;
  FILE* f = fopen(name, "a");
  if (!f) return;
  fprintf(f, "%s\n", what);
  fclose(f);
}

#if defined(VARIANT_READ_UNDERSCORE)
#define E(name) _##name
#else
#define E(name) name
#endif

/* ---- readers ---------------------------------------------------------------- */
#if defined(VARIANT_READ_PLAIN) || defined(VARIANT_READ_UNDERSCORE) || defined(VARIANT_READ_NO_MANDATORY) || \
    defined(VARIANT_READ_NO_PROBE) || defined(VARIANT_READ_MARKER)
#ifndef VARIANT_READ_NO_PROBE
void E(KRREADSUFFIX)(char suffix[KR_SUFFIX_BYTES]) { snprintf(suffix, KR_SUFFIX_BYTES, ".FAK"); }
#endif
void E(KRREADKIND)(int32_t* english, char name[KR_TEXT_BYTES]) {
#if defined(VARIANT_READ_UNDERSCORE)
  snprintf(name, KR_TEXT_BYTES, "underscore reader");
#else
  snprintf(name, KR_TEXT_BYTES, "plain reader");
#endif
}
#ifndef VARIANT_READ_NO_MANDATORY
void E(KRREADPATH)(int32_t* line, int32_t* kind, char text[KR_NAME_BYTES], double end_point[3], double arc_centre[3],
                   int32_t* plane, double* feed, char extra1[KR_EXTRA_BYTES], char extra2[KR_EXTRA_BYTES],
                   int32_t* more) {
  *more = 0;
}
#endif
void E(KRREADFREE)(void) { Record("READ FREE"); }
#if defined(VARIANT_READ_MARKER)
/* Runs when the object is loaded at all: the tests look for the file. */
__attribute__((constructor)) static void Marker(void) {
  const char* name = getenv("KIRUTA_MARKER");
  if (!name || !*name) return;
  FILE* f = fopen(name, "w");
  if (f) fclose(f);
}
#endif
#endif

/* ---- simulations and modifiers ------------------------------------------------ */
#if defined(VARIANT_SIM_PLAIN) || defined(VARIANT_SIM_INIT_ZERO)
void KRSIMMENUITEM(int32_t* english, char text[KR_TEXT_BYTES]) { snprintf(text, KR_TEXT_BYTES, "Sim"); }
void KRSIMGETWORK(double t[3], double o[3], double* p, int32_t* nx, int32_t* ny, float* h, uint8_t* a, int32_t* l,
                  int32_t* ok) {
  Record("SIM GETWORK");
  *nx = 1 << 30; /* a copy: the host's counts must not move */
  *ok = 1;
}
void KRSIMCUTWORK(int32_t* line, int32_t* kind, double s[3], double e[3], double c[3], int32_t* plane, double* feed,
                  char extra[KR_EXTRA_BYTES], int32_t* ok) {
  *ok = -5;
}
void KRSIMFREE(void) { Record("SIM FREE"); }
#if defined(VARIANT_SIM_INIT_ZERO)
void KRSIMINIT(int32_t* ok) { *ok = 0; }
#endif
#endif

#if defined(VARIANT_MOD_PLAIN) || defined(VARIANT_MOD_INIT_ZERO) || defined(VARIANT_MOD_GROW) || \
    defined(VARIANT_MOD_BASIC) || defined(VARIANT_MOD_THIN) || defined(VARIANT_MOD_ONE_ROW) || \
    defined(VARIANT_MOD_NAN_PITCH) || defined(VARIANT_MOD_ZERO_PITCH)
void KRMODMENUITEM(int32_t* english, char text[KR_TEXT_BYTES]) { snprintf(text, KR_TEXT_BYTES, "Modify"); }
void KRMODMODWORK(double t[3], double o[3], double* p, int32_t* nx, int32_t* ny, float* h, uint8_t* a, int32_t* l,
                  int32_t* ok) {
  Record("MOD MODWORK");
#if defined(VARIANT_MOD_GROW) || defined(VARIANT_MOD_ONE_ROW) || defined(VARIANT_MOD_NAN_PITCH) || \
    defined(VARIANT_MOD_ZERO_PITCH)
  h[0] = -999.0f; /* undone with the refused answer */
#endif
#if defined(VARIANT_MOD_GROW)
  *nx *= 2; /* past the buffers */
#elif defined(VARIANT_MOD_ONE_ROW)
  *nx *= *ny; /* the same nodes in one row */
  *ny = 1;
#elif defined(VARIANT_MOD_NAN_PITCH)
  *p = NAN;
#elif defined(VARIANT_MOD_ZERO_PITCH)
  *p = 0.0;
#elif defined(VARIANT_MOD_THIN)
  /* Every second column: (nx + 1) / 2 columns at twice the pitch. */
  {
    int32_t n = (*nx + 1) / 2, i, j;
    for (j = 0; j < *ny; ++j)
      for (i = 0; i < n; ++i) {
        h[i + j * n] = h[2 * i + j * *nx];
        a[i + j * n] = a[2 * i + j * *nx];
      }
    *nx = n;
    *p *= 2.0;
    t[0] = o[0] + (n - 1) * *p;
  }
#endif
  *ok = 1;
}
#if defined(VARIANT_MOD_BASIC)
/* The model's first height, to show what the host handed over. */
void KRMODGETBASICMODEL(float* basic) {
  char text[64];
  snprintf(text, sizeof text, "MOD GETBASICMODEL %.2f", basic ? basic[0] : -1.0);
  Record(text);
}
#endif
void KRMODFREE(void) { Record("MOD FREE"); }
#if defined(VARIANT_MOD_INIT_ZERO)
void KRMODINIT(int32_t* ok) { *ok = 0; }
#endif
#endif

/* ---- garbage answers ------------------------------------------------------------ */
#if defined(VARIANT_GARBAGE_READ)
/* No NUL anywhere, and a kind no program has. */
void KRREADSUFFIX(char suffix[KR_SUFFIX_BYTES]) { memset(suffix, 'X', KR_SUFFIX_BYTES); }
void KRREADKIND(int32_t* english, char name[KR_TEXT_BYTES]) { memset(name, 'K', KR_TEXT_BYTES); }
void KRREADPATHCOLOR(KrColour* colour, char text[KR_COLOUR_TEXT_BYTES]) {
  *colour = 0xFFFFFFFFu;
  memset(text, 'C', KR_COLOUR_TEXT_BYTES);
}
static int calls;
void KRREADOPEN(const char* nc_file) { calls = 0; }
void KRREADPATH(int32_t* line, int32_t* kind, char text[KR_NAME_BYTES], double end_point[3], double arc_centre[3],
                int32_t* plane, double* feed, char extra1[KR_EXTRA_BYTES], char extra2[KR_EXTRA_BYTES],
                int32_t* more) {
  memset(text, 'T', KR_NAME_BYTES);
  *line = 1;
  *more = calls < 3;
  if (calls == 0) *kind = 5000;
  if (calls == 1) {
    *kind = 1;
    end_point[0] = NAN;
  }
  if (calls == 2) {
    *kind = 2;
    *plane = 99;
  }
  ++calls;
}
void KRREADTOTALBLOCK(const char* nc_file, uint32_t* total) { *total = 0; }
#endif

#if defined(VARIANT_GARBAGE_SIM)
/* 50 bytes of two-byte characters, no NUL. */
void KRSIMMENUITEM(int32_t* english, char text[KR_TEXT_BYTES]) {
  for (int k = 0; k + 1 < KR_TEXT_BYTES; k += 2) text[k] = (char)0x82, text[k + 1] = (char)0xa0;
}
void KRSIMGETWORK(double t[3], double o[3], double* p, int32_t* nx, int32_t* ny, float* h, uint8_t* a, int32_t* l,
                  int32_t* ok) {
  *ok = 1;
}
void KRSIMCUTWORK(int32_t* line, int32_t* kind, double s[3], double e[3], double c[3], int32_t* plane, double* feed,
                  char extra[KR_EXTRA_BYTES], int32_t* ok) {
  *ok = 1;
}
#endif

#if defined(VARIANT_LOAD_NAN_BOX) || defined(VARIANT_LOAD_OVERFLOW) || defined(VARIANT_LOAD_DOUBLE_NX)
void KRLOADSUFFIX(char suffix[KR_SUFFIX_BYTES]) { snprintf(suffix, KR_SUFFIX_BYTES, ".BAD"); }
void KRLOADKIND(int32_t* english, char name[KR_TEXT_BYTES]) { snprintf(name, KR_TEXT_BYTES, "bad loader"); }
void KRLOADGETWORKSIZE(const char* path, double top[3], double origin[3], double* pitch) {
  origin[0] = origin[1] = 0, origin[2] = -10;
  top[0] = top[1] = 10, top[2] = 0;
  *pitch = 1;
#if defined(VARIANT_LOAD_NAN_BOX)
  top[0] = NAN;
#elif defined(VARIANT_LOAD_OVERFLOW)
  top[0] = top[1] = 1e6;
  *pitch = 0.001; /* 1e9 x 1e9 nodes */
#endif
}
void KRLOADLOADWORK(const char* path, double* pitch, int32_t* nx, int32_t* ny, float* heights, uint8_t* attributes,
                    int32_t* line_numbers) {
  Record("LOAD LOADWORK");
  const int64_t n = (int64_t)*nx * *ny;
  for (int64_t k = 0; k < n; ++k) heights[k] = -1.0f;
#if defined(VARIANT_LOAD_DOUBLE_NX)
  *nx *= 2;
#endif
}
#endif

#if defined(VARIANT_GARBAGE_NCCOM)
/* A pen past the eight, and a name that fills its buffer without a NUL. */
void ZUVUDEZTOOL(const char* text, int32_t* type_code, float* diameter, float corner[2], float* corner_centre_offset,
                 float* radial_corner_radius, float* bottom_angle, float taper[2], float extra[2],
                 float* effective_length, char name[KR_NAME_BYTES], float* shift, int32_t* pen, int32_t* status) {
  *status = 0;
  if (!strstr(text, "(")) return;
  *type_code = 2;
  *diameter = 8;
  corner[0] = 0;
  *effective_length = 20;
  *pen = 99;
  memset(name, 'N', KR_NAME_BYTES);
  *status = 1;
  if (strstr(text, "NAN")) *diameter = NAN;
  if (strstr(text, "NEG")) *diameter = -3;
}
#endif
