// The external editor: recognition by program name, the argument vector
// built from "EXEC_OPTION", the jump macro file, and the editor plug-in's
// entries that let a run move the editor's cursor.
#include "app/editor.h"

#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "app/run_control.h"
#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "display/status_line.h"
#include "nc/nc_output.h"
#include "nc/nc_source.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "platform/progress.h"
#include "platform/shell_helpers.h"

// Starts the external editor for NC programs, definition files and run output, and passes line
// moves to an editor plug-in. OpenNcInEditor is the centre: it recognises the program by name,
// adjusts the settings, expands the option text into arguments, starts the program and then renews
// editor_found and editor_controllable. The jump and step adapters consult that state or the
// plug-in entries. InstallEditorHooks connects the adapters to the run, the NC source and the main
// window, so it has to run before those can reach the editor.
int32_t editor_found = 0;
int32_t editor_controllable = 0;
std::string editor_last_path;
int32_t editor_macro_command = 0;
int32_t editor_quote_to_end = 0;
EditorPluginHooks editor_plugin_hooks;

namespace {

// Shared by the handler and the ownership test below, so that both answer for the same command.
constexpr int32_t EDITOR_COMMAND = 32813;

// A missing `loaded` entry counts as no plug-in, so callers need no null test of their own for it.
int PluginLoaded() { return editor_plugin_hooks.loaded && editor_plugin_hooks.loaded(); }

// The name ends in `name`, or in `name` plus a four-character extension.
int NameEndsIn(std::string_view program, std::string_view name) {
  // The bare name is tried first, then the name with its last four characters cut off, whatever
  // they are: "hidemaru.exe" (12 characters) becomes "hidemaru". The size test in between keeps
  // `size() - 4` from wrapping round on a short program name.
  if (EndsWithIgnoreCaseAscii(program, name)) return 1;
  if (program.size() < name.size() + 4) return 0;
  return EndsWithIgnoreCaseAscii(program.substr(0, program.size() - 4), name);
}

std::string LineText(int32_t line) { return std::to_string(line); }

int EditorFollowingRun() { return editor_found == 1; }
int EditorJumps() { return editor_found == 1 && editor_controllable; }
void StepForSource(int line) { StepEditorLine(settings.editor_kind, line); }
// Unlike JumpForRun, this does not test editor_found; the NC source has EditorJumps in the same
// hook table to ask first.
void JumpForSource(int line) { JumpEditorToLine(settings.editor_kind, line, GetProgress()); }

// The run's resume and abandon calls: only while the editor follows.
void JumpForRun(int32_t line) {
  if (editor_found == 1) JumpEditorToLine(settings.editor_kind, line, GetProgress());
}
void StepForRun() {
  // The run gives no line of its own, so the step reports the line last read from the NC program.
  if (editor_found == 1) StepEditorLine(settings.editor_kind, nc_program.read_line_no);
}

// Output files of a run open in the editor program, as the NC program does.
void OpenOutputInEditor(const std::string& cp932_path) {
  // An empty window will do, because OpenFileWithEditor does not use its window argument.
  OpenFileWithEditor(WindowId{}, settings.exec_program, cp932_path);
}

// With no NC file chosen the command still counts as handled: nothing opens, but 1 is returned.
// For a foreign id `result` stays untouched.
int HandleEditorCommand(WindowId window, int32_t id, int64_t, int64_t* result) {
  if (id != EDITOR_COMMAND) return 0;
  if (!nc_program.nc_file_path.empty()) OpenNcInEditor(window);
  *result = 0;
  return 1;
}

int OwnsEditorCommand(int32_t id) { return id == EDITOR_COMMAND; }

}  // namespace

// Names are compared at their end, so a folder in front does not matter. The MIW branch sets just
// the quote flag and leaves kind at -1, as does a name matching nothing; OpenNcInEditor then keeps
// the configured kind and option.
EditorRecognition RecogniseEditorProgram(std::string_view program) {
  EditorRecognition r;
  if (NameEndsIn(program, "maruo") || NameEndsIn(program, "hidemaru")) {
    r.kind = EDITOR_MACRO;
    r.argument_template = "/j%2 %1";
  } else if (NameEndsIn(program, "terapad")) {
    r.kind = EDITOR_TERAPAD;
    r.argument_template = "/j=%2 %1";
  } else if (NameEndsIn(program, "K2editor")) {
    r.kind = EDITOR_K2;
    r.argument_template = "/j%2 %1";
  } else if (NameEndsIn(program, "MIW")) {
    r.quote_to_end = 1;
  } else if (IsDesktopEditor(program)) {
    r.kind = EDITOR_PLAIN;
  }
  return r;
}

// Here the whole last path part must match, not just its end: "/usr/bin/notepad" is accepted,
// "mynotepad" is not. Both kinds of separator are looked for.
int IsDesktopEditor(std::string_view program) {
  size_t start = program.find_last_of("/\\");
  std::string_view name = start == std::string_view::npos ? program : program.substr(start + 1);
  return EqualsIgnoreCaseAscii(name, "notepad") || EqualsIgnoreCaseAscii(name, "notepad.exe");
}

int32_t EditorLineToShow(int32_t found_line, int32_t read_line) {
  // Widened to 64 bits before the sign is dropped, since the magnitude of INT32_MIN, 2147483648,
  // does not fit in 32 bits; the last line clamps it. A found line of -12 gives 12; with 0 found
  // and 0 read the result is 1.
  int64_t line = found_line != 0 ? std::llabs(static_cast<int64_t>(found_line)) : read_line;
  if (line < 1) line = 1;
  return static_cast<int32_t>(line > INT32_MAX ? INT32_MAX : line);
}

std::string PathAsArgument(std::string_view cp932_path) {
  std::string path = NormalizePathSeparators(cp932_path);
  // Tested after the separators are normalised, on the text the program will really receive. An
  // absolute path starts with a separator and passes unchanged.
  if (!path.empty() && path[0] == '-') path = "./" + path;
  return path;
}

std::vector<std::string> SplitOptionWords(std::string_view option) {
  std::vector<std::string> words;
  std::string word;
  // `in_word` is kept apart from the text of the word so that a pair of quotes with nothing
  // between them still yields an empty argument, while a row of blanks yields none. An unclosed
  // quote runs to the end of the option. Example: /j%2 "a b"c gives the two words /j%2 and a bc.
  bool in_word = false, quoted = false;
  for (char c : option) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::vector<std::string> BuildEditorArguments(std::string_view option, std::string_view path, int32_t line,
                                              int32_t quote_to_end) {
  // Words first, so a blank inside the path never splits it.
  const std::vector<std::string> words = SplitOptionWords(option);

  const std::string shown_path = PathAsArgument(path);
  std::vector<std::string> out;
  size_t path_element = std::string::npos;
  for (const std::string& w : words) {
    std::string expanded;
    bool has_path = false;
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i] == '%' && i + 1 < w.size() && (w[i + 1] == '1' || w[i + 1] == '2')) {
        if (w[i + 1] == '1') {
          expanded += shown_path;
          has_path = true;
        } else {
          expanded += LineText(line);
        }
        ++i;
      } else {
        expanded += w[i];
      }
    }
    // Remembers the first element holding the path; the joining below starts there even if "%1"
    // occurs again later.
    if (has_path && path_element == std::string::npos) path_element = out.size();
    out.push_back(expanded);
  }
  // Example: option "%1 /x" with path "a b.nc" becomes the single argument "a b.nc /x". Without a
  // blank in the path the elements stay separate.
  if (quote_to_end && path_element != std::string::npos && shown_path.find(' ') != std::string::npos) {
    for (size_t i = path_element + 1; i < out.size(); ++i) out[path_element] += " " + out[i];
    out.resize(path_element + 1);
  }
  return out;
}

void ComputeEditorMacroCommand() {
  const int32_t n = settings.exec_macro_no;
  // -1 has to be tested first, as it would also pass `n < 16` and give 144. At the range borders
  // 15 gives 160, 16 gives 205, 30 gives 219, 31 gives 234 and 80 gives 283.
  if (n == -1) editor_macro_command = 283;
  else if (n < 16) editor_macro_command = n + 145;
  else if (n < 31) editor_macro_command = n + 189;
  else if (n < 81) editor_macro_command = n + 203;
}

std::string EditorMacroPath() {
  const std::string& name = settings.exec_macro_name;
  if (name.find_first_of("/\\") != std::string::npos) return name;
  // The macro sits beside the editor program, in place of its last name part.
  const std::string& program = settings.exec_program;
  size_t cut = program.size();
  // These names and the four-character rule must stay in step with the EDITOR_MACRO test in
  // RecogniseEditorProgram. Example: "C:\ed\hidemaru.exe" has 18 characters, 18 - 8 - 4 = 6 are
  // kept, and a macro named "jump.mac" ends up as "C:\ed\jump.mac".
  for (const char* part : {"hidemaru", "maruo"}) {
    std::string_view p(part);
    if (EndsWithIgnoreCaseAscii(program, p)) {
      cut = program.size() - p.size();
      break;
    }
    if (program.size() >= p.size() + 4 &&
        EndsWithIgnoreCaseAscii(std::string_view(program).substr(0, program.size() - 4), p)) {
      cut = program.size() - p.size() - 4;
      break;
    }
  }
  return program.substr(0, cut) + name;
}

void WriteEditorJumpMacro(int32_t mode, int32_t line) {
  if (mode != 1) return;
  std::FILE* f = OpenFileStream(EditorMacroPath(), "w");
  if (!f) return;
  std::fprintf(f, "moveto 0,%d;\n", line > 0 ? line - 1 : 0);
  std::fclose(f);
}

int IsControllableEditor(int32_t kind) {
  // A jump entry of the plug-in makes every kind controllable; the kind itself counts only without
  // one.
  if (editor_plugin_hooks.jump || editor_plugin_hooks.jump2) return 1;
  return kind == EDITOR_MACRO || kind == EDITOR_TERAPAD || kind == EDITOR_K2;
}

void OpenFileWithEditor(WindowId, std::string_view program, std::string_view cp932_path) {
  if (cp932_path.empty()) return;
  // An empty program means the desktop's choice. That route gets an absolute path, while a named
  // program gets the path as one argument of its own, so blanks in it do no harm.
  if (program.empty() || IsDesktopEditor(program)) {
    OpenWithDesktop(AbsolutePathOf(cp932_path));
    return;
  }
  StartProgram({std::string(program), PathAsArgument(cp932_path)});
}

void OpenNcInEditor(WindowId owner) {
  const std::string& path = nc_program.nc_file_path;
  EditorRecognition r = RecogniseEditorProgram(settings.exec_program);
  // The flag is set here but not cleared, so it outlasts a later change of editor program.
  if (r.quote_to_end) editor_quote_to_end = 1;
  if (r.kind == EDITOR_MACRO) {
    ComputeEditorMacroCommand();
    // Written before the editor starts, so the macro file already exists with a jump to the first
    // line.
    WriteEditorJumpMacro(1, 1);
  }
  if (r.kind >= 0) {
    // The reset comes before the option is examined, because it reads "EXEC_OPTION" again and
    // would otherwise overwrite the template put in below.
    if (PluginLoaded() && editor_plugin_hooks.reset) editor_plugin_hooks.reset();
    // Only an option of exactly two characters gives way to the template; a longer one is kept.
    // The templates are longer than that, so a second opening leaves the replaced option alone.
    if (settings.exec_option.size() == 2 && r.argument_template[0]) settings.exec_option = r.argument_template;
    settings.editor_kind = r.kind;
  }
  const int32_t line = EditorLineToShow(status_found_line, nc_program.read_line_no);
  if (IsDesktopEditor(settings.exec_program)) {
    OpenWithDesktop(AbsolutePathOf(path));
  } else {
    std::vector<std::string> argv{settings.exec_program};
    for (std::string& a : BuildEditorArguments(settings.exec_option, path, line, editor_quote_to_end))
      argv.push_back(std::move(a));
    StartProgram(argv);
  }
  (void)owner;
  // Cleared before the plug-in is asked, since find_window reports through this variable and may
  // leave it as it was.
  editor_found = 0;
  editor_controllable = IsControllableEditor(settings.editor_kind);
  editor_last_path = path;
  if (editor_plugin_hooks.find_window) {
    editor_plugin_hooks.find_window(path, &editor_found);
    return;
  }
  // Without a find entry the plug-in is taken to follow once started; the
  // built-in kinds have no window to find here.
  if (settings.editor_kind == EDITOR_PLUGIN && PluginLoaded()) editor_found = editor_controllable;
}

void JumpEditorToLine(int32_t kind, int32_t line, uint64_t position) {
  // jump2 is preferred and works with the progress position; jump gets the line. Both receive the
  // address of a local copy, so a value the plug-in writes back does not reach the caller. With
  // neither entry, kind 1 just has its macro file rewritten.
  if (editor_plugin_hooks.jump2) {
    editor_plugin_hooks.jump2(&position);
    return;
  }
  if (editor_plugin_hooks.jump) {
    editor_plugin_hooks.jump(&line);
    return;
  }
  if (kind == EDITOR_MACRO) WriteEditorJumpMacro(1, line);
}

void StepEditorLine(int32_t kind, int32_t line) {
  (void)kind;
  if (!PluginLoaded()) return;
  uint64_t position = GetProgress();
  if (line == 1 && editor_plugin_hooks.top) {
    editor_plugin_hooks.top(&position);
  } else if (editor_plugin_hooks.down2) {
    editor_plugin_hooks.down2(&position);
  } else if (editor_plugin_hooks.down) {
    editor_plugin_hooks.down(&line);
  }
}

void CloseEditor(int32_t kind) {
  if (PluginLoaded()) {
    if (editor_plugin_hooks.exit) editor_plugin_hooks.exit(kind);
    return;
  }
  // A built-in editor was started, never driven: it is left running.
}

void OpenDefinitionFileInEditor(WindowId owner, int32_t editor_index, std::string_view cp932_path) {
  if (editor_index < 0 || editor_index >= static_cast<int32_t>(settings.definition_editors.size())) return;
  const std::string& program = settings.definition_editors[static_cast<size_t>(editor_index)];
  // An empty entry falls back to the NC program's editor, and if that is empty too,
  // OpenFileWithEditor hands the file to the desktop.
  OpenFileWithEditor(owner, program.empty() ? settings.exec_program : program, cp932_path);
}

void InstallEditorHooks() {
  nc_source_hooks.editor_following = EditorFollowingRun;
  nc_source_hooks.editor_can_jump = EditorJumps;
  nc_source_hooks.step_editor_line = StepForSource;
  nc_source_hooks.jump_editor_to_line = JumpForSource;
  run_hooks.jump_editor_to_line = JumpForRun;
  run_hooks.step_editor_line = StepForRun;
  main_window_hooks.close_editor = CloseEditor;
  nc_output_open_file = OpenOutputInEditor;
  AddCommandHandler(HandleEditorCommand, OwnsEditorCommand);
}
