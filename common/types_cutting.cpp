// OWNER: stamping kernel. Definitions of the step-result globals.
#include "common/types_cutting.h"
