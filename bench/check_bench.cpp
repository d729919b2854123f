// Speed of the program check against a plain interpretation of the same
// program in the same run. Workload: a generated 1,000,000-block program for
// the sample controller, machine and tool files: groups of 60 G01 moves 1 mm
// long turning by 1 degree, with a 90-degree corner every tenth move, the
// feed changing every 20 blocks, then 10 G02/G03 arcs by R, a G00 retract
// and approach and a G04; a T/M06 tool change every 100,000 blocks.
//
// Reference: ResetInterpreter, then ExecuteNextMotion + MapMotionToWork until
// nc_end_state is 2. Check: CheckProgram. Both from the file (arg 0) and with
// RUN TYPE MEMORY (arg 1). Counter "blocks/s": program blocks per second.
// Target: the check within 1.25 x the reference time.
//
// Plug-in run: commands 32941 with a test simulation plug-in whose CUTWORK
// answers 1 at once, on a 200 x 200 mm block (pitch 0.5), no display.
// Counters "motions/s" (motions handed over) and "calls/s" (CUTWORK calls).
// Target: within 1.3 x the reference time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/commands.h"
#include "app/plugin_run.h"
#include "app/plugins.h"
#include "common/numbers.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "workpiece/work_grid.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/program_check.h"
#include "nc/tool_file.h"
#include "nc/work_transforms.h"

namespace {

constexpr int32_t kBlocks = 1000000;
std::string temp_dir;
int32_t program_blocks = 0;

bool plugin_loaded = false;

void RemoveTempDir() {
  std::error_code ec;
  if (!temp_dir.empty()) std::filesystem::remove_all(temp_dir, ec);
}

std::string GenerateProgram() {
  std::string s = "%\nO0001\nG90 G17 G40 G49 G80\nT1 M06\nG54 G00 X0. Y0. S3000 M03\nG43 H1 Z5.\n";
  int32_t n = 6;
  double x = 0, y = 0, heading = 0;
  int32_t feed_index = 0, tool = 1;
  const double pi = 3.14159265358979323846;
  while (n < kBlocks - 2) {
    s += FormatC("G01 Z-1. F%d\n", 300 + 100 * (feed_index++ % 5));
    ++n;
    for (int i = 0; i < 60 && n < kBlocks - 2; ++i, ++n) {
      heading += (i % 10 == 9) ? 90.0 : 1.0;
      x += std::cos(heading * pi / 180.0);
      y += std::sin(heading * pi / 180.0);
      if (i % 20 == 19)
        s += FormatC("X%.4f Y%.4f F%d\n", x, y, 300 + 100 * (feed_index++ % 5));
      else
        s += FormatC("X%.4f Y%.4f\n", x, y);
    }
    for (int i = 0; i < 10 && n < kBlocks - 2; ++i, ++n) {
      x += 3.0;
      s += FormatC("G0%d X%.4f Y%.4f R2.\n", i % 2 ? 3 : 2, x, y);
    }
    s += "G00 Z5.\n";
    s += FormatC("X%.4f Y%.4f\n", x, y);
    s += "G04 P100\n";
    n += 3;
    if (n / 100000 != (n - 74) / 100000) {
      tool = tool == 1 ? 2 : 1;
      s += FormatC("T%d M06\n", tool);
      ++n;
    }
  }
  s += "M30\n%\n";
  program_blocks = n + 2;
  return s;
}

void SetUpWorld(int memory) {
  static bool ready = false;
  if (!ready) {
    char templ[] = "/tmp/kiruta-check-bench-XXXXXX";
    if (!::mkdtemp(templ)) std::abort();
    temp_dir = templ;
    std::atexit(RemoveTempDir);
    const std::string path = temp_dir + "/bench.nc";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    const std::string text = GenerateProgram();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    settings.show_progress = 0;
    const std::string samples = KIRUTA_SAMPLES_DIR;
    definition_files.controller_file_path = samples + "/FANUC_1000.CTL";
    definition_files.machine_file_path = samples + "/VMC_3AXIS.MTL";
    definition_files.tool_file_path = samples + "/SAMPLE.TTL";
    ReadControllerDefinition();
    ReadMachineDefinition();
    ReadToolTable();
    nc_program.nc_file_path = path;
    ready = true;
  }
  controller_definition.run_from_memory = memory;
  if (memory) LoadNcProgram();
}

void BM_Reference(benchmark::State& state) {
  SetUpWorld(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (double& c : control_point) c = 0;
    ResetInterpreter();
    if (!OpenNcProgramFile()) state.SkipWithError("cannot open the program");
    while (nc_program.nc_end_state < 2 && nc_program.nc_error_code == 0) {
      ExecuteNextMotion();
      MapMotionToWork();
    }
    CloseNcProgramFile();
    ResetProgramLevels();
    if (nc_program.nc_error_code) state.SkipWithError("NC error");
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(program_blocks) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void BM_CheckProgram(benchmark::State& state) {
  SetUpWorld(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (double& c : control_point) c = 0;
    nc_modal.code_usage_on = 1;
    CheckProgram(NO_WINDOW);
    nc_modal.code_usage_on = 0;
    if (nc_program.nc_error_code) state.SkipWithError("NC error");
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(program_blocks) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
  state.counters["time_s"] = check_results.time_feed_moves + check_results.time_rapid_moves;
}

// The plug-in copied beside a folder of its own, a 200 x 200 mm block.
bool SetUpPluginRun() {
  if (!plugin_loaded) {
    const std::string folder = temp_dir + "/prog";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::copy_file(std::string(KIRUTA_TEST_PLUGIN_DIR) + "/sim_quick.so", folder + "/krsim.so",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    LoadPluginsFrom(folder);
    plugin_loaded = PluginSlotUsable(PLUGIN_SIM, 0) != 0;
    if (!plugin_loaded) return false;
    FreeWorkGrid();
    grid_pitch = 0.5;
    grid_nx = grid_ny = 401;
    grid_origin[0] = grid_origin[1] = -100.0;
    grid_origin[2] = -20.0;
    stock_top_corner[0] = stock_top_corner[1] = 100.0;
    stock_top_corner[2] = 0.0;
    work_state = WORK_NONE;
    if (AllocWorkGrid(1) != 1) return false;
    RefreshGridDerivedValues();
    ResetBlockHeights();
    grid_allocated = 1;
    work_state = WORK_BLOCK;
    command_line.batch_no_display = 1;
  }
  return true;
}

void BM_PluginRun(benchmark::State& state) {
  SetUpWorld(static_cast<int>(state.range(0)));
  if (!SetUpPluginRun()) {
    state.SkipWithError("the test plug-in cannot be loaded");
    return;
  }
  int64_t motions = 0, calls = 0;
  for (auto _ : state) {
    for (double& c : control_point) c = 0;
    DispatchCommand(NO_WINDOW, CMD_PLUGIN_RUN_FIRST);
    if (nc_program.nc_error_code) state.SkipWithError("NC error");
    motions += sim_motions;
    calls += sim_cut_calls;
  }
  state.counters["motions/s"] = benchmark::Counter(static_cast<double>(motions), benchmark::Counter::kIsRate);
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PluginRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
