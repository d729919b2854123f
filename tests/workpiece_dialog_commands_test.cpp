// The workpiece commands in their menu forms, dialogs answered by scripts:
// the blocks of both definitions (counts, far corner, stock top, refused
// boxes), the order of dialog, snapshot, edit, redraw and sound of each
// edit, Cancel changing nothing, undo restoring the work byte for byte, the
// cases that take no snapshot, the peel choices, the no-display forms, the
// basic model dropped by every size or place change and kept by a failed
// load, and the grid-changing commands refused during runs and offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "app/work_dialogs.h"
#include "app/workpiece_commands.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "dialog_test_fixture.h"
#include "display/main_paint.h"
#include "display/status_panel.h"
#include "display/view_camera.h"
#include "grid_edit_fixture.h"
#include "stl_test_support.h"
#include "platform/backend.h"
#include "platform/dialog_host.h"
#include "platform/file_dialog.h"
#include "app/file_dialogs.h"
#include "platform/menu_model.h"
#include "platform/message_box.h"
#include "workpiece/grid_edits.h"
#include "workpiece/models.h"
#include "workpiece/offset.h"
#include "workpiece/work_grid.h"

// Sends the workpiece commands to a headless main window and checks what each one leaves behind:
// grid, undo snapshot, sounds, paints and dialogs. A test builds a grid with Block, Surface or
// MakeGrid, queues its dialog clicks, sends a command through Send, then compares Now, Sounds and
// paints with what it expects. The answers have to be queued before the command is sent, because
// the dialog runs inside the call. Grid, settings, menu and undo state are globals shared by the
// tests, so the fixtures set them up and put them back. The records add up until Fresh clears
// them.
int64_t HandleMainCommand(WindowId window, int32_t id, int64_t argument);

namespace {

// Each paint renders for real, so that a freed or misaligned basic model
// would be read (the difference is drawn over every full render).
int paints = 0;
// Window procedure of the test window. Besides counting, it paints through PaintMainWindow, so a
// test that expects one paint also runs the drawing code over the grid left by the command.
int64_t CountPaints(WindowId window, uint32_t kind, uint64_t, int64_t) {
  if (kind == MSG_PAINT) {
    ++paints;
    PaintMainWindow(window);
  }
  return 0;
}

// Distinct sizes, so the recorded plays name the file.
void LoadStandInSounds() {
  // The headless record names a played image by its byte count: the image at index 3 gets 103
  // bytes and is recorded as "image:103". Sounds undoes this, so both functions must use the same
  // base of 100.
  for (int i = 0; i < SOUND_FILE_COUNT; ++i) sound_images[size_t(i)].assign(size_t(100 + i), 0);
}
// Turns the recorded plays back into file names. "image:103" loses its six-character prefix, 103 -
// 100 gives index 3, and sound_file_names[3] is returned. Entries without the prefix, such as
// "stop", pass through unchanged.
std::vector<std::string> Sounds() {
  std::vector<std::string> names;
  for (const std::string& s : headless_record.sounds) {
    if (s.rfind("image:", 0) != 0) {
      names.push_back(s);
      continue;
    }
    const int i = std::stoi(s.substr(6)) - 100;
    // A size outside the table keeps its raw text, so a failed comparison shows what was played
    // instead of reading past the end of sound_file_names.
    names.push_back(i >= 0 && i < SOUND_FILE_COUNT ? sound_file_names[i] : s);
  }
  return names;
}
using Names = std::vector<std::string>;

// A copy of the grid for before-and-after comparisons; the vectors own their data, so later edits
// don't reach it. It leaves out work_state, surface_state, grid_coords and grid_node_area, so
// tests that care about those check them separately.
struct WorkState {
  int32_t nx, ny;
  double pitch, origin[3], top[3];
  std::vector<float> heights;
  std::vector<uint8_t> attributes;
  // Origin and top are compared as bytes, so -0.0 and 0.0 count as different there. Heights and
  // attributes are compared by length and value.
  bool operator==(const WorkState& o) const {
    return nx == o.nx && ny == o.ny && pitch == o.pitch && std::memcmp(origin, o.origin, sizeof origin) == 0 &&
           std::memcmp(top, o.top, sizeof top) == 0 && heights == o.heights && attributes == o.attributes;
  }
};
// The braces fill WorkState in member order, with origin and top zeroed first and copied in the
// loop. A field added in the middle of the struct needs its value at the same place here.
WorkState Now() {
  WorkState s{grid_nx, grid_ny, grid_pitch, {}, {}, Heights(), Attributes()};
  for (int k = 0; k < 3; ++k) s.origin[k] = grid_origin[k], s.top[k] = stock_top_corner[k];
  return s;
}

// Fixture with a window, a menu holding the difference item, an ini file and sound images. SetUp
// builds no grid itself, so a test that needs one calls Block, Surface or MakeGrid.
class WorkCommandTest : public ScriptedDialogTest {
 protected:
  void SetUp() override {
    ScriptedDialogTest::SetUp();
    settings.file_name_buffer = Path("kiruta.ini");
    // Defining a block writes its NEW CONTROL POINT entry to this file, and the tests read it
    // back. The file starts with a [Define] section and an unrelated key already in it.
    WriteFileBytes(settings.file_name_buffer, "[Define]\r\nOTHER=1\r\n");
    LoadStandInSounds();
    // Without this flag no play is recorded, and each check of the sound names would see an empty
    // list.
    settings.sound_on = 1;
    auto_work_pitch = 0;
    auto_move_pitch = 0;
    controller_definition = ControllerDefinition();
    // Makes work_offsets[1] the active work offset. The origin tests change this index to 0 to get
    // the case where no offset is active.
    nc_modal.work_offset_index = 1;
    main_menu = CreateMenuModel();
    // HoldBasicModel and ExpectModelDropped set and read the grey state of this item, so it has to
    // exist in the menu.
    AppendMenuItem(main_menu, CMD_WORK_DIFFERENCE, "diff");
    win_ = CreatePlatformWindow(WINDOW_MAIN, CountPaints, NO_WINDOW);
    SetClientRect(win_, WindowRect{0, 0, 400, 300});
    Fresh();
  }
  // Frees what SetUp and the test built, then lowers the flags a test may have left set, since
  // these globals outlive the fixture. main_menu is set to NO_MENU after its model is destroyed,
  // so nothing later uses the dead handle.
  void TearDown() override {
    FreeBasicModelHeights();
    FreeWorkGrid();
    DestroyPlatformWindow(win_);
    DestroyMenuModel(main_menu);
    main_menu = NO_MENU;
    for (auto& image : sound_images) image.clear();
    command_line.batch_no_display = 0;
    grid_busy = 0;
    run_handler_active = 0;
    ScriptedDialogTest::TearDown();
  }
  // A 5 x 4 block at pitch 1, top 4, floor -6, undo kept; a display.
  void Block() {
    MakeGrid(5, 4, 1.0, std::vector<float>(20, 4.0f), -6.0);
    // Set after MakeGrid, which leaves the work as a surface. The state matters: a horizontal
    // offset of an untouched block does nothing, and one test relies on that.
    work_state = WORK_BLOCK;
    Display();
  }
  // A surface: heights 1..20, attributes 0..19.
  void Surface() {
    std::vector<float> h(20);
    // Node i gets (i + 1) / 4, from 0.25 at node 0 to 5.0 at node 19. No two heights are equal, so
    // a node that ends up in the wrong place shows in a comparison.
    for (int i = 0; i < 20; ++i) h[size_t(i)] = float(i + 1) * 0.25f;
    MakeGrid(5, 4, 1.0, h, -6.0);
    for (int i = 0; i < 20; ++i) grid_attributes[i] = uint8_t(i);
    Display();
  }
  // Turns the display on and fits the view to the current grid, so it is called after MakeGrid. It
  // also sets batch_no_display back to 0; a test of the no-display form must set that flag after
  // Block or Surface.
  void Display() {
    command_line.batch_no_display = 0;
    view_state = ViewState{};
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(400, 300);
    ZoomToFit();
    Fresh();
  }
  // Clears what has been recorded: paints, headless plays and presents, and shown dialogs. The
  // grid and the undo snapshot stay, so it can be called between two commands on the same work.
  void Fresh() {
    paints = 0;
    ResetHeadlessRecord();
    dialog_log.clear();
  }
  // Calls the workpiece handler directly and returns the command's result, checking that the id
  // was recognised. The result starts at -1, so a handler that leaves it unset can't pass for 0 or
  // 1. The refusal test goes through DispatchCommand and HandleMainCommand instead.
  int64_t Send(int32_t id, int64_t argument = 0) {
    int64_t result = -1;
    EXPECT_EQ(HandleWorkpieceCommand(win_, id, argument, &result), 1) << id;
    return result;
  }
  // A basic model shown as a difference, always.
  void HoldBasicModel() {
    // Needs a grid, because the model has one height per grid node. The steps below give the path,
    // the difference flag and the menu item the opposite of what ExpectModelDropped looks for, so
    // that check can't pass by default.
    ASSERT_EQ(AllocBasicModelHeights(), 1);
    for (int64_t i = 0; i < grid_cells; ++i) basic_model_heights[i] = 1.0f;
    settings.basic_model_path = Path("model.DMF");
    settings.difference_always = 1;
    file_commands.difference_display = 1;
    GreyMenuItemById(main_menu, CMD_WORK_DIFFERENCE, 0);
  }
  // Checks the four traces of a dropped model: buffer, path, display flag and greyed menu item.
  // The buffer matches the old node count, so keeping it over a resized grid would pair the wrong
  // nodes. difference_always is not among them and stays set.
  void ExpectModelDropped() {
    EXPECT_EQ(basic_model_heights, nullptr);
    EXPECT_TRUE(settings.basic_model_path.empty());
    EXPECT_EQ(file_commands.difference_display, 0);
    EXPECT_EQ(IsMenuItemGreyed(main_menu, CMD_WORK_DIFFERENCE), 1);
  }
  WindowId win_ = NO_WINDOW;
};

// ---- 32787 ------------------------------------------------------------------------------

TEST_F(WorkCommandTest, TwoCornersGiveCountsFarCornerAndTheBlock) {
  struct Case {
    double min[3], max[3], pitch;
    int32_t nx, ny;
    double far_x, far_y;
  };
  // The expected count is the extent over the pitch, rounded to the nearest whole number, plus
  // one. For X, 100 / 0.3 = 333.3 gives 333 steps, 334 nodes and a far side at 99.9; for Y, 50 /
  // 0.3 = 166.7 gives 167 steps, 168 nodes and 50.1. The block may so end short of the typed
  // corner or beyond it.
  const Case cases[] = {
      {{0, 0, -10}, {100, 50, 0}, 0.3, 334, 168, 99.9, 50.1},
      {{0, 0, 0}, {10, 10, 5}, 1.0, 11, 11, 10.0, 10.0},
      {{-10, 0, 0}, {10, 1, 2}, 0.25, 81, 5, 10.0, 1.0},
      // Narrower than the pitch: still two nodes a side.
      {{5, 0, 0}, {5.2, 0.1, 1}, 1.0, 2, 2, 6.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nx);
    // Starts each case without a grid, so the counts checked below can't be left over from the
    // case before.
    FreeWorkGrid();
    // The dialog is accepted without typing, so it works with these values. They are set again for
    // each case because the command writes the rounded far corner back into work_box_max.
    for (int k = 0; k < 3; ++k) work_box_min[k] = c.min[k], work_box_max[k] = c.max[k];
    work_pitch_input = c.pitch;
    settings.new_control_point_mode = 0;
    Fresh();
    ForgetShownPanelCells();
    ScriptDialog(WORK_BY_TWO_POINTS_DIALOG, {DialogClick(1)});
    EXPECT_EQ(Send(CMD_DEFINE_BY_TWO_POINTS), 1);
    EXPECT_EQ(grid_nx, c.nx);
    EXPECT_EQ(grid_ny, c.ny);
    EXPECT_NEAR(stock_top_corner[0], c.far_x, 1e-9);
    EXPECT_NEAR(stock_top_corner[1], c.far_y, 1e-9);
    EXPECT_NEAR(work_box_max[0], c.far_x, 1e-9);
    EXPECT_DOUBLE_EQ(stock_top_corner[2], c.max[2]);
    EXPECT_DOUBLE_EQ(grid_origin[2], c.min[2]);
    EXPECT_EQ(work_state, WORK_BLOCK);
    EXPECT_FLOAT_EQ(grid_heights[grid_cells - 1], float(c.max[2]));
    EXPECT_EQ(std::memcmp(UndoHeightBuffer(), grid_heights, sizeof(float) * size_t(grid_cells)), 0)
        << "the snapshot holds the fresh block";
    // BOX-TOP: the control point on the box's corner at the top.
    EXPECT_DOUBLE_EQ(control_point[0], c.min[0]);
    EXPECT_DOUBLE_EQ(control_point[2], c.max[2]);
    EXPECT_DOUBLE_EQ(stop_position[2], c.max[2]);
    EXPECT_EQ(Sounds(), Names{"workset.wav"});
    EXPECT_EQ(paints, 1);
    EXPECT_GE(ShownPanelCell(PANEL_WORK_TITLE).drawn, 1);
  }
  EXPECT_NE(ReadFileBytes(settings.file_name_buffer).find("NEW CONTROL POINT=BOX-TOP"), std::string::npos);
}

TEST_F(WorkCommandTest, ControlPointOfANewBlockByItsMode) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    work_box_min[0] = work_box_min[1] = 0, work_box_min[2] = -5;
    work_box_max[0] = work_box_max[1] = 10, work_box_max[2] = 3;
    work_pitch_input = 1;
    // Lies below the new top of 3, so mode 1 has to raise Z from 1 to 3 while X stays 7. It is set
    // in each round because the round before has moved it.
    control_point[0] = 7, control_point[1] = 8, control_point[2] = 1;
    settings.new_control_point_mode = mode;
    settings.specified_point[0] = 1, settings.specified_point[1] = 2, settings.specified_point[2] = 50;
    ScriptDialog(WORK_BY_TWO_POINTS_DIALOG, {DialogClick(1)});
    EXPECT_EQ(Send(CMD_DEFINE_BY_TWO_POINTS), 1);
    if (mode == 1) {
      // CURRENT: kept, raised to the top.
      EXPECT_DOUBLE_EQ(control_point[0], 7);
      EXPECT_DOUBLE_EQ(control_point[2], 3);
      EXPECT_NE(ReadFileBytes(settings.file_name_buffer).find("NEW CONTROL POINT=CURRENT"), std::string::npos);
    } else {
      // The specified point is taken as it stands: Z remains 50 although the block's top is at 3.
      EXPECT_DOUBLE_EQ(control_point[1], 2);
      EXPECT_DOUBLE_EQ(control_point[2], 50);
      EXPECT_NE(ReadFileBytes(settings.file_name_buffer).find("NEW CONTROL POINT=SPECIFY"), std::string::npos);
    }
  }
}

TEST_F(WorkCommandTest, ABoxWithoutExtentIsRefusedPerAxisAndNothingAllocated) {
  struct Case {
    double min[3], max[3];
    int english;
    const char* text;
  };
  // Equal ends are refused like reversed ones: X from 5 to 5 has no extent, just as Y from 10 to 2
  // has none.
  const Case cases[] = {
      {{5, 0, 0}, {5, 10, 10}, 1, "The maximum and the minimum of X value are reversed."},
      {{0, 10, 0}, {10, 2, 10}, 1, "The maximum and the minimum of Y value are reversed."},
      {{0, 0, 3}, {10, 10, 3}, 0, "Z値の最大最小が逆転しています"},
      // X is named first when several are wrong.
      {{5, 9, 0}, {5, 2, 10}, 0, "X値の最大最小が逆転しています"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Selects the language of the message and of the panel caption. The scripted answer is tied to
    // the expected text, so the flag has to be set before the command runs.
    english_texts = c.english;
    for (int k = 0; k < 3; ++k) work_box_min[k] = c.min[k], work_box_max[k] = c.max[k];
    work_pitch_input = 1;
    Fresh();
    ForgetShownPanelCells();
    ScriptDialog(WORK_BY_TWO_POINTS_DIALOG, {DialogClick(1)});
    ScriptMessageAnswer(ANSWER_OK, c.text, "KIRUTA2000");
    EXPECT_EQ(Send(CMD_DEFINE_BY_TWO_POINTS), 0);
    EXPECT_EQ(grid_heights, nullptr);
    EXPECT_EQ(work_state, WORK_NONE);
    EXPECT_TRUE(headless_record.sounds.empty());
    EXPECT_EQ(paints, 0);
    // The panel's caption is drawn again all the same.
    EXPECT_EQ(ShownPanelCell(PANEL_WORK_TITLE).text, c.english ? "\tWork\t" : "\t\x94\xED\x90\xD8\x8D\xED\x8D\xDE\t");
  }
  // The language is a global, so it is put back for the tests that follow.
  english_texts = 0;
}

TEST_F(WorkCommandTest, CancelOfEitherDefinitionKeepsTheWork) {
  Surface();
  const WorkState before = Now();
  ForgetShownPanelCells();
  // Read after the cells are forgotten, as the baseline for the check below: Cancel must add
  // exactly one drawing of the caption.
  const int64_t drawn = ShownPanelCell(PANEL_WORK_TITLE).drawn;
  ScriptDialog(WORK_BY_TWO_POINTS_DIALOG, {DialogClick(2)});
  EXPECT_EQ(Send(CMD_DEFINE_BY_TWO_POINTS), 0);
  EXPECT_EQ(ShownPanelCell(PANEL_WORK_TITLE).drawn, drawn + 1) << "148's Cancel redraws the caption";
  ScriptDialog(WORK_BY_ORIGIN_DIALOG, {DialogClick(2)});
  EXPECT_EQ(Send(CMD_DEFINE_BY_ORIGIN), 0);
  EXPECT_TRUE(Now() == before);
  // Checked separately because WorkState doesn't hold the state; a Cancel that turned the surface
  // into a block would pass the comparison above.
  EXPECT_EQ(work_state, WORK_SURFACE);
  EXPECT_EQ(paints, 0);
  EXPECT_TRUE(headless_record.sounds.empty());
}

// ---- 32901 ------------------------------------------------------------------------------

struct OriginCase {
  // Used as the suffix of the generated test name, so it must be unique in the table and consist
  // of letters, digits or underscores.
  const char* name;
  int32_t side;
  // One row per axis: the margin below the block first, then the one above.
  double margins[3][2];
  double external[3], active[3];
  // 1 selects the active offset in work_offsets[1]; 0 means that none is active.
  int32_t active_index;
  double origin[3], far[3];
  int32_t nx, ny;
};

// Block 100 x 60 x 20 at pitch 1. Per axis the side puts the block's
// minimum at 0, -size/2 or -size; both offsets move it; the first margin
// lies below it, the second above.
const OriginCase kOriginCases[] = {
    {"LeftPlain", -1, {{0, 0}, {0, 0}, {0, 0}}, {0, 0, 0}, {0, 0, 0}, 1, {0, 0, 0}, {100, 60, 20}, 101, 61},
    {"CentrePlain", 0, {{0, 0}, {0, 0}, {0, 0}}, {0, 0, 0}, {0, 0, 0}, 1, {-50, -30, -10}, {50, 30, 10}, 101, 61},
    {"RightPlain", 1, {{0, 0}, {0, 0}, {0, 0}}, {0, 0, 0}, {0, 0, 0}, 1, {-100, -60, -20}, {0, 0, 0}, 101, 61},
    // Z: origin -1, top = -1 + 1 + 20 + 4 (the part keeps its height between the margins).
    {"LeftMargins", -1, {{2, 3}, {0, 5}, {1, 4}}, {0, 0, 0}, {0, 0, 0}, 1, {-2, 0, -1}, {103, 65, 24}, 106, 66},
    {"CentreMargins", 0, {{2, 3}, {0, 5}, {1, 4}}, {0, 0, 0}, {0, 0, 0}, 1, {-52, -30, -11}, {53, 35, 14}, 106, 66},
    {"RightMargins", 1, {{2, 3}, {0, 5}, {1, 4}}, {0, 0, 0}, {0, 0, 0}, 1, {-102, -60, -21}, {3, 5, 4}, 106, 66},
    {"LeftOffsets", -1, {{0, 0}, {0, 0}, {0, 0}}, {10, 0, 0}, {0, 5, -50}, 1, {10, 5, -50}, {110, 65, -30}, 101, 61},
    {"CentreOffsets", 0, {{0, 0}, {0, 0}, {0, 0}}, {10, 0, 0}, {0, 5, -50}, 1, {-40, -25, -60}, {60, 35, -40}, 101, 61},
    {"RightAll", 1, {{2, 3}, {0, 5}, {1, 4}}, {10, 0, 0}, {0, 5, -50}, 1, {-92, -55, -71}, {13, 10, -46}, 106, 66},
    // Without an active work offset only the external one counts.
    {"NoActiveOffset", -1, {{0, 0}, {0, 0}, {0, 0}}, {10, 0, 0}, {0, 5, -50}, 0, {10, 0, 0}, {110, 60, 20}, 101, 61},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OriginCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

// Joins the command fixture with the case table, so each row runs as its own test with a new SetUp
// and TearDown.
class OriginBlockTest : public WorkCommandTest, public testing::WithParamInterface<OriginCase> {};

TEST_P(OriginBlockTest, SideMarginsAndOffsetsPlaceTheBlock) {
  const OriginCase& c = GetParam();
  const double size[3] = {100, 60, 20};
  for (int a = 0; a < 3; ++a) {
    settings.initial_block_side[a] = c.side;
    settings.initial_block_size[a] = size[a];
    settings.initial_block_margins[a][0] = c.margins[a][0];
    settings.initial_block_margins[a][1] = c.margins[a][1];
    // Slot 0 holds the external offset and slot 1 the active one. Slot 1 is filled even when the
    // index is 0, so NoActiveOffset shows that its Y of 5 and Z of -50 are ignored.
    controller_definition.work_offsets[0][a] = c.external[a];
    controller_definition.work_offsets[1][a] = c.active[a];
  }
  nc_modal.work_offset_index = c.active_index;
  work_pitch_input = 1.0;
  settings.new_control_point_mode = 0;
  ScriptDialog(WORK_BY_ORIGIN_DIALOG, {DialogClick(1)});
  EXPECT_EQ(Send(CMD_DEFINE_BY_ORIGIN), 1);
  EXPECT_EQ(grid_nx, c.nx);
  EXPECT_EQ(grid_ny, c.ny);
  for (int k = 0; k < 3; ++k) {
    // RightAll, traced for Z: side -20, active offset -50 and lower margin 1 give -71. The top is
    // -71 + 1 + 20 + 4 = -46. In X, -100 + 10 - 2 = -92, and the length 2 + 100 + 3 = 105 makes
    // 106 nodes.
    EXPECT_NEAR(grid_origin[k], c.origin[k], 1e-9) << k;
    EXPECT_NEAR(stock_top_corner[k], c.far[k], 1e-9) << k;
    // The placed block is also written to the box fields that the two-corner definition uses, so
    // both definitions end with the same description of the block.
    EXPECT_NEAR(work_box_min[k], c.origin[k], 1e-9) << k;
    EXPECT_NEAR(work_box_max[k], c.far[k], 1e-9) << k;
  }
  EXPECT_FLOAT_EQ(grid_heights[0], float(c.far[2]));
  EXPECT_EQ(Sounds(), Names{"workset.wav"});
  EXPECT_EQ(paints, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, OriginBlockTest, testing::ValuesIn(kOriginCases),
                         [](const testing::TestParamInfo<OriginCase>& i) { return std::string(i.param.name); });

// ---- 32826, 32827 -----------------------------------------------------------------------

TEST_F(WorkCommandTest, QuarterTurnFromTheDialogIsUndoneByteForByte) {
  Surface();
  HoldBasicModel();
  const WorkState before = Now();
  ScriptDialog(ROTATE_MIRROR_DIALOG, {DialogClick(1040), DialogClick(1)});  // 90 degrees
  EXPECT_EQ(Send(CMD_ROTATE_MIRROR_WORK), 1);
  EXPECT_EQ(grid_nx, 4);
  EXPECT_EQ(grid_ny, 5);
  EXPECT_EQ(paints, 1);
  EXPECT_TRUE(headless_record.sounds.empty());
  ExpectModelDropped();
  // The turn swapped 5 x 4 for 4 x 5, so the undo has to bring back counts, origin and attributes
  // as well as the heights.
  UndoLastOperation();
  EXPECT_TRUE(Now() == before);
}

TEST_F(WorkCommandTest, CancelledRotateOrMoveKeepsWorkAndModel) {
  Surface();
  HoldBasicModel();
  const WorkState before = Now();
  // A rotation is chosen before Cancel, so this also shows that a choice made in the dialog is not
  // applied until OK.
  ScriptDialog(ROTATE_MIRROR_DIALOG, {DialogClick(1040), DialogClick(2)});
  EXPECT_EQ(Send(CMD_ROTATE_MIRROR_WORK), 0);
  ScriptDialog(MOVE_WORK_DIALOG, {DialogClick(2)});
  EXPECT_EQ(Send(CMD_MOVE_WORK), 0);
  EXPECT_TRUE(Now() == before);
  EXPECT_NE(basic_model_heights, nullptr);
  EXPECT_EQ(file_commands.difference_display, 1);
  EXPECT_EQ(paints, 0);
}

TEST_F(WorkCommandTest, BatchRotationPresentsNothing) {
  Surface();
  HoldBasicModel();
  // Baseline for presents. Counting paints would miss a frame that reached the window without a
  // paint message.
  const int64_t presents = headless_record.presents;
  // A nonzero argument is the form without a dialog: the work is turned, but nothing is repainted
  // even though the display is on.
  EXPECT_EQ(Send(CMD_ROTATE_MIRROR_WORK, 3), 1);
  EXPECT_EQ(grid_nx, 4);
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(headless_record.presents, presents);
  ExpectModelDropped();
}

TEST_F(WorkCommandTest, UndoAfterADialogMoveKeepsItMoved) {
  Surface();
  HoldBasicModel();
  move_mode = 1;
  ScriptDialog(MOVE_WORK_DIALOG, {DialogClick(1043), DialogType(1045, "2"), DialogType(1046, "0"),
                                  DialogType(1047, "1"), DialogClick(1)});
  EXPECT_EQ(Send(CMD_MOVE_WORK), 1);
  EXPECT_DOUBLE_EQ(grid_origin[0], 2.0);
  // Taken after the move on purpose: undo after the dialog form must leave the work here. The form
  // with an argument differs, as its undo goes back to the place before the move.
  const WorkState moved = Now();
  UndoLastOperation();
  EXPECT_TRUE(Now() == moved);
  EXPECT_EQ(paints, 1);
  ExpectModelDropped();
}

TEST_F(WorkCommandTest, BatchMoveIsUndoneByteForByte) {
  Surface();
  const WorkState before = Now();
  // With a nonzero argument the shift is read from these command-line values instead of a dialog.
  // They are global, so the test zeroes them at its end.
  command_line.move_shift[0] = 1, command_line.move_shift[1] = 2, command_line.move_shift[2] = 3;
  EXPECT_EQ(Send(CMD_MOVE_WORK, 1), 1);
  EXPECT_DOUBLE_EQ(grid_origin[1], 2.0);
  EXPECT_EQ(paints, 0);
  UndoLastOperation();
  EXPECT_TRUE(Now() == before);
  for (double& v : command_line.move_shift) v = 0;
}

// ---- 32788 ------------------------------------------------------------------------------

TEST_F(WorkCommandTest, OffsetLParamSetsDirectionAndPaintedOptions) {
  struct Case {
    int64_t mode;
    int32_t direction, painted, spread;
  };
  // The tens choose the direction: 1 to 3 normal, 11 and 12 Z, 21 to 23 horizontal. The last digit
  // chooses the nodes: 1 takes the whole work, 2 the painted part, 3 the painted part with spread.
  // The rows 5 and 99 must stay after 23, because they expect its options to be still in place.
  const Case cases[] = {{1, OFFSET_NORMAL, 0, 0},     {2, OFFSET_NORMAL, 1, 0},     {3, OFFSET_NORMAL, 1, 1},
                        {11, OFFSET_Z, 0, 0},         {12, OFFSET_Z, 1, 0},         {21, OFFSET_HORIZONTAL, 0, 0},
                        {22, OFFSET_HORIZONTAL, 1, 0}, {23, OFFSET_HORIZONTAL, 1, 1},
                        // Other values keep the settings (here those of 23).
                        {5, OFFSET_HORIZONTAL, 1, 1}, {99, OFFSET_HORIZONTAL, 1, 1}};
  settings.offset_value = 0;  // the options only
  command_line.batch_no_display = 1;
  MakeGrid(5, 4, 1.0, std::vector<float>(20, 4.0f), -6.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    int64_t result = -1;
    HandleWorkpieceCommand(NO_WINDOW, CMD_OFFSET_WORK, c.mode, &result);
    EXPECT_EQ(offset_direction, c.direction);
    EXPECT_EQ(offset_painted_only, c.painted);
    EXPECT_EQ(offset_spread, c.spread);
  }
}

TEST_F(WorkCommandTest, OffsetsThatDoNothingTakeNoSnapshotAndPlayNothing) {
  // A rotation before, so that undo has something to bring back.
  Surface();
  const WorkState first = Now();
  // Leaves a snapshot of the unturned work. If the zero offset below took its own, the undo would
  // give back the turned work and the comparison with first would fail.
  EXPECT_EQ(Send(CMD_ROTATE_MIRROR_WORK, 2), 1);
  // A zero offset from the dialog.
  settings.offset_value = 0.0f;
  ScriptDialog(OFFSET_WORK_DIALOG, {DialogClick(1)});
  EXPECT_EQ(Send(CMD_OFFSET_WORK), 0);
  EXPECT_TRUE(headless_record.sounds.empty());
  EXPECT_EQ(paints, 0);
  UndoLastOperation();
  EXPECT_TRUE(Now() == first) << "the snapshot is still the rotation's";
  // A horizontal offset of an untouched block.
  Block();
  const WorkState block = Now();
  // Snapshot and grid are made to differ here: 4.0 is saved, then node 0 is set to 9.0. A snapshot
  // taken by the offset would save the 9.0, and undo could no longer reach the plain block.
  SaveUndoSnapshot();
  grid_heights[0] = 9.0f;  // the snapshot must stay the one above
  settings.offset_value = 1.0f;
  EXPECT_EQ(Send(CMD_OFFSET_WORK, 21), 0);
  EXPECT_TRUE(headless_record.sounds.empty());
  EXPECT_EQ(paints, 0);
  UndoLastOperation();
  EXPECT_TRUE(Now() == block);
}

TEST_F(WorkCommandTest, DialogOffsetOfABlockRaisesItWithItsSoundsAndIsUndone) {
  Block();
  const WorkState before = Now();
  settings.offset_value = 0.5f;
  ScriptDialog(OFFSET_WORK_DIALOG, {DialogClick(204), DialogClick(1)});
  EXPECT_EQ(Send(CMD_OFFSET_WORK), 1);
  EXPECT_FLOAT_EQ(grid_heights[7], 4.5f);
  // A positive amount plays the welding sounds, a negative one the grinder's. The running sound is
  // stopped before the closing one, so the order of the names is part of the check.
  EXPECT_EQ(Sounds(), (Names{"welding.wav", "stop", "weldoku.wav"}));
  EXPECT_EQ(paints, 1);
  UndoLastOperation();
  EXPECT_TRUE(Now() == before);
}

// ---- 32817 ------------------------------------------------------------------------------

TEST_F(WorkCommandTest, AnXyzCutThatChangesNothingTakesNoSnapshotAndPlaysNothing) {
  Surface();
  SaveUndoSnapshot();
  // Node 3 had (3 + 1) / 4 = 1.0 in the snapshot. The undo at the end must return 1.0; a snapshot
  // taken by the cut would return 0.1.
  grid_heights[3] = 0.1f;
  const WorkState edited = Now();
  // Node indices in the order X first, X last, Y first, Y last, both ends included. 0 to 4 and 0
  // to 3 cover the whole 5 x 4 grid, so nothing is cropped.
  crop_window[0] = 0, crop_window[1] = 4, crop_window[2] = 0, crop_window[3] = 3;
  cut_z_value = 10.0f;  // above the top
  cut_z_min = -6.0f;    // the floor
  cut_to_bottom = 0;
  ScriptDialog(XYZ_CUT_DIALOG, {DialogClick(1)});
  EXPECT_EQ(Send(CMD_XYZ_CUT), 0);
  EXPECT_TRUE(Now() == edited);
  EXPECT_TRUE(headless_record.sounds.empty());
  EXPECT_EQ(paints, 0);
  UndoLastOperation();
  EXPECT_FLOAT_EQ(grid_heights[3], 1.0f) << "the snapshot is still the earlier one";
}

TEST_F(WorkCommandTest, AZCutGrindsAndIsUndoneByteForByte) {
  Surface();
  const WorkState before = Now();
  crop_window[0] = 0, crop_window[1] = 4, crop_window[2] = 0, crop_window[3] = 3;
  ScriptDialog(XYZ_CUT_DIALOG, {DialogType(1014, "2"), DialogClick(1)});
  EXPECT_EQ(Send(CMD_XYZ_CUT), 1);
  float highest = -1e9f;
  // The cut at 2 lowers nodes 8 to 19, which held 2.25 to 5.0. Node 7 was at 2.0 already, so the
  // highest node must now be exactly 2.
  for (int64_t i = 0; i < grid_cells; ++i) highest = std::max(highest, grid_heights[i]);
  EXPECT_FLOAT_EQ(highest, 2.0f);
  EXPECT_EQ(Sounds(), (Names{"grinder2.wav", "stop", "grindoff.wav"}));
  EXPECT_EQ(paints, 1);
  UndoLastOperation();
  EXPECT_TRUE(Now() == before);
}

TEST_F(WorkCommandTest, ACropDropsTheBasicModel) {
  Surface();
  HoldBasicModel();
  // Cutting off column 0 leaves four of the five columns. That changes the size of the grid, so
  // the model no longer fits it.
  ScriptDialog(XYZ_CUT_DIALOG, {DialogClick(1257), DialogType(1015, "1"), DialogClick(1)});  // X minimum 1
  EXPECT_EQ(Send(CMD_XYZ_CUT), 1);
  EXPECT_EQ(grid_nx, 4);
  ExpectModelDropped();
}

// ---- 32896 ------------------------------------------------------------------------------

TEST_F(WorkCommandTest, ThinningDropsTheModelAndRunsTheTail) {
  std::vector<float> h(9 * 5, 2.0f);
  h[0] = 1.0f;
  MakeGrid(9, 5, 0.5, h, -6.0);
  Display();
  HoldBasicModel();
  thin_count = 2;
  // With 9 and 5 nodes there are 8 and 4 steps, both divisible by 2. Keeping each second node
  // therefore reaches the far edges without an added one: 8 / 2 + 1 = 5 and 4 / 2 + 1 = 3, at
  // pitch 0.5 * 2 = 1.
  thin_add_edge[0] = thin_add_edge[1] = 0;
  ScriptDialog(THINNING_DIALOG, {DialogType(1000, "2"), DialogClick(1)});
  EXPECT_EQ(Send(CMD_THIN_OUT), 1);
  EXPECT_EQ(grid_nx, 5);
  EXPECT_EQ(grid_ny, 3);
  EXPECT_DOUBLE_EQ(grid_pitch, 1.0);
  EXPECT_DOUBLE_EQ(work_pitch_input, 1.0);
  EXPECT_DOUBLE_EQ(grid_node_area, 1.0);
  EXPECT_DOUBLE_EQ(stock_top_corner[2], 2.0);
  EXPECT_EQ(work_state, WORK_SURFACE);
  EXPECT_EQ(paints, 1);
  ExpectModelDropped();
  // A paint of the thinned work with the difference asked for always reads no model.
  RepaintMainWindow(win_);
  // Cancel keeps the grid.
  ScriptDialog(THINNING_DIALOG, {DialogClick(2)});
  EXPECT_EQ(Send(CMD_THIN_OUT), 0);
  EXPECT_EQ(grid_nx, 5);
}

TEST_F(WorkCommandTest, UndoOfAThinningRestoresTheGridAndItsCoordinates) {
  std::vector<float> h(9 * 5);
  // The heights run through 0 to 6 again and again, so neighbouring nodes differ. An undo that
  // left out the dropped nodes or shifted a row would show.
  for (size_t i = 0; i < h.size(); ++i) h[i] = float(i % 7);
  MakeGrid(9, 5, 0.5, h, -6.0);
  Display();
  const WorkState before = Now();
  thin_count = 2;
  thin_add_edge[0] = thin_add_edge[1] = 0;
  ScriptDialog(THINNING_DIALOG, {DialogType(1000, "2"), DialogClick(1)});
  EXPECT_EQ(Send(CMD_THIN_OUT), 1);
  ASSERT_EQ(grid_nx, 5);
  UndoLastOperation();
  EXPECT_TRUE(Now() == before);
  EXPECT_EQ(grid_cells, 45);
  EXPECT_DOUBLE_EQ(grid_node_area, 0.25);
  // Coordinates and node area depend on the pitch and are not part of WorkState. Undo has to
  // restore them too, here 0 to 4 in steps of 0.5 and an area of 0.5 * 0.5 = 0.25.
  for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(grid_coords[k], 0.5 * k) << k;
  RepaintMainWindow(win_);
}

// ---- 32789, 32790, 32820, 32894, 32822 ----------------------------------------------------

TEST_F(WorkCommandTest, PaintAndPeelEveryNodeWithTheirSounds) {
  Block();
  EXPECT_EQ(Send(CMD_PAINT_ALL), 1);
  for (int64_t i = 0; i < grid_cells; ++i) EXPECT_EQ(grid_attributes[i] & 1, 1);
  EXPECT_EQ(surface_state, 1);
  EXPECT_EQ(Sounds(), (Names{"hake.wav", "stop", "kanoku.wav"}));
  EXPECT_EQ(paints, 1);
  // Clears the plays and the paint of the first command, so the lists below belong to the peel
  // alone.
  Fresh();
  EXPECT_EQ(Send(CMD_PEEL_PAINT), 1);
  for (int64_t i = 0; i < grid_cells; ++i) EXPECT_EQ(grid_attributes[i] & 1, 0);
  EXPECT_EQ(surface_state, 0);
  EXPECT_EQ(Sounds(), (Names{"hera1.wav", "hera2.wav", "stop", "heraoku.wav"}));
  EXPECT_EQ(paints, 1);
  // No display: the bits only.
  command_line.batch_no_display = 1;
  Fresh();
  EXPECT_EQ(Send(CMD_PAINT_ALL), 1);
  EXPECT_EQ(grid_attributes[5] & 1, 1);
  EXPECT_TRUE(headless_record.sounds.empty());
  EXPECT_EQ(paints, 0);
  // Without a workpiece nothing happens.
  FreeWorkGrid();
  EXPECT_EQ(Send(CMD_PAINT_ALL), 0);
}

TEST_F(WorkCommandTest, PeelChoicesClearTheirPenOnly) {
  struct Case {
    int32_t choice, button;
    uint8_t before, after;
  };
  // The pen is (attribute >> 1) & 7. 0x0F holds paint and pen 7, so peeling pen 7 clears the 0x0E
  // bits and leaves 0x01; 0xFF keeps its upper four bits and its paint and becomes 0xF1.
  const Case cases[] = {
      {2, 1021, 0x35, 0x31},  // pen 2 (bits 1-3 = 2) cleared, paint and class kept
      {3, 1022, 0x35, 0x35},  // another pen: untouched
      {7, 1046, 0x0F, 0x01},
      {8, 1024, 0xFF, 0xF1},  // "Clear All"
  };
  // The same table runs through both forms: with a display the pen comes from the dialog button,
  // without one from the argument.
  for (int no_display : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.choice + 10 * no_display);
      Block();
      std::memset(grid_attributes, c.before, size_t(grid_cells));
      // Has to follow Block, which turns the display on again.
      command_line.batch_no_display = no_display;
      if (!no_display) ScriptDialog(CLEAR_PEN_COLOUR_DIALOG, {DialogClick(c.button)});
      // The result is 1 even when no node has the chosen pen, as in the case of choice 3.
      EXPECT_EQ(Send(CMD_PEEL_PEN, no_display ? c.choice : 0), 1);
      EXPECT_EQ(grid_attributes[7], c.after);
      EXPECT_EQ(paints, no_display ? 0 : 1);
    }
  }
  // Cancel peels nothing.
  Block();
  std::memset(grid_attributes, 0x35, size_t(grid_cells));
  ScriptDialog(CLEAR_PEN_COLOUR_DIALOG, {DialogClick(2)});
  EXPECT_EQ(Send(CMD_PEEL_PEN), 0);
  EXPECT_EQ(grid_attributes[7], 0x35);
  EXPECT_EQ(paints, 0);
}

TEST_F(WorkCommandTest, EmphasisSpreadsThePenAndIsUndone) {
  Surface();
  // Surface numbers the attributes 0 to 19, which puts pens on many nodes. They are cleared so
  // that pen 5 at (2, 2) is the one source to spread from.
  std::memset(grid_attributes, 0, size_t(grid_cells));
  grid_attributes[GridIndex(2, 2)] = 5 << 1;
  const WorkState before = Now();
  // With a distance of 1.5, node (1, 2) lies 1 away and takes the pen, while (0, 0) lies about 2.8
  // away and stays clear.
  ScriptDialog(EMPHASIS_DIALOG, {DialogClick(1041), DialogType(1341, "1.5"), DialogClick(1)});  // pen 5
  EXPECT_EQ(Send(CMD_EMPHASIS), 1);
  EXPECT_EQ(grid_attributes[GridIndex(1, 2)] & 0x0E, 5 << 1);
  EXPECT_EQ(grid_attributes[GridIndex(0, 0)] & 0x0E, 0);
  EXPECT_EQ(paints, 1);
  UndoLastOperation();
  EXPECT_TRUE(Now() == before);
  // No display: the pen from lParam.
  command_line.batch_no_display = 1;
  Fresh();
  EXPECT_EQ(Send(CMD_EMPHASIS, 5), 1);
  EXPECT_EQ(grid_attributes[GridIndex(3, 2)] & 0x0E, 5 << 1);
  EXPECT_EQ(paints, 0);
}

TEST_F(WorkCommandTest, RemovedVolumeIsMeasuredAgainstTheSnapshotAndShown) {
  Block();
  SaveUndoSnapshot();
  grid_heights[GridIndex(2, 1)] = 3.0f;  // an inner node, area 1
  english_texts = 1;
  ScriptDialog(REMOVED_VOLUME_DIALOG, {DialogClick(1)});
  EXPECT_EQ(Send(CMD_REMOVED_VOLUME), 1);
  // The volume is the present grid minus the snapshot: one node lowered from 4 to 3 over an area
  // of 1 gives -1. Removed material is therefore negative.
  EXPECT_DOUBLE_EQ(volume_difference, -1.0);
  EXPECT_EQ(dialog_log.back().open.Find(1036)->text, "-1.000 (Cubic mm)");
  english_texts = 0;
}

// ---- 32851, 32893 -------------------------------------------------------------------------

TEST_F(WorkCommandTest, AFailedBasicModelLoadKeepsTheModelAndItsPath) {
  Surface();
  // The surface itself as the model, loaded by a drop.
  file_commands.save_path = Path("model.DMF");
  ASSERT_EQ(SaveWorkpieceCommand(NO_WINDOW, 1), 1);
  settings.basic_model_path = Path("model.DMF");
  // Makes the command take the path from the settings instead of opening a file dialog. One
  // command uses the flag up, so it is set again before each load.
  file_commands.file_preset = 1;
  ASSERT_EQ(Send(CMD_BASIC_MODEL), 1);
  ASSERT_NE(basic_model_heights, nullptr);
  // An own copy, since the failed load below could free or refill the buffer; comparing through
  // the old pointer would prove nothing.
  const std::vector<float> model(basic_model_heights, basic_model_heights + grid_cells);
  EXPECT_EQ(model, Heights());
  // A dropped name that does not load.
  settings.basic_model_path = Path("missing.DMF");
  file_commands.file_preset = 1;
  ScriptMessageAnswer(ANSWER_OK, "missing.DMF");
  EXPECT_EQ(Send(CMD_BASIC_MODEL), 0);
  // The path was overwritten with the missing name before the command. It must name the loaded
  // model again, or path and heights would no longer belong together.
  EXPECT_EQ(settings.basic_model_path, Path("model.DMF"));
  ASSERT_NE(basic_model_heights, nullptr);
  EXPECT_EQ(std::vector<float>(basic_model_heights, basic_model_heights + grid_cells), model);
  // Without a model before, the failed name is not kept either.
  FreeBasicModelHeights();
  settings.basic_model_path = Path("missing.DMF");
  file_commands.file_preset = 1;
  ScriptMessageAnswer(ANSWER_OK, "missing.DMF");
  EXPECT_EQ(Send(CMD_BASIC_MODEL), 0);
  EXPECT_TRUE(settings.basic_model_path.empty());
  settings.difference_always = 1;
  file_commands.difference_display = 1;
  // Paints with the difference switched on but no model held, so the drawing code has to cope with
  // a null buffer.
  RepaintMainWindow(win_);
}

TEST_F(WorkCommandTest, DifferencePaintDialogCancelAndNoModel) {
  Surface();
  const WorkState before = Now();
  ScriptDialog(DIFFERENCE_PAINT_DIALOG, {DialogClick(2)});
  EXPECT_EQ(Send(CMD_WORK_DIFFERENCE), 0);
  // OK without any basic model: nothing.
  settings.basic_model_path.clear();
  ScriptDialog(DIFFERENCE_PAINT_DIALOG, {DialogClick(1)});
  EXPECT_EQ(Send(CMD_WORK_DIFFERENCE), 0);
  EXPECT_TRUE(Now() == before);
  EXPECT_EQ(paints, 0);
}

TEST_F(WorkCommandTest, DifferencePaintFromTheDialogMarksAndRepaintsTheView) {
  Surface();
  HoldBasicModel();
  for (int64_t i = 0; i < grid_cells; ++i) basic_model_heights[i] = 2.0f;
  settings.difference_margin = 0.1;
  settings.difference_offset = 0;
  settings.difference_use_pen = 0;
  settings.difference_normal = 0;
  // Side 1 marks nodes above the model. With the model at 2 and a margin of 0.1 the limit is 2.1,
  // so 2.25 is marked and 2.0 is not.
  settings.difference_side = 1;
  // Surface leaves the paint bit set on odd nodes. Without this, node 7 would look marked and node
  // 19 would pass without being painted.
  std::memset(grid_attributes, 0, size_t(grid_cells));
  const WorkState before = Now();
  ScriptDialog(DIFFERENCE_PAINT_DIALOG, {DialogClick(1)});
  EXPECT_EQ(Send(CMD_WORK_DIFFERENCE), 1);
  EXPECT_EQ(view_only_repaint, 0) << "the view-only repaint was asked for and done";
  EXPECT_EQ(paints, 1);
  // Heights 0.25..5 over a model at 2: those above it by more than the margin are marked.
  EXPECT_EQ(grid_attributes[19] & 1, 1);  // 5.0
  EXPECT_EQ(grid_attributes[8] & 1, 1);   // 2.25
  EXPECT_EQ(grid_attributes[7] & 1, 0);   // 2.0
  EXPECT_EQ(grid_attributes[0] & 1, 0);   // 0.25, below
  UndoLastOperation();
  EXPECT_TRUE(Now() == before);
}

// Called for a file dialog no script answers, so that an unexpected dialog fails the test. The
// failure is not fatal and the test runs on. The title is converted to UTF-8 to be readable in the
// report.
void FailOnUnscriptedFileDialog(const FileDialogRecord& d) {
  ADD_FAILURE() << "file dialog " << Cp932ToUtf8(d.request.title) << " was not answered";
}

// The model commands' open dialog answered by scripts.
class ModelDialogTest : public WorkCommandTest {
 protected:
  void SetUp() override {
    WorkCommandTest::SetUp();
    // The tests compare the English labels of the OK button, such as "&Merge".
    english_texts = 1;
    ResetFileDialogAnswers();
    UseScriptedFileDialogAnswers(FailOnUnscriptedFileDialog);
  }
  void TearDown() override {
    // A script left over means that an expected dialog was not opened. The count is read before
    // the answers are reset.
    EXPECT_EQ(CountUnusedFileDialogScripts(), 0);
    ResetFileDialogAnswers();
    english_texts = 0;
    WorkCommandTest::TearDown();
  }
};

TEST_F(ModelDialogTest, MergeAsksForTheFileThenTheSideAndIsUndone) {
  Surface();
  // A square at z 0.5 over x 0..2, y 0..2, the rest on the floor.
  WriteFileBytes(Path("m.stl"), MakeAsciiStl({{{0, 0, 1}, {{0, 0, 0.5}, {2, 0, 0.5}, {2, 2, 0.5}}},
                                              {{0, 0, 1}, {{0, 0, 0.5}, {2, 2, 0.5}, {0, 2, 0.5}}}}));
  const WorkState before = Now();
  // Cancel of the file: no merge dialog.
  EXPECT_EQ(IsCommandHandled(CMD_WORK_MERGE, 0), 1);
  ScriptFileDialogCancel("");
  EXPECT_EQ(Send(CMD_WORK_MERGE), 0);
  ASSERT_EQ(file_dialog_log.size(), 1u);
  EXPECT_EQ(file_dialog_log[0].request.ok_text, "&Merge");
  EXPECT_TRUE(dialog_log.empty());
  // Back at 0 after a Cancel and, further down, after a finished merge as well, so the next open
  // dialog doesn't start as a merge.
  EXPECT_EQ(merge_load, 0);
  // Cancel of the side.
  ScriptFileDialog("", Path("m.stl"), 3);
  ScriptDialog(MERGE_DIALOG, {DialogClick(2)});
  EXPECT_EQ(Send(CMD_WORK_MERGE), 0);
  EXPECT_TRUE(Now() == before);
  EXPECT_EQ(paints, 0);
  // The lower surface wins: (1, 1) held 1.75, the model 0.5 there.
  ScriptFileDialog("", Path("m.stl"), 3);
  ScriptDialog(MERGE_DIALOG, {DialogClick(1343), DialogClick(1)});
  EXPECT_EQ(Send(CMD_WORK_MERGE), 1);
  EXPECT_EQ(file_commands.merge_model_path, Path("m.stl"));
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(1, 1)], 0.5f);
  // The merge model is needed just for the one command and is released afterwards, unlike the
  // basic model, which stays loaded.
  EXPECT_EQ(merge_model_heights, nullptr);
  EXPECT_EQ(merge_load, 0);
  EXPECT_EQ(paints, 1);
  UndoLastOperation();
  EXPECT_TRUE(Now() == before);
}

TEST_F(ModelDialogTest, TheBasicModelComesFromTheOpenDialog) {
  Surface();
  file_commands.save_path = Path("model.DMF");
  ASSERT_EQ(SaveWorkpieceCommand(NO_WINDOW, 1), 1);
  // Greyed beforehand, so that the check at the end shows the load itself enabling the item.
  GreyMenuItemById(main_menu, CMD_WORK_DIFFERENCE, 1);
  // Cancel: nothing loaded, the name kept.
  settings.basic_model_path = "kept.DMF";
  ScriptFileDialogCancel("");
  EXPECT_EQ(Send(CMD_BASIC_MODEL), 0);
  ASSERT_EQ(file_dialog_log.size(), 1u);
  EXPECT_EQ(file_dialog_log[0].request.ok_text, "&OK");
  EXPECT_EQ(file_dialog_state.basis_load, 0);
  EXPECT_EQ(settings.basic_model_path, "kept.DMF");
  EXPECT_EQ(basic_model_heights, nullptr);
  ScriptFileDialog("", Path("model.DMF"), 1);
  EXPECT_EQ(Send(CMD_BASIC_MODEL), 1);
  EXPECT_EQ(settings.basic_model_path, Path("model.DMF"));
  ASSERT_NE(basic_model_heights, nullptr);
  EXPECT_EQ(std::vector<float>(basic_model_heights, basic_model_heights + grid_cells), Heights());
  EXPECT_EQ(IsMenuItemGreyed(main_menu, CMD_WORK_DIFFERENCE), 0);
}

TEST_F(WorkCommandTest, ABlockTooLargeForMemoryIsReported) {
  work_box_min[0] = work_box_min[1] = work_box_min[2] = 0;
  work_box_max[0] = work_box_max[1] = 100, work_box_max[2] = 10;
  work_pitch_input = 0.1;
  // The box needs 100 / 0.1 + 1 = 1001 nodes a side, about a million heights of four bytes. A
  // limit of 4096 bytes makes the allocation fail without using up real memory.
  grid_memory_limit_bytes = 4096;
  ForgetShownPanelCells();
  const int64_t drawn = ShownPanelCell(PANEL_WORK_TITLE).drawn;
  ScriptDialog(WORK_BY_TWO_POINTS_DIALOG, {DialogClick(1)});
  ScriptMessageAnswer(ANSWER_OK, "Memory over! Try again!", "Work Size");
  EXPECT_EQ(Send(CMD_DEFINE_BY_TWO_POINTS), 0);
  // The limit is global, so it is lifted before the checks; grids of later tests would fail to
  // allocate otherwise.
  grid_memory_limit_bytes = 0;
  EXPECT_EQ(grid_heights, nullptr);
  EXPECT_EQ(work_state, WORK_NONE);
  EXPECT_GT(ShownPanelCell(PANEL_WORK_TITLE).drawn, drawn);
  EXPECT_TRUE(headless_record.sounds.empty());
}

// ---- refusals -----------------------------------------------------------------------------

TEST_F(WorkCommandTest, NewBlocksAndEmphasisAreRefusedWhileTheGridIsBusyOrARunIsOn) {
  Surface();
  const WorkState before = Now();
  for (int32_t id : {CMD_DEFINE_BY_ORIGIN, CMD_EMPHASIS, CMD_DEFINE_BY_TWO_POINTS, CMD_THIN_OUT}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(IsGridChangingCommand(id), 1);
    // The two flags are raised one at a time, so each refusal is shown by itself: DispatchCommand
    // with the busy grid, HandleMainCommand with an active run.
    grid_busy = 1;
    EXPECT_EQ(DispatchCommand(win_, id, 0), 0);
    grid_busy = 0;
    run_handler_active = 1;
    EXPECT_EQ(HandleMainCommand(win_, id, 0), 0);
    run_handler_active = 0;
  }
  EXPECT_TRUE(dialog_log.empty()) << "no dialog was shown";
  EXPECT_TRUE(Now() == before);
}

}  // namespace
