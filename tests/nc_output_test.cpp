// NC output: the number form, the feed tables, the block writer's step
// sequences, the cutting-data records, the picked-point program, and the
// outputs that must never replace their input or a whole old file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "nc/nc_output.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

namespace {

// Sends all output into the temporary directory and resets the globals the writer reads. Both
// outputs start switched off, and each test turns on the one it checks.
class NcOutputTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageAnswers();
    ResetHeadlessRecord();
    controller_definition = ControllerDefinition();
    settings = Settings();
    settings.opt_nc_mode = 0;
    settings.cut_data_mode = 0;
    settings.opt_nc_dir = dir_;
    settings.cut_data_dir = dir_;
    settings.nc_dir = dir_;
    settings.opt_nc_suffix = "ONC";
    settings.cut_data_suffix_txt = "TXT";
    settings.cut_data_suffix_bin = "BIN";
    nc_modal = NcModalState();
    current_motion = CurrentMotion();
    current_tool_profile = CurrentTool();
    command_line = CommandLineState();
    grid_pitch = 0.5;
    stock_top_corner[2] = 0;
    nc_program.nc_file_path = Path("prog.nc");
    WriteFileBytes(Path("prog.nc"), "G00 X0 Y0\n");
  }
  void TearDown() override {
    // Done here as well as in the test that replaces the function, so a test that stops early
    // can't leave the failing write in place.
    safe_write_function = saved_write_;
    ResetMessageAnswers();
    TempDirTest::TearDown();
  }
  // One step at `p` of a motion of `mode` on `line`.
  void Step(int kind, int step, double x, double y, double z, int mode = MOTION_LINE, int line = 1,
            double area = 0) {
    // RecordOutputStep takes the motion, line, position and area from globals, so they are all set
    // before the call. Kind 1 is used for cutting steps and kind 0 for moves through air.
    current_motion.motion_mode = mode;
    current_motion.motion_line_no = line;
    nc_program.read_line_no = line;
    control_point[0] = x;
    control_point[1] = y;
    control_point[2] = z;
    output_step_area = area;
    RecordOutputStep(kind, step, 1);
  }
  void Begin(double x, double y, double z) {
    // The preamble writes this point as the G92 line, so it has to be set before the two calls
    // below, and the file must be open before the preamble is written.
    for (int k = 0; k < 3; ++k) current_motion.block_start_point[k] = (k == 0 ? x : k == 1 ? y : z);
    OpenNcOutputFiles();
    WriteNcPreamble();
  }
  // Initialised when the fixture is built, before a test body can replace the function, so it
  // holds the real one.
  WriteFunction saved_write_ = safe_write_function;
};

// ---------------------------------------------------------------- numbers

TEST_F(NcOutputTest, AddressValueForms) {
  // Values are whole numbers in the smallest unit: at 1000 per mm, 12345 is 12.345, and at 100 per
  // mm, 1234 is 12.34. With a point, trailing zeros go but one decimal stays, as in 12.0, and -500
  // keeps its sign in front of the zero. Without a point the number is written unchanged.
  struct Case {
    int mode;
    int unit;
    long v;
    const char* want;
  } cases[] = {
      {DECIMAL_POINT_YES, 1000, 12345, "X12.345"}, {DECIMAL_POINT_YES, 1000, 12340, "X12.34"},
      {DECIMAL_POINT_YES, 1000, 12300, "X12.3"},   {DECIMAL_POINT_YES, 1000, 12000, "X12.0"},
      {DECIMAL_POINT_YES, 1000, 0, "X0.0"},        {DECIMAL_POINT_YES, 1000, -12345, "X-12.345"},
      {DECIMAL_POINT_YES, 1000, -500, "X-0.5"},    {DECIMAL_POINT_NORMAL, 1000, 12340, "X12.34"},
      {DECIMAL_POINT_NO, 1000, 12345, "X12345"},   {DECIMAL_POINT_NO, 1000, -12345, "X-12345"},
      {DECIMAL_POINT_OTHER, 1000, 12000, "X12000"}, {DECIMAL_POINT_YES, 100, 1234, "X12.34"},
      {DECIMAL_POINT_YES, 100, 1230, "X12.3"},     {DECIMAL_POINT_YES, 10000, 123450, "X12.345"},
      {DECIMAL_POINT_YES, 10000, 123456, "X12.3456"}, {DECIMAL_POINT_YES, 10000, 120000, "X12.0"},
  };
  for (const Case& c : cases) {
    controller_definition.decimal_point_mode = c.mode;
    controller_definition.unit_scale = c.unit;
    EXPECT_EQ(WriteAddressValue("X", c.v), c.want) << c.v << " unit " << c.unit << " mode " << c.mode;
  }
}

TEST_F(NcOutputTest, OptimisedFeedFromTheTable) {
  FeedTable& t = current_tool_profile.current_feed_optimization.tables[CUT_COND_GENERAL];
  t.enabled = 1;
  // Two thresholds divide three feeds, so feeds has one entry more than count. The thresholds
  // fall, and the first one the area exceeds selects the feed: 60 takes 800, 30 takes 600, and 10
  // exceeds neither and takes the last, 400.
  t.count = 2;
  t.feeds[0] = 800;
  t.thresholds[0] = 50;
  t.feeds[1] = 600;
  t.thresholds[1] = 20;
  t.feeds[2] = 400;
  EXPECT_EQ(LookUpOptimisedFeed(60, CUT_COND_GENERAL), 800);
  EXPECT_EQ(LookUpOptimisedFeed(30, CUT_COND_GENERAL), 600);
  EXPECT_EQ(LookUpOptimisedFeed(10, CUT_COND_GENERAL), 400);
  EXPECT_EQ(LookUpOptimisedFeed(20, CUT_COND_GENERAL), 400) << "at a threshold: the lower feed";
  // A condition whose table is off takes the general table.
  EXPECT_EQ(LookUpOptimisedFeed(30, CUT_COND_UP_CUT), 600);
  // No table: the programmed feed.
  t.enabled = 0;
  // The programmed feed is cut to a whole number and not rounded, so 1234.9 gives 1234.
  current_motion.feed_rate = 1234.9;
  EXPECT_EQ(LookUpOptimisedFeed(30, CUT_COND_GENERAL), 1234);
}

// ---------------------------------------------------------------- block writer

std::string OptNc(const std::string& dir) { return ReadFileBytes(dir + "/OPTNC.NC"); }

TEST_F(NcOutputTest, LatheDoublesXAndStraightStepsMerge) {
  settings.opt_nc_mode = 1;
  // Machine type 2 doubles X on output: 10 becomes X20000 and 13 becomes X26000. The three steps
  // run in one direction and are held back until closing, then written as a single line. Y and Z
  // are left out because they don't change.
  settings.machine_type = 2;
  settings.opt_cut_mode = 0;
  current_motion.feed_rate = 500;
  Begin(10, 0, 5);
  Step(1, 1, 11, 0, 5);
  Step(1, 2, 12, 0, 5);
  Step(1, 3, 13, 0, 5);
  CloseNcOutputFiles(0);
  EXPECT_EQ(OptNc(dir_), "G92X20000Y0Z5000\nG01X26000F500\n");
}

TEST_F(NcOutputTest, RapidWithoutAircutEscapeIsWrittenAsALine) {
  settings.opt_nc_mode = 1;
  // With air-cut handling off, the rapid becomes a G01, and it takes opt_first_feed, 900, instead
  // of the programmed 700.
  settings.opt_aircut_mode = 0;  // NO
  settings.opt_cut_mode = 0;
  current_motion.feed_rate = 700;
  current_tool_profile.opt_first_feed = 900;
  Begin(0, 0, 10);
  Step(0, 1, 5, 0, 10, MOTION_RAPID);
  CloseNcOutputFiles(0);
  EXPECT_EQ(OptNc(dir_), "G92X0Y0Z10000\nG01X5000F900\n");
}

TEST_F(NcOutputTest, GAndFAreRepeatedAfterAToolLine) {
  settings.opt_nc_mode = 1;
  settings.opt_cut_mode = 0;
  current_motion.feed_rate = 300;
  Begin(0, 0, 0);
  Step(1, 1, 1, 0, 0);
  // The last step is still held back for merging. Without the flush it wouldn't be in the file
  // before the tool line, and the next step in the same direction could be merged with it.
  FlushOptNc();
  WriteOptNcText("T02M06\n");
  Step(1, 1, 2, 0, 0);
  CloseNcOutputFiles(0);
  // Neither G01 nor F300 changed, but both are written again so that the block after the tool line
  // stands on its own.
  EXPECT_EQ(OptNc(dir_), "G92X0Y0Z0\nG01X1000F300\nT02M06\nG01X2000F300\n");
}

TEST_F(NcOutputTest, SecondEscapeWithinTheWidthOnOneLineIsDropped) {
  settings.opt_nc_mode = 1;
  settings.opt_aircut_mode = 1;  // ESCAPE
  settings.opt_cut_mode = 0;
  // The limit for dropping an escape. The first run moves 0.5 mm from the cut at X1 and falls
  // within it, the second moves 1.5 mm and doesn't.
  settings.escape_width = 1.0;
  settings.escape_height = 3.0;
  current_motion.feed_rate = 300;
  Begin(0, 0, 10);
  Step(1, 1, 1.0, 0, 10, MOTION_LINE, 5);  // a cut written on line 5
  Step(0, 1, 1.5, 0, 10, MOTION_LINE, 5);  // an escape 0.5 mm on, same line ...
  Step(1, 1, 1.5, 0, 10, MOTION_LINE, 5);  // ... flushed while line 5 is read
  CloseNcOutputFiles(0);
  const std::string text = OptNc(dir_);
  EXPECT_EQ(text.find("G00"), std::string::npos) << text;
  // Beyond the width it is written.
  Begin(0, 0, 10);
  Step(1, 1, 1.0, 0, 10, MOTION_LINE, 5);
  Step(0, 1, 2.5, 0, 10, MOTION_LINE, 5);
  Step(1, 1, 2.5, 0, 10, MOTION_LINE, 5);
  CloseNcOutputFiles(0);
  EXPECT_NE(OptNc(dir_).find("G00"), std::string::npos) << OptNc(dir_);
}

// Adds a real stock grid, because an escape height can only be checked against a known stock top.
class NcOutputGridTest : public NcOutputTest {
 protected:
  void SetUp() override {
    NcOutputTest::SetUp();
    // A 40 x 20 block whose top is at grid Z -100.
    FreeWorkGrid();
    grid_pitch = 0.5;
    // Nodes include both ends: 40 / 0.5 + 1 = 81 in X and 20 / 0.5 + 1 = 41 in Y.
    grid_nx = 81;
    grid_ny = 41;
    grid_origin[0] = grid_origin[1] = 0.0;
    grid_origin[2] = -120.0;
    stock_top_corner[0] = 40;
    stock_top_corner[1] = 20;
    stock_top_corner[2] = -100.0;
    work_state = WORK_NONE;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    grid_allocated = 1;
  }
  void TearDown() override {
    FreeWorkGrid();
    NcOutputTest::TearDown();
  }
};

TEST_F(NcOutputGridTest, EscapeRetractsAboveTheStockWhateverTheWorkOffset) {
  settings.opt_nc_mode = 1;
  settings.opt_aircut_mode = 1;
  settings.opt_cut_mode = 0;
  settings.escape_width = 0.1;
  settings.escape_height = 3.0;
  // G54 Z -100: program Z 0 is the stock top.
  nc_modal.work_offset[2] = -100.0;
  current_motion.feed_rate = 300;
  Begin(5, 10, 0);
  Step(1, 1, 6, 10, 0, MOTION_LINE, 1);
  // This air move is split into three: up to the retract level, across to X20, and down to Z0. The
  // stock top lies at grid Z -100, so the retract is -97 in the grid, and taking off the work
  // offset of -100 gives program Z 3.
  Step(0, 1, 20, 10, 0, MOTION_LINE, 2);
  Step(1, 1, 21, 10, 0, MOTION_LINE, 3);
  CloseNcOutputFiles(0);
  const std::string text = OptNc(dir_);
  // The retract is 3 mm above the stock top: program Z 3, not grid Z.
  EXPECT_NE(text.find("G00Z3000\nX20000\nZ0\n"), std::string::npos) << text;
}

// The return to cutting after an air escape. A run always leaves the written
// values equal to the last written point, so the fixture moves the last
// written point by hand after the escape (as if the tool had been taken
// elsewhere): the material block that follows first writes the way back in
// X and Y, then approaches 2 mm above the point's Z at rapid and feeds the
// last 2 mm with the block's feed; with X and Y unchanged it writes no
// approach and starts the cut with G01 at once.
TEST_F(NcOutputGridTest, ReturnToCuttingAfterAnEscapeApproachesFromTwoMillimetresAbove) {
  struct Case {
    const char* name;
    double moved[3];    // the last written point after the escape
    const char* block;  // what the material block writes
  } cases[] = {
      // Y 10 -> 12 written; Z -2 differs from the written -1: Z 0 (-2 + 2) at
      // rapid, G01 down to -2 with F250, then the block's own end point.
      {"moved in Y and Z", {20, 12, -2}, "Y12000\nZ0\nG01Z-2000F250\nX21000Y10000Z-1000\n"},
      // Only Z moved: no approach, the cut starts as a line at once.
      {"moved in Z only", {20, 10, -2}, "G01X21000F250\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.opt_nc_mode = 1;
    settings.opt_aircut_mode = 1;  // ESCAPE
    settings.opt_cut_mode = 0;
    settings.escape_width = 0.1;
    settings.escape_height = 3.0;
    nc_modal.work_offset[2] = -100.0;  // program Z 0 is the stock top
    current_motion.feed_rate = 300;
    Begin(5, 10, 10);
    Step(1, 1, 6, 10, -1, MOTION_LINE, 1);
    Step(0, 1, 20, 10, -1, MOTION_LINE, 2);
    current_motion.feed_rate = 250;
    Step(1, 1, 21, 10, -1, MOTION_LINE, 3);  // writes the escape
    const std::string escape = "G92X5000Y10000Z10000\nG01X6000Z-1000F300\nG00Z3000\nX20000\nZ-1000\n";
    for (int k = 0; k < 3; ++k) opt_nc_state.last_point[k] = c.moved[k];
    Step(0, 1, 30, 10, -1, MOTION_LINE, 4);  // writes the material block
    CloseNcOutputFiles(0);
    const std::string text = OptNc(dir_);
    ASSERT_EQ(text.rfind(escape, 0), 0u) << text;
    const std::string rest = text.substr(escape.size());
    EXPECT_EQ(rest.substr(0, std::string(c.block).size()), c.block) << text;
  }
}

// ---------------------------------------------------------------- cutting data

TEST_F(NcOutputTest, TextRecord) {
  settings.cut_data_mode = 1;
  settings.opt_cut_mode = 1;
  FeedTable& t = current_tool_profile.current_feed_optimization.tables[CUT_COND_GENERAL];
  t.enabled = 1;
  // With no thresholds the first feed applies to any area, so the bracket shows F800 next to the
  // programmed F1000.
  t.count = 0;
  t.feeds[0] = 800;
  current_motion.feed_rate = 1000;
  step_cut_class = 0;
  OpenNcOutputFiles();
  Step(1, 3, 1.5, 2.0, -3.0, MOTION_LINE, 12, 0.25);
  CloseNcOutputFiles(0);
  EXPECT_EQ(ReadFileBytes(Path("CUTDATA.TXT")), "N12(0003)G01X1.500000Y2.000000Z-3.000000F1000(A0.250000F800)\n");
}

TEST_F(NcOutputTest, BinaryRecordCarriesOnlyTheChangedFields) {
  settings.cut_data_mode = 3;
  settings.opt_cut_mode = 0;
  current_motion.feed_rate = 1000;
  current_tool_no = 1;
  step_cut_class = 0;
  // The header stores the control point at opening, so it is zeroed first and gives 12 zero bytes
  // to compare with.
  control_point[0] = control_point[1] = control_point[2] = 0;
  OpenNcOutputFiles();
  Step(1, 1, 1.0, 2.0, -3.0, MOTION_LINE, 12, 0.25);
  // Only X differs from the step before, so this record shrinks to six bytes.
  Step(1, 2, 1.5, 2.0, -3.0, MOTION_LINE, 12, 0.25);
  CloseNcOutputFiles(0);
  const std::string bytes = ReadFileBytes(Path("CUTDATA.BIN"));
  // Without this check, size() - 6 could wrap around on a short file.
  ASSERT_GE(bytes.size(), 12u + 6u);
  const std::string tail = bytes.substr(bytes.size() - 6);
  // The explicit length is needed because the bytes contain zeros, at which a plain C string would
  // end.
  EXPECT_EQ(tail, std::string("\x08\x00\x00\x00\xC0\x3F", 6));
  EXPECT_EQ(bytes.substr(0, 12), std::string(12, '\0')) << "the header: the control point at opening";
}

// ---------------------------------------------------------------- picked points

TEST_F(NcOutputTest, PickedPointProgram) {
  controller_definition.eor_char = '%';
  controller_definition.unit_scale = 1000;
  std::vector<float> points(3 * MAX_PICKED_POINTS, 0.0f);
  std::vector<uint8_t> flags(MAX_PICKED_POINTS, 0);
  // picked_points only borrows these vectors, three floats per point. It is reset at the end of
  // the test so that it doesn't point to freed memory.
  picked_points.points = reinterpret_cast<float (*)[3]>(points.data());
  picked_points.flags = flags.data();
  picked_points.count = 1;
  points[0] = 10;
  points[1] = 20;
  points[2] = -1;
  flags[0] = 1;
  // Becomes the Z of the G92 line and the level of each retract, Z50000. The approach stops 5 mm
  // above the point: -1 + 5 = 4, written as Z4000.
  control_point[2] = 50;
  ASSERT_EQ(WritePointPathNc(Path("points.nc")), 1);
  EXPECT_EQ(ReadFileBytes(Path("points.nc")),
            "%\nG92X0Y0Z50000\nG00X10000Y20000\nZ4000\nG01X10000Y20000Z-1000\nG00Z50000\nX0Y0\n%\n");
  // Two strokes: a retract to the G92 height and a 5 mm approach between them.
  picked_points.count = 3;
  points[3] = 11;
  points[4] = 20;
  points[5] = -1;
  // A flag tells whether a point is joined to the next one. The 1 on point 0 draws the line to
  // point 1, and this 0 ends the stroke there, so point 2 gets its own retract and approach.
  flags[1] = 0;
  points[6] = 30;
  points[7] = 40;
  points[8] = -2;
  ASSERT_EQ(WritePointPathNc(Path("points.nc")), 1);
  EXPECT_EQ(ReadFileBytes(Path("points.nc")),
            "%\nG92X0Y0Z50000\nG00X10000Y20000\nZ4000\nG01X10000Y20000Z-1000\nX11000Y20000Z-1000\n"
            "G00Z50000\nX30000Y40000\nZ3000\nG01X30000Y40000Z-2000\nG00Z50000\nX0Y0\n%\n");
  picked_points = PickedPoints();
}

// ---------------------------------------------------------------- safety

TEST_F(NcOutputTest, AnOutputNeverReplacesTheProgram) {
  const std::string program = ReadFileBytes(Path("prog.nc"));
  UseScriptedMessageAnswers(nullptr);
  // AUTO with the program's own extension and no folder of its own.
  settings.opt_nc_mode = 1;
  settings.opt_nc_auto_name = 1;
  settings.opt_nc_suffix = "nc";
  // With an empty folder, the automatic name and the suffix nc, the output would be called prog.nc
  // in the program's own directory, the very file being read.
  settings.opt_nc_dir.clear();
  Begin(0, 0, 0);
  Step(1, 1, 1, 0, 0);
  CloseNcOutputFiles(1);
  EXPECT_EQ(ReadFileBytes(Path("prog.nc")), program);
  ASSERT_FALSE(message_box_log.empty());
  // The message has to name the file concerned, and nc_output_failed records the refusal.
  EXPECT_NE(message_box_log.back().text.find("prog.nc"), std::string::npos);
  EXPECT_EQ(nc_output_failed, 1);
  // A link named OPTNC.NC to the program.
  ASSERT_EQ(::symlink(Path("prog.nc").c_str(), Path("OPTNC.NC").c_str()), 0);
  // Back to the fixed name. The path now differs from the program's, but the link leads to the
  // same file, so comparing names alone wouldn't notice it.
  settings.opt_nc_auto_name = 0;
  settings.opt_nc_dir = dir_;
  Begin(0, 0, 0);
  Step(1, 1, 1, 0, 0);
  CloseNcOutputFiles(1);
  EXPECT_EQ(ReadFileBytes(Path("prog.nc")), program);
  // Closing with 1 asks for the result to be opened, which must not happen when no output was
  // made.
  EXPECT_TRUE(headless_record.opened_files.empty());
}

TEST_F(NcOutputTest, BadSuffixFallsBackToTheDefault) {
  UseScriptedMessageAnswers(nullptr);
  settings.opt_nc_auto_name = 1;
  // Taken as it is, this suffix would put a path separator into the name and lead out of the
  // output folder.
  settings.opt_nc_suffix = "../x";
  EXPECT_EQ(MakeOptNcFileName(1), dir_ + "/prog.ONC");
  EXPECT_FALSE(message_box_log.empty());
}

// Stands in for the write call and behaves like a full disk: -1 with errno set to ENOSPC.
long FailingWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(NcOutputTest, FailedWriteKeepsTheOldFileAndOpensNothing) {
  UseScriptedMessageAnswers(nullptr);
  WriteFileBytes(Path("OPTNC.NC"), "old\n");
  settings.opt_nc_mode = 2;  // YES and open
  Begin(0, 0, 0);
  // Installed only after Begin, so the file is already open and the failure comes later in the
  // output.
  safe_write_function = FailingWrite;
  Step(1, 1, 1, 0, 0);
  CloseNcOutputFiles(1);
  safe_write_function = saved_write_;
  // The old text must survive complete, which rules out writing the new program straight over it.
  EXPECT_EQ(ReadFileBytes(Path("OPTNC.NC")), "old\n");
  EXPECT_TRUE(headless_record.opened_files.empty());
  EXPECT_EQ(nc_output_failed, 1);
  // A whole write is put in place and opened.
  Begin(0, 0, 0);
  Step(1, 1, 1, 0, 0);
  CloseNcOutputFiles(1);
  EXPECT_NE(ReadFileBytes(Path("OPTNC.NC")), "old\n");
  // The count is 1 over both halves, so the failed attempt opened nothing and the good one opened
  // its file once.
  ASSERT_EQ(headless_record.opened_files.size(), 1u);
}

}  // namespace
