// Prints the motions of a program as text, one line per motion: line
// number, type, start, end, the centre for arcs, feed. Used by tests and for
// comparing interpreters.
#pragma once

#include <cstdio>
#include <string>

// After ExecuteNextMotion: maps the motion into work coordinates the way the
// machining run does (also motions that move nothing, so that a G52, G69 or
// offset change takes effect at its own block; not the G92 and G68 blocks,
// the non-moving blocks under an active rotation, nor a block with a G49 of
// G49MODE KEEP pending). Returns 1 when the motion moves an axis and was
// mapped, else 0.
int MapExecutedMotion();

// The current motion (after MapMotionToWork) as one line without '\n'.
std::string FormatMotionLine();

// Runs the program named by nc_program.nc_file_path with the controller
// definition as it stands and writes one line per motion to `out`. Returns
// the number of motions, or -1 when the program does not open. Stops after
// `limit` motions. NC errors are printed as "ERROR n line m" lines.
long PrintProgramMotions(std::FILE* out, long limit = 10000000);
