// check_program PROGRAM CTL MTL TTL
// Runs the program check over an NC program with the given controller,
// machine and tool files and prints the results.
#include <cstdio>
#include <string>

#include "common/paths.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/program_check.h"
#include "nc/tool_file.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PROGRAM CTL MTL TTL\n", argv[0]);
    return 2;
  }
  settings.show_progress = 0;
  definition_files.controller_file_path = FromOsPath(argv[2]);
  definition_files.machine_file_path = FromOsPath(argv[3]);
  definition_files.tool_file_path = FromOsPath(argv[4]);
  ReadControllerDefinition();
  ReadMachineDefinition();
  ReadToolTable();
  nc_program.nc_file_path = FromOsPath(argv[1]);
  nc_modal.code_usage_on = 1;
  const int opened = CheckProgram(NO_WINDOW);
  nc_modal.code_usage_on = 0;
  if (!opened) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  if (nc_program.nc_error_code) std::printf("ERROR %d\n", nc_program.nc_error_code);
  std::fputs(FormatCheckResults().c_str(), stdout);
  return 0;
}
