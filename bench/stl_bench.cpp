// STL import speed: a hemisphere of radius 50 as a 708 x 708-vertex height
// field (999,698 facets) in the three forms, loaded at pitch 0.1 (a 1001 x
// 1001 grid), against reading the same file in 1 MiB pieces with fread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/types_grid.h"
#include "common/types_settings.h"
#include "workpiece/stl_import.h"
#include "workpiece/work_grid.h"

namespace {

// Writes one triangulated hemisphere to three temporary files and times two ways of consuming
// each: a bare fread loop as the reference, and the full STL load into the work grid. BenchFiles
// generates the files on its first call and returns the same set afterwards; both benchmarks call
// it ahead of their timing loops, so generation is not measured. The benchmark argument indexes
// path, so the order of the forms must agree between the writer and the benchmarks.
constexpr int kVertices = 708;
constexpr double kRadius = 50;

struct Files {
  std::string dir;
  std::string path[3];  // binary, swapped, ASCII
};

// Extracts the bytes by shifting, so the file order does not depend on the host: least significant
// first, or most significant first when swapped. The facet count 999698 (0xF4112) goes out as 12
// 41 0F 00, or swapped as 00 0F 41 12.
void PutWord(FILE* f, uint32_t u, bool swapped) {
  unsigned char b[4];
  for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(u >> (8 * (swapped ? 3 - k : k)));
  std::fwrite(b, 1, 4, f);
}

const Files& BenchFiles() {
  static Files files = [] {
    Files fs;
    char tmpl[] = "/tmp/kiruta-stl-bench-XXXXXX";
    fs.dir = mkdtemp(tmpl);
    const double d = 2 * kRadius / (kVertices - 1);
    std::vector<float> z(size_t(kVertices) * kVertices);
    auto X = [d](int i) { return static_cast<float>(-kRadius + i * d); };
    for (int j = 0; j < kVertices; ++j)
      for (int i = 0; i < kVertices; ++i) {
        const double r2 = double(X(i)) * X(i) + double(X(j)) * X(j);
        // Nodes outside the circle get 0, which also keeps the square root's argument from going
        // negative: a corner node has r2 = 5000 against 2500.
        z[size_t(j) * kVertices + i] = static_cast<float>(r2 < kRadius * kRadius ? std::sqrt(kRadius * kRadius - r2) : 0);
      }
    const char* names[] = {"/bin.stl", "/swap.stl", "/ascii.stl"};
    for (int form = 0; form < 3; ++form) {
      fs.path[form] = fs.dir + names[form];
      FILE* f = std::fopen(fs.path[form].c_str(), "wb");
      // Two facets per cell, 2 * 707 * 707; this must equal what the facet loops below emit,
      // because the binary header states it ahead of the data.
      const uint32_t count = 2u * (kVertices - 1) * (kVertices - 1);
      if (form < 2) {
        std::fwrite(std::string(80, ' ').data(), 1, 80, f);
        PutWord(f, count, form == 1);
      } else {
        std::fputs("solid hemisphere\n", f);
      }
      auto facet = [&](int i0, int j0, int i1, int j1, int i2, int j2) {
        const float v[9] = {X(i0), X(j0), z[size_t(j0) * kVertices + i0], X(i1), X(j1), z[size_t(j1) * kVertices + i1],
                            X(i2), X(j2), z[size_t(j2) * kVertices + i2]};
        if (form < 2) {
          for (int k = 0; k < 3; ++k) PutWord(f, 0, false);
          for (float x : v) {
            uint32_t u;
            std::memcpy(&u, &x, 4);
            PutWord(f, u, form == 1);
          }
          // Two zero bytes close the binary record at 12 + 36 + 2 = 50 bytes.
          std::fputc(0, f);
          std::fputc(0, f);
        } else {
          std::fprintf(f, "  facet normal 0 0 0\n    outer loop\n");
          // Nine significant digits bring a float back exactly, so the ASCII form holds the same
          // vertices as the binary ones.
          for (int k = 0; k < 3; ++k) std::fprintf(f, "      vertex %.9g %.9g %.9g\n", v[3 * k], v[3 * k + 1], v[3 * k + 2]);
          std::fprintf(f, "    endloop\n  endfacet\n");
        }
      };
      for (int j = 0; j + 1 < kVertices; ++j)
        for (int i = 0; i + 1 < kVertices; ++i) {
          // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run
          // counterclockwise seen from above.
          facet(i, j, i + 1, j, i + 1, j + 1);
          facet(i, j, i + 1, j + 1, i, j + 1);
        }
      if (form == 2) std::fputs("endsolid hemisphere\n", f);
      std::fclose(f);
    }
    std::atexit([] {
      for (const auto& p : BenchFiles().path) std::remove(p.c_str());
      rmdir(BenchFiles().dir.c_str());
    });
    return fs;
  }();
  return files;
}

void BM_FreadReference(benchmark::State& state) {
  const std::string& path = BenchFiles().path[state.range(0)];
  std::vector<char> buf(size_t{1} << 20);
  int64_t bytes = 0;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) bytes += static_cast<int64_t>(got);
    std::fclose(f);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(bytes);
}

void BM_LoadStlWorkpiece(benchmark::State& state) {
  const std::string& path = BenchFiles().path[state.range(0)];
  settings.show_progress = 0;
  auto_work_pitch = 0;
  for (auto _ : state) {
    work_pitch_input = 0.1;
    if (!LoadStlWorkpiece(0, path, 0, nullptr)) state.SkipWithError(stl_error.c_str());
  }
  state.counters["nodes"] = grid_cells;
  FreeWorkGrid();
}

// 0 binary, 1 swapped, 2 ASCII.
BENCHMARK(BM_FreadReference)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStlWorkpiece)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
