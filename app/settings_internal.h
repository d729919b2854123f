// Helpers shared by the settings files (app/settings_*.cpp) only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text values are cut to this many bytes unless a key says otherwise.
constexpr size_t SETTINGS_TEXT_CAPACITY = 255;

// Numbers in values: the first number-start character (digit, '-', '.') at or
// after `from`, or text.size(); the number at a position (0 past the end).
size_t SettingsFindNumberStart(std::string_view text, size_t from);
double SettingsNumberAt(std::string_view text, size_t pos);
double SettingsFirstNumber(std::string_view text);

uint32_t SettingsMakeColour(uint32_t r, uint32_t g, uint32_t b);

// Paths in settings are CP932 text with '\' or '/'.
int SettingsHasSeparator(std::string_view name);
int SettingsEndsWithSeparator(std::string_view dir);
int SettingsIsAbsolutePath(std::string_view name);
// 1 when the name resolves to a regular file that opens for reading.
int SettingsOpensForReading(std::string_view cp932_path);
