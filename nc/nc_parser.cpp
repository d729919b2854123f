// The NC block parser. See nc_parser.h.
#include "nc/nc_parser.h"

#include <cmath>
#include <cstring>
#include <string>

#include "common/numbers.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_tool.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"

// The parser tests each hook here for null before calling it. Without read_nurbs_block a G6.2 or
// G132 block still switches to the point-list motion; without compensation_holds_motion the
// program end counts as nothing held.
NcParserHooks nc_parser_hooks;
// The R word read outside a canned cycle, sign included. HandleRWord stores it together with
// arc_form 2 and ComputeArcGeometry uses it: the sign picks the shorter or the longer arc.
// ParseBlock does not clear it, so it means something only along with arc_form 2.
double arc_r_word = 0.0;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Per-block state of the scan that no other module reads.
struct BlockScan {
  int32_t comp_state_at_start = 0;  // comp_state before the block's words
  // Lets a G41/G42 that follows a G40 in the same block take back the state saved in
  // comp_state_before_g40.
  int32_t g40_in_block = 0;
  int32_t comp_state_before_g40 = 0;
  // Borrowed from ParseBlock's caller, not copied: the handlers may use it only while that call
  // runs.
  const char* line = nullptr;
  int32_t len = 0;
  int32_t pos = 0;
  // While set, axis words are taken as absolute and unscaled; ApplyG92 uses them once the scan is
  // over.
  int g92_block = 0;
  int g51_block = 0;
  int g68_block = 0;
  int osp_g15_block = 0;
  int osp_g16_block = 0;
  // -1 until an H word follows G16. The switch is made after the scan, so axis words later in the
  // block are still read under the old entry.
  int osp_g16_entry = -1;
  int m98_block = 0;
  int m198_block = 0;
  int m29_block = 0;
};

BlockScan scan;

// Digits, signs, points, blanks, '=' and '<' do not end a word. In "X10 Y5" the text of the X word
// is therefore "10 " with its blank, and callers that count characters must trim it.
bool IsWordEnd(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '(' || c == '\n'; }

bool IsFanuc() { return controller_definition.controller_dialect == DIALECT_FANUC; }
bool IsOsp() { return controller_definition.controller_dialect == DIALECT_OSP; }
bool IsHeidenhain() { return controller_definition.controller_dialect == DIALECT_HEIDENHAIN; }

// Stops the scan loop only. The steps after the loop in ParseBlock (arc geometry, G92, G52, the
// feed check) still run for this block.
void EndBlock() { scan.pos = scan.len; }

int32_t LineLength(const char* line) { return static_cast<int32_t>(std::strlen(line)); }

// End of the word text that starts at `start` (the next character of the
// word-end set), at most 79 characters on.
int32_t WordEnd(const char* line, int32_t start) {
  int32_t len = LineLength(line);
  int32_t p = start;
  while (p < len && !IsWordEnd(line[p]) && p - start < 79) ++p;
  return p;
}

// The result points into `line`, so it must not outlive it. It is empty when another letter
// follows directly.
std::string_view WordText(const char* line, int32_t start) {
  int32_t end = WordEnd(line, start);
  return std::string_view(line + start, static_cast<size_t>(end - start));
}

bool HasPoint(std::string_view w) { return w.find('.') != std::string_view::npos; }

int CycleActive() { return nc_modal.canned_cycle != 80; }

int ToolAxis() { return ToolAxisOfPlane(); }

// Geometry plus wear. A number outside the table gives 0 instead of reading past it.
double DOffset(int d) {
  if (d < 0 || d >= CTL_OFFSET_TABLE_SIZE) return 0.0;
  return static_cast<double>(controller_definition.tool_radius_wear[d]) +
         static_cast<double>(controller_definition.tool_radius_offsets[d]);
}

// Freezes what the cycle needs from the moment its G word is read: the G90/G91 mode in force and
// the tool-axis level at the block's start. A G91 later in the same block no longer changes
// cycle_incremental. The repeat count is 1 until a K or L word replaces it.
void StartCycle(int code) {
  NcModalState& m = nc_modal;
  m.canned_cycle = code;
  m.cycle_incremental = m.incremental_mode;
  m.repeat_count = 1;
  m.initial_level = current_motion.block_start_point[ToolAxis()];
}

void EndCycle() {
  nc_modal.canned_cycle = 80;
  nc_modal.cycle_r_level = 0;
}

// Two characters in front of `pos`, blanks and tabs before it skipped.
bool SuffixBefore(int32_t pos, char a, char b) {
  // Looks backwards because ReadIntWord has already passed the fraction and the blanks after it.
  // For "G54.1 P2" the cursor stands on P; skipping the blank finds '1' with '.' before it.
  int32_t q = pos - 1;
  while (q >= 0 && (scan.line[q] == ' ' || scan.line[q] == '\t')) --q;
  return q >= 1 && scan.line[q - 1] == a && scan.line[q] == b;
}

// The digits after the point of the G word in [from, to) ("" when none, or
// when they are all zeros): G92.0 is G92.
std::string GWordFraction(int32_t from, int32_t to) {
  int32_t p = from;
  while (p < to && scan.line[p] != '.') ++p;
  if (p >= to) return {};
  std::string digits;
  for (++p; p < to && scan.line[p] >= '0' && scan.line[p] <= '9'; ++p) digits += scan.line[p];
  if (digits.find_first_not_of('0') == std::string::npos) return {};
  // Trailing zeros do not change the code: "G54.10" gives "1", the same as G54.1.
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// 1 when the G word's fraction is one the parser reads (G6.2, G50.1, G51.1,
// G54.1) or it has none.
bool ListedGCodeFraction(int32_t from, int32_t to, int code) {
  const std::string f = GWordFraction(from, to);
  if (f.empty()) return true;
  if (f == "2") return code == 6;
  if (f == "1") return code == 50 || code == 51 || code == 54;
  return false;
}

// The repeat count of a subprogram call block: its L word, wherever it
// stands (FANUC family; 1 without one, and in other dialects). The call ends
// the block at its P word or file name, so the count is looked up here.
int SubprogramRepeatCount() {
  if (!IsFanuc()) return 1;
  for (int32_t p = 0; p < scan.len; ++p) {
    const unsigned char ch = static_cast<unsigned char>(scan.line[p]);
    // An L inside a comment or a file name is not a repeat count, so both are jumped over.
    if (ch == '(' || ch == '<') {
      const char close = ch == '(' ? ')' : '>';
      while (p < scan.len && scan.line[p] != close) ++p;
      continue;
    }
    if (ch == ';' || ch == '\n') break;
    if (ch == 'L') {
      int32_t q = p + 1;
      int n = 1;
      ReadIntWord(&q, scan.line, &n);
      // L0 and negative counts give 0, and the callers then make no call at all.
      return n < 0 ? 0 : n;
    }
  }
  return 1;
}

// The letter of the next word from `pos` (blanks skipped), or 0.
char NextLetterAt(int32_t pos, int32_t* at) {
  int32_t p = pos;
  while (p < scan.len && (scan.line[p] == ' ' || scan.line[p] == '\t')) ++p;
  // The position is reported even when no letter is found, so the caller can go on from the first
  // non-blank.
  if (at) *at = p;
  if (p < scan.len && scan.line[p] >= 'A' && scan.line[p] <= 'Z') return scan.line[p];
  return 0;
}

// Looks ahead over the whole block, comments left out, for a handler that must know of a word
// before the scan reaches it: G68 needs to know whether I, J or K is present.
bool LineHasLetter(const char* letters) {
  for (int32_t p = 0; p < scan.len; ++p) {
    char c = scan.line[p];
    if (c == '(') {
      while (p < scan.len && scan.line[p] != ')') ++p;
      continue;
    }
    if (std::strchr(letters, c) && c != '\0') return true;
  }
  return false;
}

// The radius carries the side as its sign: positive for side 1, negative for -1, 0 after G40. Both
// the G41/G42 and the D handler call this, so the two words may stand in either order in a block.
void SetCompRadius() {
  NcModalState& m = nc_modal;
  m.cutter_comp_radius = DOffset(m.d_number) * m.comp_side;
}

// ---------------------------------------------------------------- G words

void HandleGWord() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const ControllerDefinition& c = controller_definition;
  int code = 0;
  const int32_t word_start = scan.pos;
  ReadIntWord(&scan.pos, scan.line, &code);
  if (!ListedGCodeFraction(word_start, scan.pos, code)) {
    // G92.1, G10.6, ...: a code the dialect does not know. Reading it as its
    // integer part would do the opposite of what the program asks.
    m.block_g_code = -1;
    return;
  }
  // Mapped before the usage table is filled, so a G283 is counted and run as G83.
  if (IsOsp()) {
    if (code == 274) code = 74;
    else if (code == 283) code = 83;
    else if (code == 284) code = 84;
  }
  if (m.code_usage_on && code >= 0 && code < 200) m.g_code_used[code] = 1;
  const bool dot1 = SuffixBefore(scan.pos, '.', '1');
  const bool dot2 = SuffixBefore(scan.pos, '.', '2');
  // Set before the switch because the later words of the block look at it to decide what they
  // mean. With several G words the last one read counts; G50.1 and G51.1 replace it below with 501
  // and 511.
  m.block_g_code = code;

  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3: {
      int mode = code;
      // A negative plane is seen from its other side, where the turning direction reverses: 5 - 2
      // = 3 and 5 - 3 = 2. Rapid and line stay as they are.
      if (m.active_plane < 0 && (mode == 2 || mode == 3)) mode = 5 - mode;
      cm.motion_mode = mode;
      m.modal_motion = mode;
      m.arc_direction = mode;
      if (mode == 2 || mode == 3) m.arc_seen = 1;
      // A motion code ends any canned cycle, so the axis, R and Q words after it belong to the
      // move again.
      EndCycle();
      break;
    }
    case 4:
      m.dwell_block = 1;
      if (!IsHeidenhain()) {
        // The dwell time is the first P (FANUC family also X, OSP also F)
        // in the rest of the block.
        int32_t p = scan.pos;
        for (; p < scan.len; ++p) {
          char ch = scan.line[p];
          if (ch == 'P' || (IsFanuc() && ch == 'X') || (IsOsp() && ch == 'F')) break;
        }
        // Without a time word the rest of the block is dropped and p_value keeps its earlier
        // value.
        if (p >= scan.len) {
          EndBlock();
        } else {
          int32_t q = p + 1;
          // ReadMilliWord does not move the cursor, so the next line steps past the value. P500
          // gives 0.5, P1.5 gives 1.5.
          ReadMilliWord(&q, scan.line, &m.p_value);
          scan.pos = WordEnd(scan.line, q);
        }
      }
      break;
    case 6:
      if (dot2) {
        // A hook that returns 0 leaves both the block's and the modal motion as they were. Either
        // way the rest of the line is taken as used up by the curve data.
        if (!nc_parser_hooks.read_nurbs_block || nc_parser_hooks.read_nurbs_block(&scan.pos, scan.line, 'K')) {
          cm.motion_mode = MOTION_POINT_LIST;
          m.modal_motion = MOTION_POINT_LIST;
        }
        EndBlock();
      }
      break;
    case 10:
      if (IsFanuc() && c.offset_memory_type > 0) m.g10_active = 1;
      break;
    case 15:
    case 16:
      if (IsOsp()) {
        m.osp_coordinate_switch = code == 15 ? 2 : 1;
        if (code == 15) scan.osp_g15_block = 1;
        else scan.osp_g16_block = 1;
      }
      break;
    case 17:
    case 18:
    case 19:
      m.active_plane = code;
      SelectPlane();
      break;
    case 27:
      m.ref_return_mode = 3;
      break;
    case 28:
      m.ref_return_mode = 1;
      m.ref_point_no = 0;
      break;
    case 29:
      m.ref_return_mode = 2;
      break;
    case 30:
      m.ref_return_mode = 1;
      m.ref_point_no = 1;
      break;
    case 39:
      m.corner_arc = 1;
      break;
    case 40:
      // A G41/G42 later in this block wins over it: the state before it
      // is kept for that.
      if (!scan.g40_in_block) scan.comp_state_before_g40 = m.comp_state;
      scan.g40_in_block = 1;
      m.comp_side = 0;
      if (c.pre_read_depth == 0) {
        // A G41/G42 earlier in this block started nothing: the block is the
        // cancel form of a block that starts nothing (no cancel element).
        if (m.comp_state == 1) m.comp_state = scan.comp_state_at_start == 0 ? 0 : 2;
      } else {
        // With pre-reading a running compensation (3) goes to 4, while states 0 to 2 fall straight
        // back to 0. Other states are left alone.
        if (m.comp_state == 3) m.comp_state = 4;
        else if (m.comp_state >= 0 && m.comp_state <= 2) m.comp_state = 0;
      }
      break;
    case 41:
    case 42: {
      int side = code == 41 ? 1 : -1;
      // Left and right swap when the plane is seen from its other side.
      if (m.active_plane < 0) side = -side;
      m.comp_side = side;
      if (IsHeidenhain()) {
        int t = current_tool_no;
        double geom = (t >= 0 && t < CTL_OFFSET_TABLE_SIZE) ? c.tool_radius_offsets[t] : 0.0;
        // A zero radius entry for the tool means the radius comes from the tool itself: a diameter
        // of 10 with G42 gives -5. Otherwise the table's geometry plus wear is used.
        if (geom == 0.0) {
          m.cutter_comp_radius = side * current_tool_profile.current_tool.diameter / 2.0;
        } else {
          m.cutter_comp_radius = DOffset(t) * side;
        }
      } else {
        SetCompRadius();
      }
      // G40 earlier in this block: the later code wins, as if it were alone.
      if (scan.g40_in_block) m.comp_state = scan.comp_state_before_g40;
      // Only state 0 becomes a start. Changing from G41 to G42 while compensation runs keeps the
      // state and changes just the side and the radius.
      if (m.comp_state == 0) m.comp_state = 1;
      break;
    }
    case 43:
      if (IsFanuc()) SetToolLengthOffset(1);
      break;
    case 44:
      if (IsFanuc()) SetToolLengthOffset(-1);
      break;
    case 49:
      if (IsFanuc()) CancelToolLengthOffset();
      break;
    case 50:
      // G50.1 changes what the axis words after it mean (mirror off) and leaves scaling alone;
      // plain G50 ends scaling.
      if (IsFanuc() && dot1) m.block_g_code = 501;
      else m.scaling_on = 0;
      break;
    case 51:
      if (IsFanuc() && dot1) {
        m.block_g_code = 511;
      } else {
        scan.g51_block = 1;
        m.scaling_on = 1;
        // The centre starts as the current end point. Axis words later in the block overwrite it
        // axis by axis, so an axis that is not given keeps the current position.
        for (int k = 0; k < 3; ++k) m.scale_centre[k] = cm.block_end_point[k];
        // On FANUC and OSP the factors per axis apply until a P word in this block switches to one
        // common factor. Other dialects start from the common factor 1.
        if (IsFanuc() || IsOsp()) {
          m.scale_uniform = 0;
        } else {
          m.scale_uniform = 1;
          m.scale_factor = 1.0;
        }
      }
      break;
    case 52:
      if (IsFanuc()) m.local_coords_block = 1;
      break;
    case 53:
      if (IsFanuc()) m.machine_coords_block = 1;
      else CancelToolLengthOffset();
      break;
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
      if (IsFanuc()) {
        // G54 to G59 are entries 1 to 6 and the extended ones follow: "G54.1 P3" is entry 9, and
        // G54.1 without a P is entry 7. A P outside the table gives -1, which selects nothing.
        int entry = code - 53;
        if (code == 54) {
          int32_t at = 0;
          if (NextLetterAt(scan.pos, &at) == 'P') {
            // G54 P n or G54.1 P n: an extended entry.
            int32_t q = at + 1;
            int n = 0;
            ReadIntWord(&q, scan.line, &n);
            scan.pos = q;
            entry = (n >= 1 && n + 6 < CTL_WORK_OFFSET_ENTRIES) ? n + 6 : -1;
          } else if (dot1) {
            entry = 7;
          }
        }
        if (entry > 0) SelectWorkOffsetEntry(entry);
      } else if (code == 56) {
        SetToolLengthOffset(1);
      }
      break;
    case 65:
    case 66:
    case 67:
      // The words after a macro call code are its arguments. Reading on would turn them into
      // moves, feeds or offsets.
      EndBlock();
      break;
    case 68:
      if (IsFanuc()) {
        scan.g68_block = 1;
        // The rotation entry is opened before the block's other words are read; the axis, I/J/K
        // and R words then fill it, and EndRotationDefinition closes it after the scan.
        BeginRotationDefinition(LineHasLetter("IJK") ? 1 : 0);
      }
      break;
    case 69:
      if (IsFanuc()) m.rotation_state = 3;
      break;
    case 92:
      scan.g92_block = 1;
      g92_block_active = 1;
      break;
    case 90:
      m.incremental_mode = 0;
      break;
    case 91:
      m.incremental_mode = 1;
      break;
    case 98:
      m.cycle_return_mode = 1;
      break;
    case 99:
      m.cycle_return_mode = 0;
      break;
    case 132:
      if (!nc_parser_hooks.read_nurbs_block || nc_parser_hooks.read_nurbs_block(&scan.pos, scan.line, 'Q')) {
        cm.motion_mode = MOTION_POINT_LIST;
        m.modal_motion = MOTION_POINT_LIST;
      }
      EndBlock();
      break;
    default:
      if (code >= 70 && code <= 89) {
        // On Heidenhain the code only names the cycle; the M99 in HandleMWord starts it. Elsewhere
        // 73, 74, 76 and 81 to 89 start at once, OSP's G71 waits for a Z word that gives the
        // return level, and the remaining codes of 70 to 79 end a running cycle.
        if (IsHeidenhain()) {
          m.heidenhain_cycle = code;
        } else if (code <= 79) {
          if (code == 73 || code == 74 || code == 76) StartCycle(code);
          else if (IsOsp() && code == 71) m.osp_g71_pending = 1;
          else EndCycle();
        } else if (code == 80) {
          // In a cycle the tool-axis word goes to cycle_bottom, not to programmed_point. Setting
          // the point to the block's start here makes a following incremental word count from
          // where the tool axis stands.
          if (m.cycle_return_mode == 0) {
            int t = ToolAxis();
            m.programmed_point[t] = cm.block_start_point[t];
          }
          EndCycle();
        } else {
          StartCycle(code);
        }
      }
      break;
  }
}

// ---------------------------------------------------------------- T words

void SelectNextTool(long long n) {
  // A number outside the table is ignored and the earlier selection stays.
  if (n >= 0 && n <= tool_table_capacity) nc_modal.next_tool_no = static_cast<int32_t>(n);
}

void HandleTWord() {
  NcModalState& m = nc_modal;
  const ControllerDefinition& c = controller_definition;
  int32_t at_t = scan.pos;  // on the 'T'
  scan.pos++;
  m.t_word_seen = 1;
  if (IsHeidenhain() && StartsWithIgnoreCaseAscii(std::string_view(scan.line + at_t, scan.len - at_t), "TOOL CALL")) {
    // Nine letters of "TOOL CALL" and the separator after them. The clamp keeps the cursor inside
    // the line when nothing follows; the number is then read as 0.
    int32_t q = at_t + 9 + 1;
    if (q > scan.len) q = scan.len;
    int n = 0;
    ReadIntWord(&q, scan.line, &n);
    SelectNextTool(n);
    EndBlock();
    return;
  }
  if (c.dialect_siemens) {
    // T="name" looks the tool up by its name, T=5 takes the number. An unknown name comes back as
    // 0 and selects tool 0. Both forms take the whole rest of the block.
    int32_t eq = SkipBlanksExpect(scan.line, at_t, '=');
    if (eq >= 0) {
      int32_t quote = SkipBlanksExpect(scan.line, eq, '"');
      if (quote >= 0) {
        const char* close = std::strchr(scan.line + quote + 1, '"');
        if (close) {
          int n = static_cast<int>(close - (scan.line + quote + 1));
          SelectNextTool(FindToolByName(scan.line + quote + 1, n));
          EndBlock();
          return;
        }
        // Without the closing quote the word is read as a plain T word.
      } else {
        int32_t q = eq + 1;
        int n = 0;
        ReadIntWord(&q, scan.line, &n);
        SelectNextTool(n);
        EndBlock();
        return;
      }
    }
  }
  int t = 0;
  ReadIntWord(&scan.pos, scan.line, &t);
  m.t_word = t;
  const MachineDefinition& md = machine_definition;
  // The low digits of the T word are the length offset number: with two split digits T1203 is tool
  // 12 with offset 3. The limit below 9 digits keeps the divisor within the range of an int. An
  // offset number of 0, or one outside the table, cancels the length offset.
  if (md.atc_type == ATC_DIRECT && md.t_code_split && md.t_code_split_digits > 0 && md.t_code_split_digits < 9) {
    long long div = 1;
    for (int k = 0; k < md.t_code_split_digits; ++k) div *= 10;
    long long tool = t / div;
    int h = static_cast<int>(t % div);
    SelectNextTool(tool);
    if (h < 0 || h >= CTL_OFFSET_TABLE_SIZE) h = 0;
    m.h_number = h;
    if (h == 0) {
      CancelToolLengthOffset();
    } else {
      SetToolLengthOffset(1);
    }
  } else if (t >= 0) {
    SelectNextTool(t);
  }
}

// ---------------------------------------------------------------- M words

void HandleMWord() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const ControllerDefinition& c = controller_definition;
  scan.pos++;
  int code = 0;
  ReadIntWord(&scan.pos, scan.line, &code);
  m.block_m_code = code;
  if (m.code_usage_on && code >= 0 && code < 200) m.m_code_used[code] = 1;
  // These flags tell the P and S handlers what their word means, so the M word must stand before
  // them in the block.
  if (code == 98) scan.m98_block = 1;
  if (code == 198) scan.m198_block = 1;
  if (code == 29) scan.m29_block = 1;

  if (IsOsp() && code >= 52 && code <= 54) {
    m.cycle_return_mode = code == 52 ? 1 : code == 53 ? 2 : 0;
    return;
  }
  // Here M99 runs the cycle stored by the earlier G word, at the current position. axis_word_seen
  // is set so that a block without axis words still counts as one. The cycle's feed goes into
  // feed_rate but not into modal_feed, so the next block starts with the old feed again.
  if (IsHeidenhain() && code == 99) {
    m.canned_cycle = m.heidenhain_cycle;
    m.initial_level = cm.block_start_point[ToolAxis()];
    m.repeat_count = 1;
    m.axis_word_seen = 1;
    m.block_m_code = 0;
    cm.feed_rate = m.cycle_feed;
    return;
  }
  if (code == 3 || code == 4 || code == 5) {
    m.spindle_direction = code == 3 ? 1 : code == 4 ? -1 : 0;
    return;
  }
  // '<' does not end a word, so ReadIntWord runs over it and stops on the first letter of the
  // name. The bracket is therefore looked for just before the cursor.
  if (IsFanuc() && (code == 98 || code == 198) && scan.pos > 0 && scan.pos < scan.len &&
      scan.line[scan.pos - 1] == '<') {
    if (nc_program.program_depth < MAX_PROGRAM_DEPTH) {
      const char* start = scan.line + scan.pos;
      const char* close = std::strchr(start, '>');
      if (close) {
        std::string name(start, static_cast<size_t>(close - start));
        const int times = SubprogramRepeatCount();
        // The repeats are set after a successful call, because they belong to the program just
        // entered. A count of 0 skips the call.
        if (times > 0 && CallSubprogramFile(name.c_str())) SetEnteredSubprogramRepeats(times);
      }
    }
    EndBlock();
    return;
  }
  if ((code == 2 || code == 30) && c.run_from_memory) {
    // End state 1 means that compensation still holds a motion, 2 that nothing is held back.
    int held = nc_parser_hooks.compensation_holds_motion ? nc_parser_hooks.compensation_holds_motion() : 0;
    nc_program.nc_end_state = held ? 1 : 2;
    EndBlock();
    return;
  }
  // In the main program (depth 0) an M99 returns from nothing and the scan simply goes on.
  if (code == 99 && (IsFanuc() || IsOsp()) && nc_program.program_depth >= 1) {
    ReturnFromSubprogram();
    EndBlock();
    return;
  }
}

// ---------------------------------------------------------------- axis words

void HandleAxisWord(int a) {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  ControllerDefinition& c = controller_definition;
  scan.pos++;
  // The first axis word of a block whose latest G code is not G49 moves a waiting G49 from 1 to 2.
  if (m.g49_pending == 1 && m.block_g_code != 49) m.g49_pending = 2;
  m.axis_word_seen = 1;
  double v = 0;
  ReadCoordinateWord(&scan.pos, scan.line, &v);
  // A value that cannot be represented is an NC error; the word is dropped,
  // so no motion runs off to a point that does not exist.
  if (!AcceptCoordinate(v)) return;
  // The order of the tests from here on decides what the word means: the first match takes the
  // value and returns, and just what is left over becomes an ordinary end point. In a cycle the
  // tool-axis word is the bottom, kept as programmed, without the increment or the scaling.
  if (CycleActive() && a == ToolAxis()) {
    m.cycle_bottom = v;
    return;
  }
  const int bg = m.block_g_code;
  // G52 changes the shift of the work offset entry in force. It is not a move: axis_moved stays as
  // it is, and ApplyG52 follows after the scan.
  if (bg == 52 && IsFanuc()) {
    int e = m.work_offset_index;
    if (e >= 0 && e < CTL_WORK_OFFSET_ENTRIES) {
      if (m.incremental_mode) c.work_offset_shifts[e][a] += v;
      else c.work_offset_shifts[e][a] = v;
    }
    return;
  }
  if (bg == 53) {
    // The word is a machine position; taking off the work offset gives program coordinates. With
    // an offset of -300, X-100 becomes 200. The programmed point follows, so later incremental
    // words start from there.
    cm.block_end_point[a] = v - m.work_offset[a];
    m.programmed_point[a] = cm.block_end_point[a];
    cm.axis_moved = 1;
    return;
  }
  if (bg == 51) {
    m.scale_centre[a] = v;
    return;
  }
  if (bg == 501 || bg == 511) {
    SetMirrorAxis(a, v, bg == 511);
    return;
  }
  // In a G68 block every axis word that gets this far is a rotation centre, not a move.
  if (scan.g68_block && RotationEntryOpen()) {
    m.rotation_stack[m.rotation_depth].rotation_centre[a] = v;
    return;
  }
  if (m.ref_return_mode == 1) {
    // An incremental intermediate point builds on where the tool is in
    // program coordinates: current_position carries the length offset (and
    // rotation), which the move to the point gets again when it is mapped.
    m.ref_intermediate[a] = m.incremental_mode ? v + cm.block_start_point[a] : v;
    m.ref_intermediate_given[a] = 1;
    return;
  }
  if (m.ref_return_mode == 2) {
    // The G29 target counts from the intermediate point of the earlier G28/G30 when incremental,
    // not from where the tool stands now.
    m.g29_target[a] = m.incremental_mode ? v + m.ref_intermediate[a] : v;
    m.g29_target_given[a] = 1;
    return;
  }
  if (m.g10_active && (m.g10_l == 2 || m.g10_l == 20)) {
    // L2 P0 is the external offset and P1 to P6 are G54 to G59; L20 P1 is entry 7. L and P must
    // stand before the axis words, since each axis word is stored as soon as it is read. Without a
    // P the word is dropped.
    int e = m.g10_p_given ? (m.g10_l == 20 ? m.g10_p + 6 : m.g10_p) : -1;
    if (e >= 0 && e < CTL_WORK_OFFSET_ENTRIES) {
      if (m.incremental_mode) c.work_offsets[e][a] += v;
      else c.work_offsets[e][a] = v;
      // Only the entry in force (or the external offset under it) moves the
      // coordinates, and then as selecting the entry again would: G52 and
      // G92 shifts stay, the tool stays where it is.
      if (m.work_offset_index >= 1 && (e == m.work_offset_index || e == 0))
        SelectWorkOffsetEntry(m.work_offset_index);
    }
    return;
  }
  if (IsOsp() && m.osp_g71_pending && a == 2) {
    if (m.scaling_on) ScaleCoordinate(a, &v);
    m.osp_return_level = v;
    m.osp_g71_pending = 0;
    cm.axis_moved = 1;
    return;
  }
  double e = c.axis_code_negated[a] ? -v : v;
  if (m.incremental_mode && !scan.g92_block) e += m.programmed_point[a];
  // Checked again because the sum can leave the range although the word itself is within it.
  if (!AcceptCoordinate(e)) return;
  // programmed_point keeps the value before scaling and block_end_point gets the scaled one.
  // Otherwise the next incremental word would build on a point that was already scaled, and the
  // scaling would apply twice.
  m.programmed_point[a] = e;
  cm.block_end_point[a] = e;
  if (m.scaling_on && !scan.g92_block) ScaleCoordinate(a, &cm.block_end_point[a]);
  cm.axis_moved = 1;
}

void HandleArcCentreWord(int a) {
  NcModalState& m = nc_modal;
  ControllerDefinition& c = controller_definition;
  scan.pos++;
  // In a G51 block I, J and K are scale factors per axis: I500 with a scale unit of 1000 is 0.5.
  // ReadScaledWord leaves the cursor on the digits, and the scan loop passes them one by one.
  if (scan.g51_block) {
    if (IsFanuc()) ReadScaledWord(&scan.pos, scan.line, c.scale_unit, &c.scale_factors[a]);
    else if (IsOsp()) ReadScaledWord(&scan.pos, scan.line, 1, &c.scale_factors[a]);
    return;
  }
  double v = 0;
  ReadCoordinateWord(&scan.pos, scan.line, &v);
  if (!AcceptCoordinate(v)) return;
  if (c.axis_code_negated[a]) v = -v;
  m.arc_offsets[a] = v;
  if (IsFanuc() && scan.g68_block) {
    // In a G68 block the non-zero component names the rotation axis, 1 to 3 for I, J, K: "I0 J0
    // K1" gives 3. Returning here keeps these words from counting as an arc centre.
    if (v != 0.0 && RotationEntryOpen()) m.rotation_stack[m.rotation_depth].axis_kind = a + 1;
    return;
  }
  if (m.scaling_on && c.scale_effect[a]) m.arc_offsets[a] *= m.scale_uniform ? m.scale_factor : c.scale_factors[a];
  m.arc_offsets_given = 1;
  // I/J/K and R each set arc_form, so when a block has both, the later word decides how the arc is
  // built.
  m.arc_form = 1;
}

// Reached only while a canned cycle is active. On OSP K is the clearance of G83 or the retract of
// G73; elsewhere it is the repeat count. K0 means no repetition unless the setting turns it into
// 1, and negative counts become 0.
void HandleCycleKWord() {
  NcModalState& m = nc_modal;
  ControllerDefinition& c = controller_definition;
  scan.pos++;
  if (IsOsp()) {
    double v = 0;
    ReadCoordinateWord(&scan.pos, scan.line, &v);
    if (m.canned_cycle == 83) c.g83_clearance = static_cast<float>(v);
    else if (m.canned_cycle == 73) c.g73_retract = static_cast<float>(v);
    return;
  }
  int k = 0;
  ReadIntWord(&scan.pos, scan.line, &k);
  if (k == 0 && c.cycle_ignore_k0) k = 1;
  if (IsHeidenhain()) k = 1;
  m.repeat_count = k < 0 ? 0 : k;
}

void HandleOspCall() {
  scan.pos += 4;
  char letter = NextLetterAt(scan.pos, &scan.pos);
  // Without an O name the scan goes on after the letters CALL instead of ending the block.
  if (letter != 'O') return;
  if (nc_program.program_depth < MAX_PROGRAM_DEPTH) {
    if (controller_definition.run_from_memory) {
      int32_t q = scan.pos + 1;
      int o = 0;
      ReadIntWord(&q, scan.line, &o);
      CallSubprogramInMemory(o);
    } else {
      // The name is the rest of the line including its O, without the line end.
      int32_t end = scan.len;
      while (end > scan.pos && (scan.line[end - 1] == '\n' || scan.line[end - 1] == '\r')) --end;
      std::string name(scan.line + scan.pos, static_cast<size_t>(end - scan.pos));
      CallSubprogramFile(name.c_str());
    }
  }
  EndBlock();
}

// G10 R: offset table entry P.
void SetOffsetFromG10(double v) {
  NcModalState& m = nc_modal;
  ControllerDefinition& c = controller_definition;
  // P must have been read before R in the same block, as each R is stored at once. With G91 the
  // value is added to the entry.
  if (!m.g10_p_given || m.g10_p < 0 || m.g10_p >= CTL_OFFSET_TABLE_SIZE) return;
  int p = m.g10_p;
  auto put = [&](std::array<float, CTL_OFFSET_TABLE_SIZE>& table) {
    table[p] = static_cast<float>(m.incremental_mode ? table[p] + v : v);
  };
  // Type 1 keeps one value per number for both length and radius; type 2 splits geometry (L10)
  // from wear. The other types use four tables: L10 length, L11 or L1 length wear, L12 radius, any
  // other L radius wear.
  switch (c.offset_memory_type) {
    case 1:
      put(c.tool_length_offsets);
      put(c.tool_radius_offsets);
      break;
    case 2:
      if (m.g10_l == 10) {
        put(c.tool_length_offsets);
        put(c.tool_radius_offsets);
      } else {
        put(c.tool_length_wear);
        put(c.tool_radius_wear);
      }
      break;
    default:
      if (m.g10_l == 10) put(c.tool_length_offsets);
      else if (m.g10_l == 11 || m.g10_l == 1) put(c.tool_length_wear);
      else if (m.g10_l == 12) put(c.tool_radius_offsets);
      else put(c.tool_radius_wear);
      break;
  }
}

// What R means depends on the words before it: the angle in a G68 block, the offset value in a G10
// block, "RTS" as the return of an OSP subprogram. After that an active cycle takes it as the R
// level, and otherwise it is an arc radius.
void HandleRWord() {
  NcModalState& m = nc_modal;
  const int32_t at_r = scan.pos;
  scan.pos++;
  if (IsFanuc() && scan.g68_block && RotationEntryOpen()) {
    ReadScaledWord(&scan.pos, scan.line, controller_definition.angle_unit, &m.rotation_stack[m.rotation_depth].angle);
    return;
  }
  if (m.g10_active) {
    double v = 0;
    ReadCoordinateWord(&scan.pos, scan.line, &v);
    SetOffsetFromG10(v);
    return;
  }
  if (IsOsp() && nc_program.program_depth >= 1 &&
      StartsWithIgnoreCaseAscii(std::string_view(scan.line + at_r, scan.len - at_r), "RTS")) {
    ReturnFromSubprogram();
    EndBlock();
    return;
  }
  double v = 0;
  ReadCoordinateWord(&scan.pos, scan.line, &v);
  if (!CycleActive()) {
    arc_r_word = v;
    m.arc_form = 2;
  } else {
    m.cycle_r_level = v;
  }
}

// P has the most meanings of all words, so the tests run from the narrowest to the widest: G51
// factor, G10 entry, then dwell, G30 point and subprogram calls, then cycle parameters. M98 is let
// through even while a cycle is active, because its P is a program number and not a dwell.
void HandlePWord() {
  NcModalState& m = nc_modal;
  const ControllerDefinition& c = controller_definition;
  scan.pos++;
  if (scan.g51_block) {
    if (IsFanuc()) ReadScaledWord(&scan.pos, scan.line, c.scale_unit, &m.scale_factor);
    else if (IsOsp()) ReadScaledWord(&scan.pos, scan.line, 1, &m.scale_factor);
    m.scale_uniform = 1;
    return;
  }
  if (m.g10_active) {
    int n = 0;
    ReadIntWord(&scan.pos, scan.line, &n);
    m.g10_p = n;
    m.g10_p_given = 1;
    return;
  }
  const bool heidenhain_cycle = IsHeidenhain() && (CycleActive() || m.heidenhain_cycle != 80);
  if (scan.m98_block || (!CycleActive() && !heidenhain_cycle)) {
    if (m.dwell_block) {
      ReadMilliWord(&scan.pos, scan.line, &m.p_value);
      return;
    }
    if (m.block_g_code == 30) {
      int n = 0;
      ReadIntWord(&scan.pos, scan.line, &n);
      // Only REF-PT1..4 exist; another number is "not defined" for the executor.
      m.ref_point_no = (n >= 1 && n <= 4) ? n - 1 : -1;
      return;
    }
    if (scan.m98_block) {
      int n = 0;
      ReadIntWord(&scan.pos, scan.line, &n);
      const int times = SubprogramRepeatCount();
      // M98 calls from memory, so it does nothing unless the program runs from there. The block
      // ends in either case: words after the P are not read, which is why the L word is looked up
      // in advance.
      if (times > 0 && nc_program.program_depth < MAX_PROGRAM_DEPTH && c.run_from_memory &&
          CallSubprogramInMemory(n))
        SetEnteredSubprogramRepeats(times);
      EndBlock();
      return;
    }
    if (scan.m198_block) {
      int n = 0;
      ReadIntWord(&scan.pos, scan.line, &n);
      const int times = SubprogramRepeatCount();
      if (times > 0 && nc_program.program_depth < MAX_PROGRAM_DEPTH) {
        std::string name = FormatC("O%d", n);
        int called = CallSubprogramFile(name.c_str());
        // The file may carry the bare or the four-digit number: P12 tries O12 first and then
        // O0012. From 1000 on both forms are the same, so a second try would be pointless.
        if (!called && n < 1000 && n >= 0) {
          name = FormatC("O%04d", n);
          called = CallSubprogramFile(name.c_str());
        }
        if (called) SetEnteredSubprogramRepeats(times);
      }
      EndBlock();
      return;
    }
    ReadPlainWord(&scan.pos, scan.line, &m.p_value);
    return;
  }
  if (heidenhain_cycle) {
    ReadCycleParameters(&scan.pos, scan.line);
    return;
  }
  ReadMilliWord(&scan.pos, scan.line, &m.p_value);
}

// An arc block: an arc motion outside a canned cycle (a cycle block keeps the
// modal G02/G03 of an earlier block, but its words belong to the cycle).
bool ArcBlock() {
  const int mode = current_motion.motion_mode;
  return (mode == MOTION_ARC_CW || mode == MOTION_ARC_CCW) && !CycleActive();
}

void HandleQWord() {
  NcModalState& m = nc_modal;
  scan.pos++;
  double v = 0;
  ReadCoordinateWord(&scan.pos, scan.line, &v);
  // The value is read before this test so that the cursor moves past it and cycle_q keeps its
  // value for the cycle.
  if (ArcBlock()) return;  // Q means nothing in an arc block
  m.cycle_q = v;
  if (IsHeidenhain() && CycleActive()) m.cycle_q = std::fabs(m.cycle_q);
}

// In a G10 block L selects the table and must come after the G10. In a FANUC arc block it is
// ignored; otherwise it is the repeat count, where L0 means no repetition unless the setting makes
// it 1.
void HandleLWord() {
  NcModalState& m = nc_modal;
  scan.pos++;
  int l = 0;
  ReadIntWord(&scan.pos, scan.line, &l);
  if (m.g10_active) {
    m.g10_l = l;
    return;
  }
  if (IsFanuc() && ArcBlock()) return;
  if (l == 0 && CycleActive() && controller_definition.cycle_ignore_l0) l = 1;
  if (IsHeidenhain()) l = 1;
  m.repeat_count = l < 0 ? 0 : l;
}

void HandleDWord() {
  NcModalState& m = nc_modal;
  ControllerDefinition& c = controller_definition;
  scan.pos++;
  int d = 0;
  ReadIntWord(&scan.pos, scan.line, &d);
  if (d < 0 || d >= CTL_OFFSET_TABLE_SIZE) d = 0;
  m.d_number = d;
  // With the automatic setting the D entry is overwritten with half the current tool's diameter
  // before the radius is taken from it. Entry 0 is left out, as D0 stands for no offset.
  if (c.d_code_value_auto && d > 0) c.tool_radius_offsets[d] = current_tool_profile.current_tool.diameter / 2.0f;
  SetCompRadius();
}

void HandleHWord() {
  NcModalState& m = nc_modal;
  ControllerDefinition& c = controller_definition;
  scan.pos++;
  int h = 0;
  ReadIntWord(&scan.pos, scan.line, &h);
  // After G15 the work offset switches at once, so axis words further on in the block use the new
  // entry. After G16 the number is only noted, and ParseBlock switches after the scan.
  if (IsOsp() && m.osp_coordinate_switch && (scan.osp_g15_block || scan.osp_g16_block)) {
    if (h < 0 || h >= CTL_WORK_OFFSET_ENTRIES) return;
    if (scan.osp_g15_block) SwitchOspWorkOffset(h);
    else scan.osp_g16_entry = h;
    return;
  }
  if (h < 0 || h >= CTL_OFFSET_TABLE_SIZE) h = 0;
  m.h_number = h;
  if (h == 0) {
    m.length_offset_sign = 0;
    m.tool_length_offset = 0;
    return;
  }
  if (c.h_code_value_auto) c.tool_length_offsets[h] = static_cast<float>(current_tool_profile.arbor_top_height);
  // The sign comes from the earlier G43/G44. After an H0 it is 0, so a later H gives an offset of
  // 0 until the sign is set again.
  m.tool_length_offset = (static_cast<double>(c.tool_length_wear[h]) + c.tool_length_offsets[h]) * m.length_offset_sign;
  m.kept_length_offset = m.tool_length_offset;
}

void HandleFWord() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  scan.pos++;
  // In a rigid tapping cycle F is the thread pitch and must not touch the feed.
  if (m.rigid_tap && (m.canned_cycle == 74 || m.canned_cycle == 84)) {
    ReadPlainWord(&scan.pos, scan.line, &m.tap_pitch);
    return;
  }
  double feed = 0;
  // 0 means that the feed table has no such entry; the block then keeps the modal feed it started
  // with.
  if (!ReadFeedWord(&scan.pos, scan.line, &feed)) return;
  cm.feed_rate = feed;
  m.modal_feed = cm.feed_rate;
}


void HandleSWord() {
  NcModalState& m = nc_modal;
  scan.pos++;
  // An S after M29 arms rigid tapping and sets the tapping speed; the spindle speed stays as it
  // was.
  if (scan.m29_block) {
    m.rigid_tap = 1;
    ReadPlainWord(&scan.pos, scan.line, &m.tap_speed);
    return;
  }
  int s = 0;
  ReadIntWord(&scan.pos, scan.line, &s);
  m.s_word = s;
  m.spindle_speed = s;
}

void HandleNWord() {
  NcModalState& m = nc_modal;
  const int32_t at = scan.pos;
  scan.pos++;
  // Without this test the N would be read as a block number and the C of "NCYL" as a word of its
  // own.
  if (IsOsp() && at + 3 < scan.len && std::strncmp(scan.line + at + 1, "CYL", 3) == 0) {
    m.osp_cylinder = 1;
    scan.pos = at + 4;
    return;
  }
  int n = 0;
  ReadIntWord(&scan.pos, scan.line, &n);
  m.n_word = n;
}

// ---------------------------------------------------------------- arc geometry

void ComputeArcGeometry() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  // p0 and p1 span the plane and t is the axis normal to it. The arc is worked out in the plane
  // alone; movement along t becomes the helix height.
  const int p0 = m.plane_axis0, p1 = m.plane_axes[0], t = m.plane_axes[1];
  const double* s = cm.block_start_point;
  const double* e = cm.block_end_point;

  if (IsHeidenhain() && m.arc_offsets_given == 1) {
    cm.arc_centre[p0] = m.arc_offsets[p0] + (m.incremental_mode ? s[p0] : 0.0);
    cm.arc_centre[p1] = m.arc_offsets[p1] + (m.incremental_mode ? s[p1] : 0.0);
    // 2 marks the centre as already worked out. The offsets are not cleared between blocks on this
    // dialect, so a following arc without I/J reuses the same centre instead of adding the start
    // point again.
    m.arc_offsets_given = 2;
  }
  for (int k = 0; k < 3; ++k) cm.arc_normal[k] = k == t ? 1.0 : 0.0;
  m.helix_height = e[t] - s[t];

  bool centre_from_r = false;
  bool have_centre = true;
  if (m.arc_form == 1) {
    if (IsHeidenhain()) {
      cm.arc_start_dir[p0] = s[p0] - cm.arc_centre[p0];
      cm.arc_start_dir[p1] = s[p1] - cm.arc_centre[p1];
      have_centre = m.arc_offsets_given != 0;
    } else if (m.arc_offsets_given) {
      cm.arc_centre[p0] = s[p0] + m.arc_offsets[p0];
      cm.arc_centre[p1] = s[p1] + m.arc_offsets[p1];
      cm.arc_start_dir[p0] = -m.arc_offsets[p0];
      cm.arc_start_dir[p1] = -m.arc_offsets[p1];
    } else {
      // No centre in this block and none carried over: no arc.
      have_centre = false;
    }
  } else if (m.arc_form == 2) {
    centre_from_r = true;
    double hx = (e[p0] - s[p0]) / 2.0, hy = (e[p1] - s[p1]) / 2.0;
    if (hx != 0.0 || hy != 0.0) {
      double r = arc_r_word;
      double rad = r * r - (hx * hx + hy * hy);
      // When the radius is shorter than half the chord, k is 0 and the centre falls on the middle
      // of the chord, which makes a half circle.
      double k = rad > 0 ? std::sqrt(rad) : 0.0;
      double nx = hy, ny = -hx;
      double nl = std::sqrt(nx * nx + ny * ny);
      nx /= nl;
      ny /= nl;
      // The centre lies on the normal through the middle of the chord. From (0,0) to (8,0) with
      // G02 R5 half the chord is 4 and k is 3, so the centre is (4,-3) and the sweep about 106
      // degrees. R-5 flips the normal: the centre is (4,3) and the sweep about 254 degrees.
      if ((m.arc_direction == 2 && r < 0) || (m.arc_direction == 3 && r > 0)) nx = -nx, ny = -ny;
      cm.arc_centre[p0] = s[p0] + hx + k * nx;
      cm.arc_centre[p1] = s[p1] + hy + k * ny;
      cm.arc_start_dir[p0] = s[p0] - cm.arc_centre[p0];
      cm.arc_start_dir[p1] = s[p1] - cm.arc_centre[p1];
    }
  } else {
    have_centre = false;
  }
  cm.arc_start_dir[t] = 0.0;
  cm.arc_centre[t] = s[t];

  const bool same_in_plane = e[p0] == s[p0] && e[p1] == s[p1];
  // R cannot describe a full circle: with equal start and end points infinitely many centres fit,
  // so the arc gets length 0. A centre given by I/J goes on and becomes a full turn.
  if ((centre_from_r || m.arc_offsets_given == 0) && same_in_plane) {
    cm.arc_length = 0;
    cm.arc_sweep = 0;
    return;
  }
  if (!have_centre) {
    cm.arc_length = 0;
    cm.arc_sweep = 0;
    return;
  }
  ComputeArcSweepFromCentre(m.arc_direction);
}

}  // namespace

// Needs arc_centre, the plane axes and the block's start and end points to be set. From them it
// derives the unit directions to both ends, both radii, the sweep in radians and the length.
void ComputeArcSweepFromCentre(int arc_direction) {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const int p0 = m.plane_axis0, p1 = m.plane_axes[0], t = m.plane_axes[1];
  const double* e = cm.block_end_point;
  const double* s = cm.block_start_point;
  const bool same_in_plane = e[p0] == s[p0] && e[p1] == s[p1];
  cm.arc_start_dir[p0] = s[p0] - cm.arc_centre[p0];
  cm.arc_start_dir[p1] = s[p1] - cm.arc_centre[p1];
  cm.arc_start_dir[t] = 0.0;
  cm.arc_end_dir[p0] = e[p0] - cm.arc_centre[p0];
  cm.arc_end_dir[p1] = e[p1] - cm.arc_centre[p1];
  cm.arc_end_dir[t] = 0.0;
  double rs = std::hypot(cm.arc_start_dir[p0], cm.arc_start_dir[p1]);
  double re = std::hypot(cm.arc_end_dir[p0], cm.arc_end_dir[p1]);
  cm.arc_radius = rs;
  cm.arc_end_radius = re;
  // The error is flagged but the arc is still worked out with both radii, so the fields hold
  // usable values.
  if (std::fabs(rs - re) >= controller_definition.r_tolerance) nc_program.nc_error_code = 1;
  if (rs < 1e-12 || re < 1e-12) {
    // The centre is the start or end point: there is no arc to cut.
    nc_program.nc_error_code = 1;
    cm.arc_length = 0;
    cm.arc_sweep = 0;
    return;
  }
  double sx = cm.arc_start_dir[p0] / rs, sy = cm.arc_start_dir[p1] / rs;
  double ex = cm.arc_end_dir[p0] / re, ey = cm.arc_end_dir[p1] / re;
  cm.arc_start_dir[p0] = sx, cm.arc_start_dir[p1] = sy;
  cm.arc_end_dir[p0] = ex, cm.arc_end_dir[p1] = ey;
  double sweep;
  if (same_in_plane) {
    sweep = kTwoPi;
  } else {
    double c = sx * ex + sy * ey;
    // Rounding can put the dot product of two unit vectors just outside -1 to 1, where acos
    // returns NaN.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    sweep = std::acos(c);
    double x = ey * sx - sy * ex;
    // acos gives the shorter angle, 0 to pi; the sign of the cross product tells which way round
    // it runs. If that is against the arc's direction, the arc is the rest of the circle: a
    // quarter turn the wrong way becomes three quarters.
    if ((arc_direction == 2 && x > 0) || (arc_direction == 3 && x < 0)) sweep = kTwoPi - sweep;
    // Ends that lie in the same direction from the centre but at different distances give 0, which
    // stands for a full turn.
    if (sweep == 0.0) sweep = kTwoPi;
  }
  cm.arc_sweep = sweep;
  // Mean radius times sweep: radius 10 over a quarter turn is about 15.7. The helix height is not
  // part of it.
  cm.arc_length = (rs + re) * sweep / 2.0;
}

// ---------------------------------------------------------------- word readers

void ReadIntWord(int32_t* cursor, const char* line, int* out) {
  int32_t len = LineLength(line);
  int32_t p = *cursor;
  // A letter without a number gives 0 and puts the cursor at the line's end, so the rest of the
  // block is not read.
  if (p >= len || IsWordEnd(line[p])) {
    *out = 0;
    *cursor = len;
    return;
  }
  *out = AtoiC(std::string_view(line + p, static_cast<size_t>(len - p)));
  while (p < len && !IsWordEnd(line[p])) ++p;
  *cursor = p;
}

// A number without a point counts increments unless the mode is normal: X1000 is 1 mm with a unit
// scale of 1000, X10. is 10 mm. A scale of 0 or less is taken as 1000.
void ReadCoordinateWord(int32_t* cursor, const char* line, double* out) {
  std::string_view w = WordText(line, *cursor);
  double v = AtofC(w);
  const ControllerDefinition& c = controller_definition;
  if (c.decimal_point_mode != DECIMAL_POINT_NORMAL && !HasPoint(w)) v /= (c.unit_scale > 0 ? c.unit_scale : 1000);
  *out = v;
  *cursor = WordEnd(line, *cursor);
}

int CoordinateInRange(double v) {
  // With a scale of 1000 the limit is 2147483.647 mm. NaN and infinity fail as well.
  const int32_t scale = controller_definition.unit_scale > 0 ? controller_definition.unit_scale : 1000;
  // Every coordinate is an int32 count of increments somewhere (rounding,
  // the optimised NC): beyond that it cannot be represented.
  return std::isfinite(v) && std::fabs(v) * scale <= 2147483647.0 ? 1 : 0;
}

int AcceptCoordinate(double v) {
  if (CoordinateInRange(v)) return 1;
  // An error already recorded in nc_error_code is kept. The caller sees the 0 and drops the word.
  if (nc_program.nc_error_code == 0) nc_program.nc_error_code = NC_ERROR_COORDINATE_RANGE;
  return 0;
}

void ReadPlainWord(int32_t* cursor, const char* line, double* out) {
  *out = AtofC(WordText(line, *cursor));
  *cursor = WordEnd(line, *cursor);
}

// Depending on the mode, F names an entry of the feed table: with every F in mode 1, with at most
// one character in mode 2, with at most two in mode 3. In mode 2, F5 takes entry 5 while F50 is a
// feed of 50. Trailing blanks do not count as characters.
int ReadFeedWord(int32_t* cursor, const char* line, double* feed) {
  const ControllerDefinition& c = controller_definition;
  std::string_view w = WordText(line, *cursor);
  double v = 0;
  ReadPlainWord(cursor, line, &v);
  size_t chars = w.size();
  while (chars > 0 && (w[chars - 1] == ' ' || w[chars - 1] == '\t' || w[chars - 1] == '\r')) --chars;
  const int mode = c.feed_word_mode;
  if (mode == 1 || (mode == 2 && chars <= 1) || (mode == 3 && chars <= 2)) {
    long long index = static_cast<long long>(v);
    // An index beyond the table is ignored: the feed stays as it was.
    if (index < 0 || index >= CTL_OFFSET_TABLE_SIZE) return 0;
    nc_modal.feed_table_index = static_cast<int32_t>(index);
    *feed = c.feed_table[static_cast<size_t>(index)];
    return 1;
  }
  *feed = v;
  return 1;
}

// Thousandths unless the word has a point, whatever the decimal-point setting. The cursor stays
// where it is, so the caller has to step past the number.
void ReadMilliWord(const int32_t* cursor, const char* line, double* out) {
  std::string_view w = WordText(line, *cursor);
  double v = AtofC(w);
  *out = HasPoint(w) ? v : v * 0.001;
}

// Like ReadMilliWord, but in the normal decimal-point mode a number without a point is taken as it
// stands.
void ReadMilliWordMode(const int32_t* cursor, const char* line, double* out) {
  std::string_view w = WordText(line, *cursor);
  double v = AtofC(w);
  *out = (HasPoint(w) || controller_definition.decimal_point_mode == DECIMAL_POINT_NORMAL) ? v : v * 0.001;
}

void ReadScaledWord(const int32_t* cursor, const char* line, int divisor, double* out) {
  std::string_view w = WordText(line, *cursor);
  double v = AtofC(w);
  *out = HasPoint(w) ? v : v / (divisor != 0 ? divisor : 1);
}

// Reads P01 to P05 or P1 to P5: the digit is the parameter number and the value comes after it.
// For the pecking cycles 73 and 83 an extra plunge depth sits at 3, which moves dwell and feed to
// 4 and 5. The cursor is set at the end because some of the readers do not move it.
void ReadCycleParameters(int32_t* cursor, const char* line) {
  NcModalState& m = nc_modal;
  int32_t len = LineLength(line);
  int32_t p = *cursor;
  if (p < len && line[p] == '0') ++p;
  if (p >= len) {
    *cursor = len;
    return;
  }
  char digit = line[p++];
  const bool pecking = m.heidenhain_cycle == 73 || m.heidenhain_cycle == 83;
  switch (digit) {
    case '1':
      ReadMilliWordMode(&p, line, &m.cycle_set_up);
      break;
    case '2':
      ReadCoordinateWord(&p, line, &m.cycle_depth);
      // A depth makes the block count as one with an axis word.
      m.axis_word_seen = 1;
      break;
    case '3':
      if (pecking) ReadCoordinateWord(&p, line, &m.cycle_plunge);
      else ReadMilliWord(&p, line, &m.cycle_dwell);
      break;
    case '4':
      if (pecking) ReadMilliWord(&p, line, &m.cycle_dwell);
      else ReadPlainWord(&p, line, &m.cycle_feed);
      break;
    case '5':
      if (pecking) ReadPlainWord(&p, line, &m.cycle_feed);
      break;
    default:
      break;
  }
  *cursor = WordEnd(line, p);
}

// A comment without its closing bracket runs to the end of the line.
void SkipComment(int32_t* cursor, const char* line) {
  const char* close = std::strchr(line + *cursor, ')');
  *cursor = close ? static_cast<int32_t>(close - line) + 1 : LineLength(line);
}

// Starts behind `pos`, so the character at `pos` itself is not looked at. Returns the position of
// `c`, or -1 when something else comes first.
int32_t SkipBlanksExpect(const char* line, int32_t pos, char c) {
  int32_t len = LineLength(line);
  int32_t p = pos + 1;
  while (p < len && (line[p] == ' ' || line[p] == '\t')) ++p;
  return (p < len && line[p] == c) ? p : -1;
}

// `text` need not end after the name: just `n` characters are compared, without regard to case.
// The search is held within both the capacity and the table's real size. With duplicate names the
// lowest number wins, and 0 means not found.
int FindToolByName(const char* text, int n) {
  if (n < 0) return 0;
  std::string_view want(text, static_cast<size_t>(n));
  int last = tool_table_capacity;
  if (last > static_cast<int>(tool_shapes.size()) - 1) last = static_cast<int>(tool_shapes.size()) - 1;
  for (int t = 1; t <= last; ++t) {
    const ToolShape& s = tool_shapes[static_cast<size_t>(t)];
    if (s.defined && s.name.size() == want.size() && EqualsIgnoreCaseAscii(s.name, want)) return t;
  }
  return 0;
}

// ---------------------------------------------------------------- the scan

void ParseBlock(const char* line) {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const ControllerDefinition& c = controller_definition;

  // Clears the per-block flags, so nothing set by the previous line can change how this one is
  // read.
  scan = BlockScan();
  scan.comp_state_at_start = m.comp_state;
  scan.line = line;
  scan.len = LineLength(line);
  g92_block_active = 0;
  // One executor call can parse several blocks: the block's G code is its own.
  m.block_g_code = 0;

  // The block starts where the last one ended. Axes without a word keep that value, so such a
  // block does not move them.
  for (int k = 0; k < 3; ++k) cm.block_start_point[k] = cm.block_end_point[k];
  // Heidenhain keeps the arc centre from block to block; elsewhere every arc needs its own.
  if (!IsHeidenhain()) {
    for (double& o : m.arc_offsets) o = 0.0;
    m.arc_offsets_given = 0;
  }
  m.axis_word_seen = 0;
  m.dwell_block = 0;
  m.machine_coords_block = 0;
  m.local_coords_block = 0;
  m.ref_return_mode = 0;
  m.interference_found = 0;
  m.radius_offset_alarm = 0;
  m.g10_p_given = 0;
  // Words may change feed and motion for this block alone; each block starts again from the modal
  // values.
  cm.feed_rate = m.modal_feed;
  cm.motion_mode = m.modal_motion;

  // The last character, normally the line end, never starts a word. In an empty line the limit is
  // -1 and the loop does not run.
  while (scan.pos < scan.len - 1) {
    const char ch = line[scan.pos];
    if (ch == 'G') {
      scan.pos++;
      HandleGWord();
    } else if (ch == 'T') {
      HandleTWord();
    } else if (ch == 'M') {
      // The axis letters are configurable and are tested before the fixed letters below, so a
      // letter assigned to an axis loses its other meaning.
      HandleMWord();
    } else if (ch == c.axis_letters[0] || ch == c.axis_letters[1] || ch == c.axis_letters[2]) {
      int a = ch == c.axis_letters[0] ? 0 : ch == c.axis_letters[1] ? 1 : 2;
      HandleAxisWord(a);
    } else if (ch == 'K' && CycleActive()) {
      HandleCycleKWord();
    } else if (ch == c.arc_centre_letters[0] || ch == c.arc_centre_letters[1] || ch == c.arc_centre_letters[2]) {
      int a = ch == c.arc_centre_letters[0] ? 0 : ch == c.arc_centre_letters[1] ? 1 : 2;
      HandleArcCentreWord(a);
    } else if (IsOsp() && (ch == 'C' || ch == 'c') &&
               StartsWithIgnoreCaseAscii(std::string_view(line + scan.pos, scan.len - scan.pos), "CALL")) {
      HandleOspCall();
    } else if (ch == 'R') {
      HandleRWord();
    } else if (ch == 'P') {
      HandlePWord();
    } else if (ch == 'Q') {
      HandleQWord();
    } else if (ch == 'L') {
      HandleLWord();
    } else if (ch == 'D') {
      HandleDWord();
    } else if (ch == 'H') {
      HandleHWord();
    } else if (ch == 'F') {
      HandleFWord();
    } else if (ch == 'O') {
      scan.pos++;
      int o = 0;
      ReadIntWord(&scan.pos, line, &o);
      m.o_word = o;
    } else if (ch == 'S') {
      HandleSWord();
    } else if (ch == 'N') {
      HandleNWord();
    } else if (ch == '(') {
      if (nc_parser_hooks.apply_nc_tool_plugin) nc_parser_hooks.apply_nc_tool_plugin(line);
      SkipComment(&scan.pos, line);
    } else if (IsHeidenhain() && ch == ';') {
      EndBlock();
    } else if (IsCp932LeadByte(static_cast<unsigned char>(ch))) {
      // Its second byte can have the value of an ASCII letter, so both bytes are passed together.
      scan.pos += 2;  // a two-byte character is never a word letter
    } else {
      scan.pos++;
    }
  }

  // After the scan.
  if (nc_parser_hooks.words_read) nc_parser_hooks.words_read();
  if (scan.g68_block) EndRotationDefinition();
  // Done after the scan because the geometry needs the end point, the centre or radius and the
  // direction, which may stand in any order in the block.
  if (cm.motion_mode == MOTION_ARC_CW || cm.motion_mode == MOTION_ARC_CCW) {
    ComputeArcGeometry();
  } else if (IsHeidenhain() && m.arc_offsets_given) {
    cm.arc_length = 0;
  }
  // G10 holds for its own block; left on, it would turn the next block's axis words into table
  // entries.
  m.g10_l = 0;
  m.g10_active = 0;
  if (scan.osp_g16_block && scan.osp_g16_entry >= 0) SwitchOspWorkOffset(scan.osp_g16_entry);
  if (scan.g92_block) ApplyG92();
  if (m.local_coords_block) ApplyG52();
  g92_block_active = 0;

  // A cutting move without a feed is error 2. Rapids and blocks that go nowhere are left out, so
  // setup lines ahead of the first F word do not raise it.
  if (c.check_zero_feed && cm.motion_mode != MOTION_RAPID && cm.feed_rate == 0.0) {
    const double* s = cm.block_start_point;
    const double* e = cm.block_end_point;
    if (s[0] != e[0] || s[1] != e[1] || s[2] != e[2]) nc_program.nc_error_code = 2;
  }
}
