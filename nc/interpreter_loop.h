// The interpreter loop that every driver of the interpreter shares: the run,
// the motion printer and the tests. One copy, so that what a tool prints is
// what the run cuts.
//
//   BeginInterpreterRun();  open the program (OpenNcProgramFile) ...
//   while (nc_end_state != 2) {
//     ExecuteNextMotion();          (test nc_error_code)
//     if (MotionDeferredByLookAhead()) continue;
//     if (!MapMotionForRun()) continue;
//     kind = FollowMappedMotion();  (MOVE_SKIP: nothing moves)
//   }
#pragma once

#include <cstdint>

// The start of a pass over nc_program.nc_file_path: the in-memory copy with
// its subprogram index under RUN TYPE MEMORY, then the interpreter reset.
// The caller opens the program file afterwards. With `reload_copy` 0 a copy
// already held is read as it was loaded (the fast run); one is loaded only
// when none is held.
void BeginInterpreterRun(int reload_copy = 1);

// After ExecuteNextMotion under PRE READ: 1 when the motion belongs to a
// block the look-ahead has not reached yet (it is cut later, where the
// replay reaches it) and must be skipped. Always 0 without PRE READ.
int MotionDeferredByLookAhead();

// After ExecuteNextMotion: maps the motion into work coordinates as the run
// does. Blocks without a motion (no block read, a G92 or G68 block, a
// non-moving block under an active rotation, a block with a G49 of G49MODE
// KEEP pending) return 0 and are not mapped; motions that move nothing are
// mapped too, so that a G52, G69 or offset change takes effect at its own
// block. Returns 1 when the motion was mapped.
int MapMotionForRun();

// After MapMotionForRun: classifies the move (cutting/move_steps.h's
// ClassifyMove) and, unless it moves nothing (MOVE_SKIP), makes its end the
// control point, from which G92 and the next block measure. Returns the kind.
int32_t FollowMappedMotion();
