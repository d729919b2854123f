// The progress service (window or title form) and the message pump used from
// inside long operations.
#include "platform/progress.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_settings.h"
#include "platform/capabilities.h"
#include "platform/clock.h"

// Shows how far a long operation has got, either in a small progress window or, when
// batch_no_display is set, in the owner's title. BeginProgress fixes the total and the scale
// factor, working code raises progress_counter, and UpdateProgress turns the counter into a per
// mille value and displays it until EndProgress. These globals hold a single indication, so a new
// one replaces the last. The read functions choose where the total comes from and then take the
// same path. PumpOneMessage is separate: it lets a long operation handle a message now and then.
uint64_t progress_total = 1;
// Atomic, so another thread can raise it while it is read for display. Relaxed order is enough
// because no other data is published through it.
std::atomic<uint64_t> progress_counter{0};
double progress_factor = 1000.0;
int32_t progress_permille = 0;
int32_t progress_shown = 0;
int32_t progress_zero_shown = 0;
WindowId progress_window = NO_WINDOW;
std::string progress_title;
int32_t progress_update_count = 0;
int32_t progress_update_interval = 1;
int64_t progress_last_clock = 0;
int64_t last_pump_clock = 0;
ProgressSources progress_sources;

namespace {

// 1 while progress_window is an owner whose title shows the progress.
int title_form = 0;
// 1 when BeginReadProgress started an indication that it also updates.
int read_progress_active = 0;

constexpr int32_t kProgressWidth = 240;
constexpr int32_t kProgressHeight = 64;
constexpr int64_t kTitlePaceMs = 700;

uint64_t FileSizeOf(std::string_view cp932_path) {
  if (cp932_path.empty()) return 0;
  std::string os = ResolveExistingPath(cp932_path);
  if (os.empty()) return 0;
  struct stat st {};
  if (stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

// Never returns less than 1, because callers divide 1000 by the result. A missing file, an empty
// one and a one-byte one all give 1.
uint64_t TotalFor(int32_t kind, int64_t count, std::string_view path) {
  switch (kind) {
    case PROGRESS_COUNT:
      return count < 2 ? 1 : static_cast<uint64_t>(count);
    case PROGRESS_READER_BLOCKS: {
      uint32_t total = 0;
      std::string p(path);
      if (progress_sources.reader_total_blocks && progress_sources.reader_total_blocks(p.c_str(), &total) && total > 1)
        return total;
      return 1;
    }
    case PROGRESS_MEMORY_PROGRAM: {
      int64_t size = progress_sources.memory_program_size ? progress_sources.memory_program_size() : -1;
      return size < 2 ? 1 : static_cast<uint64_t>(size);
    }
    default: {
      uint64_t size = FileSizeOf(path);
      return size < 2 ? 1 : size;
    }
  }
}

// Per mille of the counter, rounded; a counter past the total stays at 100 %.
int32_t ComputePermille() {
  // A total of 3000 gives a factor of 1/3, so a counter of 1234 yields 411 and 1235 rounds up to
  // 412.
  double v = static_cast<double>(progress_counter.load(std::memory_order_relaxed)) * progress_factor + 0.5;
  if (!(v >= 0.0)) return 0;
  if (v >= 1000.0) return 1000;
  return static_cast<int32_t>(v);
}

std::string PercentText(int32_t permille) { return FormatC("%5.1f%c", permille * 0.1, '%'); }

void SleepTenTicks() {
  for (int i = 0; i < 10; ++i) SleepMs(1);
}

void UpdateTitleForm() {
  int32_t pm = ComputePermille();
  progress_permille = pm;
  if (pm == 0 && !progress_zero_shown) {
    SetWindowTitle(progress_window, FormatC("%s:%5.1f%c", progress_title.c_str(), 0.0, '%'));
    progress_zero_shown = 1;
    return;
  }
  // The display only moves forward; an unchanged or lower value costs no title change and no
  // sleep.
  if (pm <= progress_shown) return;
  ++progress_update_count;
  // Small rises are counted and the title is written once progress_update_interval of them have
  // come; a jump of more than 200 per mille, or reaching 1000, is shown at once.
  if (progress_update_count >= progress_update_interval || pm - progress_shown > 200 || pm >= 1000) {
    SetWindowTitle(progress_window, FormatC("%s:%5.1f%c", progress_title.c_str(), pm * 0.1, '%'));
    SleepTenTicks();
    progress_update_count = 0;
    int64_t now = GetClockMs();
    // Paces the titles towards one every 700 ms: an interval of 4 that took 100 ms grows to 28,
    // one that took 1400 ms shrinks to 2. The lower bound of 1 keeps the division defined.
    int64_t elapsed = std::max<int64_t>(1, now - progress_last_clock);
    // 64-bit product, clamped: a long pause must not wrap the interval.
    int64_t interval = static_cast<int64_t>(progress_update_interval) * kTitlePaceMs / elapsed;
    progress_update_interval = static_cast<int32_t>(std::clamp<int64_t>(interval, 1, INT32_MAX));
    progress_last_clock = now;
  }
  progress_shown = pm;
}

void UpdateWindowForm(WindowId window) {
  int32_t pm = ComputePermille();
  progress_permille = pm;
  if (pm == 0 && !progress_zero_shown) {
    SetDialogItemText(window, PROGRESS_TEXT_ITEM, PercentText(0));
    SetDialogItemValue(window, PROGRESS_BAR_ITEM, 10);
    SetDialogItemValue(window, PROGRESS_BAR_ITEM, 0);
    progress_zero_shown = 1;
    return;
  }
  if (pm > progress_shown) {
    SetDialogItemValue(window, PROGRESS_BAR_ITEM, pm);
    SetDialogItemText(window, PROGRESS_TEXT_ITEM, PercentText(pm));
    progress_shown = pm;
  }
}

}  // namespace

// Command 1 is the refresh sent by UpdateProgress. Command 2 destroys the window, after which
// UpdateProgress finds a dead id and does nothing.
int64_t HandleProgressDialog(WindowId window, uint32_t kind, uint64_t wparam, int64_t) {
  switch (kind) {
    case MSG_INIT_DIALOG:
      SetDialogItemRange(window, PROGRESS_BAR_ITEM, 0, 1001);
      SetDialogItemValue(window, PROGRESS_BAR_ITEM, 0);
      progress_shown = 0;
      // Runs inside CreatePlatformWindow, so BeginProgress must have set progress_total before it
      // creates the window.
      progress_factor = 1000.0 / static_cast<double>(progress_total);
      return 1;
    case MSG_COMMAND:
      if (LowWord(wparam) == 1) {
        UpdateWindowForm(window);
        return 1;
      }
      if (LowWord(wparam) == 2) {
        DestroyPlatformWindow(window);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

void BeginProgress(WindowId owner, int32_t kind, int64_t count, std::string_view cp932_path,
                   std::string_view japanese_title, std::string_view english_title) {
  // One indication at a time: a window left open by an unfinished one goes.
  if (IsProgressWindowOpen()) DestroyPlatformWindow(progress_window);
  progress_window = NO_WINDOW;
  progress_total = TotalFor(kind, count, cp932_path);
  progress_counter.store(0, std::memory_order_relaxed);
  progress_permille = 0;
  progress_zero_shown = 0;
  progress_factor = 1000.0 / static_cast<double>(progress_total);
  std::string_view title = english_texts ? english_title : japanese_title;
  if (command_line.batch_no_display) {
    title_form = 1;
    // The owner itself serves as progress_window; title_form = 1 keeps EndProgress and the next
    // BeginProgress from destroying it.
    progress_window = owner;
    progress_title = settings.progress_name.empty() ? std::string(title) : settings.progress_name;
    SetWindowTitle(owner, progress_title);
    SleepTenTicks();
    progress_shown = 0;
    progress_update_count = 0;
    progress_update_interval = 1;
    progress_last_clock = GetClockMs();
    return;
  }
  title_form = 0;
  WindowId parent = IsWindowAlive(owner) ? owner : GetMainWindow();
  WindowId w = CreatePlatformWindow(WINDOW_PROGRESS, HandleProgressDialog, parent);
  // progress_window is still NO_WINDOW here, so later updates do nothing and the work goes on
  // without a display.
  if (w == NO_WINDOW) return;
  progress_window = w;
  SetWindowRect(w, WindowRect{0, 0, kProgressWidth, kProgressHeight});
  MoveProgressDialog(parent);
  SetWindowTitle(w, title);
  ShowPlatformWindow(w, 1);
}

// A negative n wraps in the cast and so lowers the counter by its amount. Returning n lets the
// call sit inside an expression that needs the count.
int64_t AddProgress(int64_t n) {
  progress_counter.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
  return n;
}

void StepProgress() { progress_counter.fetch_add(1, std::memory_order_relaxed); }

uint64_t GetProgress() { return progress_counter.load(std::memory_order_relaxed); }

void UpdateProgress() {
  // After Cancel, EndProgress or the owner's end the id is dead: nothing to do.
  if (!IsWindowAlive(progress_window)) return;
  if (title_form) {
    UpdateTitleForm();
    return;
  }
  SendWindowMessage(progress_window, MSG_COMMAND, 1, 0);
}

void EndProgress() {
  // In title form the window belongs to the caller and lives on, with the last title left in
  // place.
  if (!title_form && IsWindowAlive(progress_window)) DestroyPlatformWindow(progress_window);
  progress_window = NO_WINDOW;
  title_form = 0;
}

void MoveProgressDialog(WindowId main_window) {
  if (!IsProgressWindowOpen()) return;
  WindowRect client = GetClientRect(main_window);
  int32_t x = client.left, y = client.top;
  if (HasDesktopComposition()) {
    WindowRect outer = GetWindowRect(main_window);
    // An outer width of 816 and a client width of 800 give a border of 4, a quarter of the
    // difference.
    int32_t border = ((outer.Width() - client.Width()) / 2) / 2;
    x += border;
    y += border;
  }
  MoveWindowTo(progress_window, x, y);
}

int IsProgressWindowOpen() { return !title_form && IsWindowAlive(progress_window) ? 1 : 0; }

void BeginReadProgress(WindowId owner, std::string_view cp932_path, std::string_view japanese_title,
                       std::string_view english_title) {
  read_progress_active = 0;
  int plugin = progress_sources.reader_plugin_active && progress_sources.reader_plugin_active();
  if (!plugin) {
    int64_t size = progress_sources.memory_program_size ? progress_sources.memory_program_size() : -1;
    BeginProgress(owner, size >= 0 ? PROGRESS_MEMORY_PROGRAM : PROGRESS_FILE_SIZE, 0, cp932_path, japanese_title,
                  english_title);
    read_progress_active = 1;
  } else if (progress_sources.reader_total_blocks) {
    BeginProgress(owner, PROGRESS_READER_BLOCKS, 0, cp932_path, japanese_title, english_title);
    read_progress_active = 1;
  } else if (command_line.batch_no_display) {
    BeginProgress(owner, PROGRESS_FILE_SIZE, 0, cp932_path, japanese_title, english_title);
  }
}

void UpdateReadProgress() {
  if (read_progress_active) UpdateProgress();
}

void EndReadProgress() {
  if (read_progress_active) EndProgress();
  // With the flag cleared, a second call does not end an indication that BeginProgress has started
  // since.
  read_progress_active = 0;
}

void PumpOneMessage() {
  int64_t now = GetClockMs();
  int64_t since = now - last_pump_clock;
  // Limits the pump to one message per 3 seconds: a span of 3000 ms returns, 3001 goes on. A
  // negative span, from a clock that was set back, goes on too instead of waiting for the clock to
  // catch up.
  if (since >= 0 && since <= 3000) return;
  // Set before dispatching: a handler that runs its own long loop must not
  // pump again at once.
  last_pump_clock = now;
  PlatformMessage m;
  if (!PeekNextMessage(&m, 1)) return;
  if (m.kind == MSG_QUIT) {
    // Dropping the quit would leave the program running after its window ended.
    PostQuitMessage(static_cast<int32_t>(static_cast<int64_t>(m.wparam)));
    return;
  }
  // The message has already been taken out. A timer was re-armed by that and comes again, and a
  // paint leaves its window invalid and so returns as well.
  if (m.kind == MSG_TIMER || !CanDispatchPumpedMessages()) return;  // dropped
  TranslateWindowMessage(&m);
  DispatchWindowMessage(m);
}
