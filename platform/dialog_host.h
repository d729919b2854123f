// The dialog host: dialog templates, modal and modeless dialogs over the
// message core, the input a user (or a script) gives a dialog, and the
// headless responder that answers dialogs in tests and batch jobs.
//
// A dialog is a WINDOW_DIALOG whose procedure has the window-handler form.
// The host seeds the items from the template (kinds, texts in the chosen
// language) before the procedure sees MSG_INIT_DIALOG with the caller's
// argument. Input reaches the dialog only as posted messages (the DLG_INPUT_*
// kinds below), which the host turns into what a dialog expects: focus
// notifications, automatic checks and radios, BN_CLICKED, EN_CHANGE,
// TCN_SELCHANGING/TCN_SELCHANGE, MSG_VSCROLL. Enter presses control 1, Esc
// and the close box control 2.
//
// With the Qt back end a view shows the dialog and posts the user's input;
// headless, a test's script posts it, and a dialog nobody scripted is
// cancelled (a test is told; a batch job logs it on stderr).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_core.h"

// ---- templates -----------------------------------------------------------------

// One control. Items are laid out in a grid per container: `group` is the id
// of the group box or tab bar holding the item (0: the dialog itself), `row`
// and `column` its cell there. Texts are CP932 (the template tables are
// compiled as the core is); a null English text keeps the Japanese one.
struct DialogItemTemplate {
  int32_t id;
  int32_t kind;  // DialogItemKind
  int32_t group;
  int16_t row, column;
  int16_t row_span = 1, column_span = 1;
  const char* japanese = nullptr;
  const char* english = nullptr;
  int16_t width_chars = 0;  // edits: the width in characters of the font (0: 10)
};

struct DialogTemplate {
  int32_t id;
  const char* japanese_title;
  const char* english_title;
  const DialogItemTemplate* items;
  size_t item_count;
};

// Templates are registered once at start (the tables live in resources/).
// A later registration of the same id replaces the earlier one.
void RegisterDialogTemplate(const DialogTemplate* tpl);
const DialogTemplate* FindDialogTemplate(int32_t id);
const DialogItemTemplate* FindDialogItemTemplate(const DialogTemplate* tpl, int32_t item);

// The title and the item texts of the template in the language of
// `english_texts`, and the item kinds. The host calls it before the
// procedure's MSG_INIT_DIALOG; procedures that rebuild texts may call it again.
void ApplyDialogTexts(WindowId dialog, const DialogTemplate* tpl);
// The template's text of one item in the current language ("" when none).
std::string DialogTemplateText(const DialogTemplate* tpl, int32_t item);

// ---- running dialogs ---------------------------------------------------------------

// Runs dialog `template_id` modally over `owner` (the main window, or a
// dialog for nested ones) and returns what the procedure gave EndDialogWindow
// (0 when the dialog was cancelled for want of an answer), -1 when the window
// cannot be made. `init_param` is MSG_INIT_DIALOG's lparam.
int64_t RunModalDialog(int32_t template_id, WindowHandler procedure, WindowId owner, int64_t init_param = 0);
// A modeless tool window: made, shown and left running; DestroyPlatformWindow ends it.
WindowId CreateModelessDialog(int32_t template_id, WindowHandler procedure, WindowId owner, int64_t init_param = 0);
// The template a host dialog was made from (null for other windows).
const DialogTemplate* DialogTemplateOf(WindowId dialog);
int32_t DialogTemplateId(WindowId dialog);
// The innermost modal dialog running (NO_WINDOW when none).
WindowId CurrentModalDialog();

// ---- input ---------------------------------------------------------------------------

// Posted to a dialog (PostInputMessage) by a view or a script. wparam is the
// item; lparam as noted.
enum DialogInputKind : uint32_t {
  DLG_INPUT_CLICK = MSG_APP + 0x7F00,  // a button, check or radio pressed
  DLG_INPUT_TYPE = MSG_APP + 0x7F01,   // lparam: text id of StoreDialogInputText; the edit takes the focus
  DLG_INPUT_FOCUS = MSG_APP + 0x7F02,  // the focus moves to the item
  DLG_INPUT_TAB = MSG_APP + 0x7F03,    // lparam: the tab chosen
  DLG_INPUT_SCROLL = MSG_APP + 0x7F04, // lparam: SB_LINEUP or SB_LINEDOWN
  DLG_INPUT_KEY = MSG_APP + 0x7F05,    // wparam: VK_RETURN (control 1) or VK_ESCAPE (control 2)
};
constexpr int32_t DIALOG_VK_RETURN = 0x0D;
constexpr int32_t DIALOG_VK_ESCAPE = 0x1B;
// Typed texts travel beside the message; the host takes each once.
int64_t StoreDialogInputText(std::string_view cp932_text);

// ---- the headless responder ----------------------------------------------------------

enum DialogStepKind : int32_t {
  STEP_TYPE,        // item, text
  STEP_CLICK,       // item
  STEP_FOCUS,       // item
  STEP_TAB,         // item, value: tab index
  STEP_SCROLL,      // item, value: SB_*
  STEP_MOUSE_MOVE,  // value: x | y << 16 in the client area
  STEP_KEY,         // value: DIALOG_VK_RETURN or DIALOG_VK_ESCAPE
  STEP_CLOSE_BOX,
  STEP_WAIT,        // value: milliseconds on the clock (virtual: advanced)
  STEP_GRAB,        // text: PNG path (only a view can grab; headless logs it)
  STEP_CALL,        // call(dialog): a test looks at the dialog mid-way
};

struct DialogStep {
  int32_t kind = STEP_CLICK;
  int32_t item = 0;
  int64_t value = 0;
  std::string text;
  std::function<void(WindowId)> call;
};

DialogStep DialogType(int32_t item, std::string_view cp932_text);
DialogStep DialogClick(int32_t item);
DialogStep DialogFocus(int32_t item);
DialogStep DialogTab(int32_t item, int32_t tab);
DialogStep DialogScroll(int32_t item, int32_t code);
DialogStep DialogMouseMove(int32_t x, int32_t y);
DialogStep DialogKey(int32_t vk);
DialogStep DialogCloseBox();
DialogStep DialogWait(int64_t ms);
DialogStep DialogGrab(std::string_view png_path);
DialogStep DialogCall(std::function<void(WindowId)> call);

// Queues a script for the next opening of dialog `template_id` (each opening
// takes the oldest script of its id). Each step is posted, then the dialog's
// loop runs until idle. A dialog still open after its last step is
// unfinished: reported like an unscripted one, then cancelled.
void ScriptDialog(int32_t template_id, std::vector<DialogStep> steps);

// What a dialog showed: each item's text, value (check, radio, tab) and
// enabling, at opening (after MSG_INIT_DIALOG) and at its end.
struct DialogItemState {
  int32_t id = 0;
  int32_t kind = 0;
  std::string text;
  int64_t value = 0;
  int32_t enabled = 1;
  int32_t shown = 1;
};
struct DialogSnapshot {
  std::string title;
  int32_t topmost = 0;
  std::vector<DialogItemState> items;
  const DialogItemState* Find(int32_t id) const;
};
struct DialogRecord {
  int32_t template_id = 0;
  WindowId window = NO_WINDOW;
  WindowId owner = NO_WINDOW;
  int32_t scripted = 0;    // 1 when a script answered it
  int32_t unanswered = 0;  // 1 when nobody answered (or the script ran out) and it was cancelled
  int64_t result = 0;
  int32_t modal_depth = 0;
  std::vector<std::string> notes;  // steps refused or not possible (a click on a disabled item ...)
  DialogSnapshot open, close;
};
// Every modal dialog run, in the order opened (the latest DIALOG_LOG_LIMIT / 2
// are kept once more than DIALOG_LOG_LIMIT piled up).
constexpr size_t DIALOG_LOG_LIMIT = 1024;
extern std::vector<DialogRecord> dialog_log;
DialogSnapshot TakeDialogSnapshot(WindowId dialog);

using UnscriptedDialogHandler = void (*)(const DialogRecord& dialog);
// Tests: dialogs are answered by scripts only; one without (or whose script
// ran out) calls `on_unscripted`, then is cancelled.
void UseScriptedDialogAnswers(UnscriptedDialogHandler on_unscripted);
// Batch jobs (the default): a dialog without a script is logged on stderr
// and cancelled, so the job goes on as after Cancel.
void UseBatchDialogAnswers();
// Clears the log and the scripts and returns to batch answering.
void ResetDialogAnswers();
int CountUnusedDialogScripts();
int CountUnansweredDialogs();

// ---- for back ends -------------------------------------------------------------------

// A view's grab of a dialog into a PNG file (1 when written).
using DialogGrabber = int (*)(WindowId dialog, const std::string& png_path);
// A view that shows dialogs: made when a dialog opens (after MSG_INIT_DIALOG),
// dropped when it ends. `modal` 0 for tool windows.
struct DialogViewHooks {
  int (*open)(WindowId dialog, const DialogTemplate* tpl, int32_t modal) = nullptr;
  void (*close)(WindowId dialog) = nullptr;
  DialogGrabber grab = nullptr;
};
extern DialogViewHooks dialog_view_hooks;
// Scripts run under a view as well (tests of the view), so a script's grab
// shows what a user would see.
