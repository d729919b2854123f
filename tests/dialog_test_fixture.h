// A fixture for dialogs answered by scripts: the headless back end on the
// virtual clock, the hooks wired, fresh settings and a main window; a dialog
// or message box nobody scripted fails the test, and so does a script left
// unused.
#pragma once

#include <gtest/gtest.h>

#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dialog_host.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "test_support.h"

inline void FailOnUnscriptedBox(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unexpected message box: " << Cp932ToUtf8(box.text) << " / " << Cp932ToUtf8(box.caption);
}
inline void FailOnUnscriptedDialog(const DialogRecord& d) {
  ADD_FAILURE() << "dialog " << d.template_id << " (" << Cp932ToUtf8(d.open.title) << ") was not answered";
}

class ScriptedDialogTest : public TempDirTest {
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
    TempDirTest::TearDown();
  }
  const DialogRecord& Last() { return dialog_log.back(); }
  WindowId window_ = NO_WINDOW;
};
