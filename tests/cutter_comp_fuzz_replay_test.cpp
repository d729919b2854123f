// Replays the inputs the compensation fuzz target once failed on (kept in
// tests/data/nc_comp/fuzz/) through the same driver, with PRE READ off and
// on: the two machine paths must agree and every run must end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/nc_comp_fuzz_driver.h"
#include "test_support.h"

namespace {

// The kept inputs include raw-text ones: the driver reads them as text.
const int kRawText = setenv("NC_COMP_FUZZ_RAW", "1", 1);

TEST(CutterCompFuzzReplayTest, KeptInputsAgreeWithAndWithoutPreRead) {
  ASSERT_EQ(kRawText, 0);
  const std::filesystem::path dir = TestDataPath("nc_comp/fuzz");
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string bytes = ReadFileBytes(entry.path().string());
    std::string program;
    const std::string difference = nc_comp_fuzz::ExerciseBothWays(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &program);
    EXPECT_EQ(difference, "") << entry.path() << "\n" << program;
    ++replayed;
  }
  EXPECT_GE(replayed, 1);
}

// The program one kept input builds, by hand: G42 from (-60,-60,10) to the
// origin, a Z-only block (Z0), then G40 without a plane move under ONLY G40
// RESET. The start element ends at its offset end: the direction (1,1)/sqrt2
// offset right by 5, (3.53553,-3.53553); the Z move goes down there; the
// cancel element runs to the programmed end (0,0,0).
TEST(CutterCompFuzzReplayTest, ResetCancelAfterAZOnlyBlockEndsAtTheProgrammedPoint) {
  const std::string bytes = ReadFileBytes(TestDataPath("nc_comp/fuzz/reset_cancel_after_held_z_start.bin"));
  const nc_comp_fuzz::Program p =
      nc_comp_fuzz::BuildProgram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(p.text, "G42 D1 G01 X0 Y0 F500\nZ\nG40 G01 X0 Y0\n");
  ASSERT_EQ(p.only_g40, 2);
  const double h = 5 / std::sqrt(2.0);
  const double want[3][3] = {{h, -h, 10}, {h, -h, 0}, {0, 0, 0}};
  for (int pre_read : {0, 1}) {
    WriteFileBytes(nc_comp_fuzz::ScratchPath(), p.text);
    const nc_comp_fuzz::RunResult r = nc_comp_fuzz::RunProgram(p, pre_read);
    EXPECT_TRUE(r.ended);
    ASSERT_EQ(r.motions.size(), 3u) << "PRE READ " << pre_read;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.motions[i].end[k], want[i][k], 1e-5) << pre_read << " " << i << " " << k;
  }
}

}  // namespace
