// The clipboard image through the Qt back end. Offscreen, Qt's own clipboard
// gives the picture back; on an X display (tests/gui/clipboard_xvfb_test.sh
// runs this under Xvfb) another program reads it as "image/png" with
// `xclip -selection clipboard -t image/png -o` while this one serves it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/raster.h"
#include "display/surface_png.h"
#include "platform/backend.h"
#include "qt/qt_backend.h"
#include "test_support.h"

extern char** environ;

namespace {

class ClipboardQtTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_EQ(StartQtBackend(nullptr, nullptr), 1);
  }
  static void TearDownTestSuite() { StopQtBackend(); }
};

// A picture with a flat block, a gradient row and odd pixels, so that any
// swap of channels or rows shows.
void MakePicture(Surface* s) {
  ASSERT_EQ(AllocateSurface(*s, 321, 123, 0x00302010), 1);
  FillRect(*s, RasterRect{100, 20, 200, 80}, 0x00C08040);
  for (int32_t x = 0; x < s->width; ++x) SetPixel(*s, x, 0, PixelRgb(x & 255, 255 - (x & 255), 7));
  SetPixel(*s, 320, 122, 0x00FF0000);
}

TEST_F(ClipboardQtTest, TheClipboardGivesThePictureBack) {
  Surface picture;
  MakePicture(&picture);
  ASSERT_EQ(SetClipboardImage(picture.pixels, picture.stride, picture.width, picture.height), 1);
  Surface got;
  const bool x11 = QGuiApplication::platformName() == QStringLiteral("xcb");
  std::printf("clipboard read back through %s\n", x11 ? "xclip" : "Qt");
  if (!x11) {
    const QImage image = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.width(), picture.width);
    ASSERT_EQ(image.height(), picture.height);
    ASSERT_EQ(AllocateSurface(got, image.width(), image.height(), 0), 1);
    for (int32_t y = 0; y < image.height(); ++y)
      for (int32_t x = 0; x < image.width(); ++x) SetPixel(got, x, y, image.pixel(x, y) & 0xFFFFFF);
  } else {
    // xclip asks this process for the selection: events are served while it runs.
    const std::string out = Path("clip.png");
    std::vector<std::string> args = {"xclip", "-selection", "clipboard", "-t", "image/png", "-o"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const std::time_t end = std::time(nullptr) + 20;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::time(nullptr) < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      usleep(5000);
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "xclip did not finish";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string bytes = ReadFileBytes(out);
    ASSERT_EQ(DecodeSurfacePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &got), 1) << bytes.size();
  }
  ASSERT_EQ(got.width, picture.width);
  ASSERT_EQ(got.height, picture.height);
  for (int32_t y = 0; y < got.height; ++y)
    for (int32_t x = 0; x < got.width; ++x)
      ASSERT_EQ(GetSurfacePixel(got, x, y) & 0xFFFFFF, GetSurfacePixel(picture, x, y)) << x << "," << y;
}

}  // namespace
