// print_motions PROGRAM [CONTROLLER.CTL]
// Prints one line per motion of an NC program: line, type, start, end,
// arc centre, feed.
#include <cstdio>
#include <string>

#include "app/hook_wiring.h"
#include "common/paths.h"
#include "common/types_definitions.h"
#include "common/types_ncsource.h"
#include "nc/controller_file.h"
#include "nc/motion_printer.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s PROGRAM [CONTROLLER.CTL]\n", argv[0]);
    return 2;
  }
  WireApplicationHooks();
  if (argc == 3) {
    definition_files.controller_file_path = FromOsPath(argv[2]);
    ReadControllerDefinition();
  }
  nc_program.nc_file_path = FromOsPath(argv[1]);
  long n = PrintProgramMotions(stdout);
  if (n < 0) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
