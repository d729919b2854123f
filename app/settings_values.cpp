// Value forms of the settings and colour files: colours, points, the two
// initial-block keys, trimmed numbers, the colour file itself, and finding
// the definition files that the settings name.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "app/settings_internal.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_view.h"
#include "nc/definition_parsers.h"
#include "platform/shell_helpers.h"

// ---------------------------------------------------------------------------
// Numbers in values, with the definition-file readers' rules; a value is one
// line without a line end, so its end stands for the line end (a search that
// reaches it reads 0).

size_t SettingsFindNumberStart(std::string_view text, size_t from) {
  // Handling a start at or past the end first keeps the cast below to positions inside the text.
  // "Not found" is also returned as text.size(), so callers need to know just one end value.
  if (from >= text.size()) return text.size();
  // A plus sign is not in the set, so in "+5" the number starts at the 5.
  const int32_t p = FindFirstOf(text, static_cast<int32_t>(from), "1234567890-.");
  return p < 0 ? text.size() : static_cast<size_t>(p);
}

// Accepts the end position that SettingsFindNumberStart returns and reads it as 0, so the two can
// be chained without a check between them.
double SettingsNumberAt(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  return LineAtof(text, static_cast<int32_t>(pos));
}

double SettingsFirstNumber(std::string_view text) { return SettingsNumberAt(text, SettingsFindNumberStart(text, 0)); }

// Fills all count values, with 0 for those the text lacks: "(10,20)" with count 3 gives 10, 20, 0.
// After each comma the search runs on to the next number, so an empty field is passed over:
// "(1,,3)" gives 1, 3, 0.
void ParsePointValue(std::string_view text, double* values, int count) {
  size_t cursor = SettingsFindNumberStart(text, 0);
  for (int k = 0; k < count; ++k) {
    if (k > 0) {
      size_t comma = cursor < text.size() ? text.find(',', cursor) : std::string_view::npos;
      if (comma == std::string_view::npos) {
        values[k] = 0;
        // The cursor stays where it is, so the remaining values find no comma either and become 0
        // too.
        continue;
      }
      cursor = SettingsFindNumberStart(text, comma);
    }
    values[k] = SettingsNumberAt(text, cursor);
  }
}

// ---------------------------------------------------------------------------
// Colours.

namespace {

// Both limits are tested before the cast, because converting a double outside the range of the
// integer type is undefined. 254.9 becomes 254.
uint32_t ClampComponent(double v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 255) return 255;
  return static_cast<uint32_t>(v);  // truncation towards zero
}

std::string_view TrimBlanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

}  // namespace

// Red is the lowest byte: (1,2,3) gives 1 + 512 + 196608 = 197121. Each part must be 0 to 255, or
// it would carry into the next; ParseColorValue clamps them beforehand.
uint32_t SettingsMakeColour(uint32_t r, uint32_t g, uint32_t b) { return r + 256u * g + 65536u * b; }

// Returns 1 on every path. Text that is neither of the two words nor holds a number ends up as 0,
// the same as BLACK.
int ParseColorValue(std::string_view text, uint32_t* target) {
  std::string_view word = TrimBlanks(text);
  if (EqualsIgnoreCaseAscii(word, "BLACK")) {
    *target = 0;
    return 1;
  }
  if (EqualsIgnoreCaseAscii(word, "WHITE")) {
    *target = 16777215;
    return 1;
  }
  double rgb[3];
  // Missing parts count as 0, so "128" alone gives (128,0,0).
  ParsePointValue(text, rgb, 3);
  *target = SettingsMakeColour(ClampComponent(rgb[0]), ClampComponent(rgb[1]), ClampComponent(rgb[2]));
  return 1;
}

// The default is given as text and goes through the same parser as a stored value, so it may be a
// word or a triple.
void ReadIniColor(const IniFile& ini, std::string_view key, std::string_view default_text, uint32_t* target) {
  std::string value;
  IniGetString(ini, "Define", key, default_text, SETTINGS_TEXT_CAPACITY, &value);
  ParseColorValue(value, target);
}

// The reverse of SettingsMakeColour, in a form that ParseColorValue reads back: 197121 becomes
// "(1,2,3)". Bits above the lowest 24 are dropped.
std::string FormatColourValue(uint32_t colour) {
  return FormatC("(%d,%d,%d)", static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                 static_cast<int>((colour >> 16) & 0xFF));
}

void WriteColourSetting(IniFile* ini, std::string_view key, uint32_t colour) {
  IniSetString(ini, "Define", key, FormatColourValue(colour));
}

namespace {

// One row ties a name in the colour file to its place in SettingsColours. Rows with a pen number
// have a null field, so pen must be tested before field is used.
struct ColourFileName {
  const char* name;
  uint32_t SettingsColours::*field;
  int pen;  // >= 0: pen_colours[pen] instead of field
};

// Longer names first, so that "WORK COLOR2" is not taken for "WORK COLOR".
const ColourFileName kColourFileNames[] = {
    {"WORK COLOR2", &SettingsColours::work_colour2, -1},
    {"WORK COLOR", nullptr, 0},
    {"UP-CUT COLOR", &SettingsColours::up_cut_colour, -1},
    {"DOWN-CUT COLOR", &SettingsColours::down_cut_colour, -1},
    {"VERTICAL-CUT COLOR", &SettingsColours::vertical_cut_colour, -1},
    {"PENKI COLOR", &SettingsColours::penki_colour, -1},
    {"TOOL-TOP COLOR", &SettingsColours::tool_top_colour, -1},
    {"TOOL-SIDE COLOR", &SettingsColours::tool_side_colour, -1},
    {"ARBOR COLOR", &SettingsColours::arbor_colour, -1},
    {"ATTACHMENT COLOR", &SettingsColours::attachment_colour, -1},
    {"TOP-PATH COLOR", &SettingsColours::top_path_colour, -1},
    {"CUT-PATH COLOR", &SettingsColours::cut_path_colour, -1},
    {"CONTROL-PATH COLOR", &SettingsColours::control_path_colour, -1},
    {"CONSTRUCTION COLOR", &SettingsColours::construction_colour, -1},
    {"PLUS COLOR", &SettingsColours::plus_colour, -1},
    {"MINUS COLOR", &SettingsColours::minus_colour, -1},
    {"BACKGROUND COLOR", &SettingsColours::background_colour, -1},
    {"PEN7 COLOR", nullptr, 7},
    {"PEN6 COLOR", nullptr, 6},
    {"PEN5 COLOR", nullptr, 5},
    {"PEN4 COLOR", nullptr, 4},
    {"PEN3 COLOR", nullptr, 3},
    {"PEN2 COLOR", nullptr, 2},
    {"PEN1 COLOR", nullptr, 1},
};

// A colour-file line is at most this long; a longer one is read in pieces,
// each piece taken as a line.
constexpr size_t kColourLineMax = 255;

// The first row whose name starts the line wins, which is why the table order matters. Case is
// ignored, and a line that matches no row changes nothing.
void ApplyColourLine(std::string_view line, SettingsColours* edit) {
  for (const ColourFileName& n : kColourFileNames) {
    // For "WORK COLOR=(1,2,3)" the length is 10, the '=' at index 10 is skipped and the value
    // starts at 11. A line with nothing after the name gives an empty value, which is parsed as 0.
    size_t len = std::strlen(n.name);
    if (!StartsWithIgnoreCaseAscii(line, n.name)) continue;
    // The name is followed by one separator character (blank, '=' or other).
    std::string_view value = line.size() > len ? line.substr(len + 1) : std::string_view();
    uint32_t* target = n.pen >= 0 ? &edit->pen_colours[n.pen] : &(edit->*(n.field));
    ParseColorValue(value, target);
    return;
  }
}

}  // namespace

// Starts from the live colours, so those the file does not name keep their live values. If the
// file can't be read within the limit of 16 MiB, it returns 0 and leaves edit untouched.
int ReadColorFileInto(std::string_view path, const SettingsColours& live, SettingsColours* edit) {
  std::string os = ResolveExistingPath(path);
  std::string bytes;
  if (os.empty() || !ReadWholeFile(os, &bytes, nullptr, uint64_t{16} << 20)) return 0;
  *edit = live;
  std::string_view text = bytes;
  size_t p = 0;
  while (p < text.size()) {
    size_t nl = text.find('\n', p);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(p, end - p);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // 600 characters are handled as pieces of 255, 255 and 90. A line of exactly 255 stays whole.
    while (line.size() > kColourLineMax) {
      ApplyColourLine(line.substr(0, kColourLineMax), edit);
      line.remove_prefix(kColourLineMax);
    }
    ApplyColourLine(line, edit);
    // For a last line without a line end this is one past the size, which also ends the loop.
    p = end + 1;
  }
  return 1;
}

void CopySettingsToDisplayColours(const SettingsColours& from, DisplayColours* to) { *to = from; }

void CopyDisplayToSettingsColours(const DisplayColours& from, SettingsColours* to) { *to = from; }

// The result goes to colour_edit_set; display_colours serves only as the starting point and is not
// changed. On failure colour_edit_set stays as it was.
int ReadColorFile(std::string_view path) {
  SettingsColours live, edit;
  CopyDisplayToSettingsColours(display_colours, &live);
  if (!ReadColorFileInto(path, live, &edit)) return 0;
  CopySettingsToDisplayColours(edit, &colour_edit_set);
  return 1;
}

// ---------------------------------------------------------------------------
// Trimmed numbers and the initial block.

std::string FormatNumberTrimmed(double value) {
  // The range test comes before the cast to int, which would be undefined for larger values. NaN
  // fails the comparisons and takes the "%f" path.
  if (value >= -2147483648.0 && value <= 2147483647.0 && value == std::trunc(value))
    return FormatC("%d", static_cast<int>(value));
  std::string s = FormatC("%f", value);
  // Only zeros after a decimal point may go: "2.500000" becomes "2.5". Without the test, text that
  // has no point could lose significant zeros.
  if (s.find('.') != std::string::npos)
    while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

void FormatNumberTrimmed(char* buffer, size_t capacity, double value) {
  // With no room even for the terminator nothing is written; capacity - 1 below would also wrap
  // round.
  if (capacity == 0) return;
  std::string s = FormatNumberTrimmed(value);
  // Longer text is cut to leave room for the terminator: "12.75" in a buffer of 4 becomes "12.".
  size_t n = s.size() < capacity - 1 ? s.size() : capacity - 1;
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
}

// Takes three minimums, then three maximums: "(0,0,0,100,50,20)" gives the box from 0,0,0 to
// 100,50,20. All five commas are located before anything is stored, so a value that is too short
// returns 0 and leaves the settings alone.
int ParseInitialSize(std::string_view text) {
  size_t open = text.find('(');
  if (open == std::string_view::npos) return 0;
  size_t starts[6];
  starts[0] = open + 1;
  for (int k = 1; k < 6; ++k) {
    size_t comma = text.find(',', starts[k - 1]);
    if (comma == std::string_view::npos) return 0;
    starts[k] = comma + 1;
  }
  for (int k = 0; k < 3; ++k) {
    settings.work_box_min[k] = SettingsNumberAt(text, starts[k]);
    settings.work_box_max[k] = SettingsNumberAt(text, starts[k + 3]);
  }
  return 1;
}

namespace {

// Shared by ParseInitialSize2 and FormatInitialSize2, with one row per axis. The letters must
// include the initials of both words and the C of CENTER, or the parser would miss a word that the
// formatter writes.
struct SideWords {
  const char* letters;  // the first of these letters starts the side word
  const char* minus;    // side -1
  const char* plus;     // side 1
};
const SideWords kSideWords[3] = {{"LRC", "LEFT", "RIGHT"}, {"FBC", "FRONT", "BACK"}, {"BTC", "BOTTOM", "TOP"}};

size_t FindFirstLetter(std::string_view text, size_t from, const char* letters) {
  for (size_t p = from; p < text.size(); ++p) {
    char c = text[p];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // strchr also finds the terminator of letters, so a zero byte in the text must be ruled out
    // separately.
    if (std::strchr(letters, c) && c != '\0') return p;
  }
  return std::string_view::npos;
}

}  // namespace

// Each axis is a side word, a size and two margins, such as "LEFT,100,2,3". Everything is
// collected in locals and stored after the third axis, so a bad value returns 0 without changing
// half of the settings.
int ParseInitialSize2(std::string_view text) {
  size_t open = text.find('(');
  if (open == std::string_view::npos) return 0;
  int32_t side[3];
  double nums[3][3];
  size_t cursor = open + 1;
  for (int axis = 0; axis < 3; ++axis) {
    size_t at = FindFirstLetter(text, cursor, kSideWords[axis].letters);
    if (at == std::string_view::npos) return 0;
    std::string_view rest = text.substr(at);
    // A word that starts with a fitting letter but is neither of the two, such as CENTER, gives
    // side 0.
    side[axis] = StartsWithIgnoreCaseAscii(rest, kSideWords[axis].minus) ? -1
                 : StartsWithIgnoreCaseAscii(rest, kSideWords[axis].plus) ? 1
                                                                          : 0;
    // Moving to the word passes the comma that ends the previous axis; otherwise that comma would
    // be taken as the one before this axis's size.
    cursor = at;
    for (int k = 0; k < 3; ++k) {
      size_t comma = text.find(',', cursor);
      if (comma == std::string_view::npos) return 0;
      cursor = comma + 1;
      nums[axis][k] = SettingsNumberAt(text, cursor);
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    settings.initial_block_side[axis] = side[axis];
    settings.initial_block_size[axis] = nums[axis][0];
    settings.initial_block_margins[axis][0] = nums[axis][1];
    settings.initial_block_margins[axis][1] = nums[axis][2];
  }
  return 1;
}

// Writes the order that ParseInitialSize reads: all minimums first, then all maximums.
std::string FormatInitialSize() {
  std::string s = "(";
  for (int k = 0; k < 6; ++k) {
    if (k) s += ",";
    s += FormatNumberTrimmed(k < 3 ? settings.work_box_min[k] : settings.work_box_max[k - 3]);
  }
  return s + ")";
}

std::string FormatInitialSize2() {
  std::string s = "(";
  for (int axis = 0; axis < 3; ++axis) {
    if (axis) s += ",";
    int32_t side = settings.initial_block_side[axis];
    // Only the sign of the side counts, and 0 is written as CENTER, which ParseInitialSize2 reads
    // back as 0.
    s += side < 0 ? kSideWords[axis].minus : side > 0 ? kSideWords[axis].plus : "CENTER";
    s += ",";
    s += FormatNumberTrimmed(settings.initial_block_size[axis]);
    s += ",";
    s += FormatNumberTrimmed(settings.initial_block_margins[axis][0]);
    s += ",";
    s += FormatNumberTrimmed(settings.initial_block_margins[axis][1]);
  }
  return s + ")";
}

// ---------------------------------------------------------------------------
// Paths.

int SettingsHasSeparator(std::string_view name) {
  for (size_t p = 0; p < name.size(); ++p) {
    unsigned char c = static_cast<unsigned char>(name[p]);
    // The second byte of a double-byte CP932 character can have the same value as a backslash, so
    // it is skipped together with its lead byte.
    if (IsCp932LeadByte(c)) {
      ++p;
      continue;
    }
    if (c == '\\' || c == '/') return 1;
  }
  return 0;
}

// Scans from the front, because the last byte alone does not show whether it is a real backslash
// or the second half of a character. An empty directory gives 0.
int SettingsEndsWithSeparator(std::string_view dir) {
  size_t last = std::string_view::npos;
  for (size_t p = 0; p < dir.size(); ++p) {
    unsigned char c = static_cast<unsigned char>(dir[p]);
    if (IsCp932LeadByte(c)) {
      ++p;
      continue;
    }
    if (c == '\\' || c == '/') last = p;
  }
  return last != std::string_view::npos && last + 1 == dir.size();
}

int SettingsIsAbsolutePath(std::string_view name) {
  return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

int SettingsOpensForReading(std::string_view cp932_path) { return OpensForReading(cp932_path); }

// A name with a separator is not searched for: it is used as it is, or joined to the current
// directory. A bare name is tried in the given directory, then the current one. The program
// directory is the last resort and is returned without a test, so the result may name a file that
// does not open.
void ResolveDefinitionFile(std::string_view directory, std::string_view name, std::string* result) {
  if (SettingsHasSeparator(name)) {
    *result = SettingsIsAbsolutePath(name) ? std::string(name) : JoinPath(settings.current_dir, name);
    return;
  }
  std::string candidate = JoinPath(directory, name);
  if (SettingsOpensForReading(candidate)) {
    *result = candidate;
    return;
  }
  candidate = JoinPath(settings.current_dir, name);
  if (SettingsOpensForReading(candidate)) {
    *result = candidate;
    return;
  }
  *result = JoinPath(settings.program_dir, name);
}
