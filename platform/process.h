// Starting other programs: an argument vector handed to posix_spawnp, never
// a shell, so no character of a file name can turn into a command. The
// child is reaped by a detached waiter, so the caller never blocks on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts argv[0] (searched on PATH when it holds no '/') with the given
// arguments, in `folder` when it is not empty. Every element is CP932 and is
// converted to an operating-system name. Returns the child's process id, or 0
// when it could not be started (nothing to start, no such program, the
// folder missing).
int64_t StartProgram(const std::vector<std::string>& argv_cp932, const std::string& folder_cp932 = "");

// Every argument vector StartProgram was asked to start, in order (tests).
extern std::vector<std::vector<std::string>> started_programs;
