// OWNER: definition files (nc/controller_file*, nc/machine_file*,
// nc/tool_file*, nc/arbor_file*, nc/definition_watcher*). The controller and
// machine definitions and the watch state of the four definition files.
//
// ControllerDefinition is written only by ReadControllerDefinition (and, for
// the offset and work-coordinate tables, by the offset dialogs, programmed
// offsets and plug-in GET). Everyone else reads it. It is re-read only
// between runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/types_tool.h"

enum Dialect : int32_t {
  DIALECT_FANUC = 0,  // also SIEMENS and MAZAK programs
  DIALECT_OSP = 1,
  DIALECT_HEIDENHAIN = 11,
};

// How numbers without a decimal point are read ("DECIMAL POINT").
enum DecimalPointMode : int32_t {
  DECIMAL_POINT_NO = 0,
  DECIMAL_POINT_YES = 1,
  DECIMAL_POINT_OTHER = 2,   // any other word
  DECIMAL_POINT_NORMAL = 3,  // every number is in mm
};

// Table sizes that the file format and the consumers rely on.
constexpr int32_t CONTROLLER_NAME_MAX = 256;     // bytes kept of NAME(MAX20)
constexpr int32_t REPLACE_PAIRS_MAX = 30;        // REPLACE
constexpr int32_t CTL_OFFSET_TABLE_SIZE = 1000;      // D, H and F tables, index 0-999
constexpr int32_t STOP_STRINGS_MAX = 20;         // STOP CHARACTER tokens
constexpr int32_t STOP_STRING_CHARS = 10;        // characters kept per token
constexpr int32_t WAIT_M_CODES_MAX = 10;         // WAIT M-CODE entries
constexpr int32_t WAIT_FILE_NAME_CHARS = 14;     // characters kept per wait-file name
constexpr int32_t CYCLE_CLEARANCE_COUNT = 20;    // G70 to G89
constexpr int32_t CTL_WORK_OFFSET_ENTRIES = 201;     // 0 external, 1-6 G54-G59, 7-200 extended
constexpr int32_t BLOCK_SKIP_SWITCHES = 10;      // "/" and "/1" to "/9"

// One REPLACE pair: `from` (at least one byte) is replaced by `to` (may be
// empty) in every block read. Counted strings; no terminator is relied on.
struct ReplacePair {
  std::string from;
  std::string to;
};

// CHECK RADIUS OFFSET.
struct RadiusOffsetCheck {
  int32_t stop = 0;       // STOP: the run stops after a block whose compensated path interferes
  int32_t list_mode = 0;  // 0 none, 1 LIST ("alarm.txt"), 2 OPEN (list, opened at the end)
  int32_t penki = 0;      // PENKI: paint the nodes such a block cut
  int32_t any_set = 0;    // one of the three was given
};

struct ControllerDefinition {
  // NAME(MAX20): up to 256 bytes, CP932, used with its length.
  std::string controller_name;
  int32_t controller_name_text_rgb[3] = {255, 0, 0};
  int32_t controller_name_back_rgb[3] = {255, 255, 0};

  // REPLACE
  std::array<ReplacePair, REPLACE_PAIRS_MAX> replace_table;
  int32_t replace_count = 0;

  // UNIT, UNIT(SCALE), UNIT(DEG)
  int32_t unit_scale = 1000;        // increments per mm of words without a decimal point
  double min_move_length = 0.0005;  // mm: shorter moves are skipped by the run loops
  int32_t scale_unit = 1000;
  int32_t angle_unit = 1000;

  int32_t decimal_point_mode = DECIMAL_POINT_NO;  // DecimalPointMode

  // PRODUCT
  int32_t controller_dialect = DIALECT_FANUC;  // Dialect
  int32_t dialect_osp = 0;
  int32_t dialect_siemens = 0;
  int32_t dialect_heidenhain = 0;

  int32_t pre_read_depth = 0;        // PRE READ: look-ahead depth in blocks, 0 off
  int32_t only_g40_mode = 1;         // ONLY G40: 1 OFFSET, 2 RESET
  int32_t initial_plane = 17;        // INITIAL PLANE: 17, 18, 19
  int32_t initial_return_level = 1;  // RETURN LEVEL: 0 R point (G99), 1 initial level (G98)
  int32_t check_zero_feed = 0;       // CHECK F0
  float r_tolerance = 1e6f;          // R-TOLERANCE (mm); not reset by a read
  int32_t code_check = 0;            // CODE CHECK

  // CHECK CHAR: the characters a block may contain. has_allowed_characters
  // tells "no set" from an empty set.
  std::string allowed_characters;
  int32_t has_allowed_characters = 0;

  RadiusOffsetCheck radius_offset_check;  // CHECK RADIUS OFFSET
  int32_t check_reverse_arc = 0;          // CHECK REVERSE ARC
  float smooth_angle = 2.0f;              // SMOOTH ANGLE (degrees); not reset by a read
  int32_t feed_word_mode = 0;             // FEEDRATE: 0 DIRECT, 1 INDIRECT, 2 AUTO1, 3 AUTO2
  std::array<float, CTL_OFFSET_TABLE_SIZE> feed_table{};  // MEMORY F, bare F; not reset by a read

  // Tool offset memories, indexed by D or H number (mm).
  int32_t offset_memory_type = 3;  // 1 type A, 2 type B, 3 type C (TOOL OFFSET MEMORY, G10MODE)
  std::array<float, CTL_OFFSET_TABLE_SIZE> tool_radius_offsets{};
  std::array<float, CTL_OFFSET_TABLE_SIZE> tool_radius_wear{};
  std::array<float, CTL_OFFSET_TABLE_SIZE> tool_length_offsets{};
  std::array<float, CTL_OFFSET_TABLE_SIZE> tool_length_wear{};

  int32_t g92_mode = 0;         // G92MODE: 0 NORMAL, 1 MOVE
  int32_t g49_mode = 0;         // G49MODE: 0 NORMAL, 1 KEEP
  int32_t rapid_mode = 0;       // G00MODE: 0 LINE, 1 ASYNC1/ASYNC, 2 ASYNC2, 9 UNKNOWN
  int32_t rapid_path_line = 0;  // G00PATH LINE

  // OPTIONAL BLOCK SKIP: switch 0 is a plain "/", switch n is "/n".
  uint8_t block_skip_switches[BLOCK_SKIP_SWITCHES] = {};
  uint8_t block_skip_any = 0;

  // STOP CHARACTER tokens (at most 10 characters each), used by stop mode DEFINE.
  std::array<std::string, STOP_STRINGS_MAX> stop_strings;
  int32_t stop_string_count = 0;

  int32_t concave_arc_feed = 1;  // CONCAVE-ARC FEED: 1 correct the feed, 0 KEEP
  // STOP OPTION writes the global `stop_mode` (shared with run control).

  // WAIT M-CODE: the run creates the wait file after the M code and waits
  // until another program deletes it. Names are bare file names only.
  int32_t wait_m_codes[WAIT_M_CODES_MAX] = {};
  std::array<std::string, WAIT_M_CODES_MAX> wait_file_names;
  int32_t wait_m_code_count = 0;

  float g73_retract = 1.0f;    // CYCLE(D), G73_D (mm); not reset by a read
  float g83_clearance = 1.0f;  // CYCLE(D), G83_D (mm); not reset by a read
  double cycle_clearances[CYCLE_CLEARANCE_COUNT] = {};  // G70..G89 CLEARANCE, 0 none
  int32_t cycle_ignore_l0 = 0;  // CYCLE(L0) IGNORE
  int32_t cycle_ignore_k0 = 0;  // CYCLE(K0) IGNORE

  int32_t scale_effect[3] = {1, 1, 1};          // SCALE EFFECT(X/Y/Z) OFF clears
  double scale_factors[3] = {1.0, 1.0, 1.0};    // SCALE(X/Y/Z)
  double rotation_angle = 0.0;                  // ROTATION ANGLE (degrees)

  // Axis letters per machine axis X, Y, Z.
  char axis_letters[3] = {'X', 'Y', 'Z'};          // NC word letter driving the axis
  char axis_display_letters[3] = {'X', 'Y', 'Z'};  // shown in dialogs, used by the mapping
  char arc_centre_letters[3] = {'I', 'J', 'K'};    // arc-centre word letter
  int32_t axis_code_negated[3] = {};               // per X-CODE, Y-CODE, Z-CODE: given with '-'
  char axis_tab_labels[3][3] = {{'\t', 'X', 0}, {'\t', 'Y', 0}, {'\t', 'Z', 0}};

  // Work-coordinate memories (mm): entry 0 the external offset, 1-6 G54-G59,
  // 7-200 the extended entries (G54.1 P1 = entry 7).
  double work_offsets[CTL_WORK_OFFSET_ENTRIES][3] = {};
  double work_offset_shifts[CTL_WORK_OFFSET_ENTRIES][3] = {};

  // MEMORY REF-PT1 to REF-PT4.
  float reference_points[4][3] = {};
  int32_t reference_point_given[4] = {};

  char eor_char = ' ';  // EOR: tape start/end character; blank = no start line needed
  int32_t d_code_value_auto = 0;  // D-CODE VALUE AUTO
  int32_t h_code_value_auto = 0;  // H-CODE VALUE AUTO
  int32_t run_from_memory = 0;    // RUN TYPE MEMORY
};
extern ControllerDefinition controller_definition;

// The stop mode of the single-block test (StopMode). The controller file's
// STOP OPTION and the menu both set it.
extern int32_t stop_mode;

// ---------------------------------------------------------------------------
// Machine file.

constexpr int32_t ATTACHMENT_NUMBERS = 11;   // attachment numbers 0-10
constexpr int32_t ATTACHMENT_LIST_MAX = 10;  // positions 1-10 of attachment_ids
constexpr int32_t ATTACHMENT_SECTIONS = 5;

enum AtcType : int32_t {
  ATC_DIRECT = 1,
  ATC_WAIT = 2,
  ATC_WAIT2 = 3,
};

// AttachmentShape (a machine attachment of square sections) is defined once,
// in common/types_tool.h, because the current tool carries a copy of it.
static_assert(ATTACHMENT_SECTIONS == ATTACHMENT_MAX_SECTIONS, "one attachment record layout");

// Indexes of machine_params.
enum MachineParam : int32_t {
  MP_TOOL_CHANGE_TIME = 0,     // s
  MP_RAPID_X = 1,              // mm/min, 1-3
  MP_RAPID_ACCEL_X = 4,        // G (9800 mm/s^2), 4-6
  MP_MAX_FEED_X = 7,           // mm/min, 7-9
  MP_CUT_ACCEL_X = 10,         // G, 10-12
  MACHINE_PARAM_COUNT = 13,
};

struct MachineDefinition {
  std::string machine_name;  // up to 255 characters
  // Never reset by a read: a keyword missing from a new file keeps its value.
  float machine_params[MACHINE_PARAM_COUNT] = {1.0f,  10000.f, 10000.f, 10000.f, 0.1f,  0.1f, 0.1f,
                                               10000.f, 10000.f, 10000.f, 0.3f, 0.3f, 0.3f};
  int32_t atc_type = ATC_DIRECT;  // AtcType, 1 at each read
  int32_t t_code_split = 0;       // DIRECT Tn,m: T words split into tool and offset number
  int32_t t_code_split_digits = 0;
  AttachmentShape attachment_records[ATTACHMENT_NUMBERS];  // by attachment number; not reset
  int32_t attachment_ids[ATTACHMENT_LIST_MAX + 1] = {};    // positions 1-10, file order
  int32_t attachment_count = 0;
  int32_t attachment_initial = 0;  // position in attachment_ids of the attachment in use
};
extern MachineDefinition machine_definition;

// ---------------------------------------------------------------------------
// Watch state of the definition files.

enum DefinitionFileIndex : int32_t {
  DEF_FILE_TOOL = 0,
  DEF_FILE_DEFAULT_ARBOR = 1,
  DEF_FILE_CONTROLLER = 2,
  DEF_FILE_MACHINE = 3,
  DEF_FILE_COUNT = 4,
};

enum DefinitionWatchState : int32_t {
  DEF_NOT_WATCHED = 0,
  DEF_WATCHED = 1,
  DEF_MISSING = -1,
};

struct DefinitionFileState {
  // CP932 names as given by the settings, the command line or a file dialog.
  std::string tool_file_path;
  std::string default_atl_path;
  std::string controller_file_path;
  std::string machine_file_path;
  // Last-write time taken at the last read: nanoseconds since the epoch, 0
  // when the file did not exist.
  int64_t definition_file_times[DEF_FILE_COUNT] = {};
  int32_t definition_file_state[DEF_FILE_COUNT] = {};  // DefinitionWatchState
  // Set when the watcher saw a change during a run; the re-read happens once
  // the run has ended.
  int32_t reload_pending = 0;
  // The watcher's re-entry guard: 1 idle, 2 busy.
  int32_t watcher_busy = 1;
};
extern DefinitionFileState definition_files;

// The arbor given before the first MAGAZINE line of the tool file (inline or
// by ATL), copied into each tool at its MAGAZINE line.
extern ArborShape default_arbor;

// Set while a tool from the NC-communication plug-in's file entries keeps
// the plug-in-tool state through interpreter resets; cleared by every tool
// file read.
extern int32_t nccom_file_tool_flag;

// Set while a tool from the NC-communication plug-in's file entries occupies
// tool slot 0: the interpreter reset then leaves slot 0 alone. Cleared with
// nccom_file_tool_flag by the NC program selection.
extern int32_t nccom_file_tool;
