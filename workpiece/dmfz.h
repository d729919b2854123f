// DMFZ: a DMF image compressed whole with LZMS (wimlib) inside the
// container described in docs/DMFZ_FORMAT.md: first byte 0x0A, signature,
// version, uncompressed size, block size, compressed blocks with their
// sizes, CRC-32 of the uncompressed image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Messages of the load and save commands.
constexpr const char* DMFZ_NO_API_TEXT = "Please run on Windows 8 or later.";
constexpr const char* DMFZ_NO_API_SAVE_CAPTION = "Compress DMF?";
constexpr const char* DMFZ_NO_API_LOAD_CAPTION = "Compressed DMF?";

// Container constants.
constexpr unsigned char DMFZ_FIRST_BYTE = 0x0A;
constexpr char DMFZ_SIGNATURE[8] = "KIRUTAZ";  // bytes 1..7
constexpr uint16_t DMFZ_VERSION = 1;
constexpr uint16_t DMFZ_ALGORITHM_LZMS = 3;
constexpr uint32_t DMFZ_HEADER_BYTES = 32;
constexpr uint32_t DMFZ_BLOCK_BYTES = 4u << 20;      // blocks this writer makes
constexpr uint32_t DMFZ_MAX_BLOCK_BYTES = 64u << 20; // largest block a reader accepts
constexpr uint32_t DMFZ_STORED_FLAG = 0x80000000u;   // block kept uncompressed

// -1 not yet checked, 1 available, 0 missing.
extern int32_t compression_api_state;
// Test hook: 1 makes the compression library count as missing.
extern int32_t compression_library_disabled;
// Uncompressed bytes per block the writer makes (DMFZ_BLOCK_BYTES; tests
// use small blocks). Readers take the size from the header.
extern uint32_t dmfz_block_bytes;
// Threads that compress blocks side by side (0: one per processor, at most 8).
extern uint32_t dmfz_compress_threads;
// Why the last compression call failed (file and cause).
extern std::string dmfz_error;

// 1 when LZMS compression and decompression can be created (checked once
// per run), else 0.
int32_t IsCompressionApiAvailable();
// 1 when the file's first byte is 0x0A, else 0 (also when it cannot be opened).
int32_t IsCompressedDmfFile(const std::string& path);
// 1 when the file starts with our container's first byte and signature.
int32_t HasDmfzSignature(const std::string& path);

// 1 the whole result written; -1 the library is missing; -2 otherwise
// (source unreadable, destination not written, not our container, damaged
// data). The destination is written through the safe-replace writer, so a
// failure leaves an existing file untouched.
int32_t CompressFile(const std::string& source, const std::string& destination);
int32_t DecompressFile(const std::string& source, const std::string& destination);

// In-memory forms, same codes.
int32_t CompressImage(const std::string& image, std::string* container);
int32_t DecompressImage(const void* container, size_t size, std::string* image);
int32_t DecompressFileToMemory(const std::string& source, std::string* image);

// The compressed save in one call: the DMF image is built in memory (no
// temporary file), compressed and written through the safe-replace writer.
// 1 written; 0 or -9 as WriteDmfFile; -1 library missing; -2 compression or
// write failed.
int32_t WriteDmfzFile(const std::string& path);

// CRC-32 (IEEE 802.3, as zlib's crc32) of a buffer, continuing from `crc`.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);
