// The message core: window registry, message queue, synthesised paint and
// timer messages, timers and modal loops.
#include "platform/message_core.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/backend.h"
#include "platform/clock.h"

namespace {

// Holds the state of windows and dialog items and moves messages to the handlers. Posts enter a
// locked queue; PeekNextMessage takes from it first, then makes up quit, paint and timer messages
// from flags and due times. GetNextMessage waits around that, and DispatchWindowMessage hands the
// result to the window's handler, while SendWindowMessage calls the handler directly without the
// queue. RunModalLoop nests the same steps until its caller's flag is set. Changes that a view
// must mirror raise the window's revision. Registry and timers belong to one thread, so other
// threads may only post.
struct WindowRecord {
  WindowKind kind = WINDOW_OTHER;
  WindowHandler handler = nullptr;
  WindowId owner = NO_WINDOW;
  std::string title;
  WindowRect rect;
  WindowRect client;
  int32_t shown = 0;
  int32_t invalid = 0;
  // Set for the whole of DestroyPlatformWindow. It stops a second destroy from inside the handler
  // and keeps the window out of painting, ListLiveWindows and GetMainWindow, though the record can
  // still be found.
  int32_t destroying = 0;
  std::map<int32_t, std::string> item_texts;
  std::map<int32_t, int64_t> item_values;
  std::map<int32_t, std::pair<int64_t, int64_t>> item_ranges;
  // Disabled and hidden items are the ones listed, so an item never mentioned counts as enabled
  // and shown.
  std::set<int32_t> disabled_items;
  std::set<int32_t> hidden_items;
  std::map<int32_t, int32_t> item_kinds;
  std::map<int32_t, std::vector<std::string>> item_tabs;
  std::map<int32_t, uint32_t> item_colours;
  int32_t focus_item = 0;
  int32_t topmost = 0;
  uint64_t revision = 0;
  // Kept apart from the result so that a dialog ended with result 0 differs from one that is still
  // open.
  int32_t dialog_ended = 0;
  int64_t dialog_result = 0;
};

struct TimerRecord {
  WindowId window = NO_WINDOW;
  uint32_t id = 0;
  int64_t interval = 0;
  int64_t due = 0;
  uint64_t sequence = 0;  // arming order breaks ties between equally due timers
};

// Registry and timers: user-interface thread only. Ordered by id so that
// paint order is the creation order.
std::map<WindowId, WindowRecord> windows;
std::vector<TimerRecord> timers;
// ResetMessageCore does not rewind this counter, so an id kept from before a reset does not name a
// window created after it.
WindowId next_window_id = 1;
uint64_t next_timer_sequence = 1;
WindowId foreground_window = NO_WINDOW;
int modal_depth = 0;
// The transparent comparator lets RegisterMessageKind look up a string_view without building a
// string.
std::map<std::string, uint32_t, std::less<>> registered_kinds;
std::unordered_map<int64_t, std::vector<std::string>> dropped_files;
int64_t next_drop_id = 1;

// Queue: posts may come from other threads, so the queue, the quit flag and
// the set of live ids (which posting tests) sit behind one lock.
std::mutex queue_mutex;
std::condition_variable queue_posted;
std::deque<PlatformMessage> queue;
// Repeats the keys of the window table under the queue lock, because a posting thread must not
// read that table itself. Creation and destruction have to update both.
std::set<WindowId> live_ids;
// The quit is a flag and not a queue entry, so messages already queued are delivered before it,
// and a second quit only replaces the code.
int quit_pending = 0;
int32_t quit_code = 0;

// A back end that blocks in its own event loop learns of a post here; the
// table's entry is safe to call from any thread.
void WakeBackend() {
  const PlatformBackend* b = CurrentBackend();
  if (b && b->wake) b->wake();
}

WindowRecord* Find(WindowId w) {
  auto it = windows.find(w);
  return it == windows.end() ? nullptr : &it->second;
}

// Returns 0 without queueing when the window is dead. The lock is released before the waiters and
// the back end are woken, so neither has to wait for it.
int Enqueue(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  PlatformMessage m;
  m.window = window;
  m.kind = kind;
  m.wparam = wparam;
  m.lparam = lparam;
  m.time_ms = GetClockMs();
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    // Window-less messages (thread messages) are allowed; a dead window is not.
    if (window != NO_WINDOW && !live_ids.count(window)) return 0;
    queue.push_back(m);
  }
  queue_posted.notify_all();
  WakeBackend();
  return 1;
}

// The pointer goes into the timers vector, so arming a new timer or erasing one can make it stale.
TimerRecord* FindTimer(WindowId w, uint32_t id) {
  for (TimerRecord& t : timers)
    if (t.window == w && t.id == id) return &t;
  return nullptr;
}

// The due timer that comes first: earliest due, then earliest armed.
TimerRecord* FirstDueTimer(int64_t now) {
  TimerRecord* best = nullptr;
  for (TimerRecord& t : timers) {
    if (t.due > now) continue;
    // At time 100, timers due at 90 with sequences 5 and 3 give the one with sequence 3; a timer
    // due at 80 would beat both whatever its sequence.
    if (!best || t.due < best->due || (t.due == best->due && t.sequence < best->sequence)) best = &t;
  }
  return best;
}

}  // namespace

// ---- registry -------------------------------------------------------------------

WindowId CreatePlatformWindow(WindowKind kind, WindowHandler handler, WindowId owner) {
  if (owner != NO_WINDOW && !Find(owner)) return NO_WINDOW;
  WindowId id = next_window_id++;
  WindowRecord r;
  r.kind = kind;
  r.handler = handler;
  r.owner = owner;
  windows[id] = r;
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    // The id goes live before the first message is sent, so the handler can already post to its
    // own window.
    live_ids.insert(id);
  }
  if (kind == WINDOW_MAIN && foreground_window == NO_WINDOW) foreground_window = id;
  uint32_t first = (kind == WINDOW_DIALOG || kind == WINDOW_PROGRESS || kind == WINDOW_MESSAGE_BOX) ? MSG_INIT_DIALOG
                                                                                                    : MSG_CREATE;
  SendWindowMessage(id, first, 0, 0);
  // The handler may destroy the window during its first message, and the caller must not then
  // receive a dead id.
  return IsWindowAlive(id) ? id : NO_WINDOW;
}

int DestroyPlatformWindow(WindowId window) {
  WindowRecord* r = Find(window);
  if (!r || r->destroying) return 0;
  r->destroying = 1;
  // Owned windows go first, as their owner still exists while they end.
  std::vector<WindowId> owned;
  for (auto& [id, rec] : windows)
    if (rec.owner == window) owned.push_back(id);
  for (WindowId o : owned) DestroyPlatformWindow(o);
  SendWindowMessage(window, MSG_DESTROY, 0, 0);
  // Timers and queued messages are cleared after MSG_DESTROY, so those the handler adds for this
  // window while ending go too.
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const TimerRecord& t) { return t.window == window; }),
               timers.end());
  windows.erase(window);
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    live_ids.erase(window);
    queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const PlatformMessage& m) { return m.window == window; }),
                queue.end());
  }
  if (foreground_window == window) foreground_window = NO_WINDOW;
  return 1;
}

// Stays 1 while the window is being destroyed, until its record is erased; ListLiveWindows leaves
// such a window out.
int IsWindowAlive(WindowId window) { return Find(window) ? 1 : 0; }

std::vector<WindowId> ListLiveWindows() {
  std::vector<WindowId> out;
  for (const auto& [id, record] : windows)
    if (!record.destroying) out.push_back(id);
  return out;
}

WindowKind GetWindowKind(WindowId window) {
  WindowRecord* r = Find(window);
  return r ? r->kind : static_cast<WindowKind>(0);
}

WindowId GetWindowOwner(WindowId window) {
  WindowRecord* r = Find(window);
  return r ? r->owner : NO_WINDOW;
}

// Drops the windows without sending MSG_DESTROY, so handlers get no chance to clean up. Registered
// message kinds stay valid.
void ResetMessageCore() {
  windows.clear();
  timers.clear();
  foreground_window = NO_WINDOW;
  modal_depth = 0;
  dropped_files.clear();
  std::lock_guard<std::mutex> lock(queue_mutex);
  queue.clear();
  live_ids.clear();
  quit_pending = 0;
  quit_code = 0;
}

// The map is ordered by id, so with several main windows the oldest one not being destroyed is
// returned.
WindowId GetMainWindow() {
  for (auto& [id, rec] : windows)
    if (rec.kind == WINDOW_MAIN && !rec.destroying) return id;
  return NO_WINDOW;
}

int SetWindowTitle(WindowId window, std::string_view cp932_title) {
  WindowRecord* r = Find(window);
  if (!r) return 0;
  r->title = std::string(cp932_title);
  ++r->revision;
  const PlatformBackend* b = CurrentBackend();
  // The title reaches the back end at once when it has this hook; a view can otherwise notice the
  // change by the revision.
  if (b && b->set_window_title) b->set_window_title(window, r->title);
  return 1;
}

std::string GetWindowTitle(WindowId window) {
  WindowRecord* r = Find(window);
  return r ? r->title : std::string();
}

int SetWindowRect(WindowId window, const WindowRect& rect) {
  WindowRecord* r = Find(window);
  if (!r) return 0;
  // The revision is left alone here, unlike in MoveWindowTo, so storing a rectangle does not ask a
  // view to place the window again.
  r->rect = rect;
  return 1;
}

WindowRect GetWindowRect(WindowId window) {
  WindowRecord* r = Find(window);
  return r ? r->rect : WindowRect{};
}

int SetClientRect(WindowId window, const WindowRect& rect) {
  WindowRecord* r = Find(window);
  if (!r) return 0;
  r->client = rect;
  return 1;
}

WindowRect GetClientRect(WindowId window) {
  WindowRecord* r = Find(window);
  return r ? r->client : WindowRect{};
}

int MoveWindowTo(WindowId window, int32_t x, int32_t y) {
  WindowRecord* r = Find(window);
  if (!r) return 0;
  // The size is read before the rectangle is replaced: one 100 wide and 50 high moved to (5, 7)
  // becomes {5, 7, 105, 57}.
  int32_t w = r->rect.Width(), h = r->rect.Height();
  r->rect = WindowRect{x, y, x + w, y + h};
  ++r->revision;  // a view places its window again
  return 1;
}

int ShowPlatformWindow(WindowId window, int32_t shown) {
  WindowRecord* r = Find(window);
  if (!r) return 0;
  // Compared as 0 or 1, so showing a shown window with another non-zero value does not raise the
  // revision.
  if (r->shown != (shown ? 1 : 0)) ++r->revision;
  r->shown = shown ? 1 : 0;
  return 1;
}

int IsWindowShown(WindowId window) {
  WindowRecord* r = Find(window);
  return r && r->shown ? 1 : 0;
}

int SetForegroundWindow(WindowId window) {
  if (window != NO_WINDOW && !Find(window)) return 0;
  foreground_window = window;
  return 1;
}

// A destroyed window is not reported even if its id is still stored.
WindowId GetForegroundWindow() { return Find(foreground_window) ? foreground_window : NO_WINDOW; }

int SetDialogItemText(WindowId dialog, int32_t item, std::string_view text) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  std::string& stored = r->item_texts[item];
  // Equal text sends no notice, which ends the recursion when a handler answers EN_CHANGE by
  // writing the same text back. An item never set holds an empty string here, so setting it to
  // empty changes nothing.
  if (stored == text) return 1;
  stored = std::string(text);
  ++r->revision;
  // An edit tells its dialog of every change, whoever made it, as the
  // procedures that follow one field from another expect.
  auto kind = r->item_kinds.find(item);
  // The item goes in the low 16 bits of wparam and the notice in the next 16. The handler runs
  // before this call returns and may destroy the dialog, so the record is not used afterwards.
  if (kind != r->item_kinds.end() && kind->second == ITEM_EDIT)
    SendWindowMessage(dialog, MSG_COMMAND, static_cast<uint64_t>(item & 0xFFFF) | (static_cast<uint64_t>(EN_CHANGE) << 16), 0);
  return 1;
}

std::string GetDialogItemText(WindowId dialog, int32_t item) {
  WindowRecord* r = Find(dialog);
  if (!r) return std::string();
  auto it = r->item_texts.find(item);
  return it == r->item_texts.end() ? std::string() : it->second;
}

int SetDialogItemValue(WindowId dialog, int32_t item, int64_t value) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  auto range = r->item_ranges.find(item);
  // With a range of 0 to 100, setting 150 stores 100. An item without a range takes the value as
  // given.
  if (range != r->item_ranges.end()) value = std::clamp(value, range->second.first, range->second.second);
  auto [it, fresh] = r->item_values.try_emplace(item, value);
  // The first value counts as a change even when it is 0, although an unset item also reads as 0.
  if (fresh || it->second != value) ++r->revision;
  it->second = value;
  return 1;
}

int64_t GetDialogItemValue(WindowId dialog, int32_t item) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  auto it = r->item_values.find(item);
  return it == r->item_values.end() ? 0 : it->second;
}

int SetDialogItemRange(WindowId dialog, int32_t item, int64_t low, int64_t high) {
  WindowRecord* r = Find(dialog);
  // Reversed bounds are refused because std::clamp requires low not to exceed high. The range
  // applies from the next SetDialogItemValue on; a stored value is not touched.
  if (!r || high < low) return 0;
  r->item_ranges[item] = {low, high};
  return 1;
}

int GetDialogItemRange(WindowId dialog, int32_t item, int64_t* low, int64_t* high) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  auto it = r->item_ranges.find(item);
  if (it == r->item_ranges.end()) return 0;
  if (low) *low = it->second.first;
  if (high) *high = it->second.second;
  return 1;
}

int SetDialogItemEnabled(WindowId dialog, int32_t item, int32_t enabled) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  // Both calls report whether the set really changed, so enabling an enabled item leaves the
  // revision as it was.
  size_t changed = enabled ? r->disabled_items.erase(item) : r->disabled_items.insert(item).second;
  if (changed) ++r->revision;
  return 1;
}

int IsDialogItemEnabled(WindowId dialog, int32_t item) {
  WindowRecord* r = Find(dialog);
  return r && !r->disabled_items.count(item) ? 1 : 0;
}

int SetDialogItemShown(WindowId dialog, int32_t item, int32_t shown) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  size_t changed = shown ? r->hidden_items.erase(item) : r->hidden_items.insert(item).second;
  if (changed) ++r->revision;
  return 1;
}

int IsDialogItemShown(WindowId dialog, int32_t item) {
  WindowRecord* r = Find(dialog);
  return r && !r->hidden_items.count(item) ? 1 : 0;
}

int SetDialogItemKind(WindowId dialog, int32_t item, int32_t kind) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  r->item_kinds[item] = kind;
  return 1;
}

int32_t GetDialogItemKind(WindowId dialog, int32_t item) {
  WindowRecord* r = Find(dialog);
  if (!r) return ITEM_UNKNOWN;
  auto it = r->item_kinds.find(item);
  return it == r->item_kinds.end() ? ITEM_UNKNOWN : it->second;
}

int SetDialogItemTabs(WindowId dialog, int32_t item, const std::vector<std::string>& labels) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  r->item_tabs[item] = labels;
  ++r->revision;
  return 1;
}

std::vector<std::string> GetDialogItemTabs(WindowId dialog, int32_t item) {
  WindowRecord* r = Find(dialog);
  if (!r) return {};
  auto it = r->item_tabs.find(item);
  return it == r->item_tabs.end() ? std::vector<std::string>() : it->second;
}

int SetDialogItemColour(WindowId dialog, int32_t item, uint32_t colour_ref) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  auto [it, fresh] = r->item_colours.try_emplace(item, colour_ref);
  if (fresh || it->second != colour_ref) ++r->revision;
  it->second = colour_ref;
  return 1;
}

// The return value tells an item without a colour from one whose colour is 0; the output is
// written only on success.
int GetDialogItemColour(WindowId dialog, int32_t item, uint32_t* colour_ref) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  auto it = r->item_colours.find(item);
  if (it == r->item_colours.end()) return 0;
  if (colour_ref) *colour_ref = it->second;
  return 1;
}

int SetDialogFocusItem(WindowId dialog, int32_t item) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  r->focus_item = item;
  return 1;
}

int32_t GetDialogFocusItem(WindowId dialog) {
  WindowRecord* r = Find(dialog);
  return r ? r->focus_item : 0;
}

uint64_t GetWindowRevision(WindowId window) {
  WindowRecord* r = Find(window);
  return r ? r->revision : 0;
}

int SetWindowTopmost(WindowId window, int32_t topmost) {
  WindowRecord* r = Find(window);
  if (!r) return 0;
  r->topmost = topmost ? 1 : 0;
  ++r->revision;
  return 1;
}

int IsWindowTopmost(WindowId window) {
  WindowRecord* r = Find(window);
  return r && r->topmost ? 1 : 0;
}

// Only records the outcome; the window stays until it is destroyed. A second call replaces the
// result.
int EndDialogWindow(WindowId dialog, int64_t result) {
  WindowRecord* r = Find(dialog);
  if (!r) return 0;
  r->dialog_ended = 1;
  r->dialog_result = result;
  return 1;
}

int GetDialogResult(WindowId dialog, int64_t* result) {
  WindowRecord* r = Find(dialog);
  if (!r || !r->dialog_ended) return 0;
  if (result) *result = r->dialog_result;
  return 1;
}

// ---- messages -----------------------------------------------------------------

int64_t SendWindowMessage(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  WindowRecord* r = Find(window);
  if (!r || !r->handler) return 0;
  WindowHandler h = r->handler;  // the record may move while the handler runs
  return h(window, kind, wparam, lparam);
}

int PostWindowMessage(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  return Enqueue(window, kind, wparam, lparam);
}

int PostInputMessage(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  return Enqueue(window, kind, wparam, lparam);
}

void PostQuitMessage(int32_t exit_code) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    quit_pending = 1;
    quit_code = exit_code;
  }
  queue_posted.notify_all();
  WakeBackend();
}

int WaitForQueuedMessage(int64_t timeout_ms) {
  std::unique_lock<std::mutex> lock(queue_mutex);
  // Only queued messages and a quit count, so a due timer or an invalid window does not end this
  // wait. A timeout of 0 or less just tests.
  auto ready = [] { return !queue.empty() || quit_pending; };
  if (timeout_ms > 0) queue_posted.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
  return ready() ? 1 : 0;
}

uint32_t RegisterMessageKind(std::string_view name) {
  auto it = registered_kinds.find(name);
  if (it != registered_kinds.end()) return it->second;
  // Kinds are numbered in order of registration: the first name gets MSG_REGISTERED_FIRST, the
  // third that plus 2. Names are never removed, so the size is always the next free offset.
  uint32_t id = MSG_REGISTERED_FIRST + static_cast<uint32_t>(registered_kinds.size());
  registered_kinds.emplace(std::string(name), id);
  return id;
}

int InvalidateWindow(WindowId window) {
  WindowRecord* r = Find(window);
  if (!r) return 0;
  // A flag and not a count, so several invalidations before the next paint lead to one MSG_PAINT.
  r->invalid = 1;
  return 1;
}

int ValidateWindow(WindowId window) {
  WindowRecord* r = Find(window);
  if (!r) return 0;
  r->invalid = 0;
  return 1;
}

int IsWindowInvalid(WindowId window) {
  WindowRecord* r = Find(window);
  return r && r->invalid ? 1 : 0;
}

int UpdateWindowNow(WindowId window) {
  WindowRecord* r = Find(window);
  if (!r || !r->invalid) return 0;
  // Cleared before the handler runs, so an invalidation made while painting survives and brings
  // another paint.
  r->invalid = 0;
  SendWindowMessage(window, MSG_PAINT, 0, 0);
  return 1;
}

// Paint and timer messages are made up on demand and are not in the queue, so a pending one is not
// found here.
int HasQueuedMessage(uint32_t kind) {
  std::lock_guard<std::mutex> lock(queue_mutex);
  if (kind == MSG_QUIT && quit_pending) return 1;
  for (const PlatformMessage& m : queue)
    if (m.kind == kind) return 1;
  return 0;
}

int PeekNextMessage(PlatformMessage* msg, int remove) {
  if (!msg) return 0;
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    while (!queue.empty()) {
      const PlatformMessage& front = queue.front();
      // Messages without a window pass this test, since NO_WINDOW is never in the set of live ids.
      if (front.window != NO_WINDOW && !live_ids.count(front.window)) {
        queue.pop_front();  // its window ended after it was posted
        continue;
      }
      *msg = front;
      if (remove) queue.pop_front();
      return 1;
    }
    if (quit_pending) {
      *msg = PlatformMessage{};
      msg->kind = MSG_QUIT;
      // Widened with its sign, so an exit code of -1 comes back as -1 when RunModalLoop narrows it
      // again.
      msg->wparam = static_cast<uint64_t>(static_cast<int64_t>(quit_code));
      msg->time_ms = GetClockMs();
      if (remove) quit_pending = 0;
      return 1;
    }
  }
  // Invalid windows come in id order and before timers. The flag is cleared by dispatching, so a
  // loop that takes a paint without dispatching or validating it gets the same paint again and
  // never reaches the timers.
  for (auto& [id, rec] : windows) {
    if (!rec.invalid || rec.destroying) continue;
    *msg = PlatformMessage{};
    msg->window = id;
    msg->kind = MSG_PAINT;
    msg->time_ms = GetClockMs();
    return 1;  // removing it leaves the window invalid
  }
  int64_t now = GetClockMs();
  // A timer of 100 ms due at 1000 but taken at 1350 is next due at 1450. Peeking without removal
  // leaves it due.
  TimerRecord* t = FirstDueTimer(now);
  if (t) {
    *msg = PlatformMessage{};
    msg->window = t->window;
    msg->kind = MSG_TIMER;
    msg->wparam = t->id;
    msg->time_ms = now;
    // One pending message per timer: taking it re-arms from now, so a late
    // timer does not fire in a burst.
    if (remove) t->due = now + t->interval;
    return 1;
  }
  return 0;
}

// Returns 1 for a message, 0 for a quit and -1 when none can be waited for or the pointer is null.
int GetNextMessage(PlatformMessage* msg) {
  if (!msg) return -1;
  for (;;) {
    const PlatformBackend* b = CurrentBackend();
    // Input is polled before each look at the queue, so what the back end posts here is seen in
    // the same pass.
    if (b && b->poll_input) b->poll_input();
    if (PeekNextMessage(msg, 1)) return msg->kind == MSG_QUIT ? 0 : 1;
    int64_t due = 0;
    int has_timer = NextTimerDue(&due);
    int64_t now = GetClockMs();
    if (UsingVirtualClock()) {
      // Waiting on the virtual clock means jumping to the next due timer.
      if (!has_timer) {
        *msg = PlatformMessage{};
        return -1;
      }
      // With the clock at 200 and the next timer due at 500, the clock jumps to 500 and the next
      // pass finds that timer due.
      if (due > now) SetVirtualClock(due);
      continue;
    }
    // An overdue timer gives 0 and not a negative wait; -1 is passed only when no timer sets a
    // limit.
    int64_t timeout = has_timer ? std::max<int64_t>(0, due - now) : -1;
    int r = (b && b->wait_for_events) ? b->wait_for_events(timeout) : -1;
    if (r < 0 && !has_timer) {
      *msg = PlatformMessage{};
      return -1;
    }
  }
}

int64_t DispatchWindowMessage(const PlatformMessage& msg) {
  WindowRecord* r = Find(msg.window);
  if (!r) return 0;
  // Cleared before the handler for the same reason as in UpdateWindowNow. Messages without a
  // window end at the lookup above, so a loop that wants them must act before dispatching.
  if (msg.kind == MSG_PAINT) r->invalid = 0;
  return SendWindowMessage(msg.window, msg.kind, msg.wparam, msg.lparam);
}

int64_t StoreDroppedFiles(const std::vector<std::string>& cp932_names) {
  int64_t id = next_drop_id++;
  dropped_files[id] = cp932_names;
  return id;
}

// A drop can be taken once: the entry is removed, and a second call with the same id gets an empty
// list.
std::vector<std::string> TakeDroppedFiles(int64_t drop_id) {
  auto it = dropped_files.find(drop_id);
  if (it == dropped_files.end()) return {};
  std::vector<std::string> names = std::move(it->second);
  dropped_files.erase(it);
  return names;
}

int CountQueuedMessages() {
  std::lock_guard<std::mutex> lock(queue_mutex);
  return static_cast<int>(queue.size());
}

// ---- timers -------------------------------------------------------------------

uint32_t SetWindowTimer(WindowId window, uint32_t timer_id, int64_t interval_ms) {
  if (timer_id == 0 || !Find(window)) return 0;
  int64_t interval = std::max<int64_t>(interval_ms, MIN_TIMER_INTERVAL_MS);
  // Setting a timer that exists replaces its interval, restarts its wait and moves it behind
  // others due at the same moment.
  TimerRecord* t = FindTimer(window, timer_id);
  if (!t) {
    timers.push_back(TimerRecord{});
    t = &timers.back();
  }
  t->window = window;
  t->id = timer_id;
  t->interval = interval;
  t->due = GetClockMs() + interval;
  t->sequence = next_timer_sequence++;
  return timer_id;
}

int KillWindowTimer(WindowId window, uint32_t timer_id) {
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const TimerRecord& t) { return t.window == window && t.id == timer_id; });
  if (it == timers.end()) return 0;
  timers.erase(it);
  return 1;
}

int IsTimerArmed(WindowId window, uint32_t timer_id) { return FindTimer(window, timer_id) ? 1 : 0; }

// The time may already be past, as overdue timers are included. The return value must be checked,
// since 0 is also written when no timer exists.
int NextTimerDue(int64_t* due_ms) {
  if (timers.empty()) {
    if (due_ms) *due_ms = 0;
    return 0;
  }
  int64_t best = timers.front().due;
  for (const TimerRecord& t : timers) best = std::min(best, t.due);
  if (due_ms) *due_ms = best;
  return 1;
}

// ---- modal loops ------------------------------------------------------------------

int RunModalLoop(const int* done, int until_idle) {
  ++modal_depth;
  int result = 1;
  // A bound on the idle loop so that handlers that keep re-posting cannot
  // hold a headless box open for ever.
  int64_t budget = 1000000;
  while (!(done && *done)) {
    PlatformMessage m;
    if (until_idle) {
      // The idle form peeks and never waits or moves the clock, so only timers already due are
      // run.
      if (!PeekNextMessage(&m, 1) || --budget <= 0) break;
    } else {
      int r = GetNextMessage(&m);
      if (r < 0) {
        result = 0;
        break;
      }
    }
    // Taking the quit cleared its flag, so it is posted again before this loop ends; nested loops
    // then end one after another.
    if (m.kind == MSG_QUIT) {
      // The outer loop must still see the quit.
      PostQuitMessage(static_cast<int32_t>(static_cast<int64_t>(m.wparam)));
      result = 0;
      break;
    }
    TranslateWindowMessage(&m);
    DispatchWindowMessage(m);
  }
  --modal_depth;
  return result;
}

int ModalDepth() { return modal_depth; }
