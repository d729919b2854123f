// The motion printer. See motion_printer.h.
#include "nc/motion_printer.h"

#include "common/numbers.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"

namespace {

const char* TypeName(int type) {
  switch (type) {
    case MOTION_RAPID:
      return "RAPID";
    case MOTION_LINE:
      return "LINE";
    case MOTION_ARC_CW:
      return "CW";
    case MOTION_ARC_CCW:
      return "CCW";
    case MOTION_POINT_LIST:
      return "POINTS";
    default:
      return "?";
  }
}

std::string Point(const double* p) { return FormatC("%.4f %.4f %.4f", p[0], p[1], p[2]); }

}  // namespace

int MapExecutedMotion() {
  const CurrentMotion& cm = current_motion;
  NcModalState& m = nc_modal;
  if (!nc_program.eor_seen || cm.no_motion_this_call) return 0;
  if (m.block_g_code == 92 || m.block_g_code == 68) return 0;
  const bool arc = cm.motion_mode == MOTION_ARC_CW || cm.motion_mode == MOTION_ARC_CCW;
  if (m.rotation_state == 2 &&
      ((!arc && !m.axis_word_seen && cm.motion_mode != MOTION_POINT_LIST) || (arc && cm.arc_length == 0)))
    return 0;
  if (m.g49_pending == 1) return 0;
  if (m.g49_pending == 2) m.g49_pending = 0;
  MapMotionToWork();
  return cm.axis_moved ? 1 : 0;
}

std::string FormatMotionLine() {
  const CurrentMotion& cm = current_motion;
  std::string s = FormatC("%d %s ", cm.motion_line_no, TypeName(cm.motion_mode));
  s += Point(cm.move_start_point);
  s += " -> ";
  s += Point(cm.current_position);
  if (cm.motion_mode == MOTION_ARC_CW || cm.motion_mode == MOTION_ARC_CCW) {
    s += " C ";
    s += Point(cm.arc_centre_work);
  }
  if (cm.motion_mode != MOTION_RAPID) s += FormatC(" F%.1f", cm.feed_rate);
  return s;
}

long PrintProgramMotions(std::FILE* out, long limit) {
  if (!OpenNcProgramFile()) return -1;
  ResetInterpreter();
  long count = 0;
  while (nc_program.nc_end_state != 2 && count < limit) {
    ExecuteNextMotion();
    if (nc_program.nc_error_code != 0) {
      std::fprintf(out, "ERROR %d line %d\n", nc_program.nc_error_code, CurrentSourceLine());
      nc_program.nc_error_code = 0;
    }
    if (!MapExecutedMotion()) continue;
    std::fprintf(out, "%s\n", FormatMotionLine().c_str());
    ++count;
  }
  CloseNcProgramFile();
  ResetProgramLevels();
  return count;
}
