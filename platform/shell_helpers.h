// Small shared routines: opening streams by the system's CP932 names, path
// joining and splitting, Shift-JIS-aware character search, shortcut
// resolution, bounded formatting, dialog number fields with the one-operator
// expression evaluator, and thousands separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/message_core.h"

// fopen of a CP932 name ('\' or '/' separators; an existing file is found
// case-insensitively). Null on failure.
FILE* OpenFileStream(std::string_view cp932_path, const char* mode);

// Opens for writing ("w"), or appending ("a") when append is nonzero. When the
// directory of the path is missing and `directory` is not empty, that
// directory is created (every missing level) and the open retried. When it still fails
// and `report` is nonzero, "Write protect" is shown with the path as caption.
FILE* OpenFileForWrite(int append, std::string_view cp932_path, std::string_view cp932_directory, int report);

// The operating-system path a CP932 name is opened under: an existing file
// found case-insensitively, else the name in such a directory, else the name.
std::string OsPathForName(std::string_view cp932_path);

// directory + separator + name; no separator added when the directory already
// ends in one; the name alone for an empty directory. The separator inserted
// is '\' when the directory is written with '\' only, else '/'.
std::string JoinPath(std::string_view directory, std::string_view name);

// A CP932 path made absolute against the current folder, with '/'
// separators (the desktop opener resolves nothing itself).
std::string AbsolutePathOf(std::string_view cp932_path);

// The file name of a path (after the last '\', '/' or drive colon), with or
// without its extension.
std::string GetPathFileName(std::string_view cp932_path, int with_extension);
// Drive and directory with the trailing separator ("" when there is none).
std::string GetPathDirectory(std::string_view cp932_path);

// The long form of an existing path, component by component as the disk
// spells the names (found case-insensitively). 0 when the path does not exist
// or the result would be longer than capacity - 1 bytes; else 1.
int GetLongPathNameByFind(std::string_view cp932_path, std::string* result, size_t capacity);

// The last occurrence of a single-byte character in a Shift-JIS text,
// skipping the trail byte of every two-byte character; null when absent.
const char* FindLastCharDbcs(std::string_view text, char c);

// Replaces a ".lnk" path by its target. Returns 1 when replaced; otherwise the
// path is left unchanged and 0 is returned. *length gets the path's length.
int ResolveShortcut(std::string* cp932_path, size_t* length);

// printf-formats into buffer (capacity bytes including the terminator), cut
// to fit without splitting a two-byte character, in the "C" locale. Returns
// the length written.
int FormatIntoBuffer(char* buffer, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Shared by the dialog number fields.
constexpr size_t FIELD_TEXT_CAPACITY = 25;
extern char field_text_buffer[FIELD_TEXT_CAPACITY];

void SetDlgItemDouble(WindowId dialog, int32_t item, const char* format, double value);
// At most 24 characters of the item's text as a decimal number (0 when none).
double GetDlgItemDouble(WindowId dialog, int32_t item);
// The item's text evaluated by EvaluateSimpleExpression.
double GetDlgItemExpression(WindowId dialog, int32_t item);

// "a op b" with one of - + * / (the leftmost operator after the first
// number). *result = a when there is no operator (returns 0), a op b when
// there is (returns 1); a division by 0 leaves a.
int EvaluateSimpleExpression(std::string_view text, double* result);

// "1234567" -> "1,234,567"; a leading '-' stays in front.
std::string InsertThousandsSeparators(std::string_view digits);
