// The open and save file dialogs of the window system: the request the
// file commands fill, the back end's entry that shows it, and the headless
// answering (a test's script by title, or Cancel in batch jobs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/message_core.h"

enum FileDialogFlags : uint32_t {
  FILE_DIALOG_SAVE = 0x0001,           // a save dialog (else open)
  FILE_DIALOG_MUST_EXIST = 0x0002,     // the chosen file must exist
  FILE_DIALOG_OVERWRITE_PROMPT = 0x0004,
  FILE_DIALOG_HOOKED = 0x0008,         // the customising hook ran (OK text, name)
};

// What a dialog shows. `filter` holds the entries as pairs of NUL-ended
// texts (description, then patterns separated by ';'), ended by one more
// NUL. `custom_filter`, when not empty, is one more entry of the same form
// shown first and chosen by index 0. Texts are CP932.
struct FileDialogRequest {
  WindowId owner = NO_WINDOW;
  uint32_t flags = 0;
  std::string title;
  std::string filter;
  std::string custom_filter;
  std::string folder;       // start folder
  std::string file_name;    // the name field's text at opening
  std::string ok_text;      // the OK button's text ("" keeps the dialog's own)
  int32_t filter_index = 1; // 1-based among `filter`'s entries; 0 the custom entry
};

struct FileDialogAnswer {
  std::string path;         // chosen file (CP932)
  int32_t filter_index = 1; // the entry selected when the user confirmed
};

// A chosen or dropped name the window system could not give in CP932, and
// the overwrite question of a save dialog.
extern const TextPair FILE_NAME_WITHOUT_CP932_TEXT;
extern const TextPair FILE_NAME_WITHOUT_CP932_CAPTION;
extern const TextPair FILE_REPLACE_QUESTION;

// One filter entry of a request, split.
struct FileFilterEntry {
  std::string description;
  std::vector<std::string> patterns;  // "*.DMF", "*.*" ...
};
// The entries of `filter` (and the custom entry first, when given).
std::vector<FileFilterEntry> SplitFileFilter(std::string_view filter);

// Shows the dialog through the back end: 1 with *answer filled on OK, 0 on Cancel.
int32_t ShowFileDialog(const FileDialogRequest& request, FileDialogAnswer* answer);

// ---- headless answering ---------------------------------------------------------

struct FileDialogRecord {
  FileDialogRequest request;
  int32_t result = 0;     // 1 OK, 0 Cancel
  FileDialogAnswer answer;
  int32_t scripted = 0;   // 1 when a script entry answered it
};
extern std::vector<FileDialogRecord> file_dialog_log;

// Queues an answer for the next dialog whose title contains `title_part`
// (empty: any): OK with `path` under filter entry `filter_index`.
void ScriptFileDialog(std::string_view title_part, std::string_view cp932_path, int32_t filter_index);
// Same, answered with Cancel.
void ScriptFileDialogCancel(std::string_view title_part);
using UnscriptedFileDialogHandler = void (*)(const FileDialogRecord& dialog);
// Tests: a dialog without a script entry calls the handler, then is cancelled.
void UseScriptedFileDialogAnswers(UnscriptedFileDialogHandler on_unscripted);
// Batch jobs (the default): a dialog is logged on stderr and cancelled.
void UseBatchFileDialogAnswers();
// Clears the log and the script and returns to batch answering.
void ResetFileDialogAnswers();
int CountUnusedFileDialogScripts();
// The headless back end's entry.
int32_t AnswerHeadlessFileDialog(const FileDialogRequest& request, FileDialogAnswer* answer);
