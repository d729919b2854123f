// OWNER: lead. Definitions of the application-wide globals.
#include "common/types_app.h"

CommandLineState command_line;
FileCommandState file_commands;
PickedPoints picked_points;

int32_t fast_run = 0;
int32_t optimize_output_active = 0;
