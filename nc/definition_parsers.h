// Line parsers shared by the definition-file readers (controller, machine,
// tool, arbor) and by the settings reader for number lists, and the line
// reader they all use.
//
// A line is the text of one line with its '\n' kept (CRLF becomes LF; a last
// line without a line end gets one), so "the line end" is a character the
// number search can find. A cursor is an index into the line; every function
// keeps it inside 0..line.size().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Longest line piece: a longer line is read in pieces of this many bytes,
// each piece taken as a line (the '\n' counts towards the piece).
constexpr size_t DEFINITION_LINE_MAX = 1023;

// The characters that start a number in a definition file; the line end is
// one of them, so a line without a further number reads as 0.
constexpr std::string_view NUMBER_START_CHARS = "1234567890-.\n";

// Index of the line end: the '\n', or line.size() when there is none.
int32_t LineEndIndex(std::string_view line);

// 1 when `keyword` stands at `pos`, compared ASCII case-insensitively over the
// keyword's own length (any continuation after it is allowed).
int KeywordAt(std::string_view line, int32_t pos, std::string_view keyword);

// Advances the cursor while the character is a blank or '='.
void SkipBlankEq(std::string_view line, int32_t* cursor);
// Advances while the character is a tab, a blank or '=', and past each
// full-width blank (CP932 0x81 0x40).
void SkipBlankEqWide(std::string_view line, int32_t* cursor);

// Searches from the cursor for the first of NUMBER_START_CHARS; when found
// moves the cursor there and converts the number there (sign and exponent
// allowed; nothing convertible gives 0). When none is found the output is 0
// and the cursor stays.
void ParseFirstFloat(std::string_view line, int32_t* cursor, float* out);
void ParseFirstDouble(std::string_view line, int32_t* cursor, double* out);

// Searches from the cursor for the next ','; when found moves the cursor onto
// it and does ParseFirst*; otherwise the output is 0 and the cursor stays.
void ParseNextFloat(std::string_view line, int32_t* cursor, float* out);
void ParseNextDouble(std::string_view line, int32_t* cursor, double* out);

// Output 0; searches from the cursor for ';' and then the first number
// character after it; when both exist and no ',' lies between the cursor and
// that number, moves the cursor to the number and converts it.
void ParseSemicolonFloat(std::string_view line, int32_t* cursor, float* out);

// Clears *out; searches from the cursor for '"'. When an opening and a closing
// quote exist, *out becomes the text between them, the cursor is left on the
// closing quote and the result is 1. Otherwise the result is 0 (no text) and
// the cursor moves to the next blank or tab after the position reached (the
// opening quote, or the cursor when there is none), or to the line end.
int ParseQuotedString(std::string_view line, int32_t* cursor, std::string* out);

// Index of the first character of `set` at or after `from`, or -1.
int32_t FindFirstOf(std::string_view line, int32_t from, std::string_view set);

// Integer conversion at `pos` the way atoi does (blanks, sign, digits); 0
// when no integer starts there.
int32_t LineAtoi(std::string_view line, int32_t pos);
// Floating conversion at `pos` the way atof does; 0 when no number starts there.
double LineAtof(std::string_view line, int32_t pos);

// Splits file bytes into definition-file lines (see above).
void SplitDefinitionLines(std::string_view bytes, std::vector<std::string>* lines);

// Reads a definition file named by a CP932 path ('\' or '/', any case).
// Returns 1 with the lines and the OS path used, 0 when it cannot be opened.
int ReadDefinitionLines(std::string_view cp932_path, std::vector<std::string>* lines,
                        std::string* os_path = nullptr);

// The last-write time of a file named by a CP932 path, in nanoseconds since
// the epoch; 0 when it does not exist.
int64_t GetDefinitionFileTime(std::string_view cp932_path);
