// Speed of the whole normal run (run mode 1, no display) on a fixed
// workload: a 200 x 200 mm block at pitch 0.1 (2001 x 2001 nodes), a 6 mm
// flat tool, and a generated program: 96 raster rows 2 mm
// apart, each of 120 short G01 moves 1.5 mm long whose Z steps between
// -1.0 and -1.5, with the rapid moves between the rows (11 811 blocks in
// all). PITCH(MOVE) 0.5.
// Measured for 1 and 8 cutting bands ("threadnc" 1 and 8). Run mode 3
// pits the fast run against the normal run (BM_RunMode3).
//
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIRUTA_BUILD_BENCH=ON
//   cmake --build build --target run_bench && build/bin/run_bench
//
// Counters: "blocks/s" NC blocks read and run per second; "node_updates/s"
// nodes of the tool's node box handled per second (stamps times box nodes);
// "stamps" and "lowered" (nodes whose height the run lowered) per run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/hook_wiring.h"
#include "app/run_control.h"
#include "common/numbers.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/cut_threads.h"
#include "cutting/tool_profile.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/status_panel.h"
#include "display/tool_shape.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "workpiece/work_grid.h"
#ifdef KIRUTA_HAVE_QT
#include "qt/qt_backend.h"
#endif
#include "render_workload.h"

namespace {

constexpr int32_t kNodes = 2001;
constexpr double kPitch = 0.1;
constexpr double kTop = 0.0;
constexpr double kToolDiameter = 6.0;
constexpr double kMovePitch = 0.5;
constexpr int32_t kRows = 96;
constexpr int32_t kMovesPerRow = 120;
constexpr double kMoveLength = 1.5;

bool world_ready = false;
WindowId window = NO_WINDOW;
std::string program_path;
int32_t program_blocks = 0;
int64_t stamps = 0;

std::string raster_path;
int32_t raster_blocks = 0;

// The program files live under unique temporary names, removed at exit.
void RemovePrograms() {
  if (!program_path.empty()) std::remove(program_path.c_str());
  if (!raster_path.empty()) std::remove(raster_path.c_str());
}

// Writes `text` to a new temporary file named after `stem`; 1 on success.
int StoreProgram(const std::string& text, const char* stem, std::string* path) {
  std::string pattern = std::string("/tmp/kiruta-") + stem + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return 0;
  const ssize_t n = write(fd, text.data(), text.size());
  close(fd);
  static bool registered = false;
  if (!registered) std::atexit(RemovePrograms);
  registered = true;
  *path = name.data();
  return n == static_cast<ssize_t>(text.size()) ? 1 : 0;
}

int WriteProgram() {
  std::string text;
  int32_t blocks = 0;
  auto add = [&](const std::string& line) {
    text += line;
    text += '\n';
    ++blocks;
  };
  add("G90 G17 G00 X5. Y5. Z5.");
  add("S3000 M03");
  for (int32_t row = 0; row < kRows; ++row) {
    const double y = 5.0 + 2.0 * row;
    add(FormatC("G00 X5. Y%.3f Z5.", y));
    add("G01 Z-1. F1000.");
    for (int32_t k = 1; k <= kMovesPerRow; ++k) {
      const double x = 5.0 + k * kMoveLength;
      add(FormatC("X%.3f Z%s", x, (k % 2) ? "-1.5" : "-1."));
    }
    add("G00 Z5.");
  }
  add("M30");
  if (!StoreProgram(text, "run-bench", &program_path)) return 0;
  program_blocks = blocks;
  return 1;
}

int PrepareWorld() {
  if (world_ready) return 1;
  UseVirtualClock(0);
  UseBatchMessageAnswers();
  command_line = CommandLineState();
  command_line.batch_no_display = 1;
  settings.sound_on = 0;
  settings.show_progress = 0;
  interference_mode = 1;
  stop_mode = STOP_NONE;
  SetDataLevel(1);
  grid_nx = grid_ny = kNodes;
  grid_pitch = kPitch;
  grid_origin[0] = grid_origin[1] = 0.0;
  grid_origin[2] = kTop - 20.0;
  stock_top_corner[0] = stock_top_corner[1] = (kNodes - 1) * kPitch;
  stock_top_corner[2] = kTop;
  work_state = WORK_NONE;
  if (!AllocWorkGrid(1)) return 0;
  RefreshGridDerivedValues();
  grid_allocated = 1;
  move_pitch = kMovePitch;
  tool_table_capacity = 20;
  if (!AllocToolArrays()) return 0;
  ToolShape& s = tool_shapes[1];
  s.defined = 1;
  s.type = TOOL_FLAT;
  s.diameter = static_cast<float>(kToolDiameter);
  s.effective_length = 30.0f;
  tool_length_records[1].kind = LENGTH_NONE;
  tool_length_records[1].values[0] = 50.0f;
  current_tool_no = 1;
  initial_tool_no = 1;
  SelectTool(1, 1, 0);
  SelectTool(1, 0, grid_pitch);
  DeriveAxisMapping();
  window = CreatePlatformWindow(WINDOW_MAIN, MainWindowProcedure, NO_WINDOW);
  if (window == NO_WINDOW || !WriteProgram()) return 0;
  nc_program.nc_file_path = program_path;
  // The run's per-step display call counts the stamps.
  run_hooks.draw_axis_values = [](int32_t) { ++stamps; };
  world_ready = true;
  return 1;
}

void FreshBlock() {
  work_state = WORK_NONE;
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  control_point[0] = control_point[1] = 0.0;
  control_point[2] = 20.0;
}

int64_t CountLoweredNodes() {
  const float* before = UndoHeightBuffer();
  if (!before) return 0;
  int64_t n = 0;
  for (int32_t c = 0; c < grid_cells; ++c)
    if (grid_heights[c] < before[c]) ++n;
  return n;
}

using render_workload::UseSampleBallWithHolder;
void UseBenchFlatTool();

// Argument sample_ball 1: the display run's tool (the sample ball with its
// holder and the attachment), the reference of BM_NormalRunMode1Display.
void BM_NormalRunMode1(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid, the tool or the program");
    return;
  }
  const bool sample_ball = state.range(1) != 0;
  if (sample_ball) UseSampleBallWithHolder();
  SetCutBandCount(static_cast<int32_t>(state.range(0)));
  const int32_t radius_nodes = static_cast<int32_t>(std::ceil(kToolDiameter / 2.0 / kPitch));
  const int64_t box_nodes = static_cast<int64_t>(2 * radius_nodes + 1) * (2 * radius_nodes + 1);
  int64_t total_stamps = 0;
  int64_t lowered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshBlock();
    stamps = 0;
    state.ResumeTiming();
    SendWindowMessage(window, MSG_COMMAND, CMD_RUN_CUT, 0);
    state.PauseTiming();
    if (run_alarm_code != 0 || run_in_progress) state.SkipWithError("the run did not end cleanly");
    total_stamps += stamps;
    lowered = CountLoweredNodes();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["blocks/s"] =
      benchmark::Counter(runs * program_blocks, benchmark::Counter::kIsRate);
  state.counters["node_updates/s"] =
      benchmark::Counter(static_cast<double>(total_stamps) * static_cast<double>(box_nodes), benchmark::Counter::kIsRate);
  state.counters["stamps"] = benchmark::Counter(static_cast<double>(total_stamps) / (runs > 0 ? runs : 1));
  state.counters["lowered"] = benchmark::Counter(static_cast<double>(lowered));
  state.counters["blocks"] = benchmark::Counter(program_blocks);
  SetCutBandCount(0);
  if (sample_ball) UseBenchFlatTool();
}

BENCHMARK(BM_NormalRunMode1)
    ->ArgNames({"bands", "sample_ball"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void UseTool(int32_t type, double diameter);

void UseBenchFlatTool() {
  arbor_shape_records[1] = ArborShape{};
  machine_definition.attachment_count = 0;
  tool_length_records[1] = ToolLength{};
  tool_length_records[1].values[0] = 50.0f;
  tool_shapes[1].corner_radius = tool_shapes[1].radial_corner_radius = 0.0f;
  tool_shapes[1].effective_length = 30.0f;
  UseTool(TOOL_FLAT, kToolDiameter);
}

#ifdef KIRUTA_HAVE_QT
PlatformBackend qt_text_backend;
#endif

const char* UseQtText() {
#ifdef KIRUTA_HAVE_QT
  static int started = 0;
  if (!started) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    started = StartQtBackend(nullptr, nullptr) == 1 ? 1 : -1;
    if (started == 1) {
      const PlatformBackend* qt = CurrentBackend();
      qt_text_backend = headless_backend;
      qt_text_backend.name = "headless with Qt text";
      qt_text_backend.draw_text = qt->draw_text;
      qt_text_backend.measure_text = qt->measure_text;
    }
  }
  if (started == 1) {
    InstallBackend(&qt_text_backend);
    return "qt text";
  }
#endif
  InstallBackend(nullptr);
  return "glyph boxes";
}

// The same run with the display on, with the sample ball tool, its holder
// and the attachment: the cutting steps' regions of a 1600 x 1000 view
// (fitted, 315/45) are redrawn once per frame (wall time, as in the
// program); with "TOOL DISPLAY" on the tool image moves once per frame and
// takes the regions' copy with it, off the regions are copied alone. Text
// goes through the Qt back end (offscreen platform) when the program is
// built with Qt, else the headless back end's glyph boxes; everything else
// is the headless back end. Argument "panel": 0 the status panel's hooks
// empty (axis values, stop-mode boxes, GO/ESC text, status line, whole
// panel), 1 wired as in the program.
void BM_NormalRunMode1Display(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid, the tool or the program");
    return;
  }
  const bool panel = state.range(2) == 1;
  state.SetLabel(UseQtText());
  const RunHooks saved = run_hooks;
  const DisplayHooks saved_display = display_hooks;
  command_line.batch_no_display = 0;
  WireApplicationHooks();
  if (!panel) {
    run_hooks.draw_axis_values = saved.draw_axis_values;
    run_hooks.draw_stop_mode_boxes = nullptr;
    run_hooks.show_panel_frame = nullptr;
    run_hooks.show_panel_box_text = nullptr;
    run_hooks.draw_status_line = nullptr;
    display_hooks.draw_control_panel = nullptr;
  }
  settings.tool_display = static_cast<int32_t>(state.range(1));
  CreateGdiResources();
  UseSampleBallWithHolder();
  SetClientRect(window, WindowRect{0, 0, VIEW_AREA_LEFT + 1600, VIEW_AREA_TOP + 1000});
  SetCutBandCount(static_cast<int32_t>(state.range(0)));
  // Frames are paced by wall time, as in the program.
  UseSteadyClock();
  int64_t redrawn = 0;
  int64_t frames = 0;
  run_frame_ms_total = 0;
  const int64_t strips = region_strip_redraws;
  for (auto _ : state) {
    state.PauseTiming();
    FreshBlock();
    view_state.view_angle_a = 315.0f;
    view_state.view_angle_b = 45.0f;
    UpdateViewRotation();
    SetViewDrawArea(VIEW_AREA_LEFT + 1600, VIEW_AREA_TOP + 1000);
    ZoomToFit();
    ProjectGridToScreen();
    FitBackBufferToDrawArea();
    RenderWorkpiece(&back_buffer);
    pending_blit_rect = PendingBlitRect{};
    if (panel) DrawControlPanel(window);
    stamps = 0;
    const int64_t presents = window_dc.presents;
    const int64_t frames_before = run_frames_shown;
    state.ResumeTiming();
    SendWindowMessage(window, MSG_COMMAND, CMD_RUN_CUT, 0);
    state.PauseTiming();
    if (run_alarm_code != 0 || run_in_progress) state.SkipWithError("the run did not end cleanly");
    redrawn = window_dc.presents - presents;
    frames = run_frames_shown - frames_before;
    state.ResumeTiming();
  }
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * program_blocks, benchmark::Counter::kIsRate);
  state.counters["copies"] = benchmark::Counter(static_cast<double>(redrawn));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames));
  // Frames' wall time per run, and region redraws drawn in strips on the
  // cutting threads.
  state.counters["frame_ms"] =
      benchmark::Counter(static_cast<double>(run_frame_ms_total) / static_cast<double>(state.iterations()));
  state.counters["strips"] = benchmark::Counter(static_cast<double>(region_strip_redraws - strips) /
                                                static_cast<double>(state.iterations()));
  state.counters["step"] = benchmark::Counter(view_state.display_step);
  UseVirtualClock(0);
  SetCutBandCount(0);
  command_line.batch_no_display = 1;
  settings.tool_display = 0;
  run_hooks = saved;
  display_hooks = saved_display;
  InstallBackend(nullptr);
  UseBenchFlatTool();
}

// With the tool display off and on (panel empty, as before the panel), and
// the panel empty against wired with the tool display on.
BENCHMARK(BM_NormalRunMode1Display)
    ->ArgNames({"bands", "tool_display", "panel"})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({8, 0, 0})
    ->Args({8, 1, 0})
    ->Args({8, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One tool move of the sample ball tool with holder and attachment over the
// block of the display run, in the same 1600 x 1000 view: old box copied
// back, frame drawn at the new place (alternating between two points 1 mm
// apart in the middle of the block). View 0: 315/45, 1: plan view.
// BM_CopyDrawingArea, the reference: the whole drawing area copied from the
// back buffer to the window once.
void PrepareToolView(int32_t plan) {
  command_line.batch_no_display = 0;
  settings.tool_display = 1;
  build_tool_shape_hook = BuildToolShapeAfterSelect;
  CreateGdiResources();
  UseSampleBallWithHolder();
  SetClientRect(window, WindowRect{0, 0, VIEW_AREA_LEFT + 1600, VIEW_AREA_TOP + 1000});
  FreshBlock();
  view_state.view_angle_a = plan ? 0.0f : 315.0f;
  view_state.view_angle_b = plan ? 0.0f : 45.0f;
  UpdateViewRotation();
  SetViewDrawArea(VIEW_AREA_LEFT + 1600, VIEW_AREA_TOP + 1000);
  ZoomToFit();
  ProjectGridToScreen();
  FitBackBufferToDrawArea();
  RenderWorkpiece(&back_buffer);
  pending_blit_rect = PendingBlitRect{};
}

void BM_MoveToolImage(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid, the tool or the program");
    return;
  }
  PrepareToolView(static_cast<int32_t>(state.range(0)));
  Surface* w = AcquireMainDc(window);
  if (!w) {
    state.SkipWithError("no window surface");
    return;
  }
  const double a[3] = {100.0, 100.0, -1.0}, b[3] = {101.0, 100.0, -1.0};
  int64_t k = 0;
  int64_t box_pixels = 0;
  for (auto _ : state) {
    MoveToolImage(*w, back_buffer, (k++ & 1) ? b : a);
    const PendingBlitRect& r = pending_blit_rect;
    box_pixels = int64_t{r.max_x - r.min_x + 1} * (r.max_y - r.min_y + 1);
  }
  ReleaseMainDc(window);
  state.counters["box_px"] = benchmark::Counter(static_cast<double>(box_pixels));
  build_tool_shape_hook = nullptr;
  command_line.batch_no_display = 1;
  settings.tool_display = 0;
  UseBenchFlatTool();
}

BENCHMARK(BM_MoveToolImage)->ArgName("plan")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CopyDrawingArea(benchmark::State& state) {
  if (!PrepareWorld()) {
    state.SkipWithError("cannot set up the grid, the tool or the program");
    return;
  }
  PrepareToolView(0);
  Surface* w = AcquireMainDc(window);
  if (!w) {
    state.SkipWithError("no window surface");
    return;
  }
  const ScreenRect& r = view_state.draw_area_rect;
  for (auto _ : state) CopyRect(*w, r.left, r.top, r.right - r.left, r.bottom - r.top, back_buffer, r.left, r.top);
  ReleaseMainDc(window);
  build_tool_shape_hook = nullptr;
  command_line.batch_no_display = 1;
  settings.tool_display = 0;
  UseBenchFlatTool();
}

BENCHMARK(BM_CopyDrawingArea)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Run mode 3 without display, the fast run (32882) against the normal run
// (32776) in the same executable. Workloads: 0 the program above (6 mm
// ball, PITCH(MOVE) 0.5); 1 a raster of 100 G01 passes 200 mm long at 2 mm
// stepover, 3 mm deep, G00 between them (PITCH(MOVE) 0.1), with a 10 mm
// ball or flat tool. Arguments: workload, tool (0 flat, 1 ball), fast (0/1),
// bands ("threadnc": the normal run's bands; the fast run's threads, which
// take the lines of its sweeps).

int WriteRaster() {
  if (!raster_path.empty()) return 1;
  std::string text;
  int32_t blocks = 0;
  auto add = [&](const std::string& line) {
    text += line;
    text += '\n';
    ++blocks;
  };
  add("G90 G17 G00 X0. Y1. Z5.");
  add("S3000 M03");
  for (int32_t pass = 0; pass < 100; ++pass) {
    add(FormatC("G00 X0. Y%.3f Z5.", 1.0 + 2.0 * pass));
    add("G01 Z-3. F1000.");
    add("X200.");
    add("G00 Z5.");
  }
  add("M30");
  if (!StoreProgram(text, "raster-bench", &raster_path)) return 0;
  raster_blocks = blocks;
  return 1;
}

void UseTool(int32_t type, double diameter) {
  ToolShape& s = tool_shapes[1];
  s.type = type;
  s.diameter = static_cast<float>(diameter);
  s.corner_radius = type == TOOL_BALL ? static_cast<float>(diameter / 2) : 0.0f;
  SelectTool(1, 1, 0);
  SelectTool(1, 0, grid_pitch);
}

void BM_RunMode3(benchmark::State& state) {
  if (!PrepareWorld() || !WriteRaster()) {
    state.SkipWithError("cannot set up the grid, the tool or the programs");
    return;
  }
  const bool raster = state.range(0) == 1;
  const bool ball = state.range(1) == 1;
  const bool fast = state.range(2) == 1;
  nc_program.nc_file_path = raster ? raster_path : program_path;
  move_pitch = raster ? 0.1 : kMovePitch;
  UseTool(ball ? TOOL_BALL : TOOL_FLAT, raster ? 10.0 : kToolDiameter);
  SetCutBandCount(static_cast<int32_t>(state.range(3)));
  const int32_t command = fast ? CMD_FAST_RUN_LAST : CMD_RUN_CUT_SHOW;
  int64_t lowered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshBlock();
    state.ResumeTiming();
    SendWindowMessage(window, MSG_COMMAND, static_cast<uint64_t>(command), 0);
    state.PauseTiming();
    if (run_alarm_code != 0 || run_in_progress) state.SkipWithError("the run did not end cleanly");
    lowered = CountLoweredNodes();
    state.ResumeTiming();
  }
  const int32_t blocks = raster ? raster_blocks : program_blocks;
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * blocks, benchmark::Counter::kIsRate);
  state.counters["lowered"] = benchmark::Counter(static_cast<double>(lowered));
  SetCutBandCount(0);
  nc_program.nc_file_path = program_path;
  move_pitch = kMovePitch;
  UseTool(TOOL_FLAT, kToolDiameter);
}

BENCHMARK(BM_RunMode3)
    ->ArgNames({"raster", "ball", "fast", "bands"})
    ->Args({1, 1, 1, 0})
    ->Args({1, 1, 1, 8})
    ->Args({1, 1, 0, 1})
    ->Args({1, 1, 0, 8})
    ->Args({1, 0, 1, 0})
    ->Args({1, 0, 1, 8})
    ->Args({1, 0, 0, 1})
    ->Args({1, 0, 0, 8})
    ->Args({0, 1, 1, 0})
    ->Args({0, 1, 0, 1})
    ->Args({0, 1, 0, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
