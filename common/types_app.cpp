// OWNER: lead. Definitions of the application-wide globals.
#include "common/types_app.h"

CommandLineState command_line;
PickedPoints picked_points;
MeasureResults measure_results;

int32_t fast_run = 0;
int32_t optimize_output_active = 0;
