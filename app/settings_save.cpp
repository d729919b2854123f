// Writing the settings back at exit: the "Save" keys, the colours chosen by
// the save flags and the two initial-block keys, in one read-modify-write of
// the settings file, so that a failed write leaves the old file whole.
#include "app/settings.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/types_app.h"
#include "common/types_view.h"

namespace {

// The number goes in as decimal text and changes only the loaded copy; the file itself is written
// when SaveSettings calls SaveIniFile.
void SetInt(IniFile* ini, const char* section, const char* key, int32_t value) {
  IniSetString(ini, section, key, FormatC("%d", static_cast<int>(value)));
}

// Each group's flag is written whether or not it is set, but its colours only when it is, so a
// group that is switched off keeps the colour values loaded from the file. It reads
// settings.colours, which SaveSettings must refresh from the display first.
void SetColours(IniFile* ini) {
  const SettingsColours& c = settings.colours;
  SetInt(ini, "Save", "WORK COLOR", settings.save_colour_flags[SAVE_COLOUR_WORK]);
  if (settings.save_colour_flags[SAVE_COLOUR_WORK] == 1) {
    // The key name occurs twice: under "Save" it holds the flag, under "Define", where
    // WriteColourSetting puts it, the colour.
    WriteColourSetting(ini, "WORK COLOR", c.pen_colours[0]);
    static const char* const kPens[7] = {"PEN1 COLOR", "PEN2 COLOR", "PEN3 COLOR", "PEN4 COLOR",
                                         "PEN5 COLOR", "PEN6 COLOR", "PEN7 COLOR"};
    // Pen 0 is the work colour written above, so the numbered pens are shifted by one: k = 0
    // writes PEN1 from pen_colours[1], k = 6 writes PEN7 from pen_colours[7].
    for (int k = 0; k < 7; ++k) WriteColourSetting(ini, kPens[k], c.pen_colours[k + 1]);
    WriteColourSetting(ini, "UP-CUT COLOR", c.up_cut_colour);
    WriteColourSetting(ini, "DOWN-CUT COLOR", c.down_cut_colour);
    WriteColourSetting(ini, "VERTICAL-CUT COLOR", c.vertical_cut_colour);
    WriteColourSetting(ini, "PENKI COLOR", c.penki_colour);
    WriteColourSetting(ini, "WORK COLOR2", c.work_colour2);
  }
  SetInt(ini, "Save", "TOOL COLOR", settings.save_colour_flags[SAVE_COLOUR_TOOL]);
  if (settings.save_colour_flags[SAVE_COLOUR_TOOL] == 1) {
    IniSetString(ini, "Define", "TOOL-TOP COLOR MODE", settings.tool_top_colour_mode ? "SPECIFIED" : "PEN COLOR");
    WriteColourSetting(ini, "TOOL-TOP COLOR", c.tool_top_colour);
    WriteColourSetting(ini, "TOOL-SIDE COLOR", c.tool_side_colour);
    WriteColourSetting(ini, "ARBOR COLOR", c.arbor_colour);
    WriteColourSetting(ini, "ATTACHMENT COLOR", c.attachment_colour);
  }
  SetInt(ini, "Save", "LINE COLOR", settings.save_colour_flags[SAVE_COLOUR_LINE]);
  if (settings.save_colour_flags[SAVE_COLOUR_LINE] != 0) {
    WriteColourSetting(ini, "TOP-PATH COLOR", c.top_path_colour);
    WriteColourSetting(ini, "CONTROL-PATH COLOR", c.control_path_colour);
    WriteColourSetting(ini, "CUT-PATH COLOR", c.cut_path_colour);
    WriteColourSetting(ini, "CONSTRUCTION COLOR", c.construction_colour);
    WriteColourSetting(ini, "PLUS COLOR", c.plus_colour);
    WriteColourSetting(ini, "MINUS COLOR", c.minus_colour);
  }
  SetInt(ini, "Save", "BACKGROUND", settings.save_colour_flags[SAVE_COLOUR_BACKGROUND]);
  if (settings.save_colour_flags[SAVE_COLOUR_BACKGROUND] == 1)
    WriteColourSetting(ini, "BACKGROUND", c.background_colour);
}

}  // namespace

// Returns 1 without touching the file in batch mode and 0 when loading fails, otherwise the result
// of SaveIniFile. The window may be null; its placement is then left out.
int SaveSettings(const SettingsWindowState* window, std::string* error) {
  if (command_line.batch_no_display) return 1;
  std::string os_path = ToOsPath(settings.file_name_buffer);
  IniFile ini;
  // Loading first keeps the keys that are not set below. If it fails, neither the settings nor the
  // file has been changed yet.
  if (!LoadIniFileForUpdate(os_path, &ini, error)) return 0;
  // The live colours are what the user sees (dialogs change them).
  CopyDisplayToSettingsColours(display_colours, &settings.colours);

  SetInt(&ini, "Save", "DISPLAY", settings.restore_window_placement);
  // While the window is minimised, the placement already held in the settings and the file stays
  // as it was.
  if (settings.restore_window_placement == 1 && window && !window->minimised) {
    settings.window_placement[0] = window->left;
    settings.window_placement[1] = window->top;
    // Edges become sizes: left 100 and right 900 give 800, stored as WIDE.
    settings.window_placement[2] = window->right - window->left;
    settings.window_placement[3] = window->bottom - window->top;
    settings.window_show_cmd = window->show_cmd;
    SetInt(&ini, "Save", "SHOW", settings.window_show_cmd);
    SetInt(&ini, "Save", "X", settings.window_placement[0]);
    SetInt(&ini, "Save", "Y", settings.window_placement[1]);
    SetInt(&ini, "Save", "HEIGHT", settings.window_placement[3]);
    SetInt(&ini, "Save", "WIDE", settings.window_placement[2]);
  }
  SetInt(&ini, "Save", "VIEW_P", settings.show_palette);
  SetInt(&ini, "Save", "VIEW_T", settings.show_tool_magazine);
  SetColours(&ini);
  IniSetString(&ini, "DMFdata", "INITIAL SIZE", FormatInitialSize());
  IniSetString(&ini, "DMFdata", "INITIAL SIZE2", FormatInitialSize2());
  return SaveIniFile(os_path, ini, error);
}

// Sets one key directly in the file; the settings fields in memory are not updated.
int WriteSettingsKey(std::string_view section, std::string_view key, std::string_view value, std::string* error) {
  return WriteIniString(ToOsPath(settings.file_name_buffer), section, key, value, error);
}
