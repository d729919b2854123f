// File dialogs: the back end's entry and the headless answering.
#include "platform/file_dialog.h"

#include <cstdio>

#include "common/text.h"
#include "platform/backend.h"

// Answers file dialogs through the current back end when it has an entry for them, otherwise from
// a queue of scripted answers. The script, the mode and the log are state shared by the whole
// process. A test queues entries before the dialog opens; the headless path uses up one per
// dialog, cancels when none fits, and logs the outcome either way. Dialogs shown by a back end's
// own entry are not logged by ShowFileDialog.
std::vector<FileDialogRecord> file_dialog_log;
const TextPair FILE_NAME_WITHOUT_CP932_TEXT = {"This file name cannot be written in Shift-JIS; rename the file.",
                                               "このファイル名はShift-JISで表せません。名前を変えてください。"};
const TextPair FILE_NAME_WITHOUT_CP932_CAPTION = {"File name", "ファイル名"};
const TextPair FILE_REPLACE_QUESTION = {"The file exists. Replace it?", "このファイルは既にあります。置き換えますか？"};

namespace {

struct ScriptEntry {
  std::string title_part;
  int32_t ok = 0;
  std::string path;
  int32_t filter_index = 1;
  // Used entries stay in the list, so the leftovers can be counted, until ResetFileDialogAnswers
  // clears it.
  int used = 0;
};

std::vector<ScriptEntry> script;
bool scripted_mode = false;
UnscriptedFileDialogHandler unscripted_handler = nullptr;

// The texts of NUL-ended pieces, up to the empty one that ends the list.
std::vector<std::string> Pieces(std::string_view bytes) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\0', at);
    if (end == std::string_view::npos) end = bytes.size();
    // An empty piece is the list's end mark, so whatever follows it is ignored.
    if (end == at) break;
    out.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

std::vector<FileFilterEntry> SplitFileFilter(std::string_view filter) {
  std::vector<FileFilterEntry> entries;
  const std::vector<std::string> pieces = Pieces(filter);
  // Pieces go in twos; a last description without patterns is dropped.
  for (size_t k = 0; k + 1 < pieces.size(); k += 2) {
    FileFilterEntry e;
    e.description = pieces[k];
    std::string_view list = pieces[k + 1];
    size_t at = 0;
    // With "*.A;*.B" the ends found are 3 and 7, giving two patterns, and `at` = 8 stops the loop.
    // Empty patterns, as after a trailing ';', are skipped.
    while (at <= list.size()) {
      size_t end = list.find(';', at);
      if (end == std::string_view::npos) end = list.size();
      if (end > at) e.patterns.emplace_back(list.substr(at, end - at));
      at = end + 1;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

int32_t ShowFileDialog(const FileDialogRequest& request, FileDialogAnswer* answer) {
  FileDialogAnswer local;
  FileDialogAnswer* out = answer ? answer : &local;
  const PlatformBackend* b = CurrentBackend();
  if (!b || !b->file_dialog) return AnswerHeadlessFileDialog(request, out);
  // Any back end result other than 1 counts as Cancel.
  return b->file_dialog(request, out) == 1 ? 1 : 0;
}

int32_t AnswerHeadlessFileDialog(const FileDialogRequest& request, FileDialogAnswer* answer) {
  // A dialog is modal: what is already queued still runs before anyone answers.
  RunModalLoop(nullptr, 1);
  FileDialogRecord record;
  record.request = request;
  ScriptEntry* entry = nullptr;
  for (ScriptEntry& e : script) {
    if (e.used) continue;
    // Matching is by substring, and the oldest unused entry that fits wins, so an entry with an
    // empty title part queued first takes the next dialog whatever its title.
    if (!e.title_part.empty() && request.title.find(e.title_part) == std::string::npos) continue;
    entry = &e;
    break;
  }
  // Scripts are looked up in both modes; the mode only decides what happens when none fits.
  if (entry) {
    entry->used = 1;
    record.scripted = 1;
    record.result = entry->ok;
    if (entry->ok) {
      record.answer.path = entry->path;
      record.answer.filter_index = entry->filter_index;
    }
  } else if (scripted_mode) {
    // The handler sees the request with result 0, before the record is in the log.
    if (unscripted_handler) unscripted_handler(record);
  } else {
    std::fprintf(stderr, "[file dialog] %s -> Cancel\n", Cp932ToUtf8(request.title).c_str());
  }
  // On Cancel the caller's answer is left untouched.
  if (record.result == 1 && answer) *answer = record.answer;
  file_dialog_log.push_back(record);
  return record.result;
}

void ScriptFileDialog(std::string_view title_part, std::string_view cp932_path, int32_t filter_index) {
  ScriptEntry e;
  e.title_part = std::string(title_part);
  e.ok = 1;
  e.path = std::string(cp932_path);
  e.filter_index = filter_index;
  script.push_back(std::move(e));
}

void ScriptFileDialogCancel(std::string_view title_part) {
  ScriptEntry e;
  e.title_part = std::string(title_part);
  // `ok` stays 0, which makes this entry a Cancel.
  script.push_back(std::move(e));
}

void UseScriptedFileDialogAnswers(UnscriptedFileDialogHandler on_unscripted) {
  scripted_mode = true;
  unscripted_handler = on_unscripted;
}

void UseBatchFileDialogAnswers() {
  scripted_mode = false;
  unscripted_handler = nullptr;
}

void ResetFileDialogAnswers() {
  file_dialog_log.clear();
  script.clear();
  UseBatchFileDialogAnswers();
}

int CountUnusedFileDialogScripts() {
  int n = 0;
  for (const ScriptEntry& e : script) n += e.used ? 0 : 1;
  return n;
}
