// The picture of the 3D view leaving the program: printed, saved as a PNG
// file, copied to the clipboard, or written to "tmp.png" and opened with the
// desktop's viewer; and the one-off repaint at full detail (the P key).
//
// Every output takes the drawing area of the back buffer with the tool and
// the view icon drawn over it, into a copy: the back buffer itself only ever
// holds the workpiece, because moving the tool copies its old box back from
// it. Each output first offers to repaint a decimated view at full detail
// ("DISPLAY GUIDANCE"). Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "display/raster.h"
#include "platform/message_core.h"

// The scratch file Ctrl+P writes in the current directory.
constexpr const char* VIEWER_SCRATCH_FILE = "tmp.png";
// The print job's document name.
constexpr const char* PRINT_DOCUMENT_NAME = "KIRUTA2000";

// What the outputs need from the shell.
struct PictureOutputHooks {
  // The save dialog of the view image (kind 3): 1 with the chosen CP932
  // path, 0 when cancelled or when there is no dialog.
  int (*ask_image_path)(WindowId window, std::string* cp932_path) = nullptr;
};
extern PictureOutputHooks picture_output_hooks;

// 1 when the view is to be refined before an output: "DETAIL" always, "YES"
// when the user answers the question with Yes, "NO" never.
int AskDetailDisplay(WindowId window);
// Repaints the view once at full detail when the last full render was
// decimated and shaded and AskDetailDisplay says so; the normal step is
// restored for the next render. Returns 1 when it repainted.
int RefineViewForOutput(WindowId window);
// The picture as the outputs give it: the drawing area of the back buffer
// with the tool (with "TOOL DISPLAY" and a workpiece) and the view icon,
// drawn into `picture` (draw_area_width x draw_area_height). The back buffer
// and the record of the tool frame in the window are left as they were.
// 0 when the drawing area is empty or no memory can be had.
int TakeViewPicture(Surface* picture);

// Command 32815. Returns the back end's PrintResult (PRINT_NO_PRINTER when
// no picture could be taken).
int32_t PrintView(WindowId window);
// Command 32889: the picture into the file the save dialog names. 1 when written.
int SaveViewImage(WindowId window);
// Ctrl+C. 1 when the clipboard took the picture.
int CopyViewToClipboard(WindowId window);
// Ctrl+P: "tmp.png" written, then opened by its absolute path; nothing is
// opened when it could not be written. 1 when written.
int OpenViewInViewer(WindowId window);
// P: one repaint at full detail (with Shift every node, without it the step
// an "OPTIMIZE DOTS" of 1.0 gives); without a workpiece only a repaint.
void RenderViewInDetail(WindowId window, int shift);

// Writes the rectangle (x, y, width, height) of `dc` as an 8-bit RGB PNG
// through a temporary file renamed over `cp932_path`. On failure "Write
// Error" names the file (on stderr in no-display mode), the old file stays,
// and 0 is returned.
int SaveWindowAreaAsPng(const std::string& cp932_path, const Surface& dc, int32_t x, int32_t y, int32_t width,
                        int32_t height);
