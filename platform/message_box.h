// Message boxes over text pairs. In the Qt back end a box is a modal dialog;
// in the headless back end a replaceable responder answers it: tests script
// the answers (an unscripted box is reported to the test), batch jobs log the
// box and take its default answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/message_core.h"

// Flags (the values of the Windows box flags the texts were written with).
enum MessageBoxFlags : uint32_t {
  BOX_OK = 0x0000,
  BOX_OK_CANCEL = 0x0001,
  BOX_ABORT_RETRY_IGNORE = 0x0002,
  BOX_YES_NO_CANCEL = 0x0003,
  BOX_YES_NO = 0x0004,
  BOX_RETRY_CANCEL = 0x0005,
  BOX_BUTTONS_MASK = 0x000F,
  BOX_ICON_ERROR = 0x0010,      // hand / stop
  BOX_ICON_QUESTION = 0x0020,
  BOX_ICON_WARNING = 0x0030,    // exclamation
  BOX_ICON_INFORMATION = 0x0040,
  BOX_ICON_MASK = 0x00F0,
  BOX_DEFAULT_BUTTON2 = 0x0100,
  BOX_DEFAULT_BUTTON3 = 0x0200,
  BOX_DEFAULT_MASK = 0x0F00,
  BOX_TOPMOST = 0x00040000,
};

enum MessageBoxAnswer : int32_t {
  ANSWER_NONE = 0,
  ANSWER_OK = 1,
  ANSWER_CANCEL = 2,
  ANSWER_ABORT = 3,
  ANSWER_RETRY = 4,
  ANSWER_IGNORE = 5,
  ANSWER_YES = 6,
  ANSWER_NO = 7,
};

// Shows a box owned by the main window; texts picked by `english_texts`.
int32_t ShowMessage(const TextPair& text, const TextPair& caption, uint32_t flags);
// Already-chosen CP932 texts (a path as text or caption, composed texts).
int32_t ShowMessageText(std::string_view text, std::string_view caption, uint32_t flags);
// Same, with an explicit owner (dialogs own their boxes).
int32_t ShowMessageOwned(WindowId owner, std::string_view text, std::string_view caption, uint32_t flags);

// The answer a box gives when nobody chooses: its default button.
int32_t DefaultAnswer(uint32_t flags);

// ---- headless answering ---------------------------------------------------------

struct MessageBoxRecord {
  std::string text;     // CP932
  std::string caption;  // CP932
  uint32_t flags = 0;
  int32_t answer = 0;
  int32_t scripted = 0;  // 1 when a scripted answer was used
  int32_t modal_depth = 0;
};

// Every box shown through the headless back end, in order.
extern std::vector<MessageBoxRecord> message_box_log;

// The responder answers a box. It may look at the queue, post messages, etc.
using MessageResponder = int32_t (*)(const MessageBoxRecord& box);
// Called for a box that no script entry answers (tests fail there).
using UnscriptedMessageHandler = void (*)(const MessageBoxRecord& box);
// Where batch answers are logged (default: a UTF-8 line on stderr).
using MessageLogSink = void (*)(const MessageBoxRecord& box);

// Batch answering (the default): log the box and take the default answer.
void UseBatchMessageAnswers(MessageLogSink sink = nullptr);
// Scripted answering: each box takes the first unused script entry whose
// text and caption contain the given parts (empty matches all). A box that no
// entry matches calls `on_unscripted` (when given) and takes the default.
void UseScriptedMessageAnswers(UnscriptedMessageHandler on_unscripted);
void ScriptMessageAnswer(int32_t answer, std::string_view text_contains = {}, std::string_view caption_contains = {});
// Script entries not used yet (a test can expect 0 at its end).
int CountUnusedScriptedAnswers();
int CountUnscriptedMessages();
// Any responder (replaces batch or scripted answering).
void SetMessageResponder(MessageResponder responder);
// Clears the log and the script and returns to batch answering.
void ResetMessageAnswers();
// The answering step of the headless back end: logs, then asks the responder.
int32_t AnswerHeadlessMessage(WindowId owner, std::string_view text, std::string_view caption, uint32_t flags);
