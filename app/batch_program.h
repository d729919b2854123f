// The program's headless entry: runs a command-line job without a window
// system and returns the exit status.
#pragma once

int RunHeadlessProgram(int argc, const char* const* argv);
