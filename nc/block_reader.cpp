// The block reader: the next block for the interpreter, with the REPLACE
// substitutions, the character check, the optional block skip and the
// line-end rule; the single-block stop test and the tape-start (EOR) rule.
#include "nc/block_reader.h"

#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "nc/nc_source.h"

namespace {

// Nonzero pre_read_depth means blocks come by way of the ring, which ReadNextBlock, the editor
// stepping and IsCurrentBlockStop each take into account.
int PreReadOn() { return controller_definition.pre_read_depth != 0; }
// An unset hook counts as 0 here and in the wrappers below, so the reader also runs with no ring,
// no held motions and no editor attached.
int RingCount() { return nc_source_hooks.ring_count ? nc_source_hooks.ring_count() : 0; }
int RingReplaying() { return nc_source_hooks.ring_replaying ? nc_source_hooks.ring_replaying() : 0; }
int RingReadPosition() { return nc_source_hooks.ring_read_position ? nc_source_hooks.ring_read_position() : 0; }
int MotionsHeld() { return nc_source_hooks.motions_held ? nc_source_hooks.motions_held() : 0; }
int EditorFollowing() { return nc_source_hooks.editor_following && nc_source_hooks.editor_following(); }
int EditorCanJump() { return nc_source_hooks.editor_can_jump && nc_source_hooks.editor_can_jump(); }
void AdvanceProgress(int amount) {
  if (nc_source_hooks.advance_progress && amount > 0) nc_source_hooks.advance_progress(amount);
}
void StepEditor(int line) {
  if (nc_source_hooks.step_editor_line) nc_source_hooks.step_editor_line(line);
}
void JumpEditor(int line) {
  if (nc_source_hooks.jump_editor_to_line) nc_source_hooks.jump_editor_to_line(line);
}

// The run loop's held block: a block it read ahead for its stop test.
int TakeHeldBlock() {
  // The flag is good for one call: it is cleared as it is taken, so the following ReadNextBlock
  // reads a new line again.
  if (!run_in_progress) return 0;
  run_in_progress = 0;
  return 1;
}
// A pause asked for by the user or by a wait file stops before the next block.
int TakePauseRequest() {
  if (!pause_requested) return 0;
  pause_requested = 0;
  return 1;
}

// End state 1 means motions or ring entries are still waiting to be worked off, 2 that nothing is
// left. ReadPluginBlock sets the same values but asks only for held motions.
void EndOfMainProgram() {
  nc_modal.incremental_mode = 0;
  nc_program.nc_end_state = (MotionsHeld() || RingCount() > 0) ? 1 : 2;
}

// Text beyond NC_LINE_MAX_TEXT + 1 bytes is dropped; the extra byte leaves room for a final '\n'
// after a line of full length.
void SetBlockText(const char* text, size_t n) {
  if (n > static_cast<size_t>(NC_LINE_MAX_TEXT) + 1) n = static_cast<size_t>(NC_LINE_MAX_TEXT) + 1;
  std::memcpy(nc_program.nc_line_buffer, text, n);
  nc_program.nc_line_buffer[n] = 0;
}

// CR LF becomes LF; a line without a final '\n' gets one.
void NormaliseLineEnd() {
  char* b = nc_program.nc_line_buffer;
  size_t n = std::strlen(b);
  // "G0\r\n" (4 bytes) becomes "G0\n" (3 bytes).
  if (n >= 2 && b[n - 2] == '\r' && b[n - 1] == '\n') {
    b[n - 2] = '\n';
    b[n - 1] = 0;
    --n;
  } else if (n == 0 || b[n - 1] != '\n') {
    // Shortened first so that both the '\n' and the terminator still fit in the buffer.
    if (n > static_cast<size_t>(NC_LINE_BUFFER_SIZE - 2)) n = static_cast<size_t>(NC_LINE_BUFFER_SIZE - 2);
    b[n] = '\n';
    b[n + 1] = 0;
    ++n;
  }
  // This replaces the raw length set while reading, so after a successful ReadFollowingLine
  // line_length is the length of the text in the buffer.
  nc_program.line_length = static_cast<int32_t>(n);
}

// Lines read while comp_state is nonzero leave the motion line number as it is.
void CountMotionLine() {
  if (nc_modal.comp_state == 0) current_motion.motion_line_no++;
}

// Reads the next line of the current level into the block buffer.
// Returns 1, or 0 at the end of the main program or of a subprogram (the
// level is then closed). *from_memory is 1 for a line of the memory copy.
int ReadLineOfCurrentLevel(int* from_memory) {
  NcProgramState& p = nc_program;
  *from_memory = 0;
  std::string text;
  int32_t raw = 0;
  // Depth 0 is the main program; depth d uses program_levels[d - 1]. Only the main program moves
  // the progress and read_line_no; subprogram levels count in their own line_counter.
  if (p.program_depth <= 0) {
    if (!ReadSourceLinePiece(p.nc_file, &text, &raw)) {
      EndOfMainProgram();
      return 0;
    }
    p.read_line_no++;
    CountMotionLine();
    // With pre-read on, the editor is stepped here only while the ring is empty.
    if (EditorFollowing() && (!PreReadOn() || RingCount() == 0)) StepEditor(p.read_line_no);
    p.line_length = raw;
    AdvanceProgress(raw);
    SetBlockText(text.data(), text.size());
    return 1;
  }
  if (p.program_depth > MAX_PROGRAM_DEPTH) p.program_depth = MAX_PROGRAM_DEPTH;
  ProgramLevel& level = p.program_levels[p.program_depth - 1];
  if (level.in_memory) {
    size_t start = 0;
    // The slot must lie inside both the count and the index itself before it is used to look up
    // the start offset.
    int valid = level.subprogram_slot >= 0 && level.subprogram_slot < p.subprogram_count &&
                static_cast<size_t>(level.subprogram_slot) < p.subprogram_index.size();
    if (valid) {
      start = static_cast<size_t>(p.subprogram_index[static_cast<size_t>(level.subprogram_slot)].start_offset) +
              static_cast<size_t>(level.read_offset);
    }
    if (!valid || start >= p.nc_text.size()) {
      // The memory text ended before the subprogram's return: leave the
      // level as a file level leaves at its end.
      p.program_depth--;
      return 0;
    }
    const char* line = p.nc_text.data() + start;
    // Lines in the memory copy are separated by zero bytes; the bound keeps the search inside
    // nc_text when the last one has no terminator.
    const size_t stored = strnlen(line, p.nc_text.size() - start);
    // Stored lines are cut to a piece when loaded; the bound only guards the buffer.
    const size_t n = stored > static_cast<size_t>(NC_LINE_MAX_TEXT) ? static_cast<size_t>(NC_LINE_MAX_TEXT) : stored;
    int first_line = level.read_offset == 0;
    level.line_counter++;
    p.subprogram_line_no = level.line_counter;
    CountMotionLine();
    SetBlockText(line, n);
    // The stored line carries no line end, so it is put back here and counted in line_length.
    p.nc_line_buffer[n] = '\n';
    p.nc_line_buffer[n + 1] = 0;
    p.line_length = static_cast<int32_t>(n + 1);
    // The first line of a subprogram needs a jump because the editor is still at the caller; later
    // lines only step on from there.
    if (EditorFollowing() && EditorCanJump()) {
      if (first_line) {
        JumpEditor(p.subprogram_line_no);
      } else {
        StepEditor(p.subprogram_line_no);
      }
    }
    // Advances by the full stored length plus the zero byte, not by the cut length n: 5 stored
    // characters at offset 0 give offset 6. The sum is made in 64 bits and held at INT32_MAX so
    // that the offset cannot turn negative.
    const int64_t next = int64_t{level.read_offset} + static_cast<int64_t>(stored) + 1;
    level.read_offset = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
    *from_memory = 1;
    return 1;
  }
  if (!ReadSourceLinePiece(level.file, &text, &raw)) {
    // The level that reaches its end closes its own file and clears the pointer, so a later use of
    // this slot cannot close it twice.
    if (level.file) std::fclose(level.file);
    level.file = nullptr;
    p.program_depth--;
    return 0;
  }
  level.line_counter++;
  CountMotionLine();
  p.line_length = raw;
  SetBlockText(text.data(), text.size());
  return 1;
}

// A plugin delivers path elements instead of text, so nc_line_buffer is not touched. Returns 1 for
// an element, 0 at the end of the path, with the end state set.
int ReadPluginBlock() {
  NcProgramState& p = nc_program;
  int more = 0;
  ReadPluginPath(&more);
  if (nc_reader_plugin.has_total_block) AdvanceProgress(1);
  if (!more) {
    nc_modal.incremental_mode = 0;
    p.nc_end_state = MotionsHeld() ? 1 : 2;
    return 0;
  }
  // Line number 0 means the plugin gave none, and counting goes on from the last one: after 41
  // comes 42.
  p.read_line_no = plugin_path_element.line_no != 0 ? plugin_path_element.line_no : p.read_line_no + 1;
  if (nc_modal.comp_state == 0) current_motion.motion_line_no = p.read_line_no;
  return 1;
}

// Only a quick gate before the line is looked at; which switch applies to a block is decided by
// IsSkippedBlock.
int AnySkipSwitchOn() {
  if (controller_definition.block_skip_any) return 1;
  for (uint8_t s : controller_definition.block_skip_switches)
    if (s) return 1;
  return 0;
}

unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// Compares without regard to ASCII case. An empty search text never matches, and a match must lie
// wholly within the first n bytes.
int MatchesAt(const char* line, int n, int pos, const std::string& from) {
  int len = static_cast<int>(from.size());
  if (len <= 0 || pos + len > n) return 0;
  for (int k = 0; k < len; ++k) {
    if (FoldAscii(static_cast<unsigned char>(line[pos + k])) != FoldAscii(static_cast<unsigned char>(from[k])))
      return 0;
  }
  return 1;
}

// The M numbers of a block for the stop test: the last one read, -1 when none.
int LastMNumber(const char* line) {
  int last = -1;
  size_t n = std::strlen(line);
  size_t i = 0;
  while (i < n) {
    char c = line[i];
    if (IsCp932LeadByte(static_cast<unsigned char>(c))) {
      i += 2;  // a trail byte may look like 'M'
      continue;
    }
    // An M inside a comment does not count. A comment that is never closed runs to the end of the
    // line and ends the scan.
    if (c == '(') {
      if (nc_source_hooks.apply_nc_tool_plugin) nc_source_hooks.apply_nc_tool_plugin();
      const char* close = std::strchr(line + i, ')');
      i = close ? static_cast<size_t>(close - line) + 1 : n;
      continue;
    }
    if (c == 'M') {
      size_t j = i + 1;
      while (j < n && (line[j] == ' ' || line[j] == '\t')) ++j;
      int sign = 1;
      if (j < n && (line[j] == '-' || line[j] == '+')) {
        if (line[j] == '-') sign = -1;
        ++j;
      }
      long long value = 0;
      while (j < n && line[j] >= '0' && line[j] <= '9') {
        // Further digits are still passed over but no longer added, so a very long number cannot
        // overflow the value.
        if (value < 1000000000LL) value = value * 10 + (line[j] - '0');
        ++j;
      }
      last = static_cast<int>(sign * value);
      i = j > i + 1 ? j : i + 1;
      continue;
    }
    ++i;
  }
  return last;
}

}  // namespace

// ---------------------------------------------------------------------------

void ReplaceLeadingText(char* at, int n, const char* text, int text_length) {
  // Replaces the first n characters at `at` by text. The caller must make sure that n does not
  // pass the end of the string and that the buffer has room for a longer result.
  if (n < 0) n = 0;
  if (text_length < 0) text_length = 0;
  size_t rest = std::strlen(at + n);
  // The tail moves first, with its terminator, or a longer text would overwrite it. With "ABCD", n
  // = 1 and "XY", "BCD" moves to index 2 and the result is "XYBCD".
  std::memmove(at + text_length, at + n, rest + 1);
  if (text_length > 0) std::memcpy(at, text, static_cast<size_t>(text_length));
}

// Works in two passes: matches are collected on the unchanged line, then the result is built, so
// replaced text is never searched again. Returns 0 when the result had to be cut to capacity - 1
// bytes, else 1; capacity includes the terminator.
int ApplyLineSubstitutions(int* length, char* line, int capacity) {
  const ControllerDefinition& ctl = controller_definition;
  if (capacity < 1) return 0;
  int n = *length;
  if (n < 0) n = 0;
  if (n > capacity - 1) n = capacity - 1;
  int pairs = ctl.replace_count;
  if (pairs > REPLACE_PAIRS_MAX) pairs = REPLACE_PAIRS_MAX;
  if (pairs <= 0) return 1;

  struct Match {
    int pos;
    int pair;
  };
  std::vector<Match> matches;
  int pos = 0;
  while (pos < n) {
    int found = -1;
    // The first pair in table order wins at a position, so of two search texts with the same
    // beginning the one listed earlier is taken.
    for (int k = 0; k < pairs; ++k) {
      if (MatchesAt(line, n, pos, ctl.replace_table[static_cast<size_t>(k)].from)) {
        found = k;
        break;
      }
    }
    if (found >= 0) {
      matches.push_back({pos, found});
      // Scanning resumes one character after the match, so a search text
      // starting right at its end is not found there.
      pos += static_cast<int>(ctl.replace_table[static_cast<size_t>(found)].from.size()) + 1;
    } else {
      // A two-byte character is passed whole: its trail byte is no ASCII text.
      pos += IsCp932LeadByte(static_cast<unsigned char>(line[pos])) ? 2 : 1;
    }
  }
  if (matches.empty()) {
    *length = n;
    return 1;
  }
  std::string out;
  out.reserve(static_cast<size_t>(n) + 64);
  int from = 0;
  // Copies the text between the matches unchanged; `from` is the first byte of the original line
  // not yet copied or replaced.
  for (const Match& m : matches) {
    const ReplacePair& pair = ctl.replace_table[static_cast<size_t>(m.pair)];
    out.append(line + from, static_cast<size_t>(m.pos - from));
    out.append(pair.to);
    from = m.pos + static_cast<int>(pair.from.size());
  }
  out.append(line + from, static_cast<size_t>(n - from));
  int fits = 1;
  if (out.size() > static_cast<size_t>(capacity - 1)) {
    out.resize(Cp932SafeCutLength(out, static_cast<size_t>(capacity - 1)));
    fits = 0;
  }
  std::memcpy(line, out.data(), out.size());
  line[out.size()] = 0;
  *length = static_cast<int>(out.size());
  return fits;
}

// Returns 1 at the first fault and records its column, counted from 1, with code 4 for a character
// not allowed or 5 for a second decimal point in one word. Returns 0 for a good or empty line.
int CheckBlockCharacters(const char* line, int* column) {
  NcProgramState& p = nc_program;
  const ControllerDefinition& ctl = controller_definition;
  size_t n = std::strlen(line);
  // Takes off at most two line-end characters, enough for CR LF, so they are not tested against
  // the list.
  for (int k = 0; k < 2 && n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'); ++k) --n;
  if (n == 0) return 0;
  const std::string_view allowed(ctl.allowed_characters);
  const int has_list = ctl.has_allowed_characters || !ctl.allowed_characters.empty();
  int points = 0;
  int in_comment = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = line[i];
    // Text inside a comment is not checked, but the brackets themselves are: the closing one falls
    // through to the list test below.
    if (in_comment) {
      if (c != ')') continue;
      in_comment = 0;
    }
    // Digits are always allowed, whether listed or not; without a list only the decimal points are
    // checked.
    if (has_list && !(c >= '0' && c <= '9') && allowed.find(c) == std::string_view::npos) {
      p.nc_error_column = static_cast<int32_t>(i + 1);
      p.nc_error_char = c;
      p.nc_error_code = 4;
      if (column) *column = p.nc_error_column;
      return 1;
    }
    if (c == '(') {
      in_comment = 1;
      continue;
    }
    if (c == '.') {
      // A new address letter or '#' starts the count again: "X1.Y2." passes, while "X1.2.3" fails
      // at column 5.
      if (++points >= 2) {
        p.nc_error_column = static_cast<int32_t>(i + 1);
        p.nc_error_code = 5;
        if (column) *column = p.nc_error_column;
        return 1;
      }
    } else if ((c >= 'A' && c <= 'Z') || c == '#') {
      points = 0;
    }
  }
  return 0;
}

int IsSkippedBlock() {
  const char* b = nc_program.nc_line_buffer;
  if (b[0] != '/') return 0;
  // "/3" asks switch 3; a '/' followed by anything but 1 to 9 asks switch 0. The '/' must be in
  // the first column.
  int sw = (b[1] >= '1' && b[1] <= '9') ? b[1] - '0' : 0;
  return controller_definition.block_skip_switches[sw] ? 1 : 0;
}

// Returns 1 when a block is ready, which need not mean that a line was read: a held block or one
// still in the ring is used first. Returns 0 at the end of a program level or on a character
// error.
int ReadNextBlock() {
  if (TakeHeldBlock()) return 1;
  if (nc_reader_plugin.selected) return ReadPluginBlock();
  if (PreReadOn()) {
    if (nc_modal.comp_state == 3 && RingReplaying()) {
      int count = RingCount();
      int at = RingReadPosition();
      // With 4 entries, positions 0 to 2 are replayed without reading. At position 3 the ring is
      // advanced and a new line is read below.
      if (count > 1 && at < count - 1) return 1;
      if (at == count - 1 && nc_source_hooks.advance_ring) nc_source_hooks.advance_ring();
    } else if (nc_modal.comp_state >= 4) {
      return 1;
    }
  }
  return ReadFollowingLine();
}

int ReadFollowingLine() {
  NcProgramState& p = nc_program;
  const ControllerDefinition& ctl = controller_definition;
  // Tested here as well because this function can be entered without going through ReadNextBlock.
  if (nc_reader_plugin.selected) return ReadPluginBlock();
  for (;;) {
    int from_memory = 0;
    if (!ReadLineOfCurrentLevel(&from_memory)) return 0;
    // Lines of the memory copy were substituted when it was loaded.
    if (ctl.replace_count > 0 && !from_memory) {
      int length = static_cast<int>(std::strlen(p.nc_line_buffer));
      // The result is not checked: a line cut for length loses its '\n', and NormaliseLineEnd
      // gives it a new one.
      ApplyLineSubstitutions(&length, p.nc_line_buffer, NC_LINE_MAX_TEXT + 1);
    }
    if (ctl.code_check) {
      int column = 0;
      // Also returns 0, like the end of a level; nc_error_code tells the two apart. The check
      // comes before the skip test, so a block that would be skipped is checked too.
      if (CheckBlockCharacters(p.nc_line_buffer, &column)) {
        NormaliseLineEnd();
        return 0;
      }
    }
    // A skipped line has already been counted in the line numbers and the progress; the loop goes
    // on to the next one.
    if (AnySkipSwitchOn() && IsSkippedBlock()) continue;
    NormaliseLineEnd();
    return 1;
  }
}

int IsStopBlock(const char* line) {
  // Comes first so that a pause works in every stop mode, even with no line. Asking uses the
  // request up, so a second call for the same block may answer differently.
  if (TakePauseRequest()) return 1;
  if (!line) return 0;
  const int built_in = !nc_reader_plugin.selected;
  switch (stop_mode) {
    case STOP_M00:
      // "M0" is also found in "M03", so the number itself must be 0 as well; the last M of the
      // block decides.
      if (!built_in || !std::strstr(line, "M0")) return 0;
      return LastMNumber(line) == 0 ? 1 : 0;
    case STOP_M00_M01: {
      if (!built_in || !std::strchr(line, 'M')) return 0;
      int last = LastMNumber(line);
      return (last == 0 || last == 1) ? 1 : 0;
    }
    case STOP_SINGLE_BLOCK:
      // Apart from a pause, this is the only mode that stops with a reader plugin selected, as the
      // others depend on the block's text.
      return 1;
    case STOP_DEFINED: {
      if (!built_in) return 0;
      const ControllerDefinition& ctl = controller_definition;
      int count = ctl.stop_string_count;
      if (count > STOP_STRINGS_MAX) count = STOP_STRINGS_MAX;
      std::string_view text(line);
      for (int k = 0; k < count; ++k) {
        const std::string& s = ctl.stop_strings[static_cast<size_t>(k)];
        // Plain search with regard to case, comments included. Empty strings are passed over
        // because they would be found in every line.
        if (!s.empty() && text.find(s) != std::string_view::npos) return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// With pre-read on, the line buffer may be ahead of the ring's read position, so the text there is
// tested first and the buffer serves only when the ring has none.
int IsCurrentBlockStop() {
  if (PreReadOn() && RingCount() > 0 && nc_source_hooks.ring_text_at_read_position) {
    const char* text = nc_source_hooks.ring_text_at_read_position();
    if (text) return IsStopBlock(text);
  }
  return IsStopBlock(nc_program.nc_line_buffer);
}

int IsEorLine(const char* line) {
  char eor = controller_definition.eor_char;
  // A blank or zero eor_char means that no line counts as EOR.
  if (eor == ' ' || eor == 0 || !line) return 0;
  if (line[0] == eor) return 1;
  return line[0] == ' ' && line[1] == eor;
}

// Decides whether the interpreter parses the current line. With '%' as eor_char, the lines "%",
// "O1", "%" give EOR_CONSUMED, EOR_PARSE and, in the main program, EOR_ENDED.
int ApplyTapeStartRule(int motions_held, int any_depth) {
  NcProgramState& p = nc_program;
  if (nc_reader_plugin.selected) return EOR_PARSE;
  const int eor = IsEorLine(p.nc_line_buffer);
  // Everything up to and including the first EOR line is leader and is consumed without motion.
  if (!p.eor_seen) {
    if (eor) p.eor_seen = 1;
    current_motion.no_motion_this_call = 1;
    return EOR_CONSUMED;
  }
  if (!eor) return EOR_PARSE;
  // A later EOR ends the program only at main level unless any_depth is set; inside a subprogram
  // it is otherwise passed over without motion.
  if (p.program_depth == 0 || any_depth) {
    nc_modal.incremental_mode = 0;
    p.nc_end_state = motions_held ? 1 : 2;
    return EOR_ENDED;
  }
  current_motion.no_motion_this_call = 1;
  return EOR_CONSUMED;
}
