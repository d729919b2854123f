// DMF and DMFZ save and load of a 2001 x 2001 grid (all layers), with the
// compression ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "workpiece/dmf_file.h"
#include "workpiece/dmfz.h"
#include "workpiece/work_grid.h"

namespace {

// Times writing and reading a synthetic cut workpiece as a plain file and as a packed one. Each
// benchmark sets the save level and height form, builds the grid held in shared globals, loops
// over the file operation, then deletes its temporary file and frees the grid. The settings must
// be in place before the first write, because the load benchmarks read back a file written under
// them. Throughput is counted on the unpacked image size in all four, so plain and packed rates
// compare directly.
constexpr int32_t kNodes = 2001;

// A cut surface rather than random bytes: a dish, pockets and cut classes.
void DefineCutGrid() {
  // The old grid is released before the size globals change, and the new sizes are set before
  // AllocWorkGrid, which is not passed them.
  FreeWorkGrid();
  SetDataLevel(1);
  grid_nx = grid_ny = kNodes;
  grid_pitch = 0.05;
  grid_origin[0] = grid_origin[1] = 0;
  grid_origin[2] = -20;
  stock_top_corner[0] = stock_top_corner[1] = (kNodes - 1) * 0.05;
  stock_top_corner[2] = 30;
  work_state = WORK_NONE;
  AllocWorkGrid(1);
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  for (int32_t j = 0; j < kNodes; ++j)
    for (int32_t i = 0; i < kNodes; ++i) {
      int32_t k = GridIndex(i, j);
      double dx = (i - 1000) * 0.05, dy = (j - 1000) * 0.05;
      // The dish is 30 at the centre node and falls with the squared distance: a corner lies 50
      // from the centre on both axes, so it gets 30 - 5000 * 0.005 = 5.
      float h = static_cast<float>(30 - (dx * dx + dy * dy) * 0.005);
      // Tiles of 120 x 90 nodes whose index sum divides by 5 become pockets, rippled from 12.00 to
      // 12.39. Node (600, 0) has the sum 5 + 0 and gets 12.00.
      if (((i / 120) + (j / 90)) % 5 == 0) h = static_cast<float>(12 + ((i + j) % 40) * 0.01);
      grid_heights[k] = h;
      // Both layers split at height 20, which takes in the pockets and the dish beyond about 44.7
      // from its centre.
      grid_attributes[k] = static_cast<uint8_t>(h < 20 ? 0x30 : 0x02);
      grid_line_numbers[k] = h < 20 ? 100 + i / 120 : 0;
    }
  work_state = WORK_SURFACE;
}

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  // The process id keeps two runs at the same time from sharing a file.
  return std::string(dir ? dir : "/tmp") + "/kiruta_bench_" + std::to_string(getpid()) + "_" + name;
}

int32_t LoadPlain(const std::string& path) {
  if (!OpenDmfFileForRead(path)) return 0;
  double origin[3];
  int32_t nx, ny;
  int32_t r = ReadDmfHeader(origin, &nx, &ny);
  if (r) {
    grid_nx = nx;
    grid_ny = ny;
    // The header sizes must reach the globals before this allocation. The && reduces the result to
    // 0 or 1, so callers can compare it with 1.
    r = AllocWorkGrid(1) && ReadDmfBodyIntoWork();
  }
  CloseDmfFile();
  return r;
}

void BM_SaveDmf(benchmark::State& state) {
  dmf_save_level = 3;
  dmf_int_heights = static_cast<int32_t>(state.range(0));
  DefineCutGrid();
  std::string path = TempPath("save.dmf");
  for (auto _ : state) {
    if (WriteDmfFile(path) != 1) state.SkipWithError("save failed");
  }
  std::string image;
  // Built after the timed loop, only for its size.
  WriteDmfImage(&image);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  state.counters["file_MB"] = image.size() / 1e6;
  std::remove(path.c_str());
  FreeWorkGrid();
}
BENCHMARK(BM_SaveDmf)->Arg(0)->Arg(1)->ArgName("int")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDmf(benchmark::State& state) {
  dmf_save_level = 3;
  dmf_int_heights = static_cast<int32_t>(state.range(0));
  DefineCutGrid();
  std::string path = TempPath("load.dmf");
  WriteDmfFile(path);
  std::string image;
  WriteDmfImage(&image);
  for (auto _ : state) {
    if (LoadPlain(path) != 1) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  std::remove(path.c_str());
  FreeWorkGrid();
}
BENCHMARK(BM_LoadDmf)->Arg(0)->Arg(1)->ArgName("int")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveDmfz(benchmark::State& state) {
  dmf_save_level = 3;
  dmf_int_heights = static_cast<int32_t>(state.range(0));
  DefineCutGrid();
  std::string path = TempPath("save.dmfz");
  for (auto _ : state) {
    if (WriteDmfzFile(path) != 1) state.SkipWithError(dmfz_error.c_str());
  }
  std::string image;
  WriteDmfImage(&image);
  FILE* f = std::fopen(path.c_str(), "rb");
  long packed = 0;
  if (f) {
    std::fseek(f, 0, SEEK_END);
    packed = std::ftell(f);
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  state.counters["file_MB"] = packed / 1e6;
  // The ratio is unpacked over packed size, so larger is better; it stays 0 when the file could
  // not be opened.
  state.counters["ratio"] = packed ? double(image.size()) / double(packed) : 0;
  std::remove(path.c_str());
  FreeWorkGrid();
}
BENCHMARK(BM_SaveDmfz)->Arg(0)->Arg(1)->ArgName("int")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_LoadDmfz(benchmark::State& state) {
  dmf_save_level = 3;
  dmf_int_heights = static_cast<int32_t>(state.range(0));
  DefineCutGrid();
  std::string path = TempPath("load.dmfz");
  WriteDmfzFile(path);
  std::string image;
  WriteDmfImage(&image);
  for (auto _ : state) {
    std::string unpacked;
    if (DecompressFileToMemory(path, &unpacked) != 1) {
      state.SkipWithError(dmfz_error.c_str());
      // SkipWithError does not leave the loop by itself.
      break;
    }
    if (!OpenDmfImageForRead(unpacked)) break;
    double origin[3];
    int32_t nx, ny;
    int32_t ok = ReadDmfHeader(origin, &nx, &ny);
    if (ok) {
      grid_nx = nx;
      grid_ny = ny;
      ok = AllocWorkGrid(1) && ReadDmfBodyIntoWork();
    }
    CloseDmfFile();
    if (!ok) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  std::remove(path.c_str());
  FreeWorkGrid();
}
BENCHMARK(BM_LoadDmfz)->Arg(0)->Arg(1)->ArgName("int")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
