/* Sample reader: programs as path text (".KPT"), one element per line:
     TOOL D R L     the tool (flat when R is 0, ball when 2R = D, else bull)
     R x y z        rapid move
     L x y z f      straight cut at feed f
     CW x y z i j k f / CCW ...   arc in the XY plane about centre (i, j, k)
     T n            tool change
   Blank lines and lines starting with '#' are skipped; the element's line
   number is its line in the file. */
#include <stdio.h>
#include <string.h>

#include "kiruta_plugin.h"

static FILE* program;
static int line_no;
static int has_tool;
static float tool_d, tool_r, tool_l;

void KRREADSUFFIX(char suffix[KR_SUFFIX_BYTES]) { snprintf(suffix, KR_SUFFIX_BYTES, ".KPT"); }

void KRREADKIND(int32_t* english, char name[KR_TEXT_BYTES]) {
  snprintf(name, KR_TEXT_BYTES, "%s", *english ? "Path text(*.KPT)" : "\x83\x70\x83\x58(*.KPT)");
}

void KRREADPATHCOLOR(KrColour* colour, char text[KR_COLOUR_TEXT_BYTES]) {
  *colour = 0x0000C000u; /* green */
  snprintf(text, KR_COLOUR_TEXT_BYTES, "green");
}

static void ScanTool(const char* path) {
  has_tool = 0;
  FILE* f = fopen(path, "r");
  if (!f) return;
  char buf[256];
  while (fgets(buf, sizeof buf, f))
    if (sscanf(buf, "TOOL %f %f %f", &tool_d, &tool_r, &tool_l) == 3) {
      has_tool = 1;
      break;
    }
  fclose(f);
}

void KRREADOPEN(const char* nc_file) {
  if (program) fclose(program);
  program = fopen(nc_file, "r");
  line_no = 0;
  ScanTool(nc_file);
}

void KRREADTOTALBLOCK(const char* nc_file, uint32_t* total) {
  FILE* f = fopen(nc_file, "r");
  uint32_t n = 0;
  char buf[256];
  if (f) {
    while (fgets(buf, sizeof buf, f)) ++n;
    fclose(f);
  }
  *total = n;
}

void KRREADTOOL(int32_t* type_code, float* diameter, float corner[2], float* corner_centre_offset,
                float* radial_corner_radius, float* bottom_angle, float taper[2], float extra[2],
                float* effective_length, char name[KR_NAME_BYTES], float* shift, int32_t* pen) {
  (void)corner_centre_offset, (void)radial_corner_radius, (void)bottom_angle, (void)taper, (void)extra;
  if (!has_tool) {
    *type_code = -1;
    return;
  }
  *type_code = tool_r == 0 ? 2 : (2 * tool_r == tool_d ? 1 : 3);
  *diameter = tool_d;
  corner[0] = tool_r;
  *effective_length = tool_l;
  *shift = 0;
  *pen = 1;
  snprintf(name, KR_NAME_BYTES, "KPT D%g R%g", tool_d, tool_r);
}

void KRREADPATH(int32_t* line, int32_t* kind, char text[KR_NAME_BYTES], double end_point[3], double arc_centre[3],
                int32_t* plane, double* feed, char extra1[KR_EXTRA_BYTES], char extra2[KR_EXTRA_BYTES],
                int32_t* more) {
  (void)extra1, (void)extra2;
  *more = 0;
  if (!program) return;
  char buf[256];
  while (fgets(buf, sizeof buf, program)) {
    ++line_no;
    char word[8] = {0};
    double v[7] = {0};
    int n = sscanf(buf, "%7s %lf %lf %lf %lf %lf %lf %lf", word, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    if (n < 1 || word[0] == '#' || strcmp(word, "TOOL") == 0) continue;
    snprintf(text, KR_NAME_BYTES, "%.*s", (int)strcspn(buf, "\r\n"), buf);
    *line = line_no;
    *plane = 17;
    if (strcmp(word, "T") == 0 && n >= 2) {
      *kind = KR_PATH_TOOL_CHANGE + (int32_t)v[0];
    } else if (strcmp(word, "R") == 0 && n >= 4) {
      *kind = KR_PATH_RAPID;
      end_point[0] = v[0], end_point[1] = v[1], end_point[2] = v[2];
    } else if (strcmp(word, "L") == 0 && n >= 5) {
      *kind = KR_PATH_LINE;
      end_point[0] = v[0], end_point[1] = v[1], end_point[2] = v[2];
      *feed = v[3];
    } else if ((strcmp(word, "CW") == 0 || strcmp(word, "CCW") == 0) && n >= 8) {
      *kind = strcmp(word, "CW") == 0 ? KR_PATH_CW : KR_PATH_CCW;
      end_point[0] = v[0], end_point[1] = v[1], end_point[2] = v[2];
      arc_centre[0] = v[3], arc_centre[1] = v[4], arc_centre[2] = v[5];
      *feed = v[6];
    } else {
      continue;
    }
    *more = 1;
    return;
  }
}

void KRREADCLOSE(void) {
  if (program) fclose(program);
  program = NULL;
}

void KRREADFREE(void) { KRREADCLOSE(); }
