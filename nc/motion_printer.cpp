// The motion printer. See motion_printer.h.
#include "nc/motion_printer.h"

#include "common/numbers.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "nc/interpreter_loop.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"

namespace {

// Runs a program through the interpreter and prints each motion that moves an axis.
// PrintProgramMotions steps the executor, has the motion mapped, and FormatMotionLine then reads
// the result from the shared current_motion, so formatting has to come after mapping.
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

int MapExecutedMotion() { return MapMotionForRun() && current_motion.axis_moved ? 1 : 0; }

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
  BeginInterpreterRun();
  if (!OpenNcProgramFile()) return -1;
  long count = 0;
  while (nc_program.nc_end_state != 2 && count < limit) {
    ExecuteNextMotion();
    if (nc_program.nc_error_code != 0) {
      std::fprintf(out, "ERROR %d line %d\n", nc_program.nc_error_code, CurrentSourceLine());
      // Cleared so that the loop goes on past the error and the next pass does not report it
      // again.
      nc_program.nc_error_code = 0;
    }
    // The order matters: a deferred motion is skipped before it is mapped, and axis_moved is read
    // only after the mapping. Skipped motions do not count towards limit.
    if (MotionDeferredByLookAhead() || !MapMotionForRun() || !current_motion.axis_moved) continue;
    FollowMappedMotion();
    std::fprintf(out, "%s W %s\n", FormatMotionLine().c_str(), Point(work_offset).c_str());
    ++count;
  }
  CloseNcProgramFile();
  ResetProgramLevels();
  return count;
}
