/* Test plug-ins: every variant is this file built with one VARIANT_...
   definition. Calls are recorded in $KIRUTA_PLUGIN_LOG (one line each) so
   that tests see what the host called. */
#define _GNU_SOURCE
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kiruta_plugin.h"

/* Builds one small plug-in per VARIANT_ definition, whose exported KR... entries give fixed or
   environment-driven answers so that a test knows in advance what the host receives. Variants fall
   into groups: well-behaved readers, simulations and modifiers, ones that lack an entry or refuse
   at INIT, ones that answer garbage, and recorders. Most entries keep no state. The exceptions are
   the garbage reader, which counts its calls from KRREADOPEN on, and the recording simulation,
   which takes the grid in KRSIMGETWORK and the tool shift in KRSIMGETTOOL, uses both in
   KRSIMCUTWORK and lets the grid go in KRSIMEND. */
__attribute__((unused)) static void Record(const char* what) {
  const char* name = getenv("KIRUTA_PLUGIN_LOG");
  if (!name || !*name) return;
  /* Append mode with a close after each line keeps calls from several loaded plug-ins in their
     true order, and lets a test read the log while the objects are still loaded. */
  FILE* f = fopen(name, "a");
  if (!f) return;
  fprintf(f, "%s\n", what);
  fclose(f);
}

#if defined(VARIANT_READ_UNDERSCORE)
/* Pasting gives each reader entry a leading underscore, so E(KRREADKIND) becomes _KRREADKIND and
   the plain name is not exported at all. */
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
/* Answers "no more blocks" at once and leaves the other outputs as the host set them. The
   READ_NO_MANDATORY variant differs from the plain reader only by lacking this entry. */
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
  /* A constructor runs inside dlopen, before any entry is looked up, so the file appears even if
     the host then rejects the object. */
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
/* A 0 here is a refusal: the tests expect the object to be unloaded and its entries cleared, so
   "SIM FREE" must then stay out of the log. */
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
  /* Spoiling a height as well makes the tests prove that the host restores the buffer contents,
     and not just the counts and the pitch. */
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
    /* Rounding up keeps the last column of an odd count: nx = 5 gives n = 3, columns 0, 2 and 4. */
    int32_t n = (*nx + 1) / 2, i, j;
    /* Packing in place works because the target index is never above the source index and both
       rise, so no value is overwritten before it is read. With nx = 5, row 1 starts by moving
       element 5 to element 3. */
    for (j = 0; j < *ny; ++j)
      for (i = 0; i < n; ++i) {
        h[i + j * n] = h[2 * i + j * *nx];
        a[i + j * n] = a[2 * i + j * *nx];
      }
    *nx = n;
    *p *= 2.0;
    /* Uses the new count and pitch, so it must follow both updates: n = 3 at pitch 2 puts the top
       corner 4 from the origin. */
    t[0] = o[0] + (n - 1) * *p;
  }
#endif
  *ok = 1;
}
#if defined(VARIANT_MOD_BASIC)
/* The model's first height, to show what the host handed over. */
void KRMODGETBASICMODEL(float* basic) {
  char text[64];
  /* A null model is logged as -1.00, so the log tells it apart from a model whose first height is,
     say, 2.50. */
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
/* Number of blocks given since KRREADOPEN; it selects which faulty block comes next. */
static int calls;
void KRREADOPEN(const char* nc_file) { calls = 0; }
void KRREADPATH(int32_t* line, int32_t* kind, char text[KR_NAME_BYTES], double end_point[3], double arc_centre[3],
                int32_t* plane, double* feed, char extra1[KR_EXTRA_BYTES], char extra2[KR_EXTRA_BYTES],
                int32_t* more) {
  memset(text, 'T', KR_NAME_BYTES);
  *line = 1;
  *more = calls < 3;
  /* Calls 0, 1 and 2 each carry one fault: an unknown kind, a NaN in X only, then an unknown
     plane. The fourth call sets more to 0 and leaves the kind alone. */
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
  /* The bound k + 1 keeps each pair whole inside the buffer; with 50 bytes the last pair fills
     bytes 48 and 49, leaving no room for a terminator. */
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
  /* A sound box of 10 x 10 x 10 at pitch 1 comes first; a variant then spoils just the values it
     is about, so a refusal can have only that cause. */
  origin[0] = origin[1] = 0, origin[2] = -10;
  top[0] = top[1] = 10, top[2] = 0;
  *pitch = 1;
#if defined(VARIANT_LOAD_NAN_BOX)
  top[0] = NAN;
#elif defined(VARIANT_LOAD_OVERFLOW)
  /* A count of about 1e9 per axis still fits 32 bits; it is the product, about 1e18 nodes, that no
     buffer can hold. */
  top[0] = top[1] = 1e6;
  *pitch = 0.001; /* 1e9 x 1e9 nodes */
#endif
}
void KRLOADLOADWORK(const char* path, double* pitch, int32_t* nx, int32_t* ny, float* heights, uint8_t* attributes,
                    int32_t* line_numbers) {
  Record("LOAD LOADWORK");
  /* Widened before the multiplication, so that the node count cannot overflow 32 bits. */
  const int64_t n = (int64_t)*nx * *ny;
  /* The fill uses the counts as handed over, before the DOUBLE_NX variant changes them, so the
     memory stays intact and only the reported count is wrong. */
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
  /* Text without a parenthesis returns with status 0 and the other outputs untouched, which means
     no tool was found. */
  if (!strstr(text, "(")) return;
  *type_code = 2;
  *diameter = 8;
  corner[0] = 0;
  *effective_length = 20;
  *pen = 99;
  memset(name, 'N', KR_NAME_BYTES);
  *status = 1;
  /* The status is already 1 here, so the host cannot rely on it and has to judge the diameter
     itself. */
  if (strstr(text, "NAN")) *diameter = NAN;
  if (strstr(text, "NEG")) *diameter = -3;
}
#endif

/* ---- recording simulations -------------------------------------------------------
   sim_record records every call with its arguments; its answers come from
   the environment: KIRUTA_SIM_PARAMETER, KIRUTA_SIM_GETWORK, KIRUTA_SIM_START
   (the status, default 1), KIRUTA_SIM_PATHTYPE ("a b c"), KIRUTA_SIM_CUT
   ("n status": the n-th CUTWORK call answers the status) and KIRUTA_SIM_STAMP
   (1: each call lowers the node nearest its end to the end's height minus the
   tool shift). sim_record_nopath has no PATHTYPE entry. sim_quick answers
   every CUTWORK with 1 at once (the benchmark). */
#if defined(VARIANT_SIM_RECORD) || defined(VARIANT_SIM_RECORD_NOPATH) || defined(VARIANT_SIM_QUICK)
void KRSIMMENUITEM(int32_t* english, char text[KR_TEXT_BYTES]) { snprintf(text, KR_TEXT_BYTES, "Recorder"); }
void KRSIMGETWORK(double t[3], double o[3], double* p, int32_t* nx, int32_t* ny, float* h, uint8_t* a, int32_t* l,
                  int32_t* ok);
void KRSIMCUTWORK(int32_t* line, int32_t* kind, double s[3], double e[3], double c[3], int32_t* plane, double* feed,
                  char extra[KR_EXTRA_BYTES], int32_t* ok);
#endif

#if defined(VARIANT_SIM_QUICK)
void KRSIMGETWORK(double t[3], double o[3], double* p, int32_t* nx, int32_t* ny, float* h, uint8_t* a, int32_t* l,
                  int32_t* ok) {
  *ok = 1;
}
void KRSIMCUTWORK(int32_t* line, int32_t* kind, double s[3], double e[3], double c[3], int32_t* plane, double* feed,
                  char extra[KR_EXTRA_BYTES], int32_t* ok) {
  *ok = 1;
}
#endif

#if defined(VARIANT_SIM_RECORD) || defined(VARIANT_SIM_RECORD_NOPATH)
/* Unset or empty means 1, so a test names only the entry it wants to answer otherwise. */
static int EnvStatus(const char* name) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : 1;
}
/* Borrowed from the host between GETWORK and END; the stamp writes through it, and it is never
   freed here. */
static float* grid_h;
static double grid_o[3], grid_p, shift_now;
static int32_t grid_nx, grid_ny;
/* Restarts at each GETWORK, so the number in KIRUTA_SIM_CUT counts from 1 within one run. */
static int cut_calls;
/* The attribute is on a separate declaration because GCC does not accept it there on a definition;
   it has the compiler check arguments against the format. */
static void RecordF(const char* format, ...) __attribute__((format(printf, 1, 2)));
#include <stdarg.h>
static void RecordF(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Record(text);
}
void KRSIMPARAMETER(int32_t* ok) {
  Record("PARAMETER");
  *ok = EnvStatus("KIRUTA_SIM_PARAMETER");
}
#if defined(VARIANT_SIM_RECORD)
void KRSIMPATHTYPE(int32_t* a, int32_t* b, int32_t* c) {
  Record("PATHTYPE");
  const char* v = getenv("KIRUTA_SIM_PATHTYPE");
  /* Numbers missing from the variable leave the host's own values in place: "1 0" changes a and b
     but not c. */
  if (v && *v) sscanf(v, "%d %d %d", a, b, c);
}
#endif
void KRSIMGETWORK(double t[3], double o[3], double* p, int32_t* nx, int32_t* ny, float* h, uint8_t* a, int32_t* l,
                  int32_t* ok) {
  RecordF("GETWORK %d %d %g", *nx, *ny, *p);
  grid_h = h;
  grid_p = *p;
  grid_nx = *nx;
  grid_ny = *ny;
  for (int k = 0; k < 3; ++k) grid_o[k] = o[k];
  cut_calls = 0;
  *ok = EnvStatus("KIRUTA_SIM_GETWORK");
}
void KRSIMSTART(int32_t* ok) {
  Record("START");
  *ok = EnvStatus("KIRUTA_SIM_START");
}
void KRSIMGETTOOL(int32_t* type_code, float* diameter, float corner[2], float* corner_centre_offset,
                  float* radial_corner_radius, float* bottom_angle, float taper[2], float extra[2],
                  float* effective_length, char name[KR_NAME_BYTES], float* shift, int32_t* pen) {
  RecordF("GETTOOL %d %g %g %g %g %g %g %g %g %g %g %s %g %d", *type_code, *diameter, corner[0], corner[1],
          *corner_centre_offset, *radial_corner_radius, *bottom_angle, taper[0], taper[1], extra[0],
          *effective_length, name, *shift, *pen);
  /* Kept for the stamp in KRSIMCUTWORK, so a tool must be announced before the cuts that should
     use its shift. */
  shift_now = *shift;
}
void KRSIMGETTOOLLEN(int32_t* kind, float* v1, float* v2, float* v3, float form[3]) {
  RecordF("GETTOOLLEN %d %g %g %g %g %g %g", *kind, *v1, *v2, *v3, form[0], form[1], form[2]);
}
void KRSIMGETARBOR(int32_t* defined, int32_t* kind, int32_t* count, float d[KR_ARBOR_SECTIONS + 1],
                   float len[KR_ARBOR_SECTIONS], int32_t codes[KR_ARBOR_SECTIONS]) {
  RecordF("GETARBOR %d %d %d", *defined, *kind, *count);
}
void KRSIMCUTWORK(int32_t* line, int32_t* kind, double s[3], double e[3], double c[3], int32_t* plane, double* feed,
                  char extra[KR_EXTRA_BYTES], int32_t* ok) {
  ++cut_calls;
  RecordF("CUTWORK %d %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %d %g %d", *line, *kind, s[0], s[1], s[2],
          e[0], e[1], e[2], c[0], c[1], c[2], *plane, *feed, extra[0]);
  *ok = 1;
  const char* v = getenv("KIRUTA_SIM_CUT");
  int n = 0, status = 1;
  /* Both numbers must be present and the count must match. "3 0" makes the third cut answer 0
     while the others keep 1. */
  if (v && *v && sscanf(v, "%d %d", &n, &status) == 2 && n == cut_calls) *ok = status;
  const char* stamp = getenv("KIRUTA_SIM_STAMP");
  if (stamp && *stamp == '1' && grid_h && grid_p > 0) {
    /* Rounds to the nearest node: with origin 0 and pitch 0.5, an end at X 5.2 gives 10.4 and so
       column 10. Ends off the grid are dropped by the range test that follows. */
    const int i = (int)lround((e[0] - grid_o[0]) / grid_p), j = (int)lround((e[1] - grid_o[1]) / grid_p);
    if (i >= 0 && i < grid_nx && j >= 0 && j < grid_ny) {
      float* h = &grid_h[i + (int64_t)j * grid_nx];
      const float z = (float)(e[2] - shift_now);
      /* Lowers only, as cutting does, so a later pass at a greater height leaves the node as it
         was. */
      if (*h > z) *h = z;
    }
  }
}
void KRSIMEND(void) {
  Record("END");
  /* Forgetting the pointer stops a cut that arrives after the end from writing into a buffer the
     host may have released. */
  grid_h = NULL;
}
#endif
