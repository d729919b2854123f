// OWNER: interference and alarms (cutting/interference*, cutting/alarm*).
// Run modes, stop modes, the run-control globals, the check modes, the
// interference kinds and report, and the alarm codes.
//
// Shared run state kept elsewhere (one copy each): `stop_mode`
// (types_definitions.h), `fast_run` and `optimize_output_active`
// (types_app.h), `log_batch_run` (command_line, types_app.h), `pure_z_move`
// and the kernel hit flags (types_cutting.h), `interference_found`
// (nc_modal, types_nc.h: parsing a block clears it), `subprogram_line_base`
// (nc_program, types_ncsource.h).
#pragma once

#include <cstdint>

struct SafeWriter;

enum RunMode : int32_t {
  RUN_IDLE = 0,
  RUN_CUT = 1,           // real cutting, redraw every step
  RUN_SKIP_CUT = 2,      // redraw at the last step of each move
  RUN_CUT_SHOW = 3,      // no redraw until the end
  RUN_PATH_TIP = 4,      // tool-tip path display
  RUN_PATH_COMMAND = 5,  // command-point path display
};

enum StopMode : int32_t {
  STOP_NONE = 0,
  STOP_M00 = 1,
  STOP_M00_M01 = 2,
  STOP_SINGLE_BLOCK = 3,
  STOP_DEFINED = 4,  // the stops defined in the controller file
};

// ---------------------------------------------------------------------------
// Run control (the machining run loops write these).
extern int32_t run_mode;               // RunMode; set at the start, cleared at the end
extern int32_t run_in_progress;        // 1 while a read block is held (stays 1 across a pause)
extern int32_t pause_requested;        // a stop before the next block is wanted
extern int32_t run_aborted;            // abort key, NC error, sync end or interference stop
extern int32_t pause_key;              // virtual-key code, "STOP KEY"
extern int32_t abort_key;              // virtual-key code, "ESCAPE KEY"
extern int32_t redraw_every_blocks;    // "SYNC DISPLAY": full redraw every n blocks (0 off)
extern int32_t wait_file_mode;         // 1 while a paused run waits for a wait file / MAPFILE
extern int32_t wait_file_index;        // the WAIT M-CODE entry awaited
extern int32_t pause_timer_id;         // timer 5's id, 0 when none
extern int32_t pause_timer_busy;       // re-entry guard of the timer-5 handler
extern int32_t pause_blink;            // toggled by the pause timer; GO and ESC blink with it
extern int32_t run_alarm_code;         // AlarmCode chosen at the end (0 none)
extern int32_t overload_flag;          // a LIMIT or LIMITS limit was exceeded in this run
extern double stop_position[3];        // control point where an aborted/interfered run stopped
extern int32_t optimise_start_pending; // set by command 32831, cleared by the first start-point block
extern int32_t tool_moved;             // 1 once a motion of the current tool was processed

// Cut sound state: what the current step sounds like.
enum CutSoundState : int32_t {
  CUT_SOUND_IDLE = 0,          // rapid or idle
  CUT_SOUND_CUTTING = 1,
  CUT_SOUND_AIR = 2,           // air feed
  CUT_SOUND_INTERFERENCE = 4,  // interference in the current step
};
extern int32_t cut_sound_state;

// ---------------------------------------------------------------------------
// Check modes, set from the settings file and the menus.
extern int32_t interference_mode;     // "INTERFERENCE": 0 off, 1 abort, 2 pause
extern int32_t arbor_check_mode;      // "ARBOR CHECK": 0 off, 1 output, 2 shapes cut, 3 abort, 4 pause
extern int32_t height_check_mode;     // "HEIGHT CHECK": 0 off, 1 output, 2 abort, 3 pause
extern int32_t chip_check_mode;       // "CHIP-W CHECK": 0 off, 1 output, 2 abort, 3 pause
extern int32_t spindle_check_mode;    // "SPINDLE CHECK": 0 off, 1 abort, 2 pause
extern int32_t stop_on_interference;  // 1 when any of them is at its pause value

// ---------------------------------------------------------------------------
// Interference kinds: index into interference_kinds. The words of the two
// logs are in cutting/interference_log.h.
enum InterferenceKind : int32_t {
  INTERFERENCE_RAPID = 0,         // "RAPID(G00)"
  INTERFERENCE_ARBOR = 1,         // "ARBOR"
  INTERFERENCE_OVER_LENGTH = 2,   // "OVER LENGTH"
  INTERFERENCE_OVER_CHIP = 3,     // "OVER CHIP"
  INTERFERENCE_TAPER = 4,         // "TAPER"
  INTERFERENCE_TOO_FAST = 5,      // "TOO FAST"
  INTERFERENCE_ATTACHMENT = 6,    // "ATTATCHMENT"
  INTERFERENCE_SPINDLE_STOP = 7,  // "SPINDLE"
  INTERFERENCE_LOW_SPINDLE = 8,   // "LOW SPINDLE"
  INTERFERENCE_OVER_SPINDLE = 9,  // "OVER SPINDLE"
};
constexpr int32_t INTERFERENCE_KIND_COUNT = 10;

// What the interference decision records for the current motion, and the
// open logs. The five hit flags written by the kernels are globals of
// types_cutting.h; `interference_found` lives in nc_modal.
struct InterferenceReport {
  // One flag per InterferenceKind recorded since the last LogInterference.
  uint8_t interference_kinds[INTERFERENCE_KIND_COUNT] = {};
  // The open interference log, "interference.txt" or "interference2.txt"
  // (one stream serves both); null while none is open. Written through a
  // safe writer: the file is replaced when the log is closed
  // (CloseInterferenceStream), an old one stays untouched until then.
  SafeWriter* interference_log = nullptr;
  // 1 when "interference2.txt" is the interference log.
  int32_t interference2_mode = 0;
  // "alarm.txt" of the cutter compensation; not written by the interference code.
  // Allocated by the compensation when it lists its first alarm, owned here
  // from then on, committed and freed by CloseAlarmLog.
  SafeWriter* alarm_log = nullptr;
};
extern InterferenceReport interference_report;

// ---------------------------------------------------------------------------
// Alarm codes: 1-10 cutting alarms, 101-111 NC errors (NC error code + 100).
enum AlarmCode : int32_t {
  ALARM_NONE = 0,
  ALARM_G00 = 1,
  ALARM_ARBOR = 2,
  ALARM_OVER_LENGTH = 3,
  ALARM_OVER_BOTTOM = 4,
  ALARM_TAPER = 5,
  ALARM_TOO_FAST = 6,
  ALARM_OVERLOAD = 7,
  ALARM_ATTACHMENT = 8,
  ALARM_SPINDLE_STOP = 9,
  ALARM_SPINDLE_RANGE = 10,
  ALARM_IJK = 101,
  ALARM_ZERO_FEED = 102,
  ALARM_NO_START_CODE = 103,
  ALARM_BAD_CHAR = 104,
  ALARM_DOUBLE_POINT = 105,
  ALARM_REVERSE_ARC = 106,
  ALARM_OVER_OFFSET = 107,
  ALARM_NURBS_LIMIT = 108,  // a NURBS block beyond order 1-16 or 1000 control points
  ALARM_COORDINATE_RANGE = 109,  // a coordinate that cannot be represented
  ALARM_NURBS_OPEN = 110,        // the program ended inside a NURBS block
  ALARM_NURBS_UNDER_COMP = 111,  // a NURBS block while cutter compensation is on
};
