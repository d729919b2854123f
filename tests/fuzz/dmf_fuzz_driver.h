// Runs every DMF and DMFZ reader over one input, the way the load commands
// call them. Shared by the libFuzzer target and the damaged-file tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workpiece/dmf_file.h"
#include "workpiece/dmfz.h"
#include "workpiece/work_grid.h"

struct DmfReaderResults {
  int32_t plain = 0;     // header + body into the work grid
  int32_t heights = 0;   // header + heights into a model buffer
  int32_t rotated = 0;   // rotated bounds + body
  int32_t unpacked = -3; // DecompressImage (-3: not tried)
};

namespace dmf_fuzz {

// Grids the readers may allocate while fuzzing (the header checks keep
// file-backed grids within the file size; uniform blocks are bounded here).
constexpr uint64_t kMemoryLimit = uint64_t{64} << 20;

inline int32_t PlainLoad(const std::string& image) {
  if (!OpenDmfImageForRead(image)) return 0;
  double origin[3];
  int32_t nx = 0, ny = 0;
  int32_t r = ReadDmfHeader(origin, &nx, &ny);
  if (r) {
    for (int k = 0; k < 3; ++k) grid_origin[k] = origin[k];
    grid_nx = nx;
    grid_ny = ny;
    r = AllocWorkGrid(1);
    if (r) r = ReadDmfBodyIntoWork();
  }
  CloseDmfFile();
  return r;
}

inline int32_t HeightsLoad(const std::string& image) {
  if (!OpenDmfImageForRead(image)) return 0;
  double origin[3];
  int32_t nx = 0, ny = 0;
  int32_t r = ReadDmfHeader(origin, &nx, &ny);
  if (r) {
    uint64_t cells = uint64_t(nx) * uint64_t(ny);
    if (cells * 4 > kMemoryLimit) {
      r = 0;
    } else {
      std::vector<float> buffer(static_cast<size_t>(cells));
      double pitch = 0;
      r = ReadDmfHeights(nx, ny, &pitch, buffer.data());
    }
  }
  CloseDmfFile();
  return r;
}

inline int32_t RotatedLoad(const std::string& image, int32_t axis) {
  if (!OpenDmfImageForRead(image)) return 0;
  swing_axis = axis;
  swing_sin = 0.6;
  swing_cos = 0.8;
  int32_t r = ReadDmfRotatedBounds();
  if (r) r = AllocWorkGrid(1);
  if (r) r = ReadDmfRotatedBody();
  CloseDmfFile();
  return r;
}

}  // namespace dmf_fuzz

inline DmfReaderResults ExerciseDmfReaders(const uint8_t* data, size_t size) {
  const uint64_t saved_limit = grid_memory_limit_bytes;
  grid_memory_limit_bytes = dmf_fuzz::kMemoryLimit;
  std::string image(reinterpret_cast<const char*>(data), size);
  DmfReaderResults r;
  r.plain = dmf_fuzz::PlainLoad(image);
  FreeWorkGrid();
  r.heights = dmf_fuzz::HeightsLoad(image);
  r.rotated = dmf_fuzz::RotatedLoad(image, static_cast<int32_t>(size % 3));
  FreeWorkGrid();
  if (size > 0 && data[0] == DMFZ_FIRST_BYTE) {
    std::string unpacked;
    r.unpacked = DecompressImage(data, size, &unpacked);
    if (r.unpacked == 1 && unpacked.size() < (size_t{64} << 20)) {
      dmf_fuzz::PlainLoad(unpacked);
      FreeWorkGrid();
    }
  }
  grid_memory_limit_bytes = saved_limit;
  return r;
}
