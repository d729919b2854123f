/* The public records that KIRUTA exchanges with programs and plug-ins built
   apart from it. Every field has a fixed width and offset (checked below),
   little-endian, so that a partner written in C or another language reads
   the same bytes. */
#ifndef KIRUTA_PLUGIN_H
#define KIRUTA_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* "SYNC MODE" MAPFILE: the position record a partner program reads before
   every block. state 1: the copy wrote its position and waits; the partner
   writes 0 to let it run the block; 2: the copy's run has ended. The state
   is written last, so line and position are whole whenever it reads 1. */
typedef struct SyncPositionRecord {
  int32_t state;
  int32_t line;       /* the NC reader's current line */
  double position[3]; /* the control point X, Y, Z */
  uint8_t unused[88];
} SyncPositionRecord;

#ifdef __cplusplus
}
static_assert(sizeof(SyncPositionRecord) == 120, "position record size");
static_assert(offsetof(SyncPositionRecord, line) == 4, "position record line");
static_assert(offsetof(SyncPositionRecord, position) == 8, "position record position");
static_assert(offsetof(SyncPositionRecord, unused) == 32, "position record tail");
#endif

#endif
