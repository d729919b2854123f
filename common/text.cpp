// CP932 helpers and conversions (glibc iconv).
#include "common/text.h"

#include <cctype>
#include <cerrno>
#include <iconv.h>

// Starts at 0, so PickText returns the Japanese text until this is set.
int english_texts = 0;

int IsCp932LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Walks from the start because a byte on its own does not show whether it is a trail byte. For 41
// 83 5C cut to 2 bytes, the pair would end at 3, so the result is 1.
size_t Cp932SafeCutLength(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  size_t p = 0;
  while (p < max_bytes) {
    size_t w = IsCp932LeadByte(static_cast<unsigned char>(text[p])) ? 2 : 1;
    if (p + w > max_bytes) break;
    p += w;
  }
  return p;
}

std::string Cp932ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (size_t p = 0; p < out.size(); ++p) {
    unsigned char c = static_cast<unsigned char>(out[p]);
    if (IsCp932LeadByte(c)) {
      ++p;  // skip the trail byte
      continue;
    }
    if (c >= 'a' && c <= 'z') out[p] = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

int EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  // Folding keeps the length, so texts of unequal size are rejected before any copy is made.
  return a.size() == b.size() && Cp932ToUpperAscii(a) == Cp932ToUpperAscii(b);
}

int StartsWithIgnoreCaseAscii(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return 0;
  return EqualsIgnoreCaseAscii(text.substr(0, prefix.size()), prefix);
}

int EndsWithIgnoreCaseAscii(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return 0;
  return EqualsIgnoreCaseAscii(text.substr(text.size() - suffix.size()), suffix);
}

namespace {

// Shared loop of both conversions. It returns 1 only when no byte had to be replaced and the
// converter could be opened.
int Convert(const char* to, const char* from, std::string_view in, std::string* out) {
  out->clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Without a converter the bytes are passed through unchanged and 0 is returned.
    out->assign(in);
    return 0;
  }
  int clean = 1;
  std::string buf(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  while (src_left > 0) {
    char* dst = buf.data();
    size_t dst_left = buf.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Appended before the error test, since iconv may have converted good text ahead of the byte
    // it stopped at.
    out->append(buf.data(), buf.size() - dst_left);
    if (r == static_cast<size_t>(-1)) {
      // The output buffer was full; src and src_left have already advanced, so the next round
      // continues with an empty buffer.
      if (errno == E2BIG) continue;
      // Invalid or incomplete sequence: show one '?' and go on after the byte.
      clean = 0;
      // Skipping a single byte lets the conversion resume at the next one: the UTF-8 input 41 FF
      // 42 becomes "A?B".
      out->push_back('?');
      ++src;
      --src_left;
      // Returns the converter to its initial state before it goes on after the bad byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return clean;
}

}  // namespace

int Cp932ToUtf8(std::string_view cp932, std::string* utf8) { return Convert("UTF-8", "CP932", cp932, utf8); }

int Utf8ToCp932(std::string_view utf8, std::string* cp932) { return Convert("CP932", "UTF-8", utf8, cp932); }

std::string Cp932ToUtf8(std::string_view cp932) {
  std::string s;
  Cp932ToUtf8(cp932, &s);
  return s;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string s;
  Utf8ToCp932(utf8, &s);
  return s;
}
