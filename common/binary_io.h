// Little-endian binary reading and writing with checked counts: a reader never
// reads past its buffer, it fails and stays failed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Decodes and encodes fixed-width numbers one byte at a time, so the stored layout does not depend
// on the host's byte order. The typed reads all end in ReadBytes, which advances pos, and since
// failed is never cleared a caller can read a whole record and test it once. The append functions
// write the matching layout to the end of a string. The reader only borrows its bytes.
struct ByteReader {
  const unsigned char* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  int failed = 0;
};

inline ByteReader MakeByteReader(const void* data, size_t size) {
  ByteReader r;
  r.data = static_cast<const unsigned char*>(data);
  r.size = size;
  return r;
}
// The reader points into s, so the string must outlive it and stay unmodified meanwhile.
inline ByteReader MakeByteReader(const std::string& s) { return MakeByteReader(s.data(), s.size()); }

inline size_t BytesLeft(const ByteReader& r) { return r.failed ? 0 : r.size - r.pos; }

// Copies `n` bytes; on a short buffer sets failed, zero-fills and returns 0.
inline int ReadBytes(ByteReader* r, void* out, size_t n) {
  // Subtracting on the right avoids the wraparound that pos + n could suffer with a huge n. With
  // size 10 and pos 8, a 4-byte read fails and pos stays 8.
  if (r->failed || n > r->size - r->pos) {
    r->failed = 1;
    std::memset(out, 0, n);
    return 0;
  }
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
  return 1;
}

inline uint32_t ReadU32LE(ByteReader* r) {
  unsigned char b[4];
  if (!ReadBytes(r, b, 4)) return 0;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline int32_t ReadI32LE(ByteReader* r) { return static_cast<int32_t>(ReadU32LE(r)); }
inline uint16_t ReadU16LE(ByteReader* r) {
  unsigned char b[2];
  if (!ReadBytes(r, b, 2)) return 0;
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline uint64_t ReadU64LE(ByteReader* r) {
  // Separate statements fix the order, low word first; inside one expression the two reads could
  // run in either order.
  uint64_t lo = ReadU32LE(r);
  uint64_t hi = ReadU32LE(r);
  return lo | hi << 32;
}
inline float ReadF32LE(ByteReader* r) {
  uint32_t u = ReadU32LE(r);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline double ReadF64LE(ByteReader* r) {
  uint64_t u = ReadU64LE(r);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

inline void AppendU16LE(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8));
}
inline void AppendU32LE(std::string* s, uint32_t v) {
  for (int k = 0; k < 4; ++k) s->push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
inline void AppendI32LE(std::string* s, int32_t v) { AppendU32LE(s, static_cast<uint32_t>(v)); }
inline void AppendU64LE(std::string* s, uint64_t v) {
  AppendU32LE(s, static_cast<uint32_t>(v));
  AppendU32LE(s, static_cast<uint32_t>(v >> 32));
}
inline void AppendF32LE(std::string* s, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  AppendU32LE(s, u);
}
inline void AppendF64LE(std::string* s, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  AppendU64LE(s, u);
}
