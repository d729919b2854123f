// The definition-file watcher: re-reads a definition file whose last-write
// time changed, announces a missing one once, and never re-reads during a run.
#include "nc/definition_watcher.h"

#include <unistd.h>

#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"
#include "nc/controller_file.h"
#include "nc/definition_parsers.h"
#include "nc/machine_file.h"
#include "nc/tool_file.h"
#include "platform/message_box.h"

// Compares the stored last-write times of the tool, default arbor, controller and machine files
// with those on disk and re-reads what differs. ReloadChangedDefinitionFiles does one pass: it
// checks the directory, a pass already under way and a run in progress, then takes the files in
// turn. A change leads to a message, the reader, and the refresh calls made through the hooks,
// which may be null. The states and times in definition_files steer all this; the times are
// compared here but not written, while a file that is gone or missing has its state set to
// DEF_NOT_WATCHED.
DefinitionFileHooks definition_file_hooks;

namespace {

const TextPair kCaption = {"KIRUTA2000", "KIRUTA2000"};
const TextPair kToolChanged = {"Because the TTL-file has been update, it reads.",
                               "工具設定ファイルが更新されているので読み込みます。"};
const TextPair kToolMissing = {"The TTL-file is not found.", "工具設定ファイルが見つかりません。"};
const TextPair kArborChanged = {"Because the ATL-file has been update, it reads.",
                                "アーバー定義ファイルが更新されているので読み込みます。"};
const TextPair kControllerChanged = {"Because the CTL-file has been update, it reads.",
                                     "コントローラー定義ファイルが更新されているので読み込みます。"};
const TextPair kControllerMissing = {"The CTL-file is not found.", "コントローラー定義ファイルが見つかりません。"};
const TextPair kMachineChanged = {"Because the MTL-file has been update, it reads.",
                                  "機械定義ファイルが更新されているので読み込みます。"};
const TextPair kMachineMissing = {"The MTL-file is not found.", "機械定義ファイルが見つかりません。"};

void Announce(const TextPair& text) { ShowMessage(text, kCaption, BOX_OK | BOX_TOPMOST); }

const std::string& PathOf(int entry) {
  switch (entry) {
    case DEF_FILE_TOOL: return definition_files.tool_file_path;
    case DEF_FILE_DEFAULT_ARBOR: return definition_files.default_atl_path;
    case DEF_FILE_CONTROLLER: return definition_files.controller_file_path;
    // Stands for the machine file. WatchedChange is called for every index below DEF_FILE_COUNT,
    // so a new entry needs its own case or it would be timed by the machine file's path.
    default: return definition_files.machine_file_path;
  }
}

// UNCHANGED also covers files that are not being watched; GONE means that no last-write time could
// be obtained.
enum Change { UNCHANGED, CHANGED, GONE };

// What happened to a watched file since it was read.
Change WatchedChange(int entry) {
  // A file dropped from watching is not looked at again here, even if it reappears, until its
  // state is set back to DEF_WATCHED.
  if (definition_files.definition_file_state[entry] != DEF_WATCHED) return UNCHANGED;
  int64_t now = GetDefinitionFileTime(PathOf(entry));
  if (now == 0) return GONE;
  // Tested for difference, not for being newer, so putting back an older copy of the file counts
  // as a change too.
  return now != definition_files.definition_file_times[entry] ? CHANGED : UNCHANGED;
}

// 1 while a run is in progress or paused: the interpreter and the kernels
// hold the records then.
int RunActive() { return run_mode != RUN_IDLE || run_in_progress; }

// With no directory in the settings the test passes; when the working directory cannot be read it
// fails, and the pass is skipped. Trailing separators are cut from the setting before comparing,
// so "/work/" matches "/work", but a lone "/" is kept.
int InStartupDirectory() {
  std::string start = settings.current_dir;
  if (start.empty()) return 1;
  while (start.size() > 1 && (start.back() == '\\' || start.back() == '/')) start.pop_back();
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return 0;
  std::string cwd = FromOsPath(buf);
  return EqualsIgnoreCaseAscii(NormalizePathSeparators(cwd), NormalizePathSeparators(start));
}

void PlaySound(const char* name) {
  if (settings.sound_on && definition_file_hooks.play_sound) definition_file_hooks.play_sound(name);
}

void Call(void (*hook)()) {
  if (hook) hook();
}

void RedrawToolImage() {
  if (work_state != WORK_NONE && settings.tool_display) Call(definition_file_hooks.redraw_tool_image);
}

void AfterToolRead() {
  Call(definition_file_hooks.update_window_title);
  PlaySound("toolchg.wav");
  Call(definition_file_hooks.repaint_tool_magazine);
}

// A watched file that has gone is announced once and no longer watched; the
// records read from it stay as they are.
void ReportGone(int entry, const TextPair* text) {
  if (text) Announce(*text);
  // This state change is what limits the message to one, since WatchedChange then answers
  // UNCHANGED.
  definition_files.definition_file_state[entry] = DEF_NOT_WATCHED;
}

// A file found missing by its last read is announced once.
void ReportMissing(int entry, const TextPair& text) {
  if (definition_files.definition_file_state[entry] != DEF_MISSING) return;
  Announce(text);
  definition_files.definition_file_state[entry] = DEF_NOT_WATCHED;
}

}  // namespace

void ReloadChangedDefinitionFiles(WindowId window) {
  if (!InStartupDirectory()) return;
  if (definition_files.watcher_busy == 2) return;

  if (RunActive()) {
    // During a run the pass just notes that something differs. States and times stay as they are,
    // so the first pass after the run finds the same change or loss again and deals with it then.
    for (int e = 0; e < DEF_FILE_COUNT; ++e) {
      if (WatchedChange(e) != UNCHANGED) definition_files.reload_pending = 1;
    }
    return;
  }
  definition_files.reload_pending = 0;
  // Holds off a nested call while a message or a reader is at work. A return added between here
  // and the end would leave the value at 2, and every later call would stop at the test above.
  definition_files.watcher_busy = 2;

  // Tool file.
  Change c = WatchedChange(DEF_FILE_TOOL);
  if (c == CHANGED) {
    Announce(kToolChanged);
    ReadToolTable();
    AfterToolRead();
    RedrawToolImage();
  } else if (c == GONE) {
    ReportGone(DEF_FILE_TOOL, &kToolMissing);
  }
  // Comes after the re-read so that a file the reader marked DEF_MISSING is announced in the same
  // pass. After ReportGone the state is already DEF_NOT_WATCHED, so the message does not appear
  // twice.
  ReportMissing(DEF_FILE_TOOL, kToolMissing);

  // Default arbor file (no message when it is missing).
  c = WatchedChange(DEF_FILE_DEFAULT_ARBOR);
  if (c == CHANGED) {
    Announce(kArborChanged);
    // The arbor file has no reader of its own here; the whole tool table is read again.
    ReadToolTable();
    AfterToolRead();
  } else if (c == GONE) {
    ReportGone(DEF_FILE_DEFAULT_ARBOR, nullptr);
  }
  // Same step as ReportMissing, without the message.
  if (definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR] == DEF_MISSING) {
    definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR] = DEF_NOT_WATCHED;
  }

  // Controller file.
  c = WatchedChange(DEF_FILE_CONTROLLER);
  if (c == CHANGED) {
    Announce(kControllerChanged);
    ReadControllerDefinition();
    PlaySound("workset.wav");
    if (definition_file_hooks.invalidate_main_window) definition_file_hooks.invalidate_main_window(window);
  } else if (c == GONE) {
    ReportGone(DEF_FILE_CONTROLLER, &kControllerMissing);
  }
  ReportMissing(DEF_FILE_CONTROLLER, kControllerMissing);

  // Machine file.
  c = WatchedChange(DEF_FILE_MACHINE);
  if (c == CHANGED) {
    Announce(kMachineChanged);
    ReadMachineDefinition();
    // The current tool is selected again once the machine definition has been re-read, and both
    // calls come before the redraws below, which would otherwise run ahead of the new selection.
    SelectTool(current_tool_no, 1, 0.0);
    SelectTool(current_tool_no, 0, grid_pitch);
    Call(definition_file_hooks.redraw_status_panel);
    Call(definition_file_hooks.update_window_title);
    PlaySound("workset.wav");
    Call(definition_file_hooks.repaint_tool_magazine);
    RedrawToolImage();
  } else if (c == GONE) {
    ReportGone(DEF_FILE_MACHINE, &kMachineMissing);
  }
  ReportMissing(DEF_FILE_MACHINE, kMachineMissing);

  // Ends the pass with 1, not 0; the entry test turns away 2 alone.
  definition_files.watcher_busy = 1;
}
