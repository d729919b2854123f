// The state before a grid edit: the undo snapshot the caller took, or a
// temporary copy of the current heights and attributes when the grid keeps
// no undo layer ("DATA_LEVEL" 3 or 4).
#pragma once

#include <cstdint>

struct EditSource {
  const float* heights = nullptr;
  const uint8_t* attributes = nullptr;
  float* own_heights = nullptr;
  uint8_t* own_attributes = nullptr;
};

// 1, or 0 when the temporary copy cannot be had (the grid is then untouched).
int32_t OpenEditSource(EditSource* s);
void CloseEditSource(EditSource* s);

// Attribute byte and line number of node `at` cleared.
void ClearNodeMarks(int64_t at);
// The highest current height, at least `start`.
double HighestHeight(double start);
// A lowered surface may reach below the floor: stock_bottom_z and Z0 follow
// the lowest height below them (nodes without surface left out).
void LowerFloorToHeights();
