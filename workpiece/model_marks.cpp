// Deviation marks against the basic model and mark spreading.
#include "workpiece/model_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "workpiece/models.h"
#include "workpiece/offset.h"

// Compares the work heights with the basic model node by node, marks deviating nodes in the
// attribute bytes, and spreads marks over a radius. MarkModelDeviation sets the pen code and
// compare value before its loop, because SetCellMark and ClearCellMark read them from these
// globals. Both spreading functions first reduce their input to an array of source flags and leave
// the distance test to SpreadFrom.
uint8_t deviation_colour_code = 2;
int32_t deviation_compare_value = 1;

namespace {

// Pens outside 1..7 ("-XD" accepts two digits) become pen 1, as in the
// settings reader, so the colour table is never read past its end.
int32_t DeviationPen() {
  const int32_t pen = settings.difference_pen;
  return pen >= 1 && pen <= 7 ? pen : 1;
}

// Pen colour bits (1 to 3) of a byte, as a pen number.
int32_t PenOfByte(uint8_t b) { return (b & 0x0E) >> 1; }

void SpreadFrom(int32_t pen, double radius, const std::vector<uint8_t>& sources) {
  if (!grid_heights || !grid_attributes || !(grid_pitch > 0)) return;
  const double p = grid_pitch;
  // Half-width of the search window in cells, at least 1; radius 0.5 at pitch 0.2 gives 2.
  const int32_t n = std::max<int32_t>(1, static_cast<int32_t>(radius / p));
  const double reach = radius * radius;
  const uint8_t code = pen == SPREAD_PAINT_MARK ? 0 : PenColourCode(pen);
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      if (!sources[i + static_cast<size_t>(j) * grid_nx]) continue;
      const double h = grid_heights[i + static_cast<size_t>(j) * grid_nx];
      for (int32_t l = std::max(0, j - n); l <= std::min(grid_last_j, j + n); ++l)
        for (int32_t k = std::max(0, i - n); k <= std::min(grid_last_i, i + n); ++k) {
          const double d2 = (double(k - i) * (k - i) + double(l - j) * (l - j)) * p * p;
          if (d2 > reach) continue;
          const size_t at = k + static_cast<size_t>(l) * grid_nx;
          const double dz = grid_heights[at] - h;
          // Height counts towards the distance: with radius 1, a node 0.8 away and 0.7 higher
          // gives 0.64 + 0.49 = 1.13 and stays unmarked.
          if (d2 + dz * dz > reach) continue;
          if (pen == SPREAD_PAINT_MARK)
            grid_attributes[at] |= 0x01;
          else
            grid_attributes[at] = static_cast<uint8_t>((grid_attributes[at] & ~0x0E) | code);
        }
    }
}

}  // namespace

void SetCellMark(uint8_t* attribute) {
  // Bits 1 to 3 and bit 6 are cleared first, because or-ing alone would mix the old pen with the
  // new one.
  if (settings.difference_use_pen)
    *attribute = static_cast<uint8_t>((*attribute & 0xB1) | deviation_colour_code);
  else
    *attribute |= 0x01;
  surface_state = 2;
  work_state = WORK_SURFACE;
}

void ClearCellMark(uint8_t* attribute) {
  if (settings.difference_use_pen) {
    // Clears only the marking pen's own colour, so other pens survive. A byte with bit 6 set
    // yields at least 32 here and cannot match a pen of 1 to 7.
    if (((*attribute & 0x4E) >> 1) == deviation_compare_value) *attribute &= 0xB1;
  } else {
    *attribute &= static_cast<uint8_t>(~0x01);
  }
}

int32_t MarkModelDeviation(int32_t* flags) {
  if (!BasicModelHeld() || !grid_heights || !flags) return 1;
  std::memset(flags, 0, sizeof(int32_t) * static_cast<size_t>(grid_cells));
  const int32_t pen = DeviationPen();
  deviation_compare_value = pen > 7 ? pen + 24 : pen;
  deviation_colour_code = PenColourCode(pen);
  const double margin = settings.difference_margin;
  const bool plus = settings.difference_side >= 0;
  std::vector<float> offset_model;
  const float* model = basic_model_heights;
  // Shifting a copy of the model by the margin along its normal leaves a plain comparison for the
  // loop and keeps basic_model_heights unchanged.
  if (settings.difference_normal) {
    offset_model.assign(basic_model_heights, basic_model_heights + grid_cells);
    // Esc during the offset also ends here, with the flags zeroed and no attribute changed.
    if (!OffsetHeightCopy(offset_model.data(), plus ? margin : -margin)) return 1;
    model = offset_model.data();
  }
  for (int32_t k = 0; k < grid_cells; ++k) {
    const float m = model[k];
    bool deviates = false;
    // A node without model surface never deviates, so with difference_recolour it loses an earlier
    // mark of this pen.
    if (HasModelSurface(m)) {
      const double w = grid_heights[k];
      if (settings.difference_normal)
        deviates = plus ? m < w : m > w;
      else
        deviates = plus ? m < w - margin : m > w + margin;
    }
    if (deviates) {
      SetCellMark(&grid_attributes[k]);
      flags[k] = 1;
    } else if (settings.difference_recolour) {
      ClearCellMark(&grid_attributes[k]);
    }
  }
  return 0;
}

void SpreadColourMarks(int32_t pen, double radius) {
  if (!grid_attributes) return;
  // Sources from a snapshot, so marks set during the pass make no new ones.
  std::vector<uint8_t> sources(static_cast<size_t>(grid_cells));
  for (int32_t k = 0; k < grid_cells; ++k) {
    const uint8_t b = grid_attributes[k];
    sources[k] = pen == SPREAD_PAINT_MARK ? (b & 0x01) : PenOfByte(b) == pen;
  }
  SpreadFrom(pen, radius, sources);
}

// Starting from the flags instead of the colours keeps older marks of the same pen from spreading
// as well.
void SpreadDeviationMarks(int32_t pen, double radius, const int32_t* flags) {
  if (!flags) return;
  std::vector<uint8_t> sources(static_cast<size_t>(grid_cells));
  for (int32_t k = 0; k < grid_cells; ++k) sources[k] = flags[k] != 0;
  SpreadFrom(pen, radius, sources);
}
