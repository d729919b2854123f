// The message core on the virtual clock: timers, paint, queue order, window
// registry, modal loops; the key table, the menu model, message boxes and
// the headless back end.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/menu_model.h"
#include "platform/message_box.h"
#include "platform/message_core.h"

namespace {

// Drives the message core through its public calls and checks which messages reach a window
// handler, in what order and at what clock time. The fixture starts each test with an empty core,
// a virtual clock at 0 and one main window whose handler logs into a shared list. A test then
// posts, invalidates or arms timers, takes messages with the getters and dispatches them, and
// compares the log. Message boxes are answered from a script, and an unexpected box or a leftover
// answer fails the test. The key table, menu model and headless back end are mostly checked
// directly through their return values and records.
struct Seen {
  WindowId window;
  uint32_t kind;
  uint64_t wparam;
  int64_t lparam;
  int64_t time;
};
// Every message handled so far, in order of arrival. Both recording handlers append here, so one
// list shows the order across windows.
std::vector<Seen> seen;
// How many of the coming paints invalidate their window again. It counts down, so a loop that
// paints until nothing is left still ends.
int paint_invalidates_again = 0;

// The result 7 lets a test tell a message that reached this handler from one sent to a dead
// window, which gives 0.
int64_t RecordingHandler(WindowId w, uint32_t kind, uint64_t wp, int64_t lp) {
  seen.push_back(Seen{w, kind, wp, lp, GetClockMs()});
  if (kind == MSG_PAINT && paint_invalidates_again > 0) {
    --paint_invalidates_again;
    InvalidateWindow(w);
  }
  return 7;
}

// Returns a copy, so a list taken earlier does not grow when more messages are dispatched.
std::vector<Seen> OfKind(uint32_t kind) {
  std::vector<Seen> out;
  for (const Seen& s : seen)
    if (s.kind == kind) out.push_back(s);
  return out;
}

// Turns a box nobody planned for into a test failure that shows its text and caption, instead of
// letting the default answer pass unnoticed.
void FailOnUnscripted(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unscripted message box: " << Cp932ToUtf8(box.text) << " / " << Cp932ToUtf8(box.caption);
}

class PlatformCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMessageCore();
    ResetKeyState();
    ResetMessageAnswers();
    ResetHeadlessRecord();
    InstallBackend(nullptr);
    UseVirtualClock(0);
    UseScriptedMessageAnswers(FailOnUnscripted);
    english_texts = 1;
    seen.clear();
    paint_invalidates_again = 0;
    // The clock and the message answers are set up before the window exists, because creating a
    // window already calls its handler.
    main_ = CreatePlatformWindow(WINDOW_MAIN, RecordingHandler, NO_WINDOW);
    // Drops what was logged during creation, so tests can count messages from zero.
    seen.clear();
  }
  void TearDown() override {
    // An answer that was never used means that an expected box did not appear. This must be asked
    // before ResetMessageAnswers.
    EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
    ResetMessageCore();
    ResetMessageAnswers();
    UseSteadyClock();
  }
  // Takes and dispatches messages until the clock passes `until_ms`.
  void RunUntil(int64_t until_ms) {
    PlatformMessage m;
    while (true) {
      int64_t due = 0;
      // Waiting in GetNextMessage moves the virtual clock to the next due timer, so the loop has
      // to look ahead and stop before a timer later than until_ms. A timer due exactly at until_ms
      // still fires.
      if (CountQueuedMessages() == 0 && NextTimerDue(&due) && due > until_ms) break;
      int r = GetNextMessage(&m);
      // 0 is a quit and -1 means that nothing can arrive any more, so the loop also ends when no
      // timer is armed.
      if (r <= 0) break;
      DispatchWindowMessage(m);
    }
  }
  WindowId main_ = NO_WINDOW;
};

TEST_F(PlatformCoreTest, TimersFireInDueOrderWithTenMillisecondMinimum) {
  EXPECT_EQ(SetWindowTimer(main_, 1, 30), 1u);
  EXPECT_EQ(SetWindowTimer(main_, 2, 10), 2u);
  EXPECT_EQ(SetWindowTimer(main_, 3, 0), 3u);   // raised to 10 ms
  EXPECT_EQ(SetWindowTimer(main_, 4, 5), 4u);   // raised to 10 ms
  RunUntil(30);
  std::vector<Seen> t = OfKind(MSG_TIMER);
  struct Expect { uint64_t id; int64_t time; };
  // Timers 2, 3 and 4 tick at 10, 20 and 30 ms and timer 1 joins once at 30, which makes 3 * 3 + 1
  // = 10 messages. Timers due at the same moment come in the order 1, 2, 3, 4, in which they were
  // armed.
  const std::vector<Expect> expected = {{2, 10}, {3, 10}, {4, 10}, {2, 20}, {3, 20}, {4, 20},
                                        {1, 30}, {2, 30}, {3, 30}, {4, 30}};
  ASSERT_EQ(t.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t[i].wparam, expected[i].id) << "message " << i;
    EXPECT_EQ(t[i].time, expected[i].time) << "message " << i;
    EXPECT_EQ(t[i].window, main_);
  }
}

TEST_F(PlatformCoreTest, RearmingTheSameTimerReplacesItAndKillStopsIt) {
  SetWindowTimer(main_, 7, 100);
  // The second call must replace the 100 ms interval. The ticks then come at 20, 40 and 60.
  SetWindowTimer(main_, 7, 20);
  RunUntil(60);
  std::vector<Seen> t = OfKind(MSG_TIMER);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].time, 20);
  EXPECT_EQ(t[2].time, 60);
  EXPECT_EQ(KillWindowTimer(main_, 7), 1);
  // The second kill finds nothing, which shows that re-arming left one timer under this id and not
  // two.
  EXPECT_EQ(KillWindowTimer(main_, 7), 0);
  EXPECT_EQ(IsTimerArmed(main_, 7), 0);
  PlatformMessage m;
  EXPECT_EQ(GetNextMessage(&m), -1);  // nothing can ever arrive
  // Id 0 and a missing window are refused. The result 0 is the failure value, so 0 cannot serve as
  // an id.
  EXPECT_EQ(SetWindowTimer(main_, 0, 10), 0u);
  EXPECT_EQ(SetWindowTimer(NO_WINDOW, 5, 10), 0u);
}

TEST_F(PlatformCoreTest, ALateTimerHasOnePendingMessageAndRearmsFromNow) {
  SetWindowTimer(main_, 5, 10);
  SetVirtualClock(1000);  // a hundred intervals late
  PlatformMessage m;
  // With 0 as the last argument the message stays in place, so the next call, with 1, returns the
  // same tick and removes it.
  ASSERT_EQ(PeekNextMessage(&m, 0), 1);
  EXPECT_EQ(m.kind, MSG_TIMER);
  ASSERT_EQ(PeekNextMessage(&m, 1), 1);
  EXPECT_EQ(m.kind, MSG_TIMER);
  EXPECT_EQ(PeekNextMessage(&m, 1), 0);  // no burst
  int64_t due = 0;
  ASSERT_EQ(NextTimerDue(&due), 1);
  // The next tick is counted from the late moment, 1000 + 10, and not from the missed due time at
  // 10.
  EXPECT_EQ(due, 1010);
}

TEST_F(PlatformCoreTest, ARemovedPaintComesBackUntilDispatched) {
  InvalidateWindow(main_);
  PlatformMessage m;
  ASSERT_EQ(PeekNextMessage(&m, 1), 1);
  EXPECT_EQ(m.kind, MSG_PAINT);
  EXPECT_EQ(IsWindowInvalid(main_), 1);  // dropped, not validated
  ASSERT_EQ(PeekNextMessage(&m, 1), 1);
  EXPECT_EQ(m.kind, MSG_PAINT);
  DispatchWindowMessage(m);
  EXPECT_EQ(IsWindowInvalid(main_), 0);
  EXPECT_EQ(PeekNextMessage(&m, 1), 0);
  // The paint was taken twice, but only the second one was dispatched, so the handler saw one.
  EXPECT_EQ(OfKind(MSG_PAINT).size(), 1u);
}

TEST_F(PlatformCoreTest, InvalidatingDuringPaintPaintsAgain) {
  // The handler invalidates the window while its first paint is running. Finishing that paint must
  // not wipe the new request, so a second paint follows and then the loop ends.
  paint_invalidates_again = 1;
  InvalidateWindow(main_);
  PlatformMessage m;
  while (PeekNextMessage(&m, 1)) DispatchWindowMessage(m);
  EXPECT_EQ(OfKind(MSG_PAINT).size(), 2u);
  // Without an invalid area there is nothing to paint and the result is 0. Once invalidated, the
  // window is painted inside the call, without a getter.
  EXPECT_EQ(UpdateWindowNow(main_), 0);
  InvalidateWindow(main_);
  EXPECT_EQ(UpdateWindowNow(main_), 1);
  EXPECT_EQ(OfKind(MSG_PAINT).size(), 3u);
}

TEST_F(PlatformCoreTest, GetterOrderIsQueueThenQuitThenPaintThenTimer) {
  SetWindowTimer(main_, 1, 10);
  // Makes the timer due before anything is taken, so that all four sources compete from the first
  // call on.
  SetVirtualClock(10);
  InvalidateWindow(main_);
  PostWindowMessage(main_, MSG_COMMAND, 32774, 0);
  PostInputMessage(main_, MSG_KEY_DOWN, KEY_ESCAPE, 0);
  PostWindowMessage(main_, MSG_COMMAND, 105, 0);
  // The quit is held back until the three posted messages are out, and it still comes before the
  // paint although the window was invalidated earlier.
  PostQuitMessage(3);
  PlatformMessage m;
  std::vector<uint32_t> kinds;
  std::vector<uint64_t> args;
  for (int i = 0; i < 6; ++i) {
    int r = GetNextMessage(&m);
    // The quit gives 0, so only -1 counts as a failure here.
    ASSERT_GE(r, 0);
    kinds.push_back(m.kind);
    args.push_back(m.wparam);
    // The paint has to be dispatched, or it would come back on the next call and the timer would
    // never get its turn.
    if (m.kind == MSG_PAINT) DispatchWindowMessage(m);
  }
  EXPECT_EQ(kinds, (std::vector<uint32_t>{MSG_COMMAND, MSG_KEY_DOWN, MSG_COMMAND, MSG_QUIT, MSG_PAINT, MSG_TIMER}));
  EXPECT_EQ(args[0], 32774u);
  EXPECT_EQ(args[2], 105u);
  EXPECT_EQ(args[3], 3u);
}

TEST_F(PlatformCoreTest, GetNextMessageReportsQuitWithZero) {
  PostQuitMessage(0);
  PlatformMessage m;
  // 0 lets a loop of the form while (GetNextMessage(&m) > 0) end on a quit.
  EXPECT_EQ(GetNextMessage(&m), 0);
  EXPECT_EQ(m.kind, MSG_QUIT);
}

TEST_F(PlatformCoreTest, MessagesToADestroyedWindowAreDropped) {
  WindowId dlg = CreatePlatformWindow(WINDOW_DIALOG, RecordingHandler, main_);
  WindowId sub = CreatePlatformWindow(WINDOW_DIALOG, RecordingHandler, dlg);
  ASSERT_NE(dlg, NO_WINDOW);
  ASSERT_EQ(OfKind(MSG_INIT_DIALOG).size(), 2u);
  // Leaves a timer, a queued command and a pending paint on the dialog, so that destroying it has
  // one of each to clear away.
  SetWindowTimer(dlg, 1, 10);
  PostWindowMessage(dlg, MSG_COMMAND, 1, 0);
  InvalidateWindow(dlg);
  EXPECT_EQ(SendWindowMessage(dlg, MSG_USER, 0, 0), 7);
  EXPECT_EQ(DestroyPlatformWindow(dlg), 1);
  EXPECT_EQ(IsWindowAlive(sub), 0);  // owned windows end with their owner
  std::vector<Seen> d = OfKind(MSG_DESTROY);
  ASSERT_EQ(d.size(), 2u);
  // The owned window is destroyed first, so its handler still runs while its owner exists.
  EXPECT_EQ(d[0].window, sub);
  EXPECT_EQ(d[1].window, dlg);
  EXPECT_EQ(DestroyPlatformWindow(dlg), 0);
  EXPECT_EQ(SendWindowMessage(dlg, MSG_USER, 0, 0), 0);
  EXPECT_EQ(PostWindowMessage(dlg, MSG_COMMAND, 2, 0), 0);
  // Moves past the timer's due time of 10 ms. A timer that had survived its window would show up
  // in the next call.
  SetVirtualClock(100);
  PlatformMessage m;
  EXPECT_EQ(PeekNextMessage(&m, 1), 0);  // the queued command, paint and timer are gone
  EXPECT_EQ(SetDialogItemText(dlg, 1, "x"), 0);
  // A new window never takes the old id.
  WindowId again = CreatePlatformWindow(WINDOW_DIALOG, RecordingHandler, main_);
  EXPECT_NE(again, dlg);
  EXPECT_NE(again, sub);
  EXPECT_EQ(GetMainWindow(), main_);
}

TEST_F(PlatformCoreTest, PostingFromAnotherWindowKeepsFifoAcrossWindows) {
  // Creation is logged at once as seen[0]; the three posted messages follow in posting order,
  // although they alternate between two windows.
  WindowId pal = CreatePlatformWindow(WINDOW_PALETTE, RecordingHandler, main_);
  PostWindowMessage(pal, MSG_CHAR, 'G', 0);
  PostWindowMessage(main_, MSG_COMMAND, 32776, 0);
  PostWindowMessage(pal, MSG_CHAR, 'S', 0);
  PlatformMessage m;
  while (PeekNextMessage(&m, 1)) DispatchWindowMessage(m);
  ASSERT_EQ(seen.size(), 4u);  // tool windows get MSG_CREATE, not MSG_INIT_DIALOG
  EXPECT_EQ(seen[0].kind, MSG_CREATE);
  EXPECT_EQ(seen[1].wparam, static_cast<uint64_t>('G'));
  EXPECT_EQ(seen[2].window, main_);
  EXPECT_EQ(seen[3].wparam, static_cast<uint64_t>('S'));
}

TEST_F(PlatformCoreTest, ArgumentPacking) {
  struct Case { int32_t delta; uint32_t flags; };
  // The wheel step is signed and shares one value with the button flags. Steps such as -360, three
  // notches of -120, must keep their sign without disturbing the flags.
  for (Case c : {Case{120, 0}, Case{-120, BUTTON_CONTROL}, Case{-360, BUTTON_SHIFT | BUTTON_LEFT}, Case{240, 0}}) {
    uint64_t wp = PackWheel(c.delta, c.flags);
    EXPECT_EQ(WheelDelta(wp), c.delta);
    EXPECT_EQ(LowWord(wp), c.flags);
  }
  int64_t lp = PackPoint(-5, 700);
  // In 16 bits -5 is stored as 65531, so the reader must extend the sign. A plain low word would
  // give 65531 as the coordinate.
  EXPECT_EQ(SignedLowWord(static_cast<uint64_t>(lp)), -5);
  EXPECT_EQ(SignedHighWord(static_cast<uint64_t>(lp)), 700);
  EXPECT_EQ(WHEEL_DELTA, 120);
  // The same name gives the same number on every call, and different names get different numbers,
  // which start at MSG_REGISTERED_FIRST.
  EXPECT_EQ(RegisterMessageKind("K2EDITOR LINEJUMP"), RegisterMessageKind("K2EDITOR LINEJUMP"));
  EXPECT_NE(RegisterMessageKind("MSWHEEL_ROLLMSG"), RegisterMessageKind("K2EDITOR LINEJUMP"));
  EXPECT_GE(RegisterMessageKind("MSWHEEL_ROLLMSG"), static_cast<uint32_t>(MSG_REGISTERED_FIRST));
}

TEST_F(PlatformCoreTest, DroppedFilesAreTakenOnce) {
  int64_t id = StoreDroppedFiles({"a.nc", "b.DMF"});
  // Only the id travels in the message. The names stay in a store until they are taken, and the
  // first take empties the entry.
  PostInputMessage(main_, MSG_DROP_FILES, 0, id);
  EXPECT_EQ(TakeDroppedFiles(id), (std::vector<std::string>{"a.nc", "b.DMF"}));
  EXPECT_TRUE(TakeDroppedFiles(id).empty());
}

TEST_F(PlatformCoreTest, APostFromAnotherThreadWakesTheWaitingGetter) {
  // The getter must really block here, so the test needs the real clock; on the virtual one it
  // would jump straight to the timer.
  UseSteadyClock();
  // With no timer armed, a getter that ran before the post could return -1 because nothing was
  // left to wait for. Ten minutes is far longer than the test takes.
  SetWindowTimer(main_, 1, 600000);  // something to wait for, far away
  std::thread poster([w = main_] { PostWindowMessage(w, MSG_COMMAND, 32774, 0); });
  PlatformMessage m;
  EXPECT_EQ(GetNextMessage(&m), 1);
  // The thread has to be joined before it goes out of scope, as destroying a joinable std::thread
  // ends the program.
  poster.join();
  EXPECT_EQ(m.kind, MSG_COMMAND);
  EXPECT_EQ(m.wparam, 32774u);
}

// ---- modal loops and message boxes ----------------------------------------------

int modal_done = 0;
// Logs like the plain handler, and command 1 also sets the flag that RunModalLoop watches, as a
// dialog's OK button would.
int64_t ModalHandler(WindowId w, uint32_t kind, uint64_t wp, int64_t lp) {
  RecordingHandler(w, kind, wp, lp);
  if (kind == MSG_COMMAND && LowWord(wp) == 1) modal_done = 1;
  return 0;
}

TEST_F(PlatformCoreTest, ModalLoopRunsUntilDone) {
  modal_done = 0;
  WindowId dlg = CreatePlatformWindow(WINDOW_DIALOG, ModalHandler, main_);
  // The loop must stop as soon as the flag is set. One more wait on the empty queue would move the
  // virtual clock to 50 and deliver this timer, which the last check would notice.
  SetWindowTimer(main_, 4, 50);
  // Posted first and meant for the main window, to show that a modal loop also dispatches messages
  // of windows other than the dialog.
  PostWindowMessage(main_, MSG_COMMAND, 32790, 0);
  PostWindowMessage(dlg, MSG_COMMAND, 1, 0);
  EXPECT_EQ(RunModalLoop(&modal_done), 1);
  EXPECT_EQ(ModalDepth(), 0);
  ASSERT_EQ(OfKind(MSG_COMMAND).size(), 2u);
  EXPECT_EQ(OfKind(MSG_COMMAND)[0].wparam, 32790u);
  EXPECT_EQ(OfKind(MSG_TIMER).size(), 0u);
}

TEST_F(PlatformCoreTest, QuitInsideAModalLoopReachesTheOuterLoop) {
  modal_done = 0;
  PostQuitMessage(4);
  // The flag was never set, so the loop reports 0. It must leave the quit, with its code 4, for
  // the caller's own loop.
  EXPECT_EQ(RunModalLoop(&modal_done), 0);
  PlatformMessage m;
  EXPECT_EQ(GetNextMessage(&m), 0);
  EXPECT_EQ(m.wparam, 4u);
}

TEST_F(PlatformCoreTest, AModalBoxStillLetsAPostedCommandThrough) {
  PostWindowMessage(main_, MSG_COMMAND, 32773, 0);
  // The script text needs to be only a part of the box text. It is matched against the English
  // text, as SetUp turned english_texts on.
  ScriptMessageAnswer(ANSWER_YES, "most suitable");
  EXPECT_EQ(ShowMessage(TextPair{"Is the most suitable work set?", "最適な被切削材をセットしますか？"},
                        TextPair{"KIRUTA2000", "KIRUTA2000"}, BOX_YES_NO | BOX_ICON_QUESTION | BOX_TOPMOST),
            ANSWER_YES);
  ASSERT_EQ(OfKind(MSG_COMMAND).size(), 1u);
  EXPECT_EQ(OfKind(MSG_COMMAND)[0].wparam, 32773u);
  ASSERT_EQ(message_box_log.size(), 1u);
  EXPECT_EQ(message_box_log[0].scripted, 1);
  // The recorded depth is 0 because the box was opened outside any modal loop; the box itself is
  // not counted.
  EXPECT_EQ(message_box_log[0].modal_depth, 0);
}

TEST_F(PlatformCoreTest, ScriptedAnswersMatchTextAndCaptionInOrder) {
  english_texts = 0;
  // An empty text or caption matches anything. Each box takes the first entry that fits both:
  // "second box" skips this entry because its caption is not "Warning", takes ANSWER_CANCEL from
  // the next, and leaves this one for the second box.
  ScriptMessageAnswer(ANSWER_NO, "", "Warning");
  ScriptMessageAnswer(ANSWER_CANCEL, "second");
  ScriptMessageAnswer(ANSWER_OK);
  EXPECT_EQ(ShowMessageText("second box", "KIRUTA2000", BOX_OK_CANCEL), ANSWER_CANCEL);
  EXPECT_EQ(ShowMessageText("first box", "Warning", BOX_YES_NO), ANSWER_NO);
  EXPECT_EQ(ShowMessage(TextPair{"e", "日本語"}, TextPair{"E", "警告"}, BOX_OK), ANSWER_OK);
  ASSERT_EQ(message_box_log.size(), 3u);
  EXPECT_EQ(message_box_log[2].text, "日本語");  // english_texts 0 picks the Japanese text
  EXPECT_EQ(message_box_log[2].caption, "警告");
  english_texts = 1;
  EXPECT_EQ(CountUnscriptedMessages(), 0);
}

int unscripted_seen = 0;
void CountUnscripted(const MessageBoxRecord&) { ++unscripted_seen; }

TEST_F(PlatformCoreTest, AnUnscriptedQuestionIsReportedAndTakesTheDefault) {
  unscripted_seen = 0;
  // Replaces the sink that fails the test, since here the unplanned box is the point.
  UseScriptedMessageAnswers(CountUnscripted);
  ScriptMessageAnswer(ANSWER_NO, "other text");
  // Button 2 of a yes/no box is No. The waiting script entry also says No, so the record's
  // scripted flag is what shows that the default was used.
  EXPECT_EQ(ShowMessageText("question", "caption", BOX_YES_NO | BOX_DEFAULT_BUTTON2), ANSWER_NO);
  EXPECT_EQ(unscripted_seen, 1);
  EXPECT_EQ(CountUnscriptedMessages(), 1);
  EXPECT_EQ(message_box_log.back().scripted, 0);
  // Uses up the entry that did not match before; left over, it would fail the check in TearDown.
  EXPECT_EQ(ShowMessageText("other text", "c", BOX_YES_NO), ANSWER_NO);  // the entry still waits for its box
}

std::vector<MessageBoxRecord> batch_logged;
void BatchSink(const MessageBoxRecord& box) { batch_logged.push_back(box); }

TEST_F(PlatformCoreTest, BatchAnswersLogTheBoxAndTakeTheDefault) {
  batch_logged.clear();
  // In this mode no script is needed: each box goes to the sink with the answer it was given, here
  // the first button of either box.
  UseBatchMessageAnswers(BatchSink);
  EXPECT_EQ(ShowMessageText("C:\\nc\\a.nc", "RAPID(G00)", BOX_OK | BOX_TOPMOST), ANSWER_OK);
  EXPECT_EQ(ShowMessageText("q", "c", BOX_YES_NO | BOX_ICON_QUESTION), ANSWER_YES);
  ASSERT_EQ(batch_logged.size(), 2u);
  EXPECT_EQ(batch_logged[0].caption, "RAPID(G00)");
  EXPECT_EQ(batch_logged[1].answer, ANSWER_YES);
}

TEST_F(PlatformCoreTest, DefaultAnswerTable) {
  // The default button number picks from the buttons in their order, so button 3 of yes/no/cancel
  // is Cancel. Icon and topmost flags must not change the answer. Failures print the flags in hex.
  struct Case { uint32_t flags; int32_t answer; };
  const Case cases[] = {
      {BOX_OK, ANSWER_OK},
      {BOX_OK_CANCEL, ANSWER_OK},
      {BOX_OK_CANCEL | BOX_DEFAULT_BUTTON2, ANSWER_CANCEL},
      {BOX_YES_NO, ANSWER_YES},
      {BOX_YES_NO | BOX_DEFAULT_BUTTON2, ANSWER_NO},
      {BOX_YES_NO_CANCEL | BOX_DEFAULT_BUTTON3, ANSWER_CANCEL},
      {BOX_ABORT_RETRY_IGNORE | BOX_DEFAULT_BUTTON2, ANSWER_RETRY},
      {BOX_RETRY_CANCEL, ANSWER_RETRY},
      {BOX_OK | BOX_ICON_ERROR | BOX_TOPMOST, ANSWER_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultAnswer(c.flags), c.answer) << std::hex << c.flags;
}

// Posts a command while it is answering, to see what happens to messages that arrive at that
// moment.
int32_t PostingResponder(const MessageBoxRecord&) {
  PostWindowMessage(GetMainWindow(), MSG_COMMAND, 32777, 0);
  return ANSWER_RETRY;
}

TEST_F(PlatformCoreTest, AReplacedResponderAnswers) {
  SetMessageResponder(PostingResponder);
  EXPECT_EQ(ShowMessageText("t", "c", BOX_RETRY_CANCEL), ANSWER_RETRY);
  // The command posted by the responder is still queued after the box has closed, so the caller's
  // loop gets it.
  EXPECT_EQ(CountQueuedMessages(), 1);
}

// ---- key table ----------------------------------------------------------------------

TEST_F(PlatformCoreTest, KeyLatchRemembersAPressUntilAsked) {
  EXPECT_EQ(WasKeyPressed(KEY_ESCAPE), 0);
  // Pressed and released before anyone asks. The key is up again, but the latch must report the
  // press once.
  SetKeyState(KEY_ESCAPE, 1);
  SetKeyState(KEY_ESCAPE, 0);
  EXPECT_EQ(IsKeyDown(KEY_ESCAPE), 0);
  EXPECT_EQ(WasKeyPressed(KEY_ESCAPE), 1);
  EXPECT_EQ(WasKeyPressed(KEY_ESCAPE), 0);
  SetKeyState(KEY_SPACE, 1);
  // Bit 0x8000 means that the key is down now, bit 0x0001 that it was pressed since the last
  // query. Asking clears only the second.
  EXPECT_EQ(GetAsyncKeyBits(KEY_SPACE), 0x8001);
  EXPECT_EQ(GetAsyncKeyBits(KEY_SPACE), 0x8000);  // still held, latch used up
  SetKeyState(KEY_SPACE, 0);
  EXPECT_EQ(GetAsyncKeyBits(KEY_SPACE), 0);
  // Left and right modifiers drive the generic key.
  SetKeyState(KEY_LSHIFT, 1);
  SetKeyState(KEY_RSHIFT, 1);
  // Shift stays down as long as either side is held, so releasing the left key alone must not
  // clear it.
  SetKeyState(KEY_LSHIFT, 0);
  EXPECT_EQ(IsKeyDown(KEY_SHIFT), 1);
  SetKeyState(KEY_RSHIFT, 0);
  EXPECT_EQ(IsKeyDown(KEY_SHIFT), 0);
  SetKeyState(KEY_RCONTROL, 1);
  EXPECT_EQ(IsKeyDown(KEY_CONTROL), 1);
  // Out-of-range keys are ignored.
  SetKeyState(-1, 1);
  // KEY_TABLE_SIZE is one past the last valid index.
  SetKeyState(KEY_TABLE_SIZE, 1);
  EXPECT_EQ(IsKeyDown(KEY_TABLE_SIZE), 0);
  EXPECT_EQ(WasKeyPressed(-1), 0);
  ResetKeyState();
  EXPECT_EQ(IsKeyDown(KEY_CONTROL), 0);
  // The right control key was pressed and its latch never read, so this shows that a reset also
  // clears latches.
  EXPECT_EQ(WasKeyPressed(KEY_RCONTROL), 0);
}

TEST_F(PlatformCoreTest, DeliveredKeysUpdateTheTableBeforeTheMessageArrives) {
  DeliverKeyEvent(main_, KEY_TAB, 1);
  EXPECT_EQ(IsKeyDown(KEY_TAB), 1);  // a run loop sees it without dispatching
  DeliverCharEvent(main_, 'g');
  DeliverKeyEvent(main_, KEY_TAB, 0);
  PlatformMessage m;
  std::vector<uint32_t> kinds;
  while (PeekNextMessage(&m, 1)) kinds.push_back(m.kind);
  EXPECT_EQ(kinds, (std::vector<uint32_t>{MSG_KEY_DOWN, MSG_CHAR, MSG_KEY_UP}));
  // The key is up by now and no message was dispatched, yet the press is still remembered.
  EXPECT_EQ(WasKeyPressed(KEY_TAB), 1);
}

TEST_F(PlatformCoreTest, SettingsKeyCodesAreTheWindowsNumbers) {
  EXPECT_EQ(KEY_SPACE, 32);
  EXPECT_EQ(KEY_PAUSE, 19);
  EXPECT_EQ(KEY_CONTROL, 17);
  EXPECT_EQ(KEY_CANCEL, 3);
  EXPECT_EQ(KEY_ESCAPE, 27);
  // The numbers are the Windows virtual-key codes. F1 is 112, and 112 + 4 = 116 = 0x74.
  EXPECT_EQ(KEY_F1 + 4, 0x74);  // F5
}

// ---- menu model ------------------------------------------------------------------------

TEST_F(PlatformCoreTest, MenuPositionsCountSeparators) {
  MenuHandle bar = CreateMenuModel();
  MenuHandle machining = CreateMenuModel();
  EXPECT_EQ(AppendMenuItem(machining, 32774, "実加工(&R)"), 0);
  EXPECT_EQ(AppendMenuItem(machining, 32775, "スキップ加工(&S)"), 1);
  EXPECT_EQ(AppendMenuSeparator(machining), 2);
  EXPECT_EQ(AppendMenuItem(machining, 32776, "加工して結果表示(&T or F5キー)"), 3);
  EXPECT_EQ(AppendSubmenu(bar, "加工(&M)", machining), 0);
  MenuItem plugin;
  plugin.id = 32941;
  plugin.text = "plug-in or F8";
  plugin.greyed = 1;
  // Inserting at 2 pushes the separator to 3 and the last command to 4. Code that keeps positions
  // must count both separators and inserted items.
  EXPECT_EQ(InsertMenuItemAt(machining, 2, plugin), 2);
  EXPECT_EQ(GetMenuItemCount(machining), 5);
  EXPECT_EQ(GetMenuItemAt(machining, 3)->separator, 1);
  EXPECT_EQ(GetMenuItemAt(machining, 4)->id, 32776);
  EXPECT_EQ(GetSubmenuAt(bar, 0), machining);
  MenuHandle owner = NO_MENU;
  int32_t pos = -1;
  // The search starts at the bar and goes down into submenus, then reports the menu that holds the
  // item and its position there.
  ASSERT_EQ(FindMenuItem(bar, 32776, &owner, &pos), 1);
  EXPECT_EQ(owner, machining);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(IsMenuItemGreyed(bar, 32941), 1);
  // Grey and check calls return the previous state, so 1 here means that the item was greyed
  // before. An unknown id gives -1, which keeps it apart from a plain 0.
  EXPECT_EQ(GreyMenuItemById(bar, 32941, 0), 1);
  EXPECT_EQ(IsMenuItemGreyed(bar, 32941), 0);
  EXPECT_EQ(CheckMenuItemById(bar, 32775, 1), 0);
  EXPECT_EQ(IsMenuItemChecked(bar, 32775), 1);
  EXPECT_EQ(CheckMenuItemAt(machining, 1, 0), 1);
  EXPECT_EQ(CheckMenuItemById(bar, 99999, 1), -1);
  EXPECT_EQ(IsMenuItemChecked(bar, 99999), -1);
  EXPECT_EQ(SetMenuItemTextById(bar, 32774, "Real(&R)"), 1);
  EXPECT_EQ(GetMenuItemAt(machining, 0)->text, "Real(&R)");
  // The revision number must rise when an item is deleted, so that a change can be noticed by
  // comparing two values.
  uint64_t rev = menu_revision;
  EXPECT_EQ(DeleteMenuItemAt(machining, 2), 1);
  EXPECT_GT(menu_revision, rev);
  EXPECT_EQ(GetMenuItemCount(machining), 4);
  EXPECT_EQ(DeleteMenuItemAt(machining, 9), 0);
  EXPECT_EQ(GetMenuItemAt(machining, 9), nullptr);
  // A menu cannot contain itself.
  EXPECT_EQ(AppendSubmenu(machining, "loop", machining), -1);
  // Destroying the bar also destroys the submenu attached to it, so the handle in machining is
  // dead afterwards and its item count is -1.
  DestroyMenuModel(bar);
  EXPECT_EQ(IsMenuModel(bar), 0);
  EXPECT_EQ(IsMenuModel(machining), 0);
  EXPECT_EQ(GetMenuItemCount(machining), -1);
}

// ---- headless back end -----------------------------------------------------------------

TEST_F(PlatformCoreTest, HeadlessBackEndRecordsWhatItWouldShow) {
  EXPECT_EQ(UsingHeadlessBackend(), 1);
  SetWindowTitle(main_, "MACHINE - a.nc");
  EXPECT_EQ(GetWindowTitle(main_), "MACHINE - a.nc");
  ASSERT_EQ(headless_record.titles.size(), 1u);
  OpenWithDesktop("alarm.txt");
  EXPECT_EQ(headless_record.opened_files, (std::vector<std::string>{"alarm.txt"}));
  PlaySoundImage(std::vector<uint8_t>(44, 0), SOUND_ASYNC | SOUND_LOOP);
  PlaySoundAlias("SystemHand", SOUND_WAIT);
  StopSounds();
  // A sound image is recorded by its size in bytes and an alias by its name, in the order of the
  // calls.
  EXPECT_EQ(headless_record.sounds, (std::vector<std::string>{"image:44", "alias:SystemHand", "stop"}));
  SetCursorShape(CURSOR_WAIT);
  EXPECT_EQ(GetCursorShape(), CURSOR_WAIT);
  EXPECT_EQ(headless_record.cursor, CURSOR_WAIT);
  const uint32_t px[6] = {1, 2, 9, 3, 4, 9};  // 2x2 with a stride of 3
  EXPECT_EQ(SetClipboardImage(px, 3, 2, 2), 1);
  // The rows are packed without the stride: the two 9s are padding and must not be copied.
  EXPECT_EQ(headless_record.clipboard, (std::vector<uint32_t>{1, 2, 3, 4}));
  // A stride of 1 is smaller than the width of 2, so the image is refused.
  EXPECT_EQ(SetClipboardImage(px, 1, 2, 2), 0);
  int32_t w = 0, h = 0;
  GetScreenSize(&w, &h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  PresentSurface(main_, px, 3, 2, 2, WindowRect{0, 0, 2, 2});
  EXPECT_EQ(headless_record.presents, 1);
}

TEST_F(PlatformCoreTest, WindowRectsItemsAndForeground) {
  EXPECT_EQ(GetForegroundWindow(), main_);
  SetWindowRect(main_, WindowRect{100, 50, 900, 650});
  // Moving keeps the size: the width stays 900 - 100 = 800 and the height 650 - 50 = 600.
  MoveWindowTo(main_, 10, 20);
  WindowRect r = GetWindowRect(main_);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.Width(), 800);
  EXPECT_EQ(r.Height(), 600);
  WindowId dlg = CreatePlatformWindow(WINDOW_DIALOG, RecordingHandler, main_);
  SetDialogItemRange(dlg, 1037, 0, 1001);
  // A value outside the range is held at its end, so 5000 becomes 1001.
  SetDialogItemValue(dlg, 1037, 5000);
  EXPECT_EQ(GetDialogItemValue(dlg, 1037), 1001);
  SetDialogItemText(dlg, 1000, "12.5");
  EXPECT_EQ(GetDialogItemText(dlg, 1000), "12.5");
  EXPECT_EQ(GetDialogItemText(dlg, 1001), "");
  SetForegroundWindow(dlg);
  EXPECT_EQ(GetForegroundWindow(), dlg);
  DestroyPlatformWindow(dlg);
  // The foreground does not fall back to the owner when the foreground window is destroyed; it
  // becomes empty until it is set again.
  EXPECT_EQ(GetForegroundWindow(), NO_WINDOW);
}

}  // namespace
