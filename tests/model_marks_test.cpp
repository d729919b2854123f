// Deviation marks against the basic model and mark spreading.
#include <gtest/gtest.h>

#include <vector>

#include "grid_edit_fixture.h"
#include "workpiece/model_marks.h"
#include "workpiece/models.h"

namespace {

// Checks how nodes that stray from the basic model get a mark in their attribute byte, and how
// marks spread to neighbours. The fixture resets the global difference settings before each test,
// so a test may change them freely. A test builds a grid, copies a model of the same node count
// over it, runs the marking and compares flags and attribute bytes.
class ModelMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.difference_use_pen = 1;
    settings.difference_pen = 3;
    settings.difference_side = 1;
    settings.difference_margin = 0.05;
    settings.difference_normal = 0;
    settings.difference_recolour = 1;
  }
  void TearDown() override { FreeBasicModelHeights(); }
  void Model(const std::vector<float>& m) {
    ASSERT_EQ(AllocBasicModelHeights(), 1);
    std::copy(m.begin(), m.end(), basic_model_heights);
  }
};

TEST_F(ModelMarks, SetAndClearKeepOtherBits) {
  deviation_colour_code = 0x06;
  deviation_compare_value = 3;
  // All bits start set, so the result shows which ones the mark replaces: 0xFF becomes 0xB7,
  // losing 0x48 and keeping the rest.
  uint8_t b = 0xFF;
  SetCellMark(&b);
  EXPECT_EQ(b, 0xB7);
  uint8_t other = 0x04;  // pen 2
  ClearCellMark(&other);
  EXPECT_EQ(other, 0x04);
  uint8_t mine = 0x86;
  ClearCellMark(&mine);
  EXPECT_EQ(mine, 0x80);
  settings.difference_use_pen = 0;
  uint8_t p = 0x04;
  SetCellMark(&p);
  EXPECT_EQ(p, 0x05);
  ClearCellMark(&p);
  EXPECT_EQ(p, 0x04);
}

TEST_F(ModelMarks, ZDeviationPlusMinusRecolourAndPenOutOfRange) {
  MakeGrid(4, 1, 1.0, {5, 5, 5, 5});
  Model({4.9f, 5.0f, 5.1f, BASIC_MODEL_NO_SURFACE});
  grid_attributes[1] = 0x06;  // pen 3 already there
  // Filled with 7 so that a node left unwritten would show up.
  std::vector<int32_t> flags(4, 7);
  EXPECT_EQ(MarkModelDeviation(flags.data()), 0);
  EXPECT_EQ(flags, (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0x06, 0x00, 0x00, 0x00}));
  // Side -1 looks for work below the model: 5.1 - 0.05 = 5.05 is above 5, so only node 2 is
  // flagged. Without recolouring, node 0 keeps its earlier pen.
  settings.difference_side = -1;
  settings.difference_recolour = 0;
  settings.difference_pen = 12;  // becomes pen 1
  EXPECT_EQ(MarkModelDeviation(flags.data()), 0);
  EXPECT_EQ(flags, (std::vector<int32_t>{0, 0, 1, 0}));
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0x06, 0x00, 0x02, 0x00}));
}

TEST_F(ModelMarks, NormalDirectionUsesTheOffsetModel) {
  MakeGrid(5, 5, 1.0, std::vector<float>(25, 5.0f));
  Model(std::vector<float>(25, 4.9f));
  settings.difference_normal = 1;
  settings.difference_margin = 0.05;
  std::vector<int32_t> flags(25);
  EXPECT_EQ(MarkModelDeviation(flags.data()), 0);
  EXPECT_EQ(flags[12], 1);  // 4.95 below 5
  settings.difference_margin = 0.2;
  EXPECT_EQ(MarkModelDeviation(flags.data()), 0);
  EXPECT_EQ(flags[12], 0);  // 5.1 above 5
}

TEST_F(ModelMarks, SpreadWindowCutOffAndNoNewSources) {
  MakeGrid(7, 1, 1.0, {0, 0, 0, 0, 0, 0, 3});
  grid_attributes[3] = 0x04;  // pen 2
  SpreadColourMarks(2, 0.5);  // below the pitch: still one cell each way, but reach 0.5
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0}));
  // Nodes 2 and 4 take the pen but do not pass it on within the same call.
  SpreadColourMarks(2, 1.0);
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0, 0, 4, 4, 4, 0, 0}));
  std::vector<int32_t> flags{0, 0, 0, 0, 1, 0, 0};
  SpreadDeviationMarks(SPREAD_PAINT_MARK, 2.5, flags.data());  // node 6 is 3 mm higher: cut off
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0, 0, 5, 5, 5, 1, 0}));
}

}  // namespace
