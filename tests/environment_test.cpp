// The environment description: os-release and meminfo readers over fixtures,
// with missing keys and files.
#include <gtest/gtest.h>

#include "app/environment.h"
#include "app/main_window.h"
#include "test_support.h"

namespace {

TEST(EnvironmentTest, OsReleaseNameWithAndWithoutTheKey) {
  EXPECT_EQ(ReadOsReleasePrettyName(TestDataPath("environment/os-release")), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(ReadOsReleasePrettyName(TestDataPath("environment/os-release-without-pretty")), "");
  EXPECT_EQ(ReadOsReleasePrettyName(TestDataPath("environment/missing")), "");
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
  EXPECT_EQ(ReadMeminfoKb(info, "SwapTotal"), -1);
  double v[6];
  GetMemoryStatusKbFrom(info, TestDataPath("environment/status"), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  EXPECT_EQ(v[0], 24576000.0);
  EXPECT_EQ(v[1], 20000000.0);
  EXPECT_EQ(v[2], 12288000.0);
  EXPECT_EQ(v[3], 10000000.0);
  EXPECT_GT(v[4], 0.0);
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
  os_code = 7;
  main_window_hooks.describe_os();
  EXPECT_EQ(os_code, 0);
  EXPECT_EQ(os_build, 0);
  EXPECT_EQ(os_wow64, 0);
  EXPECT_FALSE(os_text.empty());
}

}  // namespace
