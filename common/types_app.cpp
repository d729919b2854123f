// OWNER: lead. Definitions of the application-wide globals.
#include "common/types_app.h"

CommandLineState command_line;
PickedPoints picked_points;
