// Composing and drawing the status line.
#include "app/status_line.h"

#include <cstdio>

#include "common/text.h"
#include "common/types_app.h"
#include "common/types_ncsource.h"
#include "platform/shell_helpers.h"

// Turns the current status kind and the globals beside it into the cells of one status line: a
// label, a text and, for a found line, a coloured number. ComposeStatusLine reads these globals
// afresh on each call, so they must be set before it runs. It is not a pure read, because the
// selected-program state also resets the two line counters.
int32_t status_kind = STATUS_NO_PROGRAM;
int32_t status_line_number = 0;
int32_t status_found_line = 0;
std::string status_message;
std::string status_block_text;
std::string status_nc_file_name;

namespace {

std::string Pick(const char* english, const char* japanese) { return english_texts ? english : japanese; }

std::string Format(const char* format, long value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Counts 7 per byte, not per character, so a 10-byte name measures 70 and a two-byte character
// measures 14.
int32_t DefaultMeasure(const std::string& text) { return static_cast<int32_t>(text.size()) * 7; }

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
      // Composing this state rewinds the shared counters, so numbers left by an earlier run or
      // search do not carry over.
      status_line_number = 1;
      status_found_line = 0;
      break;
    case STATUS_RUNNING: {
      const int32_t depth = nc_program.program_depth;
      // The depth counts from 1 while the levels are indexed from 0. A depth out of range must not
      // reach the array, so the line number alone becomes the label.
      if (depth > 0 && depth <= MAX_PROGRAM_DEPTH) {
        std::string name(nc_program.program_levels[depth - 1].name);
        c.label = "\t\t" + name;
        // The label cell only grows: a name measuring 70 asks for 220, which is taken only if
        // label_right is smaller.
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
      // The sign is shown by colour, not by a minus: -12 gives "12: " in yellow, 12 gives "12: "
      // in red, and 0 counts as yellow.
      c.found_label = Format("%ld: ", status_found_line < 1 ? -static_cast<long>(status_found_line) : status_found_line);
      c.found_colour = status_found_line < 1 ? FOUND_NEGATIVE_COLOUR : FOUND_COLOUR;
      c.text = status_block_text;
      break;
    default:  // 5: both empty
      break;
  }
  return c;
}

void DrawStatusLine() {
  if (command_line.batch_no_display) return;
  // PENDING-MERGE: drawn with the status-cell painter of the display.
}
