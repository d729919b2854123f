// The NC block parser: one block of text into the modal state and the
// block's target, in every dialect (FANUC family, also used for SIEMENS and
// MAZAK programs; OSP; HEIDENHAIN ISO-style). It moves nothing: the executor
// turns what it leaves into motions.
#pragma once

#include <cstdint>

// Reads one block (text ending in '\n'). Errors are left in
// nc_program.nc_error_code.
void ParseBlock(const char* line);

// Word readers. `cursor` is an index into `line`, just after the word's
// letter. The integer reader and the coordinate/plain readers move the
// cursor; the milli, scaled and mode readers leave it, so the main scan
// passes over the digits.
void ReadIntWord(int32_t* cursor, const char* line, int* out);
void ReadCoordinateWord(int32_t* cursor, const char* line, double* out);
// 1 when a coordinate (mm) is finite and its count of increments fits an
// int32; AcceptCoordinate also sets NC error 9 when it does not.
int CoordinateInRange(double v);
int AcceptCoordinate(double v);
void ReadPlainWord(int32_t* cursor, const char* line, double* out);
// The F word at the cursor (after its letter) by the FEED WORD rule: a feed,
// or an index into the feed table (feed_table_index is set). Returns 0 when
// an index lies beyond the table: the feed then stays as it was.
int ReadFeedWord(int32_t* cursor, const char* line, double* feed);
void ReadMilliWord(const int32_t* cursor, const char* line, double* out);
void ReadMilliWordMode(const int32_t* cursor, const char* line, double* out);
void ReadScaledWord(const int32_t* cursor, const char* line, int divisor, double* out);
void ReadCycleParameters(int32_t* cursor, const char* line);

// Moves the cursor past the next ')'; a comment without ')' ends the line.
void SkipComment(int32_t* cursor, const char* line);
// Position of the first character after `pos` (blanks and tabs skipped) when
// it equals `c`, else -1.
int32_t SkipBlanksExpect(const char* line, int32_t pos, char c);
// Tool number 1..capacity of the first defined tool whose name has exactly
// `n` characters and equals `text` (ASCII case-insensitively); 0 when none.
int FindToolByName(const char* text, int n);

// Hooks filled by the NURBS reader and the NC-communication plug-in host.
struct NcParserHooks {
  // Reads a NURBS (knot letter 'K') or point-list (knot letter 'Q') block
  // starting at the cursor. Returns 1 when a curve was read; 0 hands out no
  // motion for the block.
  int (*read_nurbs_block)(int32_t* cursor, const char* line, char knot_letter) = nullptr;
  // Offers the block to the NC-communication plug-in before a comment is skipped.
  void (*apply_nc_tool_plugin)(const char* line) = nullptr;
  // 1 while compensation still holds motions (an end code then only reaches
  // end state 1).
  int (*compensation_holds_motion)() = nullptr;
  // After the words of a block, before its arc geometry (the look-ahead
  // completes a block after a cancel there).
  void (*words_read)() = nullptr;
};
extern NcParserHooks nc_parser_hooks;

// The R value of the last R word read outside a cycle (sign kept: a
// negative R selects the longer arc).
extern double arc_r_word;

// Directions, radii, sweep and length of the arc from block_start_point to
// block_end_point about arc_centre in the active plane (2 CW, 3 CCW). Sets
// nc_error_code 1 when the two radii differ by R-TOLERANCE or more, or when
// the centre lies on an end point (then there is no arc).
void ComputeArcSweepFromCentre(int arc_direction);
