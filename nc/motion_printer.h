// Prints the motions of a program as text, one line per motion: line
// number, type, start, end, the centre for arcs, feed. Used by tests and for
// comparing interpreters.
#pragma once

#include <cstdio>
#include <string>

// After ExecuteNextMotion: MapMotionForRun (nc/interpreter_loop.h), and 1
// only when the motion moves an axis.
int MapExecutedMotion();

// The current motion (after MapMotionToWork) as one line without '\n'.
std::string FormatMotionLine();

// Runs the program named by nc_program.nc_file_path with the controller
// definition as it stands, through the run's interpreter loop, and writes one
// line per motion to `out`, with the work offset in force ("W x y z"). Returns
// the number of motions, or -1 when the program does not open. Stops after
// `limit` motions. NC errors are printed as "ERROR n line m" lines.
long PrintProgramMotions(std::FILE* out, long limit = 10000000);
