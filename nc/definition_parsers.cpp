// Line parsers shared by the definition-file readers and the line reader.
#include "nc/definition_parsers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "common/files.h"
#include "common/numbers.h"
#include "common/paths.h"

namespace {

// Cuts a definition file into lines and picks keywords, numbers and quoted text out of a line by
// means of a cursor. ReadDefinitionLines resolves the path, loads the bytes and lets
// SplitDefinitionLines close a line with '\n', where the number search then stops. ParseFirstFloat
// and ParseNextFloat go through their double versions, which rest on FindFirstOf and LineAtof. The
// cursor parsers pull an out-of-range cursor back into the line first, and a number or text that
// is found leaves the cursor on it, not behind it.
int32_t ClampCursor(std::string_view line, int32_t c) {
  if (c < 0) return 0;
  if (static_cast<size_t>(c) > line.size()) return static_cast<int32_t>(line.size());
  return c;
}

unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

int IsCSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Clamps before the cast: 1e39 becomes FLT_MAX and -1e39 becomes -FLT_MAX.
float ToFloat(double v) {
  // Values beyond the float range would become infinities in the tool records.
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

}  // namespace

int32_t LineEndIndex(std::string_view line) {
  size_t p = line.find('\n');
  return static_cast<int32_t>(p == std::string_view::npos ? line.size() : p);
}

int KeywordAt(std::string_view line, int32_t pos, std::string_view keyword) {
  if (pos < 0 || static_cast<size_t>(pos) > line.size()) return 0;
  // The test above keeps this subtraction from wrapping round. With pos at line.size() nothing is
  // left, so just an empty keyword can match.
  if (line.size() - static_cast<size_t>(pos) < keyword.size()) return 0;
  for (size_t i = 0; i < keyword.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(line[pos + i]);
    unsigned char b = static_cast<unsigned char>(keyword[i]);
    if (UpperAscii(a) != UpperAscii(b)) return 0;
  }
  return 1;
}

void SkipBlankEq(std::string_view line, int32_t* cursor) {
  int32_t c = ClampCursor(line, *cursor);
  while (static_cast<size_t>(c) < line.size() && (line[c] == ' ' || line[c] == '=')) ++c;
  *cursor = c;
}

void SkipBlankEqWide(std::string_view line, int32_t* cursor) {
  int32_t c = ClampCursor(line, *cursor);
  while (static_cast<size_t>(c) < line.size()) {
    // Compared as unsigned, because a plain char may be signed and would then not equal 0x81. A
    // lone 0x81 at the end of the line stops the loop.
    unsigned char ch = static_cast<unsigned char>(line[c]);
    if (ch == ' ' || ch == '\t' || ch == '=') {
      ++c;
    } else if (ch == 0x81 && static_cast<size_t>(c) + 1 < line.size() &&
               static_cast<unsigned char>(line[c + 1]) == 0x40) {
      c += 2;
    } else {
      break;
    }
  }
  *cursor = c;
}

int32_t FindFirstOf(std::string_view line, int32_t from, std::string_view set) {
  // Thanks to the clamp a caller may pass the index after the last character; the result is then
  // -1.
  from = ClampCursor(line, from);
  size_t p = line.find_first_of(set, static_cast<size_t>(from));
  return p == std::string_view::npos ? -1 : static_cast<int32_t>(p);
}

double LineAtof(std::string_view line, int32_t pos) {
  pos = ClampCursor(line, pos);
  size_t p = static_cast<size_t>(pos);
  while (p < line.size() && IsCSpace(static_cast<unsigned char>(line[p]))) ++p;
  double v = 0;
  // The blanks skipped above include '\n', so a search that stopped at the line end has no text
  // left to convert and gives 0. The caller cannot tell this from a written 0.
  if (!ParseDouble(line.substr(p), &v)) return 0.0;
  return v;
}

int32_t LineAtoi(std::string_view line, int32_t pos) {
  pos = ClampCursor(line, pos);
  size_t p = static_cast<size_t>(pos);
  while (p < line.size() && IsCSpace(static_cast<unsigned char>(line[p]))) ++p;
  int v = 0;
  if (!ParseInt(line.substr(p), &v)) return 0;
  return v;
}

void ParseFirstDouble(std::string_view line, int32_t* cursor, double* out) {
  int32_t p = FindFirstOf(line, *cursor, NUMBER_START_CHARS);
  if (p < 0) {
    *out = 0.0;
    *cursor = ClampCursor(line, *cursor);
    return;
  }
  *cursor = p;
  *out = LineAtof(line, p);
}

void ParseFirstFloat(std::string_view line, int32_t* cursor, float* out) {
  double v = 0;
  ParseFirstDouble(line, cursor, &v);
  *out = ToFloat(v);
}

void ParseNextDouble(std::string_view line, int32_t* cursor, double* out) {
  int32_t p = FindFirstOf(line, *cursor, ",");
  if (p < 0) {
    *out = 0.0;
    *cursor = ClampCursor(line, *cursor);
    return;
  }
  *cursor = p;
  ParseFirstDouble(line, cursor, out);
}

void ParseNextFloat(std::string_view line, int32_t* cursor, float* out) {
  double v = 0;
  ParseNextDouble(line, cursor, &v);
  *out = ToFloat(v);
}

void ParseSemicolonFloat(std::string_view line, int32_t* cursor, float* out) {
  *out = 0.0f;
  int32_t from = ClampCursor(line, *cursor);
  *cursor = from;
  int32_t semi = FindFirstOf(line, from, ";");
  if (semi < 0) return;
  int32_t num = FindFirstOf(line, semi + 1, NUMBER_START_CHARS);
  if (num < 0) return;
  // The comma is looked for from the cursor, not from the semicolon, so one before the ';' also
  // ends the field. "10;2.5,7" from 0 gives 2.5, as the comma at 6 lies behind the number at 3;
  // "10,4;2.5" from 0 gives 0 and the cursor stays at 0.
  int32_t comma = FindFirstOf(line, from, ",");
  if (comma >= 0 && comma < num) return;
  *cursor = num;
  *out = ToFloat(LineAtof(line, num));
}

int ParseQuotedString(std::string_view line, int32_t* cursor, std::string* out) {
  out->clear();
  int32_t from = ClampCursor(line, *cursor);
  int32_t open = FindFirstOf(line, from, "\"");
  if (open >= 0) {
    int32_t close = FindFirstOf(line, open + 1, "\"");
    // Two quotes with nothing between them also return 1, with empty text. The cursor is left on
    // the closing quote, so a further call from there would take that quote as an opening one.
    if (close >= 0) {
      out->assign(line.substr(static_cast<size_t>(open) + 1, static_cast<size_t>(close - open - 1)));
      *cursor = close;
      return 1;
    }
  }
  int32_t reached = open >= 0 ? open : from;
  int32_t blank = FindFirstOf(line, reached, " \t");
  *cursor = blank >= 0 ? blank : LineEndIndex(line);
  // Keeps the cursor from going backwards: in "abc\n" with the cursor at 4, the line end is 3, but
  // the cursor must stay at 4.
  if (*cursor < reached) *cursor = reached;
  return 0;
}

void SplitDefinitionLines(std::string_view bytes, std::vector<std::string>* lines) {
  lines->clear();
  size_t p = 0;
  while (p < bytes.size()) {
    size_t nl = bytes.find('\n', p);
    std::string line;
    if (nl == std::string_view::npos) {
      line.assign(bytes.substr(p));
      p = bytes.size();
    } else {
      line.assign(bytes.substr(p, nl - p));
      p = nl + 1;
    }
    // CRLF files read like LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Added after the '\r' is removed and before the length test, so it counts towards the limit.
    // 1022 characters and '\n' stay one line; 1023 characters give a piece without '\n' and a
    // second line holding just '\n'.
    line.push_back('\n');
    // An overlong line is taken in pieces, each piece a line of its own.
    while (line.size() > DEFINITION_LINE_MAX) {
      lines->push_back(line.substr(0, DEFINITION_LINE_MAX));
      line.erase(0, DEFINITION_LINE_MAX);
    }
    lines->push_back(std::move(line));
  }
}

int ReadDefinitionLines(std::string_view cp932_path, std::vector<std::string>* lines, std::string* os_path) {
  lines->clear();
  if (cp932_path.empty()) return 0;
  std::string path = ResolveExistingPath(cp932_path);
  if (path.empty() || !IsReadableRegularFile(path)) return 0;
  std::string bytes;
  // Definition files are small; a huge file is not one of ours.
  if (!ReadWholeFile(path, &bytes, nullptr, uint64_t{1} << 28)) return 0;
  SplitDefinitionLines(bytes, lines);
  // Written on success alone; after a failure the caller's string is unchanged while the line list
  // is empty.
  if (os_path) *os_path = path;
  return 1;
}

int64_t GetDefinitionFileTime(std::string_view cp932_path) {
  if (cp932_path.empty()) return 0;
  std::string path = ResolveExistingPath(cp932_path);
  if (path.empty()) return 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  // Whole seconds and nanoseconds go into one integer, so two writes within the same second can
  // still differ. The watcher reads the 0 of the failure paths as a file that has gone.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}
