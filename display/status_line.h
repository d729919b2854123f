// The status line at the top of the drawing area: a label cell and a text
// cell whose contents follow `status_kind` (no NC program, the selected
// program, the running block, "Not Cut", a message, blank, a search result).
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_core.h"

enum StatusKind : int32_t {
  STATUS_NO_PROGRAM = 0,
  STATUS_PROGRAM = 1,
  STATUS_RUNNING = 2,
  STATUS_NOT_CUT = 3,
  STATUS_MESSAGE = 4,
  STATUS_BLANK = 5,
  STATUS_FOUND = 6,
};

extern int32_t status_kind;
extern int32_t status_line_number;
extern int32_t status_found_line;
extern std::string status_message;      // kind 4
extern std::string status_block_text;   // kind 2: the running block; kind 6: the found line
extern std::string status_nc_file_name; // kind 1
// The running block was set but not drawn yet (a run draws it with its next
// frame); drawing the status line clears it.
extern int32_t status_line_pending;

constexpr int32_t STATUS_LINE_TOP = 0;
constexpr int32_t STATUS_LINE_BOTTOM = 15;
constexpr int32_t STATUS_LABEL_LEFT = 140;
constexpr int32_t STATUS_LABEL_RIGHT_DEFAULT = 220;

// What the two cells show. Texts are CP932 with the cell's tab alignment.
struct StatusLineCells {
  std::string label;
  std::string text;
  int32_t label_right = STATUS_LABEL_RIGHT_DEFAULT;
  // Kind 6: both cells blank, then `found_label` right-aligned in the label
  // cell in `found_colour` (0x00RRGGBB) and `text` in the text cell, drawn
  // without a background.
  int32_t found = 0;
  std::string found_label;
  uint32_t found_colour = 0;
};

// The cells for the current state; `measure` gives a CP932 text's width in
// pixels in the panel's font (null: 7 px a byte).
StatusLineCells ComposeStatusLine(int32_t (*measure)(const std::string& cp932) = nullptr);
struct Surface;
// Draws both cells into `surface` (the window's picture) with the text cell
// reaching to `client_right`.
void DrawStatusLineOn(Surface& surface, int32_t client_right);
// Draws both cells into the window's shared surface and shows what changed
// (nothing in no-display mode or without a window).
void DrawStatusLine(WindowId window);
