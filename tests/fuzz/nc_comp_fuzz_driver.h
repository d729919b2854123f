// Runs one NC program under cutter compensation twice, with PRE READ off and
// on, the way the run loop drives the interpreter, and compares the machine
// paths. The program is built from the input bytes: a contour of lines and
// arcs under G41/G42 with G39 corners, blocks without motion, Z-only blocks,
// G52 shifts, canned-cycle calls and NURBS blocks, started and ended in the
// ways the look-ahead treats apart; or, with NC_COMP_FUZZ_RAW set in the
// environment and an odd first byte, the bytes themselves after a
// compensation start (without the G codes of OpenCode). Shared by the libFuzzer
// target and the replay test of kept findings.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "cutting/move_steps.h"
#include "nc/cutter_comp.h"
#include "nc/interpreter_loop.h"
#include "nc/look_ahead.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/nurbs.h"
#include "nc/work_transforms.h"

namespace nc_comp_fuzz {

// Calls per run before the run counts as hung (the longest program the
// builder makes needs a few hundred).
constexpr size_t kMaxCalls = 200000;
// Raw inputs are cut to this many bytes (the interpreter reads lines of up
// to 256 characters; longer inputs only slow the search).
constexpr size_t kMaxRawBytes = 4096;

struct PathMotion {
  int type = 0;
  double end[3] = {0, 0, 0};  // on the machine: program coordinates plus the work offset
  double centre[2] = {0, 0};
  double radius = 0;
  double sweep = 0;
};

struct RunResult {
  std::vector<PathMotion> motions;
  int32_t error = 0;
  int32_t error_line = 0;
  bool ended = false;  // reached end state 2 or an NC error within kMaxCalls
  bool finite = true;  // every end point finite
};

// The bytes as a stream of small choices.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  unsigned Next() { return at_ < size_ ? data_[at_++] : 0u; }
  int Pick(int n) { return static_cast<int>(Next() % static_cast<unsigned>(n)); }
  // A coordinate in [-50, 50] with 0.001 steps.
  double Coord() {
    const unsigned v = Next() | (Next() << 8);
    return (static_cast<double>(v % 100001u) - 50000.0) / 1000.0;
  }
  bool Done() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// G codes whose blocks inside compensation the two executors still treat
// apart (open faults, not searched for here): dwell, reference returns,
// scaling and mirror, machine coordinates, macro calls and rotation, canned
// cycles, incremental mode and G92. Their G letters are blanked in raw text.
inline bool OpenCode(int code) {
  return code == 4 || (code >= 28 && code <= 30) || (code >= 50 && code <= 53) || (code >= 65 && code <= 69) ||
         (code >= 73 && code <= 89) || code == 91 || code == 92 || code >= 500;
}

inline std::string WithoutOpenCodes(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != 'G') continue;
    size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    int code = 0, digits = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && digits < 6) code = code * 10 + (text[j++] - '0'), ++digits;
    if (digits > 0 && OpenCode(code)) text[i] = ' ';
  }
  return text;
}

struct Program {
  std::string text;
  int memory = 0;
  int eor = 0;
  int only_g40 = 1;
  int reverse_check = 0;
};

inline Program BuildProgram(const uint8_t* data, size_t size) {
  Program p;
  ByteSource b(data, size);
  const unsigned first = b.Next();
  p.only_g40 = (first & 2) ? 2 : 1;
  p.reverse_check = (first & 4) ? 1 : 0;
  const char* side = (first & 8) ? "G41" : "G42";
  // Raw text only when asked for (NC_COMP_FUZZ_RAW=1): there the executors
  // still differ on many blocks of garbage under compensation (open faults,
  // examples in tests/data/nc_comp/open/), which would stop every run.
  static const bool raw_wanted = std::getenv("NC_COMP_FUZZ_RAW") != nullptr;
  if ((first & 1) && raw_wanted) {
    // The bytes as text after a compensation start (no NUL: the reader
    // stops a line there).
    p.text = FormatC("%s D1 G01 X0 Y0 F500\n", side);
    const size_t n = std::min(size - 1, kMaxRawBytes);
    std::string raw;
    for (size_t i = 0; i < n; ++i) raw += data[1 + i] ? static_cast<char>(data[1 + i]) : ' ';
    p.text += WithoutOpenCodes(raw);
    p.text += "\nG40 G01 X0 Y0\n";
    return p;
  }
  switch (b.Pick(4)) {
    case 0:
      p.text += FormatC("%s D1 G01 X0 Y0 F500\n", side);
      break;
    case 1:
      p.text += FormatC("%s D1 G01 Z-1. F500\nX0 Y0\n", side);
      break;
    case 2:
      p.text += FormatC("%s D1\nG01 Z-1. F500\nX0 Y0\n", side);
      break;
    default:
      p.text += FormatC("%s D1 G01 Z-1. F500\nG40 X%.3f Y%.3f\n%s D1 X0 Y0\n", side, b.Coord(), b.Coord(), side);
      break;
  }
  double x = 0, y = 0;
  for (int i = 0; i < 40 && !b.Done(); ++i) {
    const double ex = b.Coord(), ey = b.Coord();
    const char* g39 = b.Pick(4) == 0 ? "G39 " : "";
    const int kind = b.Pick(20);
    const double chord = std::hypot(ex - x, ey - y);
    if (kind < 12 || chord < 1) {
      p.text += FormatC("%sG01 X%.3f Y%.3f\n", g39, ex, ey);
    } else if (kind < 19) {
      const double r = chord / 2 * (1.0 + b.Pick(200) / 100.0);
      p.text += FormatC("%s%s X%.3f Y%.3f R%.3f\n", g39, b.Pick(2) ? "G02" : "G03", ex, ey, r);
    } else {
      p.text += FormatC("G6.2 P2 K0. X%.3f Y%.3f R1.\nK0. X%.3f Y%.3f\nK1.\nK1.\nG01\n", (x + ex) / 2, (y + ey) / 2,
                        ex, ey);
    }
    x = ex, y = ey;
    switch (b.Pick(12)) {
      case 0:
        p.text += "M08\n";
        break;
      case 1:
        p.text += FormatC("Z%.3f\n", -b.Pick(300) / 100.0);
        break;
      case 2:
        p.text += FormatC("G01 G52 X%.3f Y%.3f\n", b.Coord() / 5, b.Coord() / 5);
        break;
      case 3:
        p.text += FormatC("G52 Z%.3f\n", b.Coord() / 10);
        break;
      case 4:
        x = b.Coord(), y = b.Coord();
        p.text += FormatC("G98 G81 X%.3f Y%.3f Z-5. R2.\nG80\nG01\n", x, y);
        break;
      default:
        break;
    }
  }
  switch (b.Pick(6)) {
    case 0:
      p.text += "G40 X0 Y0\n";
      break;
    case 1:
      // A line after a G40 without a plane move: under PRE READ such a G40
      // ends compensation at once and the line is an ordinary move from the
      // tool's place; without PRE READ it is the cancel element. An arc
      // through R would take another shape there.
      p.text += "G40 Z2.\nG01 X0 Y0\n";
      break;
    case 2:
      p.text += FormatC("%s G40 X0 Y0\nX10.\n", side);
      break;
    case 3:
      break;
    case 4:
      p.memory = 1;
      p.text += "M30\nX0 Y0\n";
      break;
    default:
      p.eor = 1;
      p.text = "%\n" + p.text + "%\n";
      break;
  }
  p.text += "G52 X0 Y0 Z0\n";
  if (b.Pick(2)) p.text += "G40 G00 X5. Y5.\nG81 X5. Y5. Z-5. R2.\nG80\n";
  if (b.Pick(2)) p.text += "G40 G01 X0 Y0\nG6.2 P2 K0. X10. Y5. R1.\nK0. X20. Y0\nK1.\nK1.\nG01 X0\n";
  return p;
}

// A directory of its own for the program file, made once per process.
inline const std::string& ScratchPath() {
  static std::string path;
  if (path.empty()) {
    char dir[] = "/tmp/nc_comp_fuzz_XXXXXX";
    const char* made = mkdtemp(dir);
    path = std::string(made ? made : "/tmp") + "/prog.nc";
  }
  return path;
}

inline void SetUpInterpreter(const Program& p, int pre_read) {
  controller_definition = ControllerDefinition();
  nc_modal = NcModalState();
  current_motion = CurrentMotion();
  run_mode = RUN_CUT;
  DeriveAxisMapping();
  controller_definition.tool_radius_offsets[1] = 5.0f;
  controller_definition.pre_read_depth = pre_read;
  controller_definition.run_from_memory = p.memory;
  controller_definition.eor_char = p.eor ? '%' : ' ';
  controller_definition.only_g40_mode = p.only_g40;
  controller_definition.check_reverse_arc = p.reverse_check;
  InstallCutterCompHooks();
  InstallLookAheadHooks();
  InstallNurbsHooks();
}

// One run as the run loop drives it without stop tests: deferred motions
// are skipped, the others mapped into work coordinates.
inline RunResult RunProgram(const Program& p, int pre_read) {
  SetUpInterpreter(p, pre_read);
  RunResult r;
  nc_program.nc_file_path = ScratchPath();
  if (p.memory && LoadNcProgram() <= 0) return r;
  if (!OpenNcProgramFile()) return r;
  for (int k = 0; k < 3; ++k) nc_modal.control_point[k] = k < 2 ? -60.0 : 10.0;
  ResetInterpreter();
  nc_program.nc_error_code = 0;
  for (size_t calls = 0; calls < kMaxCalls; ++calls) {
    if (nc_program.nc_end_state == 2) {
      r.ended = true;
      break;
    }
    ExecuteNextMotion();
    if (nc_program.nc_error_code != 0) {
      r.error = nc_program.nc_error_code;
      r.error_line = nc_program.read_line_no;
      r.ended = true;
      break;
    }
    if (MotionDeferredByLookAhead()) continue;
    if (!MapMotionForRun() || !current_motion.axis_moved) continue;
    // A move of no length cuts nothing: the run skips it.
    if (FollowMappedMotion() == MOVE_SKIP) continue;
    const CurrentMotion& cm = current_motion;
    PathMotion m;
    m.type = cm.motion_mode;
    for (int k = 0; k < 3; ++k) {
      m.end[k] = cm.current_position[k] + work_offset[k];
      if (!std::isfinite(cm.current_position[k])) r.finite = false;
    }
    for (int k = 0; k < 2; ++k) m.centre[k] = cm.arc_centre[k] + work_offset[k];
    m.radius = std::fabs(cm.arc_radius);
    m.sweep = cm.arc_sweep;
    r.motions.push_back(m);
  }
  CloseNcProgramFile();
  UnloadNcProgram();
  ResetProgramLevels();
  FreeNurbsBuffers();
  return r;
}

inline bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }

// "" when the two runs give the same machine path (up to the first NC error,
// which may stop one run a few motions before the other: PRE READ reads
// blocks ahead by other rules), else what differs.
inline std::string CompareRuns(const RunResult& off, const RunResult& on) {
  if (!off.ended) return "PRE READ off: no end";
  if (!on.ended) return "PRE READ on: no end";
  if (!off.finite || !on.finite) return "a motion ends at infinity";
  // An NC error in one run only is a disagreement; when both stop at one,
  // PRE READ may have read (and refused) another block first.
  if ((off.error != 0) != (on.error != 0)) return FormatC("errors %d and %d", off.error, on.error);
  size_t n = off.motions.size();
  if (off.error != 0) n = std::min(n, on.motions.size());
  else if (on.motions.size() != n)
    return FormatC("%zu and %zu motions", off.motions.size(), on.motions.size());
  for (size_t i = 0; i < n; ++i) {
    const PathMotion& a = off.motions[i];
    const PathMotion& b = on.motions[i];
    if (a.type != b.type) return FormatC("motion %zu: types %d and %d", i, a.type, b.type);
    for (int k = 0; k < 3; ++k)
      if (!Near(a.end[k], b.end[k])) return FormatC("motion %zu axis %d: %.6f and %.6f", i, k, a.end[k], b.end[k]);
    if (a.type != MOTION_ARC_CW && a.type != MOTION_ARC_CCW) continue;
    for (int k = 0; k < 2; ++k)
      if (!Near(a.centre[k], b.centre[k])) return FormatC("arc %zu centre %d", i, k);
    if (!Near(a.radius, b.radius)) return FormatC("arc %zu radius %.6f and %.6f", i, a.radius, b.radius);
    if (!Near(a.sweep, b.sweep)) return FormatC("arc %zu sweep %.6f and %.6f", i, a.sweep, b.sweep);
  }
  return "";
}

// Builds the program, runs it both ways and compares: "" when they agree.
inline std::string ExerciseBothWays(const uint8_t* data, size_t size, std::string* program_text = nullptr) {
  const Program p = BuildProgram(data, size);
  if (program_text) *program_text = p.text;
  std::FILE* f = std::fopen(ScratchPath().c_str(), "wb");
  if (!f) return "";
  const bool written = std::fwrite(p.text.data(), 1, p.text.size(), f) == p.text.size();
  if (std::fclose(f) != 0 || !written) return "";
  const RunResult off = RunProgram(p, 0);
  const RunResult on = RunProgram(p, 1);
  return CompareRuns(off, on);
}

}  // namespace nc_comp_fuzz
