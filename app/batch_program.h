// The program's headless entry: runs a command-line job without a window
// system and returns the exit status. The steps are separate so that tests
// can put their own main window in between.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

// Whole program: start-up, the main window, the loop, shutdown; the exit status.
int RunHeadlessProgram(int argc, const char* const* argv);

// Hooks, the command line (0 for a malformed option, reported on stderr),
// the settings and the definition files.
int StartHeadlessProgram(int argc, const char* const* argv);
// The main window of a headless job: size starts the job timer, the timer
// runs the job, destruction ends the loop; the rest goes to the commands.
int64_t HeadlessMainWindowProcedure(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);
// Sends the first size message and runs the loop; returns the quit code.
int32_t RunHeadlessMainLoop(WindowId window);
// Releases what start-up and the job made.
void ShutDownHeadlessProgram();
