// The back buffer: the surface the workpiece is rendered into, as large as
// the screen (grown when the drawing area outgrows it), and the copies of its
// rectangles to the main window. Drawing-area coordinates are the same in the
// window and in the back buffer, so copies are one to one.
#pragma once

#include <cstdint>

#include "common/types_view.h"
#include "display/raster.h"

extern Surface back_buffer;

// At window creation: a screen-sized surface (GetScreenSize) filled with the
// background colour. Returns 0 when it cannot be allocated.
int CreateBackBuffer();
// Grows the surface (keeping its pixels) when the drawing area reaches past
// it. Returns 0 when it cannot.
int FitBackBufferToDrawArea();
void FreeBackBuffer();

// Copies a rectangle (right and bottom exclusive) of the back buffer to the
// main window and shows it. Nothing without a main window.
void CopyBackBufferToWindow(const ScreenRect& rect);
// Fills a rectangle of the main window with the background colour.
void FillWindowBackground(const ScreenRect& rect);
