// The status panel's golden images with real glyphs: the Qt back end's text
// (the program's 13-pixel CJK font, offscreen platform) on the headless
// back end otherwise, both languages.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/backend.h"
#include "qt/qt_backend.h"
#include "qt/qt_text.h"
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

// A text on a uniform background is drawn once and copied afterwards: the
// copy must give the pixels that drawing it there gives.
TEST_F(StatusPanelQtTest, ACopiedTextHasThePixelsOfADrawnOne) {
  constexpr uint32_t kFace = 0xD4D0C8, kOdd = 0x123456;
  for (const char* text : {"   -1234.567", "制御点座標値", "*PLANE*"}) {
    SCOPED_TRACE(Cp932ToUtf8(text));
    ForgetQtTextCaches();
    Surface warm, copied, drawn;
    ASSERT_EQ(AllocateSurface(warm, 160, 40, kFace), 1);
    ASSERT_EQ(AllocateSurface(copied, 160, 40, kFace), 1);
    ASSERT_EQ(AllocateSurface(drawn, 160, 40, kFace), 1);
    DrawSurfaceText(warm, 20, 12, text, 0x000000, 0, 0);  // its picture is kept
    DrawSurfaceText(copied, 11, 7, text, 0x000000, 0, 0);  // and copied here
    // One pixel of another colour in the corner of the margin, which no
    // glyph reaches, makes this one drawn straight into the surface.
    SetPixel(drawn, 7, 3, kOdd);
    DrawSurfaceText(drawn, 11, 7, text, 0x000000, 0, 0);
    int64_t differing = 0, inked = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 160; ++x) {
        if (x == 7 && y == 3) continue;
        differing += GetSurfacePixel(copied, x, y) != GetSurfacePixel(drawn, x, y);
        inked += GetSurfacePixel(drawn, x, y) != kFace;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 20);
  }
}

}  // namespace
