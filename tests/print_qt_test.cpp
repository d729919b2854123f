// Printing through Qt (offscreen platform) into Qt's PDF output: three
// copies come out as three landscape pages with the picture at the top left
// of the printable area at its on-screen size, the document is named, and
// the next print dialog starts from the choices of the last one. The pages
// are read back with pdftoppm and pdfinfo (poppler-utils).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/raster.h"
#include "display/surface_png.h"
#include "platform/backend.h"
#include "qt/qt_backend.h"
#include "test_support.h"

extern char** environ;

namespace {

// Runs a program with its arguments (no shell); its standard output into
// `out` when given. Returns the exit status, or -1.
int RunTool(const std::vector<std::string>& args, const std::string& out = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int HaveTool(const char* name) { return RunTool({"which", name}, "/dev/null") == 0; }

class PrintQtTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_EQ(StartQtBackend(nullptr, nullptr), 1);
  }
  static void TearDownTestSuite() { StopQtBackend(); }
};

constexpr uint32_t kLeft = 0x00302010, kRight = 0x00C08040;

TEST_F(PrintQtTest, ThreeCopiesAreThreeLandscapePagesWithThePictureAtScreenSize) {
  if (!HaveTool("pdftoppm") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  EXPECT_EQ(ScreenDpi(), 96);
  // A 1000 x 600 picture of two flat halves.
  Surface picture;
  ASSERT_EQ(AllocateSurface(picture, 1000, 600, kLeft), 1);
  FillRect(picture, RasterRect{500, 0, 1000, 600}, kRight);
  const std::string pdf = Path("view.pdf");
  PrintDialogState first, second;
  ScriptPrintDialog([&](const PrintDialogState& d) {
    first = d;
    PrintDialogAnswer a;
    a.accept = 1;
    a.copies = 3;
    a.output_file = pdf;
    return a;
  });
  ScriptPrintDialog([&](const PrintDialogState& d) {
    second = d;
    return PrintDialogAnswer{};
  });
  ASSERT_EQ(PrintPicture(NO_WINDOW, "KIRUTA2000", picture.pixels, picture.stride, 1000, 600), PRINT_DONE);
  EXPECT_EQ(PrintPicture(NO_WINDOW, "KIRUTA2000", picture.pixels, picture.stride, 1000, 600), PRINT_CANCELLED);
  EXPECT_EQ(first.first, 1);
  EXPECT_EQ(first.landscape, 1);
  EXPECT_EQ(second.first, 0);
  EXPECT_EQ(second.landscape, 1);
  EXPECT_EQ(second.copies, 3);
  EXPECT_EQ(second.output_file, pdf);
  EXPECT_EQ(CountUnusedPrintScripts(), 0);

  ASSERT_EQ(RunTool({"pdfinfo", pdf}, Path("info.txt")), 0);
  const std::string info = ReadFileBytes(Path("info.txt"));
  EXPECT_NE(info.find("KIRUTA2000"), std::string::npos) << info;
  ASSERT_EQ(RunTool({"pdftoppm", "-r", "96", "-png", pdf, Path("page")}), 0);
  std::vector<std::string> pages;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    if (e.path().filename().string().rfind("page", 0) == 0) pages.push_back(e.path().string());
  ASSERT_EQ(pages.size(), 3u);
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    const std::string bytes = ReadFileBytes(page);
    Surface s;
    ASSERT_EQ(DecodeSurfacePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &s), 1);
    EXPECT_GT(s.width, s.height);
    // The picture: everything that is not the white page.
    int32_t left = s.width, top = s.height, right = -1, bottom = -1;
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        if ((GetSurfacePixel(s, x, y) & 0xFFFFFF) != 0xFFFFFF) {
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, left);
    EXPECT_NEAR(right - left + 1, 1000, 1);
    EXPECT_NEAR(bottom - top + 1, 600, 1);
    // Top left of the printable area: within the page's margin, nearer the
    // top left corner than any other.
    EXPECT_LT(left, s.width - 1 - right);
    EXPECT_LT(top, s.height - 1 - bottom);
    EXPECT_LE(left, 96);
    EXPECT_LE(top, 96);
    // Flat colours come out exact.
    EXPECT_EQ(GetSurfacePixel(s, left + 250, top + 300) & 0xFFFFFF, kLeft);
    EXPECT_EQ(GetSurfacePixel(s, left + 750, top + 300) & 0xFFFFFF, kRight);
  }
}

}  // namespace
