// Programs run through the interpreter loop that the run and the motion
// printer share: work-offset writes by G10 L2/L20, subprogram repeats
// (M98 ... L n), G words with fractions the dialect does not know, and the
// printer's view of in-file subprograms and G92.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/types_grid.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "cutting/move_steps.h"
#include "nc/controller_file.h"
#include "nc/interpreter_loop.h"
#include "nc/motion_executor.h"
#include "nc/motion_printer.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"
#include "test_support.h"

namespace {

struct Move {
  int line;
  double end[3];
  double offset[3];
};

class InterpreterLoopTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    controller_definition = ControllerDefinition();
    controller_definition.offset_memory_type = 3;  // G10 accepted
    nc_modal = NcModalState();
    current_motion = CurrentMotion();
    run_mode = RUN_CUT;
    move_pitch = 0.5;
    DeriveAxisMapping();
    ResetWorkOffset();
  }
  void TearDown() override {
    CloseNcProgramFile();
    UnloadNcProgram();
    ResetProgramLevels();
    run_mode = RUN_IDLE;
    TempDirTest::TearDown();
  }
  // The moves of the program, as the run sees them: their ends in program
  // coordinates after mapping, and the work offset in force.
  std::vector<Move> Run(const std::string& text, const char* name = "prog.nc") {
    WriteFileBytes(Path(name), text);
    nc_program.nc_file_path = Path(name);
    BeginInterpreterRun();
    EXPECT_EQ(OpenNcProgramFile(), 1);
    std::vector<Move> out;
    while (nc_program.nc_end_state != 2 && out.size() < 10000) {
      ExecuteNextMotion();
      EXPECT_EQ(nc_program.nc_error_code, 0) << "line " << CurrentSourceLine();
      if (nc_program.nc_error_code) break;
      if (!MapMotionForRun()) continue;
      if (FollowMappedMotion() == MOVE_SKIP) continue;
      Move m{current_motion.motion_line_no, {}, {}};
      for (int k = 0; k < 3; ++k) {
        m.end[k] = current_motion.current_position[k];
        m.offset[k] = work_offset[k];
      }
      out.push_back(m);
    }
    CloseNcProgramFile();
    ResetProgramLevels();
    return out;
  }
  // Where a move ends on the machine: program point plus the offset in force.
  static double MachineX(const Move& m) { return m.end[0] + m.offset[0]; }
};

// ---------------------------------------------------------------- G10 L2

TEST_F(InterpreterLoopTest, G10L2OnAnotherEntryLeavesTheActiveSystemAlone) {
  auto m = Run("G90 G54 G00 X10. Y0 Z0\nG10 L2 P2 X100.\nX20.\nG55 X0\n");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_NEAR(MachineX(m[0]), 10.0, 1e-9);
  EXPECT_NEAR(MachineX(m[1]), 20.0, 1e-9) << "G54 still in force after writing G55's entry";
  EXPECT_NEAR(m[1].offset[0], 0.0, 1e-9);
  EXPECT_NEAR(MachineX(m[2]), 100.0, 1e-9) << "G55 X0 goes to the written entry";
  EXPECT_NEAR(controller_definition.work_offsets[2][0], 100.0, 1e-12);
}

TEST_F(InterpreterLoopTest, G10L2OnTheActiveEntryMovesTheCoordinatesNotTheTool) {
  auto m = Run("G90 G54 G00 X10. Y0 Z0\nG10 L2 P1 X50.\nG91 X0.\nG90 X10.\n");
  // The incremental zero move does not move the tool: it is still at machine X10.
  ASSERT_EQ(m.size(), 1u + 1u);
  EXPECT_NEAR(MachineX(m[0]), 10.0, 1e-9);
  EXPECT_NEAR(MachineX(m[1]), 60.0, 1e-9) << "X10 in the new G54 is machine 60";
  EXPECT_NEAR(m[1].offset[0], 50.0, 1e-9);
}

TEST_F(InterpreterLoopTest, G10L2KeepsTheLocalShiftOfG52) {
  auto m = Run("G90 G54 G00 X0 Y0 Z0\nG52 X5.\nG10 L2 P1 X50.\nX0\n");
  ASSERT_FALSE(m.empty());
  EXPECT_NEAR(MachineX(m.back()), 55.0, 1e-9);
}

TEST_F(InterpreterLoopTest, G10L20WritesTheExtendedEntryOnly) {
  auto m = Run("G90 G54 G00 X1. Y0 Z0\nG10 L20 P1 X30.\nX2.\nG54.1 P1 X0\n");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_NEAR(MachineX(m[1]), 2.0, 1e-9);
  EXPECT_NEAR(MachineX(m[2]), 30.0, 1e-9);
  EXPECT_NEAR(controller_definition.work_offsets[7][0], 30.0, 1e-12);
}

// ---------------------------------------------------------------- M98 L

struct RepeatCase {
  const char* what;
  int memory;       // RUN TYPE MEMORY
  const char* main;
  int expected_moves;
};
// Listings and failures name the case, not its bytes.
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.what; }

class SubprogramRepeatTest : public InterpreterLoopTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(SubprogramRepeatTest, CallsTheSubprogramLTimes) {
  const RepeatCase& c = GetParam();
  controller_definition.run_from_memory = c.memory;
  // One incremental move per run of O1000; O2000 calls O1000 twice.
  WriteFileBytes(Path("O1000"), "O1000\nG91 G01 X1. F100\nM99\n");
  WriteFileBytes(Path("O2000"), "O2000\nM198 P1000 L2\nM99\n");
  // Without RUN TYPE MEMORY M30 does not end the file: the subprograms then
  // live in their own files only.
  std::string text = std::string(c.main) + "M30\n";
  if (c.memory) text += "O1000\nG91 G01 X1. F100\nM99\nO2000\nM98 P1000 L2\nM99\n";
  auto m = Run(text);
  EXPECT_EQ(static_cast<int>(m.size()), c.expected_moves) << c.what;
  if (!m.empty()) {
    EXPECT_NEAR(m.back().end[0], c.expected_moves - 1, 1e-9) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SubprogramRepeatTest,
    ::testing::Values(RepeatCase{"memory L3", 1, "G90 G00 X0 Y0 Z1.\nM98 P1000 L3\n", 1 + 3},
                      RepeatCase{"memory, no L", 1, "G90 G00 X0 Y0 Z1.\nM98 P1000\n", 1 + 1},
                      RepeatCase{"memory L0", 1, "G90 G00 X0 Y0 Z1.\nM98 P1000 L0\n", 1},
                      RepeatCase{"memory, L before P", 1, "G90 G00 X0 Y0 Z1.\nM98 L2 P1000\n", 1 + 2},
                      RepeatCase{"memory nested 3 x 2", 1, "G90 G00 X0 Y0 Z1.\nM98 P2000 L3\n", 1 + 6},
                      RepeatCase{"file M198 L3", 0, "G90 G00 X0 Y0 Z1.\nM198 P1000 L3\n", 1 + 3},
                      RepeatCase{"file by name L3", 0, "G90 G00 X0 Y0 Z1.\nM98 <O1000> L3\n", 1 + 3},
                      RepeatCase{"file L0", 0, "G90 G00 X0 Y0 Z1.\nM198 P1000 L0\n", 1},
                      RepeatCase{"file nested 2 x 2", 0, "G90 G00 X0 Y0 Z1.\nM198 P2000 L2\n", 1 + 4}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) {
      std::string s = info.param.what;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST_F(InterpreterLoopTest, RepeatedSubprogramCountsItsLinesAgainEachTime) {
  controller_definition.run_from_memory = 1;
  auto m = Run("G90 G00 X0 Y0 Z1.\nM98 P1000 L2\nM30\nO1000\nG91 G01 X1. F100\nM99\n");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].line, m[2].line);
}

// ---------------------------------------------------------------- G fractions

TEST_F(InterpreterLoopTest, UnlistedGFractionIsAnUnknownCodeNotItsIntegerPart) {
  // G92.1 is no G92: the position is not preset, so X0 Y0 Z0 is a move as
  // under any unknown G code.
  auto unknown = Run("G90 G00 X10. Y5. Z1.\nG150 X0 Y0 Z0\nX3.\n");
  auto fraction = Run("G90 G00 X10. Y5. Z1.\nG92.1 X0 Y0 Z0\nX3.\n");
  auto preset = Run("G90 G00 X10. Y5. Z1.\nG92 X0 Y0 Z0\nX3.\n");
  ASSERT_EQ(fraction.size(), unknown.size());
  for (size_t i = 0; i < unknown.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fraction[i].end[k] + fraction[i].offset[k], unknown[i].end[k] + unknown[i].offset[k], 1e-12);
  ASSERT_EQ(preset.size(), 2u);
  EXPECT_NE(MachineX(preset.back()) - preset.back().end[0], MachineX(fraction.back()) - fraction.back().end[0]);

  // Without axis words it does nothing at all.
  auto alone = Run("G90 G00 X10. Y5. Z1.\nG92.1\nX3.\n");
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_NEAR(MachineX(alone[1]), 3.0, 1e-12);

  // Listed fractions keep their meaning; a zero fraction is the plain code.
  auto zero = Run("G90 G00 X10. Y5. Z1.\nG92.0 X0 Y0 Z0\nX3.\n");
  ASSERT_EQ(zero.size(), 2u);
  EXPECT_NEAR(MachineX(zero[1]), MachineX(preset[1]), 1e-12);
}

TEST_F(InterpreterLoopTest, UnlistedFractionOfG10WritesNoOffset) {
  auto m = Run("G90 G54 G00 X0 Y0 Z0\nG10.6 L2 P1 X50.\nX1.\n");
  EXPECT_NEAR(controller_definition.work_offsets[1][0], 0.0, 1e-12);
  ASSERT_FALSE(m.empty());
  EXPECT_NEAR(m.back().offset[0], 0.0, 1e-12);
}

// ---------------------------------------------------------------- printer

std::string PrintToString() {
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* mem = open_memstream(&buf, &size);
  PrintProgramMotions(mem);
  std::fclose(mem);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

TEST_F(InterpreterLoopTest, PrinterRunsInFileSubprogramsAndMeasuresG92FromTheTool) {
  controller_definition.run_from_memory = 1;
  WriteFileBytes(Path("p.nc"),
                 "G90 G00 X10. Y0 Z0\nG92 X0 Y0 Z0\nX5.\nM98 P1000\nM30\nO1000\nG01 X7. F100\nM99\n");
  nc_program.nc_file_path = Path("p.nc");
  const std::string text = PrintToString();
  EXPECT_EQ(text,
            "1 RAPID 0.0000 0.0000 0.0000 -> 10.0000 0.0000 0.0000 W 0.0000 0.0000 0.0000\n"
            "3 RAPID 0.0000 0.0000 0.0000 -> 5.0000 0.0000 0.0000 W 10.0000 0.0000 0.0000\n"
            "7 LINE 5.0000 0.0000 0.0000 -> 7.0000 0.0000 0.0000 F100.0 W 10.0000 0.0000 0.0000\n");
}

}  // namespace
