/* Sample sync partner: offsets and work coordinates in a text file
   ("krsync.txt" in the current folder, or $KRSYNC_FILE), lines
     D n geometry wear     H n geometry wear     W n x y z
   GET reads it (and asks the host to write its controller file back when
   the file has a line "WRITE"); PUT writes every non-zero entry. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kiruta_plugin.h"

static const char* FileName(void) {
  const char* f = getenv("KRSYNC_FILE");
  return f && *f ? f : "krsync.txt";
}

void KRSYNCGETNAME(const char* machine_name, int32_t* enabled) {
  (void)machine_name;
  *enabled = 1;
}

void KRSYNCGET(float d_wear[KR_OFFSET_ENTRIES], float d_geometry[KR_OFFSET_ENTRIES], float h_wear[KR_OFFSET_ENTRIES],
               float h_geometry[KR_OFFSET_ENTRIES], double work_offsets[KR_WORK_OFFSET_ENTRIES][3],
               int32_t* write_ctl) {
  FILE* f = fopen(FileName(), "r");
  if (!f) return;
  char buf[256];
  while (fgets(buf, sizeof buf, f)) {
    int n;
    double a, b, c;
    if (sscanf(buf, "D %d %lf %lf", &n, &a, &b) == 3 && n >= 0 && n < KR_OFFSET_ENTRIES) {
      d_geometry[n] = (float)a, d_wear[n] = (float)b;
    } else if (sscanf(buf, "H %d %lf %lf", &n, &a, &b) == 3 && n >= 0 && n < KR_OFFSET_ENTRIES) {
      h_geometry[n] = (float)a, h_wear[n] = (float)b;
    } else if (sscanf(buf, "W %d %lf %lf %lf", &n, &a, &b, &c) == 4 && n >= 0 && n < KR_WORK_OFFSET_ENTRIES) {
      work_offsets[n][0] = a, work_offsets[n][1] = b, work_offsets[n][2] = c;
    } else if (strncmp(buf, "WRITE", 5) == 0) {
      *write_ctl = 1;
    }
  }
  fclose(f);
}

void KRSYNCPUT(float d_wear[KR_OFFSET_ENTRIES], float d_geometry[KR_OFFSET_ENTRIES], float h_wear[KR_OFFSET_ENTRIES],
               float h_geometry[KR_OFFSET_ENTRIES], double work_offsets[KR_WORK_OFFSET_ENTRIES][3],
               int32_t* write_ctl) {
  (void)write_ctl;
  FILE* f = fopen(FileName(), "w");
  if (!f) return;
  for (int n = 0; n < KR_OFFSET_ENTRIES; ++n) {
    if (d_geometry[n] != 0 || d_wear[n] != 0) fprintf(f, "D %d %.9g %.9g\n", n, d_geometry[n], d_wear[n]);
    if (h_geometry[n] != 0 || h_wear[n] != 0) fprintf(f, "H %d %.9g %.9g\n", n, h_geometry[n], h_wear[n]);
  }
  for (int n = 0; n < KR_WORK_OFFSET_ENTRIES; ++n)
    if (work_offsets[n][0] != 0 || work_offsets[n][1] != 0 || work_offsets[n][2] != 0)
      fprintf(f, "W %d %.17g %.17g %.17g\n", n, work_offsets[n][0], work_offsets[n][1], work_offsets[n][2]);
  fclose(f);
}
