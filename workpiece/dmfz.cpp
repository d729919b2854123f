// The DMFZ container: LZMS blocks from wimlib with sizes, a checked header
// and a CRC-32 of the uncompressed image. Compression and decompression
// stream block by block between files; the destination goes through the
// safe-replace writer.
#include "workpiece/dmfz.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/binary_io.h"
#include "common/files.h"
#include "common/types_grid.h"
#include "workpiece/dmf_file.h"

#if defined(KIRUTA_HAVE_WIMLIB)
#include <wimlib.h>
#endif

// Turns a DMF image into a DMFZ container and back, between files or memory. The public functions
// clear dmfz_error, make sure the library is there, wrap their ends in a Source and a Sink and
// hand both to CompressStream or DecompressStream. Those two hold the whole container format: a
// header with its own CRC, blocks each led by a size word, and a closing CRC of the raw data.
// Decompressed blocks leave before that last CRC is known, so callers must drop the output unless
// the result is 1. The probe result is kept here; a negative value means not yet probed.
int32_t compression_api_state = -1;
// Non-zero makes the library count as missing. It is tested before the cached probe and leaves
// that result alone, so clearing it restores the earlier answer.
int32_t compression_library_disabled = 0;
std::string dmfz_error;
// Limited to 1..DMFZ_MAX_BLOCK_BYTES when used. The block size goes into the header, so reading a
// container does not depend on this setting.
uint32_t dmfz_block_bytes = DMFZ_BLOCK_BYTES;
// 0 takes the hardware thread count. Either way CompressStream limits the number to 1..8 and to
// the number of blocks.
uint32_t dmfz_compress_threads = 0;

namespace {

// Slicing-by-8 tables of the reflected polynomial 0xEDB88320.
struct Crc32Tables {
  uint32_t t[8][256];
  constexpr Crc32Tables() : t{} {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // One step per bit, lowest bit first. For i = 128 seven shifts bring c to 1, and the eighth
      // step gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    // t[s][i] is the effect of byte i followed by s zero bytes, each step pushing one more zero
    // byte through t[0]. Table 0 must be complete before this loop.
    for (uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};
constexpr Crc32Tables kCrc;

// The largest image a DMF of the largest grid can have: nothing bigger is a
// workpiece, whatever a header claims.
constexpr uint64_t kMaxImageBytes = 156 + 12 + 9 * static_cast<uint64_t>(GRID_MAX_CELLS);

// Returns the general failure code -2, so a caller can store the message and leave in one
// statement. The code -1 is kept for a missing library.
int32_t Fail(const std::string& why) {
  dmfz_error = why;
  return -2;
}

// Byte sources and sinks of the streaming core.
struct Source {
  FILE* file = nullptr;
  ByteReader memory;
  int ReadExact(void* out, size_t n) {
    if (file) return std::fread(out, 1, n, file) == n;
    return ReadBytes(&memory, out, n);
  }
  // On a file this consumes a byte when there is one, so it can only be the last call on the
  // source.
  int AtEnd() {
    if (file) return std::fgetc(file) == EOF;
    return BytesLeft(memory) == 0;
  }
};

struct Sink {
  SafeWriter* writer = nullptr;
  std::string* memory = nullptr;
  // The memory branch may throw bad_alloc while the string grows; the callers that use a memory
  // sink catch it.
  int Write(const void* data, size_t n) {
    if (writer) return SafeWriterWrite(writer, data, n);
    memory->append(static_cast<const char*>(data), n);
    return 1;
  }
};

#if defined(KIRUTA_HAVE_WIMLIB)

// Owns one compressor. Copying is deleted because two guards with the same pointer would free it
// twice; freeing null is allowed, so an unfilled guard is fine.
struct CompressorGuard {
  wimlib_compressor* c = nullptr;
  CompressorGuard() = default;
  CompressorGuard(const CompressorGuard&) = delete;
  CompressorGuard& operator=(const CompressorGuard&) = delete;
  ~CompressorGuard() { wimlib_free_compressor(c); }
};
struct DecompressorGuard {
  wimlib_decompressor* d = nullptr;
  ~DecompressorGuard() { wimlib_free_decompressor(d); }
};

// Reads exactly `size` bytes and writes header, blocks and CRC in order. Reading, the CRC and
// writing stay on the calling thread; only the compression of a batch is spread out. An empty
// input gives no blocks, just the header and a CRC of 0.
int32_t CompressStream(Source* in, uint64_t size, Sink* out, const std::string& name) {
  const uint64_t block = std::clamp<uint64_t>(dmfz_block_bytes, 1, DMFZ_MAX_BLOCK_BYTES);
  // Rounds up: 10 bytes in blocks of 4 give (10 + 3) / 4 = 3 blocks, of 4, 4 and 2 bytes.
  const uint64_t count64 = (size + block - 1) / block;
  if (count64 > UINT32_MAX) return Fail(name + ": too large to compress");
  const uint32_t count = static_cast<uint32_t>(count64);
  std::string head;
  head.push_back(static_cast<char>(DMFZ_FIRST_BYTE));
  head.append(DMFZ_SIGNATURE, 7);
  AppendU16LE(&head, DMFZ_VERSION);
  AppendU16LE(&head, DMFZ_ALGORITHM_LZMS);
  AppendU32LE(&head, static_cast<uint32_t>(block));
  AppendU64LE(&head, size);
  AppendU32LE(&head, count);
  // Covers the 28 bytes appended so far, and DecompressStream checks the same 28 before it uses
  // any field.
  AppendU32LE(&head, Crc32Update(0, head.data(), head.size()));
  if (!out->Write(head.data(), head.size())) return Fail(name + ": cannot write the compressed file");

  // Blocks are compressed independently, so a batch of them is compressed
  // on several threads at once; the file is the same for any thread count.
  size_t max_block = static_cast<size_t>(std::max<uint64_t>(1, std::min(block, size)));
  uint32_t threads = std::clamp<uint32_t>(dmfz_compress_threads ? dmfz_compress_threads
                                                                 : std::thread::hardware_concurrency(),
                                          1, 8);
  // No more threads than blocks, yet at least one even for an empty input, since
  // hardware_concurrency may also report 0.
  threads = std::max<uint32_t>(1, std::min(threads, count));
  std::vector<CompressorGuard> comp(threads);
  std::vector<std::vector<unsigned char>> raw(threads), packed(threads);
  try {
    for (uint32_t t = 0; t < threads; ++t) {
      if (wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_LZMS, max_block, 0, &comp[t].c) != 0) {
        if (t == 0) return Fail("cannot create the LZMS compressor");
        // The later vectors and the batch loop use the lowered count, so slots without a
        // compressor are never touched. Only a failure of the first compressor ends the call.
        threads = t;  // fewer threads when memory is short
        break;
      }
      raw[t].resize(max_block);
      packed[t].resize(max_block);
    }
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory to compress");
  }
  std::vector<size_t> len(threads), n(threads);
  auto compress_one = [&](uint32_t t) {
    // The output room is one byte less than the input, so a block that does not shrink returns 0
    // and is stored raw. A one-byte block would have no room at all and skips the call. Each t
    // uses only its own buffers, lengths and compressor, so no lock is needed.
    n[t] = len[t] > 1 ? wimlib_compress(raw[t].data(), len[t], packed[t].data(), len[t] - 1, comp[t].c) : 0;
  };
  uint32_t crc = 0;
  uint64_t left = size;
  for (uint32_t b = 0; b < count; b += threads) {
    // The last batch may be short: 10 blocks on 8 threads run as 8 and then 2.
    const uint32_t batch = std::min(threads, count - b);
    for (uint32_t t = 0; t < batch; ++t) {
      len[t] = static_cast<size_t>(std::min(block, left));
      if (!in->ReadExact(raw[t].data(), len[t])) return Fail(name + ": cannot read the data to compress");
      // The CRC runs over the raw bytes in file order across all blocks, so it also catches a
      // block that unpacks without an error but wrongly.
      crc = Crc32Update(crc, raw[t].data(), len[t]);
      left -= len[t];
    }
    std::vector<std::thread> workers;
    try {
      for (uint32_t t = 1; t < batch; ++t) workers.emplace_back(compress_one, t);
    } catch (const std::system_error&) {
      // No more threads: the rest of the batch runs here.
    }
    // Worker k handles slot k + 1, so the slots after the started workers are left over. With a
    // batch of 8 and only 3 workers started, this thread does slots 4 to 7 and then slot 0.
    for (uint32_t t = static_cast<uint32_t>(workers.size()) + 1; t < batch; ++t) compress_one(t);
    compress_one(0);
    // The joins must come before the results are read, and before the next batch reuses the
    // buffers.
    for (std::thread& w : workers) w.join();
    for (uint32_t t = 0; t < batch; ++t) {
      std::string word;
      const bool stored = n[t] == 0;
      // The flag bit marks a raw block, and the other bits hold the byte count that follows the
      // word.
      AppendU32LE(&word, stored ? static_cast<uint32_t>(len[t]) | DMFZ_STORED_FLAG : static_cast<uint32_t>(n[t]));
      if (!out->Write(word.data(), 4) ||
          !out->Write(stored ? raw[t].data() : packed[t].data(), stored ? len[t] : n[t]))
        return Fail(name + ": cannot write the compressed file");
    }
  }
  std::string tail;
  AppendU32LE(&tail, crc);
  if (!out->Write(tail.data(), 4)) return Fail(name + ": cannot write the compressed file");
  return 1;
}

// Checks the header from the outside in: marker, signature, header CRC, then each field, and only
// then allocates. Blocks go to `out` as they are unpacked, so a later failure leaves a partial
// output for the caller to discard.
int32_t DecompressStream(Source* in, uint64_t source_size, Sink* out, const std::string& name, uint64_t max_image) {
  unsigned char head[DMFZ_HEADER_BYTES];
  if (!in->ReadExact(head, sizeof head)) return Fail(name + ": too short for a compressed workpiece");
  if (head[0] != DMFZ_FIRST_BYTE) return Fail(name + ": not a compressed workpiece");
  if (std::memcmp(head + 1, DMFZ_SIGNATURE, 7) != 0)
    return Fail(name + ": compressed with an unknown method (the signature is not KIRUTAZ)");
  ByteReader r = MakeByteReader(head, sizeof head);
  // The marker and signature were compared in place; the numeric fields start at offset 8.
  r.pos = 8;
  uint16_t version = ReadU16LE(&r);
  uint16_t algorithm = ReadU16LE(&r);
  uint32_t block = ReadU32LE(&r);
  uint64_t size = ReadU64LE(&r);
  uint32_t count = ReadU32LE(&r);
  uint32_t head_crc = ReadU32LE(&r);
  if (Crc32Update(0, head, 28) != head_crc) return Fail(name + ": the header is damaged");
  if (version != DMFZ_VERSION) return Fail(name + ": container version " + std::to_string(version) + " is not supported");
  if (algorithm != DMFZ_ALGORITHM_LZMS) return Fail(name + ": compression method " + std::to_string(algorithm) + " is not supported");
  if (block == 0 || block > DMFZ_MAX_BLOCK_BYTES) return Fail(name + ": block size " + std::to_string(block) + " is not valid");
  // This must precede the block count test: with the size bounded, the rounding sum there cannot
  // wrap round.
  if (size > max_image) return Fail(name + ": uncompressed size " + std::to_string(size) + " is beyond any workpiece");
  // Compared in 64 bits, so a size needing more blocks than the 32-bit count can hold does not
  // match by accident.
  if ((size + block - 1) / block != count) return Fail(name + ": block count does not match the size");
  // Every block needs at least its size word: a header that promises more
  // than the file holds is refused before any buffer is made.
  if (DMFZ_HEADER_BYTES + 4 * static_cast<uint64_t>(count) + 4 > source_size)
    return Fail(name + ": file is shorter than its header says");

  DecompressorGuard dec;
  size_t max_block = static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(block, size)));
  if (wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_LZMS, max_block, &dec.d) != 0)
    return Fail("cannot create the LZMS decompressor");
  std::vector<unsigned char> raw, packed;
  try {
    raw.resize(max_block);
    packed.resize(max_block);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory to decompress");
  }
  uint32_t crc = 0;
  uint64_t left = size;
  for (uint32_t b = 0; b < count; ++b) {
    // Full blocks except for the last, which takes what is left: 10 bytes in blocks of 4 give 4, 4
    // and 2.
    size_t len = static_cast<size_t>(std::min<uint64_t>(block, left));
    unsigned char wb[4];
    if (!in->ReadExact(wb, 4)) return Fail(name + ": file ends inside block " + std::to_string(b));
    // Each byte is widened to unsigned first; shifting a promoted int by 24 could overflow into
    // its sign bit.
    uint32_t word = uint32_t(wb[0]) | uint32_t(wb[1]) << 8 | uint32_t(wb[2]) << 16 | uint32_t(wb[3]) << 24;
    uint32_t stored = word & ~DMFZ_STORED_FLAG;
    if (word & DMFZ_STORED_FLAG) {
      // A raw block must match the expected length exactly, since its word carries no other
      // information.
      if (stored != len) return Fail(name + ": block " + std::to_string(b) + " has a wrong size");
      if (!in->ReadExact(raw.data(), len)) return Fail(name + ": file ends inside block " + std::to_string(b));
    } else {
      // The upper limit also keeps the read below inside `packed`, which holds max_block bytes and
      // so at least len.
      if (stored == 0 || stored > len) return Fail(name + ": block " + std::to_string(b) + " has a wrong size");
      if (!in->ReadExact(packed.data(), stored)) return Fail(name + ": file ends inside block " + std::to_string(b));
      int rc = wimlib_decompress(packed.data(), stored, raw.data(), len, dec.d);
      if (rc != 0) {
        std::printf("Cannot decompress data: %d.\n", rc);
        return Fail(name + ": block " + std::to_string(b) + " is damaged");
      }
    }
    crc = Crc32Update(crc, raw.data(), len);
    if (!out->Write(raw.data(), len)) return Fail(name + ": cannot write the decompressed data");
    left -= len;
  }
  unsigned char cb[4];
  if (!in->ReadExact(cb, 4)) return Fail(name + ": file ends before its check sum");
  uint32_t want = uint32_t(cb[0]) | uint32_t(cb[1]) << 8 | uint32_t(cb[2]) << 16 | uint32_t(cb[3]) << 24;
  // Compared only after every block has been written out, which is why success is not known before
  // this point.
  if (want != crc) return Fail(name + ": check sum does not match (damaged data)");
  if (!in->AtEnd()) return Fail(name + ": unexpected bytes after the compressed data");
  return 1;
}

#endif  // KIRUTA_HAVE_WIMLIB

struct FileCloser {
  FILE* f = nullptr;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

// The closer owns the stream even when a later step fails, so callers need no cleanup of their
// own. On success the stream is back at the start and *size is the file length.
int32_t OpenSource(const std::string& path, FileCloser* closer, uint64_t* size) {
  closer->f = std::fopen(path.c_str(), "rb");
  if (!closer->f) return Fail(path + ": cannot open: " + std::strerror(errno));
  if (fseeko(closer->f, 0, SEEK_END) != 0) return Fail(path + ": cannot tell the size");
  off_t end = ftello(closer->f);
  // ftello reports failure as -1, which would become a huge length once cast to unsigned.
  if (end < 0 || fseeko(closer->f, 0, SEEK_SET) != 0) return Fail(path + ": cannot tell the size");
  *size = static_cast<uint64_t>(end);
  return 1;
}

// Up to 8 leading bytes of a file; how many were read, 0 when it does not open.
size_t ReadLeadBytes(const std::string& path, unsigned char b[8]) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  size_t n = std::fread(b, 1, 8, f);
  std::fclose(f);
  return n;
}

// Compresses or decompresses one file into another through the safe writer,
// with the return codes of CompressFile and DecompressFile.
int32_t TransformFile(const std::string& source, const std::string& destination, bool compress) {
  dmfz_error.clear();
  if (!IsCompressionApiAvailable()) {
    dmfz_error = "the LZMS compression library is missing";
    return -1;
  }
#if defined(KIRUTA_HAVE_WIMLIB)
  FileCloser src;
  uint64_t size = 0;
  if (OpenSource(source, &src, &size) != 1) return -2;
  SafeWriter writer;
  // The source is opened first, so an unreadable source ends the call before the destination is
  // involved.
  if (!SafeWriterOpen(&writer, destination)) return Fail(writer.error);
  Source in;
  in.file = src.f;
  Sink out;
  out.writer = &writer;
  const int32_t r = compress ? CompressStream(&in, size, &out, source)
                             : DecompressStream(&in, size, &out, source, kMaxImageBytes);
  if (r != 1) {
    // The stream functions only know that a write failed; the writer's own message replaces their
    // general one.
    if (writer.failed) dmfz_error = writer.error;
    SafeWriterAbort(&writer);
    return -2;
  }
  // Reached only when the whole stream succeeded, which for decompression includes the final CRC.
  if (!SafeWriterCommit(&writer)) return Fail(writer.error);
  return 1;
#else
  (void)source;
  (void)destination;
  (void)compress;
  return -1;
#endif
}

}  // namespace

// Inverting on entry and exit lets calls be chained: passing the result for the first part as
// `crc` gives the CRC of the joined data, starting from 0. An empty piece returns `crc` unchanged.
// For the text 123456789 the result is 0xCBF43926, with eight bytes taken by the table loop and
// the ninth by the tail loop.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t c = ~crc;
  while (size >= 8) {
    // The words are built byte by byte, so the result depends neither on the machine's byte order
    // nor on the alignment of the data.
    uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    // A byte's table number is the count of bytes that follow it in the group: the first has seven
    // after it and uses t[7], the last uses t[0].
    c = kCrc.t[7][lo & 0xFF] ^ kCrc.t[6][(lo >> 8) & 0xFF] ^ kCrc.t[5][(lo >> 16) & 0xFF] ^ kCrc.t[4][lo >> 24] ^
        kCrc.t[3][hi & 0xFF] ^ kCrc.t[2][(hi >> 8) & 0xFF] ^ kCrc.t[1][(hi >> 16) & 0xFF] ^ kCrc.t[0][hi >> 24];
    p += 8;
    size -= 8;
  }
  while (size--) c = kCrc.t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

// Makes a small compressor and decompressor once and keeps the answer, so a failed probe is not
// repeated unless compression_api_state is set negative again.
int32_t IsCompressionApiAvailable() {
  if (compression_library_disabled) return 0;
  if (compression_api_state < 0) {
#if defined(KIRUTA_HAVE_WIMLIB)
    wimlib_compressor* c = nullptr;
    wimlib_decompressor* d = nullptr;
    int ok = wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_LZMS, 4096, 0, &c) == 0 &&
             wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_LZMS, 4096, &d) == 0;
    // Both frees run whatever the outcome. If the compressor failed, the decompressor was never
    // tried and its pointer is still null.
    wimlib_free_compressor(c);
    wimlib_free_decompressor(d);
    compression_api_state = ok ? 1 : 0;
#else
    compression_api_state = 0;
#endif
  }
  return compression_api_state == 1 ? 1 : 0;
}

// Looks at the first byte only, so a file with that marker but another signature also counts as
// compressed. A file that cannot be opened gives 0.
int32_t IsCompressedDmfFile(const std::string& path) {
  unsigned char b[8] = {0};
  return ReadLeadBytes(path, b) >= 1 && b[0] == DMFZ_FIRST_BYTE ? 1 : 0;
}

// The stricter test: all 8 bytes must be there and match. The header fields and CRCs are not
// looked at.
int32_t HasDmfzSignature(const std::string& path) {
  unsigned char b[8] = {0};
  return ReadLeadBytes(path, b) == 8 && b[0] == DMFZ_FIRST_BYTE && std::memcmp(b + 1, DMFZ_SIGNATURE, 7) == 0 ? 1
                                                                                                            : 0;
}

int32_t CompressFile(const std::string& source, const std::string& destination) {
  return TransformFile(source, destination, true);
}

int32_t DecompressFile(const std::string& source, const std::string& destination) {
  return TransformFile(source, destination, false);
}

int32_t CompressImage(const std::string& image, std::string* container) {
  dmfz_error.clear();
  container->clear();
  if (!IsCompressionApiAvailable()) {
    dmfz_error = "the LZMS compression library is missing";
    return -1;
  }
#if defined(KIRUTA_HAVE_WIMLIB)
  Source in;
  in.memory = MakeByteReader(image);
  Sink out;
  out.memory = container;
  try {
    return CompressStream(&in, image.size(), &out, "(image)");
  } catch (const std::bad_alloc&) {
    container->clear();
    return Fail("not enough memory to compress");
  }
#else
  return -1;
#endif
}

// `size` also serves as the source length, so a header that promises more blocks than the buffer
// could hold is refused. On any failure `image` comes back empty.
int32_t DecompressImage(const void* data, size_t size, std::string* image) {
  dmfz_error.clear();
  image->clear();
  if (!IsCompressionApiAvailable()) {
    dmfz_error = "the LZMS compression library is missing";
    return -1;
  }
#if defined(KIRUTA_HAVE_WIMLIB)
  Source in;
  in.memory = MakeByteReader(data, size);
  Sink out;
  out.memory = image;
  try {
    int32_t r = DecompressStream(&in, size, &out, "(image)", kMaxImageBytes);
    if (r != 1) image->clear();
    return r;
  } catch (const std::bad_alloc&) {
    image->clear();
    return Fail("not enough memory to decompress");
  }
#else
  (void)data;
  (void)size;
  return -1;
#endif
}

// Unpacks straight from the file, so only the image and one block's buffers are held in memory,
// not the whole container.
int32_t DecompressFileToMemory(const std::string& source, std::string* image) {
  dmfz_error.clear();
  image->clear();
  if (!IsCompressionApiAvailable()) {
    dmfz_error = "the LZMS compression library is missing";
    return -1;
  }
#if defined(KIRUTA_HAVE_WIMLIB)
  FileCloser src;
  uint64_t size = 0;
  if (OpenSource(source, &src, &size) != 1) return -2;
  Source in;
  in.file = src.f;
  Sink out;
  out.memory = image;
  try {
    int32_t r = DecompressStream(&in, size, &out, source, kMaxImageBytes);
    if (r != 1) image->clear();
    return r;
  } catch (const std::bad_alloc&) {
    image->clear();
    return Fail(source + ": not enough memory to decompress");
  }
#else
  return -1;
#endif
}

// Builds image and container in memory and touches `path` only in the last step. The result may
// also be the failure code of WriteDmfImage, in which case dmfz_error takes over the text of
// dmf_error.
int32_t WriteDmfzFile(const std::string& path) {
  dmfz_error.clear();
  if (!IsCompressionApiAvailable()) {
    dmfz_error = "the LZMS compression library is missing";
    return -1;
  }
  std::string image;
  try {
    int32_t r = WriteDmfImage(&image);
    if (r != 1) {
      dmfz_error = dmf_error;
      return r;
    }
    std::string container;
    r = CompressImage(image, &container);
    if (r != 1) return r;
    // Swapping with an empty string gives the memory back before the file is written; clear() may
    // keep the capacity.
    std::string().swap(image);
    std::string error;
    if (!SafeReplaceFile(path, container, &error)) return Fail(error);
  } catch (const std::bad_alloc&) {
    return Fail(path + ": not enough memory to compress");
  }
  return 1;
}
