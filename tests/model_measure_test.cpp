// Measuring the picked node against the basic model in memory.
#include <gtest/gtest.h>

#include <vector>

#include "common/types_view.h"
#include "grid_edit_fixture.h"
#include "workpiece/model_measure.h"
#include "workpiece/models.h"

namespace {

TEST(ModelMeasure, CodesTinyDifferenceWindowSearchAndSign) {
  float diff = 1, dist = 1;
  double mp[3], np[3];
  MakeGrid(5, 1, 1.0, {0, 0, 3, 0, 0});
  ASSERT_EQ(AllocBasicModelHeights(), 1);
  const std::vector<float> model{0, 0, 0, 3, BASIC_MODEL_NO_SURFACE};
  std::copy(model.begin(), model.end(), basic_model_heights);
  view_state.picked_cell[0] = -1;
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 1);
  EXPECT_EQ(diff, 0);
  view_state.picked_cell[0] = 4;
  view_state.picked_cell[1] = 0;
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 2);
  view_state.picked_cell[0] = 2;
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 0);
  EXPECT_FLOAT_EQ(diff, 3.0f);
  EXPECT_FLOAT_EQ(dist, 1.0f);  // node 3's model reaches the work height one pitch away
  EXPECT_DOUBLE_EQ(np[0], 3.0);
  EXPECT_DOUBLE_EQ(np[2], 3.0);
  grid_heights[2] = 0.0000005f;
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 0);
  EXPECT_EQ(diff, 0);
  EXPECT_EQ(dist, 0);
  grid_heights[2] = -2.5f;
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 0);
  EXPECT_FLOAT_EQ(diff, -2.5f);
  EXPECT_LT(dist, 0.0f);
  EXPECT_GE(dist, -2.5f);
  FreeBasicModelHeights();
  view_state.picked_cell[0] = -1;
}

}  // namespace
