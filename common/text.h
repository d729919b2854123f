// Text in the system is CP932 (Shift-JIS) bytes. This file owns the lead-byte
// test, ASCII-only case folding on CP932 text, the conversion to and from
// UTF-8 where text meets the operating system or the GUI, and the English /
// Japanese text pairs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// 1 for a CP932 lead byte (0x81-0x9F, 0xE0-0xFC): the next byte belongs to the
// same character and may be 0x5C ('\') or an ASCII letter.
int IsCp932LeadByte(unsigned char c);

// Length in bytes that `text` may be cut to, at most `max_bytes`, without
// splitting a two-byte character.
size_t Cp932SafeCutLength(std::string_view text, size_t max_bytes);

// ASCII case folding that leaves the trail bytes of two-byte characters alone.
std::string Cp932ToUpperAscii(std::string_view text);
int EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);
// 1 when `text` starts with `prefix`, ASCII case-insensitively.
int StartsWithIgnoreCaseAscii(std::string_view text, std::string_view prefix);
// 1 when `text` ends with `suffix`, ASCII case-insensitively.
int EndsWithIgnoreCaseAscii(std::string_view text, std::string_view suffix);

// Conversions. Invalid input bytes become '?' rather than failing, so a name
// can always be shown; the return value is 0 when anything was replaced.
int Cp932ToUtf8(std::string_view cp932, std::string* utf8);
int Utf8ToCp932(std::string_view utf8, std::string* cp932);
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// Every user-visible message exists in both languages side by side.
struct TextPair {
  const char* english;
  const char* japanese;
};

// 1 English, 0 Japanese. Set when the message file is present.
extern int english_texts;

inline const char* PickText(const TextPair& t) { return english_texts ? t.english : t.japanese; }
