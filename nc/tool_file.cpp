// The tool setting file (.TTL): MAGAZINE blocks with their shape, length,
// arbor, shift, pen, limit and feed-table keywords; the tool base point; the
// initial tool.
#include "nc/tool_file.h"

#include <cmath>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"
#include "nc/arbor_file.h"
#include "nc/definition_parsers.h"
#include "nc/definition_watcher.h"
#include "platform/message_box.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr size_t kPathMax = 255;

// The tan of an angle in degrees, with 45 degrees exactly 1.
double TanDeg(double deg) { return deg == 45.0 ? 1.0 : std::tan(deg * kDegToRad); }

int32_t TruncInt(float v) {
  if (!(v == v) || v > 2.0e9f || v < -2.0e9f) return 0;
  return static_cast<int32_t>(v);
}

// The scan stops only on these characters, so digits, commas, signs and blanks between two
// keywords are stepped over without trying each keyword on them.
int IsScanLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '('; }

// One tool file being read: the line being read (for messages) and the tool
// the keywords apply to.
struct ToolReader {
  std::string_view line;
  int32_t line_no = 0;
  int32_t tool = 0;  // 1..capacity once inside the magazine
  // Set by a keyword that takes the rest of the line (ATL, NAME=), so that ScanToolLine does not
  // look for keywords inside a path or a name.
  int32_t stop_scan = 0;
};

// An angle at or beyond 90 degrees has no finite slope; such a value is
// refused (taken as 0) with a message naming the file and line.
float CheckAngle(const ToolReader& r, float angle) {
  // NaN also fails this comparison and is refused. Because the result stays strictly within -90 to
  // 90, the divisions by a cosine further down do not meet a right angle.
  if (std::fabs(angle) < 90.0f) return angle;
  std::string name = definition_files.tool_file_path;
  std::string en = FormatC("An angle of 90 degrees or more cannot be used (%s, line %d).", name.c_str(), r.line_no);
  std::string ja = FormatC("90度以上の角度は使えません (%s, %d行目)。", name.c_str(), r.line_no);
  ShowMessageText(english_texts ? en : ja, english_texts ? "Data error" : "データエラー",
                  BOX_OK | BOX_ICON_WARNING | BOX_TOPMOST);
  return 0.0f;
}

// Values after a shape keyword: the first number, then each next one after a comma.
struct ValueReader {
  std::string_view line;
  // The caller's own cursor, not a copy. ParseSemicolonFloat and ReadName move the same cursor
  // between two calls of Next, so the calls must stand in the order of the values on the line.
  int32_t* cursor;
  int first = 1;
  float Next() {
    float v = 0;
    if (first) {
      ParseFirstFloat(line, cursor, &v);
      first = 0;
    } else {
      ParseNextFloat(line, cursor, &v);
    }
    return v;
  }
};

void ReadName(std::string_view line, int32_t* cursor, ToolShape* s) {
  std::string name;
  ParseQuotedString(line, cursor, &name);
  s->name = name;
}

// Finds the type of a CUTTER from its numbers; the order of the tests matters. With d = 10 and r =
// 5 the bull test would match as well, so the ball test comes first. The comparisons are exact, so
// d = 10 with r = 4.999 is a bull nose.
int32_t CutterType(const ToolShape& s) {
  const float d = s.diameter, r = s.corner_radius, beta = s.bottom_angle, tau = s.side_taper_angle;
  if (2.0f * r == d && beta == 0.0f && tau == 0.0f) return TOOL_BALL;
  if (d > 0.0f && r == 0.0f && beta == 0.0f && tau == 0.0f) return TOOL_FLAT;
  if (d > 0.0f && r > 0.0f && beta == 0.0f && tau == 0.0f) return TOOL_BULL;
  if (r > 0.0f && r == s.radial_corner_radius && s.corner_centre_offset == 0.0f && beta == 0.0f && tau > 0.0f) {
    double t = tau * kDegToRad;
    // The diameter at which a ball of radius r runs tangentially into a side of angle t, the same
    // formula as for TAPERBALL. With r = 3 and 5 degrees it gives 5.497987: a diameter written as
    // 5.49799 is taken as a taper ball, while 5.498 is off by more than 1e-05 and stays general.
    double want = 2.0 * r * (1.0 - std::sin(t)) / std::cos(t);
    if (std::fabs(d - want) < 1e-05) return TOOL_TAPER_BALL;
  }
  return TOOL_GENERAL;
}

// The shape keywords. Each overwrites the whole shape of the tool.
int ReadShapeKeyword(ToolReader& r, int32_t pos, int32_t* cursor) {
  std::string_view line = r.line;
  ToolShape& s = tool_shapes[r.tool];
  // Each shape keyword calls this before reading its values, so nothing of an earlier shape of the
  // same tool, its name included, survives in fields that the new keyword does not set.
  auto fresh = [&]() {
    s = ToolShape{};
    s.defined = 1;
  };
  ValueReader v{line, cursor};
  if (KeywordAt(line, pos, "CUTTER")) {
    *cursor = pos + 6;
    fresh();
    s.diameter = v.Next();
    s.corner_radius = v.Next();
    s.corner_centre_offset = v.Next();
    s.radial_corner_radius = v.Next();
    s.bottom_angle = CheckAngle(r, v.Next());
    // The value after ';' belongs to the angle just read, so it must be taken before the next
    // comma value. It is looked for only with a positive angle; an angle that CheckAngle refused
    // counts as 0 here.
    if (s.bottom_angle > 0.0f) ParseSemicolonFloat(line, cursor, &s.bottom_second_value);
    s.side_taper_angle = CheckAngle(r, v.Next());
    if (s.side_taper_angle > 0.0f) ParseSemicolonFloat(line, cursor, &s.taper_diameter);
    s.effective_length = v.Next();
    ReadName(line, cursor, &s);
    // Must follow the reading of effective_length, because the upper bound of the width depends on
    // it. A width of 0 means none was given and is left alone.
    if (s.taper_diameter > 0.0f) {
      LimitTaperWidth(s.diameter, s.corner_radius, s.bottom_angle, s.side_taper_angle, s.effective_length,
                      &s.taper_diameter);
    }
    s.type = CutterType(s);
    return 1;
  }
  if (KeywordAt(line, pos, "BALL")) {
    *cursor = pos + 4;
    fresh();
    s.diameter = v.Next();
    s.effective_length = v.Next();
    ReadName(line, cursor, &s);
    // Only the diameter is in the file: BALL 10, 40 gives both radii 5, and the centre offset
    // keeps the 0 from the fresh shape.
    s.corner_radius = s.radial_corner_radius = s.diameter / 2.0f;
    s.type = TOOL_BALL;
    return 1;
  }
  if (KeywordAt(line, pos, "FLAT")) {
    *cursor = pos + 4;
    fresh();
    s.diameter = v.Next();
    s.effective_length = v.Next();
    ReadName(line, cursor, &s);
    // A flat tool whose name starts with KEGAKI is a scriber, so the name has to be read before
    // the type is set.
    s.type = StartsWithIgnoreCaseAscii(s.name, "KEGAKI") ? TOOL_KEGAKI : TOOL_FLAT;
    return 1;
  }
  if (KeywordAt(line, pos, "BULL")) {
    *cursor = pos + 4;
    fresh();
    s.diameter = v.Next();
    s.corner_radius = v.Next();
    s.effective_length = v.Next();
    ReadName(line, cursor, &s);
    if (s.corner_radius > 0.0f) {
      s.type = TOOL_BULL;
      // Distance from the tool axis to the centre of the corner arc: diameter 20 with radius 3
      // gives 10 - 3 = 7.
      s.corner_centre_offset = s.diameter / 2.0f - s.corner_radius;
      s.radial_corner_radius = s.corner_radius;
    } else if (s.corner_radius < 0.0f) {
      // A negative radius is a concave corner.
      s.type = TOOL_GENERAL;
      s.radial_corner_radius = -s.corner_radius;
    } else {
      s.type = TOOL_FLAT;
    }
    return 1;
  }
  if (KeywordAt(line, pos, "KEGAKI")) {
    *cursor = pos + 6;
    fresh();
    s.diameter = v.Next();
    s.effective_length = v.Next();
    ReadName(line, cursor, &s);
    s.type = TOOL_KEGAKI;
    return 1;
  }
  // The scan meets this word at its T and then moves past all nine letters, so the BALL inside it
  // is not read as a keyword of its own.
  if (KeywordAt(line, pos, "TAPERBALL")) {
    *cursor = pos + 9;
    fresh();
    s.corner_radius = v.Next();
    s.side_taper_angle = CheckAngle(r, v.Next());
    if (s.side_taper_angle > 0.0f) ParseSemicolonFloat(line, cursor, &s.taper_diameter);
    s.effective_length = v.Next();
    ReadName(line, cursor, &s);
    double t = s.side_taper_angle * kDegToRad;
    // The file gives the ball radius, not the diameter; radius 3 with 5 degrees gives about 5.498.
    // CheckAngle has kept the angle below 90 degrees, so the cosine is not zero.
    s.diameter = static_cast<float>(2.0 * s.corner_radius * (1.0 - std::sin(t)) / std::cos(t));
    if (s.taper_diameter > 0.0f) {
      LimitTaperWidth(s.diameter, s.corner_radius, 0.0f, s.side_taper_angle, s.effective_length, &s.taper_diameter);
    }
    s.type = TOOL_TAPER_BALL;
    return 1;
  }
  if (KeywordAt(line, pos, "VERTICAL")) {
    *cursor = pos + 8;
    fresh();
    s.diameter = v.Next();
    s.vertical_value = v.Next();
    s.effective_length = v.Next();
    ReadName(line, cursor, &s);
    s.type = TOOL_VERTICAL;
    return 1;
  }
  // OVALR also begins with OVAL, so the longer word is tested again to find out how many letters
  // to skip and whether an extra radius follows B.
  if (KeywordAt(line, pos, "OVALR") || KeywordAt(line, pos, "OVAL")) {
    const int with_r = KeywordAt(line, pos, "OVALR");
    *cursor = pos + (with_r ? 5 : 4);
    fresh();
    s.diameter = v.Next();
    s.radial_corner_radius = v.Next();  // A
    s.corner_centre_offset = v.Next();  // B
    if (with_r) s.corner_radius = v.Next();
    s.effective_length = v.Next();
    ReadName(line, cursor, &s);
    s.type = TOOL_OVAL;
    return 1;
  }
  if (KeywordAt(line, pos, "T-THROW")) {
    *cursor = pos + 7;
    fresh();
    s.diameter = v.Next();
    s.effective_length = v.Next();
    s.corner_radius = v.Next();
    (void)v.Next();  // x and y are not used by the simulation
    (void)v.Next();
    ReadName(line, cursor, &s);
    // The length must at least cover the rounded corner, so a shorter one is raised to the corner
    // radius.
    if (s.effective_length < s.corner_radius) s.effective_length = s.corner_radius;
    s.corner_centre_offset = s.diameter / 2.0f - s.corner_radius;
    s.radial_corner_radius = s.corner_radius;
    // Radius 0 is a flat end, radius 5 on diameter 10 a ball, and radius 2 on diameter 10 a bull
    // nose.
    s.type = s.corner_radius == 0.0f ? TOOL_FLAT : (2.0f * s.corner_radius == s.diameter ? TOOL_BALL : TOOL_BULL);
    return 1;
  }
  if (KeywordAt(line, pos, "RADIUS")) {
    *cursor = pos + 6;
    fresh();
    s.diameter = v.Next();
    s.corner_radius = v.Next();
    s.radial_corner_radius = v.Next();
    ReadName(line, cursor, &s);
    s.corner_centre_offset =
        static_cast<float>(RadiusMillOffset(s.diameter, s.corner_radius, s.radial_corner_radius));
    // The keyword carries no length of its own; the corner radius serves as the length.
    s.effective_length = s.corner_radius;
    s.type = TOOL_RADIUS;
    return 1;
  }
  // Nothing matched: the cursor and the tool's shape are unchanged, so the caller can try the next
  // group of keywords at the same position.
  return 0;
}

int ReadLengthKeyword(ToolReader& r, int32_t pos, int32_t* cursor) {
  std::string_view line = r.line;
  struct Form {
    const char* keyword;
    int32_t kind;
    int32_t values;  // 1: value 1; 4: values 1, 2, 3, 6; 6: values 1 to 6
  };
  // Longer words stand before their own beginnings. With LENGTH first, "LENGTH2A 50" would match
  // it and the 2 would be left over as part of the values.
  static const Form forms[] = {{"LENGTH2A", LENGTH_2A, 4}, {"LENGTH2", LENGTH_2, 4}, {"LENGTH3A", LENGTH_3A, 6},
                               {"LENGTH3", LENGTH_3, 6},   {"LENGTH", LENGTH_1, 1}};
  for (const Form& f : forms) {
    if (!KeywordAt(line, pos, f.keyword)) continue;
    *cursor = pos + static_cast<int32_t>(std::string_view(f.keyword).size());
    ValueReader v{line, cursor};
    float vals[6] = {};
    if (f.values == 1) {
      vals[0] = v.Next();
    } else if (f.values == 4) {
      vals[0] = v.Next();
      vals[1] = v.Next();
      vals[2] = v.Next();
      // The four-value forms fill slots 0, 1, 2 and 5; slots 3 and 4 stay 0. Readers of the record
      // thus find the last value at index 5 in the long and the short form alike.
      vals[5] = v.Next();
    } else {
      for (float& x : vals) x = v.Next();
    }
    const ToolShape& s = tool_shapes[r.tool];
    // A scriber has no length record.
    if (s.type == TOOL_KEGAKI) return 1;
    ToolLength& len = tool_length_records[r.tool];
    int32_t kind = f.kind;
    // For these two types the A forms are stored as the plain forms, with the same values. This
    // looks at the type known so far, so it takes effect only when the shape keyword came before
    // the length.
    if (s.type == TOOL_VERTICAL || s.type == TOOL_RADIUS) {
      if (kind == LENGTH_2A) kind = LENGTH_2;
      if (kind == LENGTH_3A) kind = LENGTH_3;
    }
    len.kind = kind;
    for (int i = 0; i < 6; ++i) len.values[i] = vals[i];
    return 1;
  }
  return 0;
}

void ReadLimit(ToolReader& r, int32_t* cursor, int32_t kind) {
  std::string_view line = r.line;
  CutLimit& lim = cut_limit_records[r.tool];
  // Percentages are converted with the diameter known at this moment, so the shape keyword has to
  // come before LIMIT or LIMITS when '%' is used.
  const float d = tool_shapes[r.tool].diameter;
  lim.kind = kind;
  float a = 0;
  ParseFirstFloat(line, cursor, &a);
  if (FindFirstOf(line, *cursor, ",") < 0) {
    // One value for all four conditions; a '%' after it makes it a share of
    // the tool's cross-section.
    if (FindFirstOf(line, *cursor, "%") >= 0) PercentOfToolArea(&a, d);
    for (float& l : lim.limits) l = a;
    return;
  }
  for (int i = 0; i < CUT_COND_COUNT; ++i) {
    float val = a;
    if (i > 0) ParseNextFloat(line, cursor, &val);
    std::string_view rest = line.substr(static_cast<size_t>(*cursor));
    // Each of the first values owns only the text up to its comma: in "50%, 30" the 50 is a
    // percentage and the 30 is not. The last value has no comma after it, so for it a '%' in the
    // remaining text is enough.
    int percent = i < CUT_COND_COUNT - 1 ? HasPercentBeforeComma(rest) : rest.find('%') != std::string_view::npos;
    if (percent) PercentOfToolArea(&val, d);
    lim.limits[i] = val;
  }
}

// Reads OPT-F, an optional letter for the cutting condition, a first feed and then pairs of
// threshold and feed. Without V, U or D the table for the general condition is filled.
void ReadFeedTable(ToolReader& r, int32_t pos, int32_t* cursor) {
  std::string_view line = r.line;
  int32_t p = pos + 5;
  int cond = CUT_COND_GENERAL;
  if (static_cast<size_t>(p) < line.size()) {
    // Clearing bit 0x20 turns an ASCII small letter into its capital, so 'v' and 'V' select the
    // same table.
    char c = static_cast<char>(line[p] & ~0x20);
    if (c == 'V') cond = CUT_COND_VERTICAL, ++p;
    else if (c == 'U') cond = CUT_COND_UP_CUT, ++p;
    else if (c == 'D') cond = CUT_COND_DOWN_CUT, ++p;
  }
  *cursor = p;
  FeedTable& t = feed_optimization_records[r.tool].tables[cond];
  // The whole table is reset here because clearing the tool table and starting a MAGAZINE block
  // only switch feed tables off and leave their old pairs in place.
  t = FeedTable{};
  t.enabled = 1;
  ParseFirstFloat(line, cursor, &t.feeds[0]);
  // "OPT-F 100, 2, 80, 5, 60" gives feeds 100, 80, 60 and thresholds 2, 5 with count 2: there is
  // always one feed more than thresholds. A threshold or feed of 0 ends the list, and a threshold
  // without its feed is not stored.
  while (t.count < FEED_TABLE_MAX_PAIRS) {
    float threshold = 0, feed = 0;
    ParseNextFloat(line, cursor, &threshold);
    if (threshold == 0.0f) break;
    ParseNextFloat(line, cursor, &feed);
    if (feed == 0.0f) break;
    t.thresholds[t.count] = threshold;
    t.feeds[t.count + 1] = feed;
    ++t.count;
  }
}

std::string RestOfLine(std::string_view line, int32_t pos) {
  SkipBlankEqWide(line, &pos);
  int32_t end = LineEndIndex(line);
  std::string_view rest = pos < end ? line.substr(pos, end - pos) : std::string_view();
  // Trailing blanks are not part of a file name.
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  // The cut to kPathMax goes through a CP932 helper because a character may take two bytes, and a
  // plain cut at byte 255 could split one.
  return std::string(rest.substr(0, Cp932SafeCutLength(rest, kPathMax)));
}

// One keyword of the scan at `pos`. Returns 1 when one matched (the cursor is
// then where its values ended).
int ReadToolKeyword(ToolReader& r, int32_t pos, int32_t* cursor) {
  std::string_view line = r.line;
  if (ReadShapeKeyword(r, pos, cursor)) return 1;
  if (ReadLengthKeyword(r, pos, cursor)) return 1;
  int32_t len = 0;
  int32_t kind = MatchArborKeyword(line, pos, &len);
  // The type is taken after the shape keywords had their turn, so it is the shape valid at this
  // point of the block. A scriber's arbor values are still read, which moves the cursor past them,
  // but the arbor is marked undefined.
  const int kegaki = tool_shapes[r.tool].type == TOOL_KEGAKI;
  if (kind >= 0) {
    *cursor = pos + len;
    ArborShape& a = arbor_shape_records[r.tool];
    ReadArborValues(line, cursor, kind, &a);
    a.defined = kegaki ? 0 : 1;
    return 1;
  }
  if (KeywordAt(line, pos, "ATL")) {
    std::string path = RestOfLine(line, pos + 3);
    ArborShape& a = arbor_shape_records[r.tool];
    ReadArborFile(&path, &a);
    if (kegaki) a.defined = 0;
    // The path runs to the end of the line and may itself contain letters that look like keywords,
    // so the scan ends here.
    r.stop_scan = 1;
    return 1;
  }
  if (KeywordAt(line, pos, "SHIFT")) {
    *cursor = pos + 5;
    ParseFirstFloat(line, cursor, &tool_shift_table[r.tool]);
    return 1;
  }
  if (KeywordAt(line, pos, "PEN")) {
    *cursor = pos + 3;
    float p = 0;
    ParseFirstFloat(line, cursor, &p);
    int32_t pen = TruncInt(p);
    // The pen is limited to 0 .. TOOL_PEN_COUNT - 1 rather than refused; a negative or unreadable
    // number becomes pen 0.
    tool_pen_table[r.tool] = pen < 0 ? 0 : (pen > TOOL_PEN_COUNT - 1 ? TOOL_PEN_COUNT - 1 : pen);
    return 1;
  }
  // LIMITS must be tested before LIMIT, which is its beginning. The match result is also used as a
  // length: for LIMITSP log is 1 and the cursor moves by 7, for LIMITS by 6.
  if (KeywordAt(line, pos, "LIMITS")) {
    int log = KeywordAt(line, pos + 6, "P");
    *cursor = pos + 6 + log;
    ReadLimit(r, cursor, log ? CUT_LIMIT_RATE_LOG : CUT_LIMIT_RATE);
    return 1;
  }
  if (KeywordAt(line, pos, "LIMIT")) {
    int log = KeywordAt(line, pos + 5, "P");
    *cursor = pos + 5 + log;
    ReadLimit(r, cursor, log ? CUT_LIMIT_AREA_LOG : CUT_LIMIT_AREA);
    return 1;
  }
  if (KeywordAt(line, pos, "OPT-F")) {
    ReadFeedTable(r, pos, cursor);
    return 1;
  }
  if (KeywordAt(line, pos, "NAME=")) {
    r.stop_scan = 1;
    return 1;
  }
  return 0;
}

// The keyword scan of one line from `pos`: several keywords may stand on one
// line (MAGAZINE 3 BALL 10, 40 LENGTH 60).
void ScanToolLine(ToolReader& r, int32_t pos) {
  std::string_view line = r.line;
  const int32_t size = static_cast<int32_t>(line.size());
  r.stop_scan = 0;
  while (pos < size) {
    int32_t cursor = pos;
    if (ReadToolKeyword(r, pos, &cursor)) {
      if (r.stop_scan) return;
      // Every keyword moves the scan on, even one whose values are missing.
      pos = cursor > pos ? cursor : pos + 1;
    } else {
      ++pos;
    }
    while (pos < size && !IsScanLetter(line[pos])) ++pos;
    // With fewer than three characters left, not even ATL or PEN fits.
    if (pos >= size - 2) return;
  }
}

// Puts every slot, 0 included, back to the undefined state. It runs before the file is opened, so
// after a failed read no tool of the previous file remains.
void ClearToolTable() {
  for (size_t n = 0; n < tool_shapes.size(); ++n) {
    tool_shapes[n] = ToolShape{};
    tool_length_records[n].kind = LENGTH_NONE;
    ArborShape& a = arbor_shape_records[n];
    a.defined = 0;
    a.count = 0;
    for (float& d : a.diameters) d = 0;
    for (float& l : a.lengths) l = 0;
    cut_limit_records[n] = CutLimit{};
    tool_shift_table[n] = 0;
    tool_pen_table[n] = 0;
    for (FeedTable& t : feed_optimization_records[n].tables) t.enabled = 0;
  }
}

// The tool number is the index and slot 0 exists too, so a capacity of 20 needs 21 entries in each
// array. The test for a negative capacity matters: -1 would ask for 0 entries, and empty arrays
// would pass as ready.
int ToolArraysReady() {
  const size_t want = static_cast<size_t>(tool_table_capacity) + 1;
  return tool_table_capacity >= 0 && tool_shapes.size() == want && tool_length_records.size() == want &&
         arbor_shape_records.size() == want && feed_optimization_records.size() == want &&
         cut_limit_records.size() == want && tool_shift_table.size() == want && tool_pen_table.size() == want &&
         tool_used_flags.size() == want;
}

// Adds the base point correction to the shift read from the file. As it adds, it must run once per
// reading, after ClearToolTable has set the shifts to 0 and the blocks have been read.
void ApplyToolBasePoint() {
  const int32_t mode = settings.tool_base_point;
  if (mode < 1 || mode > 4) return;
  for (int32_t n = 0; n <= tool_table_capacity; ++n) {
    const ToolShape& s = tool_shapes[n];
    // An undefined slot has no shape to measure (selecting it changes nothing).
    if (!s.defined) continue;
    if (mode == 1) {
      if (s.type == TOOL_BALL || s.type == TOOL_TAPER_BALL) tool_shift_table[n] += s.corner_radius;
    } else if (mode == 2) {
      // The height is taken from current_tool_profile directly after the slot was selected; when
      // SelectTool fails, the shift stays as the file gave it. The loop leaves another tool
      // selected, which ReadToolTable puts right afterwards.
      if (SelectTool(n, 1, 0.0)) tool_shift_table[n] += static_cast<float>(current_tool_profile.corner_centre_height);
    } else if (mode == 3) {
      tool_shift_table[n] += tool_length_records[n].values[0];
    } else {
      if (SelectTool(n, 1, 0.0)) tool_shift_table[n] += static_cast<float>(current_tool_profile.arbor_top_height);
    }
  }
}

}  // namespace

// Slot 0 exists in the arrays but is no number a file may use. The array check is included, so a
// number accepted here can be used as an index into the tool arrays.
int IsFileToolNumber(int32_t n) { return n >= 1 && n <= tool_table_capacity && ToolArraysReady(); }

// Keeps the taper width between the width where the corner arc meets the taper and the width at
// the full length. For d = 10, r = 0, beta = 0, tau = 45 and l = 20 the bounds are 10 and 50, so 8
// becomes 10 and 60 becomes 50.
void LimitTaperWidth(float d, float r, float beta, float tau, float l, float* w) {
  const double h = d / 2.0;
  const double tau_r = tau * kDegToRad;
  const double beta_r = beta * kDegToRad;
  // For a taper ball this comes to 2 * r * cos(tau): radius 3 with 5 degrees gives about 5.977.
  const double smallest = 2.0 * (h + r * std::sin(tau_r) / std::tan((tau_r + beta_r) / 2.0 + kPi / 4.0));
  double width = *w;
  if (smallest > width) width = smallest;
  // Half the width at the top: the taper starts at height tan(beta) * h, where the sloping bottom
  // ends, and widens by tan(tau) per unit up to l. This bound is applied last, so it wins when a
  // short tool makes the two cross.
  const double m = h + TanDeg(tau) * (l - TanDeg(beta) * h);
  if (2.0 * m < width) width = 2.0 * m;
  *w = static_cast<float>(width);
}

double RadiusMillOffset(double d, double r, double e) {
  // With d = 20, r = 5 and e = 3, g is 25 - 4 = 21 and the result is 10 - 5 - 4.583 = 0.417. At r
  // = e the root equals r, so both branches meet without a jump.
  if (r > e) {
    double g = r * r - (r - e) * (r - e);
    // A negative e makes this happen: r = 5 and e = -1 give 25 - 36 = -11, whose root would be
    // NaN.
    if (g < 0) g = 0;
    return d / 2.0 - r - std::sqrt(g);
  }
  return d / 2.0 - 2.0 * r;
}

// A percentage of the circle with diameter d: v / 100 * pi * d * d / 4. For 50 and d = 10 the
// result is 39.27. The value is replaced in place, so it must be converted only once.
void PercentOfToolArea(float* v, float d) {
  *v = static_cast<float>(static_cast<double>(*v) * d * d * kPi / 400.0);
}

// Returns 0 when there is no comma at all, even with a '%' in the text; ReadLimit therefore
// handles its last value separately.
int HasPercentBeforeComma(std::string_view text) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return 0;
  size_t pct = text.find('%');
  return pct != std::string_view::npos && pct < comma ? 1 : 0;
}

void ReadToolTable() {
  if (!ToolArraysReady() && !AllocToolArrays()) {
    definition_files.definition_file_state[DEF_FILE_TOOL] = DEF_MISSING;
    return;
  }
  ClearToolTable();
  initial_tool_no = 1;
  current_tool_no = 1;
  // A starting value that the file can only raise: MAGAZINE 3 leaves it at 11, MAGAZINE 15 makes
  // it 15.
  highest_tool_no = 11;
  if (definition_file_hooks.forget_over_limit_tool) definition_file_hooks.forget_over_limit_tool();
  if (definition_file_hooks.tool_table_read) definition_file_hooks.tool_table_read();
  definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR] = DEF_NOT_WATCHED;

  // The time is taken before the contents are read. If the file changes in between, the stored
  // time is the older one and the change can still be noticed.
  definition_files.definition_file_times[DEF_FILE_TOOL] = GetDefinitionFileTime(definition_files.tool_file_path);
  std::vector<std::string> lines;
  if (!ReadDefinitionLines(definition_files.tool_file_path, &lines)) {
    definition_files.definition_file_state[DEF_FILE_TOOL] = DEF_MISSING;
    return;
  }
  definition_files.definition_file_state[DEF_FILE_TOOL] = DEF_WATCHED;
  default_arbor = ArborShape{};

  ToolReader r;
  for (const std::string& text : lines) {
    std::string_view line = text;
    // Counted before empty lines and comments are skipped, so that the number in an angle message
    // fits the lines as they were read.
    ++r.line_no;
    r.line = line;
    if (line.empty()) continue;
    if (line[0] == 'I') {
      float v = 0;
      int32_t cur = 0;
      ParseFirstFloat(line, &cur, &v);
      initial_tool_no = TruncInt(v);
      continue;
    }
    if (line[0] == '#') continue;
    if (KeywordAt(line, 0, "MAGAZINE")) {
      int32_t n = LineAtoi(line, 8);
      // A number outside the table ends the reading of the file; the blocks before it stay in
      // force.
      if (n < 1 || n > tool_table_capacity) break;
      r.tool = n;
      tool_shapes[n].defined = 1;
      tool_length_records[n].kind = LENGTH_NONE;
      // The default arbor is copied at this moment. An arbor keyword in the block then changes
      // only this tool's copy.
      arbor_shape_records[n] = default_arbor.defined ? default_arbor : ArborShape{};
      tool_shift_table[n] = 0;
      tool_pen_table[n] = 0;
      for (FeedTable& t : feed_optimization_records[n].tables) t.enabled = 0;
      if (n > highest_tool_no) highest_tool_no = n;
      // Column 10 is just behind "MAGAZINE 3". With more digits the scan starts inside the number
      // and steps over the rest, as a digit starts no keyword.
      ScanToolLine(r, 10);
      continue;
    }
    // Once a MAGAZINE line has set the tool, it does not return to 0, so default arbor lines are
    // accepted only above the first block.
    if (r.tool == 0) {
      // Before the first MAGAZINE line: the default arbor.
      int32_t len = 0;
      if (KeywordAt(line, 0, "ATL")) {
        definition_files.default_atl_path = RestOfLine(line, 3);
        ReadArborFile(&definition_files.default_atl_path, &default_arbor);
      } else if (int32_t kind = MatchArborKeyword(line, 0, &len); kind >= 0) {
        int32_t cur = len;
        ReadArborValues(line, &cur, kind, &default_arbor);
        default_arbor.defined = 1;
      }
      continue;
    }
    int32_t pos = 0;
    SkipBlankEq(line, &pos);
    ScanToolLine(r, pos);
  }

  // Repeats the scriber rule for the finished table, since LENGTH may stand before KEGAKI in a
  // block and then gets past the check made while reading. A tool without a length record loses
  // its arbor. This has to precede ApplyToolBasePoint, whose mode 4 uses the arbor height.
  for (int32_t n = 0; n <= tool_table_capacity; ++n) {
    if (tool_shapes[n].type == TOOL_KEGAKI && tool_shapes[n].defined) tool_length_records[n].kind = LENGTH_NONE;
    if (tool_length_records[n].kind == LENGTH_NONE) arbor_shape_records[n].defined = 0;
  }
  if (!command_line.batch_no_display && definition_file_hooks.allocate_tool_drawing_buffers) {
    definition_file_hooks.allocate_tool_drawing_buffers();
  }
  ApplyToolBasePoint();

  if (command_line.command_line_tool_no > 0) initial_tool_no = command_line.command_line_tool_no;
  // A number from the file or the command line that is no slot of the table
  // falls back to tool 1.
  if (!IsFileToolNumber(initial_tool_no)) initial_tool_no = 1;
  current_tool_no = initial_tool_no;
  // The base point step may have left another slot's profile selected, so the initial tool is
  // selected again, first with the same arguments as there and then with the grid pitch.
  SelectTool(current_tool_no, 1, 0.0);
  SelectTool(current_tool_no, 0, grid_pitch);
  nccom_file_tool_flag = 0;
}
