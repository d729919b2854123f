// The status panel's golden images with real glyphs: the Qt back end's text
// (the program's 13-pixel CJK font, offscreen platform) on the headless
// back end otherwise, both languages.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/backend.h"
#include "qt/qt_backend.h"
#include "status_panel_scenes.h"

namespace {

// The headless table with the Qt back end's text.
PlatformBackend qt_text_backend;

class StatusPanelQtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_EQ(StartQtBackend(nullptr, nullptr), 1);
    const PlatformBackend* qt = CurrentBackend();
    qt_text_backend = headless_backend;
    qt_text_backend.name = "headless with Qt text";
    qt_text_backend.draw_text = qt->draw_text;
    qt_text_backend.measure_text = qt->measure_text;
    InstallBackend(&qt_text_backend);
  }
  static void TearDownTestSuite() { StopQtBackend(); }
  void SetUp() override { window_ = panel_world::Start(); }
  void TearDown() override { panel_world::Stop(); }
  WindowId window_ = NO_WINDOW;
};

TEST_F(StatusPanelQtTest, GoldenImagesWithRealGlyphs) {
  for (const panel_world::Scene& scene : panel_world::Scenes())
    for (int english : {1, 0}) {
      SCOPED_TRACE(testing::Message() << scene.name << (english ? " en" : " ja"));
      panel_world::CheckSceneGolden(window_, scene, english, "qt");
    }
}

TEST_F(StatusPanelQtTest, ASubprogramNameWidensTheStatusLabel) {
  panel_world::ScenePaused();
  DrawControlPanel(window_);
  // The label reaches to 150 plus the name's width in the real font.
  int32_t w = 0, h = 0;
  MeasureSurfaceText("O1234-FINISHING-PASS", &w, &h);
  ASSERT_GT(150 + w, STATUS_LABEL_RIGHT_DEFAULT);
  EXPECT_EQ(ShownPanelCell(PANEL_STATUS_LABEL).rect.right, 150 + w);
  EXPECT_EQ(ShownPanelCell(PANEL_STATUS_TEXT).rect.left, 150 + w);
}

}  // namespace
