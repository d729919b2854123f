// Our own reader and writer of settings files ("[section]" and "key=value"
// lines). Files written for and by the Windows private-profile functions keep
// their meaning: names match ASCII case-insensitively, the first section and
// the first key of a name win, keys and values are trimmed of blanks and tabs,
// one pair of surrounding quotes is removed, there is no comment syntax, and a
// present but empty value reads as "" rather than the default.
// Writing changes only the bytes of the one key it sets; every other byte of
// the file (order, unknown keys, blank lines, CRLF, CP932 text) is kept, and a
// save replaces the file through the safe-replace writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes of one settings file, held while it is read or edited.
struct IniFile {
  std::string bytes;
  int loaded = 0;  // 1 when the bytes came from an existing file
};

// Reads the file. Returns 1 when it was read, 0 when it is missing or cannot
// be read (the IniFile is then empty, so every key reads as its default).
int LoadIniFile(const std::string& os_path, IniFile* ini);
// Same for bytes already in memory.
void SetIniBytes(IniFile* ini, std::string_view bytes);

// Private-profile string read: the value of `key` in `section`, or
// `default_text` when the section or key is missing. The result is cut to at
// most `capacity` bytes without splitting a two-byte character. Returns 1 when
// the key was found, 0 when the default was used.
int IniGetString(const IniFile& ini, std::string_view section, std::string_view key,
                 std::string_view default_text, size_t capacity, std::string* out);

// Private-profile integer read: `default_value` when the key is missing or its
// value is empty; else the decimal integer at the start of the value (blanks
// skipped, optional sign; 0 when no digit follows).
int IniGetInt(const IniFile& ini, std::string_view section, std::string_view key, int default_value);

// Sets `key` in `section` in memory: replaces the value of the first matching
// key in place, else inserts the key after the last non-blank line of the
// first matching section, else appends the section with the key. New lines
// use the file's own line ending (CRLF when the file has one, else LF).
// A value is cut at its first line break (it cannot span lines). Returns 0
// for a section or key name that a file line could not hold (empty, line
// breaks, "]" in a section, "=" in a key), else 1.
int IniSetString(IniFile* ini, std::string_view section, std::string_view key, std::string_view value);

// Writes the bytes through the safe-replace writer. Returns 1, or 0 with
// `*error` set; the old file is then untouched.
int SaveIniFile(const std::string& os_path, const IniFile& ini, std::string* error = nullptr);

// Loads a file that is about to be changed: 1 when it was read or does not
// exist yet (empty), 0 with `*error` set when it exists but cannot be read.
int LoadIniFileForUpdate(const std::string& os_path, IniFile* ini, std::string* error = nullptr);

// One read-modify-write of a single key (commands and dialogs that store one
// value at once). Returns 1, or 0 with `*error` set.
int WriteIniString(const std::string& os_path, std::string_view section, std::string_view key,
                   std::string_view value, std::string* error = nullptr);
