// The verification report. See verify_report.h.
#include "nc/verify_report.h"

#include <algorithm>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "common/files.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "nc/program_check.h"
#include "nc/result_files.h"
#include "platform/message_box.h"
#include "platform/shell_helpers.h"
#include "workpiece/work_grid.h"

namespace {

// Builds the verification report and writes it as one result file. WriteVerifyReport settles
// suffix and path, opens the file, then passes the template's lines through ExpandTemplateLine, or
// uses WriteFixedReport when ReadTemplate finds no template. For a '$', MatchVariable searches
// kVariables, and WriteVariable appends the value and says how far to move on. The figures come
// from shared globals such as check_results and nc_modal, so the check pass must have filled them
// first. Expansion has side effects: $GCODEW clears flags and $VOLUME starts a computation, so the
// order of variables in the template matters.
constexpr size_t kSuffixMax = 9;
constexpr const char* kTemplateName = "verify_form.def";

// Selects the case in WriteVariable. The numeric order carries no meaning; names that differ only
// in the axis letter share one id and are told apart by Variable::axis.
enum VarId : int32_t {
  V_DCODE, V_HCODE, V_TCODE, V_GCODEW, V_GCODE, V_MCODE, V_NC, V_TTL, V_CTL, V_MTL,
  V_LENR, V_LENF, V_LEN1, V_LEN2, V_LEN, V_EP_INFO, V_EP_SUMMERY,
  V_TIMER, V_TIMEF, V_TIME1, V_TIME2, V_TIME, V_TIMR, V_TIMF, V_TIM1, V_TIM2, V_TIM,
  V_MAX2E, V_MAX2, V_MAXE, V_MAX,  // X, Y, Z by the axis field
  V_MAXS,
  V_MIN2E, V_MIN2, V_MINE, V_MIN,
  V_MAXF2, V_MAXF, V_MINF, V_RAPIDFEEDRATE, V_RAPIDF, V_SIZE, V_LINES, V_EXOFS, V_G5, V_WK, V_VOLUME,
};

// MatchVariable compares the name as a prefix of the text at the '$', so a name that begins with
// another name must stand before it in the table: with $LEN ahead of $LENR, the R would stay
// behind as plain text.
struct Variable {
  const char* name;
  int32_t id;
  // Index into the per-axis arrays, 0 to 2; 0 also where the variable has no axis.
  int32_t axis;
  // Characters of the template line consumed, the '$' included. It can exceed the name's length:
  // $EXOFS has 6 characters but consumes 8, so the two characters after it do not reach the
  // report.
  int32_t advance;
};

// The order decides: the first name that matches is taken.
const Variable kVariables[] = {
    {"$DCODE", V_DCODE, 0, 6}, {"$HCODE", V_HCODE, 0, 6}, {"$TCODE", V_TCODE, 0, 6},
    {"$GCODEW", V_GCODEW, 0, 7}, {"$GCODE", V_GCODE, 0, 6}, {"$MCODE", V_MCODE, 0, 6},
    {"$NC", V_NC, 0, 3}, {"$TTL", V_TTL, 0, 4}, {"$CTL", V_CTL, 0, 4}, {"$MTL", V_MTL, 0, 4},
    {"$LENR", V_LENR, 0, 5}, {"$LENF", V_LENF, 0, 5}, {"$LEN1", V_LEN1, 0, 5}, {"$LEN2", V_LEN2, 0, 5},
    {"$LEN", V_LEN, 0, 4}, {"$EP_INFO", V_EP_INFO, 0, 8}, {"$EP_SUMMERY", V_EP_SUMMERY, 0, 11},
    {"$TIMER", V_TIMER, 0, 6}, {"$TIMEF", V_TIMEF, 0, 6}, {"$TIME1", V_TIME1, 0, 6}, {"$TIME2", V_TIME2, 0, 6},
    {"$TIME", V_TIME, 0, 5}, {"$TIMR", V_TIMR, 0, 5}, {"$TIMF", V_TIMF, 0, 5}, {"$TIM1", V_TIM1, 0, 5},
    {"$TIM2", V_TIM2, 0, 5}, {"$TIM", V_TIM, 0, 4},
    {"$MAXX2E", V_MAX2E, 0, 7}, {"$MAXX2", V_MAX2, 0, 6}, {"$MAXXE", V_MAXE, 0, 6}, {"$MAXX", V_MAX, 0, 5},
    {"$MAXY2E", V_MAX2E, 1, 7}, {"$MAXY2", V_MAX2, 1, 6}, {"$MAXYE", V_MAXE, 1, 6}, {"$MAXY", V_MAX, 1, 5},
    {"$MAXZ2E", V_MAX2E, 2, 7}, {"$MAXZ2", V_MAX2, 2, 6}, {"$MAXZE", V_MAXE, 2, 6}, {"$MAXZ", V_MAX, 2, 5},
    {"$MAXS", V_MAXS, 0, 5},
    {"$MINX2E", V_MIN2E, 0, 7}, {"$MINX2", V_MIN2, 0, 6}, {"$MINXE", V_MINE, 0, 6}, {"$MINX", V_MIN, 0, 5},
    {"$MINY2E", V_MIN2E, 1, 7}, {"$MINY2", V_MIN2, 1, 6}, {"$MINYE", V_MINE, 1, 6}, {"$MINY", V_MIN, 1, 5},
    {"$MINZ2E", V_MIN2E, 2, 7}, {"$MINZ2", V_MIN2, 2, 6}, {"$MINZE", V_MINE, 2, 6}, {"$MINZ", V_MIN, 2, 5},
    {"$MAXF2", V_MAXF2, 0, 6}, {"$MAXF", V_MAXF, 0, 5}, {"$MINF", V_MINF, 0, 5},
    {"$RAPIDFEEDRATE", V_RAPIDFEEDRATE, 0, 14},
    {"$RAPIDFX", V_RAPIDF, 0, 8}, {"$RAPIDFY", V_RAPIDF, 1, 8}, {"$RAPIDFZ", V_RAPIDF, 2, 8},
    {"$SIZE", V_SIZE, 0, 5}, {"$LINES", V_LINES, 0, 6}, {"$EXOFS", V_EXOFS, 0, 8},
    {"$G5", V_G5, 0, 5}, {"$WK", V_WK, 0, 5}, {"$VOLUME", V_VOLUME, 0, 7},
};

// Whole numbers of the report: (n) rounds, (t) truncates; both saturate so
// that no value overflows its field's integer.
long long Saturate(double v) {
  // Only NaN differs from itself. It becomes 0, since converting it to an integer is undefined.
  if (!(v == v)) return 0;
  // The caps lie just inside the long long range of about 9.223e18, because converting a value
  // beyond that range is undefined. Infinities end at the caps too.
  if (v >= 9.2e18) return 9200000000000000000LL;
  if (v <= -9.2e18) return -9200000000000000000LL;
  return static_cast<long long>(v);
}
// Adds a half and cuts the fraction: 2.4 gives 2 and 2.5 gives 3. This is rounding to the nearest
// number for values from zero up.
long long Rounded(double v) { return Saturate(v + 0.5); }
// Cuts toward zero, so a maximum of 1999.9 is reported as 1999.
long long Truncated(double v) { return Saturate(v); }
// The totals add two rounded terms: the sum saturates at the same cap.
long long RoundedSum(double a, double b) {
  constexpr long long kCap = 9200000000000000000LL;
  long long sum = 0;
  // Overflow needs two terms of the same sign, so the sign of a alone picks the cap. Two terms at
  // 9.2e18 take this path.
  if (__builtin_add_overflow(Rounded(a), Rounded(b), &sum)) return a > 0 ? kCap : -kCap;
  // A sum can pass the cap without overflowing, for instance 9.2e18 + 1e16, and is brought back
  // here.
  return std::clamp(sum, -kCap, kCap);
}

// Seven is a minimum width: shorter numbers are padded on the left, longer ones push the rest of
// the line to the right.
std::string Int7(long long v) { return FormatC("%7lld", v); }

// Entry 0 of work_offsets is the external offset; the $MAX and $MIN variables ending in E subtract
// it from the extremes.
double External(int axis) { return controller_definition.work_offsets[0][axis]; }

std::string OffsetTriple(const double* v) { return FormatC("(%9.3f,%9.3f,%9.3f)", v[0], v[1], v[2]); }

// The digits that follow position `at`: their value and count.
int ReadNumber(std::string_view line, size_t at, long long* value) {
  int digits = 0;
  long long v = 0;
  while (at + digits < line.size() && line[at + digits] >= '0' && line[at + digits] <= '9') {
    // Growth stops once v has ten digits, so it stays below 1e10 however long the run is. The
    // digits go on being counted so that the caller can skip the whole run.
    if (v < 1000000000LL) v = v * 10 + (line[at + digits] - '0');
    ++digits;
  }
  *value = v;
  return digits;
}

std::string NcFileSize() {
  struct stat st {};
  const std::string os_path = OsPathForName(nc_program.nc_file_path);
  // A file that cannot be measured is written as 0 in the same form.
  if (::stat(os_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FormatC("%9u", 0u);
  const unsigned long long size = static_cast<unsigned long long>(st.st_size);
  // Sizes below 4 GiB are padded to nine places; larger ones need the wider type and are printed
  // without padding.
  if (size < (1ULL << 32)) return FormatC("%9u", static_cast<unsigned>(size));
  return FormatC("%llu", size);
}

void WriteToolUses(std::string* out, bool summary) {
  const CheckResults& r = check_results;
  // The sequence is indexed from 0, but the lengths and times of the same use sit one higher: use
  // 1 reads tool_use_sequence[0] and tool_use_time[1]. The second condition ends the list at
  // MAX_TOOL_USES even when the count is larger.
  for (int32_t i = 1; i <= r.tool_use_count && i <= MAX_TOOL_USES; ++i) {
    const int32_t t = r.tool_use_sequence[i - 1];
    *out += t < 100 ? FormatC("%3d | T%02d  |", i, t) : FormatC("%3d | T%3d |", i, t);
    if (summary) *out += FormatC(" %8lld | %8lld |", Rounded(r.tool_use_cut_length[i]), Rounded(r.tool_use_length[i]));
    WriteHms(out, Rounded(r.tool_use_time[i]));
    *out += "\n";
  }
}

// Writes the variable; returns the advance (which may depend on the text).
int32_t WriteVariable(std::string* out, const Variable& v, std::string_view line, size_t at) {
  const CheckResults& r = check_results;
  NcModalState& m = nc_modal;
  const int a = v.axis;
  switch (v.id) {
    // For the code lists the size of the flag array goes along with the range, as the two are set
    // independently.
    case V_DCODE: WriteCodeList(out, 1, 999, r.d_code_used, sizeof r.d_code_used); break;
    case V_HCODE: WriteCodeList(out, 1, 999, r.h_code_used, sizeof r.h_code_used); break;
    case V_TCODE: WriteCodeList(out, 1, tool_table_capacity, tool_used_flags.data(), tool_used_flags.size()); break;
    case V_GCODEW:
      WriteCodeList(out, 54, 59, m.g_code_used, sizeof m.g_code_used);
      // The offsets just listed are removed from the shared flags, so a $GCODE further on does not
      // list G54 to G59 again. A $GCODE placed earlier in the template still shows them.
      for (int g = 54; g <= 59; ++g) m.g_code_used[g] = 0;
      break;
    case V_GCODE: WriteCodeList(out, 0, 199, m.g_code_used, sizeof m.g_code_used); break;
    case V_MCODE: WriteCodeList(out, 0, 199, m.m_code_used, sizeof m.m_code_used); break;
    case V_NC: *out += nc_program.nc_file_path; break;
    case V_TTL: *out += definition_files.tool_file_path; break;
    case V_CTL: *out += definition_files.controller_file_path; break;
    case V_MTL: *out += definition_files.machine_file_path; break;
    case V_LENR: *out += Int7(Rounded(r.length_noncutting)); break;
    case V_LENF: *out += Int7(Rounded(r.length_cutting)); break;
    case V_LEN1: *out += Int7(Rounded(r.length_rapid_moves)); break;
    case V_LEN2: *out += Int7(Rounded(r.length_feed_moves)); break;
    // Each term is rounded before the addition, so the total equals the sum of the printed $LEN1
    // and $LEN2: 10.5 and 20.5 give 11 + 21 = 32, not 31. $TIME and $TIM do the same.
    case V_LEN: *out += Int7(RoundedSum(r.length_feed_moves, r.length_rapid_moves)); break;
    case V_EP_INFO: WriteToolUses(out, false); break;
    case V_EP_SUMMERY: WriteToolUses(out, true); break;
    case V_TIMER: *out += Int7(Rounded(r.time_noncutting)); break;
    case V_TIMEF: *out += Int7(Rounded(r.time_cutting)); break;
    case V_TIME1: *out += Int7(Rounded(r.time_rapid_moves)); break;
    case V_TIME2: *out += Int7(Rounded(r.time_feed_moves)); break;
    case V_TIME: *out += Int7(RoundedSum(r.time_feed_moves, r.time_rapid_moves)); break;
    case V_TIMR: WriteHms(out, Rounded(r.time_noncutting)); break;
    case V_TIMF: WriteHms(out, Rounded(r.time_cutting)); break;
    case V_TIM1: WriteHms(out, Rounded(r.time_rapid_moves)); break;
    case V_TIM2: WriteHms(out, Rounded(r.time_feed_moves)); break;
    case V_TIM: WriteHms(out, RoundedSum(r.time_feed_moves, r.time_rapid_moves)); break;
    case V_MAX2E: *out += FormatC("%9.3f", r.check_max_cut[a] - External(a)); break;
    case V_MAX2: *out += FormatC("%9.3f", r.check_max_cut[a]); break;
    case V_MAXE: *out += FormatC("%9.3f", r.check_max_all[a] - External(a)); break;
    case V_MAX: *out += FormatC("%9.3f", r.check_max_all[a]); break;
    case V_MAXS: *out += FormatC("%8lld", Truncated(r.spindle_max)); break;
    case V_MIN2E: *out += FormatC("%9.3f", r.check_min_cut[a] - External(a)); break;
    case V_MIN2: *out += FormatC("%9.3f", r.check_min_cut[a]); break;
    case V_MINE: *out += FormatC("%9.3f", r.check_min_all[a] - External(a)); break;
    case V_MIN: *out += FormatC("%9.3f", r.check_min_all[a]); break;
    case V_MAXF2: *out += Int7(Truncated(r.cut_feed_max)); break;
    case V_MAXF: *out += Int7(Truncated(r.feed_max)); break;
    case V_MINF: *out += Int7(Truncated(r.feed_min)); break;
    // Exactly 999999999.0 is written as NO, without the padding that numbers get.
    case V_RAPIDFEEDRATE:
      *out += settings.rapid_feedrate == 999999999.0 ? std::string("NO") : Int7(Truncated(settings.rapid_feedrate));
      break;
    // The axis is added to MP_RAPID_X, so the Y and Z parameters must follow it directly in that
    // order.
    case V_RAPIDF:
      *out += Int7(Truncated(machine_definition.machine_params[MP_RAPID_X + a]));
      break;
    case V_SIZE: *out += NcFileSize(); break;
    case V_LINES: *out += FormatC("%8d", r.check_line_count); break;
    case V_EXOFS: *out += OffsetTriple(controller_definition.work_offsets[0]); break;
    // The name ends at the 5, so the number read is the rest of the code: $G54 gives 4 and entry
    // 1, $G59 gives 9 and entry 6. Other numbers write nothing, yet the fixed advance is still
    // consumed.
    case V_G5: {
      long long n = 0;
      if (ReadNumber(line, at + 3, &n) > 0 && n - 3 >= 1 && n - 3 <= 6)
        *out += OffsetTriple(controller_definition.work_offsets[n - 3]);
      break;
    }
    case V_WK: {
      long long n = 0;
      // The number is the entry itself, with 0 for the external offset. $WK12 consumes 3 + 2 = 5
      // characters and $WK123 consumes 6, while $WK7 keeps the table's 5, one more than its own
      // length.
      const int digits = ReadNumber(line, at + 3, &n);
      // A missing number or an entry beyond the table writes nothing. No lower limit is needed,
      // since a minus sign is not read as a digit.
      if (digits > 0 && n <= CTL_WORK_OFFSET_ENTRIES - 1) *out += OffsetTriple(controller_definition.work_offsets[n]);
      // Every digit of the number is consumed; short forms keep their advance.
      return 3 + digits > v.advance ? 3 + digits : v.advance;
    }
    case V_VOLUME:
      // This call must come first because it sets the global printed next. It runs again at each
      // $VOLUME in the template.
      ComputeVolumeDifference();
      *out += FormatC("%.3f", volume_difference);
      break;
    default: break;
  }
  return v.advance;
}

const Variable* MatchVariable(std::string_view rest) {
  for (const Variable& v : kVariables) {
    // Outside the FANUC dialect $GCODEW falls through to the $GCODE entry: the full list is
    // written, no flags are cleared and the W stays in the line as text.
    if (v.id == V_GCODEW && controller_definition.controller_dialect != DIALECT_FANUC) continue;
    if (StartsWithIgnoreCaseAscii(rest, v.name)) return &v;
  }
  return nullptr;
}

void WriteFixedReport(std::string* out) {
  const CheckResults& r = check_results;
  // X, Y and Z are looked up through this axis mapping, whereas the template variables index the
  // same arrays with 0, 1 and 2 directly.
  const int32_t* ax = nc_modal.grid_axis_index;
  *out += FormatC(PickText(TextPair{"<<< \"%s\" Cutting Information >>>\n", "<<< \"%s\" の加工情報出力 >>>\n"}),
                  nc_program.nc_file_path.c_str());
  *out += PickText(TextPair{"※:\"verify_form.def\" is not found.\n",
                            "※:\"verify_form.def\"が見つかりません。一部適当に出力しておきます。\n"});
  *out += FormatC(PickText(TextPair{"Length of Rapid Path:%7lld\n", "早送り長さ:%7lld\n"}), Rounded(r.length_rapid_moves));
  *out += FormatC(PickText(TextPair{"Length of Feed Path:%7lld\n", "切削送り長さ:%7lld\n"}), Rounded(r.length_feed_moves));
  *out += FormatC(PickText(TextPair{"Time:%7lld\n", "全加工時間:%7lld\n"}),
                  RoundedSum(r.time_feed_moves, r.time_rapid_moves));
  *out += FormatC(PickText(TextPair{"Maximum X:%9.3f ,Y:%9.3f ,Z:%9.3f\n", "最大 X:%9.3f ,Y:%9.3f ,Z:%9.3f\n"}),
                  r.check_max_all[ax[0]], r.check_max_all[ax[1]], r.check_max_all[ax[2]]);
  *out += FormatC(PickText(TextPair{"Minimum X:%9.3f ,Y:%9.3f ,Z:%9.3f\n", "最小 X:%9.3f ,Y:%9.3f ,Z:%9.3f\n"}),
                  r.check_min_all[ax[0]], r.check_min_all[ax[1]], r.check_min_all[ax[2]]);
}

// The template from the current folder, else beside the program.
int ReadTemplate(std::string* text) {
  // A template here that cannot be read does not end the search; the program folder is tried next.
  const std::string here = ResolveExistingPath(kTemplateName);
  if (!here.empty() && IsReadableRegularFile(here) && ReadWholeFile(here, text)) return 1;
  const std::string there = ResolveExistingPath(settings.program_dir + kTemplateName);
  return !there.empty() && IsReadableRegularFile(there) && ReadWholeFile(there, text) ? 1 : 0;
}

}  // namespace

void WriteCodeList(std::string* out, int32_t from, int32_t to, const uint8_t* flags, size_t count) {
  *out += FormatCodeList(from, to, flags, count);
}

void WriteHms(std::string* out, long long seconds) {
  // Negative remainders would spoil the two-digit fields, so a negative time is shown as 00:00:00.
  if (seconds < 0) seconds = 0;
  // For 3725 seconds this gives 1, 2 and 5, written as 01:02:05 after a leading blank.
  const long long h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
  *out += h < 100 ? FormatC(" %02lld:%02lld:%02lld", h, m, s) : FormatC(" %lld:%02lld:%02lld", h, m, s);
}

std::string UsableVerifySuffix(std::string_view suffix) {
  if (suffix.empty() || suffix.size() > kSuffixMax) return "";
  // The explicit ASCII ranges shut out dots, separators, blanks and the lead bytes of Japanese
  // text whatever the locale is. One bad character rejects the whole suffix; nothing is trimmed.
  for (char c : suffix)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return "";
  return std::string(suffix);
}

std::string VerifyReportPath(const std::string& suffix) {
  // The name does not depend on the NC program here: suffix txt gives verify.txt in verify_dir,
  // whichever program was checked.
  if (settings.verify_naming == 1) return JoinPath(settings.verify_dir, "verify." + suffix);
  return ReplaceExtensionForResult(nc_program.nc_file_path, "_verify." + suffix);
}

std::string ExpandTemplateLine(std::string_view line) {
  std::string out;
  size_t p = 0;
  const size_t n = line.size();
  while (p < n) {
    const size_t dollar = line.find('$', p);
    if (dollar == std::string_view::npos) {
      out.append(line.substr(p));
      break;
    }
    out.append(line.substr(p, dollar - p));
    const Variable* v = MatchVariable(line.substr(dollar));
    // An unknown variable loses its '$' and the character after it: $5.00 leaves .00 and $$ leaves
    // nothing. Both branches move at least two characters, so the loop ends; p may pass the end of
    // the line, which the loop condition catches.
    p = dollar + static_cast<size_t>(v ? WriteVariable(&out, *v, line, dollar) : 2);
  }
  out += "\n";
  return out;
}

int WriteVerifyReport(WindowId window, int32_t no_open) {
  (void)window;
  // The suffix decides what the desktop opens the report with: only a bare
  // extension is taken.
  std::string suffix = settings.verify_suffix.empty() ? std::string("txt") : UsableVerifySuffix(settings.verify_suffix);
  // Only a filled-in setting that failed the test gets here; an empty one has already become txt
  // without a message.
  if (suffix.empty()) {
    ShowMessageText(settings.verify_suffix,
                    PickText(TextPair{"The report suffix is not usable; txt is used.",
                                      "帳票の拡張子が使えません。txtを使います。"}),
                    BOX_OK | BOX_ICON_WARNING | BOX_TOPMOST);
    suffix = "txt";
  }
  const std::string path = VerifyReportPath(suffix);
  ResultFile file;
  // Opened before any text is built, so after a failure no template is expanded and the shared
  // flags stay as they were.
  if (!OpenResultFile(&file, settings.verify_append, path, 1)) return 0;
  std::string text, out;
  // A template that is read but holds no text still counts as found: the result is an empty
  // report, not the fixed one.
  if (ReadTemplate(&text)) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // The last line may lack its newline and then ends with the text. A text that does end in a
      // newline yields no extra empty line.
      const bool last = end == std::string::npos;
      if (last) end = text.size();
      std::string_view line(text.data() + start, end - start);
      // Drops the carriage return of a CRLF line end, which would otherwise stay in front of the
      // newline added by ExpandTemplateLine.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      out += ExpandTemplateLine(line);
      start = last ? end : end + 1;
    }
  } else {
    WriteFixedReport(&out);
  }
  WriteResultText(&file, out);
  // Success is decided by the close, not by the write before it, so closing must come before the
  // report is handed to the desktop.
  if (!CloseResultFile(&file)) {
    ShowMessageText(PickText(TextPair{"Write protect", "書き込み保護されています"}), path, BOX_OK | BOX_TOPMOST);
    return 0;
  }
  if (MayOpenResultFile(RESULT_REPORT, no_open)) OpenResultWithDesktop(path);
  return 1;
}
