// The block reader: hands the interpreter the next block (held block, reader
// plug-in, look-ahead ring, or a new line of the current program level) after
// the text substitutions, the character check, the optional block skip and
// the line-end normalisation; the single-block stop test; the tape-start
// (EOR) rule.
#pragma once

#include <cstdint>

// 1: a block is in nc_program.nc_line_buffer (or a plug-in element in
// plugin_path_element); 0: no block (end of the main program, end of a
// subprogram file or memory text, character error, end of the plug-in program).
int ReadNextBlock();
// The next line of the program itself, with the same substitutions, checks
// and skips, but without the shortcuts of ReadNextBlock (the run loop's held
// block, the PRE READ ring and the cancel states, which hand the same block
// back): for readers that take a block over several lines (NURBS).
int ReadFollowingLine();

// Applies the REPLACE pairs to one line in place. `*length` is the line's
// length on entry and after. The line lives in a buffer of `capacity` bytes;
// the result is cut so that it and its NUL fit, never splitting a two-byte
// character. Returns 1, or 0 when the result had to be cut.
int ApplyLineSubstitutions(int* length, char* line, int capacity = 256);
// Replaces the first n characters at `at` by `text`, keeping what follows
// (which must fit the caller's buffer).
void ReplaceLeadingText(char* at, int n, const char* text, int text_length);

// 1 when the line is rejected (nc_error_code 4 or 5 set, with the column and
// for 4 the character); else 0. `*column` gets the 1-based column on a reject.
int CheckBlockCharacters(const char* line, int* column);

// 1 when nc_line_buffer is an optional-skip block whose switch is on.
int IsSkippedBlock();

// 1 when the run must stop before this block.
int IsStopBlock(const char* line);
// IsStopBlock on the block about to be executed (the look-ahead ring's entry
// at its read position while PRE READ holds lines, else nc_line_buffer).
int IsCurrentBlockStop();

// 1 when the line is a tape-start/end line for the controller's EOR character.
int IsEorLine(const char* line);
// The tape-start rule for a block just read, before it is parsed.
// `motions_held` is 1 when compensation or a queue still holds a motion.
enum EorResult : int32_t {
  EOR_PARSE = 0,     // not affected: parse the block
  EOR_CONSUMED = 1,  // consumed without a motion
  EOR_ENDED = 2,     // the program ended here
};
// `any_depth` 1 ends the program at an EOR line in a subprogram too (the
// look-ahead variant); 0 ends it only in the main program.
int ApplyTapeStartRule(int motions_held, int any_depth = 0);
