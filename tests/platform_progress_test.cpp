// Progress (window and title forms), read progress and the message pump, on
// the virtual clock with the headless back end.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "common/types_app.h"
#include "common/types_settings.h"
#include "platform/backend.h"
#include "platform/capabilities.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "platform/progress.h"
#include "test_support.h"

namespace {

// Window handlers here are plain functions without a user pointer, so received messages are
// collected at file level. SetUp empties the list for each test.
std::vector<PlatformMessage> handled;

// Records each message and does nothing else, so effects such as a window becoming valid again
// come from the message core and not from this handler.
int64_t MainHandler(WindowId w, uint32_t kind, uint64_t wp, int64_t lp) {
  PlatformMessage m;
  m.window = w;
  m.kind = kind;
  m.wparam = wp;
  m.lparam = lp;
  handled.push_back(m);
  return 0;
}

int CountHandled(uint32_t kind) {
  int n = 0;
  for (const PlatformMessage& m : handled) n += m.kind == kind ? 1 : 0;
  return n;
}

void FailOnUnscripted(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unscripted message box: " << Cp932ToUtf8(box.text);
}

// Runs progress and pump against one main window on a clock that moves only when a test or a sleep
// moves it. Progress state, settings, command line and sources are globals, so SetUp and TearDown
// both put them back.
class PlatformProgressTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageCore();
    ResetMessageAnswers();
    ResetHeadlessRecord();
    UseScriptedMessageAnswers(FailOnUnscripted);
    UseVirtualClock(0);
    english_texts = 1;
    command_line.batch_no_display = 0;
    settings.progress_name.clear();
    settings.ime_version_new = 1;
    progress_sources = ProgressSources{};
    // The virtual clock restarts at 0 for each test. A later value left by an earlier test would
    // look like a clock that went back and open the pump gate at once.
    last_pump_clock = 0;
    EndProgress();
    handled.clear();
    main_ = CreatePlatformWindow(WINDOW_MAIN, MainHandler, NO_WINDOW);
    // The window and its drawing area get different corners, (100, 100) and (108, 150), so a test
    // can tell which one the progress window was placed by.
    SetWindowRect(main_, WindowRect{100, 100, 916, 739});
    SetClientRect(main_, WindowRect{108, 150, 908, 731});
    // Drops whatever creating and sizing the window sent to the handler, so the counts cover only
    // a test's own messages.
    handled.clear();
  }
  void TearDown() override {
    EndProgress();
    command_line.batch_no_display = 0;
    settings.progress_name.clear();
    settings.ime_version_new = 1;
    progress_sources = ProgressSources{};
    ResetMessageCore();
    ResetMessageAnswers();
    UseSteadyClock();
    TempDirTest::TearDown();
  }
  // Text and Bar read whatever progress_window holds at the moment. They suit the window form
  // only; in the title form that id is the owner itself.
  std::string Text() const { return GetDialogItemText(progress_window, PROGRESS_TEXT_ITEM); }
  int64_t Bar() const { return GetDialogItemValue(progress_window, PROGRESS_BAR_ITEM); }
  WindowId main_ = NO_WINDOW;
};

// ---- totals ---------------------------------------------------------------------------

int ReaderTotal500(const char*, uint32_t* total) {
  *total = 500;
  return 1;
}
// Succeeds but reports nothing to count. The total must then become 1, since the progress factor
// divides by it.
int ReaderTotalZero(const char*, uint32_t* total) {
  *total = 0;
  return 1;
}
int64_t MemorySize1234() { return 1234; }
// A negative size says that no program is held in memory; the total then comes from elsewhere or
// falls back to 1.
int64_t NotInMemory() { return -1; }
int PluginActive() { return 1; }

// Whatever the source, the total is at least 1: zero, negative, missing and unreadable sizes all
// end there, which keeps 1000 / total finite.
TEST_F(PlatformProgressTest, TotalsByKind) {
  WriteFileBytes(Path("prog.nc"), std::string(4096, 'G'));
  WriteFileBytes(Path("one.nc"), "G");
  struct Case {
    int32_t kind;
    int64_t count;
    const char* path;
    int (*reader)(const char*, uint32_t*);
    int64_t (*memory)();
    uint64_t total;
  };
  const Case cases[] = {
      {PROGRESS_COUNT, 0, "", nullptr, nullptr, 1},
      {PROGRESS_COUNT, 1, "", nullptr, nullptr, 1},
      {PROGRESS_COUNT, 2, "", nullptr, nullptr, 2},
      {PROGRESS_COUNT, 100000, "", nullptr, nullptr, 100000},
      {PROGRESS_COUNT, -5, "", nullptr, nullptr, 1},
      {PROGRESS_FILE_SIZE, 0, "prog.nc", nullptr, nullptr, 4096},
      {PROGRESS_FILE_SIZE, 0, "PROG.NC", nullptr, nullptr, 4096},  // found case-insensitively
      {PROGRESS_FILE_SIZE, 0, "one.nc", nullptr, nullptr, 1},
      {PROGRESS_FILE_SIZE, 0, "missing.nc", nullptr, nullptr, 1},
      {PROGRESS_FILE_SIZE, 0, ".", nullptr, nullptr, 1},  // a directory has no size
      {77, 0, "prog.nc", nullptr, nullptr, 4096},          // any other kind reads the file size
      {PROGRESS_READER_BLOCKS, 0, "prog.nc", ReaderTotal500, nullptr, 500},
      {PROGRESS_READER_BLOCKS, 0, "prog.nc", ReaderTotalZero, nullptr, 1},
      {PROGRESS_READER_BLOCKS, 0, "prog.nc", nullptr, nullptr, 1},
      {PROGRESS_MEMORY_PROGRAM, 0, "", nullptr, MemorySize1234, 1234},
      {PROGRESS_MEMORY_PROGRAM, 0, "", nullptr, NotInMemory, 1},
  };
  for (const Case& c : cases) {
    progress_sources.reader_total_blocks = c.reader;
    progress_sources.memory_program_size = c.memory;
    // Leaves nine units in the counter, so the zero read after BeginProgress proves that a new
    // indication starts from scratch.
    AddProgress(9);
    BeginProgress(main_, c.kind, c.count, c.path, "読込", "Reading");
    EXPECT_EQ(progress_total, c.total) << "kind " << c.kind << " path " << c.path;
    EXPECT_EQ(GetProgress(), 0u);
    // The factor is per mille per unit: 500 blocks give 2 for each block, and 4096 bytes about
    // 0.244 for each byte.
    EXPECT_DOUBLE_EQ(progress_factor, 1000.0 / static_cast<double>(c.total));
    EndProgress();
  }
}

// ---- window form ---------------------------------------------------------------------

TEST_F(PlatformProgressTest, WindowShowsZeroOnceThenTenthsOfAPercent) {
  // With a total of 1000 one unit is exactly one per mille, so the bar equals the running count
  // and the text shows it in tenths of a percent.
  BeginProgress(main_, PROGRESS_COUNT, 1000, "", "読込中", "Reading");
  ASSERT_EQ(IsProgressWindowOpen(), 1);
  EXPECT_EQ(GetWindowKind(progress_window), WINDOW_PROGRESS);
  EXPECT_EQ(GetWindowOwner(progress_window), main_);
  EXPECT_EQ(GetWindowTitle(progress_window), "Reading");
  WindowRect r = GetWindowRect(progress_window);
  EXPECT_EQ(r.left, 108);  // top-left corner of the drawing area
  EXPECT_EQ(r.top, 150);
  int64_t lo = -1, hi = -1;
  ASSERT_EQ(GetDialogItemRange(progress_window, PROGRESS_BAR_ITEM, &lo, &hi), 1);
  EXPECT_EQ(lo, 0);
  // The range ends one above 1000, the bar value at 100 %.
  EXPECT_EQ(hi, 1001);

  UpdateProgress();
  EXPECT_EQ(Text(), "  0.0%");
  EXPECT_EQ(Bar(), 0);
  EXPECT_EQ(progress_zero_shown, 1);
  // The marker makes a write visible: a second update at zero would otherwise produce the same
  // text and go unnoticed.
  SetDialogItemText(progress_window, PROGRESS_TEXT_ITEM, "marker");
  UpdateProgress();  // still 0: shown once only
  EXPECT_EQ(Text(), "marker");

  struct Step { int64_t add; const char* text; int64_t bar; };
  const Step steps[] = {
      {1, "  0.1%", 1}, {1, "  0.2%", 2}, {0, "  0.2%", 2}, {98, " 10.0%", 100},
      {400, " 50.0%", 500}, {499, " 99.9%", 999}, {1, "100.0%", 1000},
  };
  // The additions build up: 1, 2, 2, 100, 500, 999, 1000. The step of 0 shows that an update
  // without new units leaves the display as it was.
  for (const Step& s : steps) {
    AddProgress(s.add);
    UpdateProgress();
    EXPECT_EQ(Text(), s.text);
    EXPECT_EQ(Bar(), s.bar);
  }
  EXPECT_EQ(progress_permille, 1000);
  EndProgress();
  EXPECT_EQ(IsProgressWindowOpen(), 0);
}

// One of three units is 333.3, rounded down to 333; two are 666.7, rounded up to 667. Ten more
// make 12 of 3, or 4000 per mille, which is held at 1000.
TEST_F(PlatformProgressTest, PermilleIsRoundedAndStopsAtOneHundredPercent) {
  BeginProgress(main_, PROGRESS_COUNT, 3, "", "j", "e");
  StepProgress();
  UpdateProgress();
  EXPECT_EQ(progress_permille, 333);
  EXPECT_EQ(Text(), " 33.3%");
  StepProgress();
  UpdateProgress();
  EXPECT_EQ(progress_permille, 667);
  AddProgress(10);  // more units than the total
  UpdateProgress();
  EXPECT_EQ(progress_permille, 1000);
  EXPECT_EQ(Text(), "100.0%");
  // AddProgress returns the amount added, not the new count. The counter has no upper limit: 1 + 1
  // + 10 + 5 = 17 although the total is 3.
  EXPECT_EQ(AddProgress(5), 5);
  EXPECT_EQ(GetProgress(), 17u);
}

TEST_F(PlatformProgressTest, JapaneseTitleWhenTheTextsAreJapanese) {
  english_texts = 0;
  BeginProgress(main_, PROGRESS_COUNT, 10, "", "工具先端パス表示", "Tool tip path");
  EXPECT_EQ(GetWindowTitle(progress_window), "工具先端パス表示");
}

TEST_F(PlatformProgressTest, CancelEndsTheWindowAndLaterCallsDoNothing) {
  BeginProgress(main_, PROGRESS_COUNT, 100, "", "j", "e");
  // Keeps the id for the checks after Cancel, when progress_window can no longer serve as a sign
  // of a live window.
  WindowId w = progress_window;
  UpdateProgress();
  // Sent, not posted, so the window is already gone when the call returns and no pump is needed.
  SendWindowMessage(w, MSG_COMMAND, 2, 0);  // the Cancel button
  EXPECT_EQ(IsWindowAlive(w), 0);
  EXPECT_EQ(IsProgressWindowOpen(), 0);
  AddProgress(50);
  UpdateProgress();  // stale id: nothing happens, nothing crashes
  // Fifty of 100 units would be 500 per mille; 0 shows that the update stops at the dead window
  // before computing anything. Only EndProgress then clears the stored id.
  EXPECT_EQ(progress_permille, 0);
  MoveProgressDialog(main_);
  EndProgress();
  EXPECT_EQ(progress_window, NO_WINDOW);
  // A new indication works again.
  BeginProgress(main_, PROGRESS_COUNT, 100, "", "j", "e");
  AddProgress(50);
  UpdateProgress();
  EXPECT_EQ(Text(), " 50.0%");
}

// Progress has a single global window id, so beginning again must destroy the open window first;
// otherwise nothing would be left to close it by.
TEST_F(PlatformProgressTest, ANewIndicationReplacesAnOpenWindow) {
  BeginProgress(main_, PROGRESS_COUNT, 100, "", "j", "first");
  WindowId first = progress_window;
  BeginProgress(main_, PROGRESS_COUNT, 100, "", "j", "second");
  EXPECT_EQ(IsWindowAlive(first), 0);
  EXPECT_EQ(GetWindowTitle(progress_window), "second");
}

TEST_F(PlatformProgressTest, MoveProgressDialogFollowsTheDrawingArea) {
  BeginProgress(main_, PROGRESS_COUNT, 100, "", "j", "e");
  // Only the drawing area moves here and the outer window rectangle stays, so the new position can
  // come from the client rectangle alone.
  SetClientRect(main_, WindowRect{300, 400, 1000, 900});
  MoveProgressDialog(main_);
  EXPECT_EQ(GetWindowRect(progress_window).left, 300);
  EXPECT_EQ(GetWindowRect(progress_window).top, 400);
}

// Four threads make 10000 steps each. An unsynchronized increment could lose some and end below
// 40000.
TEST_F(PlatformProgressTest, WorkerThreadsStepTheCounterWithoutLosingSteps) {
  BeginProgress(main_, PROGRESS_COUNT, 40000, "", "j", "e");
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([] {
      for (int i = 0; i < 10000; ++i) StepProgress();
    });
  // Joined before the counter is read, so the total is final. Only the main thread calls
  // UpdateProgress; the workers just count.
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(GetProgress(), 40000u);
  UpdateProgress();
  EXPECT_EQ(Text(), "100.0%");
}

// ---- title form ------------------------------------------------------------------------

TEST_F(PlatformProgressTest, TitleFormShowsZeroThenPacesAndAlwaysShowsTheEnd) {
  command_line.batch_no_display = 1;
  BeginProgress(main_, PROGRESS_COUNT, 1000, "", "切削", "Cutting");
  EXPECT_EQ(IsProgressWindowOpen(), 0);
  // In the title form progress_window is the owner's own id, so the code must tell the two forms
  // apart before it closes anything.
  EXPECT_EQ(progress_window, main_);
  EXPECT_EQ(GetWindowTitle(main_), "Cutting");
  EXPECT_EQ(GetClockMs(), 10);  // ten 1 ms sleeps
  UpdateProgress();
  EXPECT_EQ(GetWindowTitle(main_), "Cutting:  0.0%");
  // A fast operation: every step takes 1 ms of the clock.
  size_t titles_before = headless_record.titles.size();
  // Each round adds one per mille and one millisecond, so the titles collected below depend only
  // on the pacing rule.
  for (int i = 0; i < 1000; ++i) {
    StepProgress();
    AdvanceVirtualClock(1);
    UpdateProgress();
  }
  // Takes only titles set after the 0.0 % one. The expected values fit 1 * 700 / 11 = 63 and 63 *
  // 700 / 73 = 604 updates, where 11 and 73 ms include ten 1 ms sleeps for a title. Titles thus
  // fall at counts 1, 64 and 668, and 1000 is shown although the interval is not over.
  std::vector<std::string> titles(headless_record.titles.begin() + titles_before, headless_record.titles.end());
  ASSERT_FALSE(titles.empty());
  // 0.1 %: the first count reaches the interval of 1; then the interval
  // grows to 700 ms / (ms per update); 100 % is always shown.
  EXPECT_EQ(titles, (std::vector<std::string>{"Cutting:  0.1%", "Cutting:  6.4%", "Cutting: 66.8%", "Cutting:100.0%"}));
  EXPECT_EQ(progress_shown, 1000);
  EXPECT_GE(progress_update_interval, 1);
  EndProgress();
  EXPECT_EQ(GetWindowTitle(main_), "Cutting:100.0%");  // the owner keeps the last text
  // EndProgress must not destroy progress_window here, because it is the main window.
  EXPECT_EQ(IsWindowAlive(main_), 1);
}

TEST_F(PlatformProgressTest, TitleFormUpdatesOnABigJump) {
  command_line.batch_no_display = 1;
  BeginProgress(main_, PROGRESS_COUNT, 1000, "", "j", "Offset");
  UpdateProgress();
  progress_update_interval = 1000;  // far away
  AddProgress(10);
  UpdateProgress();
  EXPECT_EQ(GetWindowTitle(main_), "Offset:  0.0%");  // paced out
  // progress_shown moves on even when the title is held back. The jump is therefore measured from
  // the previous update: 211 - 10 = 201 is just over 200.
  EXPECT_EQ(progress_shown, 10);
  AddProgress(201);
  UpdateProgress();
  EXPECT_EQ(GetWindowTitle(main_), "Offset: 21.1%");  // grew by more than 200 per mille
}

TEST_F(PlatformProgressTest, TitleIntervalIsComputedWithoutOverflow) {
  command_line.batch_no_display = 1;
  BeginProgress(main_, PROGRESS_COUNT, 1000, "", "j", "e");
  UpdateProgress();
  progress_update_interval = 1 << 30;
  // One short of the interval, so the next update reaches it and computes a new one. Setting the
  // last clock to now keeps the elapsed time small and the quotient large.
  progress_update_count = (1 << 30) - 1;
  progress_last_clock = GetClockMs();
  StepProgress();
  UpdateProgress();  // 2^30 * 700 does not fit 32 bits
  // The product needs 64 bits and the quotient is still too large for the 32-bit interval, so it
  // is held at the maximum instead of wrapping to a negative number.
  EXPECT_EQ(progress_update_interval, INT32_MAX);
  // A slow phase brings the interval down to 1, never 0.
  progress_update_interval = 1;
  progress_update_count = 0;
  // One update in at least 5000 ms gives 1 * 700 / 5000, which is 0 in whole numbers and has to be
  // raised to 1.
  AdvanceVirtualClock(5000);
  StepProgress();
  UpdateProgress();
  EXPECT_EQ(progress_update_interval, 1);
}

// A name in the settings takes the place of the title passed to BeginProgress, here in the title
// form, and the percentage is added to it in the same way.
TEST_F(PlatformProgressTest, ProgressNameReplacesTheTitle) {
  command_line.batch_no_display = 1;
  settings.progress_name = "JOB7";
  BeginProgress(main_, PROGRESS_COUNT, 4, "", "j", "Cutting");
  UpdateProgress();
  EXPECT_EQ(GetWindowTitle(main_), "JOB7:  0.0%");
  AddProgress(4);
  UpdateProgress();
  EXPECT_EQ(GetWindowTitle(main_), "JOB7:100.0%");
}

TEST_F(PlatformProgressTest, TitleFormIsSilentOnceTheOwnerIsGone) {
  command_line.batch_no_display = 1;
  BeginProgress(main_, PROGRESS_COUNT, 10, "", "j", "e");
  // The stored id now names a dead window. UpdateProgress has to check it first, so five of ten
  // units leave the per mille at 0.
  DestroyPlatformWindow(main_);
  AddProgress(5);
  UpdateProgress();
  EXPECT_EQ(progress_permille, 0);
  EndProgress();
}

// ---- read progress ---------------------------------------------------------------------

TEST_F(PlatformProgressTest, ReadProgressChoosesTheSource) {
  WriteFileBytes(Path("p.nc"), std::string(200, 'X'));
  struct Case {
    int display_off;
    int (*plugin)();
    int (*reader)(const char*, uint32_t*);
    int64_t (*memory)();
    int window_open;     // a progress window exists after the begin
    uint64_t total;
    int updates;         // UpdateReadProgress reaches UpdateProgress
  };
  const Case cases[] = {
      {0, nullptr, nullptr, nullptr, 1, 200, 1},              // built-in reader, file size
      {0, nullptr, nullptr, MemorySize1234, 1, 1234, 1},      // program held in memory
      {0, nullptr, nullptr, NotInMemory, 1, 200, 1},
      {0, PluginActive, ReaderTotal500, nullptr, 1, 500, 1},  // reader plug-in with a total
      {0, PluginActive, nullptr, nullptr, 0, 0, 0},           // without: no indication
      {1, PluginActive, nullptr, nullptr, 0, 200, 0},         // no display: the title, never updated
  };
  for (const Case& c : cases) {
    command_line.batch_no_display = c.display_off;
    progress_sources = ProgressSources{};
    progress_sources.reader_plugin_active = c.plugin;
    progress_sources.reader_total_blocks = c.reader;
    progress_sources.memory_program_size = c.memory;
    // BeginReadProgress may decide to show nothing. Starting from 0 makes that visible, since an
    // indication that does begin has a total of at least 1.
    progress_total = 0;
    // Used as a probe: the first UpdateProgress at zero sets this flag, so it tells whether
    // UpdateReadProgress passed the call on.
    progress_zero_shown = 0;
    SetWindowTitle(main_, "MACHINE");
    BeginReadProgress(main_, "p.nc", "読込", "Read");
    EXPECT_EQ(IsProgressWindowOpen(), c.window_open);
    EXPECT_EQ(progress_total, c.total);
    UpdateReadProgress();
    EXPECT_EQ(progress_zero_shown, c.updates);
    // With the display off the title is set once and gets no percentage, unlike the paced title
    // form of the other operations.
    if (c.display_off) {
      EXPECT_EQ(GetWindowTitle(main_), "Read");
    }
    EndReadProgress();
    EXPECT_EQ(IsProgressWindowOpen(), 0);
  }
}

// ---- message pump ----------------------------------------------------------------------

TEST_F(PlatformProgressTest, PumpGatesAtThreeSeconds) {
  // Three messages are waiting, so what limits the handled count below is the gate and not an
  // empty queue.
  for (int i = 0; i < 3; ++i) PostWindowMessage(main_, MSG_COMMAND, 32780 + i, 0);
  struct Step { int64_t clock; int handled; };
  // The first pass at 0 ms is within 3000 ms of the last pass (none: 0).
  const Step steps[] = {{0, 0}, {3000, 0}, {3001, 1}, {3002, 1}, {6001, 1}, {6002, 2}, {9002, 2}, {9003, 3}};
  // A pass needs more than 3000 ms since the last one and handles one message. A refused call does
  // not restart the wait: after the pass at 3001, the refusal at 6001 still allows 6002.
  for (const Step& s : steps) {
    SetVirtualClock(s.clock);
    PumpOneMessage();
    EXPECT_EQ(CountHandled(MSG_COMMAND), s.handled) << "at " << s.clock;
  }
  EXPECT_EQ(last_pump_clock, 9003);
}

// A time before the last pass opens the gate at once. Otherwise a clock set back by an hour would
// stop the pump for that hour and three seconds more.
TEST_F(PlatformProgressTest, PumpRunsAtOnceWhenTheClockWentBack) {
  PostWindowMessage(main_, MSG_COMMAND, 1, 0);
  PostWindowMessage(main_, MSG_COMMAND, 2, 0);
  SetVirtualClock(5000);
  PumpOneMessage();
  EXPECT_EQ(CountHandled(MSG_COMMAND), 1);
  SetVirtualClock(4999);  // back by 1 ms
  PumpOneMessage();
  EXPECT_EQ(CountHandled(MSG_COMMAND), 2);
  EXPECT_EQ(last_pump_clock, 4999);
}

// The timer message is taken from the queue but never reaches the handler, so timer work cannot
// run in the middle of a long operation.
TEST_F(PlatformProgressTest, PumpDropsTimerMessages) {
  SetWindowTimer(main_, 5, 500);
  SetVirtualClock(4000);
  PumpOneMessage();
  EXPECT_EQ(CountHandled(MSG_TIMER), 0);
  EXPECT_EQ(IsTimerArmed(main_, 5), 1);  // the timer itself stays
  int64_t due = 0;
  NextTimerDue(&due);
  // The next due time counts from the pass, 4000 + 500. The periods missed since 500 ms are not
  // made up one by one.
  EXPECT_EQ(due, 4500);
}

// When dispatch is not allowed, a pass still removes one message, and that message is lost for
// good. The gate applies as usual, so the second message waits for the next pass.
TEST_F(PlatformProgressTest, PumpDropsEverythingWithTheOldIme) {
  settings.ime_version_new = 0;
  EXPECT_EQ(CanDispatchPumpedMessages(), 0);
  PostWindowMessage(main_, MSG_COMMAND, 32774, 0);
  PostWindowMessage(main_, MSG_COMMAND, 32775, 0);
  SetVirtualClock(3001);
  PumpOneMessage();
  EXPECT_EQ(CountHandled(MSG_COMMAND), 0);
  EXPECT_EQ(CountQueuedMessages(), 1);  // one removed and dropped
  settings.ime_version_new = 1;
  SetVirtualClock(6002);
  PumpOneMessage();
  ASSERT_EQ(CountHandled(MSG_COMMAND), 1);
  // The surviving message is the second one, which shows that the first was dropped and not put
  // back in the queue.
  EXPECT_EQ(handled.back().wparam, 32775u);
}

TEST_F(PlatformProgressTest, PumpedPaintIsDispatchedAndADroppedOneComesBack) {
  InvalidateWindow(main_);
  settings.ime_version_new = 0;
  SetVirtualClock(3001);
  PumpOneMessage();
  // Dropping a paint message loses nothing: the window stays invalid, so a paint is produced again
  // on the next pass.
  EXPECT_EQ(IsWindowInvalid(main_), 1);
  settings.ime_version_new = 1;
  SetVirtualClock(6002);
  PumpOneMessage();
  EXPECT_EQ(CountHandled(MSG_PAINT), 1);
  // MainHandler does no drawing and validates nothing, so the dispatch itself must clear the
  // invalid state; otherwise the same paint would return on each pass.
  EXPECT_EQ(IsWindowInvalid(main_), 0);
}

// A pump inside a long operation must not swallow the quit, or the main loop would never end.
// GetNextMessage reports it by returning 0.
TEST_F(PlatformProgressTest, PumpKeepsAQuitForTheMainLoop) {
  PostQuitMessage(0);
  SetVirtualClock(3001);
  PumpOneMessage();
  PlatformMessage m;
  EXPECT_EQ(GetNextMessage(&m), 0);
  EXPECT_EQ(m.kind, MSG_QUIT);
}

int nested_pumps = 0;
// Calls the pump again from inside a dispatched message, as a long command started during another
// would.
int64_t PumpingHandler(WindowId, uint32_t kind, uint64_t, int64_t) {
  if (kind == MSG_COMMAND) {
    ++nested_pumps;
    PumpOneMessage();  // a long command inside a long command
  }
  return 0;
}

// The nested call runs at the same clock value, 3001, so the gate refuses it and the second
// message stays queued. If the pass time were stored only after the dispatch, the nested call
// would get through and handlers would nest as deep as the queue is long.
TEST_F(PlatformProgressTest, AHandlerThatPumpsDoesNotPumpAgainAtOnce) {
  nested_pumps = 0;
  WindowId w = CreatePlatformWindow(WINDOW_OTHER, PumpingHandler, NO_WINDOW);
  PostWindowMessage(w, MSG_COMMAND, 1, 0);
  PostWindowMessage(w, MSG_COMMAND, 2, 0);
  SetVirtualClock(3001);
  PumpOneMessage();
  EXPECT_EQ(nested_pumps, 1);
  EXPECT_EQ(CountQueuedMessages(), 1);
}

}  // namespace
