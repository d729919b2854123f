// The controller definition file (.CTL): the reader that fills
// controller_definition keyword by keyword, and the write-back of the tool
// offset and work-coordinate tables.
#include "nc/controller_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/files.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "nc/definition_parsers.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"

namespace {

using Line = std::string_view;

// SCALE EFFECT( with a letter other than X, Y, Z keeps the axis chosen last
// in the same read.
int scale_effect_axis = 0;

// Float to int the way a C cast truncates, saturating instead of overflowing.
int32_t TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// Words: after the keyword, blanks and '=' are skipped and the value is
// compared case-insensitively with each word over the word's length; the
// first match gives its index, -1 when none matches.
int MatchWord(Line line, int32_t pos, std::initializer_list<std::string_view> words) {
  SkipBlankEq(line, &pos);
  int i = 0;
  for (std::string_view w : words) {
    if (KeywordAt(line, pos, w)) return i;
    ++i;
  }
  return -1;
}

int32_t SkipDigits(Line line, int32_t pos) {
  while (static_cast<size_t>(pos) < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
  return pos;
}

// The first number after the keyword, as text, compared with unit spellings.
int32_t MatchUnit(Line line, int32_t pos, std::initializer_list<std::pair<std::string_view, int32_t>> units) {
  float dummy = 0;
  ParseFirstFloat(line, &pos, &dummy);
  for (const auto& u : units) {
    if (KeywordAt(line, pos, u.first)) return u.second;
  }
  return 0;
}

void ReadThreeDoubles(Line line, int32_t pos, double out[3]) {
  ParseFirstDouble(line, &pos, &out[0]);
  ParseNextDouble(line, &pos, &out[1]);
  ParseNextDouble(line, &pos, &out[2]);
}

void ReadReplace(ControllerDefinition& c, Line line) {
  int32_t q0 = FindFirstOf(line, 7, "\"'");
  if (q0 < 0) return;
  char q = line[q0];
  std::string_view quote(&q, 1);
  int32_t q1 = FindFirstOf(line, q0 + 1, quote);
  if (q1 < 0) return;
  int32_t q2 = FindFirstOf(line, q1 + 1, quote);
  if (q2 < 0) return;
  int32_t q3 = FindFirstOf(line, q2 + 1, quote);
  if (q3 < 0) return;
  if (q1 == q0 + 1) return;  // an empty from text would match everywhere
  if (c.replace_count >= REPLACE_PAIRS_MAX) return;
  ReplacePair& p = c.replace_table[c.replace_count++];
  p.from.assign(line.substr(q0 + 1, q1 - q0 - 1));
  p.to.assign(line.substr(q2 + 1, q3 - q2 - 1));
}

void ReadRadiusOffsetCheck(ControllerDefinition& c, Line line, int32_t pos) {
  SkipBlankEq(line, &pos);
  int32_t end = LineEndIndex(line);
  RadiusOffsetCheck& r = c.radius_offset_check;
  int any = 0;
  while (pos < end) {
    int matched = 1;
    if (KeywordAt(line, pos, "STOP")) {
      r.stop = 1;
    } else if (KeywordAt(line, pos, "LIST")) {
      r.list_mode = 1;
    } else if (KeywordAt(line, pos, "OPEN")) {
      r.list_mode = 2;
    } else if (KeywordAt(line, pos, "PENKI")) {
      r.penki = 1;
    } else {
      matched = 0;
    }
    if (matched) {
      any = 1;
      int32_t plus = FindFirstOf(line, pos, "+");
      if (plus < 0) break;
      pos = plus;
    } else {
      ++pos;
    }
  }
  if (any) r.any_set = 1;
}

void ReadBlockSkip(ControllerDefinition& c, Line line, int32_t pos) {
  float v = 0;
  ParseFirstFloat(line, &pos, &v);
  for (;;) {
    int32_t s = TruncToInt(v);
    if (s >= 0 && s < BLOCK_SKIP_SWITCHES) {
      c.block_skip_switches[s] = 1;
      c.block_skip_any = 1;
    }
    if (FindFirstOf(line, pos, ",") < 0) break;
    ParseNextFloat(line, &pos, &v);
  }
}

void ReadStopCharacters(ControllerDefinition& c, Line line) {
  int32_t eq = FindFirstOf(line, 0, "=");
  if (eq < 0) return;
  int32_t end = LineEndIndex(line);
  int32_t p = eq + 1;
  while (p < end) {
    while (p < end && (line[p] == ' ' || line[p] == '\t' || line[p] == ',')) ++p;
    int32_t s = p;
    while (p < end && line[p] != ' ' && line[p] != '\t' && line[p] != ',') ++p;
    if (p > s && c.stop_string_count < STOP_STRINGS_MAX) {
      std::string_view tok = line.substr(s, p - s);
      c.stop_strings[c.stop_string_count++].assign(tok.substr(0, Cp932SafeCutLength(tok, STOP_STRING_CHARS)));
    }
  }
}

int IsNameLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '('; }

// WAIT M-CODE = 100 wait1.txt, 101: each code, optionally followed by its
// wait-file name; a code without a name waits for "waitfile".
void ReadWaitCodes(ControllerDefinition& c, Line line) {
  int32_t p = 11;
  int32_t end = LineEndIndex(line);
  while (p < end) {
    int32_t num = FindFirstOf(line, p, "0123456789");
    int32_t let = -1;
    for (int32_t i = p; i < end; ++i) {
      if (IsNameLetter(line[i])) {
        let = i;
        break;
      }
    }
    if (num >= end) num = -1;
    if (num < 0 && let < 0) break;
    if (num >= 0 && (let < 0 || num < let)) {
      if (c.wait_m_code_count < WAIT_M_CODES_MAX) {
        c.wait_m_codes[c.wait_m_code_count] = LineAtoi(line, num);
        c.wait_file_names[c.wait_m_code_count] = "waitfile";
        ++c.wait_m_code_count;
      }
      p = SkipDigits(line, num);
      continue;
    }
    // A name for the entry appended last.
    int32_t comma = FindFirstOf(line, let, ",");
    int32_t name_end = (comma >= 0 && comma < end) ? comma : end;
    int32_t e = name_end;
    while (e > let && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
    if (c.wait_m_code_count > 0) {
      std::string_view name = line.substr(let, e - let);
      name = name.substr(0, Cp932SafeCutLength(name, WAIT_FILE_NAME_CHARS));
      // The run creates and deletes this file: only a plain name in the
      // current directory is accepted, otherwise the code does not wait.
      if (IsBareFileName(name)) {
        c.wait_file_names[c.wait_m_code_count - 1].assign(name);
      } else {
        --c.wait_m_code_count;
        c.wait_file_names[c.wait_m_code_count].clear();
        c.wait_m_codes[c.wait_m_code_count] = 0;
      }
    }
    if (comma < 0 || comma >= end) break;
    p = comma + 1;
  }
}

// MEMORY D<n>= g [w], H<n>, F<n>= v (also the bare D, H, F lines).
void ReadOffsetMemory(ControllerDefinition& c, Line line, int32_t pos) {
  char kind = static_cast<char>(line[pos] & ~0x20);
  float idx = 0;
  int32_t cur = pos + 1;
  ParseFirstFloat(line, &cur, &idx);
  int32_t n = TruncToInt(idx);
  if (n < 0 || n >= CTL_OFFSET_TABLE_SIZE) return;
  cur = SkipDigits(line, cur);
  float g = 0;
  ParseFirstFloat(line, &cur, &g);
  if (kind == 'F') {
    c.feed_table[n] = g;
    return;
  }
  float w = 0;
  int32_t sep = FindFirstOf(line, cur, " \t,");
  if (sep >= 0) {
    cur = sep;
    ParseFirstFloat(line, &cur, &w);
  }
  if (kind == 'D') {
    c.tool_radius_offsets[n] = g;
    c.tool_radius_wear[n] = w;
  } else {
    c.tool_length_offsets[n] = g;
    c.tool_length_wear[n] = w;
  }
}

void ReadMemory(ControllerDefinition& c, Line line) {
  int32_t pos = 6;
  SkipBlankEq(line, &pos);
  if (KeywordAt(line, pos, "D") || KeywordAt(line, pos, "H") || KeywordAt(line, pos, "F")) {
    ReadOffsetMemory(c, line, pos);
  } else if (KeywordAt(line, pos, "EXOFS")) {
    ReadThreeDoubles(line, pos + 5, c.work_offsets[0]);
  } else if (KeywordAt(line, pos, "WK")) {
    int32_t cur = pos + 2;
    float idx = 0;
    ParseFirstFloat(line, &cur, &idx);
    int32_t n = TruncToInt(idx);
    if (n < 0 || n >= CTL_WORK_OFFSET_ENTRIES) return;
    ReadThreeDoubles(line, SkipDigits(line, cur), c.work_offsets[n]);
  } else if (KeywordAt(line, pos, "G5")) {
    if (static_cast<size_t>(pos) + 2 >= line.size()) return;
    int d = line[pos + 2] - '0';
    if (d < 4 || d > 9) return;
    ReadThreeDoubles(line, pos + 3, c.work_offsets[d - 3]);
  } else if (KeywordAt(line, pos, "REF-PT")) {
    int32_t cur = pos + 6;
    int k = 1;
    if (static_cast<size_t>(cur) < line.size() && line[cur] >= '1' && line[cur] <= '4') {
      k = line[cur] - '0';
      ++cur;
    }
    c.reference_point_given[k - 1] = 1;
    float* rp = c.reference_points[k - 1];
    ParseFirstFloat(line, &cur, &rp[0]);
    ParseNextFloat(line, &cur, &rp[1]);
    ParseNextFloat(line, &cur, &rp[2]);
  }
}

int IsDigit(Line line, int32_t pos) {
  return static_cast<size_t>(pos) < line.size() && line[pos] >= '0' && line[pos] <= '9';
}

// One line of the file: the keywords in the order they are tested; the first
// that matches acts.
// The D or H table entry that the reader sets from this line (the MEMORY
// form or the bare form), or -1, judged as ReadControllerLine judges it, so
// that the write-back rewrites every line the reader would take.
int32_t OffsetEntryIndex(Line line, char kind) {
  int32_t pos = -1;
  if (KeywordAt(line, 0, "MEMORY")) {
    pos = 6;
    SkipBlankEq(line, &pos);
  } else if (IsDigit(line, 1)) {
    pos = 0;
  }
  if (pos < 0 || !KeywordAt(line, pos, std::string_view(&kind, 1))) return -1;
  float idx = 0;
  int32_t cur = pos + 1;
  ParseFirstFloat(line, &cur, &idx);
  const int32_t n = TruncToInt(idx);
  return n >= 0 && n < CTL_OFFSET_TABLE_SIZE ? n : -1;
}

void ReadControllerLine(ControllerDefinition& c, Line line) {
  auto kw = [&](std::string_view k) { return KeywordAt(line, 0, k); };
  float f = 0;
  int32_t cur = 0;
  if (kw("NAME(MAX20)")) {
    int32_t p = 12;
    SkipBlankEq(line, &p);
    if (static_cast<size_t>(p) > line.size()) p = static_cast<int32_t>(line.size());
    int32_t end = LineEndIndex(line);
    std::string_view name = p < end ? line.substr(p, end - p) : std::string_view();
    c.controller_name.assign(name.substr(0, Cp932SafeCutLength(name, CONTROLLER_NAME_MAX)));
  } else if (kw("REPLACE")) {
    ReadReplace(c, line);
  } else if (kw("NAME COLOR")) {
    float v[6] = {};
    cur = 10;
    ParseFirstFloat(line, &cur, &v[0]);
    for (int i = 1; i < 6; ++i) ParseNextFloat(line, &cur, &v[i]);
    for (int i = 0; i < 3; ++i) {
      c.controller_name_text_rgb[i] = TruncToInt(v[i]);
      c.controller_name_back_rgb[i] = TruncToInt(v[i + 3]);
    }
  } else if (kw("UNIT(SCALE)") || kw("UNIT(DEG)")) {
    int32_t u = MatchUnit(line, kw("UNIT(SCALE)") ? 11 : 9,
                          {{"1/100000", 100000}, {"0.00001", 100000}, {".00001", 100000},
                           {"1/1000", 1000}, {"0.001", 1000}, {".001", 1000}});
    if (u) (kw("UNIT(SCALE)") ? c.scale_unit : c.angle_unit) = u;
  } else if (kw("UNIT") && !(line.size() > 5 && line[5] == '(')) {
    int32_t u = MatchUnit(line, line.size() > 5 ? 5 : static_cast<int32_t>(line.size()),
                          {{"1/10000", 10000}, {"0.0001", 10000}, {".0001", 10000},
                           {"1/1000", 1000}, {"0.001", 1000}, {".001", 1000},
                           {"1/100", 100}, {"0.01", 100}, {".01", 100}});
    if (u) {
      c.unit_scale = u;
      c.min_move_length = u == 10000 ? 0.00005 : 0.0005;
    }
  } else if (kw("DECIMAL POINT")) {
    // NORMAL begins with NO, so it is tested first.
    int w = MatchWord(line, 13, {"NORMAL", "NO", "YES"});
    c.decimal_point_mode = w == 0 ? DECIMAL_POINT_NORMAL : w == 1 ? DECIMAL_POINT_NO
                         : w == 2 ? DECIMAL_POINT_YES : DECIMAL_POINT_OTHER;
  } else if (kw("PRODUCT")) {
    int w = MatchWord(line, 7, {"OSP", "MAZAK", "SIEMENS", "HEIDENHAIN"});
    if (w == 0) {
      c.controller_dialect = DIALECT_OSP;
      c.dialect_osp = 1;
      nc_modal.work_offset_index = 0;
    } else if (w == 2) {
      c.dialect_siemens = 1;
    } else if (w == 3) {
      c.dialect_heidenhain = 1;
      c.controller_dialect = DIALECT_HEIDENHAIN;
    }
  } else if (kw("PRE READ")) {
    int32_t d = FindFirstOf(line, 8, "0123456789");
    if (d >= 0) {
      c.pre_read_depth = LineAtoi(line, d);
    } else if (MatchWord(line, 8, {"NEW"}) == 0) {
      c.pre_read_depth = 10;
    }
  } else if (kw("ONLY G40")) {
    int w = MatchWord(line, 8, {"OFFSET", "RESET"});
    if (w >= 0) c.only_g40_mode = w + 1;
  } else if (kw("INITIAL PLANE")) {
    int w = MatchWord(line, 13, {"XY", "G17", "ZX", "G18", "YZ", "G19"});
    if (w >= 0) {
      c.initial_plane = 17 + w / 2;
      nc_modal.active_plane = c.initial_plane;
    }
  } else if (kw("RETURN LEVEL")) {
    int w = MatchWord(line, 12, {"R", "G99", "INITIAL", "G98"});
    if (w >= 0) c.initial_return_level = w / 2;
  } else if (kw("CHECK F0")) {
    if (MatchWord(line, 8, {"YES"}) == 0) c.check_zero_feed = 1;
  } else if (kw("R-TOLERANCE")) {
    cur = 11;
    ParseFirstFloat(line, &cur, &c.r_tolerance);
  } else if (kw("CODE CHECK")) {
    if (MatchWord(line, 10, {"YES"}) == 0) c.code_check = 1;
  } else if (kw("CHECK CHAR")) {
    int32_t q0 = FindFirstOf(line, 10, "\"");
    int32_t q1 = q0 >= 0 ? FindFirstOf(line, q0 + 1, "\"") : -1;
    if (q1 >= 0) {
      c.allowed_characters.assign(line.substr(q0 + 1, q1 - q0 - 1));
      c.has_allowed_characters = 1;
    }
  } else if (kw("CHECK RADIUS OFFSET")) {
    ReadRadiusOffsetCheck(c, line, 19);
  } else if (kw("CHECK REVERSE ARC")) {
    if (MatchWord(line, 17, {"YES"}) == 0) c.check_reverse_arc = 1;
  } else if (kw("CHECK OVER OFFSET")) {
    // Accepted; nothing depends on it.
  } else if (kw("SMOOTH ANGLE")) {
    cur = 12;
    ParseFirstFloat(line, &cur, &c.smooth_angle);
  } else if (kw("FEEDRATE")) {
    int w = MatchWord(line, 8, {"DIRECT", "INDIRECT", "AUTO1", "AUTO2"});
    if (w >= 0) c.feed_word_mode = w;
  } else if (kw("TOOL OFFSET MEMORY")) {
    cur = 18;
    SkipBlankEq(line, &cur);
    if (static_cast<size_t>(cur) < line.size()) {
      char ch = line[cur];
      if (ch >= 'A' && ch <= 'C') c.offset_memory_type = ch - 'A' + 1;
    }
  } else if (kw("G10MODE")) {
    int w = MatchWord(line, 7, {"FANUC-A", "FANUC-B", "FANUC-C"});
    if (w >= 0) c.offset_memory_type = w + 1;
  } else if (kw("G92MODE")) {
    int w = MatchWord(line, 7, {"NORMAL", "MOVE"});
    if (w >= 0) c.g92_mode = w;
  } else if (kw("G49MODE")) {
    int w = MatchWord(line, 7, {"NORMAL", "KEEP"});
    if (w >= 0) c.g49_mode = w;
  } else if (kw("G00MODE")) {
    // ASYNC1 and ASYNC2 begin with ASYNC, so they are tested first.
    static const int32_t modes[] = {0, 1, 2, 1, 9};
    int w = MatchWord(line, 7, {"LINE", "ASYNC1", "ASYNC2", "ASYNC", "UNKNOWN"});
    if (w >= 0) c.rapid_mode = modes[w];
  } else if (kw("G00PATH")) {
    if (MatchWord(line, 7, {"LINE"}) == 0) c.rapid_path_line = 1;
  } else if (kw("OPTIONAL BLOCK SKIP")) {
    ReadBlockSkip(c, line, 19);
  } else if (kw("STOP CHARACTER")) {
    ReadStopCharacters(c, line);
  } else if (kw("CONCAVE-ARC FEED")) {
    if (MatchWord(line, 16, {"KEEP"}) == 0) c.concave_arc_feed = 0;
  } else if (kw("STOP OPTION")) {
    int w = MatchWord(line, 11, {"NONE", "NORMAL", "M01", "SINGLE", "DEFINE"});
    if (w >= 0) stop_mode = w;
  } else if (kw("WAIT M-CODE")) {
    ReadWaitCodes(c, line);
  } else if (kw("CYCLE(D)")) {
    cur = 8;
    ParseFirstFloat(line, &cur, &f);
    c.g83_clearance = f;
    c.g73_retract = f;
  } else if (kw("G73_D")) {
    cur = 5;
    ParseFirstFloat(line, &cur, &c.g73_retract);
  } else if (kw("G83_D")) {
    cur = 5;
    ParseFirstFloat(line, &cur, &c.g83_clearance);
  } else if (kw("G7") || kw("G8")) {
    if (KeywordAt(line, 3, " CLEARANCE")) {
      int32_t code = LineAtoi(line, 1);
      if (code >= 70 && code <= 89) {
        cur = 13;
        double v = 0;
        ParseFirstDouble(line, &cur, &v);
        c.cycle_clearances[code - 70] = v;
      }
    }
  } else if (kw("CYCLE(L0)")) {
    if (MatchWord(line, 9, {"IGNORE"}) == 0) c.cycle_ignore_l0 = 1;
  } else if (kw("CYCLE(K0)")) {
    if (MatchWord(line, 9, {"IGNORE"}) == 0) c.cycle_ignore_k0 = 1;
  } else if (kw("SCALE EFFECT(")) {
    int32_t p = 13;
    if (static_cast<size_t>(p) < line.size()) {
      char a = static_cast<char>(line[p] & ~0x20);
      if (a >= 'X' && a <= 'Z') scale_effect_axis = a - 'X';
      ++p;
    }
    if (static_cast<size_t>(p) < line.size() && line[p] == ')') ++p;
    if (MatchWord(line, p, {"OFF"}) == 0) c.scale_effect[scale_effect_axis] = 0;
  } else if (kw("SCALE(X)") || kw("SCALE(Y)") || kw("SCALE(Z)")) {
    int a = (line[6] & ~0x20) - 'X';
    cur = 8;
    ParseFirstDouble(line, &cur, &c.scale_factors[a]);
  } else if (kw("ROTATION ANGLE")) {
    cur = 14;
    ParseFirstDouble(line, &cur, &c.rotation_angle);
  } else if (kw("CHAR(X)") || kw("CHAR(Y)") || kw("CHAR(Z)")) {
    int a = (line[5] & ~0x20) - 'X';
    cur = 7;
    SkipBlankEq(line, &cur);
    // A line without a letter leaves the axis as it is.
    if (cur < LineEndIndex(line)) {
      c.axis_letters[a] = line[cur];
      c.axis_display_letters[a] = line[cur];
    }
  } else if (kw("X-CODE") || kw("Y-CODE") || kw("Z-CODE")) {
    int k = (line[0] & ~0x20) - 'X';
    int w = MatchWord(line, 6, {"X", "Y", "Z", "-X", "-Y", "-Z"});
    if (w >= 0) {
      int target = w % 3;
      c.axis_code_negated[k] = w >= 3 ? 1 : 0;
      c.axis_letters[target] = static_cast<char>('X' + k);
      c.arc_centre_letters[target] = static_cast<char>('I' + k);
    }
  } else if (kw("MEMORY")) {
    ReadMemory(c, line);
  } else if (kw("EOR")) {
    int32_t eq = FindFirstOf(line, 3, "=");
    if (eq >= 0) {
      int32_t p = eq + 1;
      while (static_cast<size_t>(p) < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      if (static_cast<size_t>(p) < line.size()) c.eor_char = line[p];
    }
  } else if (kw("D-CODE VALUE")) {
    if (MatchWord(line, 12, {"AUTO"}) == 0) c.d_code_value_auto = 1;
  } else if (kw("H-CODE VALUE")) {
    if (MatchWord(line, 12, {"AUTO"}) == 0) c.h_code_value_auto = 1;
  } else if (kw("RUN TYPE")) {
    if (MatchWord(line, 8, {"MEMORY"}) == 0) {
      c.run_from_memory = 1;
      if (nc_program.subprogram_index.empty()) nc_program.subprogram_index.resize(MAX_SUBPROGRAMS);
    }
  } else if (kw("RIGID TAP")) {
    // Accepted; nothing depends on it.
  } else if ((kw("D") || kw("H") || kw("F")) && IsDigit(line, 1)) {
    ReadOffsetMemory(c, line, 0);
  }
}

void ResetControllerDefinition() {
  static const ControllerDefinition defaults;
  ControllerDefinition& c = controller_definition;
  // These keep their values across reads.
  float r_tolerance = c.r_tolerance;
  float smooth_angle = c.smooth_angle;
  float g73 = c.g73_retract;
  float g83 = c.g83_clearance;
  float ref_points[4][3];
  std::memcpy(ref_points, c.reference_points, sizeof ref_points);
  std::array<float, CTL_OFFSET_TABLE_SIZE> feeds = c.feed_table;
  c = defaults;
  c.r_tolerance = r_tolerance;
  c.smooth_angle = smooth_angle;
  c.g73_retract = g73;
  c.g83_clearance = g83;
  std::memcpy(c.reference_points, ref_points, sizeof ref_points);
  c.feed_table = feeds;
  stop_mode = 0;
  nc_modal.active_plane = 17;
  nc_modal.work_offset_index = 1;
  for (double& v : nc_modal.scale_centre) v = 0.0;
  nc_modal.radius_offset_alarm = 0;
}

// Derived state, also after a failed open, so that a missing file leaves a
// consistent set of defaults.
void FinishControllerRead() {
  ControllerDefinition& c = controller_definition;
  for (int k = 0; k < 3; ++k) {
    c.axis_tab_labels[k][0] = '\t';
    c.axis_tab_labels[k][1] = c.axis_display_letters[k];
    c.axis_tab_labels[k][2] = 0;
  }
  DeriveAxisMapping();
  SelectPlane();
  int32_t e = nc_modal.work_offset_index;
  if (e < 0 || e >= CTL_WORK_OFFSET_ENTRIES) e = 0;
  for (int k = 0; k < 3; ++k) {
    work_offset[k] = c.work_offsets[e][k];
    if (c.controller_dialect == DIALECT_FANUC) work_offset[k] += c.work_offsets[0][k];
  }
}

// ---------------------------------------------------------------------------
// Write-back.

int LineIsMemoryOf(Line line, std::string_view what, int32_t* after) {
  if (!KeywordAt(line, 0, "MEMORY")) return 0;
  int32_t p = 6;
  SkipBlankEq(line, &p);
  if (!KeywordAt(line, p, what)) return 0;
  *after = p + static_cast<int32_t>(what.size());
  return 1;
}

// Replaces the controller file by `text`, keeping the previous bytes as
// "<name>.bak". The controller file is untouched on any failure.
int ReplaceControllerFile(const std::string& os_path, const std::string& old_bytes, const std::string& text,
                          std::string* error) {
  std::string err;
  if (!SafeReplaceFile(os_path + ".bak", old_bytes, &err)) {
    if (error) *error = "cannot write the backup " + os_path + ".bak: " + err;
    return 0;
  }
  if (!SafeReplaceFile(os_path, text, &err)) {
    if (error) *error = "cannot write " + os_path + ": " + err;
    return 0;
  }
  definition_files.definition_file_times[DEF_FILE_CONTROLLER] =
      GetDefinitionFileTime(definition_files.controller_file_path);
  return 1;
}

int LoadControllerForWriteBack(std::string* os_path, std::string* bytes, std::vector<std::string>* lines,
                               std::string* error) {
  *os_path = ResolveExistingPath(definition_files.controller_file_path);
  if (os_path->empty() || !IsReadableRegularFile(*os_path)) {
    if (error) *error = "the controller file " + definition_files.controller_file_path + " is not found";
    return 0;
  }
  std::string err;
  if (!ReadWholeFile(*os_path, bytes, &err, uint64_t{1} << 28)) {
    if (error) *error = err;
    return 0;
  }
  SplitDefinitionLines(*bytes, lines);
  return 1;
}

// The entry line of D (kind 0) or H (kind 1) offset n without its line end;
// "" for an entry the file need not hold (zero).
std::string OffsetLine(int kind, int n) {
  const ControllerDefinition& c = controller_definition;
  float g = kind == 0 ? c.tool_radius_offsets[n] : c.tool_length_offsets[n];
  float w = kind == 0 ? c.tool_radius_wear[n] : c.tool_length_wear[n];
  char letter = kind == 0 ? 'D' : 'H';
  if (c.offset_memory_type == 1) {
    if (g != 0.0f) return FormatC("MEMORY %c%02d= %f", letter, n, g);
  } else if (c.offset_memory_type == 2 || c.offset_memory_type == 3) {
    if (g != 0.0f || w != 0.0f) return FormatC("MEMORY %c%02d= %f,%f", letter, n, g, w);
  }
  return std::string();
}

// One line of the file as stored: its text and its own line end ("\r\n",
// "\n", or "" for a last line without one). Lines the write-back does not
// rewrite go out byte for byte.
struct RawLine {
  std::string_view text;
  std::string_view end;
};

void SplitRawLines(std::string_view bytes, std::vector<RawLine>* lines) {
  lines->clear();
  size_t p = 0;
  while (p < bytes.size()) {
    size_t nl = bytes.find('\n', p);
    size_t stop = nl == std::string_view::npos ? bytes.size() : nl;
    size_t text_end = stop;
    if (nl != std::string_view::npos && text_end > p && bytes[text_end - 1] == '\r') --text_end;
    RawLine line{bytes.substr(p, text_end - p), bytes.substr(text_end, (nl == std::string_view::npos ? stop : nl + 1) - text_end)};
    lines->push_back(line);
    p = nl == std::string_view::npos ? bytes.size() : nl + 1;
  }
}

// The line end the file uses (its first line's), for the lines written anew.
std::string FileLineEnd(const std::vector<RawLine>& lines) {
  for (const RawLine& l : lines)
    if (!l.end.empty()) return std::string(l.end);
  return "\n";
}

// The lines the reader makes of one stored line (a CR before the LF dropped,
// an overlong line in pieces), so the write-back judges a line as it is read.
std::vector<std::string> ReaderPieces(const RawLine& line) {
  std::vector<std::string> pieces;
  std::string whole(line.text);
  whole.append(line.end);
  SplitDefinitionLines(whole, &pieces);
  return pieces;
}

void AppendWrittenLine(std::string* out, const std::string& text, const std::string& end) {
  if (text.empty()) return;
  if (!out->empty() && out->back() != '\n') *out += end;  // the old last line had no end
  *out += text;
  *out += end;
}

int EntryIsZero(int e) {
  const double* v = controller_definition.work_offsets[e];
  return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0;
}

std::string WorkLine(const char* form, int label, int e) {
  const double* v = controller_definition.work_offsets[e];
  return FormatC(form, label, v[0], v[1], v[2]);
}

}  // namespace

void FreeReplaceTable() {
  ControllerDefinition& c = controller_definition;
  for (ReplacePair& p : c.replace_table) {
    std::string().swap(p.from);
    std::string().swap(p.to);
  }
  c.replace_count = 0;
}

int RemoveWaitFile(const std::string& cp932_name) {
  if (!IsBareFileName(cp932_name)) return 0;
  std::string os = ToOsPath(cp932_name);
  struct stat st;
  // Only a regular file is removed (never a directory, device or link target).
  if (::lstat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return ::unlink(os.c_str()) == 0 ? 1 : 0;
}

void ReadControllerDefinition() {
  FreeReplaceTable();
  // The run type may change, so the program held in memory goes.
  UnloadNcProgram();
  ResetControllerDefinition();
  scale_effect_axis = 0;

  definition_files.definition_file_times[DEF_FILE_CONTROLLER] =
      GetDefinitionFileTime(definition_files.controller_file_path);
  std::vector<std::string> lines;
  if (!ReadDefinitionLines(definition_files.controller_file_path, &lines)) {
    definition_files.definition_file_state[DEF_FILE_CONTROLLER] = DEF_MISSING;
    FinishControllerRead();
    return;
  }
  definition_files.definition_file_state[DEF_FILE_CONTROLLER] = DEF_WATCHED;
  for (const std::string& line : lines) ReadControllerLine(controller_definition, line);

  // A wait file left over from an earlier run would release the wait at once.
  const ControllerDefinition& c = controller_definition;
  for (int i = 0; i < c.wait_m_code_count; ++i) RemoveWaitFile(c.wait_file_names[i]);
  FinishControllerRead();
}

int SaveToolOffsetsToCtl(int kind, std::string* error) {
  if (kind != 0 && kind != 1) return 0;
  std::string os_path, bytes;
  std::vector<std::string> unused;
  if (!LoadControllerForWriteBack(&os_path, &bytes, &unused, error)) return 0;
  std::vector<RawLine> lines;
  SplitRawLines(bytes, &lines);
  const std::string end = FileLineEnd(lines);
  std::vector<uint8_t> seen(CTL_OFFSET_TABLE_SIZE, 0);
  std::string out;
  out.reserve(bytes.size() + 4096);
  const char letter = kind == 0 ? 'D' : 'H';
  for (const RawLine& line : lines) {
    // Every line the reader takes for an entry is rewritten, bare forms
    // included, so that the file reads back as the table: the entry's first
    // line carries the value (or goes when the entry is zero, which is what
    // the reader gives without a line), later ones go.
    bool rewritten = false;
    for (const std::string& piece : ReaderPieces(line)) {
      const int32_t n = OffsetEntryIndex(piece, letter);
      if (n < 0) continue;
      rewritten = true;
      if (!seen[n]) AppendWrittenLine(&out, OffsetLine(kind, n), end);
      seen[n] = 1;
    }
    if (rewritten) continue;
    out.append(line.text);
    out.append(line.end);
  }
  for (int n = 1; n < CTL_OFFSET_TABLE_SIZE; ++n) {
    if (!seen[n]) AppendWrittenLine(&out, OffsetLine(kind, n), end);
  }
  return ReplaceControllerFile(os_path, bytes, out, error);
}

int SaveWorkCoordsToCtl(std::string* error) {
  std::string os_path, bytes;
  std::vector<std::string> unused;
  if (!LoadControllerForWriteBack(&os_path, &bytes, &unused, error)) return 0;
  std::vector<RawLine> lines;
  SplitRawLines(bytes, &lines);
  const std::string end = FileLineEnd(lines);
  std::vector<uint8_t> seen(CTL_WORK_OFFSET_ENTRIES, 0);
  std::string out;
  out.reserve(bytes.size() + 4096);
  auto entry_line = [](const char* form, int label, int e) {
    return EntryIsZero(e) ? std::string() : WorkLine(form, label, e);
  };
  for (const RawLine& raw : lines) {
    bool rewritten = false;
    for (const std::string& piece : ReaderPieces(raw)) {
      const std::string_view line = piece;
      int32_t after = 0;
      int e = -1;
      std::string text;
      if (LineIsMemoryOf(line, "WK", &after)) {
        float idx = 0;
        ParseFirstFloat(line, &after, &idx);
        int32_t n = TruncToInt(idx);
        // Entry 0 (the external offset) is never written back.
        if (n >= 1 && n < CTL_WORK_OFFSET_ENTRIES) {
          e = n;
          text = entry_line("MEMORY WK%d= (%f,%f,%f)", n, n);
        }
      } else if (LineIsMemoryOf(line, "G5", &after)) {
        int d = static_cast<size_t>(after) < line.size() ? line[after] - '0' : -1;
        if (d >= 4 && d <= 9) {
          e = d - 3;
          text = entry_line("MEMORY G5%d= (%f,%f,%f)", d, d - 3);
        }
      }
      if (e < 0) continue;
      rewritten = true;
      if (!seen[e]) AppendWrittenLine(&out, text, end);
      seen[e] = 1;
    }
    if (rewritten) continue;
    out.append(raw.text);
    out.append(raw.end);
  }
  for (int e = 1; e < CTL_WORK_OFFSET_ENTRIES; ++e) {
    if (seen[e] || EntryIsZero(e)) continue;
    if (controller_definition.controller_dialect == DIALECT_FANUC && e <= 6) {
      AppendWrittenLine(&out, WorkLine("MEMORY G5%d= (%f,%f,%f)", e + 3, e), end);
    } else {
      AppendWrittenLine(&out, WorkLine("MEMORY WK%d= (%f,%f,%f)", e, e), end);
    }
  }
  return ReplaceControllerFile(os_path, bytes, out, error);
}
