/* Sample editor plug-in: records every call, one line each, in
   "kreditor.log" in the current folder (or $KREDITOR_LOG). */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include "kiruta_plugin.h"

static void Record(const char* what, const char* text, long long value) {
  const char* name = getenv("KREDITOR_LOG");
  FILE* f = fopen(name && *name ? name : "kreditor.log", "a");
  if (!f) return;
  fprintf(f, "%s %s %lld\n", what, text ? text : "-", value);
  fclose(f);
}

void KREDITORFINDWINDOW(const char* nc_file, int32_t* follow) {
  Record("FINDWINDOW", nc_file, 0);
  *follow = 1;
}
void KREDITOREXECPROGRAM(char program[KR_NAME_BYTES]) { Record("EXECPROGRAM", program, 0); }
void KREDITOREXECOPTION(char option[KR_NAME_BYTES]) { Record("EXECOPTION", option, 0); }
void KREDITORTOP(uint64_t* position) { Record("TOP", NULL, (long long)*position); }
void KREDITORDOWN(int32_t* line) { Record("DOWN", NULL, *line); }
void KREDITORJUMP(int32_t* line) { Record("JUMP", NULL, *line); }
/* The progress-counter forms: a host that has them calls these instead. */
void KREDITORDOWN2(uint64_t* position) { Record("DOWN2", NULL, (long long)*position); }
void KREDITORJUMP2(uint64_t* position) { Record("JUMP2", NULL, (long long)*position); }
void KREDITOREXIT(int32_t* kind) { Record("EXIT", NULL, *kind); }
