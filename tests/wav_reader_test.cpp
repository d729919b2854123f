// The RIFF/PCM reader: good images, damaged ones refused, truncated data kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wav_reader.h"

namespace {

// Appends the value low byte first, the byte order RIFF uses, whatever the byte order of the host.
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
void Tag(std::vector<uint8_t>* v, const char* t) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<uint8_t>(t[i]));
}

// A WAVE image: an optional extra chunk, "fmt " and "data" of `data_bytes`.
std::vector<uint8_t> Wave(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t data_bytes,
                          bool extra_chunk = false) {
  std::vector<uint8_t> v;
  Tag(&v, "RIFF");
  // A placeholder for the RIFF size, which is known once all chunks are written and is patched in
  // at the end.
  Put32(&v, 0);
  Tag(&v, "WAVE");
  if (extra_chunk) {
    Tag(&v, "LIST");
    // The length says 3 but four bytes follow. A reader that skips just 3 would look for the next
    // tag one byte early and miss "fmt ".
    Put32(&v, 3);  // odd: padded to 4
    for (char c : {'a', 'b', 'c', '\0'}) v.push_back(static_cast<uint8_t>(c));
  }
  Tag(&v, "fmt ");
  Put32(&v, 16);
  Put16(&v, format);
  Put16(&v, channels);
  Put32(&v, rate);
  // Bytes per second: 22050 Hz with 2 channels of 16 bits gives 88200.
  Put32(&v, rate * channels * bits / 8);
  Put16(&v, static_cast<uint16_t>(channels * bits / 8));
  Put16(&v, bits);
  Tag(&v, "data");
  Put32(&v, data_bytes);
  // The samples count upward and wrap at 256, so a byte's value tells its position in the data.
  for (uint32_t i = 0; i < data_bytes; ++i) v.push_back(static_cast<uint8_t>(i));
  // The RIFF size leaves out its own tag and length field, hence the 8 bytes less.
  uint32_t riff = static_cast<uint32_t>(v.size() - 8);
  for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return v;
}

TEST(WavReaderTest, ReadsPcmFormatsAndFindsTheSamples) {
  WavPcmInfo info;
  auto v = Wave(1, 2, 22050, 16, 400, true);
  ASSERT_EQ(ReadWavPcm(v.data(), v.size(), &info), 1);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.sample_rate, 22050);
  EXPECT_EQ(info.bits_per_sample, 16);
  EXPECT_EQ(info.block_align, 4);
  EXPECT_EQ(info.data_size, 400u);
  EXPECT_EQ(v[info.data_offset], 0);
  // 399 wraps to 143. Together with the 0 at the start this pins data_offset exactly, past the
  // padded extra chunk.
  EXPECT_EQ(v[info.data_offset + 399], static_cast<uint8_t>(399));
  auto f = Wave(3, 1, 44100, 32, 8);
  ASSERT_EQ(ReadWavPcm(f.data(), f.size(), &info), 1);
  EXPECT_EQ(info.is_float, 1);
}

TEST(WavReaderTest, KeepsWholeFramesOfATruncatedDataChunk) {
  auto v = Wave(1, 2, 8000, 16, 400);
  v.resize(v.size() - 103);  // the data chunk claims 400 bytes, 297 are there
  WavPcmInfo info;
  ASSERT_EQ(ReadWavPcm(v.data(), v.size(), &info), 1);
  // A frame is 4 bytes here, so the 297 remaining bytes hold 74 whole frames, 296 bytes, and the
  // odd byte is dropped.
  EXPECT_EQ(info.data_size, 296u);
  EXPECT_LE(info.data_offset + info.data_size, v.size());
}

TEST(WavReaderTest, RefusesWhatIsNotPlainPcm) {
  WavPcmInfo info;
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
  };
  auto not_riff = Wave(1, 1, 8000, 8, 10);
  not_riff[0] = 'X';
  auto adpcm = Wave(2, 1, 8000, 4, 10);
  auto bad_bits = Wave(1, 1, 8000, 12, 10);
  auto no_channels = Wave(1, 0, 8000, 16, 10);
  auto fmt_past_end = Wave(1, 1, 8000, 16, 0);
  // The body of "fmt " starts at byte 20, so 10 of its 16 bytes remain.
  fmt_past_end.resize(30);  // cut inside "fmt "
  auto no_data = Wave(1, 1, 8000, 16, 0);
  // Removes the tag and length of the empty data chunk, leaving a complete "fmt " with nothing
  // after it.
  no_data.resize(no_data.size() - 8);
  auto huge_fmt = Wave(1, 1, 8000, 16, 4);
  // Bytes 16 to 19 are the length of "fmt ", which becomes 0x7FFFFFFF, far past the end of the
  // image.
  huge_fmt[16] = 0xFF, huge_fmt[17] = 0xFF, huge_fmt[18] = 0xFF, huge_fmt[19] = 0x7F;
  Case cases[] = {{"not RIFF", not_riff},     {"ADPCM", adpcm},           {"12 bits", bad_bits},
                  {"no channels", no_channels}, {"fmt cut", fmt_past_end}, {"no data", no_data},
                  {"fmt length past the end", huge_fmt}, {"empty", {}}};
  for (const Case& c : cases) EXPECT_EQ(ReadWavPcm(c.image.data(), c.image.size(), &info), 0) << c.name;
  // A null image is refused even when the size claims 100 bytes.
  EXPECT_EQ(ReadWavPcm(nullptr, 100, &info), 0);
}

}  // namespace
