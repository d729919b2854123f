// The bounds-checked RIFF/WAVE reader.
#include "platform/wav_reader.h"

namespace {

// Little-endian read. Each byte is widened to 32 unsigned bits before its shift, so a top byte of
// 0x80 or more never reaches an int's sign bit. The bytes 24 08 00 00 give 0x0824 = 2084.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool Tag(const uint8_t* p, const char* t) { return p[0] == t[0] && p[1] == t[1] && p[2] == t[2] && p[3] == t[3]; }

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_FLOAT = 3;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

}  // namespace

int ReadWavPcm(const uint8_t* image, size_t size, WavPcmInfo* info) {
  if (!image || !info || size < 12) return 0;
  if (!Tag(image, "RIFF") || !Tag(image + 8, "WAVE")) return 0;
  // The RIFF length may overstate the file (some writers leave it); the
  // image's own size is the limit.
  size_t end = size;
  // Widened to 64 bits so a length of 0xFFFFFFFF plus the 8 header bytes does not wrap. A length
  // too small to hold a chunk leaves the loop below unentered, and the result is 0.
  uint64_t riff_end = static_cast<uint64_t>(U32(image + 4)) + 8;
  if (riff_end < end) end = static_cast<size_t>(riff_end);
  WavPcmInfo found;
  bool have_format = false, have_data = false;
  size_t pos = 12;
  // A full 8-byte chunk header must fit before it is read, which also keeps end - body from going
  // below zero. The two chunks may come in either order.
  while (pos + 8 <= end && !(have_format && have_data)) {
    const uint8_t* chunk = image + pos;
    uint64_t length = U32(chunk + 4);
    size_t body = pos + 8;
    uint64_t available = end - body;
    if (Tag(chunk, "fmt ")) {
      // The 16 bytes cover each field read below; the extensible sub-format lies further in and
      // needs the 40 checked for it.
      if (length < 16 || length > available) return 0;
      uint16_t format = U16(chunk + 8);
      if (format == FORMAT_EXTENSIBLE && length >= 40) format = U16(chunk + 8 + 24);  // sub-format GUID's first word
      found.channels = U16(chunk + 10);
      // Dropping the top bit keeps the value non-negative; the range test below then decides.
      found.sample_rate = static_cast<int32_t>(U32(chunk + 12) & 0x7FFFFFFF);
      found.block_align = U16(chunk + 20);
      found.bits_per_sample = U16(chunk + 22);
      found.is_float = format == FORMAT_FLOAT ? 1 : 0;
      if (format != FORMAT_PCM && format != FORMAT_FLOAT) return 0;
      if (found.channels < 1 || found.channels > 8 || found.sample_rate < 1000 || found.sample_rate > 384000)
        return 0;
      int b = found.bits_per_sample;
      if (found.is_float ? b != 32 : (b != 8 && b != 16 && b != 24 && b != 32)) return 0;
      // Two channels of 16 bits must give 2 * 2 = 4. Passing this also makes block_align nonzero,
      // which the remainder at the end divides by.
      if (found.block_align != found.channels * (b / 8)) return 0;
      have_format = true;
    } else if (Tag(chunk, "data")) {
      // A data chunk cut short by a truncated file keeps what is there.
      found.data_offset = body;
      found.data_size = static_cast<size_t>(length < available ? length : available);
      have_data = true;
    }
    uint64_t next = static_cast<uint64_t>(body) + length + (length & 1);  // chunks are word-aligned
    // A cut-short data chunk ends the walk here, already recorded, so its "fmt " must have come
    // before it.
    if (next > end) break;
    pos = static_cast<size_t>(next);
  }
  if (!have_format || !have_data) return 0;
  // Drops a partial last frame: 10 bytes with 4 per frame become 8. The size may end up 0 and
  // still count as success.
  found.data_size -= found.data_size % static_cast<size_t>(found.block_align);
  *info = found;
  return 1;
}
