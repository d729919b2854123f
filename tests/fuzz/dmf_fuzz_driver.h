// Runs every DMF and DMFZ reader over one input, the way the load commands
// call them. Shared by the libFuzzer target and the damaged-file tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/types_grid.h"
#include "workpiece/dmf_file.h"
#include "workpiece/dmfz.h"
#include "workpiece/models.h"
#include "workpiece/work_grid.h"

struct DmfReaderResults {
  int32_t plain = 0;     // header + body into the work grid
  int32_t heights = 0;   // header + heights into a model buffer
  int32_t rotated = 0;   // rotated bounds + body
  int32_t model = 0;     // basic-model load: heights resampled onto a work of another pitch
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

// The basic- and merge-model load of a DMF model: its heights read as the
// model command reads them, then placed on a work grid of another pitch
// whose origin lies off the model's, so that every value of the header
// (placement, pitch, size) reaches the resampler. -1 when a height came out
// that is not a finite number.
inline int32_t ModelLoad(const std::string& image) {
  if (!OpenDmfImageForRead(image)) return 0;
  double origin[3];
  int32_t nx = 0, ny = 0;
  int32_t r = ReadDmfHeader(origin, &nx, &ny);
  std::vector<float> heights;
  double pitch = 0;
  if (r) {
    const uint64_t cells = uint64_t(nx) * uint64_t(ny);
    if (cells * 4 > kMemoryLimit) {
      r = 0;
    } else {
      heights.resize(static_cast<size_t>(cells));
      r = ReadDmfHeights(nx, ny, &pitch, heights.data());
    }
  }
  CloseDmfFile();
  if (!r || !(pitch > 0) || !std::isfinite(pitch)) return 0;
  constexpr int32_t kWorkNx = 23, kWorkNy = 17;
  std::vector<float> work(kWorkNx * kWorkNy);
  const double shifted[2] = {origin[0] - 1.5, origin[1] + 0.7};
  ResampleGrid(nx, ny, origin, pitch, heights.data(), kWorkNx, kWorkNy, shifted, 0.37, work.data());
  for (float h : work)
    if (!std::isfinite(h)) return -1;
  return 1;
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
  r.model = dmf_fuzz::ModelLoad(image);
  // A model the readers accepted resamples into finite heights only.
  if (r.model < 0) __builtin_trap();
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
