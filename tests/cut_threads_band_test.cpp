// Cutting bands and worker threads: the "threadnc" band count, the worker
// pool's start and stop, and the central promise of the band design: any
// number of bands (with or without worker threads) leaves byte-identical
// layers and identical step results. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "stamp_test_fixture.h"

namespace {

TEST(CutThreadsTest, ThreadBandCountSetting) {
  struct Case {
    const char* value;
    int32_t processors, expected;
  };
  const Case cases[] = {
      {"NO", 8, 0},   {"OFF", 8, 0},  {"off", 8, 0},     {"ON", 8, 8},   {"YES", 6, 6},
      {"yes", 0, 1},  {" ON ", 4, 4}, {"4", 8, 4},       {"1", 8, 1},    {"0", 8, 0},
      {"-3", 8, 0},   {"", 8, 0},     {"100000", 8, MAX_CUT_BANDS},      {"ON", 1000, MAX_CUT_BANDS},
      {"3 bands", 8, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseThreadBandCount(c.value, c.processors), c.expected) << '"' << c.value << '"';
  SetCutBandCount(5);
  EXPECT_EQ(worker_bands, 5);
  EXPECT_EQ(worker_threads_count, 4);
  EXPECT_EQ(settings.worker_bands, 5);
  EXPECT_EQ(settings.worker_threads_count, 4);
  SetCutBandCount(-2);
  EXPECT_EQ(worker_bands, 0);
  EXPECT_EQ(worker_threads_count, 0);
}

TEST(CutThreadsTest, StartAndStopThePool) {
  ResetKernelInputs();
  SetCutBandCount(0);
  EXPECT_EQ(StartCutThreads(), 0);
  SetCutBandCount(1);
  EXPECT_EQ(StartCutThreads(), 0);  // one band: the calling thread alone
  SetCutBandCount(4);
  EXPECT_EQ(StartCutThreads(), 3);
  EXPECT_EQ(CountRunningCutThreads(), 3);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(cut_bands[b].is_thread, 1);
    EXPECT_EQ(cut_bands[b].state.load(), BAND_IDLE);
  }
  EXPECT_EQ(cut_bands[3].is_thread, 0);
  // Starting again replaces the pool.
  SetCutBandCount(3);
  EXPECT_EQ(StartCutThreads(), 2);
  StopCutThreads();
  EXPECT_EQ(CountRunningCutThreads(), 0);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(cut_bands[b].is_thread, 0);
  StopCutThreads();  // twice is harmless
}

// The pacing of the bands: windows of jobs the preferred way, probes of the
// other way, and the margins the probes must beat. Times are given per
// job, so every choice can be worked out by hand.
TEST(BandPacingTest, ChoosesTheFasterWayWithItsMargins) {
  struct Case {
    const char* what;
    int64_t single_ns, bands_ns;  // per job of 1000 nodes
    int32_t jobs;
    int32_t prefer_single, window;  // after the jobs
  };
  // Windows of 4 (up to 16), probes of 2; to single when faster at all, to
  // the bands only when 1.5 times faster.
  const Case cases[] = {
      // Bands win every probe: the window doubles 4, 8, 16 and stays at 16.
      {"bands faster", 1000, 300, 4 + 2 + 8 + 2 + 16 + 2 + 16 + 2, 0, 16},
      // The first probe finds the calling thread faster: it is preferred
      // from then on, with a fresh window.
      {"single faster", 1000, 1100, 4 + 2, 1, 4},
      // Equal rates: a probe must be faster to change the way; the window
      // doubles.
      {"equal", 1000, 1000, 4 + 2, 0, 8},
      // Bands 1.25 times faster after the switch to single: not enough to
      // go back; the window doubles.
      {"bands a little faster", 1000, 1100, 4 + 2 + 4 + 2, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BandPacing p(4, 2, 1.0, 1.5, 16);
    for (int32_t n = 0; n < c.jobs; ++n) {
      // The last case speeds the bands up once the calling thread is preferred.
      int64_t bands_ns = c.bands_ns;
      if (std::string(c.what) == "bands a little faster" && p.prefer_single) bands_ns = 800;
      const bool single = p.single != 0;
      p.Record(single, 1000.0, single ? c.single_ns : bands_ns);
    }
    EXPECT_EQ(p.prefer_single, c.prefer_single);
    EXPECT_EQ(p.window, c.window);
    EXPECT_EQ(p.single, c.prefer_single);
  }
  // Bands twice as fast while the calling thread is preferred: the probe
  // brings them back.
  BandPacing p(4, 2, 1.0, 1.5, 16);
  for (int32_t n = 0; n < 6; ++n) p.Record(p.single != 0, 1000.0, p.single ? 1000 : 1100);
  ASSERT_EQ(p.prefer_single, 1);
  for (int32_t n = 0; n < 6; ++n) p.Record(p.single != 0, 1000.0, p.single ? 1000 : 500);
  EXPECT_EQ(p.prefer_single, 0);
  EXPECT_EQ(p.window, 4);
}

// Everything a run leaves behind.
struct RunResult {
  std::vector<float> heights;
  std::vector<uint8_t> attributes;
  std::vector<int32_t> lines;
  std::vector<int32_t> screen;
  std::vector<StepRecord> steps;
};

enum Scenario {
  SCENARIO_PLAIN = 0,     // ball raster, arcs and plunges, screen bookkeeping on
  SCENARIO_HITS,          // holder and arbor into the stock, rapids into the stock
  SCENARIO_MEASURE,       // needed lengths of holder, neck, taper, flute and tip
  SCENARIO_CLEARANCE,     // NC optimisation: clearance contacts and volumes
  SCENARIO_PENKI,         // paint marks of a compensation alarm
  SCENARIO_COUNT,
};

const char* ScenarioName(int s) {
  static const char* names[] = {"plain", "hits", "measure", "clearance", "penki"};
  return names[s];
}

void SetUpScenario(int scenario) {
  ResetKernelInputs();
  machine_definition = MachineDefinition{};
  MakeBlock(161, 121, 0.25, 10.0);
  move_pitch = 0.6;
  ToolLength holder;
  holder.kind = LENGTH_2;
  holder.values[0] = 5.0f;
  holder.values[1] = 3.0f;
  holder.values[2] = 1.5f;
  holder.values[5] = 14.0f;
  ArborShape arbor;
  arbor.defined = 1;
  arbor.kind = ARBOR_STEPS;
  arbor.count = 2;
  arbor.diameters[0] = 20.0f;
  arbor.lengths[0] = 3.0f;
  arbor.diameters[1] = 26.0f;
  arbor.lengths[1] = 10.0f;
  switch (scenario) {
    case SCENARIO_PLAIN:
      command_line.batch_no_display = 0;
      view_state.display_step = 3;
      MakeTool(Shape(TOOL_BALL, 6.0f, 3.0f));
      break;
    case SCENARIO_HITS:
      arbor_check_mode = 3;
      interference_mode = 1;
      MakeTool(Shape(TOOL_BULL, 6.0f, 1.0f), holder, arbor);
      break;
    case SCENARIO_MEASURE: {
      arbor_check_mode = 1;
      height_check_mode = 1;
      chip_check_mode = 1;
      ToolShape vertical = Shape(TOOL_VERTICAL, 6.0f, 0.0f, 4.0f);
      vertical.vertical_value = 2.0f;
      MakeTool(vertical, holder, arbor);
      break;
    }
    case SCENARIO_CLEARANCE:
      optimize_output_active = 1;
      settings.v_value_torque = 1;
      tool_clearance_mode = 1;
      MakeTool(Shape(TOOL_FLAT, 6.0f, 0.0f));
      ComputeClearanceRadii();
      break;
    case SCENARIO_PENKI:
      controller_definition.radius_offset_check.penki = 1;
      nc_modal.radius_offset_alarm = 1;
      arbor_check_mode = 2;
      MakeTool(Shape(TOOL_FLAT, 5.0f, 0.0f), holder, arbor);
      break;
  }
}

// A small program: a raster of passes both ways, a diagonal, arcs, a plunge
// and a rapid, at depths that bring holder and arbor down in some scenarios.
void RunProgram(int scenario, RunResult* out) {
  const int32_t run_type = scenario == SCENARIO_PLAIN ? RUN_CUT : RUN_CUT_SHOW;
  std::vector<StepRecord>* rec = &out->steps;
  const double deep = scenario == SCENARIO_HITS || scenario == SCENARIO_MEASURE ? 2.0 : 6.0;
  for (int pass = 0; pass < 6; ++pass) {
    const double y = 6.0 + pass * 4.3;
    const double z = pass % 2 ? deep : deep + 1.0;
    if (pass % 2)
      RunLine(MOTION_LINE, 35.0, y, z, 4.0, y, z, run_type, rec);
    else
      RunLine(MOTION_LINE, 4.0, y, z, 35.0, y, z, run_type, rec);
  }
  RunLine(MOTION_LINE, 3.0, 2.0, deep + 2.0, 37.0, 28.0, deep + 0.5, run_type, rec);
  RunLine(MOTION_LINE, 20.0, 2.0, deep, 20.0, 28.0, deep, run_type, rec);  // +Y
  RunLine(MOTION_LINE, 12.0, 28.0, deep, 12.0, 3.0, deep, run_type, rec);  // -Y
  RunArc(MOTION_ARC_CCW, 20.0, 15.0, 9.0, 0.3, 4.0, deep - 0.5, run_type, rec);
  RunArc(MOTION_ARC_CW, 18.0, 14.0, 5.5, 1.0, 2.5, deep - 1.0, run_type, rec);
  RunLine(MOTION_LINE, 28.0, 20.0, 12.0, 28.0, 20.0, deep - 2.0, run_type, rec);  // plunge
  RunLine(MOTION_RAPID, 30.0, 25.0, deep - 1.5, 8.0, 25.0, deep - 1.5, run_type, rec);
  RunLine(MOTION_RAPID, 9.0, 10.0, deep + 0.5, 31.0, 17.0, deep + 0.5, run_type, rec);
  out->heights.assign(grid_heights, grid_heights + grid_cells);
  out->attributes.assign(grid_attributes, grid_attributes + grid_cells);
  if (grid_line_numbers) out->lines.assign(grid_line_numbers, grid_line_numbers + grid_cells);
  out->screen.assign(grid_screen_points, grid_screen_points + 2 * grid_cells);
}

void ExpectSameRun(const RunResult& run, const RunResult& reference) {
  ASSERT_EQ(run.steps.size(), reference.steps.size());
  EXPECT_EQ(std::memcmp(run.heights.data(), reference.heights.data(),
                        run.heights.size() * sizeof(float)),
            0);
  EXPECT_EQ(run.attributes, reference.attributes);
  EXPECT_EQ(run.lines, reference.lines);
  EXPECT_EQ(run.screen, reference.screen);
  for (size_t k = 0; k < run.steps.size(); ++k)
    ASSERT_TRUE(run.steps[k] == reference.steps[k]) << "step " << k;
}

class BandEqualityTest : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override {
    kernel_band_edge_seed = 0;
    StopCutThreads();
    SetCutBandCount(0);
    FreeWorkGrid();
  }
};

TEST_P(BandEqualityTest, AnyBandCountGivesTheSameCut) {
  const int scenario = GetParam();
  SCOPED_TRACE(ScenarioName(scenario));
  RunResult reference;
  SetUpScenario(scenario);
  RunProgram(scenario, &reference);
  ASSERT_GT(reference.steps.size(), 100u);
  // The scenario does what it is meant to exercise.
  int lowered = 0, hits = 0, contacts = 0;
  for (const StepRecord& s : reference.steps) {
    lowered += s.stock_lowered;
    hits += s.hits[0] + s.hits[1];
    contacts += s.contact > 0;
  }
  EXPECT_GT(lowered, 50);
  if (scenario == SCENARIO_HITS) {
    EXPECT_GT(hits, 10);
  }
  if (scenario == SCENARIO_CLEARANCE) {
    EXPECT_GT(contacts, 10);
  }
  if (scenario == SCENARIO_MEASURE) {
    EXPECT_GT(reference.steps.back().needed.needed_protrusion, 0.0);
    EXPECT_GT(reference.steps.back().needed.needed_neck_length, 0.0);
    EXPECT_GT(reference.steps.back().needed.needed_tip_width, 0.0);
  }

  for (int bands : {1, 2, 3, 4, 7, 8, 13}) {
    SCOPED_TRACE("bands " + std::to_string(bands));
    SetUpScenario(scenario);
    SetCutBandCount(bands);
    EXPECT_EQ(StartCutThreads(), bands - 1);
    RunResult run;
    RunProgram(scenario, &run);
    StopCutThreads();
    ExpectSameRun(run, reference);
  }
}

// Band edges follow the time the bands took, so a step may split its rows
// anywhere: uneven bands, empty ones and a single row each give the same
// layers and step results as one band.
TEST_P(BandEqualityTest, AnyBandEdgesGiveTheSameCut) {
  const int scenario = GetParam();
  SCOPED_TRACE(ScenarioName(scenario));
  RunResult reference;
  SetUpScenario(scenario);
  RunProgram(scenario, &reference);
  for (int bands : {2, 3, 8}) {
    for (uint32_t seed : {1u, 77u}) {
      SCOPED_TRACE("bands " + std::to_string(bands) + " seed " + std::to_string(seed));
      SetUpScenario(scenario);
      SetCutBandCount(bands);
      EXPECT_EQ(StartCutThreads(), bands - 1);
      kernel_band_edge_seed = seed;
      RunResult run;
      RunProgram(scenario, &run);
      kernel_band_edge_seed = 0;
      StopCutThreads();
      ExpectSameRun(run, reference);
    }
  }
}

// Bands while other threads keep every processor busy: a worker that is
// descheduled or wakes late must neither change the result nor hold a step
// (no timing is asserted; a stalled hand-off would hang the test).
TEST_P(BandEqualityTest, BusyProcessorsGiveTheSameCut) {
  const int scenario = GetParam();
  SCOPED_TRACE(ScenarioName(scenario));
  RunResult reference;
  SetUpScenario(scenario);
  RunProgram(scenario, &reference);

  std::atomic<int> stop{0};
  std::vector<std::thread> spinners;
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned n = 0; n < processors; ++n)
    spinners.emplace_back([&stop] {
      unsigned v = 0;
      while (!stop.load(std::memory_order_relaxed)) v = v * 1664525u + 1013904223u;
      (void)v;
    });
  for (int bands : {2, 8}) {
    SCOPED_TRACE("bands " + std::to_string(bands));
    SetUpScenario(scenario);
    SetCutBandCount(bands);
    EXPECT_EQ(StartCutThreads(), bands - 1);
    RunResult run;
    RunProgram(scenario, &run);
    StopCutThreads();
    ExpectSameRun(run, reference);
  }
  stop.store(1);
  for (std::thread& t : spinners) t.join();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BandEqualityTest, ::testing::Range(0, int{SCENARIO_COUNT}),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(ScenarioName(info.param));
                         });

}  // namespace
