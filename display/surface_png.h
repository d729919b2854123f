// Surfaces as PNG images (8-bit RGB, no time stamp or text chunks, so the
// bytes depend on the pixels only): golden images and picture files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/raster.h"

// Encodes the surface; 0 on failure (empty surface, encoder error).
int EncodeSurfacePng(const Surface& surface, std::vector<uint8_t>* png);
// Writes it through a temporary file renamed over the target (a symbolic
// link there is replaced, never followed); 0 with *error set on failure, the
// old file then untouched.
int WriteSurfacePng(const Surface& surface, const std::string& os_path, std::string* error = nullptr);
// Decodes an 8-bit RGB or RGBA PNG into a fresh surface; 0 when the bytes are
// not such an image.
int DecodeSurfacePng(const std::vector<uint8_t>& png, Surface* surface);
