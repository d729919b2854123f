// The colours the workpiece renderer draws with: the 550 shade brushes, the
// background brush and the work pen, as pixel values of our surfaces.
#pragma once

#include <cstdint>

#include "display/raster.h"

uint32_t ShadeBrushPixel(int32_t brush);
uint32_t BackgroundBrushPixel();
RasterPen WorkPenRaster();
// Builds the objects again from display_colours (start-up, tests).
void RebuildRenderColours();
