// The settings file "kiruta.ini" and the colour file (.CTC): finding the
// settings file, reading every key into `settings` at start-up, writing the
// saved keys back at exit, the value forms (colours, points, initial block),
// and finding the definition files named in the settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ini.h"
#include "common/types_settings.h"

// Reads the settings file into `settings` (see settings_read.cpp for the
// location rules and the keys), allocates the tool tables when "MAX MAGAZINE"
// is read, and copies the values into the globals that other parts read
// under their own names (check modes, pitches, grid levels, view, colours).
// Does not reset `settings` first: the command-line parser writes the values
// it was given into `settings` and sets the matching flag of `command_line`;
// the keys that would set those values are then skipped.
void ReadSettings();
// Puts every field of `settings` back to its start value.
void ResetSettings();

// The main window's state that the exit save needs; nullptr when there is no
// window.
struct SettingsWindowState {
  int32_t minimised = 0;
  int32_t show_cmd = 1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // normal (restored) rectangle
};
// Writes the "Save" keys, the colours that the save flags select and the two
// initial-block keys into `settings.file_name_buffer`, as one read-modify-write.
// Nothing is written in no-display mode (returns 1). Returns 0 with `*error`
// set when the file could not be read or replaced (it is then untouched).
int SaveSettings(const SettingsWindowState* window, std::string* error = nullptr);

// Stores one key at once (commands and dialogs that save a single value).
int WriteSettingsKey(std::string_view section, std::string_view key, std::string_view value,
                     std::string* error = nullptr);

// The path under which a definition file named `name` is opened: a name with
// a separator as it is (made absolute); else `directory` joined with the name,
// else the name in the current directory, when either is a readable file;
// else the name in the program directory, whether it exists or not.
void ResolveDefinitionFile(std::string_view directory, std::string_view name, std::string* result);

// Colour text "(r,g,b)", "BLACK" or "WHITE" into a colour value; components
// are truncated towards zero and clamped to 0..255.
int ParseColorValue(std::string_view text, uint32_t* target);
// Reads one "Define" colour key.
void ReadIniColor(const IniFile& ini, std::string_view key, std::string_view default_text, uint32_t* target);
// Writes "Define" `key` = "(r,g,b)".
void WriteColourSetting(IniFile* ini, std::string_view key, uint32_t colour);
std::string FormatColourValue(uint32_t colour);

// Reads a colour file into the colour edit set `colour_edit_set` (first a
// copy of the live set `display_colours`). Returns 1, or 0 when it cannot be
// opened (nothing changes then).
int ReadColorFile(std::string_view path);
// The same against any pair of sets.
int ReadColorFileInto(std::string_view path, const SettingsColours& live, SettingsColours* edit);

// "INITIAL SIZE" and "INITIAL SIZE2" into the block fields of `settings`.
// A value without its parenthesis or with fewer separators than the form has
// leaves the fields as they were and returns 0.
int ParseInitialSize(std::string_view text);
int ParseInitialSize2(std::string_view text);
std::string FormatInitialSize();
std::string FormatInitialSize2();

// "%d" when the value is a 32-bit integer, else "%f" without trailing zeros
// (1.0000001 gives "1."). The buffer form cuts to capacity - 1 bytes.
std::string FormatNumberTrimmed(double value);
void FormatNumberTrimmed(char* buffer, size_t capacity, double value);

// Value readers shared by the keys: a point "(x,y,z)" (numbers start at the
// first digit, "-" or "."; each further one after the next ","; missing
// numbers read as 0).
void ParsePointValue(std::string_view text, double* values, int count);

// The settings' colour record and the display's colour sets hold the same
// 24 values in the same order.
struct DisplayColours;
void CopySettingsToDisplayColours(const SettingsColours& from, DisplayColours* to);
void CopyDisplayToSettingsColours(const DisplayColours& from, SettingsColours* to);

// Hooks that the start-up code sets; each may stay null.
// The editor plug-in's program and option entries; when the program hook is
// set the editor kind becomes 99.
extern void (*settings_editor_program_hook)(std::string* program);
extern void (*settings_editor_option_hook)(std::string* option);
// Called before the keys are read (the status panel's fixed layout).
extern void (*settings_before_read_hook)();
// The program's own path (argv[0] or the executable); empty: /proc/self/exe.
extern std::string settings_program_path;
// The program's folder with its trailing separator (CP932), as ReadSettings
// sets `program_dir`; usable before the settings are read.
std::string ProgramDirectory();
