// STL import: detection, the streaming reader, the bounds pass and the work
// load order. The rasteriser lives in stl_raster.cpp.
#include "workpiece/stl_import.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>

#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "platform/capabilities.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "workpiece/load_rotation.h"
#include "workpiece/work_grid.h"

// Recognises an STL file, streams its facets and sizes the work grid from their bounds.
// LoadStlWorkpiece drives the order: detect the kind, run the bounds pass, allocate the grid, then
// let ComputeStlHeightMap fill it. StlReader carries the state of one pass, and ReadStlFacet hands
// out one triangle per call from either the ASCII or the binary reader: 1 for a facet, 0 at the
// end, -1 for damage. The cause of a failure travels in stl_error, which the load shows to the
// user.
std::string stl_error;
// Set by LoadStlWorkpiece; while it is nonzero the readers pump one message every kPumpEvery lines
// or facets.
int32_t stl_pump_messages = 0;

namespace {

// A whole number of records, 20971 * 50 = 1048550 bytes, so no facet ever straddles two chunks.
constexpr size_t kChunkFacets = 20971;  // 50-byte facets in about 1 MiB
constexpr size_t kAsciiChunk = size_t{1} << 20;
constexpr uint32_t kPumpEvery = 4096;

// Returns -1 so that a facet reader can report damage and return in one statement. OpenStlReader
// ignores the value, because its own failure code is 0.
int32_t Fail(const StlReader& r, const std::string& where, const std::string& why) {
  stl_error = r.path + ": " + where + ": " + why;
  return -1;
}

// Built byte by byte, so the result does not depend on the host's byte order or on the alignment
// of p.
uint32_t Load32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The caller closes the stream. The size goes with it because detection and the facet count check
// both compare against it.
FILE* OpenSource(const StlSource& s, uint64_t* size) {
  FILE* f = nullptr;
  if (s.image) {
    *size = s.image->size();
    if (s.image->empty()) return nullptr;  // fmemopen refuses empty buffers
    // The stream reads straight from the image, so the image must outlive it. The cast is harmless
    // as the mode is read only.
    f = fmemopen(const_cast<char*>(s.image->data()), s.image->size(), "rb");
    return f;
  }
  const std::string os = ToOsPath(s.path);
  f = std::fopen(os.c_str(), "rb");
  if (!f) return nullptr;
  struct stat st;
  // Opening a directory for reading can succeed, and a pipe has no usable size, so only regular
  // files pass.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return f;
}

int IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Case-insensitive prefix test.
int StartsWithNoCase(const char* p, const char* e, const char* word) {
  // Only the text is folded to lower case, so `word` must be given in lower case.
  for (; *word; ++word, ++p)
    if (p >= e || Lower(static_cast<unsigned char>(*p)) != static_cast<unsigned char>(*word)) return 0;
  return 1;
}

// "end" then blanks then `word`, or "end" + `word`.
int MatchEndWord(const char* p, const char* e, const char* word) {
  // Accepts "endloop", "end loop" and "END   LOOP" alike. It is a prefix test: whatever follows
  // the word is ignored.
  if (!StartsWithNoCase(p, e, "end")) return 0;
  const char* q = p + 3;
  while (q < e && IsBlank(static_cast<unsigned char>(*q))) ++q;
  return StartsWithNoCase(q, e, word);
}

// '+' is left out, so "+1.5" is read from its first digit; from_chars would not take a leading
// plus.
int IsNumberStart(unsigned char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The characters that start a keyword: "efsovEFSOV".
int IsKeywordStart(unsigned char c) {
  c = Lower(c);
  return c == 'e' || c == 'f' || c == 's' || c == 'o' || c == 'v';
}

// Plain decimals (a mantissa below 2^53, a small exponent) are converted
// exactly with one rounding, as from_chars would; anything else goes to
// from_chars. Returns the end of the number, or null to fall back.
const char* ParseSimpleDecimal(const char* p, const char* e, double* out) {
  // Powers of ten up to 1e22 are exact in a double, so the single multiplication or division below
  // is the only rounding.
  static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* q = p;
  const bool negative = q < e && *q == '-';
  if (negative) ++q;
  const char* digits = q;
  uint64_t mantissa = 0;
  while (q < e && static_cast<unsigned>(*q - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
  int count = static_cast<int>(q - digits);
  int scale = 0;
  if (q < e && *q == '.') {
    const char* frac = ++q;
    while (q < e && static_cast<unsigned>(*q - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
    scale = -static_cast<int>(q - frac);
    // scale is negative here, so this adds the fraction digits: "12.5" gives mantissa 125, scale
    // -1 and count 3, and the result is 125 / 10.
    count -= scale;
  }
  // Up to 19 digits cannot wrap the mantissa; exact only below 2^53.
  if (count == 0 || count > 19 || mantissa > (uint64_t{1} << 53)) return nullptr;
  if (q < e && (*q == 'e' || *q == 'E')) {
    const char* x = q + 1;
    int sign = 1;
    if (x < e && (*x == '-' || *x == '+')) sign = *x++ == '-' ? -1 : 1;
    // An "e" without digits goes to from_chars, which reads the number before it.
    if (x >= e || static_cast<unsigned>(*x - '0') >= 10) return nullptr;
    int exp10 = 0;
    while (x < e && static_cast<unsigned>(*x - '0') < 10) {
      exp10 = exp10 * 10 + (*x++ - '0');
      // Leaves before exp10 can overflow; such exponents are beyond the table anyway.
      if (exp10 > 1000) return nullptr;
    }
    scale += sign * exp10;
    q = x;
  }
  if (scale < -22 || scale > 22) return nullptr;
  double v = static_cast<double>(mantissa);
  v = scale < 0 ? v / kPow10[-scale] : v * kPow10[scale];
  *out = negative ? -v : v;
  return q;
}

// Three numbers after a keyword. A number starts at the first of
// "0123456789-." and the next one after the next blank or tab; a missing one
// reads 0. 0 when a number is not finite ("nan", "inf", out of range).
int ParseThreeNumbers(const char* p, const char* e, double out[3]) {
  // p must point past a keyword in the same line, because the test for "nan" and "inf" looks at
  // p[-1]. Requiring a blank or '+' before the letter keeps it from matching in the middle of a
  // word.
  for (int n = 0; n < 3; ++n) {
    out[n] = 0;
    while (p < e && !IsNumberStart(static_cast<unsigned char>(*p))) {
      const unsigned char c = Lower(static_cast<unsigned char>(*p));
      if ((c == 'n' || c == 'i') && (IsBlank(static_cast<unsigned char>(p[-1])) || p[-1] == '+') &&
          (StartsWithNoCase(p, e, "nan") || StartsWithNoCase(p, e, "inf")))
        return 0;
      ++p;
    }
    if (p >= e) continue;
    double v = 0;
    if (const char* end = ParseSimpleDecimal(p, e, &v)) {
      out[n] = v;
      // Anything glued to the number is dropped up to the next blank, so "1.5abc" counts as one
      // number and not as the start of another.
      p = end;
      while (p < e && !IsBlank(static_cast<unsigned char>(*p))) ++p;
      continue;
    }
    auto res = std::from_chars(p, e, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
      // Underflow (a negative exponent) reads as 0 the way the C library
      // does; overflow is damage.
      const char* x = p;
      while (x < res.ptr && *x != 'e' && *x != 'E') ++x;
      // The sign of the exponent tells the two cases apart: "1e-400" becomes 0, "1e400" is
      // refused.
      if (x + 1 >= res.ptr || x[1] != '-') return 0;
      v = 0;
    } else if (res.ec != std::errc()) {
      v = 0;  // "-" or "." alone
    }
    // "-inf" and "-nan" begin with '-', so they pass the letter test above and are caught only
    // here.
    if (!std::isfinite(v)) return 0;
    out[n] = v;
    while (p < e && !IsBlank(static_cast<unsigned char>(*p))) ++p;
  }
  return 1;
}

// What one line meant to the reader: nothing to hand out yet, a finished triangle, the end of the
// solid, or damage already described in stl_error.
enum LineResult { LINE_NOTHING, LINE_FACET, LINE_END, LINE_DAMAGED };

// Works on one line at a time and keeps the open loop in *r between calls. Vertices gather in
// r->loop, and the triangle is handed out at "endloop", not at the third vertex. Leading
// characters that cannot start a keyword are skipped, and unknown words are ignored.
LineResult ParseAsciiLine(StlReader* r, const char* p, const char* e, StlFacet* out) {
  while (p < e && IsBlank(static_cast<unsigned char>(*p))) ++p;
  while (p < e && !IsKeywordStart(static_cast<unsigned char>(*p))) ++p;
  if (p >= e) return LINE_NOTHING;
  auto where = [r]() { return "line " + std::to_string(r->line_no); };
  const unsigned char first = Lower(static_cast<unsigned char>(*p));
  if (first == 'v') {
    if (!StartsWithNoCase(p, e, "vertex")) return LINE_NOTHING;
    double v[3];
    if (!ParseThreeNumbers(p + 6, e, v)) {
      Fail(*r, where(), "vertex is not a finite number");
      return LINE_DAMAGED;
    }
    // Heights and bounds are single precision: a coordinate beyond its range
    // would become an infinite height.
    for (double c : v)
      if (std::fabs(c) > std::numeric_limits<float>::max()) {
        Fail(*r, where() + " (facet " + std::to_string(r->facets_begun) + ")", "vertex is beyond the range of a height");
        return LINE_DAMAGED;
      }
    // Only the first three vertices of a loop count.
    if (r->vertex_count < 3) std::memcpy(r->loop[r->vertex_count++], v, sizeof(v));
    return LINE_NOTHING;
  }
  if (first != 'e') {
    if (first == 'f' && StartsWithNoCase(p, e, "facet")) {
      ++r->facets_begun;
      if (!ParseThreeNumbers(p + 5, e, r->normal)) {
        Fail(*r, where(), "normal is not a finite number");
        return LINE_DAMAGED;
      }
    } else if (first == 'o' && StartsWithNoCase(p, e, "outer")) {
      r->in_loop = 1;
      r->loop_line = static_cast<int32_t>(std::min<int64_t>(r->line_no, INT32_MAX));
      // A new loop starts empty, so vertices left by a loop that never ended cannot leak into it.
      r->vertex_count = 0;
    }
    return LINE_NOTHING;
  }
  if (MatchEndWord(p, e, "loop")) {
    LineResult res = LINE_NOTHING;
    // A loop with fewer than three vertices has no triangle.
    if (r->vertex_count >= 3) {
      std::memcpy(out->v, r->loop, sizeof(out->v));
      std::memcpy(out->n, r->normal, sizeof(out->n));
      // Only the binary reader makes the single precision test; the text coordinates are kept as
      // doubles.
      out->float_degenerate = 0;
      res = LINE_FACET;
    }
    r->vertex_count = 0;
    r->in_loop = 0;
    return res;
  }
  if (MatchEndWord(p, e, "facet")) return LINE_NOTHING;
  if (MatchEndWord(p, e, "solid")) {
    // A solid that ends inside a loop has lost part of a facet, so it is reported instead of being
    // taken as a normal end.
    if (r->in_loop) {
      Fail(*r, where(), "\"endsolid\" inside the loop of line " + std::to_string(r->loop_line));
      return LINE_DAMAGED;
    }
    return LINE_END;
  }
  return LINE_NOTHING;
}

// Refills the ASCII chunk; 0 at the end of the file.
int FillChunk(StlReader* r) {
  // The extra byte asked for lets a small file finish in one read: for 300 bytes it wants 301,
  // gets 300 and knows the end is reached.
  if (r->at_eof) return 0;
  // Small files need no 1 MiB buffer; a short read still tells the end.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kAsciiChunk, r->size + 1));
  r->chunk.resize(want);
  size_t got = std::fread(r->chunk.data(), 1, want, r->file);
  r->pos = 0;
  r->end = got;
  r->bytes_read += got;
  AddProgress(static_cast<int64_t>(got));
  UpdateProgress();
  if (got < want) r->at_eof = 1;
  return got > 0;
}

// Lines are parsed in place in the chunk where possible. A line cut by a chunk boundary is joined
// in r->carry: "vertex 1 2" at the end of one chunk and " 3" at the start of the next are parsed
// as "vertex 1 2 3".
int32_t ReadAsciiFacet(StlReader* r, StlFacet* out) {
  if (r->ended) return 0;
  for (;;) {
    // Next whole line: from the chunk, or the carry plus the chunk.
    const char* line = nullptr;
    size_t line_len = 0;
    int have_line = 0;
    while (!have_line) {
      if (r->pos >= r->end && !FillChunk(r)) {
        // A last line without a newline is still waiting in the carry and is handed out as a
        // normal line.
        if (r->carry.empty()) break;
        line = r->carry.data();
        line_len = r->carry.size();
        have_line = 2;
        break;
      }
      const char* base = reinterpret_cast<const char*>(r->chunk.data());
      const void* nl = std::memchr(base + r->pos, '\n', r->end - r->pos);
      if (!nl) {
        r->carry.append(base + r->pos, r->end - r->pos);
        r->pos = r->end;
        continue;
      }
      // A '\r' before the newline stays in the line; ParseThreeNumbers skips it along with the
      // tail of the last number.
      size_t stop = static_cast<size_t>(static_cast<const char*>(nl) - base);
      if (r->carry.empty()) {
        line = base + r->pos;
        line_len = stop - r->pos;
        have_line = 1;
      } else {
        r->carry.append(base + r->pos, stop - r->pos);
        line = r->carry.data();
        line_len = r->carry.size();
        have_line = 2;
      }
      r->pos = stop + 1;
    }
    if (!have_line) {
      r->ended = 1;
      // A file that just stops without "endsolid" ends normally, unless a loop is still open.
      if (r->in_loop)
        return Fail(*r, "line " + std::to_string(r->line_no),
                    "the file ends inside the loop of line " + std::to_string(r->loop_line));
      return 0;
    }
    ++r->line_no;
    LineResult res = ParseAsciiLine(r, line, line + line_len, out);
    // Cleared only after parsing, because `line` points into the carry when have_line is 2.
    if (have_line == 2) r->carry.clear();
    if (stl_pump_messages && (r->line_no % kPumpEvery) == 0) PumpOneMessage();
    switch (res) {
      case LINE_FACET:
        return 1;
      case LINE_END:
        r->ended = 1;
        return 0;
      case LINE_DAMAGED:
        r->ended = 1;
        return -1;
      default:
        break;
    }
  }
}

// A record is twelve 4-byte floats, normal first and then three vertices, followed by two bytes
// that are stepped over. r->done counts the facets handed out, so messages use done + 1.
int32_t ReadBinaryFacet(StlReader* r, StlFacet* out) {
  if (r->done >= r->count) return 0;
  if (r->pos >= r->end) {
    size_t want = std::min<size_t>(kChunkFacets, r->count - r->done) * 50;
    r->chunk.resize(want);
    size_t got = std::fread(r->chunk.data(), 1, want, r->file);
    r->bytes_read += got;
    AddProgress(static_cast<int64_t>(got));
    UpdateProgress();
    // Any short read is damage, since OpenStlReader has checked the count against the size. The
    // facet named is the first incomplete one: with done = 0 and 120 bytes read it is 120 / 50 + 1
    // = 3.
    if (got != want)
      return Fail(*r, "facet " + std::to_string(r->done + got / 50 + 1),
                  "the file ends before facet " + std::to_string(r->count) + " of the count");
    r->pos = 0;
    r->end = want;
  }
  const unsigned char* p = r->chunk.data() + r->pos;
  uint32_t w[12];
  if constexpr (std::endian::native == std::endian::little) {
    // Copied instead of cast: with 50-byte records every other one starts off a 4-byte boundary.
    std::memcpy(w, p, sizeof(w));
  } else {
    for (int k = 0; k < 12; ++k) w[k] = Load32(p + 4 * k);
  }
  if (r->kind == STL_BINARY_SWAPPED)
    for (auto& x : w) x = Swap32(x);
  // An all-ones exponent is an infinity or a NaN.
  uint32_t bad = 0;
  // All twelve words are folded into one flag; the search for the offending word runs only when it
  // is set.
  for (uint32_t x : w) bad |= (x & 0x7F800000u) == 0x7F800000u;
  if (bad) {
    int k = 0;
    while ((w[k] & 0x7F800000u) != 0x7F800000u) ++k;
    // Words 0 to 2 are the normal, 3 to 11 the vertices.
    return Fail(*r, "facet " + std::to_string(r->done + 1), k < 3 ? "normal is not finite" : "vertex is not finite");
  }
  float f[12];
  std::memcpy(f, w, sizeof(f));
  for (int k = 0; k < 3; ++k) out->n[k] = f[k];
  for (int v = 0; v < 3; ++v)
    for (int k = 0; k < 3; ++k) out->v[v][k] = f[3 + 3 * v + k];
  out->float_degenerate = IsDegenerateTriangleF(f + 3, f + 6, f + 9);
  r->pos += 50;
  ++r->done;
  if (stl_pump_messages && (r->done % kPumpEvery) == 0) PumpOneMessage();
  return 1;
}

}  // namespace

// Swaps in place; count is the number of 4-byte words, not of bytes.
void SwapWords32(void* words, size_t count) {
  auto* p = static_cast<unsigned char*>(words);
  for (size_t i = 0; i < count; ++i, p += 4) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
}

// The order of the tests matters. An exact match of count and size comes first, because a binary
// header may itself contain the word "facet"; the loose match that allows trailing bytes comes
// last. For 684 bytes (684 - 84) / 50 = 12, so a stored count of 12 means binary and 0x0C000000
// means byte-swapped.
int32_t DetectStlFormatBytes(const unsigned char* head, size_t head_bytes, uint64_t file_size) {
  if (file_size == 0 || head_bytes == 0) return STL_NONE;
  // A binary file holds at least its 84-byte head; the count must be there.
  if (head_bytes >= 84 && file_size >= 84) {
    const uint64_t f = (file_size - 84) / 50;
    const uint32_t c = Load32(head + 80);
    if (f == c) return STL_BINARY;
    if (f == Swap32(c)) return STL_BINARY_SWAPPED;
  }
  // Stopping four bytes before the end leaves room for the five letters of "facet" at the last
  // position.
  const size_t positions = std::min<size_t>(250, head_bytes >= 5 ? head_bytes - 4 : 0);
  for (size_t i = 0; i < positions; ++i)
    if (StartsWithNoCase(reinterpret_cast<const char*>(head) + i, reinterpret_cast<const char*>(head) + head_bytes,
                         "facet"))
      return STL_ASCII;
  if (head_bytes >= 84 && file_size >= 84) {
    const uint64_t f = (file_size - 84) / 50;
    const uint32_t c = Load32(head + 80);
    // With 1084 bytes there is room for 20 facets, so a count of 12 is accepted here. This loose
    // match is tried for the unswapped order only.
    if (c != 0 && f != 0 && f >= c) return STL_BINARY;  // binary with trailing bytes
  }
  return STL_NONE;
}

int32_t DetectStlFormatSource(const StlSource& source) {
  uint64_t size = 0;
  FILE* f = OpenSource(source, &size);
  if (!f) return STL_NONE;
  // Enough for the 84-byte binary head and for the 250 positions at which "facet" is looked for.
  unsigned char head[256];
  size_t got = std::fread(head, 1, sizeof(head), f);
  std::fclose(f);
  return DetectStlFormatBytes(head, got, size);
}

int32_t DetectStlFormat(const std::string& path) {
  StlSource s;
  s.path = path;
  return DetectStlFormatSource(s);
}

// *r must be initialised, because a file it still holds is closed before the reset. On success an
// ASCII file stands at its start and a binary one just behind the head, where ReadBinaryFacet
// expects facet 1.
int32_t OpenStlReader(StlReader* r, int32_t kind, const StlSource& source) {
  CloseStlReader(r);
  *r = StlReader();
  r->path = source.path;
  // STL_DME is read exactly like a plain binary file.
  r->kind = kind == STL_DME ? STL_BINARY : kind;
  if (r->kind != STL_ASCII && r->kind != STL_BINARY && r->kind != STL_BINARY_SWAPPED) {
    stl_error = source.path + ": not an STL file";
    return 0;
  }
  r->file = OpenSource(source, &r->size);
  if (!r->file) {
    stl_error = source.path + ": cannot be opened";
    return 0;
  }
  if (r->kind == STL_ASCII) return 1;
  unsigned char head[84];
  size_t got = std::fread(head, 1, sizeof(head), r->file);
  r->bytes_read = got;
  AddProgress(static_cast<int64_t>(got));
  if (got != sizeof(head)) {
    Fail(*r, "header", "the file is shorter than the 84-byte header");
    CloseStlReader(r);
    return 0;
  }
  uint32_t c = Load32(head + 80);
  if (r->kind == STL_BINARY_SWAPPED) c = Swap32(c);
  // The count must fit the file (checked in 64 bits); trailing bytes may follow.
  if (84 + uint64_t{50} * c > r->size) {
    Fail(*r, "header", "the count of " + std::to_string(c) + " facets runs past the end of the file");
    CloseStlReader(r);
    return 0;
  }
  r->count = c;
  return 1;
}

int32_t ReadStlFacet(StlReader* r, StlFacet* out) {
  // A reader that is closed, or was never opened, looks like one at its end.
  if (!r->file) return 0;
  return r->kind == STL_ASCII ? ReadAsciiFacet(r, out) : ReadBinaryFacet(r, out);
}

// Closes only the file; counters and buffers stay readable, and a second call does nothing.
void CloseStlReader(StlReader* r) {
  if (r->file) std::fclose(r->file);
  r->file = nullptr;
}

// Compares corners for exact equality. Three distinct points on one line are not reported.
int32_t IsDegenerateTriangleF(const float* a, const float* b, const float* c) {
  auto eq = [](const float* p, const float* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; };
  return eq(a, b) || eq(b, c) || eq(a, c);
}

int32_t IsDegenerateTriangleD(const double* a, const double* b, const double* c) {
  auto eq = [](const double* p, const double* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; };
  return eq(a, b) || eq(b, c) || eq(a, c);
}

// Returns 1 with the grid's size, origin and stock top set, 0 when the file cannot be read or has
// no triangle, and -1 when the grid would be too large. The facets are read in full before any
// grid value changes, so damage found halfway leaves the current grid settings alone.
int32_t ComputeStlBoundsSource(WindowId owner, int32_t kind, const StlSource& source) {
  double lo[3] = {9999999.0, 9999999.0, 9999999.0};
  double hi[3] = {-9999999.0, -9999999.0, -9999999.0};
  if (settings.show_progress)
    BeginProgress(owner, PROGRESS_FILE_SIZE, 0, source.path, "最大最小チェック", "Checking Min-Max");
  StlReader r;
  int32_t rc = OpenStlReader(&r, kind, source) ? 1 : -1;
  int64_t vertices = 0;
  StlFacet f;
  while (rc == 1) {
    rc = ReadStlFacet(&r, &f);
    if (rc != 1) break;
    for (auto& v : f.v) {
      // Turned before it is measured, so the box fits the model in its rotated position.
      if (swing_load) RotateModelPoint(v);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
      ++vertices;
    }
  }
  // Closing the reader and the progress comes before the result is looked at, so failures pass
  // through here too.
  CloseStlReader(&r);
  if (settings.show_progress) EndProgress();
  if (rc < 0) return 0;
  if (vertices == 0) {
    stl_error = source.path + ": no facet with three vertices";
    return 0;
  }
  // Commit only now that the whole pass has succeeded; a grid beyond the
  // limits restores what was there.
  double saved_min[3], saved_max[3];
  std::memcpy(saved_min, work_box_min, sizeof(saved_min));
  std::memcpy(saved_max, work_box_max, sizeof(saved_max));
  const double saved_pitch = grid_pitch, saved_input = work_pitch_input, saved_move = move_pitch;
  for (int k = 0; k < 3; ++k) {
    work_box_min[k] = lo[k];
    work_box_max[k] = hi[k];
  }
  // The new box has to be in place before this call; the pitch used from here on is read back from
  // grid_pitch.
  ChooseGridPitch();
  const double pitch = grid_pitch;
  // A span of 10 at pitch 0.5 gives trunc(20 + 1.001) = 21 nodes. The extra 0.001 saves a node
  // when rounding leaves the quotient just under 20, and the minimum of 2 gives a flat model at
  // least one cell. The counts stay doubles until the limits are checked, so a huge one cannot
  // overflow.
  const double nxd = std::max(2.0, std::trunc((hi[0] - lo[0]) / pitch + 1.001));
  const double nyd = std::max(2.0, std::trunc((hi[1] - lo[1]) / pitch + 1.001));
  // Negated comparisons also reject NaN, which would pass tests written the other way round.
  if (!(pitch > 0) || !(nxd <= double(INT32_MAX)) || !(nyd <= double(INT32_MAX)) ||
      !(nxd * nyd <= double(GRID_MAX_CELLS))) {
    std::memcpy(work_box_min, saved_min, sizeof(saved_min));
    std::memcpy(work_box_max, saved_max, sizeof(saved_max));
    grid_pitch = saved_pitch;
    work_pitch_input = saved_input;
    move_pitch = saved_move;
    stl_error = source.path + ": the model needs a grid of " + FormatC("%.0f x %.0f", nxd, nyd) + " nodes";
    return -1;
  }
  grid_node_area = pitch * pitch;
  if (grid_hooks.pitch_changed) grid_hooks.pitch_changed(pitch);
  grid_nx = static_cast<int32_t>(nxd);
  grid_ny = static_cast<int32_t>(nyd);
  grid_last_i = grid_nx - 1;
  grid_last_j = grid_ny - 1;
  grid_cells = static_cast<int32_t>(int64_t{grid_nx} * grid_ny);
  for (int k = 0; k < 3; ++k) grid_origin[k] = lo[k];
  // Moves the upper X and Y onto the last node: a model from 0 to 10.3 at pitch 0.5 gets 21 nodes
  // and an upper bound of 10.0. Z keeps the highest vertex.
  work_box_max[0] = (grid_nx - 1) * pitch + lo[0];
  work_box_max[1] = (grid_ny - 1) * pitch + lo[1];
  stock_top_corner[0] = work_box_max[0];
  stock_top_corner[1] = work_box_max[1];
  stock_top_corner[2] = hi[2];
  return 1;
}

int32_t ComputeStlBounds(WindowId owner, int32_t kind, const std::string& path) {
  StlSource s;
  s.path = path;
  return ComputeStlBoundsSource(owner, kind, s);
}

// Closes gaps one node wide, first along the rows and then along the columns, which already see
// the nodes filled by the first pass.
void FillHeightMapHoles() {
  if (!grid_heights) return;
  const double base = grid_origin[2];
  float* h = grid_heights;
  auto fill = [base](float* a, float* b, float* c) {
    // With the base at 0 the heights 5, 0, 7 become 5, 6, 7. A gap of two nodes, as in 5, 0, 0, 7,
    // stays open because neither node has two raised neighbours.
    if (*a > base + 0.1 && std::fabs(*b - base) < 0.0001 && *c > base + 0.1) *b = (*a + *c) / 2;
  };
  for (int32_t y = 0; y < grid_ny; ++y)
    for (int32_t j = 0; j + 2 < grid_nx; ++j) {
      float* row = h + int64_t{y} * grid_nx;
      fill(row + j, row + j + 1, row + j + 2);
    }
  for (int32_t x = 0; x < grid_nx; ++x)
    for (int32_t j = 0; j + 2 < grid_ny; ++j)
      fill(h + x + int64_t{j} * grid_nx, h + x + int64_t{j + 1} * grid_nx, h + x + int64_t{j + 2} * grid_nx);
}

// The given kind counts only when it is STL_DME; otherwise it is detected again from the file.
// Returns 1 when loaded, or 0 after showing a message.
int32_t LoadStlWorkpiece(WindowId owner, const std::string& path, int32_t kind, int32_t* kind_out) {
  // Appends stl_error to the message, so the cause must be set before this is called.
  auto damaged = [&]() {
    std::string text = std::string(STL_DAMAGED_TEXT) + "\n" + stl_error;
    ShowMessageText(text, STL_DAMAGED_CAPTION, BOX_OK | BOX_TOPMOST);
    return int32_t{0};
  };
  auto memory = [&]() {
    ShowMessageText(WORK_MEMORY_OVER_TEXT, WORK_MEMORY_OVER_CAPTION, BOX_OK | BOX_TOPMOST);
    return int32_t{0};
  };
  if (kind != STL_DME) kind = DetectStlFormat(path);
  if (kind_out) *kind_out = kind;
  // Keep the window alive through the passes, as the other long loads do.
  stl_pump_messages = CanPumpEachStep() && !command_line.batch_no_display;
  if (kind == STL_NONE) {
    stl_error = path + ": not an STL file of a known form";
    return damaged();
  }
  int32_t r = ComputeStlBounds(owner, kind, path);
  // The two failures get different messages: 0 is a problem with the file, a negative value a grid
  // beyond the limits.
  if (r == 0) return damaged();
  if (r < 0) return memory();
  // Comes after the bounds pass, which has just set grid_nx, grid_ny and grid_cells.
  if (!AllocWorkGrid(1)) return memory();
  if (!ComputeStlHeightMap(owner, kind, path)) {
    // Frees the grid, so that a failed pass does not leave a partly filled one behind.
    FreeWorkGrid();
    return damaged();
  }
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  return 1;
}
