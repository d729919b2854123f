// The NC program source: opening the main program, the in-memory copy with
// its subprogram index (RUN TYPE MEMORY), the subprogram levels (in memory or
// in their own files), the reader plug-in source, and the function tables
// through which the source reaches the reader plug-in, the external editor
// and the progress indication. Every table is empty until its owner fills
// it; with an empty table the built-in behaviour applies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/types_ncsource.h"

// ---------------------------------------------------------------------------
// Function tables (filled by the plug-in host, the editor code and the run
// set-up; null entries are skipped).

// The selected reader plug-in. `selected` is 1 while a reader plug-in is the
// program source; `path` is its mandatory PATH entry.
struct NcReaderPluginTable {
  int32_t selected = 0;
  int32_t has_total_block = 0;  // the plug-in gives a block total: progress advances by elements
  void (*open)(const char* nc_file) = nullptr;  // OPEN
  // PATH: line, kind, text, end[3], centre[3], plane, feed, two buffers, more.
  void (*path)(int* line_no, int* kind, char* text, double* end_point, double* arc_centre, int* plane,
               double* feed, char* extra1, char* extra2, int* more) = nullptr;
  // The tool, length and arbor delivery at opening (TOOL, TOOLLEN, ARBOR):
  // adopts the plug-in's tool into slot 0 and selects it. Owned by the host
  // because it touches the tool table, the tool profile and the view.
  void (*deliver_tool)() = nullptr;
  // START POINT: fills the start point; null when the plug-in has none.
  void (*start_point)(double* start) = nullptr;
  // CLOSE after a run, an abort or a search; does nothing unless opened.
  void (*close)() = nullptr;
};
extern NcReaderPluginTable nc_reader_plugin;

// The external editor that follows a run, and the reading progress.
struct NcSourceHooks {
  // 1 while a run is followed in the external editor.
  int (*editor_following)() = nullptr;
  // 1 when the editor can jump to a given line (not only step).
  int (*editor_can_jump)() = nullptr;
  void (*step_editor_line)(int line) = nullptr;
  void (*jump_editor_to_line)(int line) = nullptr;
  // Advances the reading progress by `amount` (bytes, or elements of a
  // plug-in program); null when no progress is shown.
  void (*advance_progress)(int amount) = nullptr;
  // Offers the current block to the NC-communication plug-in (at each comment
  // of a block the stop test scans).
  void (*apply_nc_tool_plugin)() = nullptr;
  // Look-ahead ring (PRE READ): entries held, the read position, the replay
  // flag, the text at the read position, and the step of the read position.
  int (*ring_count)() = nullptr;
  int (*ring_read_position)() = nullptr;
  int (*ring_replaying)() = nullptr;
  const char* (*ring_text_at_read_position)() = nullptr;
  void (*advance_ring)() = nullptr;
  // 1 when cutter compensation or the look-ahead still holds a motion, so an
  // end of the program only reaches end state 1.
  int (*motions_held)() = nullptr;
  // 1 when the run was stopped (Esc) while a reader loop takes many lines
  // within one block; the loop then ends. Null outside a run.
  int (*abort_requested)() = nullptr;
};
extern NcSourceHooks nc_source_hooks;

// ---------------------------------------------------------------------------
// Main program.

// Opens `nc_program.nc_file_path` "rb" as the main program and sets
// `nc_directory`. Returns 1, or 0 when it does not open.
int OpenNcProgramFile();
void CloseNcProgramFile();
// Directory part of a CP932 path with its trailing separator ("" for a bare name).
std::string DirectoryOfNcPath(const std::string& cp932_path);

// Reads one source line, or one piece of at most NC_LINE_MAX_TEXT bytes of a
// longer line (never splitting a two-byte character), into `text` without its
// line end; NUL bytes are dropped. `raw_length` gets the bytes consumed, line
// end included. Returns 1, or 0 at the end of the file.
int ReadSourceLinePiece(std::FILE* file, std::string* text, int32_t* raw_length);

// ---------------------------------------------------------------------------
// In-memory copy and subprogram index.

// Reads the program file into `nc_text` and indexes the subprograms that
// follow the main program's end code. Skipped with a reader plug-in and when
// the file's last-write time equals `nc_text_write_time`. Returns the bytes
// stored, 0 when nothing was stored or the file does not open.
int LoadNcProgram();
void UnloadNcProgram();
// Slot of the subprogram with this O number, or -1.
int FindSubprogram(int o_number);

// ---------------------------------------------------------------------------
// Subprogram levels. Each returns 1 when the level was entered, 0 when the
// call could not be made (depth 4 reached, not found, does not open); the
// levels are then unchanged.
int CallSubprogramInMemory(int o_number);
int CallSubprogramFile(const char* name);
// M99: the level ends, or runs again from its start while repeats are left.
void ReturnFromSubprogram();
// The level just entered runs `times` times in all (the repeat count of its call).
void SetEnteredSubprogramRepeats(int times);
// Closes every open subprogram file and clears the levels (run set-up and end).
void ResetProgramLevels();
// The line number shown for the current block: `read_line_no` in the main
// program, the level's line counter in a subprogram.
int32_t CurrentSourceLine();

// ---------------------------------------------------------------------------
// Reader plug-in source.
void OpenProgramWithReaderPlugin();
// One element into `plugin_path_element`; *more is its more flag.
void ReadPluginPath(int* more);
// The same call with the kind and end point sent to scratch variables.
void SkipPluginPathElement(int* more);

// The source part of the interpreter reset: closes the subprogram levels,
// clears the line counters, the end state and the error, and sets `eor_seen`
// (1 when the EOR character is blank or a reader plug-in is selected).
void ResetNcSourceForRun();
