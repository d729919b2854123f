// Interference decision: turns the hit flags of a cutting step and the facts
// of the move (rapid, feed against the rapid feed, spindle) into "end the run
// now" or "record and pause before the next motion", under the check modes.
// User-interface thread only; the hit flags are read after every band of the
// step has finished.
#pragma once

#include <cstdint>

#include "common/types_run.h"

// 1 when an abort-mode condition holds: the run must end now.
int32_t IsInterferenceIgnored();

// Records the pause-mode kinds present in this step (interference_kinds,
// interference_found). Returns 0 when this call recorded a kind and no abort
// condition holds (the run goes on and pauses later), else 1 (end the run).
// Returns 1 at once, recording nothing, when no check is at its pause value.
int32_t EvaluateInterferenceStop();

// 1 when at least one pause-mode condition holds (nothing is recorded).
int32_t AnyPauseInterference();

// The spindle fault of this step while stock is lowered:
// INTERFERENCE_SPINDLE_STOP, _LOW_SPINDLE, _OVER_SPINDLE, or -1 for none. The
// speed range is tested only while the spindle turns forward (M03).
int32_t CurrentSpindleFault();

// Recomputes stop_on_interference from the five check modes.
void UpdateStopOnInterference();
