// Program entry. Without a window system the command-line job runs on the
// headless back end.
#include "app/batch_program.h"

int main(int argc, char** argv) { return RunHeadlessProgram(argc, argv); }
