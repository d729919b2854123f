// The external text editor: the NC program opened at the line in view
// (command 32813, the E key), definition and output files opened in their
// editors, and an editor plug-in that follows a run line by line.
//
// Programs are started with an argument vector, never through a shell. The
// built-in editor kinds 1-3 are recognised by name and started with their
// argument templates, but nothing is sent to them: their line jumps are
// Windows window messages to windows found by title, which have no
// counterpart on X11 or Wayland. Only an editor plug-in follows a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_core.h"

enum EditorKind : int32_t {
  EDITOR_PLAIN = 0,      // the desktop's editor ("notepad") or an unrecognised program
  EDITOR_MACRO = 1,      // Hidemaru, Maruo: a jump macro and a menu command
  EDITOR_TERAPAD = 2,
  EDITOR_K2 = 3,
  EDITOR_PLUGIN = 99,
};

extern int32_t editor_found;          // 1 once the editor follows the NC program
extern int32_t editor_controllable;   // IsControllableEditor at the last opening
extern std::string editor_last_path;  // the NC path last opened
extern int32_t editor_macro_command;  // the editor's command that runs the jump macro
extern int32_t editor_quote_to_end;   // set once an MIW program was seen

// The editor plug-in's entries; each is null when the plug-in lacks it. The
// plug-in loader fills them.
struct EditorPluginHooks {
  int (*loaded)() = nullptr;
  void (*reset)() = nullptr;  // unload it and read "EXEC_OPTION" again
  void (*find_window)(const std::string& nc_path, int32_t* found) = nullptr;
  void (*jump2)(uint64_t* position) = nullptr;
  void (*jump)(int32_t* line) = nullptr;
  void (*top)(uint64_t* position) = nullptr;
  void (*down2)(uint64_t* position) = nullptr;
  void (*down)(int32_t* line) = nullptr;
  void (*exit)(int32_t kind) = nullptr;
};
extern EditorPluginHooks editor_plugin_hooks;

// What the name of an editor program says: the kind it gives (-1: the kind
// is left as it is), its argument template ("" for none), and whether the
// closing quote of a quoted path goes to the end (MIW).
struct EditorRecognition {
  int32_t kind = -1;
  const char* argument_template = "";
  int32_t quote_to_end = 0;
};
EditorRecognition RecogniseEditorProgram(std::string_view program);
// 1 when the program is the desktop's default editor ("notepad", any case,
// with or without ".exe").
int IsDesktopEditor(std::string_view program);

// The line the editor is to show: |status_found_line| when a search found
// one, else `read_line_no`, never below 1.
int32_t EditorLineToShow(int32_t found_line, int32_t read_line);

// An option text split at blanks, double quotes grouping (and dropped).
std::vector<std::string> SplitOptionWords(std::string_view option);
// The arguments (after the program) built from an "EXEC_OPTION" template:
// split at blanks, double quotes grouping and dropped; "%1" is `path` within
// its element, "%2" the line. With `quote_to_end` and a path holding a blank
// the element with the path and every element after it are one argument, as
// the quote closed at the end of the text made them.
std::vector<std::string> BuildEditorArguments(std::string_view option, std::string_view path, int32_t line,
                                              int32_t quote_to_end);
// A relative path that starts with '-' would read as an option: "./" goes before it.
std::string PathAsArgument(std::string_view cp932_path);

// `editor_macro_command` from `exec_macro_no` (-1: 283; 0-15: +145; 16-30:
// +189; 31-80: +203; from 81 on it keeps its value).
void ComputeEditorMacroCommand();
// The jump macro's path beside the editor program (or `exec_macro_name`
// itself when it names a folder).
std::string EditorMacroPath();
// Mode 1 writes "moveto 0,<line - 1>;"; any other mode does nothing.
void WriteEditorJumpMacro(int32_t mode, int32_t line);

int IsControllableEditor(int32_t kind);
void OpenFileWithEditor(WindowId owner, std::string_view program, std::string_view cp932_path);
void OpenNcInEditor(WindowId owner);
void JumpEditorToLine(int32_t kind, int32_t line, uint64_t position);
void StepEditorLine(int32_t kind, int32_t line);
void CloseEditor(int32_t kind);

// Opens one of the definition files in its editor ("EXEC_TTL_EDITOR" ...;
// index as `definition_editors`).
void OpenDefinitionFileInEditor(WindowId owner, int32_t editor_index, std::string_view cp932_path);

// Fills the run, NC-source, main-window and output hooks, and adds command
// 32813.
void InstallEditorHooks();
