// Fill speed of the rasteriser on a 1600 x 1000 surface: the small cells of a
// projected height map (against filling their bounding rectangles) and large
// polygons (against filling the same number of pixels as rectangles).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "display/raster.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000;

struct Quads {
  std::vector<RasterPoint> points;  // 4 per quad
  std::vector<RasterRect> boxes;
};

// The cells of a jittered lattice with 2.7 px spacing over the whole surface,
// slightly rotated and with a wave in the heights, as the renderer draws them
// with a display step that gives about 3 px per cell; cycled to `count` quads.
const Quads& LatticeQuads(size_t count) {
  static Quads q;
  if (!q.boxes.empty()) return q;
  const int nx = 600, ny = 380;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.45, 0.45);
  std::vector<RasterPoint> nodes(static_cast<size_t>(nx) * ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double x = -8 + i * 2.7 + j * 0.12 + jitter(rng);
      const double y = -6 + j * 2.7 - i * 0.05 + 1.5 * std::sin(i * 0.05) * std::cos(j * 0.07) + jitter(rng);
      nodes[static_cast<size_t>(j) * nx + i] = {static_cast<int32_t>(std::lround(x)),
                                                static_cast<int32_t>(std::lround(y))};
    }
  std::vector<RasterPoint> cells;
  std::vector<RasterRect> boxes;
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const RasterPoint a = nodes[j * nx + i], b = nodes[j * nx + i + 1], c = nodes[(j + 1) * nx + i],
                        d = nodes[(j + 1) * nx + i + 1];
      cells.insert(cells.end(), {a, b, d, c});
      boxes.push_back({std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y}),
                       std::max({a.x, b.x, c.x, d.x}), std::max({a.y, b.y, c.y, d.y})});
    }
  const size_t cell_count = boxes.size();
  for (size_t k = 0; k < count; ++k) {
    const size_t c = k % cell_count;
    q.points.insert(q.points.end(), cells.begin() + 4 * c, cells.begin() + 4 * c + 4);
    q.boxes.push_back(boxes[c]);
  }
  return q;
}

constexpr size_t kCellQuads = 500000;

void BM_LatticeQuads(benchmark::State& state) {
  const Quads& q = LatticeQuads(kCellQuads);
  Surface s;
  AllocateSurface(s, kWidth, kHeight);
  for (auto _ : state) {
    for (size_t k = 0; k < q.boxes.size(); ++k)
      FillPolygon(s, std::span(q.points).subspan(4 * k, 4), static_cast<uint32_t>(k));
    benchmark::ClobberMemory();
  }
  state.counters["polygons/s"] = benchmark::Counter(static_cast<double>(q.boxes.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LatticeQuads)->Unit(benchmark::kMillisecond);

// The same cells drawn in PolyPolygon batches of 75 quads (300 points).
void BM_LatticeQuadBatches(benchmark::State& state) {
  const Quads& q = LatticeQuads(kCellQuads);
  Surface s;
  AllocateSurface(s, kWidth, kHeight);
  const std::vector<int32_t> counts(75, 4);
  for (auto _ : state) {
    for (size_t k = 0; k + 75 <= q.boxes.size(); k += 75)
      FillPolyPolygon(s, std::span(q.points).subspan(4 * k, 300), counts, static_cast<uint32_t>(k));
    benchmark::ClobberMemory();
  }
  state.counters["polygons/s"] = benchmark::Counter(static_cast<double>(q.boxes.size() / 75 * 75) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LatticeQuadBatches)->Unit(benchmark::kMillisecond);

// The same cells as the display fills them: each cell's triangles found as
// pixel masks (corners A, B, C, D), then the quad filled from them; and the
// masks alone, which every drawn cell pays before its shading.
void BM_LatticeCellMasks(benchmark::State& state) {
  const Quads& q = LatticeQuads(kCellQuads);
  Surface s;
  AllocateSurface(s, kWidth, kHeight);
  const bool fill = state.range(0) != 0;
  int64_t covered = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < q.boxes.size(); ++k) {
      const RasterPoint* quad = q.points.data() + 4 * k;  // a, b, d, c
      const RasterPoint corners[4] = {quad[0], quad[1], quad[3], quad[2]};
      CellMasks m;
      if (!CellCoverage(s, corners, &m)) continue;
      covered += m.covers[0] + m.covers[1];
      if (fill) FillCellMask(s, m, 2, static_cast<uint32_t>(k));
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(covered);
  state.counters["polygons/s"] = benchmark::Counter(static_cast<double>(q.boxes.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LatticeCellMasks)->ArgName("fill")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reference: their bounding rectangles.
void BM_LatticeBoxes(benchmark::State& state) {
  const Quads& q = LatticeQuads(kCellQuads);
  Surface s;
  AllocateSurface(s, kWidth, kHeight);
  for (auto _ : state) {
    for (size_t k = 0; k < q.boxes.size(); ++k) FillRect(s, q.boxes[k], static_cast<uint32_t>(k));
    benchmark::ClobberMemory();
  }
  state.counters["polygons/s"] = benchmark::Counter(static_cast<double>(q.boxes.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LatticeBoxes)->Unit(benchmark::kMillisecond);

// 2000 parallelograms of 200 x 100 px (20 000 px each), sheared by 30 px.
struct Big {
  std::vector<RasterPoint> points;
  std::vector<RasterPoint> origins;
};

const Big& BigPolygons() {
  static Big b;
  if (!b.origins.empty()) return b;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> ux(0, kWidth - 230), uy(0, kHeight - 100);
  for (int k = 0; k < 2000; ++k) {
    const int x = ux(rng), y = uy(rng);
    b.origins.push_back({x, y});
    b.points.insert(b.points.end(), {{x + 30, y}, {x + 230, y}, {x + 200, y + 100}, {x, y + 100}});
  }
  return b;
}

void BM_BigPolygons(benchmark::State& state) {
  const Big& b = BigPolygons();
  Surface s;
  AllocateSurface(s, kWidth, kHeight);
  for (auto _ : state) {
    for (size_t k = 0; k < b.origins.size(); ++k)
      FillPolygon(s, std::span(b.points).subspan(4 * k, 4), static_cast<uint32_t>(k));
    benchmark::ClobberMemory();
  }
  state.counters["Mpixels/s"] =
      benchmark::Counter(2000.0 * 20000.0 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["polygons/s"] = benchmark::Counter(2000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BigPolygons)->Unit(benchmark::kMillisecond);

// The same pixels as 200 x 100 rectangles through FillRect.
void BM_BigRects(benchmark::State& state) {
  const Big& b = BigPolygons();
  Surface s;
  AllocateSurface(s, kWidth, kHeight);
  for (auto _ : state) {
    for (size_t k = 0; k < b.origins.size(); ++k) {
      const RasterPoint o = b.origins[k];
      FillRect(s, {o.x + 15, o.y, o.x + 215, o.y + 100}, static_cast<uint32_t>(k));
    }
    benchmark::ClobberMemory();
  }
  state.counters["Mpixels/s"] =
      benchmark::Counter(2000.0 * 20000.0 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BigRects)->Unit(benchmark::kMillisecond);

// Reference: memset of the same pixels, the polygons' own 200-pixel rows.
// Row r starts at ceil(x + 30 - 3(2r + 1)/20 - 1/2), where the left edge
// crosses the row's centre line.
void BM_BigMemset(benchmark::State& state) {
  const Big& b = BigPolygons();
  Surface s;
  AllocateSurface(s, kWidth, kHeight);
  int row_start[100];
  for (int r = 0; r < 100; ++r) row_start[r] = (20 * 30 - 10 - 3 * (2 * r + 1) + 19) / 20;
  for (auto _ : state) {
    for (size_t k = 0; k < b.origins.size(); ++k) {
      const RasterPoint o = b.origins[k];
      for (int r = 0; r < 100; ++r)
        std::memset(s.pixels + static_cast<size_t>(o.y + r) * s.stride + o.x + row_start[r], static_cast<int>(k),
                    200 * 4);
    }
    benchmark::ClobberMemory();
  }
  state.counters["Mpixels/s"] =
      benchmark::Counter(2000.0 * 20000.0 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BigMemset)->Unit(benchmark::kMillisecond);

}  // namespace
