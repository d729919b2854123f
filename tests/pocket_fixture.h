// The pocketed block of the display suites: a 41 x 31 block at pitch 1,
// 10 high (MakeBlock of stamp_test_fixture.h), with a pocket: vertical
// walls, a floor at 6 in pen 2, a ramp back up to the top along +x, and a
// painted corner at the origin.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/types_view.h"
#include "display/gdi_objects.h"
#include "stamp_test_fixture.h"

namespace {

inline void CarvePocket() {
  for (int32_t j = 0; j < grid_ny; ++j) {
    for (int32_t i = 0; i < grid_nx; ++i) {
      const size_t k = static_cast<size_t>(i + j * grid_nx);
      if (j >= 8 && j <= 22 && i >= 10 && i <= 26) {
        grid_heights[k] = 6.0f;
        grid_attributes[k] = 2 * 2;
      } else if (j >= 8 && j <= 22 && i > 26 && i <= 33) {
        grid_heights[k] = 6.0f + 4.0f * static_cast<float>(i - 26) / 8.0f;
      }
      if (i <= 6 && j <= 5) grid_attributes[k] |= 1;
    }
  }
  work_state = WORK_SURFACE;
  surface_state = 2;
}

// The display colours of the suites that draw the pocket: pens, paint, the
// cut directions, the tool, its holder and attachment, the paths and a dark
// background, each unlike the others so that a picture shows which drew it.
inline void SetPocketTestColours() {
  DisplayColours c;
  c.pen_colours[0] = 0x00C8B4A0;  // work: RGB(160, 180, 200)
  c.pen_colours[1] = 0x000000FF;
  c.pen_colours[2] = 0x0000C000;  // pen 2: green
  c.pen_colours[3] = 0x00FF0000;
  c.pen_colours[4] = 0x0000FFFF;
  c.pen_colours[5] = 0x00FF00FF;
  c.pen_colours[6] = 0x00FFFF00;
  c.pen_colours[7] = 0x00808080;
  c.up_cut_colour = 0x00FF8000;
  c.down_cut_colour = 0x000080FF;
  c.vertical_cut_colour = 0x0080FF00;
  c.penki_colour = 0x0000FFFF;  // yellow paint
  c.work_colour2 = 0x00306090;
  c.tool_top_colour = 0x0000FFFF;
  c.tool_side_colour = 0x00FFFFFF;   // white
  c.arbor_colour = 0x0000C0FF;       // orange
  c.attachment_colour = 0x00FF8080;  // light blue
  c.top_path_colour = 0x0000FFFF;    // yellow
  c.control_path_colour = 0x00FF00FF;
  c.cut_path_colour = 0x00FFFF00;
  c.construction_colour = 0x000000FF;
  c.background_colour = 0x00402020;  // dark blue-grey
  display_colours = c;
  CreateGdiResources();
}

inline void MakePocketBlock() {
  MakeBlock(41, 31, 1.0, 10.0);
  CarvePocket();
}

}  // namespace
