// NC output of an optimisation run. See nc_output.h.
#include "nc/nc_output.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/binary_io.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/vector_math.h"
#include "cutting/alarm_text.h"
#include "cutting/tool_contact.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/shell_helpers.h"

// Turns simulated steps into two optional outputs: an optimised NC program and a cutting-data log,
// as text or compact binary. OpenNcOutputFiles opens the streams and WriteNcPreamble sets the
// start point before the first step. RecordOutputStep logs a step and gathers steps of the same
// treatment into one pending block, which FlushOptNcBlock writes using only the words that
// changed. They share opt_nc_state, so a position or mode written without updating it puts later
// words out of step. CloseNcOutputFiles flushes the last block and commits the files.
// WritePointPathNc stands apart and writes a path through picked points.
OptNcState opt_nc_state;
// The last record handled, which WriteCutDataRecord compares the next one with. OpenNcOutputFiles
// gives it a start value, and WriteNcPreamble replaces its position when the stream is binary.
CutDataRecord cut_data_previous;
double output_step_area = 0;
double output_step_weighted_area = 0;
int32_t nc_output_failed = 0;

namespace {

enum { OPT_CUT_NO = 0, OPT_CUT_OPTIMIZE = 1, OPT_CUT_ESCAPE = 2 };
enum { AIRCUT_NO = 0, AIRCUT_ESCAPE = 1, AIRCUT_MAXOPTF = 2, AIRCUT_MAXFEED = 3 };

// One output stream with the path it goes to (CP932).
struct OutputStream {
  SafeWriter writer;
  int32_t open = 0;
  int32_t binary = 0;
  int32_t mode = 0;
  std::string path;
};
OutputStream opt_out;
OutputStream cut_out;
int32_t cut_header_written = 0;

// Increments per millimetre. A unit_scale of zero or less counts as 1000, so a division by Unit()
// cannot meet zero.
int32_t Unit() { return controller_definition.unit_scale > 0 ? controller_definition.unit_scale : 1000; }

// A closed stream drops the text silently, so callers need not test whether the output is enabled
// or failed to open.
void Put(OutputStream& s, std::string_view text) {
  if (!s.open) return;
  SafeWriterWrite(&s.writer, text);
}

void PutBytes(OutputStream& s, const void* data, size_t size) {
  if (!s.open) return;
  SafeWriterWrite(&s.writer, data, size);
}

// A problem with an output: a box, or in log runs an entry of the run's log
// record (" - " and the text, as the other entries of the record).
void ReportOutputProblem(const std::string& english, const std::string& japanese) {
  nc_output_failed = 1;
  if (command_line.log_batch_run && alarm_log_writer_hook) {
    // An entry of the run's record, on its line like the alarms: a line end
    // here would leave the rest of the record without its time stamp. The
    // job's stderr gets it too, since the log itself may be what failed.
    const std::string text = PickText(TextPair{english.c_str(), japanese.c_str()});
    alarm_log_writer_hook(" - " + text);
    std::fprintf(stderr, "kiruta: %s\n", Cp932ToUtf8(text).c_str());
    return;
  }
  ShowMessageText(PickText(TextPair{english.c_str(), japanese.c_str()}), PickText(TextPair{"NC output", "NC出力"}),
                  BOX_ICON_ERROR | BOX_TOPMOST);
}

// An extension for the AUTO names: letters, digits and '_' only, so that a
// name can never leave its folder or become a different kind of file.
std::string CheckedSuffix(const std::string& suffix, const char* fallback, const char* key) {
  bool ok = !suffix.empty();
  for (unsigned char c : suffix)
    if (!(std::isalnum(c) || c == '_')) ok = false;
  if (ok) return suffix;
  ReportOutputProblem(std::string("\"") + key + "\" must be a bare extension (letters, digits, '_'): \"" + suffix +
                          "\"; \"" + fallback + "\" is used.",
                      std::string("「") + key + "」は拡張子だけを指定してください: \"" + suffix + "\"。\"" + fallback +
                          "\"を使います。");
  nc_output_failed = 0;  // the output is still written, under the default
  return fallback;
}

// The title is cut to 64 bytes at a CP932 character boundary first, then ended at its first dot,
// not its last: "PART.A" with suffix "ONC" becomes "PART.ONC".
std::string AutoName(const std::string& suffix) {
  std::string title = GetPathFileName(nc_program.nc_file_path, 1);
  title.resize(Cp932SafeCutLength(title, 64));
  const size_t dot = title.find('.');
  return (dot == std::string::npos ? title : title.substr(0, dot)) + "." + suffix;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return JoinPath(folder.empty() ? settings.nc_dir : folder, name);
}

// The same file: one inode for existing files (links included), the same
// absolute name for a file not there yet.
bool SameTarget(const std::string& cp932_a, const std::string& cp932_b) {
  const std::string a = ToOsPath(cp932_a), b = ToOsPath(cp932_b);
  struct stat st;
  if (::stat(a.c_str(), &st) == 0 && ::stat(b.c_str(), &st) == 0) return IsSameFile(a, b) != 0;
  std::error_code ec;
  // At least one file is not there yet, so the names are compared after resolving the part of each
  // path that exists. If that fails, the plain strings decide.
  const auto ca = std::filesystem::weakly_canonical(a, ec);
  if (ec) return a == b;
  const auto cb = std::filesystem::weakly_canonical(b, ec);
  if (ec) return a == b;
  return ca == cb;
}

// The NC program and its open subprogram files, which an output must never
// replace.
std::string ConflictingInput(const std::string& cp932_path) {
  if (!nc_program.nc_file_path.empty() && SameTarget(cp932_path, nc_program.nc_file_path))
    return nc_program.nc_file_path;
  for (int32_t d = 0; d < nc_program.program_depth && d < MAX_PROGRAM_DEPTH; ++d) {
    const ProgramLevel& l = nc_program.program_levels[d];
    // A level held in memory or without an open file has no file on disk in use, so it cannot
    // conflict.
    if (l.in_memory || !l.file) continue;
    const std::string sub = nc_program.nc_directory + l.name;
    if (SameTarget(cp932_path, sub)) return sub;
  }
  return {};
}

// The conflict test comes before the writer is opened. `other` is the path of the other output, or
// empty when there is none to compare with. On failure the stream stays closed, so later writes to
// it are dropped and the run can go on.
int OpenOutput(OutputStream& s, const std::string& cp932_path, int binary, int mode, const std::string& other) {
  s.path = cp932_path;
  s.binary = binary;
  s.mode = mode;
  std::string conflict = ConflictingInput(cp932_path);
  if (conflict.empty() && !other.empty() && SameTarget(cp932_path, other)) conflict = other;
  if (!conflict.empty()) {
    ReportOutputProblem("The output " + cp932_path + " would overwrite " + conflict + "; it is not written.",
                        "出力 " + cp932_path + " は " + conflict + " を上書きするため、書き出しません。");
    return 0;
  }
  if (!SafeWriterOpen(&s.writer, ToOsPath(cp932_path))) {
    ReportOutputProblem("Cannot create " + cp932_path + ": " + s.writer.error,
                        cp932_path + " を作成できません: " + s.writer.error);
    return 0;
  }
  s.open = 1;
  return 1;
}

void TapeLine(OutputStream& s) {
  if (controller_definition.eor_char != ' ') Put(s, FormatC("%c\n", controller_definition.eor_char));
}

// Commits (or, after a failed write, abandons) one stream. Returns 1 when the
// file is in place.
int CloseOutput(OutputStream& s) {
  if (!s.open) return 0;
  // Cleared before the outcome is known, so a second close does nothing and returns 0 even after a
  // failure.
  s.open = 0;
  if (s.writer.failed) {
    // Copied before the abort, so that the message does not depend on what the abort leaves in the
    // writer.
    const std::string why = s.writer.error;
    SafeWriterAbort(&s.writer);
    ReportOutputProblem("Writing " + s.path + " failed (" + why + "); the old file is kept.",
                        s.path + " の書き込みに失敗しました(" + why + ")。元のファイルはそのままです。");
    return 0;
  }
  if (!SafeWriterCommit(&s.writer)) {
    ReportOutputProblem("Writing " + s.path + " failed (" + s.writer.error + "); the old file is kept.",
                        s.path + " の書き込みに失敗しました(" + s.writer.error + ")。元のファイルはそのままです。");
    return 0;
  }
  return 1;
}

// ---- optimised NC ----------------------------------------------------------------

int32_t MotionCode() {
  switch (current_motion.motion_mode) {
    case MOTION_RAPID:
      return 0;
    case MOTION_ARC_CW:
      return 2;
    case MOTION_ARC_CCW:
      return 3;
    default:
      return 1;  // lines, NURBS and point lists
  }
}

int32_t Increments(double mm) { return RoundToNearest(mm * Unit()); }

// The letter and value of one axis; X carries the machine type (diameter
// values on a lathe).
void PutAxis(int axis, int32_t v) {
  static const char* kLetters[3] = {"X", "Y", "Z"};
  const long shown = axis == 0 ? static_cast<long>(v) * settings.machine_type : v;
  Put(opt_out, WriteAddressValue(kLetters[axis], shown));
}

// The requested axes of `point` that differ from the last written values.
bool WriteChangedAxes(const double point[3], bool x, bool y, bool z) {
  OptNcState& o = opt_nc_state;
  bool wrote = false;
  const bool want[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    if (!want[a]) continue;
    const int32_t v = Increments(point[a]);
    // Compared as whole increments, not as doubles, so a change too small to show in the program
    // gives no word and rounding does not build up over many blocks.
    if (v == o.last_value[a]) continue;
    PutAxis(a, v);
    o.last_value[a] = v;
    wrote = true;
  }
  return wrote;
}

bool WriteChangedXYZ(bool x, bool y, bool z) { return WriteChangedAxes(opt_nc_state.pending_end, x, y, z); }

void WriteArcCentre() {
  OptNcState& o = opt_nc_state;
  static const char* kLetters[3] = {"I", "J", "K"};
  int axes[2] = {0, 1};
  switch (std::abs(o.pending_plane)) {
    case 18:
      axes[0] = 2;
      axes[1] = 0;
      break;
    case 19:
      axes[0] = 1;
      axes[1] = 2;
      break;
    default:
      break;
  }
  for (int a : axes) {
    const int32_t v = RoundToNearest((o.pending_centre[a] - o.last_point[a]) * Unit());
    if (v != 0) Put(opt_out, WriteAddressValue(kLetters[a], v));
  }
}

void SetLastPoint(const double p[3]) {
  for (int k = 0; k < 3; ++k) opt_nc_state.last_point[k] = p[k];
}

// Writes the pending block and moves the last_ and modal_ fields on to match. A pending_flag below
// 0 means nothing is pending, 0 an escape written as rapid moves, and other values a normal
// cutting block. `force` matters only for an escape: it ends at the present control_point and
// skips both the merge test and the climb over the stock.
void FlushOptNcBlock(int force) {
  OptNcState& o = opt_nc_state;
  if (o.pending_flag < 0) {
    for (int k = 0; k < 3; ++k) o.pending_end[k] = o.last_point[k];
    return;
  }
  const double unit = Unit();
  if (o.pending_flag == 0) {
    if (force) {
      if (o.modal_code != 0) Put(opt_out, "G00");
      for (int k = 0; k < 3; ++k) o.pending_end[k] = control_point[k];
      // Z goes on its own line before X and Y, so the tool reaches its final height before it
      // travels sideways.
      if (WriteChangedXYZ(false, false, true)) Put(opt_out, "\n");
      if (WriteChangedXYZ(true, true, false)) Put(opt_out, "\n");
      o.modal_code = 0;
      SetLastPoint(o.pending_end);
      return;
    }
    // An escape that stays within the merge tolerance on the same line adds nothing.
    if (o.pending_line == nc_program.read_line_no && o.last_line == o.pending_line &&
        std::fabs(o.pending_end[0] - o.last_point[0]) <= o.merge_tolerance &&
        std::fabs(o.pending_end[1] - o.last_point[1]) <= o.merge_tolerance)
      return;
    if (o.modal_code != 0) Put(opt_out, "G00");
    const double shift = current_tool_profile.current_tool_shift;
    const double wz = work_offset[2];
    // True when the last written Z, taken into grid coordinates, is not above the top of the
    // stock. Example: last Z 10000, unit 1000, work offset 100 and no tool shift give 110, which
    // is below a stock top of 120. With stock up to 120 on the way and an escape height of 5, the
    // climb goes to (120 + 5 - 100) * 1000 = Z25000.
    if (o.last_value[2] / unit + wz - shift <= stock_top_corner[2]) {
      int32_t z = o.last_value[2];
      // Without a move in X or Y there is nothing to climb over, and z keeps its last value.
      if (Increments(o.pending_end[0]) != o.last_value[0] || Increments(o.pending_end[1]) != o.last_value[1]) {
        const double h = GetMaxStockHeightAlongMove(o.last_point, o.pending_end);
        // Above the highest stock on the way: the stock height is a grid
        // height, so the work offset comes off to make it a program Z.
        z = RoundToNearest((h + settings.escape_height - wz + shift) * unit);
      }
      Put(opt_out, WriteAddressValue("Z", z));
      Put(opt_out, "\n");
      o.last_value[2] = z;
    }
    // The sideways move comes first, at the height just reached, and Z follows on its own line.
    // One combined line would cut the corner and could pass through the stock.
    if (WriteChangedXYZ(true, true, false)) Put(opt_out, "\n");
    if (WriteChangedXYZ(false, false, true)) Put(opt_out, "\n");
    o.modal_code = 0;
    o.last_flag = 0;
    o.last_kind = 0;
    SetLastPoint(o.pending_end);
    return;
  }
  // A normal block.
  // 1. Back to cutting after an escape of the other kind.
  const bool after_escape = o.modal_code == 0 && ((o.pending_kind == 1 && settings.opt_aircut_mode == AIRCUT_ESCAPE) ||
                                                  (o.pending_kind == 0 && settings.opt_cut_mode == OPT_CUT_ESCAPE));
  // Goes back to last_point, where this block starts, before cutting resumes. X and Y are still
  // under the modal G00, and the Z approach is made only if one of them had to be written.
  if (after_escape && WriteChangedAxes(o.last_point, true, true, false)) {
    Put(opt_out, "\n");
    const int32_t z = Increments(o.last_point[2]);
    if (z != o.last_value[2]) {
      // Rapid to 2 mm above the start, then down at the cutting feed: for z = -5000 and unit 1000
      // this gives Z-3000, then G01Z-5000.
      Put(opt_out, WriteAddressValue("Z", z + RoundToNearest(2.0 * unit)));
      Put(opt_out, "\nG01");
      Put(opt_out, WriteAddressValue("Z", z));
      o.last_value[2] = z;
      if (o.pending_feed != o.modal_feed) {
        Put(opt_out, FormatC("F%ld", static_cast<long>(o.pending_feed)));
        o.modal_feed = o.pending_feed;
      }
      Put(opt_out, "\n");
    }
    o.modal_code = 1;
    o.last_kind = 1;
    o.last_flag = 1;
  }
  // 2.
  int32_t code = o.pending_code;
  // G words are looked at only when the treatment, the code or the feed changes. Otherwise the
  // modal state already in the output still holds and the block is just its axis words.
  if (o.pending_flag != o.last_flag || code != o.modal_code || o.pending_feed != o.modal_feed) {
    o.last_kind = o.pending_kind;
    o.last_flag = o.pending_flag;
    // The plane matters only for arcs, so its word is held back until an arc needs a plane other
    // than the one in force. ResetOptNcState assumes 17 at the start, so a first arc in plane 17
    // gets no plane word.
    if ((code == 2 || code == 3) && std::abs(o.pending_plane) != o.modal_plane) {
      o.modal_plane = std::abs(o.pending_plane);
      Put(opt_out, FormatC("G%d", o.modal_plane));
    }
    // modal_code then holds 1, not 0, so the next rapid of this sort enters this branch again but
    // repeats no G01.
    if (code == 0) code = 1;  // a rapid in a normal block is written as a line
    if (code != o.modal_code) Put(opt_out, FormatC("G%02d", code));
    o.last_line = o.pending_line;
    o.modal_code = code;
  }
  // 3.
  WriteChangedXYZ(true, true, true);
  if (code == 2 || code == 3) WriteArcCentre();
  if (o.pending_feed != o.modal_feed) {
    Put(opt_out, FormatC("F%ld", static_cast<long>(o.pending_feed)));
    o.modal_feed = o.pending_feed;
  }
  // 4.
  Put(opt_out, "\n");
  // Last, because the arc centre above is measured from the old last_point.
  SetLastPoint(o.pending_end);
}

// ---- cutting data ------------------------------------------------------------------

void WriteCutDataRecord(int32_t step) {
  const CurrentMotion& cm = current_motion;
  const int32_t condition = step_cut_class;
  const int32_t feed = static_cast<int32_t>(cm.feed_rate);
  if (!cut_out.binary) {
    std::string line;
    if (cm.motion_mode == MOTION_POINT_LIST) {
      line = FormatC("N%d(%04d)NURBSX%fY%fZ%f", cm.motion_line_no, step, control_point[0], control_point[1],
                     control_point[2]);
    } else {
      line = FormatC("N%d(%04d)G%02dX%fY%fZ%f", cm.motion_line_no, step, cm.motion_mode, control_point[0],
                     control_point[1], control_point[2]);
    }
    // Indexed by the cut class, 0 to 3. A class outside that range has no letter, and the line
    // ends in "(N)" without feed or area.
    static const char kLetters[4] = {'A', 'V', 'U', 'D'};
    if (condition >= 0 && condition <= 3) {
      line += FormatC("F%d(%c%fF%d)\n", feed, kLetters[condition], output_step_area, opt_nc_state.pending_feed);
    } else {
      line += "(N)\n";
    }
    Put(cut_out, line);
    return;
  }
  CutDataRecord r;
  r.tool = static_cast<int16_t>(current_tool_no);
  r.line = cm.motion_line_no;
  r.code = static_cast<int8_t>(cm.motion_mode);
  r.x = static_cast<float>(control_point[0]);
  r.y = static_cast<float>(control_point[1]);
  r.z = static_cast<float>(control_point[2]);
  r.programmed_feed = feed;
  r.condition = static_cast<int8_t>(condition);
  r.load = static_cast<float>(settings.v_value_torque ? output_step_weighted_area : output_step_area);
  r.output_feed = opt_nc_state.pending_feed;
  std::string bytes;
  CutDataRecord& p = cut_data_previous;
  // The header is the start position as three floats. It waits for the first record, so a position
  // set by WriteNcPreamble after the file was opened still gets into it.
  if (!cut_header_written) {
    AppendF32LE(&bytes, p.x);
    AppendF32LE(&bytes, p.y);
    AppendF32LE(&bytes, p.z);
    cut_header_written = 1;
  }
  // A binary record is two mask bytes followed by the changed fields in bit order, m0 first. If
  // only z and the programmed feed differ, m0 is 0x20 | 0x40 = 0x60 and m1 is 0, and the record
  // takes 2 + 4 + 4 = 10 bytes. A reader must rebuild the records from the start of the file, with
  // the same bits and field order.
  uint8_t m0 = 0, m1 = 0;
  if (r.tool != p.tool) m0 |= 0x01;
  if (r.line != p.line) m0 |= 0x02;
  if (r.code != p.code) m0 |= 0x04;
  // Floats are compared by their bits, so a field is left out only if the reader's previous value
  // reproduces it exactly; 0.0 and -0.0 count as different.
  if (std::memcmp(&r.x, &p.x, 4)) m0 |= 0x08;
  if (std::memcmp(&r.y, &p.y, 4)) m0 |= 0x10;
  if (std::memcmp(&r.z, &p.z, 4)) m0 |= 0x20;
  if (r.programmed_feed != p.programmed_feed) m0 |= 0x40;
  if (r.condition != p.condition) m0 |= 0x80;
  if (std::memcmp(&r.load, &p.load, 4)) m1 |= 0x01;
  if (r.output_feed != p.output_feed) m1 |= 0x02;
  bytes.push_back(static_cast<char>(m0));
  bytes.push_back(static_cast<char>(m1));
  if (m0 & 0x01) AppendU16LE(&bytes, static_cast<uint16_t>(r.tool));
  if (m0 & 0x02) AppendI32LE(&bytes, r.line);
  if (m0 & 0x04) bytes.push_back(static_cast<char>(r.code));
  if (m0 & 0x08) AppendF32LE(&bytes, r.x);
  if (m0 & 0x10) AppendF32LE(&bytes, r.y);
  if (m0 & 0x20) AppendF32LE(&bytes, r.z);
  if (m0 & 0x40) AppendI32LE(&bytes, r.programmed_feed);
  if (m0 & 0x80) bytes.push_back(static_cast<char>(r.condition));
  if (m1 & 0x01) AppendF32LE(&bytes, r.load);
  if (m1 & 0x02) AppendI32LE(&bytes, r.output_feed);
  PutBytes(cut_out, bytes.data(), bytes.size());
  // Done for unchanged fields as well, so the next record is compared with this complete one.
  p = r;
}

int32_t Truncated(double v) { return static_cast<int32_t>(std::trunc(v)); }

float LargestMachineFeed() {
  const float* mp = machine_definition.machine_params;
  // The limits of the three axes lie one after the other from MP_MAX_FEED_X. The largest is taken
  // whichever axes the motion uses.
  return std::max(mp[MP_MAX_FEED_X], std::max(mp[MP_MAX_FEED_X + 1], mp[MP_MAX_FEED_X + 2]));
}

}  // namespace

// ---- names and streams -------------------------------------------------------------

std::string MakeOptNcFileName(int auto_name) {
  if (!auto_name) return InFolder(settings.opt_nc_dir, "OPTNC.NC");
  return InFolder(settings.opt_nc_dir, AutoName(CheckedSuffix(settings.opt_nc_suffix, "ONC", "OPT-NC SUFFIX")));
}

std::string MakeCutDataFileName(int auto_name, int mode) {
  // Modes 3 and up are binary, lower ones text. OpenNcOutputFiles makes the same split, and the
  // two have to agree or the name will not fit the contents.
  const bool binary = mode >= 3;
  if (!auto_name) return InFolder(settings.cut_data_dir, binary ? "CUTDATA.BIN" : "CUTDATA.TXT");
  const std::string suffix = binary ? CheckedSuffix(settings.cut_data_suffix_bin, "BIN", "CUT-DATA SUFFIX(BIN)")
                                    : CheckedSuffix(settings.cut_data_suffix_txt, "TXT", "CUT-DATA SUFFIX(TXT)");
  return InFolder(settings.cut_data_dir, AutoName(suffix));
}

// The value -1 matches no real code or feed, so the first block writes its G and F words.
// pending_end and last_point are left alone; callers set them.
void ResetOptNcState() {
  OptNcState& o = opt_nc_state;
  o.modal_plane = 17;
  o.pending_flag = o.pending_kind = o.pending_code = -1;
  o.last_flag = o.last_kind = -1;
  o.modal_code = -1;
  o.modal_feed = -1;
  o.last_value[0] = o.last_value[1] = o.last_value[2] = 0;
  // Without an escape width, an escape counts as standing still within three grid cells.
  o.merge_tolerance = settings.escape_width > 0 ? settings.escape_width : 3.0 * grid_pitch;
  cut_header_written = 0;
}

void OpenNcOutputFiles() {
  // Drops whatever an earlier run left uncommitted before the streams are used again.
  SafeWriterAbort(&opt_out.writer);
  SafeWriterAbort(&cut_out.writer);
  opt_out.open = cut_out.open = 0;
  nc_output_failed = 0;
  std::string opt_path;
  if (settings.opt_nc_mode > 0) {
    opt_path = MakeOptNcFileName(settings.opt_nc_auto_name);
    if (OpenOutput(opt_out, opt_path, 0, settings.opt_nc_mode, {})) TapeLine(opt_out);
  }
  if (settings.cut_data_mode > 0) {
    const int binary = settings.cut_data_mode >= 3;
    const std::string path = MakeCutDataFileName(settings.cut_data_auto_name, settings.cut_data_mode);
    // The NC output is opened first so that its path can be compared here. If it did not open, an
    // empty path switches that comparison off.
    if (OpenOutput(cut_out, path, binary, settings.cut_data_mode, opt_out.open ? opt_path : std::string()) &&
        !binary)
      TapeLine(cut_out);
  }
  CutDataRecord& p = cut_data_previous;
  p = CutDataRecord();
  p.tool = static_cast<int16_t>(current_tool_no);
  p.code = 92;
  p.x = static_cast<float>(control_point[0]);
  p.y = static_cast<float>(control_point[1]);
  p.z = static_cast<float>(control_point[2]);
  p.condition = static_cast<int8_t>(-1);  // 255: no condition yet
  for (int k = 0; k < 3; ++k) {
    opt_nc_state.pending_end[k] = nc_modal.program_start_point[k];
    opt_nc_state.last_point[k] = nc_modal.program_start_point[k];
  }
  ResetOptNcState();
}

// Sets the position that later blocks are measured from, so it belongs after OpenNcOutputFiles and
// before the first RecordOutputStep. A block still pending is dropped, not written. G92 carries
// all three axes, changed or not, since nothing before it gives them a value.
void WriteNcPreamble() {
  OptNcState& o = opt_nc_state;
  const double* s = current_motion.block_start_point;
  o.pending_flag = o.pending_kind = -1;
  o.last_flag = o.last_kind = -1;
  for (int k = 0; k < 3; ++k) o.last_value[k] = Increments(s[k]);
  if (opt_out.open) {
    Put(opt_out, "G92");
    PutAxis(0, o.last_value[0]);
    PutAxis(1, o.last_value[1]);
    PutAxis(2, o.last_value[2]);
    Put(opt_out, "\n");
  }
  if (cut_out.open && !cut_out.binary)
    Put(cut_out, FormatC("G92X%fY%fZ%f\n", s[0] * settings.machine_type, s[1], s[2]));
  if (cut_out.open && cut_out.binary) {
    cut_data_previous.x = static_cast<float>(s[0]);
    cut_data_previous.y = static_cast<float>(s[1]);
    cut_data_previous.z = static_cast<float>(s[2]);
  }
  for (int k = 0; k < 3; ++k) o.pending_end[k] = o.last_point[k] = s[k];
}

// Kind 0 follows the air-cut setting and kind 1 the cutting setting; other kinds take the flag the
// caller passes in `normal`. Steps only extend the pending block until one cannot join it. Three
// steps at feed 800 and a fourth at 500 within one motion give one block ending at the third step,
// written when the fourth arrives.
void RecordOutputStep(int32_t kind, int32_t step, int32_t normal) {
  OptNcState& o = opt_nc_state;
  int32_t flag = normal;
  if (kind == 0) flag = settings.opt_aircut_mode == AIRCUT_ESCAPE ? 0 : 1;
  else if (kind == 1) flag = settings.opt_cut_mode == OPT_CUT_ESCAPE ? 0 : 1;
  // Chosen before the pending block is touched, because ChooseOutputFeed looks at pending_flag to
  // see whether an escape comes just before this step.
  const int32_t feed = ChooseOutputFeed(flag);
  if (cut_out.open) {
    // The record shows the feed this step gets.
    const int32_t saved = o.pending_feed;
    o.pending_feed = feed;
    WriteCutDataRecord(step);
    // Put back because the merge test below needs the feed of the block that is still pending.
    o.pending_feed = saved;
  }
  if (opt_out.open) {
    const int32_t code = MotionCode();
    bool merge = false;
    if (o.pending_flag >= 0 && flag == o.pending_flag) {
      // Escape steps join whatever their feed or code, since only the end of the escape counts. A
      // normal step joins only within one motion, as step 1 starts a new block, and only at the
      // same feed; an arc also needs the same plane.
      merge = flag == 0 || (step != 1 && (!(code == 2 || code == 3) || nc_modal.active_plane == o.pending_plane) &&
                            feed == o.pending_feed);
    }
    if (!merge) {
      if (o.pending_flag >= 0) FlushOptNcBlock(0);
      o.pending_code = code;
      o.pending_kind = kind;
      o.pending_flag = flag;
      o.pending_line = nc_program.read_line_no;
      o.pending_plane = nc_modal.active_plane;
      o.pending_feed = feed;
      for (int k = 0; k < 3; ++k) o.pending_centre[k] = current_motion.arc_centre[k];
    }
  }
  // After the flush, which still needs the old end point. For a step that joined, this is all that
  // makes the block longer.
  for (int k = 0; k < 3; ++k) o.pending_end[k] = control_point[k];
}

// Ends the current stretch of output and forgets the modal state, so the next block states its G
// code and feed again. The last axis values are kept, so unchanged axes are still left out.
void FlushOptNc() {
  OptNcState& o = opt_nc_state;
  if (opt_out.open) FlushOptNcBlock(1);
  o.modal_feed = -1;
  o.modal_code = -1;
  o.last_flag = o.last_kind = -1;
  o.pending_flag = o.pending_kind = o.pending_code = -1;
}

// Goes straight to the stream. With a block still pending the text would come out ahead of it, so
// FlushOptNc has to be called first where the order matters.
void WriteOptNcText(const char* text) {
  if (text) Put(opt_out, text);
}

void WriteCutDataText(const char* text) {
  // Text in a binary stream would break the sequence of masks and fields, so it is dropped there.
  if (text && !cut_out.binary) Put(cut_out, text);
}

// When set, replaces the desktop's own way of opening a finished file.
void (*nc_output_open_file)(const std::string& cp932_path) = nullptr;

void CloseNcOutputFiles(int32_t may_open) {
  const bool opt_was_open = opt_out.open != 0, cut_was_open = cut_out.open != 0;
  if (opt_out.open) {
    // The pending block has to go out before the closing tape line, and both before the commit
    // below.
    FlushOptNcBlock(1);
    TapeLine(opt_out);
  }
  if (cut_out.open && !cut_out.binary) TapeLine(cut_out);
  // Both streams are committed before either file is opened for viewing, and a file that failed is
  // not opened. Mode 2 asks for this viewing, as does mode 4 for the cutting data.
  const int opt_done = opt_was_open && CloseOutput(opt_out);
  const int cut_done = cut_was_open && CloseOutput(cut_out);
  if (!may_open || command_line.batch_no_display) return;
  auto open = [](const std::string& path) {
    if (nc_output_open_file) nc_output_open_file(path);
    else OpenWithDesktop(AbsolutePathOf(path));
  };
  if (opt_done && opt_out.mode == 2) open(opt_out.path);
  if (cut_done && (cut_out.mode == 2 || cut_out.mode == 4)) open(cut_out.path);
}

// ---- numbers and feeds ---------------------------------------------------------------

std::string WriteAddressValue(const char* letter, long value) {
  // `value` is in increments. Without decimal points it is printed as it is, so 12500 gives
  // X12500.
  const ControllerDefinition& c = controller_definition;
  if (c.decimal_point_mode != DECIMAL_POINT_YES && c.decimal_point_mode != DECIMAL_POINT_NORMAL)
    return FormatC("%s%ld", letter, value);
  if (value == 0) return FormatC("%s0.0", letter);
  // The fewest decimals that show the value exactly, at least one.
  int decimals = 0;
  for (long u = Unit(); u > 1; u /= 10) ++decimals;
  long rest = std::labs(value);
  // With 1000 increments per millimetre the count starts at 3. 12500 loses two zeros and prints as
  // 12.5, 12000 stops at one decimal as 12.0, and 12345 keeps all three as 12.345.
  while (decimals > 1 && rest % 10 == 0) {
    rest /= 10;
    --decimals;
  }
  return FormatC("%s%.*f", letter, decimals, static_cast<double>(value) / Unit());
}

// Takes the table for the cut class, then the general table if that one is disabled, then the
// programmed feed if both are. A class out of range uses the general table.
int32_t LookUpOptimisedFeed(double area, int32_t condition) {
  const FeedOptimization& f = current_tool_profile.current_feed_optimization;
  const int32_t c = condition >= 0 && condition < CUT_COND_COUNT ? condition : CUT_COND_GENERAL;
  const FeedTable* t = &f.tables[c];
  if (!t->enabled) t = &f.tables[CUT_COND_GENERAL];
  if (!t->enabled) return Truncated(current_motion.feed_rate);
  // The table holds one feed more than it has thresholds, so feeds[n] below is the entry for areas
  // that exceed none of them.
  const int32_t n = t->count < 0 ? 0 : t->count > FEED_TABLE_MAX_PAIRS ? FEED_TABLE_MAX_PAIRS : t->count;
  // The first threshold below the area wins, so thresholds must run from large to small. With
  // thresholds 30 and 10 and feeds 200, 400 and 800, an area of 20 gives 400, and an area of
  // exactly 10 gives 800 because the test is strict.
  for (int32_t i = 0; i < n; ++i)
    if (t->thresholds[i] < area) return Truncated(t->feeds[i]);
  return Truncated(t->feeds[n]);
}

int32_t ChooseOutputFeed(int32_t flag) {
  const CurrentTool& tool = current_tool_profile;
  const double feed = current_motion.feed_rate;
  // The block before this step is an escape, so the tool is about to enter the material again and
  // gets the first feed instead of a table value.
  const bool escape_pending = opt_nc_state.pending_flag == 0;
  if (current_motion.motion_mode == MOTION_RAPID) {
    if (flag == 0) return Truncated(feed);
    if (settings.opt_cut_mode == OPT_CUT_NO || escape_pending) return Truncated(tool.opt_first_feed);
    // A rapid written as a line needs a feed: without a table the programmed
    // feed of a G00 is 0, and "G01 F0" would be an NC error.
    const int32_t f = LookUpOptimisedFeed(output_step_area, step_cut_class);
    return f > 0 ? f : Truncated(tool.opt_first_feed);
  }
  if (flag == 0) {
    if (settings.opt_aircut_mode == AIRCUT_MAXOPTF) {
      if (current_tool_profile.current_feed_optimization.tables[CUT_COND_GENERAL].enabled)
        return Truncated(tool.opt_max_feed);
      return Truncated(LargestMachineFeed());
    }
    if (settings.opt_aircut_mode == AIRCUT_MAXFEED) return Truncated(LargestMachineFeed());
    return Truncated(feed);
  }
  // Unless cutting is being optimised, the programmed feed is kept, cut to a whole number.
  if (settings.opt_cut_mode != OPT_CUT_OPTIMIZE) return Truncated(feed);
  if (escape_pending) return Truncated(tool.opt_first_feed);
  return LookUpOptimisedFeed(output_step_area, step_cut_class);
}

// ---- picked points -----------------------------------------------------------------------

int WritePointPathNc(const std::string& cp932_path) {
  const PickedPoints& pp = picked_points;
  if (pp.count <= 0 || !pp.points) return 0;
  const double unit = Unit();
  // Cuts towards zero instead of rounding as Increments does: 1.2345 mm at 1000 increments per
  // millimetre becomes 1234.
  auto inc = [&](double mm) { return static_cast<long>(std::trunc(mm * unit)); };
  std::string out;
  if (controller_definition.eor_char != ' ') out += FormatC("%c\n", controller_definition.eor_char);
  // The height of the control point serves as the start height and as the retract height between
  // separate stretches.
  const long c = inc(control_point[2]);
  out += FormatC("G92X0Y0Z%ld\n", c);
  for (int32_t i = 0; i < pp.count && i < MAX_PICKED_POINTS; ++i) {
    const float* p = pp.points[i];
    if (i == 0) {
      out += FormatC("G00X%ldY%ld\n", inc(p[0]), inc(p[1]));
      out += FormatC("Z%ld\n", inc(p[2] + 5.0));
      // No line end here: the X, Y and Z words written below complete this line, and joined points
      // after it stay under the same G01.
      out += "G01";
    } else if (!pp.flags || pp.flags[i - 1] == 0) {
      // Point i - 1 has no link to this one, so the tool retracts, crosses at the start height and
      // comes down to 5 mm above the point before feeding in. With no flags at all, each point is
      // approached separately.
      out += FormatC("G00Z%ld\n", c);
      out += FormatC("X%ldY%ld\n", inc(p[0]), inc(p[1]));
      out += FormatC("Z%ld\n", inc(p[2] + 5.0));
      out += "G01";
    }
    out += FormatC("X%ldY%ldZ%ld\n", inc(p[0]), inc(p[1]), inc(p[2]));
  }
  out += FormatC("G00Z%ld\n", c);
  // Returns to the X0Y0 that the G92 line declared as the start.
  out += "X0Y0\n";
  if (controller_definition.eor_char != ' ') out += FormatC("%c\n", controller_definition.eor_char);
  std::string error;
  // The program is built completely in memory first, so nothing reaches the target path until the
  // text is whole.
  if (!SafeReplaceFile(ToOsPath(cp932_path), out, &error)) {
    ShowMessageText(PickText(TextPair{"Write Error", "書き込みエラー"}), cp932_path + ": " + error,
                    BOX_ICON_ERROR | BOX_TOPMOST);
    return 0;
  }
  return 1;
}
