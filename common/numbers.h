// Locale-independent number parsing and formatting. Every number that meets a
// file, a setting or a dialog goes through here, so a comma-decimal user
// locale never changes what a file means.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// Parses a decimal floating number at the start of `text` the way the C
// library does in the "C" locale (optional sign, digits, '.', exponent).
// Leading blanks and tabs are skipped. Returns 1 and the number of bytes used
// (including skipped blanks) in *used, 0 when no number starts there.
int ParseDouble(std::string_view text, double* value, size_t* used = nullptr);

// Integer at the start of `text` (optional sign, decimal digits), saturating
// at the int range. Same return convention as ParseDouble.
int ParseInt(std::string_view text, int* value, size_t* used = nullptr);
int ParseInt64(std::string_view text, long long* value, size_t* used = nullptr);

// atof/atoi twins: the value of the leading number, 0 when there is none.
double AtofC(std::string_view text);
int AtoiC(std::string_view text);

// printf-style formatting in the "C" locale, whatever the process locale is.
std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatCV(const char* fmt, va_list ap);

// Shortest text that reads back to the same double ("0.1", "-2", "1e+20").
std::string FormatDoubleShortest(double v);
