// Deviation marks against the basic model and the spreading of pen and
// paint marks to their neighbourhood. Works on the attribute layer only; the
// caller redraws.
#pragma once

#include <cstdint>

extern uint8_t deviation_colour_code;    // colour code of the marking pen
extern int32_t deviation_compare_value;  // marking pen number (+24 above 7)

// Pen number 99 stands for the paint mark (bit 0).
constexpr int32_t SPREAD_PAINT_MARK = 99;

void SetCellMark(uint8_t* attribute);
void ClearCellMark(uint8_t* attribute);
// Marks the nodes where work and basic model differ by more than
// settings.difference_margin (in Z or, with difference_normal, along the
// surface normal) and sets their flags (grid_cells int32) to 1. Result 0, or
// 1 when there is no basic model or the offset copy could not be made.
int32_t MarkModelDeviation(int32_t* flags);
// Spreads marks of `pen` (1..7, or 99) over radius (mm), 3D distance.
void SpreadColourMarks(int32_t pen, double radius);
void SpreadDeviationMarks(int32_t pen, double radius, const int32_t* flags);
