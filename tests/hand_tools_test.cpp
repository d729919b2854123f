// Node work of the hand tools: the welding disc, the grinder's level, paper,
// the grinder path and the wrap of the point log.
#include <gtest/gtest.h>

#include "common/types_nc.h"
#include "common/types_tool.h"
#include "grid_edit_fixture.h"
#include "workpiece/hand_tools.h"

namespace {

class HandToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grinder_level = GRINDER_LEVEL_UNSET;
    last_picked_cell = -1;
    for (int k = 0; k < 3; ++k) work_offset[k] = 0;
  }
  void TearDown() override {
    picked_points = PickedPoints{};
    FreeWorkGrid();
  }
};

TEST_F(HandToolsTest, WeldingBuildsADiscWithThePenAndReportsTheHighest) {
  MakeGrid(7, 7, 0.5, std::vector<float>(49, 1.0f));
  float highest = 0;
  // Width 2 at pitch 0.5: half width 2 nodes, the disc of radius 1.
  EXPECT_EQ(WorkHandToolSquare(HAND_WELDING, 3, 3, 0.25f, 2.0f, 3, nullptr, &highest), 13);
  EXPECT_EQ(highest, 1.25f);
  EXPECT_EQ(grid_heights[GridIndex(3, 3)], 1.25f);
  EXPECT_EQ(grid_heights[GridIndex(5, 3)], 1.25f);
  EXPECT_EQ(grid_heights[GridIndex(5, 5)], 1.0f);  // corner of the square, outside the disc
  EXPECT_EQ(grid_attributes[GridIndex(3, 3)], PenColourCode(3));
  // An out-of-range pen from the settings is clamped, never read past the table.
  WorkHandToolSquare(HAND_WELDING, 0, 0, 0.25f, 1.0f, 99, nullptr, &highest);
  EXPECT_EQ(grid_attributes[0], PenColourCode(7));
}

TEST_F(HandToolsTest, GrinderNeverGoesBelowItsLevel) {
  MakeGrid(5, 1, 1.0, {3.0f, 2.5f, 2.0f, 1.0f, 5.0f});
  float highest = 0;
  // The first node worked fixes the level at its new height.
  EXPECT_EQ(WorkHandToolSquare(HAND_GRINDER, 2, 0, -0.5f, 1.0f, 1, nullptr, &highest), 1);
  EXPECT_EQ(grinder_level, 1.5f);
  EXPECT_EQ(grid_heights[2], 1.5f);
  // Wide pass: nodes above the level by at most the depth take the level;
  // those below it and those too far above stay.
  WorkHandToolSquare(HAND_GRINDER, 2, 0, -0.5f, 5.0f, 1, nullptr, &highest);
  EXPECT_EQ(Heights(), (std::vector<float>{3.0f, 2.5f, 1.5f, 1.0f, 5.0f}));
  for (float h : Heights()) EXPECT_TRUE(h >= 1.0f);
  grid_heights[1] = 1.9f;
  EXPECT_EQ(GrinderSkipsNode(1, 0, 0.5f), 0);
  EXPECT_EQ(GrinderSkipsNode(3, 0, 0.5f), 1);
  EXPECT_EQ(GrinderSkipsNode(0, 0, 0.5f), 1);
  WorkHandToolSquare(HAND_GRINDER, 1, 0, -0.5f, 1.0f, 1, nullptr, &highest);
  EXPECT_EQ(grid_heights[1], 1.5f);
}

TEST_F(HandToolsTest, PaperLowersTheWholeSquare) {
  MakeGrid(3, 3, 1.0, std::vector<float>(9, 2.0f));
  float highest = 0;
  EXPECT_EQ(WorkHandToolSquare(HAND_PAPER, 1, 1, -0.25f, 2.0f, 2, nullptr, &highest), 9);
  for (float h : Heights()) EXPECT_EQ(h, 1.75f);
}

TEST_F(HandToolsTest, GrinderPathEndsExactlyAtTheCursor) {
  EXPECT_EQ(HandToolPathSteps(0, 0, 0, 0), 1);
  EXPECT_EQ(HandToolPathSteps(0, 0, 3, 4), 5);
  std::vector<std::pair<int, int>> nodes;
  for (int k = 1; k <= 5; ++k) {
    int32_t i, j;
    HandToolPathNode(0, 0, 3, 4, k, 5, &i, &j);
    nodes.push_back({i, j});
  }
  EXPECT_EQ(nodes, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {1, 2}, {2, 3}, {3, 4}}));
}

TEST_F(HandToolsTest, TheTenThousandAndFirstPointRestartsAtZero) {
  MakeGrid(3, 3, 1.0, std::vector<float>(9, 2.0f), 0.0, 1, 10.0, 20.0);
  std::vector<float> points(3 * MAX_PICKED_POINTS);
  std::vector<uint8_t> flags(MAX_PICKED_POINTS);
  picked_points.points = reinterpret_cast<float (*)[3]>(points.data());
  picked_points.flags = flags.data();
  work_offset[0] = 1.0;
  EXPECT_EQ(LogHandToolPoint(HAND_WELDING, 1, 2, 0.5f), 0);
  EXPECT_EQ(picked_points.points[0][0], 10.0f);
  EXPECT_EQ(picked_points.points[0][1], 22.0f);
  EXPECT_EQ(picked_points.points[0][2], 2.5f);
  CommitHandToolPoint(1, 2);
  EXPECT_EQ(last_picked_cell, GridIndex(1, 2));
  picked_points.count = MAX_PICKED_POINTS;
  EXPECT_EQ(LogHandToolPoint(HAND_PAPER, 0, 0, -0.1f), 0);
  EXPECT_EQ(last_picked_cell, -1);
  EXPECT_EQ(picked_points.flags[0], 1);
  CommitHandToolPoint(0, 0);
  EXPECT_EQ(picked_points.count, 1);
  // The grinder with its level set logs the level.
  grinder_level = 1.25f;
  EXPECT_EQ(LogHandToolPoint(HAND_GRINDER, 0, 0, -1.0f), 1);
  EXPECT_EQ(picked_points.points[1][2], 1.25f);
}

}  // namespace
