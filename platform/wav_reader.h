// Reading a whole .wav image in memory: the RIFF chunks, the PCM format and
// where the samples are. Every length is checked against the image, so a
// truncated or damaged file is refused rather than read past its end. The
// sound back end plays what this finds; it never parses the bytes itself.
#pragma once

#include <cstddef>
#include <cstdint>

struct WavPcmInfo {
  int32_t channels = 0;
  int32_t sample_rate = 0;
  int32_t bits_per_sample = 0;  // 8, 16, 24 or 32 (integer PCM), 32 (float)
  int32_t is_float = 0;
  size_t data_offset = 0;       // first sample byte in the image
  size_t data_size = 0;         // whole frames only
  int32_t block_align = 0;      // bytes per frame
};

// 1 with *info filled for an uncompressed PCM (or IEEE float) RIFF/WAVE
// image; 0 for anything else (not RIFF, no "fmt " or "data" chunk, a chunk
// running past the end, a compressed format, impossible values).
int ReadWavPcm(const uint8_t* image, size_t size, WavPcmInfo* info);
