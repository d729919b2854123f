// OWNER: interference and alarms. Definitions of the run and check-mode globals.
#include "common/types_run.h"

int32_t interference_mode = 0;
int32_t arbor_check_mode = 0;
int32_t height_check_mode = 0;
int32_t chip_check_mode = 0;
int32_t spindle_check_mode = 0;
int32_t stop_on_interference = 0;
