// The command-line scan and its validation. The text is scanned left to
// right; blanks and tabs separate tokens; a token starting with '-' (or '/',
// when it is not a path) is an option, anything else a file argument that is
// classified by its ending.
#include "app/command_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/file_commands.h"
#include "app/run_log.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "platform/shell_helpers.h"
#include "workpiece/load_rotation.h"

// Turns the program's arguments into fields of command_line, settings, file_commands and
// nc_program; the commands themselves are sent later by RunBatchJob. ParseCommandLine joins the
// arguments into one CP932 text, and ParseCommandLineText moves a single Scan cursor over it,
// handing it to ScanOption or ClassifyFileArgument, which leave it behind what they used. An
// option function that returns 0 ends the scan with command_line_error set, and
// ValidateCommandLine is then skipped. Otherwise validation settles which fields may stand
// together and sets job_pending, which ArmBatchJobTimer waits for. Plug-ins have to be loaded
// first, because the hooks decide which endings and modifier names count.
int32_t batch_run_aborted = 0;
// Set by ReportBatchFailure and read by BatchExitStatus, which tests batch_run_aborted first, so
// an aborted run outranks a failed job.
int32_t batch_job_failed = 0;
int32_t batch_job_running = 0;
// RunBatchOperation reads this after its command; nonzero ends the job before the output is saved.
int32_t last_operation_cancelled = 0;
// Empty means no error. The text is CP932, since it quotes the option as scanned, so it has to be
// converted before it goes to stderr.
std::string command_line_error;
// Each hook may be null and is tested before its call; without one the scan acts as if no plug-in
// of that kind were loaded.
CommandLineHooks command_line_hooks;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Folds a to z only, whatever the locale, so bytes of CP932 characters outside that range pass
// unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The scan's cursor over the command text.
struct Scan {
  // A view that owns nothing: the caller's text must outlive the Scan and every option view cut
  // from it. In ParseCommandLine the joined temporary lives until the parse returns.
  std::string_view text;
  size_t p = 0;
  bool AtEnd() const { return p >= text.size(); }
  // Past the end this yields '\0', which is no blank, digit or letter, so callers can test the
  // next character without asking AtEnd first.
  char Peek(size_t ahead = 0) const { return p + ahead < text.size() ? text[p + ahead] : '\0'; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text[p])) ++p;
  }
  // Knows nothing of quotes: a quoted name with a blank inside ends at that blank here.
  // TakeFileToken finds the closing quote itself.
  size_t TokenEnd(size_t from) const {
    size_t e = from;
    while (e < text.size() && !IsBlank(text[e])) ++e;
    return e;
  }
};

// Sets the error once (the first malformed option is the one reported).
int Malformed(std::string_view option, const char* what) {
  // Returns 0 so that a scan function can report and fail in one return statement.
  if (command_line_error.empty())
    command_line_error = "option " + std::string(option) + ": " + what;
  return 0;
}

// For input that is skipped: command_line_error stays untouched, so the scan goes on and the job
// can still start.
void Warn(std::string_view token, const char* what) {
  std::fprintf(stderr, "kiruta: %s: %s\n", Cp932ToUtf8(token).c_str(), what);
}

// One file token at the cursor: quoted (to the closing quote, which must
// exist) or up to the next blank, or up to one of `stops`. The cursor ends
// after the token. 0 for an unclosed quote or no token.
int TakeFileToken(Scan* s, std::string* out, std::string_view stops = {}) {
  s->SkipBlanks();
  if (s->AtEnd()) return 0;
  if (s->Peek() == '"') {
    size_t close = s->text.find('"', s->p + 1);
    // The cursor stays on the opening quote, which lets ParseCommandLineText name the token in its
    // message.
    if (close == std::string_view::npos) return 0;
    *out = std::string(s->text.substr(s->p + 1, close - s->p - 1));
    s->p = close + 1;
    return out->empty() ? 0 : 1;
  }
  // `stops` ends unquoted names only; between quotes a comma belongs to the name.
  size_t e = s->p;
  while (e < s->text.size() && !IsBlank(s->text[e]) && stops.find(s->text[e]) == std::string_view::npos) ++e;
  *out = std::string(s->text.substr(s->p, e - s->p));
  s->p = e;
  return out->empty() ? 0 : 1;
}

int MatchesLoaderSuffix(std::string_view name) {
  return command_line_hooks.matches_loader_suffix && command_line_hooks.matches_loader_suffix(name);
}

bool IsWorkpieceName(std::string_view name) {
  return EndsWithIgnoreCaseAscii(name, ".DMF") || EndsWithIgnoreCaseAscii(name, ".DMFZ") || EndsWithIgnoreCaseAscii(name, ".STL") || MatchesLoaderSuffix(name);
}

void AppendUnlessEndsWith(std::string* name, const char* suffix) {
  if (!EndsWithIgnoreCaseAscii(*name, suffix)) *name += suffix;
}

// A parenthesised number list at the cursor ('(' there): `count` numbers,
// the first from the first digit, '-' or '.' on, each further one after the
// next ','. The cursor ends after ')'. 0 when the list is unclosed or holds
// fewer numbers.
int TakeNumberList(Scan* s, double* values, int count) {
  if (s->Peek() != '(') return 0;
  size_t close = s->text.find(')', s->p);
  if (close == std::string_view::npos) return 0;
  std::string_view inside = s->text.substr(s->p + 1, close - s->p - 1);
  // From here on the cursor is behind ')' even if a number turns out bad. The ')' is searched
  // across blanks, so "(1 ,2 ,3)" is one list.
  s->p = close + 1;
  size_t q = 0;
  for (int k = 0; k < count; ++k) {
    // Anything before the first number is skipped, and so is anything between a number and the
    // next comma: "(x10mm,20)" gives 10 and 20. Numbers beyond `count` are not looked at.
    if (k == 0) {
      while (q < inside.size() && !IsDigit(inside[q]) && inside[q] != '-' && inside[q] != '.' && inside[q] != '+') ++q;
    } else {
      size_t comma = inside.find(',', q);
      if (comma == std::string_view::npos) return 0;
      q = comma + 1;
    }
    size_t used = 0;
    // `used` counts from q, not from the start of the list. Infinities and NaN are refused here,
    // so callers need only check ranges.
    if (!ParseDouble(inside.substr(q), &values[k], &used) || !std::isfinite(values[k])) return 0;
    q += used;
  }
  return 1;
}

// A number after optional blanks at the cursor; the cursor ends after it.
int TakeNumber(Scan* s, double* value) {
  size_t used = 0;
  if (!ParseDouble(s->text.substr(s->p), value, &used) || !std::isfinite(*value)) return 0;
  s->p += used;
  return 1;
}

// ---- file arguments ------------------------------------------------------------

void ClassifyFileArgument(Scan* s, std::string name, int quoted, size_t word_end, int depth) {
  CommandLineState& cl = command_line;
  // For these endings and for workpieces the first file argument wins: its flag blocks later ones,
  // and the comma operator keeps path and flag under the one if. ScanNamedFile and ScanWorkpiece
  // store without that test, so an option replaces a file named before it and blocks one named
  // after it.
  if (EndsWithIgnoreCaseAscii(name, ".INI")) {
    if (!cl.settings_file_given) cl.settings_file_name = name, cl.settings_file_given = 1;
  } else if (EndsWithIgnoreCaseAscii(name, ".CTC")) {
    if (!cl.colour_file_requested) cl.colour_file_path = name, cl.colour_file_requested = 1;
  } else if (EndsWithIgnoreCaseAscii(name, ".TTL")) {
    if (!cl.tool_file_given) cl.tool_file_path = name, cl.tool_file_given = 1;
  } else if (EndsWithIgnoreCaseAscii(name, ".CTL")) {
    if (!cl.controller_file_given) cl.controller_file_path = name, cl.controller_file_given = 1;
  } else if (EndsWithIgnoreCaseAscii(name, ".MTL")) {
    if (!cl.machine_file_given) cl.machine_file_path = name, cl.machine_file_given = 1;
  } else if (IsWorkpieceName(name)) {
    if (!cl.workpiece_given) file_commands.work_file_path = name, cl.workpiece_given = 1;
  } else if (EndsWithIgnoreCaseAscii(name, ".lnk") && depth < 4) {
    size_t length = 0;
    // The resolved path no longer matches the text before word_end, so it is passed as quoted to
    // keep the word-joining below from running on it. The depth limit stops shortcuts that point
    // at each other.
    if (ResolveShortcut(&name, &length)) ClassifyFileArgument(s, name, 1, word_end, depth + 1);
  } else {
    // An NC program. A name with blanks needs no quotes: the token grows by
    // the blank and the next word until the file opens. When it never
    // opens, the scan goes on after the first word, so that the options
    // after a misspelt name still count.
    cl.nc_given = 1;
    // Unlike the other kinds, the last program wins: each one clears the path and the missing name
    // of the one before.
    nc_program.nc_file_path.clear();
    cl.nc_missing_name.clear();
    if (OpensForReading(name)) {
      nc_program.nc_file_path = name;
      return;
    }
    if (!quoted) {
      // Holds because an unquoted name is an exact copy of the text that ends at word_end. In "my
      // part.nc -X5" the first word is "my", so start is 0 and word_end 2; the next try is "my
      // part.nc", and if that opens, the cursor moves to 10 and -X5 is scanned as an option.
      const size_t start = word_end - name.size();
      size_t e = word_end;
      while (e < s->text.size()) {
        size_t next = e;
        while (next < s->text.size() && IsBlank(s->text[next])) ++next;
        if (next >= s->text.size()) break;
        const size_t next_end = s->TokenEnd(next);
        // Cut from the text rather than joined from words, so that two blanks inside a file name
        // stay two.
        std::string longer(s->text.substr(start, next_end - start));
        if (OpensForReading(longer)) {
          nc_program.nc_file_path = longer;
          s->p = next_end;
          return;
        }
        e = next_end;
      }
    }
    // With nc_given set and the path empty, RunBatchRunOrConversion reports this name instead of
    // selecting a program.
    cl.nc_missing_name = name;
  }
}

// ---- options -------------------------------------------------------------------

// "-X" digit: the run modes with their suffixes.
int ScanRunMode(Scan* s, std::string_view option) {
  CommandLineState& cl = command_line;
  const int mode = s->Peek() - '0';
  ++s->p;
  if (mode > 7) return Malformed(option, "batch mode 0 to 7 expected");
  cl.batch_mode = mode;
  // The conditions add up: 5 ends the program after the run, while 6 and 7 do that and also run
  // without display.
  if (mode >= 5) cl.exit_after_run = 1;
  if (mode >= 6) cl.batch_no_display = 1;
  // Suffixes: f (fast), n (do not open), s or s1..s3 (simulation plug-in).
  const bool allows_f = mode >= 3 && mode <= 6;
  const bool allows_n = mode >= 3 && mode <= 6;
  const bool allows_s = mode >= 4 && mode <= 6;
  while (!s->AtEnd() && !IsBlank(s->Peek())) {
    const char c = Upper(s->Peek());
    if (c == 'F' && allows_f) {
      cl.fast_batch_run = 1;
      ++s->p;
    } else if (c == 'N' && allows_n) {
      // The same letter sets different fields: no_open for modes 3 and 4, no_open_logs for 5 and
      // 6.
      if (mode <= 4)
        cl.no_open = 1;
      else
        cl.no_open_logs = 1;
      ++s->p;
    } else if (c == 'S' && allows_s) {
      ++s->p;
      // The digit is optional: "-X6s2" picks plug-in 2 and "-X6s" picks 1. RunCommandOfMode adds
      // the number to CMD_PLUGIN_RUN_BASE, so 0 has to keep meaning no plug-in.
      const char d = s->Peek();
      if (d >= '1' && d <= '3') {
        cl.batch_sim_plugin = d - '0';
        ++s->p;
      } else {
        cl.batch_sim_plugin = 1;
      }
    } else {
      // One suffix the mode does not allow drops the rest of the token: in "-X2fn" both letters
      // are ignored, but mode 2 stands.
      Warn(s->text.substr(s->p, s->TokenEnd(s->p) - s->p), "suffix ignored");
      s->p = s->TokenEnd(s->p);
    }
  }
  return 1;
}

// "-XO": N, N2, N3, Z, Z2, H, H2, H3 and the amount after the mode.
int ScanOffset(Scan* s, std::string_view option) {
  CommandLineState& cl = command_line;
  const char kind = Upper(s->Peek());
  // The tens give the kind and the units the variant: N is 1, N2 is 2, Z is 11 and H3 is 23. No
  // valid mode is 0, which RunBatchOperation reads as no offset.
  int base = kind == 'N' ? 0 : kind == 'Z' ? 10 : kind == 'H' ? 20 : -1;
  if (base < 0) return Malformed(option, "N, Z or H expected after -XO");
  ++s->p;
  int variant = 1;
  const char d = s->Peek();
  // The variant is taken before the amount, so "-XON2.5" is variant 2 with the amount starting at
  // ".5". Z has no third variant, so "-XOZ3.5" is mode 11 with amount 3.5.
  if (d == '2' || (d == '3' && kind != 'Z')) {
    variant = d - '0';
    ++s->p;
  }
  double amount = 0;
  if (!TakeNumber(s, &amount)) return Malformed(option, "offset amount expected");
  cl.batch_offset_mode = base + variant;
  cl.offset_value = static_cast<float>(amount);
  settings.offset_value = static_cast<float>(amount);
  return 1;
}

// "-XD": sign, tolerance, direction (H or N), P or a pen, K, ",v".
int ScanDifference(Scan* s, std::string_view option) {
  Settings& st = settings;
  st.difference_side = 1;
  // The sign is taken off as the side before the number is read, so it does not end up in the
  // margin. "-XD-0.05N3K,0.2" gives side -1, margin 0.05, normal 1, pen 3, recolour 0 and offset
  // 0.2.
  if (s->Peek() == '+' || s->Peek() == '-') {
    st.difference_side = s->Peek() == '-' ? -1 : 1;
    ++s->p;
  }
  double margin = 0;
  if (!TakeNumber(s, &margin)) return Malformed(option, "tolerance expected");
  st.difference_margin = margin;
  // The search for H or N skips other characters but stays within this token, so a letter in the
  // next argument is not taken for the direction.
  size_t end = s->TokenEnd(s->p);
  size_t dir = s->p;
  while (dir < end && Upper(s->text[dir]) != 'H' && Upper(s->text[dir]) != 'N') ++dir;
  if (dir >= end) return Malformed(option, "direction H or N expected");
  st.difference_normal = Upper(s->text[dir]) == 'N' ? 1 : 0;
  st.difference_offset = 0;
  s->p = dir + 1;
  if (Upper(s->Peek()) == 'P') {
    st.difference_use_pen = 0;
    ++s->p;
  } else if (IsDigit(s->Peek())) {
    int pen = s->Peek() - '0';
    ++s->p;
    // A pen has at most two digits. With neither P nor a digit, difference_use_pen and
    // difference_pen keep the values they had.
    if (IsDigit(s->Peek())) pen = pen * 10 + (s->Peek() - '0'), ++s->p;
    st.difference_use_pen = 1;
    st.difference_pen = pen;
  }
  if (Upper(s->Peek()) == 'K') {
    st.difference_recolour = 0;
    ++s->p;
  }
  if (s->Peek() == ',') {
    ++s->p;
    double offset = 0;
    if (!TakeNumber(s, &offset)) return Malformed(option, "number expected after ','");
    st.difference_offset = offset;
  }
  // Set last, so that a malformed option does not leave the operation switched on with half its
  // values.
  command_line.batch_difference = 1;
  return 1;
}

// "-X" and a letter: the workpiece operations.
int ScanOperation(Scan* s, std::string_view option) {
  CommandLineState& cl = command_line;
  const char op = Upper(s->Peek());
  ++s->p;
  if (std::string_view("AMOPRKD").find(op) != std::string_view::npos) cl.batch_no_display = 1;
  // Several operations may be recorded on one command line, but RunBatchOperation carries out just
  // the first one set, in the order of its own table.
  switch (op) {
    case 'A': {
      const char side = Upper(s->Peek());
      if (side != 'H' && side != 'L') return Malformed(option, "H or L expected after -XA");
      ++s->p;
      std::string name;
      if (!ParseFileArgument(s->text, &s->p, &name)) return Malformed(option, "merge model file expected");
      // ParseFileArgument leaves the cursor on the token's last character; this steps past it.
      ++s->p;
      file_commands.merge_model_path = name;
      cl.batch_merge_side = side == 'H' ? 1 : -1;
      break;
    }
    case 'M': {
      const char kind = Upper(s->Peek());
      if (kind != 'S' && kind != 'O') return Malformed(option, "S or O expected after -XM");
      ++s->p;
      if (!TakeNumberList(s, cl.move_shift, 3)) return Malformed(option, "(x,y,z) expected");
      cl.batch_move_mode = kind == 'S' ? 1 : 2;
      break;
    }
    case 'O':
      return ScanOffset(s, option);
    case 'P': {
      const char c = Upper(s->Peek());
      if (c == 'P' || c == 'C') {
        cl.batch_paint_mode = c == 'P' ? 1 : 2;
        ++s->p;
      } else if ((c >= '1' && c <= '7') || c == 'A') {
        ++s->p;
        if (Upper(s->Peek()) != 'C') return Malformed(option, "'c' expected after the pen");
        ++s->p;
        // Pens 1 to 7 keep their number and A becomes 8, so 0 stays free for no peeling.
        cl.batch_pen_peel = c == 'A' ? 8 : c - '0';
      } else {
        return Malformed(option, "P, C, 1c to 7c or Ac expected after -XP");
      }
      break;
    }
    case 'R': {
      const char c = s->Peek();
      if (c < '1' || c > '5') return Malformed(option, "1 to 5 expected after -XR");
      ++s->p;
      cl.batch_rotate_mode = c - '0';
      break;
    }
    case 'K': {
      size_t end = s->TokenEnd(s->p);
      // The cursor is already past the K, so the letter is put back: "-XKabc" looks for "kabc".
      std::string dll = "k" + std::string(s->text.substr(s->p, end - s->p));
      s->p = end;
      // Only with a modifier plug-in loaded; a DLL of another name is ignored.
      if (command_line_hooks.any_modifier_loaded && command_line_hooks.any_modifier_loaded() &&
          command_line_hooks.modifier_menu_index)
        cl.batch_modifier = command_line_hooks.modifier_menu_index(dll);
      // A modifier of 0 does not count as an operation, so the job goes on as if this option had
      // not been given.
      if (!cl.batch_modifier) Warn(option, "no modifier plug-in of that name is loaded");
      break;
    }
    case 'D':
      return ScanDifference(s, option);
    default:
      Warn(option, "unknown operation skipped");
      s->p = s->TokenEnd(s->p);
      break;
  }
  return 1;
}

// "-O": the output file and its format.
int ScanOutput(Scan* s, std::string_view option) {
  CommandLineState& cl = command_line;
  std::string name;
  s->SkipBlanks();
  const bool quoted = s->Peek() == '"';
  if (!TakeFileToken(s, &name)) return Malformed(option, "output file expected");
  if (quoted) {
    // The format endings may follow the closing quote.
    size_t e = s->TokenEnd(s->p);
    // Joins the two parts again: -O"a b.stl",b2 becomes "a b.stl,b2", from which the format ending
    // is cut below.
    name += std::string(s->text.substr(s->p, e - s->p));
    s->p = e;
  }
  int binary = 0, swapped = 0, grid = 0;
  if (EndsWithIgnoreCaseAscii(name, ",b2")) {
    swapped = 1;
    name.resize(name.size() - 3);
  } else if (EndsWithIgnoreCaseAscii(name, ",b")) {
    binary = 1;
    name.resize(name.size() - 2);
  } else if (EndsWithIgnoreCaseAscii(name, ",z")) {
    grid = 1;
    name.resize(name.size() - 2);
  }
  // Asked only after the format ending is gone, so the hook sees the plain file name. STL and WRL
  // still take precedence over its answer, and a value outside 7 to 9 falls back to format 1.
  int32_t plugin = command_line_hooks.save_plugin_format ? command_line_hooks.save_plugin_format(name) : 0;
  if (EndsWithIgnoreCaseAscii(name, ".STL"))
    cl.batch_output_format = swapped ? 4 : binary ? 3 : 2;
  else if (EndsWithIgnoreCaseAscii(name, ".WRL"))
    cl.batch_output_format = grid ? 6 : 5;
  else if (plugin >= 7 && plugin <= 9)
    cl.batch_output_format = plugin;
  else
    cl.batch_output_format = 1;
  // Format 1 covers every other ending, so "part" becomes "part.DMF" and "part.txt" becomes
  // "part.txt.DMF".
  if (cl.batch_output_format == 1 && !EndsWithIgnoreCaseAscii(name, ".DMF") && !EndsWithIgnoreCaseAscii(name, ".DMFZ")) name += ".DMF";
  file_commands.save_path = name;
  return 1;
}

// "-D" and its forms: block, reversed, swung, or a file.
int ScanWorkpiece(Scan* s, std::string_view option) {
  CommandLineState& cl = command_line;
  const char c = Upper(s->Peek());
  if (s->Peek() == '(') {
    double v[6];
    if (!TakeNumberList(s, v, 6)) return Malformed(option, "-D(x1,y1,z1,x0,y0,z0) needs six numbers");
    // All three axes are checked before any is stored, so a refused block leaves the settings as
    // they were. Equal corners are refused too. "-D(100,80,50,0,0,0)" passes, with the upper
    // corner first.
    for (int k = 0; k < 3; ++k)
      if (v[3 + k] >= v[k]) return Malformed(option, "the lower corner must lie below the upper corner");
    for (int k = 0; k < 3; ++k) {
      settings.work_box_max[k] = v[k];
      settings.work_box_min[k] = v[3 + k];
    }
    // A block has no file, so a path from an earlier argument must go; workpiece_given still makes
    // it count as a workpiece in the validation.
    file_commands.work_file_path.clear();
    cl.block_given = 1;
    cl.workpiece_given = 1;
    return 1;
  }
  // Both letters are needed, so "-Dpart.dmf" still names a file. A single X, Y or Z is enough for
  // the swing below: "-Dxa.dmf" loads a.dmf with swing_axis 0, while a blank or a quote after -D
  // keeps the x in the name.
  if (c == 'P' && (Upper(s->Peek(1)) == 'X' || Upper(s->Peek(1)) == 'Y')) {
    cl.reverse_load = 1;
    cl.flip_direction = Upper(s->Peek(1)) == 'X' ? 1 : 2;
    s->p += 2;
  } else if (c == 'X' || c == 'Y' || c == 'Z') {
    swing_load = 1;
    swing_axis = c - 'X';
    ++s->p;
    if (s->Peek() == '(') {
      double v[3];
      if (!TakeNumberList(s, v, 3)) return Malformed(option, "(c1,c2,angle) needs three numbers");
      // a and b are the two axes other than swing_axis, in ascending order. "-DY(10,30,90)" has
      // axis 1, so 10 goes to swing_centre[0], 30 to swing_centre[2] and 90 is the angle.
      const int a = swing_axis == 0 ? 1 : 0;
      const int b = swing_axis == 2 ? 1 : 2;
      swing_centre[a] = v[0];
      swing_centre[b] = v[1];
      cl.swing_angle = v[2];
      SetSwingAngle(v[2]);
    }
  }
  std::string name;
  if (!ParseFileArgument(s->text, &s->p, &name)) return Malformed(option, "workpiece file expected");
  ++s->p;
  file_commands.work_file_path = name;
  cl.workpiece_given = 1;
  return 1;
}

// A definition or settings file after an option, with its ending appended.
int ScanNamedFile(Scan* s, std::string_view option, const char* ending, std::string* target, int32_t* given) {
  std::string name;
  if (!TakeFileToken(s, &name)) return Malformed(option, "file name expected");
  AppendUnlessEndsWith(&name, ending);
  *target = name;
  *given = 1;
  return 1;
}

int ScanIntegerValue(Scan* s, std::string_view option, int32_t* target) {
  s->SkipBlanks();
  int value = 0;
  size_t used = 0;
  if (!ParseInt(s->text.substr(s->p), &value, &used)) return Malformed(option, "number expected");
  s->p += used;
  *target = value;
  return 1;
}

int ScanOption(Scan* s) {
  CommandLineState& cl = command_line;
  const size_t start = s->p;
  const std::string_view option = s->text.substr(start, s->TokenEnd(start) - start);
  ++s->p;  // the '-' or '/'
  const char letter = Upper(s->Peek());
  // TakeNumberList expects the cursor on the '(' itself, so that one is not stepped over.
  if (letter != '(') ++s->p;
  switch (letter) {
    case '(': {
      double v[4];
      if (!TakeNumberList(s, v, 4)) return Malformed(option, "-(X,Y,W,H) needs four numbers");
      for (int k = 0; k < 4; ++k) settings.window_placement[k] = static_cast<int32_t>(v[k]);
      cl.window_placement_given = 1;
      return 1;
    }
    case 'C':
      return ScanNamedFile(s, option, ".CTL", &cl.controller_file_path, &cl.controller_file_given);
    case 'M':
      return ScanNamedFile(s, option, ".MTL", &cl.machine_file_path, &cl.machine_file_given);
    case 'T': {
      std::string name;
      // Stopping at the comma splits off the tool number: "-Tmill,12" gives "mill.TTL" and tool
      // 12.
      if (!TakeFileToken(s, &name, ",")) return Malformed(option, "tool file expected");
      AppendUnlessEndsWith(&name, ".TTL");
      cl.tool_file_path = name;
      cl.tool_file_given = 1;
      if (s->Peek() == ',') {
        ++s->p;
        if (!ScanIntegerValue(s, option, &cl.command_line_tool_no)) return 0;
      }
      return 1;
    }
    case 'I':
      // The blank tells the two forms apart: "-IC my.ctc" names a colour file, while "-Icut.ini"
      // names the settings file cut.ini.
      if (Upper(s->Peek()) == 'C' && IsBlank(s->Peek(1))) {
        ++s->p;
        return ScanNamedFile(s, option, ".CTC", &cl.colour_file_path, &cl.colour_file_requested);
      }
      return ScanNamedFile(s, option, ".INI", &cl.settings_file_name, &cl.settings_file_given);
    case 'K': {
      std::string name;
      if (!ParseFileArgument(s->text, &s->p, &name)) return Malformed(option, "basic model file expected");
      ++s->p;
      cl.basic_model_path = name;
      cl.basic_model_given = 1;
      return 1;
    }
    case 'D':
      return ScanWorkpiece(s, option);
    case 'F':
      return ScanIntegerValue(s, option, &cl.ui_font_height);
    case 'G':
      return ScanIntegerValue(s, option, &cl.ideal_processor);
    case 'O':
      return ScanOutput(s, option);
    case 'P': {
      double v[2];
      if (!TakeNumberList(s, v, 2)) return Malformed(option, "-P(p,m) needs two numbers");
      if (v[0] <= 0 || v[1] <= 0) return Malformed(option, "pitches must be above 0");
      settings.grid_pitch = settings.work_pitch_input = v[0];
      settings.move_pitch = v[1];
      cl.pitch_given = 1;
      return 1;
    }
    case 'S': {
      double v[3];
      if (!TakeNumberList(s, v, 3)) return Malformed(option, "-S(x,y,z) needs three numbers");
      for (int k = 0; k < 3; ++k) settings.control_point[k] = v[k];
      cl.control_point_given = 1;
      return 1;
    }
    case 'V': {
      const char c = Upper(s->Peek());
      // Each -V starts again from 1, so the last one decides the mode; report_after_run from an
      // earlier -VA stays set.
      cl.report_mode = 1;
      if (c == '5' || c == '6') {
        cl.report_mode = c - '0';
        ++s->p;
      } else if (c == 'A') {
        cl.report_after_run = 1;
        ++s->p;
      }
      return 1;
    }
    case 'X':
      // "-X 5" therefore means the same as "-X5".
      s->SkipBlanks();
      if (IsDigit(s->Peek())) return ScanRunMode(s, option);
      if (s->AtEnd()) return Malformed(option, "batch mode or operation expected");
      return ScanOperation(s, option);
    default:
      Warn(option, "unknown option skipped");
      // Counted from `start` because for a lone '-' the cursor has already moved past the end of
      // the token.
      s->p = s->TokenEnd(start);
      return 1;
  }
}

// A '/' token is an option only when it holds no further '/' and names no
// existing path, so "/home/u/a.nc" stays a file.
bool IsSlashOption(const Scan& s) {
  const size_t end = s.TokenEnd(s.p);
  std::string_view token = s.text.substr(s.p, end - s.p);
  if (token.size() < 2 || token.find('/', 1) != std::string_view::npos) return false;
  return ResolveExistingPath(token).empty();
}

// RunBatchJob tests the same eight fields, and RunBatchOperation and the cancelling in
// ValidateCommandLine list them again; a new operation has to be added in all of these places.
bool AnyBatchOperation() {
  const CommandLineState& cl = command_line;
  return cl.batch_offset_mode || cl.batch_merge_side || cl.batch_move_mode || cl.batch_rotate_mode ||
         cl.batch_paint_mode || cl.batch_pen_peel || cl.batch_modifier || cl.batch_difference;
}

}  // namespace

std::string JoinCommandLineArguments(int argc, const char* const* argv) {
  std::string text;
  for (int k = 1; k < argc; ++k) {
    if (!argv[k]) continue;
    std::string element = Utf8ToCp932(argv[k]);
    if (k > 1) text += ' ';
    const bool has_blank = element.find_first_of(" \t") != std::string::npos;
    // Quotes keep a name with blanks in one token. An element starting with '-' gets none, since
    // the scan would then take the whole option for a file name. has_blank also ensures that
    // element[0] exists.
    if (has_blank && element[0] != '-' && element[0] != '"')
      text += '"' + element + '"';
    else
      text += element;
  }
  return text;
}

// On success the cursor ends on the token's last character, and callers add one: in "-Kbase" it
// goes from 2 to 5 and the target is "base.DMF". On failure both cursor and target stay unchanged.
int ParseFileArgument(std::string_view text, size_t* cursor, std::string* target) {
  Scan s{text, *cursor};
  std::string name;
  if (!TakeFileToken(&s, &name)) return 0;
  if (!IsWorkpieceName(name)) name += ".DMF";
  *target = name;
  *cursor = s.p ? s.p - 1 : 0;
  return 1;
}

int ParseCommandLineText(std::string_view text) {
  // Only the error is cleared; fields from an earlier parse remain, and their flags would still
  // block file arguments, so a fresh start needs ResetCommandLine.
  command_line_error.clear();
  Scan s{text, 0};
  while (true) {
    s.SkipBlanks();
    if (s.AtEnd()) break;
    const char c = s.Peek();
    if (c == '-' || (c == '/' && IsSlashOption(s))) {
      if (!ScanOption(&s)) break;
      // Text stuck to a finished option would otherwise be scanned as a file argument: in "-V5abc"
      // the "abc" would become the name of an NC program.
      if (!s.AtEnd() && !IsBlank(s.Peek())) {
        const size_t end = s.TokenEnd(s.p);
        Warn(text.substr(s.p, end - s.p), "ignored after the option");
        s.p = end;
      }
      continue;
    }
    std::string name;
    const bool quoted = c == '"';
    if (!TakeFileToken(&s, &name)) {
      if (quoted) {
        Malformed(text.substr(s.p, s.TokenEnd(s.p) - s.p), "unclosed quote");
        break;
      }
      s.p = s.TokenEnd(s.p);
      continue;
    }
    ClassifyFileArgument(&s, name, quoted, s.p, 0);
  }
  if (!command_line_error.empty()) {
    // Fields stored before the bad option keep their values; clearing this flag is what keeps
    // ArmBatchJobTimer from starting a job with them.
    command_line.job_pending = 0;
    return 0;
  }
  ValidateCommandLine();
  return 1;
}

int ParseCommandLine(int argc, const char* const* argv) {
  return ParseCommandLineText(JoinCommandLineArguments(argc, argv));
}

void ValidateCommandLine() {
  // The steps build on each other: the first two can set batch_mode to -1, which the third and
  // fourth test, and the last sees only what the others left.
  CommandLineState& cl = command_line;
  // 1.
  if (!cl.nc_given) cl.batch_mode = -1;
  // 2. An operation never runs the NC program; it needs a workpiece and an
  // output file, else it is cancelled.
  if (AnyBatchOperation()) {
    cl.batch_mode = -1;
    cl.nc_given = 0;
    // After a cancelled operation AnyBatchOperation is false, so the next step treats the rest as
    // a plain load. nc_given stays cleared, so a program named beside the operation is not opened
    // either.
    if (!(cl.workpiece_given && cl.batch_output_format > 0)) {
      cl.batch_offset_mode = cl.batch_merge_side = cl.batch_move_mode = cl.batch_rotate_mode = 0;
      cl.batch_paint_mode = cl.batch_pen_peel = cl.batch_modifier = cl.batch_difference = 0;
    }
  }
  // 3.
  if (!AnyBatchOperation() && cl.batch_mode < 2) {
    // Modes 0 and 1 make no run whose result could be saved, so the output is dropped.
    if (cl.batch_mode == 0 || cl.batch_mode == 1) {
      cl.batch_output_format = 0;
    } else if (cl.batch_output_format > 0) {
      // A conversion needs exactly one source: "part.stl -Oout.dmf" runs without display and
      // saves. With both a program and a workpiece, or neither, nothing is written.
      if ((cl.nc_given != 0) != (cl.workpiece_given != 0))
        cl.batch_no_display = 1;
      else
        cl.batch_output_format = 0;
    }
  }
  // 4.
  if (cl.batch_mode > 0) {
    // With a batch mode above 0 that mode decides about logging and ending the program, so the
    // report keeps only its plain form: "-X2 -V5" ends with report_mode 1.
    if (cl.report_mode == 5 || cl.report_mode == 6) cl.report_mode = 1;
  } else if (cl.report_mode == 6) {
    cl.batch_no_display = 1;
  }
  // 5.
  cl.job_pending = (cl.workpiece_given || cl.nc_given || AnyBatchOperation()) ? 1 : 0;
}

// The paths and swing_load live outside command_line and have to be cleared one by one. Values
// that options wrote into settings are not restored.
void ResetCommandLine() {
  command_line = CommandLineState();
  command_line_error.clear();
  batch_run_aborted = 0;
  batch_job_failed = 0;
  batch_job_running = 0;
  log_write_failed = 0;
  file_commands.work_file_path.clear();
  file_commands.save_path.clear();
  file_commands.merge_model_path.clear();
  nc_program.nc_file_path.clear();
  swing_load = 0;
}

int DisplayAvailable() {
  // A variable that is set but empty counts as no display. Only the environment is read; no
  // connection is tried.
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}
