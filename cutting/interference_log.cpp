// Interference logs and the interference signal.
#include "cutting/interference_log.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "common/files.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "cutting/interference_decision.h"
#include "platform/backend.h"

// Builds the text of two interference logs and sends it through the one writer held in
// interference_report. BeginInterferenceRun clears the state, after which OpenInterference2Log may
// select the per-step log that LogInterference2 and LogInterference2Position fill. Otherwise
// LogInterference opens the per-motion log when it has its first entry to write. The stream ends
// either by commit or by discard, and both clear the shared pointer and delete the writer.
MagazineRepaintHook interference_magazine_repaint_hook = nullptr;

namespace {

// Indexed by interference kind, so the order of the words must follow the kind values.
const char* const kWords[INTERFERENCE_KIND_COUNT] = {
    "RAPID(G00)", "ARBOR", "OVER LENGTH", "OVER CHIP", "TAPER",
    "TOO FAST", "ATTATCHMENT", "SPINDLE", "LOW SPINDLE", "OVER SPINDLE",
};
// Differs from kWords only at indices 2 and 3, which are shorter here.
const char* const kWords2[INTERFERENCE_KIND_COUNT] = {
    "RAPID(G00)", "ARBOR", "LENGTH", "CHIP", "TAPER",
    "TOO FAST", "ATTATCHMENT", "SPINDLE", "LOW SPINDLE", "OVER SPINDLE",
};

// Opens the stream onto `os_path`; the header is written when that worked.
// A relative name is fixed to the current directory now, so that the file
// lands there even if the directory changes before the log is closed.
int OpenStream(const std::string& os_path, std::string_view header) {
  std::string path = os_path;
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    // Fails when the directory is gone or its path does not fit the buffer; no log is opened then.
    if (!::getcwd(cwd, sizeof cwd)) return 0;
    path = std::string(cwd) + "/" + path;
  }
  auto* w = new SafeWriter;
  if (!SafeWriterOpen(w, path)) {
    delete w;
    return 0;
  }
  // The pointer is set before the header is written because WriteInterferenceLog finds the writer
  // through it. Both callers check that it is null first; replacing a live writer would leak it.
  interference_report.interference_log = w;
  WriteInterferenceLog(header);
  return 1;
}

// The block text, which always ends with its own line end.
std::string_view BlockText() {
  const char* buf = nc_program.nc_line_buffer;
  // strnlen keeps the view inside the buffer even without a terminator. The view refers to the
  // buffer itself, so it is valid only until the next block is read into it.
  return std::string_view(buf, strnlen(buf, sizeof nc_program.nc_line_buffer));
}

const ProgramLevel* CurrentLevel() {
  const int32_t depth = nc_program.program_depth;
  // Depth counts from 1, so depth 1 selects program_levels[0]. At depth 0 or out of range the
  // callers get null and use read_line_no without a level name.
  if (depth <= 0 || depth > MAX_PROGRAM_DEPTH) return nullptr;
  return &nc_program.program_levels[depth - 1];
}

std::string_view LevelName(const ProgramLevel& level) {
  return std::string_view(level.name, strnlen(level.name, sizeof level.name));
}

}  // namespace

const char* InterferenceWord(int32_t kind) {
  return (kind >= 0 && kind < INTERFERENCE_KIND_COUNT) ? kWords[kind] : "";
}

const char* Interference2Word(int32_t kind) {
  return (kind >= 0 && kind < INTERFERENCE_KIND_COUNT) ? kWords2[kind] : "";
}

int WriteInterferenceLog(std::string_view bytes) {
  SafeWriter* w = interference_report.interference_log;
  if (!w) return 0;
  return SafeWriterWrite(w, bytes);
}

int CloseInterferenceStream() {
  SafeWriter* w = interference_report.interference_log;
  if (!w) return 0;
  // Cleared before the commit, so a failed commit cannot leave a pointer to the deleted writer.
  interference_report.interference_log = nullptr;
  const int ok = SafeWriterCommit(w);
  delete w;
  return ok;
}

void DiscardInterferenceStream() {
  SafeWriter* w = interference_report.interference_log;
  if (!w) return;
  interference_report.interference_log = nullptr;
  SafeWriterAbort(w);
  delete w;
}

void BeginInterferenceRun() {
  DiscardInterferenceStream();
  interference_report.interference2_mode = 0;
  for (uint8_t& k : interference_report.interference_kinds) k = 0;
  nc_modal.interference_found = 0;
}

void OpenInterference2Log() {
  if (!AnyPauseInterference()) return;
  if (interference_report.interference_log) return;  // a log of this run is open already
  // A file the user created marks the per-step log; its name may differ in case.
  const std::string found = ResolveExistingPath(INTERFERENCE2_LOG_NAME);
  // A directory or an unreadable file counts as absent, which leaves logging to LogInterference.
  if (found.empty() || !IsReadableRegularFile(found)) {
    interference_report.interference2_mode = 0;
    return;
  }
  interference_report.interference2_mode = 1;
  if (OpenStream(found, "<<< INTERFERENCE2 INFORMATION >>>\n--------------")) {
    // Forgets the last logged line, so the first step on a nonzero line number writes its block
    // header.
    nc_program.subprogram_line_base = 0;
  }
}

void LogInterference2() {
  const ProgramLevel* level = CurrentLevel();
  const int32_t line = level ? level->line_counter : nc_program.read_line_no;
  if (line != nc_program.subprogram_line_base && interference_report.interference_log) {
    if (level) {
      std::string head = "\n";
      head.append(LevelName(*level));
      head += FormatC(":%d:", line);
      head.append(BlockText());
      WriteInterferenceLog(head);
    } else {
      std::string head = FormatC("\n%d:", line);
      head.append(BlockText());
      WriteInterferenceLog(head);
    }
  }
  nc_program.subprogram_line_base = line;

  // The kinds that hold now, from the live conditions.
  std::string kinds;
  auto add = [&kinds](int32_t kind) {
    if (!kinds.empty()) kinds += "+";
    kinds += kWords2[kind];
  };
  // These tests repeat the pause conditions of EvaluateInterferenceStop and must change together
  // with them, or the log will name other kinds than those recorded.
  if (interference_mode == 2) {
    if (current_motion.motion_mode == MOTION_RAPID) add(INTERFERENCE_RAPID);
    else if (current_motion.feed_rate >= settings.rapid_feedrate) add(INTERFERENCE_TOO_FAST);
  }
  if (height_check_mode == 3 && hit_over_length) add(INTERFERENCE_OVER_LENGTH);
  if (chip_check_mode == 3 && hit_over_chip) add(INTERFERENCE_OVER_CHIP);
  if (arbor_check_mode == 4) {
    // Same priority as HolderKind: one holder kind per step, even when several flags are set.
    if (hit_taper) add(INTERFERENCE_TAPER);
    else if (hit_attachment) add(INTERFERENCE_ATTACHMENT);
    else if (hit_arbor) add(INTERFERENCE_ARBOR);
  }
  if (spindle_check_mode == 2) {
    const int32_t fault = CurrentSpindleFault();
    if (fault >= 0) add(fault);
  }
  // A rapid move that also hits over length gives "RAPID(G00)+LENGTH:". The line stays open until
  // LogInterference2Position adds the position and the line end.
  kinds += ":";
  WriteInterferenceLog(kinds);
}

void LogInterference2Position(int32_t step, int32_t steps, const double position[3]) {
  WriteInterferenceLog(FormatC("%d/%d:X%fY%fZ%f\n", step, steps, position[0], position[1], position[2]));
}

void LogInterference() {
  InterferenceReport& r = interference_report;
  if (r.interference2_mode == 0) {
    // Opening this late means a run without interference leaves the previous log alone. After a
    // failed open the pointer is still null, so the next interfering motion tries again.
    if (!r.interference_log) {
      OpenStream(INTERFERENCE_LOG_NAME, "<<< INTERFERENCE INFORMATION >>>\n--------------");
    }
    if (r.interference_log) {
      std::string entry = "\n";
      int first = 1;
      // Words come out in index order, not in the order of detection: kinds 0 and 3 give
      // "RAPID(G00) + OVER CHIP".
      for (int32_t k = 0; k < INTERFERENCE_KIND_COUNT; ++k) {
        if (!r.interference_kinds[k]) continue;
        if (!first) entry += " + ";
        entry += kWords[k];
        first = 0;
      }
      entry += "\n";
      const ProgramLevel* level = CurrentLevel();
      if (level) {
        entry.append(LevelName(*level));
        entry += FormatC(":%d:", level->line_counter);
      } else {
        entry += FormatC("%d:", nc_program.read_line_no);
      }
      entry.append(BlockText());
      WriteInterferenceLog(entry);
    }
  }
  // Cleared in both log modes, so that the next motion does not report these kinds again.
  for (uint8_t& k : r.interference_kinds) k = 0;
  cut_sound_state = CUT_SOUND_IDLE;
  if (settings.show_tool_magazine && interference_magazine_repaint_hook) {
    interference_magazine_repaint_hook(command_line.batch_no_display ? 0 : 1);
  }
  if (settings.sound_on) PlaySoundAlias("SystemHand", SOUND_WAIT);
  // Marks the interference as reported. Record changes only 0, so later hits keep the 2 until the
  // field is reset, as BeginInterferenceRun does.
  nc_modal.interference_found = 2;
}
