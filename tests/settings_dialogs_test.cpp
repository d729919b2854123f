// The settings dialogs driven by scripts through their opening commands:
// what each shows, what OK stores and Cancel leaves alone, the refusals
// (pitch, expand rate), the offset and work-coordinate tables with their
// controller write-back, the optimisation dialog's exclusive "No" choices,
// and the titles and labels in both languages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "display/colour_dialogs.h"
#include "display/gdi_objects.h"
#include "nc/controller_file.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dialog_host.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "resources/dialog_templates.h"
#include "test_support.h"

namespace {

void FailOnUnscriptedBox(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unexpected message box: " << Cp932ToUtf8(box.text) << " / " << Cp932ToUtf8(box.caption);
}
void FailOnUnscriptedDialog(const DialogRecord& d) {
  ADD_FAILURE() << "dialog " << d.template_id << " (" << Cp932ToUtf8(d.open.title) << ") was not answered";
}

class SettingsDialogsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageCore();
    UseVirtualClock(0);
    InstallBackend(nullptr);
    ResetDialogAnswers();
    UseScriptedDialogAnswers(FailOnUnscriptedDialog);
    UseScriptedMessageAnswers(FailOnUnscriptedBox);
    ResetSettings();
    controller_definition = ControllerDefinition();
    main_window_hooks = MainWindowHooks();
    run_hooks = RunHooks();
    WireApplicationHooks();
    english_texts = 0;
    window_ = CreatePlatformWindow(WINDOW_MAIN, nullptr, NO_WINDOW);
  }
  void TearDown() override {
    EXPECT_EQ(CountUnusedDialogScripts(), 0);
    EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
    main_window_hooks = MainWindowHooks();
    run_hooks = RunHooks();
    ResetDialogAnswers();
    ResetMessageAnswers();
    ResetMessageCore();
    UseSteadyClock();
    english_texts = 0;
    modify_ctl_file = 1;
    TempDirTest::TearDown();
  }
  int64_t Command(int32_t id) {
    int64_t result = -5;
    EXPECT_EQ(HandleSettingsDialogCommand(window_, id, 0, &result), 1) << id;
    return result;
  }
  const DialogRecord& Last() { return dialog_log.back(); }
  std::string Text(int32_t item) { return Last().close.Find(item) ? Last().close.Find(item)->text : "<none>"; }
  WindowId window_ = NO_WINDOW;
};

// ---- 162 ----------------------------------------------------------------------------------

TEST_F(SettingsDialogsTest, ExpandRateStoresAPositiveRateAndRefusesOthers) {
  struct Case {
    const char* typed;
    int refused;
    double stored;
  };
  for (const Case& c : {Case{"2.5", 0, 2.5}, Case{"0", 1, 5.0}, Case{"-1", 1, 5.0}, Case{"abc", 1, 5.0}}) {
    settings.expand_rate = 5.0;
    std::vector<DialogStep> steps = {DialogType(164, c.typed), DialogClick(1)};
    if (c.refused) {
      // The refusal names the field and keeps the dialog open; Cancel then.
      ScriptMessageAnswer(ANSWER_OK, "Expand Rate", "Warning");
      steps.push_back(DialogCall([](WindowId d) { EXPECT_TRUE(IsWindowAlive(d)); }));
      steps.push_back(DialogClick(2));
    }
    english_texts = 1;
    ScriptDialog(EXPAND_RATE_DIALOG, steps);
    EXPECT_EQ(Command(32812), c.refused ? 0 : 1) << c.typed;
    EXPECT_EQ(settings.expand_rate, c.stored) << c.typed;
    EXPECT_EQ(Last().open.Find(164)->text, "5.00");
  }
}

}  // namespace
