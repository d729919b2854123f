// The renderer's colours. Stand-in until the shade-brush objects exist: the
// brushes are built here from the live colours by the shade ramp.
#include "display/render_colour_access.h"

#include <array>

#include "common/types_settings.h"
#include "common/types_view.h"

namespace {

// Keeps a table of 550 pixel values, eleven ramps of 50 shades, which RebuildRenderColours fills
// and ShadeBrushPixel reads. The entries are zero until the first rebuild and do not follow later
// colour changes without another one, whereas the background and pen colours are read live.
std::array<uint32_t, 550> brushes{};

void BuildSlot(int32_t base, uint32_t colour_ref) {
  const uint32_t c[3] = {colour_ref & 255, (colour_ref >> 8) & 255, (colour_ref >> 16) & 255};
  for (int32_t i = 0; i < 50; ++i) {
    uint32_t o[3];
    for (int k = 0; k < 3; ++k) {
      // A channel of 100 runs from 40 at shade 0 to 97 at 24, is the plain 100 at 25 and reaches
      // 255 at 49.
      o[k] = i <= 24 ? static_cast<uint32_t>(c[k] * (0.4 + 0.024 * i))
                     : static_cast<uint32_t>(c[k] + (255.0 - c[k]) * (i - 25) / 24.0);
    }
    brushes[static_cast<size_t>(base + i)] = PixelRgb(o[0], o[1], o[2]);
  }
}

}  // namespace

void RebuildRenderColours() {
  const DisplayColours& d = display_colours;
  BuildSlot(0, d.pen_colours[0]);
  BuildSlot(50, d.work_colour2);
  if (settings.colour_mode == 0) {
    // Colour n starts at 50 * (n + 1), because the first two ramps are already taken.
    for (int n = 1; n <= 3; ++n) BuildSlot(50 * (n + 1), d.pen_colours[n]);
  } else {
    BuildSlot(100, d.up_cut_colour);
    BuildSlot(150, d.down_cut_colour);
    BuildSlot(200, d.vertical_cut_colour);
  }
  for (int n = 4; n <= 7; ++n) BuildSlot(50 * (n + 1), d.pen_colours[n]);
  BuildSlot(450, d.penki_colour);
  BuildSlot(500, 0x000000FF);
}

uint32_t ShadeBrushPixel(int32_t brush) {
  // An index outside the table gives pixel value 0 instead of reading past it.
  if (brush < 0 || brush >= 550) return 0;
  return brushes[static_cast<size_t>(brush)];
}

uint32_t BackgroundBrushPixel() { return ColourRefToPixel(display_colours.background_colour); }

RasterPen WorkPenRaster() {
  RasterPen p;
  p.colour = ColourRefToPixel(display_colours.pen_colours[0]);
  return p;
}
