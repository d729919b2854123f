// Message boxes: the entry points over text pairs, and the headless
// answering (batch log and default, or a test's script).
#include "platform/message_box.h"

#include <cstdio>

#include "platform/backend.h"

// Requests for a box narrow down to ShowMessageOwned, which passes them to the current back end.
// AnswerHeadlessMessage is the headless end of that path: it lets queued work run, picks an answer
// according to answer_mode, and records the box. The mode, script, handlers and counter are shared
// state of this file. Switching the mode leaves the script and the log in place;
// ResetMessageAnswers clears them.
std::vector<MessageBoxRecord> message_box_log;

namespace {

struct ScriptEntry {
  int32_t answer = 0;
  std::string text_part;
  std::string caption_part;
  int used = 0;
};

enum AnswerMode { MODE_BATCH, MODE_SCRIPTED, MODE_RESPONDER };

AnswerMode answer_mode = MODE_BATCH;
MessageLogSink log_sink = nullptr;
UnscriptedMessageHandler unscripted_handler = nullptr;
MessageResponder responder = nullptr;
std::vector<ScriptEntry> script;
int unscripted_count = 0;

void LogToStderr(const MessageBoxRecord& box) {
  std::string text = Cp932ToUtf8(box.text);
  std::string caption = Cp932ToUtf8(box.caption);
  std::fprintf(stderr, "[message] %s: %s -> %d\n", caption.c_str(), text.c_str(), box.answer);
}

// Entries are tried in the order they were added and each answers one box, so two identical
// entries serve two matching boxes in turn.
int32_t ScriptedAnswer(MessageBoxRecord* box) {
  for (ScriptEntry& e : script) {
    if (e.used) continue;
    if (!e.text_part.empty() && box->text.find(e.text_part) == std::string::npos) continue;
    if (!e.caption_part.empty() && box->caption.find(e.caption_part) == std::string::npos) continue;
    e.used = 1;
    box->scripted = 1;
    return e.answer;
  }
  ++unscripted_count;
  // Stored before the handler runs so that the handler sees the answer the box is about to get.
  box->answer = DefaultAnswer(box->flags);
  if (unscripted_handler) unscripted_handler(*box);
  return box->answer;
}

}  // namespace

int32_t DefaultAnswer(uint32_t flags) {
  // For example, 0x0104 is Yes/No with the second button as default and gives ANSWER_NO. Default
  // bits that match neither constant count as the first button.
  int button = (flags & BOX_DEFAULT_MASK) == BOX_DEFAULT_BUTTON3 ? 3 : (flags & BOX_DEFAULT_MASK) == BOX_DEFAULT_BUTTON2 ? 2 : 1;
  switch (flags & BOX_BUTTONS_MASK) {
    case BOX_OK_CANCEL: return button == 1 ? ANSWER_OK : ANSWER_CANCEL;
    case BOX_ABORT_RETRY_IGNORE: return button == 1 ? ANSWER_ABORT : button == 2 ? ANSWER_RETRY : ANSWER_IGNORE;
    case BOX_YES_NO_CANCEL: return button == 1 ? ANSWER_YES : button == 2 ? ANSWER_NO : ANSWER_CANCEL;
    case BOX_YES_NO: return button == 1 ? ANSWER_YES : ANSWER_NO;
    case BOX_RETRY_CANCEL: return button == 1 ? ANSWER_RETRY : ANSWER_CANCEL;
    default: return ANSWER_OK;
  }
}

int32_t ShowMessageOwned(WindowId owner, std::string_view text, std::string_view caption, uint32_t flags) {
  const PlatformBackend* b = CurrentBackend();
  // Without a message_box entry the caller still gets a valid answer, but nothing is shown or
  // logged.
  if (!b || !b->message_box) return DefaultAnswer(flags);
  return b->message_box(owner, text, caption, flags);
}

int32_t ShowMessageText(std::string_view text, std::string_view caption, uint32_t flags) {
  return ShowMessageOwned(GetMainWindow(), text, caption, flags);
}

int32_t ShowMessage(const TextPair& text, const TextPair& caption, uint32_t flags) {
  const char* t = PickText(text);
  const char* c = PickText(caption);
  // A string_view must not be built from a null pointer, so a missing text becomes an empty one.
  return ShowMessageText(t ? t : "", c ? c : "", flags);
}

int32_t AnswerHeadlessMessage(WindowId owner, std::string_view text, std::string_view caption, uint32_t flags) {
  (void)owner;
  // A box is modal: what is already queued (a posted command, a paint) still
  // runs before anyone could answer it.
  RunModalLoop(nullptr, 1);
  // The texts are copied only after the modal loop, so the caller's buffers must stay valid while
  // it runs. The record needs its own copies because the log outlives the call.
  MessageBoxRecord box;
  box.text = std::string(text);
  box.caption = std::string(caption);
  box.flags = flags;
  box.modal_depth = ModalDepth();
  switch (answer_mode) {
    case MODE_SCRIPTED: box.answer = ScriptedAnswer(&box); break;
    // With no responder set, this mode falls back to the default button.
    case MODE_RESPONDER: box.answer = responder ? responder(box) : DefaultAnswer(flags); break;
    case MODE_BATCH:
    default:
      // The answer is filled in first because the sink receives the finished record.
      box.answer = DefaultAnswer(flags);
      (log_sink ? log_sink : LogToStderr)(box);
      break;
  }
  // Logged after answering, so a responder does not find its own box in the log yet, and a box
  // raised while this one is being answered comes before it.
  message_box_log.push_back(box);
  return box.answer;
}

void UseBatchMessageAnswers(MessageLogSink sink) {
  answer_mode = MODE_BATCH;
  log_sink = sink;
}

// A null handler is allowed; unmatched boxes are then only counted and given their default answer.
void UseScriptedMessageAnswers(UnscriptedMessageHandler on_unscripted) {
  answer_mode = MODE_SCRIPTED;
  unscripted_handler = on_unscripted;
}

void ScriptMessageAnswer(int32_t answer, std::string_view text_contains, std::string_view caption_contains) {
  ScriptEntry e;
  e.answer = answer;
  e.text_part = std::string(text_contains);
  e.caption_part = std::string(caption_contains);
  script.push_back(e);
}

int CountUnusedScriptedAnswers() {
  int n = 0;
  for (const ScriptEntry& e : script) n += e.used ? 0 : 1;
  return n;
}

int CountUnscriptedMessages() { return unscripted_count; }

void SetMessageResponder(MessageResponder r) {
  answer_mode = MODE_RESPONDER;
  responder = r;
}

void ResetMessageAnswers() {
  message_box_log.clear();
  script.clear();
  unscripted_count = 0;
  answer_mode = MODE_BATCH;
  log_sink = nullptr;
  unscripted_handler = nullptr;
  responder = nullptr;
}
