// OWNER: NC program source and block reader (nc/nc_source*, nc/block_reader*).
// The open NC program, its in-memory copy with the subprogram index, the four
// subprogram levels, the current block text, the line counters, the end state
// and the reader's error code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The block text buffer: 255 bytes of text at most, so that the line end the
// reader guarantees and the terminating NUL always fit.
constexpr int32_t NC_LINE_BUFFER_SIZE = 256;
// Longest text of one block before its '\n'; longer source lines are read in
// pieces of this size (the file reader and the memory copy cut alike).
constexpr int32_t NC_LINE_MAX_TEXT = NC_LINE_BUFFER_SIZE - 2;
constexpr int32_t MAX_SUBPROGRAMS = 1000;
constexpr int32_t MAX_PROGRAM_DEPTH = 4;
constexpr int32_t PROGRAM_NAME_SIZE = 32;  // 31 characters and NUL

// One subprogram of the in-memory copy (found after the main program's end code).
struct SubprogramEntry {
  int32_t o_number = 0;
  int32_t start_offset = 0;  // offset of its O line in nc_text
  int32_t start_line = 0;    // line number of the O line minus one
};

// One subprogram level (1..4); program_levels[0] is level 1.
struct ProgramLevel {
  int32_t in_memory = 0;         // 1 reads from nc_text, 0 from `file`
  std::FILE* file = nullptr;     // subprogram file, opened "rb"
  int32_t subprogram_slot = -1;  // index into subprogram_index
  int32_t read_offset = 0;       // bytes already read from the slot's start offset
  int32_t line_counter = 0;
  int32_t repeats_left = 0;      // further runs of the level after this one (M98 ... L n)
  char name[PROGRAM_NAME_SIZE] = {};  // the name as called, "O%04d"/"O%d" for numbered calls
};

struct NcProgramState {
  std::string nc_file_path;    // the selected NC program (CP932)
  std::string nc_directory;    // its directory with the trailing separator (CP932)
  std::FILE* nc_file = nullptr;  // the main program, opened "rb"

  // In-memory copy (RUN TYPE MEMORY): every stored line ends in one NUL.
  std::vector<char> nc_text;
  int64_t nc_text_write_time = 0;  // last-write time of the loaded file; 0 when none
  int32_t main_program_bytes = 0;  // progress total of the memory run
  int32_t subprogram_count = 0;
  std::vector<SubprogramEntry> subprogram_index;  // MAX_SUBPROGRAMS entries once allocated
  int32_t subprogram_index_overflow = 0;  // 1 when the file held more subprograms than the index takes

  int32_t program_depth = 0;  // 0 main program, 1..4 subprogram level
  ProgramLevel program_levels[MAX_PROGRAM_DEPTH];
  int32_t subprogram_line_base = 0;

  char nc_line_buffer[NC_LINE_BUFFER_SIZE] = {};  // ends with exactly one '\n' after a read
  int32_t line_length = 0;
  int32_t read_line_no = 0;
  int32_t subprogram_line_no = 0;
  int32_t eor_seen = 1;
  int32_t nc_end_state = 0;  // 0 running, 1 end reached, 2 finished
  int32_t nc_error_code = 0;
  int32_t nc_error_column = 0;
  char nc_error_char = 0;
};
extern NcProgramState nc_program;

// The path element a reader plug-in delivered last (one call of its PATH entry).
constexpr int32_t PLUGIN_TEXT_SIZE = 256;
constexpr int32_t PLUGIN_EXTRA_SIZE = 800;
struct PluginPathElement {
  int32_t line_no = 0;
  int32_t kind = 0;  // 0 rapid, 1 line, 2 CW, 3 CCW, 1000 + n tool change
  char text[PLUGIN_TEXT_SIZE] = {};
  double end_point[3] = {0, 0, 0};
  double arc_centre[3] = {0, 0, 0};
  int32_t plane = 17;  // 17, 18, 19; negative for a reversed plane
  double feed = 0;
  char extra_data[PLUGIN_EXTRA_SIZE] = {};   // handed on to simulation plug-ins unread
  char extra_data2[PLUGIN_EXTRA_SIZE] = {};
  int32_t more = 0;  // 0: the plug-in's program has ended
};
extern PluginPathElement plugin_path_element;
