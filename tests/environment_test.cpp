// The environment description: os-release and meminfo readers over fixtures,
// with missing keys and files.
#include <gtest/gtest.h>

#include "app/environment.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/dialog_host.h"
#include "platform/message_core.h"
#include "workpiece/work_grid.h"
#include "common/text.h"
#include "test_support.h"

namespace {

// The first tests feed fixture files to the readers and check what they return for present,
// missing and partial data. The dialog tests then open the version dialog by its menu command and
// drive it with a script on a virtual clock, so its timer runs without real waiting.
// InstallEnvironmentHooks must run before the start-up description or the dialog is used, and both
// share the global os_text.
TEST(EnvironmentTest, OsReleaseNameWithAndWithoutTheKey) {
  EXPECT_EQ(ReadOsReleasePrettyName(TestDataPath("environment/os-release")), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(ReadOsReleasePrettyName(TestDataPath("environment/os-release-without-pretty")), "");
  EXPECT_EQ(ReadOsReleasePrettyName(TestDataPath("environment/missing")), "");
  // What follows the opening bracket depends on the machine running the test, so only the
  // beginning is compared.
  std::string text = ComposeOsText(TestDataPath("environment/os-release"));
  EXPECT_EQ(text.rfind("Debian GNU/Linux 12 (bookworm) (", 0), 0u) << text;
  // Without a name the kernel describes itself.
  std::string kernel = ComposeOsText(TestDataPath("environment/missing"));
  EXPECT_FALSE(kernel.empty());
  EXPECT_EQ(kernel.find("Debian"), std::string::npos);
}

TEST(EnvironmentTest, MeminfoValuesInKb) {
  const std::string info = TestDataPath("environment/meminfo");
  EXPECT_EQ(ReadMeminfoKb(info, "MemTotal"), 24576000);
  EXPECT_EQ(ReadMeminfoKb(info, "MemAvailable"), 20000000);
  EXPECT_EQ(ReadMeminfoKb(info, "Mem"), -1);  // a prefix is no key
  // The single reader marks an absent key with -1, while GetMemoryStatusKbFrom turns absent keys
  // into 0.
  EXPECT_EQ(ReadMeminfoKb(info, "SwapTotal"), -1);
  double v[6];
  GetMemoryStatusKbFrom(info, TestDataPath("environment/status"), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  EXPECT_EQ(v[0], 24576000.0);
  EXPECT_EQ(v[1], 20000000.0);
  EXPECT_EQ(v[2], 12288000.0);
  EXPECT_EQ(v[3], 10000000.0);
  EXPECT_GT(v[4], 0.0);
  // Only the difference of the last two figures is fixed here; with the short fixture and no
  // status file it drops to 0.
  EXPECT_EQ(v[4] - v[5], 150000.0);
  // Missing keys read as 0.
  GetMemoryStatusKbFrom(TestDataPath("environment/meminfo-short"), TestDataPath("environment/missing"), &v[0], &v[1],
                        &v[2], &v[3], &v[4], &v[5]);
  EXPECT_EQ(v[0], 1000.0);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_EQ(v[2], 0.0);
  EXPECT_EQ(v[3], 0.0);
  EXPECT_EQ(v[4], v[5]);
}

TEST(EnvironmentTest, StartUpDescribesThisMachineWithoutWindowsCodes) {
  InstallEnvironmentHooks();
  // A value other than 0 beforehand, so the 0 below proves that the hook wrote it.
  os_code = 7;
  main_window_hooks.describe_os();
  EXPECT_EQ(os_code, 0);
  EXPECT_EQ(os_build, 0);
  EXPECT_EQ(os_wow64, 0);
  EXPECT_FALSE(os_text.empty());
}

}  // namespace

namespace {

// Dialog 103 headless: the fields at opening, the refresh every second on
// the virtual clock, and OK ending the timer with the dialog.
class VersionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVirtualClock(0);
    ResetMessageCore();
    ResetDialogAnswers();
    // A dialog without a script fails the test with its template number.
    UseScriptedDialogAnswers([](const DialogRecord& d) { ADD_FAILURE() << "unscripted dialog " << d.template_id; });
    InstallEnvironmentHooks();
    english_texts = 1;
    // Set by hand, so the OS line in the dialog does not depend on the machine.
    os_text = "Test Linux (x86_64)";
  }
  void TearDown() override {
    ResetDialogAnswers();
    UseSteadyClock();
    ResetMessageCore();
  }
};

std::string ItemText(const DialogSnapshot& s, int32_t id) {
  for (const DialogItemState& i : s.items)
    if (i.id == id) return i.text;
  return "<none>";
}

TEST_F(VersionDialogTest, FieldsRefreshEverySecondUntilOk) {
  // With no grid allocated, item 1279 reads "undefined ".
  FreeWorkGrid();
  int refreshes_seen = 0;
  std::string first_windows;
  // The window is created at time 0. At 999 ms the old text must still stand, and 2 ms later, at
  // 1001 ms, the one-second tick has passed and the text must differ. Each check that holds adds
  // one, which makes the 2 expected below.
  ScriptDialog(103, {DialogCall([&](WindowId d) {
                       first_windows = GetDialogItemText(d, 1278);
                       // A window made while the dialog is open shows at the next tick.
                       CreatePlatformWindow(WINDOW_OTHER, nullptr, NO_WINDOW);
                     }),
                     DialogWait(999), DialogCall([&](WindowId d) {
                       if (GetDialogItemText(d, 1278) == first_windows) ++refreshes_seen;
                     }),
                     DialogWait(2), DialogCall([&](WindowId d) {
                       if (GetDialogItemText(d, 1278) != first_windows) ++refreshes_seen;
                     }),
                     DialogClick(1)});
  EXPECT_EQ(HandleMainCommand(NO_WINDOW, 104, 0), 1);
  EXPECT_EQ(refreshes_seen, 2);
  ASSERT_FALSE(dialog_log.empty());
  // The open member is the snapshot taken at opening, so the later refresh does not affect these
  // texts.
  const DialogRecord& r = dialog_log.back();
  EXPECT_EQ(r.open.title, "Version/Environment");
  EXPECT_EQ(ItemText(r.open, 1088), "KIRUTA2000");
  EXPECT_EQ(ItemText(r.open, 1089), "OS: Test Linux (x86_64)");
  EXPECT_EQ(ItemText(r.open, 1279), "undefined ");
  EXPECT_NE(ItemText(r.open, 1274).find(','), std::string::npos);  // thousands separated
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.open.topmost, 1);
  // A step left over would mean the dialog closed before its script had finished.
  EXPECT_EQ(CountUnusedDialogScripts(), 0);
}

// Fractions are cut off, not rounded, so 999.9 gives "999", and a negative figure shows as "0".
TEST(VersionDialogFormatTest, KbFiguresAreWholeAndSeparated) {
  EXPECT_EQ(FormatKb(24576000.0), "24,576,000");
  EXPECT_EQ(FormatKb(999.9), "999");
  EXPECT_EQ(FormatKb(0.0), "0");
  EXPECT_EQ(FormatKb(-5.0), "0");
}

}  // namespace
