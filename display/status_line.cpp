// Composing and drawing the status line.
#include "display/status_line.h"

#include "common/numbers.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_ncsource.h"
#include "display/gdi_objects.h"
#include "display/raster.h"
#include "display/status_panel.h"
#include "platform/backend.h"
#include "platform/message_core.h"
#include "platform/shell_helpers.h"

// Turns the current status state into a label cell and a text cell and paints them side by side at
// the top of the drawing area. ComposeStatusLine reads the globals below and the program's nesting
// level, and DrawCells paints the result on a caller's surface or on the window's shared one. The
// window path first compares the cells with what is recorded as shown and returns before taking
// the surface when both match. A search result skips that comparison, because it is painted over
// blank cells whose record is then dropped.
int32_t status_kind = STATUS_NO_PROGRAM;
int32_t status_line_number = 0;
int32_t status_found_line = 0;
std::string status_message;
std::string status_block_text;
std::string status_nc_file_name;
int32_t status_line_pending = 0;

namespace {

std::string Pick(const char* english, const char* japanese) { return english_texts ? english : japanese; }

// Takes a long so that the int32_t line numbers widen to what %ld reads.
std::string Format(const char* format, long value) { return FormatC(format, value); }

// Counts bytes, so a two-byte CP932 character measures 14 pixels.
int32_t DefaultMeasure(const std::string& text) { return static_cast<int32_t>(text.size()) * 7; }

int32_t MeasureInPanelFont(const std::string& text) {
  int32_t w = 0, h = 0;
  MeasureSurfaceText(text, &w, &h);
  return w;
}

constexpr uint32_t FOUND_NEGATIVE_COLOUR = 0xFFFF00;  // yellow
constexpr uint32_t FOUND_COLOUR = 0xFF0000;           // red

}  // namespace

StatusLineCells ComposeStatusLine(int32_t (*measure)(const std::string& cp932)) {
  if (!measure) measure = DefaultMeasure;
  StatusLineCells c;
  switch (status_kind) {
    case STATUS_NO_PROGRAM:
      c.label = Pick("\tNcdata\t", "\tNCﾃﾞｰﾀ\t");
      c.text = Pick("- Not Selected -", "- 未選択 -");
      break;
    case STATUS_PROGRAM:
      c.label = Pick("\tNcdata\t", "\tNCﾃﾞｰﾀ\t");
      c.text = status_nc_file_name;
      status_line_number = 1;
      status_found_line = 0;
      break;
    case STATUS_RUNNING: {
      const int32_t depth = nc_program.program_depth;
      // Depth counts from 1. At 0 or beyond the table the line number goes into the label instead
      // of the program's name.
      if (depth > 0 && depth <= MAX_PROGRAM_DEPTH) {
        std::string name(nc_program.program_levels[depth - 1].name);
        c.label = "\t\t" + name;
        // The label only ever widens from its default of 220: a name 70 pixels wide gives 150 + 70
        // = 220 and changes nothing, one of 84 gives 234. The text cell starts at the same edge
        // and gives way.
        int32_t wide = 150 + measure(name);
        if (wide > c.label_right) c.label_right = wide;
        c.text = Format("%8ld:", status_line_number) + status_block_text;
      } else {
        c.label = Format("\t\t%ld:", status_line_number);
        c.text = status_block_text;
      }
      break;
    }
    case STATUS_NOT_CUT:
      c.text = Pick("Not Cut", "そこは選択中のNCデータで切削されていません");
      break;
    case STATUS_MESSAGE:
      c.text = status_message;
      break;
    case STATUS_FOUND:
      c.found = 1;
      // The sign is carried by the colour alone: -12 shows as "12: " in yellow, 12 as "12: " in
      // red, and 0 counts as yellow.
      c.found_label = Format("%ld: ", status_found_line < 1 ? -static_cast<long>(status_found_line) : status_found_line);
      c.found_colour = status_found_line < 1 ? FOUND_NEGATIVE_COLOUR : FOUND_COLOUR;
      c.text = status_block_text;
      break;
    default:  // 5: both empty
      break;
  }
  return c;
}

namespace {

void DrawCells(Surface& surface, const StatusLineCells& c, int32_t client_right) {
  const RasterRect label{STATUS_LABEL_LEFT, STATUS_LINE_TOP, c.label_right, STATUS_LINE_BOTTOM};
  const RasterRect text{c.label_right, STATUS_LINE_TOP, client_right, STATUS_LINE_BOTTOM};
  if (!c.found) {
    DrawPanelCell(surface, PANEL_STATUS_LABEL, label, c.label, STATUS_CELL_SUNKEN);
    DrawPanelCell(surface, PANEL_STATUS_TEXT, text, c.text, STATUS_CELL_SUNKEN);
    return;
  }
  // A search result: blank cells, then the number right-aligned in its
  // colour and the found line, both without a background.
  DrawPanelCell(surface, PANEL_STATUS_LABEL, label, "\t", STATUS_CELL_SUNKEN, 1);
  // Both blanks are forced, since the texts below have no background and would otherwise mix with
  // the previous pixels.
  DrawPanelCell(surface, PANEL_STATUS_TEXT, text, "\t", STATUS_CELL_SUNKEN, 1);
  int32_t w = 0, h = 0;
  MeasureSurfaceText(c.found_label, &w, &h);
  const int32_t y = STATUS_LINE_TOP + (STATUS_LINE_BOTTOM - STATUS_LINE_TOP - h) / 2;
  const RasterRect saved = surface.clip;
  // One pixel inside the cell on each side, so that a long text cannot run over the border.
  SetSurfaceClip(surface, {label.left + 1, label.top + 1, label.right - 1, label.bottom - 1});
  DrawSurfaceText(surface, label.right - 3 - w, y, c.found_label, c.found_colour, 0, 0);
  SetSurfaceClip(surface, {text.left + 1, text.top + 1, text.right - 1, text.bottom - 1});
  DrawSurfaceText(surface, text.left + 3, y, c.text, status_cell_colours.text, 0, 0);
  surface.clip = saved;
  // The cells hold more than their recorded blank now.
  ForgetShownPanelCell(PANEL_STATUS_LABEL);
  ForgetShownPanelCell(PANEL_STATUS_TEXT);
}

}  // namespace

void DrawStatusLineOn(Surface& surface, int32_t client_right) {
  DrawCells(surface, ComposeStatusLine(MeasureInPanelFont), client_right);
}

void DrawStatusLine(WindowId window) {
  if (command_line.batch_no_display || window == NO_WINDOW) return;
  // Cleared before the comparison, so it also counts as drawn when the cells turn out unchanged.
  status_line_pending = 0;
  const int32_t right = GetClientRect(window).Width();
  const StatusLineCells c = ComposeStatusLine(MeasureInPanelFont);
  // A running program shows every block: cells that did not change are not
  // drawn again.
  if (!c.found &&
      PanelCellUnchanged(window, PANEL_STATUS_LABEL, {STATUS_LABEL_LEFT, STATUS_LINE_TOP, c.label_right, STATUS_LINE_BOTTOM},
                         c.label, STATUS_CELL_SUNKEN) &&
      PanelCellUnchanged(window, PANEL_STATUS_TEXT, {c.label_right, STATUS_LINE_TOP, right, STATUS_LINE_BOTTOM}, c.text,
                         STATUS_CELL_SUNKEN))
    return;
  PanelDc dc(window);
  Surface* surface = dc.Get();
  if (!surface) return;
  DrawCells(*surface, c, right);
}
