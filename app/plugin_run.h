// The plug-in simulation run: commands 32941-32943 (one per simulation
// slot) hand each motion of the NC program, or each straight step of it, to
// the slot's CUTWORK entry, which cuts the host's grid itself. The program
// is interpreted as the normal run interprets it (the shared interpreter
// loop, tool changes by the machine's ATC type); the whole run takes place
// inside the one command handler and keeps the window alive only through
// the message pump, with the grid held busy so that nothing pumped can
// replace, swap or free the buffers the plug-in writes.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

// Slot of the running command (command id - 32941).
extern int32_t active_sim_slot;
// The status word of the entries with a status argument: 0 ends the run at
// any of them, a negative CUTWORK answer ends it with alarm -status. 1 at the
// set-up, so an earlier run's 0 never ends this one.
extern int32_t sim_status;
// PATHTYPE's answers (all 1 without the entry): arcs may go whole; arcs
// whose tool axis is not Z may go whole; arcs that also move along their
// tool axis may go whole.
extern int32_t sim_arcs_whole;
extern int32_t sim_plane_arcs_whole;
extern int32_t sim_helices_whole;
// Work coordinates of the start of the step being handed over.
extern double step_start_point[3];
// CUTWORK calls and motions handed over (whole or in steps) of the last run
// (the benchmark's rates).
extern int64_t sim_cut_calls;
extern int64_t sim_motions;

// Commands 32941 + s. Returns 0 (the command has no result).
int64_t HandlePluginRunCommand(WindowId window, int32_t command);
// 1 when the command's slot holds a usable simulation plug-in.
int IsPluginRunAvailable(int32_t command);
