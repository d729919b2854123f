// The dialog host headless: templates seed the items in either language, the
// input semantics (focus notifications, automatic checks and radios, Enter,
// Esc and the close box, tab changes that can be refused, typing), edits
// telling of programmatic changes, nesting, the virtual-clock wait, the log,
// and what happens to a dialog nobody answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dialog_host.h"
#include "platform/message_box.h"
#include "platform/message_core.h"

namespace {

// Both templates below share this one table, so an item number means the same control in either
// dialog. The last two strings are the two language texts, and a null second one (items 32 and 1)
// falls back to the first. The third field is the container: 30 and 31 name group -5 and form one
// radio group, while 32 has 0 and stands apart.
const DialogItemTemplate test_items[] = {
    {10, ITEM_EDIT, 0, 0, 0, 1, 1, nullptr, nullptr},
    {11, ITEM_EDIT, 0, 0, 1, 1, 1, nullptr, nullptr},
    {20, ITEM_CHECK, 0, 1, 0, 1, 1, "チェック", "Check"},
    {-5, ITEM_GROUP, 0, 2, 0, 1, 2, "グループ", "Group"},
    {30, ITEM_RADIO, -5, 0, 0, 1, 1, "甲", "A"},
    {31, ITEM_RADIO, -5, 0, 1, 1, 1, "乙", "B"},
    {32, ITEM_RADIO, 0, 3, 0, 1, 1, "丙", nullptr},  // another container: another group
    {40, ITEM_TAB, 0, 4, 0, 1, 2, nullptr, nullptr},
    {41, ITEM_SCROLL, 0, 5, 0, 1, 1, nullptr, nullptr},
    {50, ITEM_BUTTON, 0, 6, 0, 1, 1, "入れ子", "Nest"},
    {1, ITEM_DEFAULT_BUTTON, 0, 7, 0, 1, 1, "OK", nullptr},
    {2, ITEM_BUTTON, 0, 7, 1, 1, 1, "キャンセル", "Cancel"},
};
const DialogTemplate test_template{900, "試験", "Test", test_items, std::size(test_items)};
const DialogTemplate inner_template{901, "内側", "Inner", test_items, std::size(test_items)};

// One message as TestProc saw it, in arrival order. The window is not recorded, so messages of a
// nested dialog mix with those of its owner. The defaulted comparison is what lets whole vectors
// be compared and single events be counted.
struct Event {
  uint32_t kind;
  int32_t item;
  int32_t code;
  bool operator==(const Event&) const = default;
};
std::vector<Event> events;
int64_t init_param_seen = 0;
int refuse_tab_change = 0;
// Starts at -99 so that a nested dialog that never ran differs from one that returned 0 or 1.
int64_t inner_result = -99;

// Records each message before acting on it, so a click that opens or ends a dialog is already in
// the list when its consequences follow. It serves the outer and the nested dialog alike.
int64_t TestProc(WindowId d, uint32_t kind, uint64_t wparam, int64_t lparam) {
  switch (kind) {
    case MSG_INIT_DIALOG:
      init_param_seen = lparam;
      // Three labels give tab indices 0 to 2; the tab test relies on 9 being out of range.
      SetDialogItemTabs(d, 40, {"一", "二", "三"});
      SetDialogItemEnabled(d, 11, 0);
      events.push_back({kind, 0, 0});
      return 1;
    case MSG_COMMAND: {
      // The low word of wparam carries the item and the high word the notification code, so a
      // plain click on 20 arrives as {20, BN_CLICKED}.
      const int32_t item = static_cast<int32_t>(LowWord(wparam));
      const int32_t code = static_cast<int32_t>(HighWord(wparam));
      events.push_back({kind, item, code});
      if (item == 1) EndDialogWindow(d, 1);
      if (item == 2) EndDialogWindow(d, 0);
      // Runs the inner dialog to its end inside the outer one's click handler; the outer script
      // goes on only after this returns.
      if (item == 50) inner_result = RunModalDialog(901, TestProc, d, 7);
      return 1;
    }
    case MSG_NOTIFY:
      events.push_back({kind, static_cast<int32_t>(wparam), static_cast<int32_t>(lparam)});
      // A nonzero answer to TCN_SELCHANGING vetoes the change; the other notifications get 0.
      return lparam == TCN_SELCHANGING ? refuse_tab_change : 0;
    case MSG_VSCROLL:
      // The item comes in lparam and the scroll code in wparam, the reverse of MSG_NOTIFY above.
      events.push_back({kind, static_cast<int32_t>(lparam), static_cast<int32_t>(wparam)});
      return 1;
    case MSG_TIMER:
      events.push_back({kind, static_cast<int32_t>(wparam), 0});
      return 1;
    default:
      return 0;
  }
}

std::vector<DialogRecord> unanswered;
void CollectUnanswered(const DialogRecord& r) { unanswered.push_back(r); }

class DialogHostTest : public ::testing::Test {
 protected:
  // The queue, clock, answers and text language are globals, so each test starts by putting them
  // back to a known state. The templates are registered by address, which works because they are
  // constants that live as long as the program.
  void SetUp() override {
    ResetMessageCore();
    UseVirtualClock(0);
    InstallBackend(nullptr);
    ResetDialogAnswers();
    UseScriptedDialogAnswers(CollectUnanswered);
    UseScriptedMessageAnswers(nullptr);
    RegisterDialogTemplate(&test_template);
    RegisterDialogTemplate(&inner_template);
    events.clear();
    unanswered.clear();
    refuse_tab_change = 0;
    inner_result = -99;
    english_texts = 0;
  }
  void TearDown() override {
    ResetDialogAnswers();
    ResetMessageAnswers();
    ResetMessageCore();
    UseSteadyClock();
    english_texts = 0;
  }
  // Needs at least one logged dialog, since back() on an empty log is undefined. The tests read
  // the record before they run another dialog.
  const DialogRecord& Last() { return dialog_log.back(); }
};

TEST_F(DialogHostTest, TemplateSeedsTitleTextsAndKindsInEitherLanguage) {
  struct Case {
    int english;
    const char* title;
    const char* check;
    const char* radio_without_english;
  };
  for (const Case& c : {Case{0, "試験", "チェック", "丙"}, Case{1, "Test", "Check", "丙"}}) {
    // Set before the dialog is created, because the template texts are picked at that point.
    english_texts = c.english;
    ScriptDialog(900, {DialogClick(2)});
    EXPECT_EQ(RunModalDialog(900, TestProc, NO_WINDOW, 1234), 0);
    EXPECT_EQ(init_param_seen, 1234);
    // This snapshot already shows what the init handler did: item 11, which TestProc disables
    // there, is expected to be disabled in it.
    const DialogSnapshot& open = Last().open;
    EXPECT_EQ(open.title, c.title);
    EXPECT_EQ(open.Find(20)->text, c.check);
    EXPECT_EQ(open.Find(32)->text, c.radio_without_english) << "no English text keeps the template's";
    EXPECT_EQ(open.Find(20)->kind, ITEM_CHECK);
    EXPECT_FALSE(open.Find(11)->enabled);
  }
  EXPECT_TRUE(unanswered.empty());
}

TEST_F(DialogHostTest, ChecksToggleAndRadiosClearTheirGroupBeforeTheClickArrives) {
  // The order matters: 30 is set first, 32 must leave it alone, and 31 must then clear it, ending
  // with 30 = 0, 31 = 1 and 32 = 1.
  ScriptDialog(900, {DialogClick(20), DialogClick(30), DialogClick(32), DialogClick(31), DialogClick(1)});
  EXPECT_EQ(RunModalDialog(900, TestProc, NO_WINDOW), 1);
  const DialogSnapshot& s = Last().close;
  EXPECT_EQ(s.Find(20)->value, 1);
  EXPECT_EQ(s.Find(30)->value, 0) << "31 of the same group clears 30";
  EXPECT_EQ(s.Find(31)->value, 1);
  EXPECT_EQ(s.Find(32)->value, 1) << "32 is in another container";
  const std::vector<Event> want = {{MSG_INIT_DIALOG, 0, 0},      {MSG_COMMAND, 20, BN_CLICKED}, {MSG_COMMAND, 30, BN_CLICKED},
                                   {MSG_COMMAND, 32, BN_CLICKED}, {MSG_COMMAND, 31, BN_CLICKED}, {MSG_COMMAND, 1, BN_CLICKED}};
  EXPECT_EQ(events, want);
}

TEST_F(DialogHostTest, DisabledItemsRefuseInputAndTheLogSaysSo) {
  ScriptDialog(900, {DialogType(11, "5"), DialogClick(11), DialogClick(1)});
  EXPECT_EQ(RunModalDialog(900, TestProc, NO_WINDOW), 1);
  EXPECT_EQ(Last().close.Find(11)->text, "");
  // One note for each of the two refused steps, the typing and the click on 11.
  EXPECT_EQ(Last().notes.size(), 2u);
}

TEST_F(DialogHostTest, FocusMovesWithTypingAndClicksButEnterKeepsIt) {
  ScriptDialog(900, {DialogType(10, "1"), DialogClick(20), DialogType(10, "2"), DialogKey(DIALOG_VK_RETURN)});
  EXPECT_EQ(RunModalDialog(900, TestProc, NO_WINDOW), 1);
  // Typing into 10 gives focus, then change. Clicking 20 takes the focus away first, so
  // EN_KILLFOCUS precedes the click, and typing again has to regain it. The check itself sends no
  // focus notification.
  const std::vector<Event> want = {
      {MSG_INIT_DIALOG, 0, 0},       {MSG_COMMAND, 10, EN_SETFOCUS}, {MSG_COMMAND, 10, EN_CHANGE},
      {MSG_COMMAND, 10, EN_KILLFOCUS}, {MSG_COMMAND, 20, BN_CLICKED}, {MSG_COMMAND, 10, EN_SETFOCUS},
      {MSG_COMMAND, 10, EN_CHANGE},  {MSG_COMMAND, 1, BN_CLICKED},
  };
  EXPECT_EQ(events, want) << "Enter presses OK with no EN_KILLFOCUS of the field";
}

TEST_F(DialogHostTest, EscapeAndTheCloseBoxPressCancel) {
  for (DialogStep step : {DialogKey(DIALOG_VK_ESCAPE), DialogCloseBox()}) {
    events.clear();
    ScriptDialog(900, {step});
    EXPECT_EQ(RunModalDialog(900, TestProc, NO_WINDOW), 0);
    EXPECT_EQ(events.back(), (Event{MSG_COMMAND, 2, BN_CLICKED}));
  }
  // A dialog that is cancelled for lack of answers also returns 0 through item 2, so this shows
  // that the scripted step did the closing.
  EXPECT_TRUE(unanswered.empty());
}

TEST_F(DialogHostTest, ProgrammaticTextChangesOfAnEditNotify) {
  // The callback runs while the dialog is open. The first "7" replaces the empty text and is the
  // one change counted below.
  ScriptDialog(900, {DialogCall([](WindowId d) {
                       SetDialogItemText(d, 10, "7");
                       SetDialogItemText(d, 10, "7");  // no change, no notification
                       SetDialogItemText(d, 20, "x");  // not an edit
                     }),
                     DialogClick(2)});
  RunModalDialog(900, TestProc, NO_WINDOW);
  EXPECT_EQ(std::count(events.begin(), events.end(), Event{MSG_COMMAND, 10, EN_CHANGE}), 1);
}

TEST_F(DialogHostTest, TabChangeAsksFirstAndCanBeRefused) {
  // Tab 2 is asked about and accepted. After the veto is switched on, tab 0 is asked about but
  // gets no TCN_SELCHANGE, and tab 9 is not even asked about.
  ScriptDialog(900, {DialogTab(40, 2), DialogCall([](WindowId) { refuse_tab_change = 1; }), DialogTab(40, 0),
                     DialogTab(40, 9), DialogClick(1)});
  RunModalDialog(900, TestProc, NO_WINDOW);
  const std::vector<Event> want = {{MSG_INIT_DIALOG, 0, 0},
                                   {MSG_NOTIFY, 40, TCN_SELCHANGING},
                                   {MSG_NOTIFY, 40, TCN_SELCHANGE},
                                   {MSG_NOTIFY, 40, TCN_SELCHANGING},
                                   {MSG_COMMAND, 1, BN_CLICKED}};
  EXPECT_EQ(events, want);
  EXPECT_EQ(Last().close.Find(40)->value, 2) << "the refused change keeps tab 2; tab 9 does not exist";
  // Two steps leave the tab unchanged, yet just one note is expected.
  EXPECT_EQ(Last().notes.size(), 1u);
}

TEST_F(DialogHostTest, ScrollArrowsAndTimersOnTheVirtualClock) {
  // With the clock starting at 0 and a period of 100, a wait of 250 covers the ticks at 100 and
  // 200; the next would be due at 300.
  ScriptDialog(900, {DialogCall([](WindowId d) { SetWindowTimer(d, 3, 100); }), DialogScroll(41, SB_LINEUP),
                     DialogWait(250), DialogClick(2)});
  RunModalDialog(900, TestProc, NO_WINDOW);
  EXPECT_EQ(std::count(events.begin(), events.end(), Event{MSG_TIMER, 3, 0}), 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), Event{MSG_VSCROLL, 41, SB_LINEUP}), 1);
  EXPECT_EQ(GetClockMs(), 250);
}

TEST_F(DialogHostTest, NestedDialogsRunTheirOwnScriptsOverTheirOwner) {
  // Scripts are kept by template number, so the click on 50 starts the 901 script while the 900
  // script still has its last step left.
  ScriptDialog(900, {DialogClick(50), DialogClick(2)});
  ScriptDialog(901, {DialogClick(20), DialogClick(1)});
  EXPECT_EQ(RunModalDialog(900, TestProc, NO_WINDOW), 0);
  EXPECT_EQ(inner_result, 1);
  ASSERT_EQ(dialog_log.size(), 2u);
  // The outer dialog is entry 0 although it ends last, so the log is ordered by opening, not by
  // closing.
  EXPECT_EQ(dialog_log[1].template_id, 901);
  EXPECT_EQ(dialog_log[1].owner, dialog_log[0].window);
  EXPECT_EQ(dialog_log[1].modal_depth, 1);
  EXPECT_EQ(dialog_log[1].close.Find(20)->value, 1);
  EXPECT_FALSE(IsWindowAlive(dialog_log[0].window));
  EXPECT_EQ(CountUnusedDialogScripts(), 0);
}

TEST_F(DialogHostTest, UnscriptedOrUnfinishedDialogsAreReportedAndCancelled) {
  EXPECT_EQ(RunModalDialog(900, TestProc, NO_WINDOW), 0);
  // This script runs out with the dialog still open, whereas the run before had no script at all.
  // Both count as unanswered, and the scripted flag tells them apart.
  ScriptDialog(900, {DialogClick(20)});
  EXPECT_EQ(RunModalDialog(900, TestProc, NO_WINDOW), 0);
  ASSERT_EQ(unanswered.size(), 2u);
  EXPECT_EQ(unanswered[0].template_id, 900);
  EXPECT_TRUE(dialog_log[0].unanswered);
  EXPECT_FALSE(dialog_log[0].scripted);
  EXPECT_TRUE(dialog_log[1].scripted);
  EXPECT_EQ(events.back(), (Event{MSG_COMMAND, 2, BN_CLICKED})) << "cancelled through the close box";
  EXPECT_EQ(CountUnansweredDialogs(), 2);
}

TEST_F(DialogHostTest, BatchJobsLogTheDialogOnStderrAndGoOnAsAfterCancel) {
  // Replaces the scripted mode chosen in SetUp, which is why CollectUnanswered must stay uncalled
  // at the end.
  UseBatchDialogAnswers();
  english_texts = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunModalDialog(900, TestProc, NO_WINDOW), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[dialog] 900 Test"), std::string::npos) << err;
  EXPECT_NE(err.find("cancelled"), std::string::npos) << err;
  EXPECT_TRUE(unanswered.empty());
}

TEST_F(DialogHostTest, TheLogKeepsTheLatestDialogsOfALongSession) {
  // The loop runs one dialog more than the limit, and that extra one triggers the trimming to
  // half: a limit of 200 would mean 201 dialogs and 100 kept records. Typing the index into item
  // 10 identifies the survivor at the back.
  for (size_t i = 0; i <= DIALOG_LOG_LIMIT; ++i) {
    ScriptDialog(900, {DialogType(10, std::to_string(i)), DialogClick(2)});
    RunModalDialog(900, TestProc, NO_WINDOW);
  }
  ASSERT_EQ(dialog_log.size(), DIALOG_LOG_LIMIT / 2);
  EXPECT_EQ(dialog_log.back().close.Find(10)->text, std::to_string(DIALOG_LOG_LIMIT));
}

TEST_F(DialogHostTest, ModelessDialogsLiveOnUntilDestroyed) {
  const WindowId d = CreateModelessDialog(900, TestProc, NO_WINDOW, 5);
  ASSERT_NE(d, NO_WINDOW);
  // Checked before any message loop has run, so creation itself must deliver MSG_INIT_DIALOG.
  EXPECT_EQ(init_param_seen, 5);
  EXPECT_EQ(DialogTemplateId(d), 900);
  // Posting just queues the click; the loop below has to run before the check shows its new value.
  PostInputMessage(d, DLG_INPUT_CLICK, 20);
  RunModalLoop(nullptr, 1);
  EXPECT_EQ(GetDialogItemValue(d, 20), 1);
  EXPECT_TRUE(IsWindowAlive(d));
  // No item click or script ends this dialog, so the test destroys it itself; afterwards its
  // handle no longer leads to a template.
  DestroyPlatformWindow(d);
  EXPECT_EQ(DialogTemplateOf(d), nullptr);
  EXPECT_TRUE(dialog_log.empty()) << "only modal dialogs are logged";
}

}  // namespace
