// PNG encoding and decoding of surfaces through libpng, in memory.
#include "display/surface_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "common/files.h"

namespace {

// The io pointer is the caller's vector, handed over in EncodeRows. Bytes are only appended, so
// the vector must be empty before encoding starts.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Memory needs no flush, but a null callback would make libpng use its stdio flush on a pointer
// that is no FILE.
void NoFlush(png_structp) {}

// Borrows the PNG bytes, which must outlive the decode. `at` never exceeds their size.
struct ReadCursor {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

void ReadBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // Comparing with the remainder cannot wrap: with 10 bytes and `at` 8, a request for 4 exceeds 2.
  // png_error does not return; it jumps to the setjmp in DecodeRows.
  if (size > c->bytes->size() - c->at) png_error(png, "truncated");
  std::memcpy(data, c->bytes->data() + c->at, size);
  c->at += size;
}

// libpng reports errors by longjmp; no C++ object with a destructor may live
// in the frames it jumps over, so the rows are prepared by the callers.
int EncodeRows(png_bytep* rows, int32_t width, int32_t height, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  // Any later libpng error lands here with a nonzero value. `out` may then hold part of a PNG.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return 0;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 1;
}

int DecodeRows(ReadCursor* cursor, std::vector<uint8_t>* rgba, png_uint_32* width, png_uint_32* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return 0;
  }
  png_set_read_fn(png, cursor, ReadBytes);
  png_read_info(png, info);
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, width, height, &depth, &colour, nullptr, nullptr, nullptr);
  // Checked before the buffer is sized from the header. Grey, palette and 16-bit images are
  // refused.
  if (depth != 8 || (colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_RGBA) || *width > 65536 ||
      *height > 65536) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  // RGB gets an opaque fourth byte, so both kinds fill rows of width * 4 bytes: at width 2, row 2
  // starts at byte 16.
  if (colour == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Must follow the filler setting and precede the first row, as it puts the transformation into
  // effect.
  png_read_update_info(png, info);
  rgba->resize(static_cast<size_t>(*width) * *height * 4);
  for (png_uint_32 y = 0; y < *height; ++y) png_read_row(png, rgba->data() + static_cast<size_t>(y) * *width * 4, nullptr);
  // Reads on to the end chunk, so a file cut off after its last row still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return 1;
}

}  // namespace

// Bad arguments return 0 with `out` untouched; otherwise its old content is replaced.
int EncodeSurfacePng(const Surface& surface, std::vector<uint8_t>* out) {
  if (!out || !surface.pixels || surface.width <= 0 || surface.height <= 0) return 0;
  const size_t w = static_cast<size_t>(surface.width);
  std::vector<uint8_t> rgb(w * surface.height * 3);
  std::vector<png_bytep> rows(surface.height);
  for (int32_t y = 0; y < surface.height; ++y) {
    // Source rows lie `stride` pixels apart, while the RGB rows are packed without gaps.
    const uint32_t* src = surface.pixels + static_cast<size_t>(y) * surface.stride;
    uint8_t* dst = rgb.data() + y * w * 3;
    for (size_t x = 0; x < w; ++x) {
      // A pixel 0x00FF8040 becomes the bytes FF, 80, 40.
      dst[3 * x] = static_cast<uint8_t>(src[x] >> 16);
      dst[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
      dst[3 * x + 2] = static_cast<uint8_t>(src[x]);
    }
    rows[y] = dst;
  }
  out->clear();
  return EncodeRows(rows.data(), surface.width, surface.height, out);
}

int WriteSurfacePng(const Surface& surface, const std::string& os_path, std::string* error) {
  std::vector<uint8_t> png;
  if (!EncodeSurfacePng(surface, &png)) {
    if (error) *error = "cannot encode the picture for " + os_path;
    return 0;
  }
  SafeWriter w;
  // Stops at the first step that fails, so the commit is reached only after a complete write.
  int ok = SafeWriterOpen(&w, os_path) && SafeWriterWrite(&w, png.data(), png.size()) && SafeWriterCommit(&w);
  if (!ok) {
    // The message is copied before the abort gets the writer.
    if (error) *error = w.error;
    SafeWriterAbort(&w);
  }
  return ok;
}

int DecodeSurfacePng(const std::vector<uint8_t>& png, Surface* surface) {
  // png_sig_cmp gives 0 on a match; the size test ensures it has 8 bytes to read.
  if (!surface || png.size() < 8 || png_sig_cmp(png.data(), 0, 8)) return 0;
  ReadCursor cursor{&png, 0};
  std::vector<uint8_t> rgba;
  png_uint_32 w = 0, h = 0;
  if (!DecodeRows(&cursor, &rgba, &w, &h)) return 0;
  // The surface is first touched here, so a failed decode leaves it as it was.
  if (!AllocateSurface(*surface, static_cast<int32_t>(w), static_cast<int32_t>(h))) return 0;
  // One running index relies on storage rows of exactly `w` pixels. The alpha byte is dropped, not
  // blended.
  for (size_t k = 0; k < static_cast<size_t>(w) * h; ++k)
    surface->storage[k] = PixelRgb(rgba[4 * k], rgba[4 * k + 1], rgba[4 * k + 2]);
  return 1;
}
