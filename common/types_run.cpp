// OWNER: interference and alarms. Definitions of the run-control, check-mode
// and interference globals.
#include "common/types_run.h"

// Gives the shared run-control and check state its storage, starting idle with no stop requested
// and no alarm.
int32_t run_mode = RUN_IDLE;
int32_t run_in_progress = 0;
int32_t pause_requested = 0;
int32_t run_aborted = 0;
// Both key codes start at 0, while the Settings fields start at 17 and 27.
int32_t pause_key = 0;
int32_t abort_key = 0;
int32_t redraw_every_blocks = 0;
int32_t wait_file_mode = 0;
int32_t wait_file_index = 0;
int32_t pause_timer_id = 0;
int32_t pause_timer_busy = 0;
int32_t pause_blink = 0;
int32_t run_alarm_code = 0;
int32_t overload_flag = 0;
double stop_position[3] = {0.0, 0.0, 0.0};
int32_t optimise_start_pending = 0;
int32_t tool_moved = 0;
int32_t cut_sound_state = CUT_SOUND_IDLE;

// Starts at 0, unlike the Settings field, which starts at 1.
int32_t interference_mode = 0;
int32_t arbor_check_mode = 0;
int32_t height_check_mode = 0;
int32_t chip_check_mode = 0;
int32_t spindle_check_mode = 0;
int32_t stop_on_interference = 0;

InterferenceReport interference_report;
