// The window title: machine, NC program, workpiece and definition files,
// the colour mode and display step, the pause state, the awaited WAIT
// M-CODE and the four check letters, in English or Japanese.
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "app/run_control.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "platform/shell_helpers.h"

std::string TitleWorkFilePath();

namespace {

// Chosen at each call, so a change of language shows the next time the title is composed.
std::string Pick(const char* english, const char* japanese) { return english_texts ? english : japanese; }

// Any value other than 0 and 1 gives S.
char InterferenceLetter() { return interference_mode == 0 ? 'N' : interference_mode == 1 ? 'Y' : 'S'; }

char ArborLetter() {
  switch (arbor_check_mode) {
    case 0: return 'N';
    case 1: return 'O';
    case 2: return 'C';
    case 3: return 'Y';
    default: return 'S';
  }
}

// Serves both the height and the chip check. Mode 1 is O here but Y for interference, so the
// letter functions are not interchangeable.
char ThreeWayLetter(int32_t mode) { return mode == 0 ? 'N' : mode == 1 ? 'O' : mode == 2 ? 'Y' : 'S'; }

}  // namespace

std::string ComposeWindowTitle() {
  std::string title = machine_definition.machine_name;
  // Both flags are needed: with the wait flag set but no run in progress the full title is still
  // built. While waiting, the files, colour mode and pause text are left out.
  const bool waiting = run_in_progress && wait_file_mode;
  if (!waiting) {
    title += " - ";
    if (nc_program.nc_file_path.empty()) title += Pick("Not Selected", "NCデータ未選択");
    else title += GetPathFileName(nc_program.nc_file_path, 1);
    std::string work = TitleWorkFilePath();
    if (!work.empty()) title += "/" + GetPathFileName(work, 1);
    title += "(" + GetPathFileName(definition_files.tool_file_path, 0) + "," +
             GetPathFileName(definition_files.controller_file_path, 0) + "," +
             GetPathFileName(definition_files.machine_file_path, 0) + ")";
    if (work_state != WORK_NONE) {
      title += settings.colour_mode == 1 ? Pick(" Cut Color", " 方向色") : Pick(" Pen Color", " ペン色");
      // The number shown is one less than the step: step 3 gives "/Skip:2", and step 1 adds
      // nothing.
      if (view_state.display_step > 1) {
        char step[32];
        std::snprintf(step, sizeof step, "%d", view_state.display_step - 1);
        title += Pick("/Skip:", "/粗さ:") + step;
      }
    }
    if (run_in_progress && pause_blink == 1) {
      title += " --- ";
      // The first cause that holds wins, so an offset alarm hides an interference found at the
      // same time. The text is present only while the blink value is 1.
      if (nc_modal.radius_offset_alarm) title += "OFFSET ALARM";
      else if (nc_modal.interference_found) title += Pick("INTERFERENCE", "干渉");
      else title += Pick("STOP", "停止中");
      title += "! (G or ESC)";
    }
  }
  // The range test comes before the index is used; an index outside the table leaves the M code
  // out.
  if (waiting && pause_blink == 1 && wait_file_index >= 0 && wait_file_index < WAIT_M_CODES_MAX) {
    char m[32];
    std::snprintf(m, sizeof m, " - M%d", controller_definition.wait_m_codes[wait_file_index]);
    title += m;
  }
  title += Pick("Check-", " 干渉チェック-");
  // The order of the four letters is fixed: interference, arbor, height, chip. Modes 1, 2, 0 and 3
  // give "YCNS".
  title += InterferenceLetter();
  title += ArborLetter();
  title += ThreeWayLetter(height_check_mode);
  title += ThreeWayLetter(chip_check_mode);
  return title;
}

void UpdateWindowTitle(WindowId window) {
  // A synchronised wait shows the other copies' state in the title; it is
  // left alone meanwhile.
  if (wait_file_mode && settings.sync_mode != 0) return;
  if (window == NO_WINDOW) return;
  // The title is rebuilt whole from the shared state, so callers change that state first and then
  // call this.
  SetWindowTitle(window, ComposeWindowTitle());
}
