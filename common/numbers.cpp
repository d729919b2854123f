// Locale-independent numbers: parsing by hand-checked prefix and
// std::from_chars, formatting through a thread-local "C" locale.
#include "common/numbers.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace {

// Stops at the first other character or at the end of the text, so the index it returns may equal
// t.size() and callers test the bound before reading.
size_t SkipBlanks(std::string_view t, size_t p) {
  while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
  return p;
}

locale_t CLocale() {
  // Created on the first call and kept for the life of the process, because FormatCV installs it
  // in whichever thread is formatting and several threads may be using it at once.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

// Finds the extent of the number by hand first and hands only that slice to from_chars, so
// trailing text such as a unit never reaches the conversion. *value is left untouched when 0 is
// returned.
int ParseDouble(std::string_view text, double* value, size_t* used) {
  size_t p = SkipBlanks(text, 0);
  size_t start = p;
  bool neg = false;
  // The sign is taken off here and applied at the end because from_chars does not accept a leading
  // '+'. No blanks are skipped after it, so "- 5" is not a number.
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    neg = text[p] == '-';
    ++p;
  }
  size_t digits_start = p;
  size_t q = p;
  bool any = false;
  while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]))) ++q, any = true;
  if (q < text.size() && text[q] == '.') {
    ++q;
    while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]))) ++q, any = true;
  }
  // A lone sign or a lone "." gets this far without a digit and is refused.
  if (!any) {
    if (used) *used = 0;
    return 0;
  }
  // An exponent counts only when digits follow it, as strtod does.
  if (q < text.size() && (text[q] == 'e' || text[q] == 'E')) {
    // e runs ahead while q stays at the end of the mantissa, so "2em" is read as 2 with one byte
    // used.
    size_t e = q + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
      while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
      q = e;
    }
  }
  double v = 0;
  std::string_view num = text.substr(digits_start, q - digits_start);
  // from_chars rejects a leading '.', so give it "0" in front.
  std::string tmp;
  if (!num.empty() && num[0] == '.') {
    tmp = "0";
    tmp.append(num);
    num = tmp;
  }
  auto res = std::from_chars(num.data(), num.data() + num.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity-like huge values in strtod; keep them finite.
    v = (num.find_first_of("eE") != std::string_view::npos && num.find("e-") == std::string_view::npos &&
         num.find("E-") == std::string_view::npos)
            ? 1.7976931348623157e308
            : 0.0;
  } else if (res.ec != std::errc()) {
    if (used) *used = 0;
    return 0;
  }
  (void)start;
  *value = neg ? -v : v;
  // q is an index into the whole text, so skipped blanks and the sign are counted: "  -1.5mm"
  // gives 6.
  if (used) *used = q;
  return 1;
}

int ParseInt64(std::string_view text, long long* value, size_t* used) {
  size_t p = SkipBlanks(text, 0);
  bool neg = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    neg = text[p] == '-';
    ++p;
  }
  size_t q = p;
  unsigned long long acc = 0;
  bool over = false;
  while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]))) {
    unsigned d = static_cast<unsigned>(text[q] - '0');
    // Tested before multiplying, since the unsigned product would wrap silently. With acc at
    // 1844674407370955161 a next digit of 5 still fits and a 6 does not. Digits after an overflow
    // are still consumed, so *used covers the whole run.
    if (acc > (ULLONG_MAX - d) / 10) over = true;
    else acc = acc * 10 + d;
    ++q;
  }
  if (q == p) {
    if (used) *used = 0;
    return 0;
  }
  long long v;
  // A magnitude of 9223372036854775808 with a minus sign also lands here and yields LLONG_MIN,
  // which is exact and avoids negating a value that long long cannot hold.
  if (over || acc > static_cast<unsigned long long>(LLONG_MAX)) v = neg ? LLONG_MIN : LLONG_MAX;
  else v = neg ? -static_cast<long long>(acc) : static_cast<long long>(acc);
  *value = v;
  if (used) *used = q;
  return 1;
}

int ParseInt(std::string_view text, int* value, size_t* used) {
  long long v = 0;
  if (!ParseInt64(text, &v, used)) return 0;
  *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return 1;
}

double AtofC(std::string_view text) {
  double v = 0;
  return ParseDouble(text, &v) ? v : 0.0;
}

int AtoiC(std::string_view text) {
  int v = 0;
  return ParseInt(text, &v) ? v : 0;
}

std::string FormatCV(const char* fmt, va_list ap) {
  // uselocale changes the calling thread only, so other threads keep their locale. The previous
  // one must be put back before returning.
  locale_t old = uselocale(CLocale());
  va_list ap2;
  // The first vsnprintf uses up ap, so a second pass needs its own copy.
  va_copy(ap2, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  std::string out;
  // n is the full length without the terminator: 255 characters fit the small buffer, 256 need the
  // second pass. A negative n, a formatting error, leaves the result empty.
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, ap2);
    out.assign(big.data(), static_cast<size_t>(n));
  }
  va_end(ap2);
  uselocale(old);
  return out;
}

std::string FormatC(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = FormatCV(fmt, ap);
  va_end(ap);
  return s;
}

std::string FormatDoubleShortest(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminator, so the end of the text comes from res.ptr.
  return std::string(buf, res.ptr);
}
