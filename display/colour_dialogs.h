// The procedures of the colour dialog (218) and the discolouration-band
// dialog (217), working on dialog items through the message core; the views
// that show them come with the dialog host.
#pragma once

#include <cstdint>

#include "common/types_view.h"
#include "platform/message_core.h"

// A colour of the set by its position in the fixed order.
uint32_t& DisplayColourAt(DisplayColours& colours, int32_t index);

constexpr int32_t COLOUR_DIALOG_ID = 218;
constexpr int32_t DISCOLOURATION_DIALOG_ID = 217;

// Colour dialog items.
constexpr int32_t COLOUR_TOOL_TOP_PEN_CHECK = 1351;
constexpr int32_t COLOUR_TOOL_TOP_BUTTON = 1049;
constexpr int32_t COLOUR_DIALOG_ENTRIES = 24;

// One row of the colour dialog: a button, its swatch, the colour and labels.
struct ColourDialogEntry {
  int32_t button;
  int32_t swatch;
  int32_t colour;  // position in DisplayColours (0-7 pens, 8 up-cut, ... 23 background)
  const char* japanese;
  const char* english;
};
extern const ColourDialogEntry colour_dialog_entries[COLOUR_DIALOG_ENTRIES];

// Discolouration dialog items.
constexpr int32_t DISCOLOUR_MODE_CHECK = 1017;
constexpr int32_t DISCOLOUR_LOWER_EDIT = 1018;
constexpr int32_t DISCOLOUR_UPPER_EDIT = 1019;
constexpr int32_t DISCOLOUR_UPPER_LABEL = 1204;
constexpr int32_t DISCOLOUR_LOWER_LABEL = 1205;
constexpr int32_t DISCOLOUR_UPPER_FROM_MEASURE = 1169;
constexpr int32_t DISCOLOUR_LOWER_FROM_MEASURE = 1170;

int64_t ColourSettingsDlgProc(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t DiscolourationDlgProc(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);

// What a swatch is painted with (the colour dialog's WM_CTLCOLORSTATIC):
// the edit colour (COLORREF) of that swatch. 0 for other items.
int ColourSwatchColour(int32_t swatch_item, uint32_t* colour_ref);

// The 16 custom colours of the colour chooser, kept while the program runs.
extern uint32_t custom_colours[16];

// ResetBlockHeights' discolouration levels, taken only while the band is off.
void ResetDiscolourLevels(double lower, double upper);
void InstallColourHooks();
