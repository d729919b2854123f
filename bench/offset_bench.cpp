// Workpiece offset on a 1001 x 1001 grid at pitch 0.1 (a hemisphere with
// terraces), normal and horizontal +-1.0, over 0, 1, 2, 4, 8 bands; against
// a plain one-thread loop taking the max/min of source + profile over the
// same disc without pruning.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "workpiece/offset.h"

namespace {

// Times OffsetHeightMap against a brute-force loop on the same terraced source. Both read one
// shared height map, built on first use and then left unchanged, and write to a separate output,
// so repeated iterations do equal work. SetUpGrid fills the grid globals before either runs.
constexpr int32_t kN = 1001;

const std::vector<float>& Terraces() {
  static std::vector<float> h = [] {
    std::vector<float> v(size_t(kN) * kN);
    for (int j = 0; j < kN; ++j)
      for (int i = 0; i < kN; ++i) {
        const double x = (i - kN / 2) * 0.1, y = (j - kN / 2) * 0.1, r2 = 40.0 * 40.0 - x * x - y * y;
        const double z = r2 > 0 ? std::sqrt(r2) : 0.0;
        // Rounding down to steps of 2 makes the terraces: 10 mm from the centre the sphere height
        // is sqrt(1500) = 38.73, which becomes 38. Beyond radius 40 the map is flat at 0.
        v[i + size_t(j) * kN] = float(std::floor(z / 2.0) * 2.0);
      }
    return v;
  }();
  return h;
}

void SetUpGrid() {
  grid_nx = grid_ny = kN;
  // Set by hand, since no work grid is allocated here and the heights live in local vectors.
  grid_cells = kN * kN;
  grid_pitch = 0.1;
  command_line.batch_no_display = 1;
  settings.show_progress = 0;
}

// range(0): threadno; range(1): direction; range(2): sign of d.
void BM_Offset(benchmark::State& state) {
  SetUpGrid();
  settings.offset_threads_count = static_cast<int32_t>(state.range(0));
  const int32_t dir = static_cast<int32_t>(state.range(1));
  const double d = state.range(2) > 0 ? 1.0 : -1.0;
  const std::vector<float>& src = Terraces();
  std::vector<float> out(src.size());
  for (auto _ : state) {
    OffsetHeightMap(out.data(), src.data(), d, dir);
    benchmark::DoNotOptimize(out.data());
  }
}
// Wall-clock time is used because the calling thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_Offset)
    ->ArgsProduct({{0, 1, 2, 4, 8}, {OFFSET_NORMAL, OFFSET_HORIZONTAL}, {1, -1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReferenceLoop(benchmark::State& state) {
  SetUpGrid();
  const int32_t dir = static_cast<int32_t>(state.range(0));
  const double d = state.range(1) > 0 ? 1.0 : -1.0;
  const std::vector<float>& src = Terraces();
  std::vector<float> out(src.size());
  OffsetKernel k;
  // The pitch must equal the grid_pitch set in SetUpGrid, or the two benchmarks would cover
  // different discs. Building it before the loop keeps it out of the timing.
  BuildOffsetKernel(&k, d, 0.1, dir);
  for (auto _ : state) {
    for (int32_t r = 0; r < kN; ++r)
      for (int32_t c = 0; c < kN; ++c) {
        // The start value is the node's own height, already shifted by d in the normal direction.
        float t = src[c + size_t(r) * kN] + (dir == OFFSET_NORMAL ? float(d) : 0.0f);
        for (int32_t rr = std::max(0, r - k.n); rr <= std::min(kN - 1, r + k.n); ++rr) {
          const int32_t m = std::abs(rr - r), w = k.w[m];
          const float* prof = k.profile + k.row_start[m];
          // Rows and columns are clipped at the grid edge, so outside nodes take no part. The
          // absolute column distance lets one half of a profile row serve both sides.
          for (int32_t cc = std::max(0, c - w); cc <= std::min(kN - 1, c + w); ++cc) {
            const float v = src[cc + size_t(rr) * kN] + prof[std::abs(cc - c)];
            t = d > 0 ? std::max(t, v) : std::min(t, v);
          }
        }
        out[c + size_t(r) * kN] = t;
      }
    benchmark::DoNotOptimize(out.data());
  }
  FreeOffsetKernel(&k);
}
BENCHMARK(BM_ReferenceLoop)
    ->ArgsProduct({{OFFSET_NORMAL, OFFSET_HORIZONTAL}, {1, -1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
