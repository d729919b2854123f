// The dialog host: templates, modal and modeless dialogs, input semantics
// and the headless responder.
#include "platform/dialog_host.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>

#include "common/text.h"
#include "platform/backend.h"
#include "platform/clock.h"

// Runs dialogs as platform windows built from registered templates. HostTrampoline receives a
// dialog's messages, turns the DLG_INPUT_* kinds into item changes and notices, and hands the rest
// to the dialog's own procedure through CallProcedure. RunModalDialog drives a modal dialog until
// it ends: by its queued script if there is one, else through an opened view, else by cancelling
// it. Modal runs are recorded in dialog_log with snapshots from before and after; modeless dialogs
// have no record. A template has to be registered before a dialog that uses it is made.
std::vector<DialogRecord> dialog_log;
DialogViewHooks dialog_view_hooks;

namespace {

// Holds the callers' pointers, not copies, so a registered template must outlive the table and the
// dialogs made from it.
std::map<int32_t, const DialogTemplate*> templates;

// What the host keeps for one dialog window, from its MSG_INIT_DIALOG until its MSG_DESTROY.
struct HostDialog {
  const DialogTemplate* tpl = nullptr;
  WindowHandler procedure = nullptr;
  int64_t init_param = 0;
  int32_t modal = 1;
  int ended = 0;  // the modal loop's flag
  // An index, not a pointer, because dialog_log may reallocate when a nested dialog adds its
  // record. It is -1 for modeless dialogs, whose notes are dropped.
  int64_t log_index = -1;
};

// Map nodes do not move, so the address of `ended` that a modal loop holds stays valid while other
// dialogs come and go.
std::map<WindowId, HostDialog> host_dialogs;
// The dialog being made: CreatePlatformWindow sends MSG_INIT_DIALOG before
// it returns the id, so the trampoline binds the id on that message.
HostDialog pending;
int pending_set = 0;
std::vector<WindowId> modal_stack;

// Typed text waiting for its DLG_INPUT_TYPE message: a message carries only numbers, so the text
// travels as an id into this map.
std::map<int64_t, std::string> input_texts;
int64_t next_input_text = 1;

// Scripts by template id; dialogs of one template take theirs oldest first.
std::map<int32_t, std::deque<std::vector<DialogStep>>> scripts;
enum AnswerMode { ANSWER_BATCH, ANSWER_SCRIPTED };
// Decides only how an unanswered dialog is reported. Queued scripts are played in both modes.
AnswerMode answer_mode = ANSWER_BATCH;
UnscriptedDialogHandler unscripted_handler = nullptr;
int unanswered_count = 0;

HostDialog* FindHost(WindowId w) {
  auto it = host_dialogs.find(w);
  return it == host_dialogs.end() ? nullptr : &it->second;
}

// The pointer is good only until dialog_log next grows or is trimmed, so use it at once and do not
// keep it across a call into a procedure.
DialogRecord* LogOf(WindowId w) {
  HostDialog* h = FindHost(w);
  if (!h || h->log_index < 0 || h->log_index >= static_cast<int64_t>(dialog_log.size())) return nullptr;
  return &dialog_log[static_cast<size_t>(h->log_index)];
}

void Note(WindowId dialog, std::string text) {
  if (DialogRecord* r = LogOf(dialog)) r->notes.push_back(std::move(text));
}

// The one way into a dialog's procedure. The procedure may destroy its own window, which erases
// the host entry, so the entry is looked up again afterwards. If a dialog result has been set by
// then, `ended` is raised, and that is what stops the modal loop.
int64_t CallProcedure(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam) {
  HostDialog* h = FindHost(dialog);
  if (!h || !h->procedure) return 0;
  WindowHandler proc = h->procedure;
  int64_t r = proc(dialog, kind, wparam, lparam);
  if (HostDialog* again = FindHost(dialog); again && GetDialogResult(dialog, nullptr)) again->ended = 1;
  return r;
}

// Packs a command as the procedures read it: item in the low 16 bits, code in the high 16. Item 5
// with code 1 gives 0x00010005. The step through uint16_t keeps a negative code from spreading
// sign bits above bit 31.
uint64_t Command(int32_t item, int32_t code) {
  return static_cast<uint64_t>(item & 0xFFFF) | (static_cast<uint64_t>(static_cast<uint16_t>(code)) << 16);
}

int Usable(WindowId dialog, int32_t item) {
  return IsDialogItemEnabled(dialog, item) && IsDialogItemShown(dialog, item);
}

// The focus leaves an edit with EN_KILLFOCUS and enters one with EN_SETFOCUS.
void MoveFocus(WindowId dialog, int32_t item) {
  const int32_t old = GetDialogFocusItem(dialog);
  if (old == item) return;
  // The new focus is stored before either notice goes out, so a procedure that asks for the focus
  // during EN_KILLFOCUS already gets the new item.
  SetDialogFocusItem(dialog, item);
  if (old && GetDialogItemKind(dialog, old) == ITEM_EDIT)
    CallProcedure(dialog, MSG_COMMAND, Command(old, EN_KILLFOCUS), 0);
  if (item && GetDialogItemKind(dialog, item) == ITEM_EDIT && IsWindowAlive(dialog))
    CallProcedure(dialog, MSG_COMMAND, Command(item, EN_SETFOCUS), 0);
}

// Radios belong together when they share a container.
void SetRadio(WindowId dialog, int32_t item) {
  HostDialog* h = FindHost(dialog);
  const DialogItemTemplate* t = h ? FindDialogItemTemplate(h->tpl, item) : nullptr;
  if (t && h)
    for (size_t i = 0; i < h->tpl->item_count; ++i) {
      // Siblings are cleared before the chosen radio is set, so the group never has two set by
      // this function. Without a template entry for the item, only the item itself is set.
      const DialogItemTemplate& o = h->tpl->items[i];
      if (o.kind == ITEM_RADIO && o.group == t->group && o.id != item) SetDialogItemValue(dialog, o.id, 0);
    }
  SetDialogItemValue(dialog, item, 1);
}

void Click(WindowId dialog, int32_t item) {
  if (!Usable(dialog, item)) {
    Note(dialog, "click on disabled or hidden item " + std::to_string(item));
    return;
  }
  const int32_t kind = GetDialogItemKind(dialog, item);
  MoveFocus(dialog, item);
  // The EN_KILLFOCUS or EN_SETFOCUS handler may have closed the window; the click then has no
  // target.
  if (!IsWindowAlive(dialog)) return;
  // The new state is in place before BN_CLICKED, so the handler reads the value after the click.
  // Any nonzero value toggles to 0.
  if (kind == ITEM_CHECK) SetDialogItemValue(dialog, item, GetDialogItemValue(dialog, item) ? 0 : 1);
  if (kind == ITEM_RADIO) SetRadio(dialog, item);
  CallProcedure(dialog, MSG_COMMAND, Command(item, BN_CLICKED), 0);
}

void Type(WindowId dialog, int32_t item, int64_t text_id) {
  auto it = input_texts.find(text_id);
  std::string text = it == input_texts.end() ? std::string() : it->second;
  // Taken out of the store before the item is checked, so refused typing leaves no text behind. An
  // unknown id types an empty text.
  if (it != input_texts.end()) input_texts.erase(it);
  if (!Usable(dialog, item) || GetDialogItemKind(dialog, item) != ITEM_EDIT) {
    Note(dialog, "typing into disabled, hidden or non-edit item " + std::to_string(item));
    return;
  }
  MoveFocus(dialog, item);
  if (IsWindowAlive(dialog)) SetDialogItemText(dialog, item, text);
}

void SelectTab(WindowId dialog, int32_t item, int64_t tab) {
  const int64_t count = static_cast<int64_t>(GetDialogItemTabs(dialog, item).size());
  if (!Usable(dialog, item) || tab < 0 || tab >= count) {
    Note(dialog, "tab " + std::to_string(tab) + " of item " + std::to_string(item) + " not selectable");
    return;
  }
  if (tab == GetDialogItemValue(dialog, item)) return;
  // A nonzero answer to TCN_SELCHANGING keeps the page.
  if (CallProcedure(dialog, MSG_NOTIFY, static_cast<uint64_t>(item), TCN_SELCHANGING) || !IsWindowAlive(dialog)) return;
  // The value changes between the two notices: a handler reads the old tab in TCN_SELCHANGING and
  // the new one in TCN_SELCHANGE.
  SetDialogItemValue(dialog, item, tab);
  CallProcedure(dialog, MSG_NOTIFY, static_cast<uint64_t>(item), TCN_SELCHANGE);
}

int64_t HostTrampoline(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam) {
  // Only a window without a host entry may claim `pending`. It is released before the procedure
  // runs, so an init handler can open another dialog, which fills `pending` for itself.
  if (kind == MSG_INIT_DIALOG && pending_set && !FindHost(dialog)) {
    host_dialogs[dialog] = pending;
    pending_set = 0;
    HostDialog* h = FindHost(dialog);
    // Template texts go in before the procedure's own MSG_INIT_DIALOG, so whatever the procedure
    // sets there wins over them.
    ApplyDialogTexts(dialog, h->tpl);
    return CallProcedure(dialog, MSG_INIT_DIALOG, 0, h->init_param);
  }
  const int32_t item = static_cast<int32_t>(wparam & 0xFFFF);
  switch (kind) {
    case DLG_INPUT_CLICK: Click(dialog, item); return 1;
    case DLG_INPUT_TYPE: Type(dialog, item, lparam); return 1;
    case DLG_INPUT_FOCUS: MoveFocus(dialog, item); return 1;
    case DLG_INPUT_TAB: SelectTab(dialog, item, lparam); return 1;
    case DLG_INPUT_SCROLL:
      // The two parameters trade places: the input message has the item in wparam and the scroll
      // code in lparam, while MSG_VSCROLL gets the code first and the item second.
      if (Usable(dialog, item)) CallProcedure(dialog, MSG_VSCROLL, static_cast<uint64_t>(lparam), item);
      return 1;
    case DLG_INPUT_KEY:
      // Enter presses OK without moving the focus: a field being typed in
      // sees no EN_KILLFOCUS first.
      if (wparam == DIALOG_VK_RETURN) CallProcedure(dialog, MSG_COMMAND, Command(1, BN_CLICKED), 0);
      // Escape acts as a click on item 2, and like Enter it skips the checks in Click, so it
      // arrives even if that item is disabled or hidden.
      if (wparam == DIALOG_VK_ESCAPE) CallProcedure(dialog, MSG_COMMAND, Command(2, BN_CLICKED), 0);
      return 1;
    case MSG_CLOSE:
      // A nonzero answer means the procedure dealt with the close itself. On zero, a window still
      // alive gets the same command as Escape.
      if (!CallProcedure(dialog, kind, wparam, lparam) && IsWindowAlive(dialog))
        CallProcedure(dialog, MSG_COMMAND, Command(2, BN_CLICKED), 0);
      return 1;
    case MSG_DESTROY: {
      int64_t r = CallProcedure(dialog, kind, wparam, lparam);
      HostDialog* h = FindHost(dialog);
      // Only modeless views are closed here; RunModalDialog closes a modal one itself before
      // destroying the window. The host entry goes last, because CallProcedure and the hook still
      // need it.
      if (h && !h->modal && dialog_view_hooks.close) dialog_view_hooks.close(dialog);
      host_dialogs.erase(dialog);
      return r;
    }
    default:
      return CallProcedure(dialog, kind, wparam, lparam);
  }
}

WindowId MakeDialog(int32_t template_id, WindowHandler procedure, WindowId owner, int64_t init_param, int32_t modal,
                    int64_t log_index) {
  // An owner that has already gone is replaced by none, so the dialog is still made.
  if (owner != NO_WINDOW && !IsWindowAlive(owner)) owner = NO_WINDOW;
  pending = HostDialog();
  pending.tpl = FindDialogTemplate(template_id);
  pending.procedure = procedure;
  pending.init_param = init_param;
  pending.modal = modal;
  pending.log_index = log_index;
  pending_set = 1;
  WindowId w = CreatePlatformWindow(WINDOW_DIALOG, HostTrampoline, owner);
  // Cleared again in case creation failed before MSG_INIT_DIALOG; otherwise a later window could
  // claim the stale data.
  pending_set = 0;
  if (w != NO_WINDOW) ShowPlatformWindow(w, 1);
  return w;
}

std::string Utf8Title(const DialogRecord& r) { return Cp932ToUtf8(r.open.title); }

// Counts the dialog in both modes. Scripted mode then tells the handler, if one is set, and prints
// nothing; batch mode writes a line to stderr.
void ReportUnanswered(DialogRecord& r, const char* why) {
  r.unanswered = 1;
  ++unanswered_count;
  if (answer_mode == ANSWER_SCRIPTED) {
    if (unscripted_handler) unscripted_handler(r);
    return;
  }
  std::fprintf(stderr, "[dialog] %d %s: %s, cancelled\n", r.template_id, Utf8Title(r).c_str(), why);
}

void RunUntilIdle(WindowId dialog) {
  HostDialog* h = FindHost(dialog);
  if (!h) return;
  const PlatformBackend* b = CurrentBackend();
  if (b && b->poll_input && !UsingHeadlessBackend()) b->poll_input();
  RunModalLoop(&h->ended, 1);
}

// A dialog whose host entry or window is gone counts as ended, so callers need no separate check
// for a destroyed one.
int Ended(WindowId dialog) {
  HostDialog* h = FindHost(dialog);
  return !h || h->ended || !IsWindowAlive(dialog);
}

void Wait(WindowId dialog, int64_t ms) {
  if (UsingVirtualClock()) {
    // In timer-sized slices, so each tick due on the way is delivered.
    for (int64_t left = ms; left > 0 && !Ended(dialog); left -= MIN_TIMER_INTERVAL_MS) {
      // The last slice is only what is left: with a 10 ms interval, a wait of 25 moves the clock
      // by 10, 10 and 5.
      AdvanceVirtualClock(std::min<int64_t>(left, MIN_TIMER_INTERVAL_MS));
      RunUntilIdle(dialog);
    }
    return;
  }
  const int64_t end = GetClockMs() + ms;
  const PlatformBackend* b = CurrentBackend();
  while (!Ended(dialog) && GetClockMs() < end) {
    // Waits at most 10 ms at a time, so messages and timers are still handled and a dialog that
    // ends cuts the wait short.
    if (b && b->wait_for_events && !UsingHeadlessBackend())
      b->wait_for_events(std::min<int64_t>(10, end - GetClockMs()));
    else
      SleepRealMs(std::min<int64_t>(10, end - GetClockMs()));
    RunUntilIdle(dialog);
  }
}

// Input steps are posted, not called, so they take their turn behind messages already queued; the
// queue is then run until idle. Wait, grab and call steps return without that last run, so what a
// call step posts stays queued until a later step runs the queue.
void PlayStep(WindowId dialog, const DialogStep& s) {
  switch (s.kind) {
    case STEP_TYPE: PostInputMessage(dialog, DLG_INPUT_TYPE, static_cast<uint64_t>(s.item), StoreDialogInputText(s.text)); break;
    case STEP_CLICK: PostInputMessage(dialog, DLG_INPUT_CLICK, static_cast<uint64_t>(s.item)); break;
    case STEP_FOCUS: PostInputMessage(dialog, DLG_INPUT_FOCUS, static_cast<uint64_t>(s.item)); break;
    case STEP_TAB: PostInputMessage(dialog, DLG_INPUT_TAB, static_cast<uint64_t>(s.item), s.value); break;
    case STEP_SCROLL: PostInputMessage(dialog, DLG_INPUT_SCROLL, static_cast<uint64_t>(s.item), s.value); break;
    case STEP_MOUSE_MOVE: PostInputMessage(dialog, MSG_MOUSE_MOVE, 0, s.value); break;
    case STEP_KEY: PostInputMessage(dialog, DLG_INPUT_KEY, static_cast<uint64_t>(s.value)); break;
    case STEP_CLOSE_BOX: PostInputMessage(dialog, MSG_CLOSE); break;
    case STEP_WAIT: Wait(dialog, s.value); return;
    case STEP_GRAB:
      if (!dialog_view_hooks.grab || !dialog_view_hooks.grab(dialog, s.text)) Note(dialog, "no picture for " + s.text);
      return;
    case STEP_CALL:
      if (s.call) s.call(dialog);
      return;
    default: break;
  }
  RunUntilIdle(dialog);
}

// Cancels a dialog nobody answers: its close box, then a plain end.
void Cancel(WindowId dialog) {
  if (Ended(dialog)) return;
  PostInputMessage(dialog, MSG_CLOSE);
  RunUntilIdle(dialog);
  // For a procedure that ignored both the close and the command. This end does not pass through
  // CallProcedure, so `ended` is raised by hand below.
  if (!Ended(dialog)) EndDialogWindow(dialog, 0);
  if (HostDialog* h = FindHost(dialog)) h->ended = 1;
}

}  // namespace

// ---- templates ---------------------------------------------------------------------

void RegisterDialogTemplate(const DialogTemplate* tpl) {
  // A second template with the same id replaces the first for dialogs made later; open ones keep
  // the pointer they have.
  if (tpl) templates[tpl->id] = tpl;
}

const DialogTemplate* FindDialogTemplate(int32_t id) {
  auto it = templates.find(id);
  return it == templates.end() ? nullptr : it->second;
}

const DialogItemTemplate* FindDialogItemTemplate(const DialogTemplate* tpl, int32_t item) {
  if (!tpl) return nullptr;
  for (size_t i = 0; i < tpl->item_count; ++i)
    if (tpl->items[i].id == item) return &tpl->items[i];
  return nullptr;
}

// Falls back to the Japanese text for an item without an English one, and to an empty string for
// an unknown item or one with no text.
std::string DialogTemplateText(const DialogTemplate* tpl, int32_t item) {
  const DialogItemTemplate* t = FindDialogItemTemplate(tpl, item);
  if (!t) return std::string();
  const char* text = english_texts && t->english ? t->english : t->japanese;
  return text ? text : "";
}

void ApplyDialogTexts(WindowId dialog, const DialogTemplate* tpl) {
  if (!tpl) return;
  const char* title = english_texts && tpl->english_title ? tpl->english_title : tpl->japanese_title;
  SetWindowTitle(dialog, title ? title : "");
  // Kinds first, then texts, edits last: seeding (or re-seeding) an edit is
  // no change a procedure hears of.
  for (size_t i = 0; i < tpl->item_count; ++i) {
    const DialogItemTemplate& t = tpl->items[i];
    SetDialogItemKind(dialog, t.id, t.kind == ITEM_EDIT ? ITEM_UNKNOWN : t.kind);
  }
  for (size_t i = 0; i < tpl->item_count; ++i) {
    const DialogItemTemplate& t = tpl->items[i];
    const char* text = english_texts && t.english ? t.english : t.japanese;
    if (text) SetDialogItemText(dialog, t.id, text);
  }
  for (size_t i = 0; i < tpl->item_count; ++i)
    if (tpl->items[i].kind == ITEM_EDIT) SetDialogItemKind(dialog, tpl->items[i].id, ITEM_EDIT);
}

// ---- running ---------------------------------------------------------------------------

const DialogTemplate* DialogTemplateOf(WindowId dialog) {
  HostDialog* h = FindHost(dialog);
  return h ? h->tpl : nullptr;
}

int32_t DialogTemplateId(WindowId dialog) {
  const DialogTemplate* t = DialogTemplateOf(dialog);
  return t ? t->id : 0;
}

WindowId CurrentModalDialog() { return modal_stack.empty() ? NO_WINDOW : modal_stack.back(); }

int64_t RunModalDialog(int32_t template_id, WindowHandler procedure, WindowId owner, int64_t init_param) {
  const int64_t index = static_cast<int64_t>(dialog_log.size());
  // The record exists before the window, so notes made during MSG_INIT_DIALOG already have a place
  // to go.
  dialog_log.emplace_back();
  dialog_log.back().template_id = template_id;
  dialog_log.back().owner = owner;
  // The number of modal dialogs already open: 0 for an outermost one, 1 for one opened from it.
  dialog_log.back().modal_depth = static_cast<int32_t>(modal_stack.size());
  const WindowId dialog = MakeDialog(template_id, procedure, owner, init_param, 1, index);
  if (dialog == NO_WINDOW) {
    dialog_log[static_cast<size_t>(index)].notes.push_back("window not made");
    return -1;
  }
  dialog_log[static_cast<size_t>(index)].window = dialog;
  dialog_log[static_cast<size_t>(index)].open = TakeDialogSnapshot(dialog);
  modal_stack.push_back(dialog);

  std::vector<DialogStep> steps;
  int have_script = 0;
  auto s = scripts.find(template_id);
  if (s != scripts.end() && !s->second.empty()) {
    // The script leaves the queue before it is played, so a dialog of the same template opened by
    // one of its steps takes the next script and not this one.
    steps = std::move(s->second.front());
    s->second.pop_front();
    have_script = 1;
  }
  // A dialog that ended itself in MSG_INIT_DIALOG is never shown. A scripted dialog gets a view
  // too.
  const int viewed = !Ended(dialog) && dialog_view_hooks.open && dialog_view_hooks.open(dialog, DialogTemplateOf(dialog), 1);
  if (have_script) {
    dialog_log[static_cast<size_t>(index)].scripted = 1;
    // Whatever the opening posted runs before the first step.
    RunUntilIdle(dialog);
    for (const DialogStep& step : steps) {
      if (Ended(dialog)) break;
      PlayStep(dialog, step);
    }
    if (!Ended(dialog)) {
      ReportUnanswered(dialog_log[static_cast<size_t>(index)], "the script ended with the dialog open");
      Cancel(dialog);
    }
  } else if (viewed) {
    if (HostDialog* h = FindHost(dialog)) {
      if (!RunModalLoop(&h->ended)) Cancel(dialog);  // a quit or a lost display
    }
  } else if (!Ended(dialog)) {
    RunUntilIdle(dialog);
    if (!Ended(dialog)) {
      ReportUnanswered(dialog_log[static_cast<size_t>(index)], "no answer");
      Cancel(dialog);
    }
  }
  int64_t result = 0;
  GetDialogResult(dialog, &result);
  // The reference is taken only now, when the dialog has finished running: nested dialogs may have
  // moved the records, which is why the lines above index afresh each time.
  DialogRecord& rec = dialog_log[static_cast<size_t>(index)];
  rec.result = result;
  // Title, texts and result are read before DestroyPlatformWindow, while the window and its host
  // entry still exist.
  rec.close = TakeDialogSnapshot(dialog);
  if (viewed && dialog_view_hooks.close) dialog_view_hooks.close(dialog);
  modal_stack.pop_back();
  DestroyPlatformWindow(dialog);
  // A long session keeps only its latest dialogs; with none open no record
  // is referred to, so the oldest can go.
  if (modal_stack.empty() && dialog_log.size() > DIALOG_LOG_LIMIT)
    dialog_log.erase(dialog_log.begin(), dialog_log.end() - DIALOG_LOG_LIMIT / 2);
  return result;
}

WindowId CreateModelessDialog(int32_t template_id, WindowHandler procedure, WindowId owner, int64_t init_param) {
  const WindowId dialog = MakeDialog(template_id, procedure, owner, init_param, 0, -1);
  if (dialog != NO_WINDOW) ShowPlatformWindow(dialog, 1);
  if (dialog != NO_WINDOW && dialog_view_hooks.open) dialog_view_hooks.open(dialog, DialogTemplateOf(dialog), 0);
  return dialog;
}

// The text is copied, so the caller's buffer may go at once. The id belongs in the lparam of one
// DLG_INPUT_TYPE message, which uses it up.
int64_t StoreDialogInputText(std::string_view cp932_text) {
  const int64_t id = next_input_text++;
  input_texts[id] = std::string(cp932_text);
  return id;
}

// ---- responder ------------------------------------------------------------------------

DialogStep DialogType(int32_t item, std::string_view text) {
  DialogStep s;
  s.kind = STEP_TYPE;
  s.item = item;
  s.text = std::string(text);
  return s;
}
DialogStep DialogClick(int32_t item) {
  DialogStep s;
  s.kind = STEP_CLICK;
  s.item = item;
  return s;
}
DialogStep DialogFocus(int32_t item) {
  DialogStep s;
  s.kind = STEP_FOCUS;
  s.item = item;
  return s;
}
DialogStep DialogTab(int32_t item, int32_t tab) {
  DialogStep s;
  s.kind = STEP_TAB;
  s.item = item;
  s.value = tab;
  return s;
}
DialogStep DialogScroll(int32_t item, int32_t code) {
  DialogStep s;
  s.kind = STEP_SCROLL;
  s.item = item;
  s.value = code;
  return s;
}
DialogStep DialogMouseMove(int32_t x, int32_t y) {
  DialogStep s;
  s.kind = STEP_MOUSE_MOVE;
  // Both coordinates share the one value, which PlayStep passes on as the lparam of
  // MSG_MOUSE_MOVE.
  s.value = PackPoint(x, y);
  return s;
}
DialogStep DialogKey(int32_t vk) {
  DialogStep s;
  s.kind = STEP_KEY;
  s.value = vk;
  return s;
}
DialogStep DialogCloseBox() {
  DialogStep s;
  s.kind = STEP_CLOSE_BOX;
  return s;
}
DialogStep DialogWait(int64_t ms) {
  DialogStep s;
  s.kind = STEP_WAIT;
  s.value = ms;
  return s;
}
DialogStep DialogGrab(std::string_view png_path) {
  DialogStep s;
  s.kind = STEP_GRAB;
  s.text = std::string(png_path);
  return s;
}
DialogStep DialogCall(std::function<void(WindowId)> call) {
  DialogStep s;
  s.kind = STEP_CALL;
  s.call = std::move(call);
  return s;
}

void ScriptDialog(int32_t template_id, std::vector<DialogStep> steps) {
  scripts[template_id].push_back(std::move(steps));
}

// The pointer points into this snapshot and lasts only as long as its items do; null when the
// template had no such item.
const DialogItemState* DialogSnapshot::Find(int32_t id) const {
  for (const DialogItemState& s : items)
    if (s.id == id) return &s;
  return nullptr;
}

DialogSnapshot TakeDialogSnapshot(WindowId dialog) {
  DialogSnapshot snap;
  snap.title = GetWindowTitle(dialog);
  snap.topmost = IsWindowTopmost(dialog);
  const DialogTemplate* tpl = DialogTemplateOf(dialog);
  // Items are listed from the template, so a window without one yields only its title and topmost
  // state.
  if (!tpl) return snap;
  for (size_t i = 0; i < tpl->item_count; ++i) {
    DialogItemState s;
    s.id = tpl->items[i].id;
    s.kind = tpl->items[i].kind;
    s.text = GetDialogItemText(dialog, s.id);
    s.value = GetDialogItemValue(dialog, s.id);
    s.enabled = IsDialogItemEnabled(dialog, s.id);
    s.shown = IsDialogItemShown(dialog, s.id);
    snap.items.push_back(std::move(s));
  }
  return snap;
}

void UseScriptedDialogAnswers(UnscriptedDialogHandler on_unscripted) {
  answer_mode = ANSWER_SCRIPTED;
  unscripted_handler = on_unscripted;
}

void UseBatchDialogAnswers() {
  answer_mode = ANSWER_BATCH;
  unscripted_handler = nullptr;
}

// Registered templates and view hooks stay. The id counter is not reset either, so a typing
// message still queued cannot pick up a text stored later. Call it with no modal dialog open,
// since RunModalDialog uses its index into dialog_log until it returns.
void ResetDialogAnswers() {
  dialog_log.clear();
  scripts.clear();
  input_texts.clear();
  unanswered_count = 0;
  UseBatchDialogAnswers();
}

// Scripts still queued, over all templates. One that has started no longer counts, even if its
// dialog ended before its last step.
int CountUnusedDialogScripts() {
  int n = 0;
  for (auto& [id, q] : scripts) n += static_cast<int>(q.size());
  return n;
}

int CountUnansweredDialogs() { return unanswered_count; }
