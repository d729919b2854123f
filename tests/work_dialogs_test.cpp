// The work-definition and workpiece-operation dialogs driven by scripts on
// the virtual clock: the XYZ cut's snapping and arrows, the thinning
// estimate and its timer, the difference paint's pen check, the controls
// that act at once and survive Cancel (offset, move, the two block
// dialogs with their control point written to the settings file), the
// refused pitch of 0, the pen choice, the removed volume in both units, the
// load dialogs per file format, and the titles and labels in both languages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "app/work_dialogs.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dialog_host.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "platform/shell_helpers.h"
#include "workpiece/dmf_file.h"
#include "workpiece/grid_edits.h"
#include "workpiece/offset.h"
#include "dialog_test_fixture.h"
#include "test_support.h"

namespace {

// Formats one number the way a field shows it, so that a case table can hold plain values:
// F("%9.3f", 37.0) gives "   37.000". The result is cut at 63 characters, which is ample for the
// widths used here.
std::string F(const char* format, double v) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// Builds a script step that compares a field's text while the dialog is still open. Item and text
// are captured by value because the step runs later, inside the Run... call, when the caller's
// arguments are gone. The comparison is exact, so the leading blanks of padded numbers count.
DialogStep ExpectText(int32_t item, std::string text) {
  return DialogCall([item, text](WindowId d) { EXPECT_EQ(GetDialogItemText(d, item), text) << item; });
}
// Used after a refused OK: the script can only go on to correct the input or to Cancel if the
// window is still alive.
DialogStep ExpectOpen() {
  return DialogCall([](WindowId d) { EXPECT_TRUE(IsWindowAlive(d)) << "the dialog stays open"; });
}

// Base for the dialog tests. The dialogs read and write program-wide variables, so each test
// starts from the same small block set here and changes just the values it is about.
class WorkDialogsTest : public ScriptedDialogTest {
 protected:
  void SetUp() override {
    ScriptedDialogTest::SetUp();
    // A block of 101 x 51 nodes at pitch 1: X 0..100, Y 0..50, Z 0..10.
    grid_nx = 101;
    grid_ny = 51;
    grid_pitch = 1.0;
    grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
    // The corner has to agree with the grid: origin + (nodes - 1) * pitch, so (101 - 1) * 1 = 100
    // in X and (51 - 1) * 1 = 50 in Y. Tests that alter the node counts alone therefore leave the
    // corner behind.
    stock_top_corner[0] = 100.0;
    stock_top_corner[1] = 50.0;
    stock_top_corner[2] = 10.0;
    stock_bottom_z = 0.0;
    work_state = WORK_BLOCK;
    work_pitch_input = 1.0;
    auto_work_pitch = 0;
    move_pitch = 1.0;
    auto_move_pitch = 0;
    // The offset dialog offers the normal direction only with the undo layer kept, so the default
    // is on and the offset test turns it off itself.
    keep_undo_layer = 1;
    // The thinning tests change this level because the file size depends on it; TearDown puts the
    // remembered value back.
    saved_dmf_level_ = dmf_save_level;
  }
  // Goes back to "no workpiece" before the base class cleans up. Of the other values changed in
  // SetUp only the DMF level is restored; a test that sets another global must not count on this
  // method to reset it.
  void TearDown() override {
    work_state = WORK_NONE;
    grid_nx = grid_ny = 0;
    dmf_save_level = saved_dmf_level_;
    ScriptedDialogTest::TearDown();
  }
  // Finds the record of a dialog when another one was nested in it or logged after it. The search
  // runs from the newest entry down, so a template opened twice gives its latest run. Without a
  // match the newest record is returned, and the log must hold at least one.
  const DialogRecord& Of(int32_t id) {
    for (size_t i = dialog_log.size(); i-- > 0;)
      if (dialog_log[i].template_id == id) return dialog_log[i];
    return dialog_log.back();
  }
  std::string Closed(int32_t item) { return Last().close.Find(item) ? Last().close.Find(item)->text : "<none>"; }
  int32_t saved_dmf_level_ = 1;
};

// ---- 216 ------------------------------------------------------------------------------------

TEST_F(WorkDialogsTest, XyzCutSnapsEachLimitAtTheNextMouseMove) {
  // One row is a check to tick, the field it enables, the text typed and the value expected after
  // snapping to the pitch.
  struct Case {
    int32_t check, field;
    const char* typed;
    double shown;
  };
  // X max against the box 0..100 and X min 0; X min against X max 100.
  const Case cases[] = {
      {1255, 1016, "37.4", 37.0},  {1255, 1016, "37.6", 38.0}, {1255, 1016, "150", 100.0},
      {1255, 1016, "0.2", 1.0},    {1257, 1015, "99.5", 99.0}, {1257, 1015, "-5", 0.0},
      {1257, 1015, "12.5", 13.0},  {1256, 1018, "60", 50.0},   {1258, 1017, "49.7", 49.0},
  };
  // Three rules show in the rows at pitch 1. Values round to the nearest node, a half going up
  // (12.5 to 13). They are held inside the box (150 to 100, -5 to 0). Minimum and maximum stay a
  // pitch apart: X max 0.2 becomes 1 because X min is 0, and X min 99.5 becomes 99 because X max
  // is 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " " << c.typed);
    // The raw text is checked before the mouse move and the snapped text after it, which proves
    // that typing alone does not rewrite the field under the user's cursor.
    ScriptDialog(XYZ_CUT_DIALOG, {DialogClick(c.check), DialogType(c.field, c.typed), ExpectText(c.field, c.typed),
                                  DialogMouseMove(5, 5), ExpectText(c.field, F("%9.3f", c.shown)), DialogClick(1)});
    EXPECT_EQ(RunXyzCutDialog(window_), 1);
    // Field numbers map to the order of crop_window: X min, X max, Y min, Y max.
    const int index = c.field == 1015 ? 0 : c.field == 1016 ? 1 : c.field == 1017 ? 2 : 3;
    EXPECT_DOUBLE_EQ(crop_window[index], c.shown);
  }
  // OK snaps too, without a mouse move.
  ScriptDialog(XYZ_CUT_DIALOG, {DialogClick(1255), DialogType(1016, "42.3"), DialogClick(1)});
  // The closing text shows that OK wrote the snapped 42 back into the field as well as into
  // crop_window.
  EXPECT_EQ(RunXyzCutDialog(window_), 1);
  EXPECT_DOUBLE_EQ(crop_window[1], 42.0);
  EXPECT_EQ(Closed(1016), "   42.000");
}

TEST_F(WorkDialogsTest, XyzCutArrowsChecksAndAFreshOpening) {
  english_texts = 1;
  // Two answers for two refusals: X max stepped up from 100 and X min stepped down from 0, both at
  // the edge of the box. The count of logged messages further down proves that the disabled arrow
  // and the step blocked by X min stay silent.
  ScriptMessageAnswer(ANSWER_OK, "It cannot enlarge.", "KIRUTA2000");
  ScriptMessageAnswer(ANSWER_OK, "It cannot enlarge.", "KIRUTA2000");
  // The steps build on each other. X min ends at 1 after its arrow, so X max typed as 20.2 first
  // snaps to 20 and then steps to 19. X max 2 cannot step to 1, which is X min, and the field
  // keeps the bare "2" because nothing was rewritten.
  ScriptDialog(XYZ_CUT_DIALOG,
               {DialogCall([](WindowId d) {
                  EXPECT_FALSE(IsDialogItemEnabled(d, 1016));
                  EXPECT_FALSE(IsDialogItemEnabled(d, 1253));
                }),
                DialogScroll(1253, SB_LINEUP),  // disabled: refused, no message
                DialogClick(1255), DialogScroll(1253, SB_LINEUP), ExpectText(1016, "  100.000"),
                DialogScroll(1253, SB_LINEDOWN), ExpectText(1016, "   99.000"),
                DialogClick(1257), DialogScroll(1251, SB_LINEDOWN), ExpectText(1015, "    0.000"),
                DialogScroll(1251, SB_LINEUP), ExpectText(1015, "    1.000"),
                // Typed and then stepped: the arrow starts from what was typed.
                DialogType(1016, "20.2"), DialogScroll(1253, SB_LINEDOWN), ExpectText(1016, "   19.000"),
                // Down until one pitch above X min, then nothing.
                DialogType(1016, "2"), DialogScroll(1253, SB_LINEDOWN), ExpectText(1016, "2"),
                // Unchecking puts the box edge back and disables the field.
                DialogClick(1255), ExpectText(1016, "  100.000"),
                DialogCall([](WindowId d) {
                  // Unticking the check disables the field again and resets the stored limit at
                  // once, before OK.
                  EXPECT_FALSE(IsDialogItemEnabled(d, 1016));
                  EXPECT_DOUBLE_EQ(crop_window[1], 100.0);
                }),
                DialogType(1014, "4.5"), DialogCall([](WindowId) { EXPECT_FLOAT_EQ(cut_z_value, 4.5f); }),
                DialogType(1019, "-1"), DialogClick(1181), DialogClick(1182), DialogClick(1)});
  // The Z fields and the two bottom checks are read back after OK; cut_z_value was already seen to
  // change during typing.
  EXPECT_EQ(RunXyzCutDialog(window_), 1);
  EXPECT_EQ(message_box_log.size(), 2u);
  EXPECT_EQ(message_box_log[0].flags & BOX_TOPMOST, BOX_TOPMOST);
  EXPECT_FLOAT_EQ(cut_z_value, 4.5f);
  EXPECT_FLOAT_EQ(cut_z_min, -1.0f);
  EXPECT_EQ(cut_to_bottom, 1);
  EXPECT_EQ(bottom_to_minimum, 1);
  EXPECT_DOUBLE_EQ(crop_window[0], 1.0);
  // Reopened: Z fields, checks and limits afresh.
  ScriptDialog(XYZ_CUT_DIALOG, {DialogClick(2)});
  // Opening the dialog is what resets the cut, not OK: this run is cancelled, yet afterwards the
  // check is 0, the Z value is the stock top of 10 and X min is back at 0. A caller must use the
  // results of one run before it opens the dialog again.
  EXPECT_EQ(RunXyzCutDialog(window_), 0);
  EXPECT_EQ(Last().open.Find(1014)->text, "    10.00000");
  EXPECT_EQ(Last().open.Find(1019)->text, "     0.00000");
  EXPECT_EQ(Last().open.Find(1181)->value, 0);
  EXPECT_EQ(Last().open.Find(1257)->value, 0);
  EXPECT_EQ(Last().open.Find(1015)->text, "    0.000");
  EXPECT_EQ(cut_to_bottom, 0);
  EXPECT_FLOAT_EQ(cut_z_value, 10.0f);
  EXPECT_DOUBLE_EQ(crop_window[0], 0.0);
}

// ---- 274 ------------------------------------------------------------------------------------

TEST_F(WorkDialogsTest, ThinningEstimateFollowsTheCountNotTheOpenRadios) {
  // Stored values that the estimate is expected to use. With "Add", a remainder gives one more
  // node at the far edge; with "Cut", the remainder is dropped. For Y that is 50/3 = 16 intervals,
  // so 17 nodes, and the last 2 units go.
  thin_count = 3;
  thin_add_edge[0] = 1;  // X "Add"
  thin_add_edge[1] = 0;  // Y "Cut"
  dmf_save_level = 1;
  // f = 100/3 + 1 + 1 = 35 (3 * 33 < 100), g = 50/3 + 1 = 17: 35*17*4 + 168.
  // DME: r = ceil(10/3) + 1 = 5: 30 * (595 + 5 * 52) + 152 = 25802.
  for (int english : {0, 1}) {
    english_texts = english;
    // The refusal is expected with the same Japanese text in both languages.
    ScriptMessageAnswer(ANSWER_OK, "2以上の値を設定して下さい。", "間引き数エラー");
    // Clicking 1005 and 1006 chooses X "Cut" and Y "Add", which would make 34 * 18 * 4 + 168 =
    // 2,616. The field staying at 2,548 shows that the estimate reads the stored flags and not the
    // radios. For count 2, 51 * 26 * 4 + 168 = 5,472; "Add" adds nothing there because 100 divides
    // evenly. A typed 1 is refused and replaced by 2, with the timer still running.
    ScriptDialog(THINNING_DIALOG,
                 {DialogWait(150), ExpectText(1008, "2,548"), ExpectText(1009, "25,802"),
                  DialogClick(1005), DialogClick(1006), DialogWait(250), ExpectText(1008, "2,548"),
                  // Count 2: f = 51, g = 26.
                  DialogType(1000, "2"), DialogWait(150), ExpectText(1008, "5,472"),
                  DialogType(1000, "1"), DialogClick(1), ExpectOpen(), ExpectText(1000, "2"),
                  DialogCall([](WindowId d) { EXPECT_TRUE(IsTimerArmed(d, 1)); }), DialogClick(2)});
    // Cancel drops the typed count and the clicked radios, so the second language starts from the
    // same stored values as the first.
    EXPECT_EQ(RunThinningDialog(window_), 0);
    EXPECT_EQ(thin_count, 3);
    EXPECT_EQ(thin_add_edge[0], 1);
    EXPECT_EQ(thin_add_edge[1], 0);
    EXPECT_EQ(message_box_log.back().flags & BOX_TOPMOST, BOX_TOPMOST);
    int64_t due = 0;
    // The estimate is refreshed by a timer that belongs to the dialog. It has to be stopped on
    // every way out, or it would stay due after its window is gone; the same check follows OK
    // below.
    EXPECT_EQ(NextTimerDue(&due), 0) << "no timer after Cancel";
  }
  // The arrows: up adds one, down stops at 2; OK stores count and radios.
  ScriptDialog(THINNING_DIALOG, {DialogScroll(1349, SB_LINEUP), ExpectText(1000, "4"), DialogType(1000, "3"),
                                 DialogScroll(1349, SB_LINEDOWN), DialogScroll(1349, SB_LINEDOWN), ExpectText(1000, "2"),
                                 DialogScroll(1349, SB_LINEUP), DialogClick(1005), DialogClick(1006), DialogClick(1)});
  // Trace of the count: 3 up to 4, typed back to 3, down to 2, held at 2, up to 3. The radios
  // clicked on the way are now stored, the reverse of the flags set at the top.
  EXPECT_EQ(RunThinningDialog(window_), 1);
  EXPECT_EQ(thin_count, 3);
  EXPECT_EQ(settings.thin_count, 3);
  EXPECT_EQ(thin_add_edge[0], 0);
  EXPECT_EQ(thin_add_edge[1], 1);
  EXPECT_FALSE(Last().open.topmost);
  int64_t due = 0;
  EXPECT_EQ(NextTimerDue(&due), 0) << "no timer after OK";
}

// The node count alone passes 32 bits: 50001 * 50001 = 2,500,100,001. The expected product is
// widened at its first factor so that it cannot overflow either. At save level 3 a node takes 9
// bytes, against 4 at level 1.
TEST_F(WorkDialogsTest, ThinningSizesPassThirtyTwoBits) {
  grid_nx = grid_ny = 50001;
  thin_add_edge[0] = thin_add_edge[1] = 0;
  dmf_save_level = 3;
  const ThinningEstimate e = EstimateThinning(1);
  EXPECT_EQ(e.nodes_x, 50001);
  EXPECT_EQ(e.dmf_bytes, int64_t{50001} * 50001 * 9 + 168);
  EXPECT_EQ(InsertThousandsSeparators(std::to_string(e.dmf_bytes)), "22,500,900,177");
  // A count below 2 counts as 1; at least two nodes remain.
  grid_nx = grid_ny = 3;
  // With 3 nodes there are 2 intervals. Count 0 is taken as 1 and keeps 2/1 + 1 = 3 nodes; count
  // 10 would leave 2/10 + 1 = 1, which is raised to 2.
  EXPECT_EQ(EstimateThinning(0).nodes_x, 3);
  EXPECT_EQ(EstimateThinning(10).nodes_x, 2);
}

// ---- 271 ------------------------------------------------------------------------------------

TEST_F(WorkDialogsTest, DifferencePaintRefusesAPenOutsideOneToSeven) {
  // Copy of all settings. Comparing the whole structure catches a value stored before the pen was
  // checked, such as the margin typed in the same run.
  const Settings before = settings;
  for (int english : {0, 1}) {
    english_texts = english;
    ScriptMessageAnswer(ANSWER_OK, "Pen No = 1-7", "Warning");
    // The pen field is disabled until radio 1337 chooses a pen. The number 8 is just past the
    // range, and the margin and the side are filled in with acceptable input, so the pen alone
    // causes the refusal.
    ScriptDialog(DIFFERENCE_PAINT_DIALOG,
                 {DialogCall([](WindowId d) { EXPECT_FALSE(IsDialogItemEnabled(d, 1338)); }), DialogClick(1337),
                  DialogType(1338, "8"), DialogType(1324, "0.5"), DialogClick(1323), DialogClick(1), ExpectOpen(),
                  DialogClick(2)});
    EXPECT_EQ(RunDifferencePaintDialog(window_), 0);
    EXPECT_TRUE(settings == before) << "nothing stored";
  }
  EXPECT_FALSE(Last().open.topmost);
}

TEST_F(WorkDialogsTest, DifferencePaintStoresItsChoicesAndKeepOriginalColour) {
  // Check 1352 means the opposite of the stored flag: "keep the original colour" is ticked when
  // difference_recolour is 0. Starting at 1, it opens unticked, and one click stores 0.
  settings.difference_recolour = 1;
  ScriptDialog(DIFFERENCE_PAINT_DIALOG, {DialogClick(1337), DialogType(1338, "5"), DialogType(1324, "0.25"),
                                         DialogClick(1323), DialogClick(1326), DialogType(1341, "2"),
                                         DialogClick(1352), DialogClick(1)});
  EXPECT_EQ(RunDifferencePaintDialog(window_), 1);
  EXPECT_EQ(Last().open.Find(1352)->value, 0);
  EXPECT_EQ(settings.difference_recolour, 0);
  EXPECT_EQ(settings.difference_use_pen, 1);
  EXPECT_EQ(settings.difference_pen, 5);
  EXPECT_EQ(settings.difference_side, -1);
  EXPECT_EQ(settings.difference_normal, 1);
  EXPECT_DOUBLE_EQ(settings.difference_margin, 0.25);
  EXPECT_DOUBLE_EQ(settings.difference_offset, 2.0);
  // Opened with the recolour flag 0: checked; unchecking gives 1.
  ScriptDialog(DIFFERENCE_PAINT_DIALOG, {DialogClick(1352), DialogClick(1336), DialogClick(1)});
  // Clicking 1336 ends the pen choice, but the opening state still shows pen 5: the number stored
  // earlier was loaded again.
  EXPECT_EQ(RunDifferencePaintDialog(window_), 1);
  EXPECT_EQ(Last().open.Find(1352)->value, 1);
  EXPECT_EQ(Last().open.Find(1338)->text, "5");
  EXPECT_EQ(settings.difference_recolour, 1);
  EXPECT_EQ(settings.difference_use_pen, 0);
}

// ---- 201, 224: what acts at once ----------------------------------------------------------

TEST_F(WorkDialogsTest, OffsetChecksActAtOnceAndNothingElseSurvivesCancel) {
  // Known start for all three offset variables, since the dialog writes two of them while it is
  // open and the third only on OK.
  offset_direction = OFFSET_NORMAL;
  offset_painted_only = 0;
  offset_spread = 0;
  settings.offset_value = 5.0f;
  ScriptDialog(OFFSET_WORK_DIALOG,
               {DialogCall([](WindowId d) { EXPECT_FALSE(IsDialogItemEnabled(d, 1265)); }), DialogClick(1264),
                DialogCall([](WindowId d) {
                  EXPECT_EQ(offset_painted_only, 1);
                  EXPECT_TRUE(IsDialogItemEnabled(d, 1265));
                }),
                DialogClick(1265), DialogClick(205),
                DialogCall([](WindowId d) { EXPECT_FALSE(IsDialogItemEnabled(d, 1265)); }), DialogClick(207),
                DialogType(206, "2.5"), DialogClick(2)});
  // The spreading stays 1 although choosing the Z axis disabled its check: disabling is not the
  // same as clearing. Direction and value were changed too, but those wait for OK and are dropped
  // here.
  EXPECT_EQ(RunOffsetWorkDialog(window_), 0);
  EXPECT_EQ(offset_painted_only, 1);
  EXPECT_EQ(offset_spread, 1);
  EXPECT_EQ(offset_direction, OFFSET_NORMAL);
  EXPECT_FLOAT_EQ(settings.offset_value, 5.0f);
  // Turning "Only Paint Part" off clears the spreading; OK stores the rest.
  ScriptDialog(OFFSET_WORK_DIALOG, {DialogClick(1264), DialogCall([](WindowId d) {
                                      EXPECT_EQ(GetDialogItemValue(d, 1265), 0);
                                      EXPECT_FALSE(IsDialogItemEnabled(d, 1265));
                                    }),
                                    DialogClick(207), DialogType(206, "-1.25"), DialogClick(1)});
  EXPECT_EQ(RunOffsetWorkDialog(window_), 1);
  EXPECT_EQ(offset_spread, 0);
  EXPECT_EQ(offset_direction, OFFSET_HORIZONTAL);
  EXPECT_FLOAT_EQ(settings.offset_value, -1.25f);
  // Without the undo layer the normal offset cannot be chosen.
  keep_undo_layer = 0;
  // The stored direction is the normal one, which is not available now, so the dialog must open
  // with the Z axis radio 205 selected in place of the disabled 204.
  offset_direction = OFFSET_NORMAL;
  ScriptDialog(OFFSET_WORK_DIALOG, {DialogClick(2)});
  RunOffsetWorkDialog(window_);
  EXPECT_FALSE(Last().open.Find(204)->enabled);
  EXPECT_EQ(Last().open.Find(205)->value, 1);
}

TEST_F(WorkDialogsTest, MoveRadiosActAtOnceAndEnableTheirFields) {
  // Mode 1 shifts by a distance and mode 2 moves to a position. The origin and the stock bottom
  // are set away from zero because the position fields are filled from them at opening.
  move_mode = 1;
  move_shift[0] = 1.5;
  grid_origin[0] = -20.0;
  stock_bottom_z = -3.0;
  ScriptDialog(MOVE_WORK_DIALOG,
               {DialogCall([](WindowId d) {
                  EXPECT_TRUE(IsDialogItemEnabled(d, 1045));
                  EXPECT_FALSE(IsDialogItemEnabled(d, 1048));
                }),
                DialogClick(1044), DialogCall([](WindowId d) {
                  EXPECT_EQ(move_mode, 2);
                  EXPECT_FALSE(IsDialogItemEnabled(d, 1047));
                  EXPECT_TRUE(IsDialogItemEnabled(d, 1049));
                }),
                DialogType(1048, "7"), DialogClick(2)});
  EXPECT_EQ(RunMoveWorkDialog(window_), 0);
  // The mode is written by the radio itself and survives Cancel, while the typed 7 does not.
  EXPECT_EQ(move_mode, 2);
  EXPECT_EQ(move_position[0], 0.0) << "Cancel stores no position";
  EXPECT_EQ(Of(MOVE_WORK_DIALOG).open.Find(1048)->text, " -20.000");
  EXPECT_EQ(Of(MOVE_WORK_DIALOG).open.Find(1049)->text, "  -3.000");
  EXPECT_EQ(Of(MOVE_WORK_DIALOG).open.Find(1045)->text, "   1.500");
  // The mode left at 2 enables the position fields without another click. OK stores all three
  // coordinates, so Y and Z take the values shown at opening, 0 and -3. The item numbers do not
  // follow the axes: 1049 is Z.
  ScriptDialog(MOVE_WORK_DIALOG, {DialogType(1048, "7"), DialogClick(1)});
  EXPECT_EQ(RunMoveWorkDialog(window_), 1);
  EXPECT_EQ(move_position[0], 7.0);
  EXPECT_EQ(move_position[1], 0.0);
  EXPECT_EQ(move_position[2], -3.0);
  // Back to shifting: only Z is typed, and X keeps the 1.5 set at the start.
  ScriptDialog(MOVE_WORK_DIALOG, {DialogClick(1043), DialogType(1047, "-2"), DialogClick(1)});
  EXPECT_EQ(RunMoveWorkDialog(window_), 1);
  EXPECT_EQ(move_mode, 1);
  EXPECT_EQ(move_shift[0], 1.5);
  EXPECT_EQ(move_shift[2], -2.0);
}

// ---- 148 and 275 ----------------------------------------------------------------------------

class BlockDialogTest : public WorkDialogsTest, public testing::WithParamInterface<int32_t> {
 protected:
  // Both block dialogs write the control point to the settings file, so a real file with known
  // content is made first. The block limits are set to 100 in the working copy and in the
  // settings, so each dialog starts with the same stored size.
  void SetUp() override {
    WorkDialogsTest::SetUp();
    settings.file_name_buffer = Path("kiruta.ini");
    WriteFileBytes(settings.file_name_buffer, ini_before_);
    settings.new_control_point_mode = 0;
    settings.specified_point[0] = 0;
    settings.specified_point[1] = 0;
    settings.specified_point[2] = 100;
    work_box_min[0] = 0;
    work_box_max[0] = 100;
    settings.work_box_min[0] = 0;
    settings.work_box_max[0] = 100;
    settings.initial_block_side[0] = -1;
    settings.initial_block_size[0] = 100;
  }
  // Opens the dialog of the current parameter, which lets one test body cover both.
  int Run() {
    return GetParam() == WORK_BY_TWO_POINTS_DIALOG ? RunWorkByTwoPointsDialog(window_) : RunWorkByOriginDialog(window_);
  }
  // A field of the dialog besides the pitch and what it holds.
  int32_t Field() const { return GetParam() == WORK_BY_TWO_POINTS_DIALOG ? 145 : 1358; }
  // Counterpart of Field: where the value typed into that field ends up after OK. The two must
  // name the same quantity for each dialog.
  double Stored() const { return GetParam() == WORK_BY_TWO_POINTS_DIALOG ? settings.work_box_max[0] : settings.initial_block_size[0]; }
  // The second entry is there to show that writing the point leaves the other lines and the CRLF
  // line ends alone.
  const std::string ini_before_ = "[Define]\r\nSPECIFIED POINT=(0.0,0.0,100.0)\r\nOTHER=1\r\n";
};

TEST_P(BlockDialogTest, RadiosAndControlPointSurviveCancelAndThePointIsInTheFile) {
  // The script of the inner dialog is prepared before the outer one runs, because it is opened
  // from inside the outer dialog's script by the click on 1245.
  ScriptDialog(CONTROL_POINT_DIALOG, {DialogType(156, "1"), DialogType(157, "-2.5"), DialogType(158, "30"), DialogClick(1)});
  ScriptDialog(GetParam(), {DialogClick(1243), DialogCall([](WindowId) { EXPECT_EQ(settings.new_control_point_mode, 1); }),
                            DialogClick(1245), ExpectText(1246, "(1.000,-2.500,30.000)"), DialogType(Field(), "55"),
                            DialogType(140, "0.5"), DialogClick(1244), DialogClick(2)});
  // Cancel undoes the size and the pitch only. The mode from the last radio, 2, stays, and the
  // point confirmed in the inner dialog is already in the settings and on disk.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Of(GetParam()).open.Find(1246)->text, "( 0.000, 0.000, 100.000 )");
  EXPECT_EQ(Of(GetParam()).open.Find(1242)->value, 1);
  EXPECT_EQ(Of(CONTROL_POINT_DIALOG).owner, Of(GetParam()).window) << "155 nests on the block dialog";
  EXPECT_EQ(settings.new_control_point_mode, 2);
  EXPECT_DOUBLE_EQ(settings.specified_point[1], -2.5);
  // Only the point's line is replaced, and its new text is the compact form that the label also
  // shows after the change.
  EXPECT_EQ(ReadFileBytes(settings.file_name_buffer), "[Define]\r\nSPECIFIED POINT=(1.000,-2.500,30.000)\r\nOTHER=1\r\n");
  EXPECT_DOUBLE_EQ(Stored(), 100.0) << "Cancel stores no size";
  EXPECT_DOUBLE_EQ(work_pitch_input, 1.0);
  // Cancel of the point dialog keeps point and file.
  ScriptDialog(CONTROL_POINT_DIALOG, {DialogType(156, "9"), DialogClick(2)});
  // Here the inner dialog is cancelled: the typed 9 is lost and the point from the first run
  // stays.
  ScriptDialog(GetParam(), {DialogClick(1245), DialogClick(2)});
  Run();
  EXPECT_DOUBLE_EQ(settings.specified_point[0], 1.0);
}

TEST_P(BlockDialogTest, AFailedPointWriteIsShownAndThePointKept) {
  // "plain" is made as an ordinary file, so a path that treats it as a folder cannot be opened.
  // This makes the write fail without depending on access rights.
  WriteFileBytes(Path("plain"), "x");
  settings.file_name_buffer = Path("plain/kiruta.ini");
  english_texts = 1;
  ScriptMessageAnswer(ANSWER_OK, "could not be written", "Warning");
  ScriptDialog(CONTROL_POINT_DIALOG, {DialogType(156, "4"), DialogClick(1)});
  ScriptDialog(GetParam(), {DialogClick(1245), DialogClick(2)});
  EXPECT_EQ(Run(), 0);
  // A failed write does not roll the point back: the new value holds in memory, and the message
  // names the path so the user knows which file is affected.
  EXPECT_DOUBLE_EQ(settings.specified_point[0], 4.0);
  EXPECT_NE(message_box_log.back().text.find("plain/kiruta.ini"), std::string::npos);
}

TEST_P(BlockDialogTest, APitchOfZeroOrLessIsRefusedWhileTheFieldIsOpen) {
  // Zero, a negative number and text that is no number are all refused alike. The block size typed
  // in the same run must not be stored, so the pitch is checked before anything is written.
  for (const char* typed : {"0", "-0.5", "abc"}) {
    SCOPED_TRACE(typed);
    ScriptMessageAnswer(ANSWER_OK, "ピッチが0.0以下になっています。", "警告");
    ScriptDialog(GetParam(), {DialogType(Field(), "55"), DialogType(140, typed), DialogClick(1), ExpectOpen(), DialogClick(2)});
    EXPECT_EQ(Run(), 0);
    EXPECT_DOUBLE_EQ(work_pitch_input, 1.0);
    EXPECT_DOUBLE_EQ(Stored(), 100.0);
    EXPECT_EQ(message_box_log.back().flags & BOX_TOPMOST, BOX_TOPMOST);
  }
  // A good pitch: stored with the rest.
  ScriptDialog(GetParam(), {DialogType(Field(), "55"), DialogType(140, "0.25"), DialogClick(1)});
  EXPECT_EQ(Run(), 1);
  EXPECT_DOUBLE_EQ(work_pitch_input, 0.25);
  EXPECT_DOUBLE_EQ(Stored(), 55.0);
  // The automatic pitch disables the field: OK stores the box, not the pitch.
  auto_work_pitch = 1;
  // A pitch of 0 would be refused if the field were open. With the automatic pitch, OK skips the
  // check and leaves this 0 untouched.
  work_pitch_input = 0;
  ScriptDialog(GetParam(), {DialogType(140, "0"), DialogType(Field(), "60"), DialogClick(1)});
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(Last().open.Find(140)->enabled);
  EXPECT_DOUBLE_EQ(Stored(), 60.0);
  EXPECT_DOUBLE_EQ(work_pitch_input, 0.0);
}

TEST_P(BlockDialogTest, DetailOpensThePitchDialogWithAndWithoutAWorkpiece) {
  // The result differs by state. Without a workpiece the new pitch also becomes the grid's; with
  // one the existing grid keeps its own pitch, and only the input value for the next block
  // changes.
  for (int32_t state : {WORK_BLOCK, WORK_NONE}) {
    SCOPED_TRACE(state);
    work_state = static_cast<WorkState>(state);
    // Both values are set again in each round, because the pitch dialog of the round before has
    // changed them.
    grid_pitch = 1.0;
    work_pitch_input = 1.0;
    panel_pitch_text.clear();
    ScriptDialog(PITCH_DIALOG, {DialogType(140, "0.25"), DialogClick(1)});
    // The block dialog takes the new pitch into its own field on return, formatted as "0.250". Its
    // Cancel does not take back what the inner dialog stored.
    ScriptDialog(GetParam(), {DialogClick(1350), ExpectText(140, "0.250"), DialogClick(2)});
    EXPECT_EQ(Run(), 0);
    EXPECT_DOUBLE_EQ(work_pitch_input, 0.25) << "139 stores its pitch";
    EXPECT_DOUBLE_EQ(grid_pitch, state == WORK_NONE ? 0.25 : 1.0);
    if (state == WORK_NONE) {
      // The area belonging to one node follows the grid pitch: 0.25 * 0.25 = 0.0625.
      EXPECT_DOUBLE_EQ(grid_node_area, 0.0625);
    }
    // The panel shows the pitch of the grid, not the input value, so with a workpiece it still
    // reads 1.000.
    EXPECT_EQ(panel_pitch_text, state == WORK_NONE ? "\t精度:0.250\t" : "\t精度:1.000\t");
  }
  // Cancelled: the pitch cell is drawn all the same, the field keeps its text.
  panel_pitch_text.clear();
  // Click 1171 switches the automatic pitch on, and the cancelled dialog leaves it on. The block
  // dialog has to look at the flag again after the inner dialog ends, whatever its result, and
  // disable its pitch field.
  ScriptDialog(PITCH_DIALOG, {DialogClick(1171), DialogClick(2)});
  ScriptDialog(GetParam(), {DialogType(140, "0.75"), DialogClick(1350), ExpectText(140, "0.75"), DialogClick(2)});
  Run();
  EXPECT_FALSE(Of(GetParam()).close.Find(140)->enabled) << "the automatic pitch took effect";
  EXPECT_FALSE(panel_pitch_text.empty());
  // The flag was switched on by the dialog, and TearDown does not reset it.
  auto_work_pitch = 0;
}

// Names the two instances. GoogleTest accepts only letters, digits and underscores here, and the
// names must differ.
std::string BlockDialogName(const testing::TestParamInfo<int32_t>& info) {
  return info.param == WORK_BY_TWO_POINTS_DIALOG ? "TwoPoints148" : "Origin275";
}
INSTANTIATE_TEST_SUITE_P(Both, BlockDialogTest, testing::Values(WORK_BY_TWO_POINTS_DIALOG, WORK_BY_ORIGIN_DIALOG),
                         BlockDialogName);

TEST_F(WorkDialogsTest, TwoPointsStoresTheCornersExactlyAsShownOrTyped) {
  work_box_min[1] = 1.00004;  // finer than the three decimals shown
  work_box_max[2] = 30.0;
  ScriptDialog(WORK_BY_TWO_POINTS_DIALOG, {DialogType(147, "45.5"), DialogType(142, "-10"), DialogClick(1)});
  // A field that was not edited must not be read back from its rounded text: Y min is shown as
  // 1.000 but keeps 1.00004. Edited corners go to the working box and to the settings together.
  EXPECT_EQ(RunWorkByTwoPointsDialog(window_), 1);
  EXPECT_EQ(Last().open.Find(143)->text, "   1.000");
  EXPECT_DOUBLE_EQ(work_box_min[1], 1.00004);
  EXPECT_DOUBLE_EQ(work_box_max[2], 45.5);
  EXPECT_DOUBLE_EQ(settings.work_box_max[2], 45.5);
  EXPECT_DOUBLE_EQ(work_box_min[0], -10.0);
  EXPECT_DOUBLE_EQ(settings.work_box_min[0], -10.0);
}

TEST_F(WorkDialogsTest, OriginSidesWorkOnACopyAndOkStoresSidesSizesAndMargins) {
  // The side is -1, 0 or 1 per axis. Y starts at -1 so that the click on 1366, which selects 1,
  // would be seen if it reached the settings before OK.
  settings.initial_block_side[1] = -1;
  ScriptDialog(WORK_BY_ORIGIN_DIALOG, {DialogClick(1366), DialogClick(2)});
  EXPECT_EQ(RunWorkByOriginDialog(window_), 0);
  EXPECT_EQ(settings.initial_block_side[1], -1);
  ScriptDialog(WORK_BY_ORIGIN_DIALOG, {DialogClick(1366), DialogClick(1375), DialogType(1368, "80"),
                                       DialogType(1370, "2"), DialogType(1382, "1.5"), DialogClick(1)});
  EXPECT_EQ(RunWorkByOriginDialog(window_), 1);
  EXPECT_EQ(settings.initial_block_side[0], -1);
  EXPECT_EQ(settings.initial_block_side[1], 1);
  EXPECT_EQ(settings.initial_block_side[2], 0);
  // Sizes have one index, the axis; margins have two, the axis and then which of its two edges.
  EXPECT_DOUBLE_EQ(settings.initial_block_size[1], 80.0);
  EXPECT_DOUBLE_EQ(settings.initial_block_margins[1][0], 2.0);
  EXPECT_DOUBLE_EQ(settings.initial_block_margins[2][1], 1.5);
}

// ---- 219, 220, 223, 272, 273 ----------------------------------------------------------------

TEST_F(WorkDialogsTest, ClearPenColourReturnsEachChoice) {
  display_colours.pen_colours[4] = 0x00FFFF;
  // Button and expected result. The item numbers are not in pen order, so the pairs are listed:
  // 1047 is pen 4 and 1044 is pen 5. Clearing all pens gives 8 and Cancel gives 0.
  const std::pair<int32_t, int32_t> buttons[] = {{1020, 1}, {1021, 2}, {1022, 3}, {1047, 4}, {1044, 5},
                                                {1045, 6}, {1046, 7}, {1024, 8}, {2, 0}};
  for (const auto& [button, choice] : buttons) {
    // Set to a value that no button yields, so a Cancel that wrote its 0 into the choice would be
    // noticed.
    clear_pen_choice = -1;
    ScriptDialog(CLEAR_PEN_COLOUR_DIALOG, {DialogClick(button)});
    EXPECT_EQ(RunClearPenColourDialog(window_), choice) << button;
    EXPECT_EQ(clear_pen_choice, choice ? choice : -1) << button;
  }
  // The swatch takes its colour from the display colours, and Escape must end the dialog like
  // Cancel.
  ScriptDialog(CLEAR_PEN_COLOUR_DIALOG, {DialogCall([](WindowId d) {
                                           uint32_t c = 0;
                                           EXPECT_TRUE(GetDialogItemColour(d, 1040, &c));
                                           EXPECT_EQ(c, 0x00FFFFu) << "pen 4's swatch";
                                         }),
                                         DialogKey(DIALOG_VK_ESCAPE)});
  EXPECT_EQ(RunClearPenColourDialog(window_), 0);
}

TEST_F(WorkDialogsTest, RemovedVolumeInBothUnitsAndLanguages) {
  struct Case {
    int m3, english;
    double volume;
    const char* text;
  };
  // The stored difference is in cubic millimetres. Cubic metres divide it by 1e9, so 2.5e9 becomes
  // 2.5, shown with six decimals instead of three. The sign is kept: a negative value stands for
  // material removed.
  for (const Case& c : {Case{0, 0, -1234.5678, "-1234.568 (立法mm)"}, Case{0, 1, -1234.5678, "-1234.568 (Cubic mm)"},
                        Case{1, 0, 2.5e9, "2.500000 (立方m)"}, Case{1, 1, 2.5e9, "2.500000 (Cubic m)"}}) {
    settings.volume_unit_m3 = c.m3;
    english_texts = c.english;
    volume_difference = c.volume;
    ScriptDialog(REMOVED_VOLUME_DIALOG, {DialogClick(1)});
    EXPECT_EQ(RunRemovedVolumeDialog(window_), 1);
    EXPECT_EQ(Last().open.Find(1036)->text, c.text);
    EXPECT_EQ(Last().open.Find(1)->text, "OK(&O)");
  }
  // The close box ends it as well.
  ScriptDialog(REMOVED_VOLUME_DIALOG, {DialogCloseBox()});
  // The close box ends the dialog with 0 where the OK button gives 1.
  EXPECT_EQ(RunRemovedVolumeDialog(window_), 0);
  EXPECT_FALSE(Last().unanswered);
}

TEST_F(WorkDialogsTest, RotateMirrorEmphasisAndMergeStoreTheirChoices) {
  // Mode 4 belongs to radio 1038 and mode 3 to 1042. The cancelled click on 1042 must leave 4 in
  // place.
  rotate_mirror_mode = 4;
  ScriptDialog(ROTATE_MIRROR_DIALOG, {DialogClick(1042), DialogClick(2)});
  EXPECT_EQ(RunRotateMirrorDialog(window_), 0);
  EXPECT_EQ(Last().open.Find(1038)->value, 1) << "the last choice preselected";
  EXPECT_EQ(rotate_mirror_mode, 4);
  ScriptDialog(ROTATE_MIRROR_DIALOG, {DialogClick(1042), DialogClick(1)});
  EXPECT_EQ(RunRotateMirrorDialog(window_), 1);
  EXPECT_EQ(rotate_mirror_mode, 3);

  display_colours.penki_colour = 0x123456;
  emphasis_pen = 2;
  // Clicking a colour swatch counts as choosing its pen, so no radio needs to be clicked for pen
  // 5.
  ScriptDialog(EMPHASIS_DIALOG, {DialogClick(1041), DialogType(1341, "3.5"), DialogClick(1)});  // pen 5's swatch
  EXPECT_EQ(RunEmphasisDialog(window_), 1);
  EXPECT_EQ(Last().open.Find(1021)->value, 1);
  EXPECT_EQ(emphasis_pen, 5);
  EXPECT_DOUBLE_EQ(emphasis_width, 3.5);
  ScriptDialog(EMPHASIS_DIALOG, {DialogCall([](WindowId d) {
                                   uint32_t c = 0;
                                   GetDialogItemColour(d, 1029, &c);
                                   EXPECT_EQ(c, 0x123456u);
                                 }),
                                 DialogClick(1025), DialogClick(1)});
  EXPECT_EQ(RunEmphasisDialog(window_), 1);
  // 99 is the stored value for the "Penki" radio, outside the numbers of the pens.
  EXPECT_EQ(emphasis_pen, 99);

  // The merge choice is a sign: 1 takes the higher surface and -1 the lower one.
  merge_mode = 1;
  ScriptDialog(MERGE_DIALOG, {DialogClick(1343), DialogClick(1)});
  EXPECT_EQ(RunMergeDialog(window_), 1);
  EXPECT_EQ(merge_mode, -1);
  ScriptDialog(MERGE_DIALOG, {DialogClick(1342), DialogClick(2)});
  EXPECT_EQ(RunMergeDialog(window_), 0);
  EXPECT_EQ(merge_mode, -1);
  EXPECT_EQ(Last().open.Find(1343)->value, 1);
}

// ---- 235 and 159 per load format -----------------------------------------------------------

TEST_F(WorkDialogsTest, SwingZRadioByLoadFormat) {
  struct Case {
    int32_t format;
    int z_shown;
    int32_t axis_shown;  // item of the radio set at opening
  };
  // The Z radio appears for format 2 but not for 1 or 6. The stored axis is 2, which is Z, so
  // where its radio is hidden the dialog has to fall back to the X radio 1141.
  for (const Case& c : {Case{1, 0, 1141}, Case{2, 1, 1143}, Case{6, 0, 1141}}) {
    SCOPED_TRACE(c.format);
    // Reset in each round, so the last check can tell that the fallback to X was shown and not
    // stored.
    swing_axis = 2;
    ScriptDialog(SWING_DIALOG, {DialogClick(2)});
    EXPECT_EQ(RunSwingDialog(window_, c.format), 0);
    EXPECT_EQ(Last().open.Find(1143)->shown, c.z_shown);
    EXPECT_EQ(Last().open.Find(c.axis_shown)->value, 1);
    // The centre along the chosen axis is disabled.
    EXPECT_EQ(Last().open.Find(1146)->enabled, c.axis_shown != 1141);
    EXPECT_EQ(Last().open.Find(1149)->enabled, c.axis_shown != 1143);
    EXPECT_EQ(swing_axis, 2) << "Cancel stores nothing";
  }
  // Opened with format 2, so all three axes can be chosen. Item 1148 is the angle and 1149 the Z
  // centre; the numbers do not run in axis order.
  ScriptDialog(SWING_DIALOG, {DialogClick(1142), DialogCall([](WindowId d) {
                                EXPECT_FALSE(IsDialogItemEnabled(d, 1147));
                                EXPECT_TRUE(IsDialogItemEnabled(d, 1146));
                              }),
                              DialogType(1146, "10"), DialogType(1149, "-5"), DialogType(1148, "90"), DialogClick(1)});
  EXPECT_EQ(RunSwingDialog(window_, 2), 1);
  EXPECT_EQ(swing_axis, 1);
  EXPECT_DOUBLE_EQ(swing_centre[0], 10.0);
  EXPECT_DOUBLE_EQ(swing_centre[2], -5.0);
  EXPECT_DOUBLE_EQ(swing_angle, 90.0);
  EXPECT_EQ(Last().open.Find(1)->text, "実行(&O)");
}

TEST_F(WorkDialogsTest, ReverseKeepChecksDisabledForFormatTwo) {
  // One flag on and one off, to show that the disabled checks for format 2 neither change nor
  // clear what is stored.
  flip_direction = 1;
  flip_keep_pen = 1;
  flip_keep_paint = 0;
  ScriptDialog(REVERSE_DIALOG, {DialogClick(162), DialogClick(1330), DialogClick(1)});
  EXPECT_EQ(RunReverseDialog(window_, 2), 1);
  for (int32_t item : {1330, 1331, 1332}) EXPECT_FALSE(Last().open.Find(item)->enabled) << item;
  EXPECT_EQ(flip_direction, 2);
  EXPECT_EQ(flip_keep_pen, 1) << "shown, kept";
  EXPECT_EQ(flip_keep_paint, 0) << "the disabled check was not clicked";
  // With format 1 the same checks are enabled and each click flips its flag: the paint and the cut
  // class go from 0 to 1, the pen from 1 to 0.
  ScriptDialog(REVERSE_DIALOG, {DialogClick(161), DialogClick(1330), DialogClick(1332), DialogClick(1331), DialogClick(1)});
  EXPECT_EQ(RunReverseDialog(window_, 1), 1);
  EXPECT_TRUE(Last().open.Find(1330)->enabled);
  EXPECT_EQ(flip_direction, 1);
  EXPECT_EQ(flip_keep_paint, 1);
  EXPECT_EQ(flip_keep_cut_class, 1);
  EXPECT_EQ(flip_keep_pen, 0);
}

// ---- both languages, topmost, Cancel --------------------------------------------------------

struct OpenCase {
  int32_t dialog;
  // All dialogs are opened through one signature; those that also need a load format go through
  // the small wrappers below.
  int (*open)(WindowId);
  const char* japanese_title;
  const char* english_title;
  int topmost;
  std::vector<std::pair<int32_t, std::pair<const char*, const char*>>> labels;  // item: Japanese, English
};

int OpenReverse(WindowId w) { return RunReverseDialog(w, 1); }
// Format 2 is the one that shows the Z radio, so the complete axis choice is present.
int OpenSwing(WindowId w) { return RunSwingDialog(w, 2); }

// One row per dialog, with the texts expected in both languages. The table is built on the first
// call and then shared, so the returned reference stays valid. A new dialog is covered by adding
// its row here.
const std::vector<OpenCase>& OpenCases() {
  static const std::vector<OpenCase> cases = {
      {148, RunWorkByTwoPointsDialog, "２点指示による被切削材の定義", "Define Work by 2-Points", 1,
       {{1241, {"初期制御点(保存)", "Initial Control Point(Saved)"}}, {1243, {"現在位置", "Current Position"}},
        {1350, {"詳細", "Detail"}}, {1245, {"制御点", "Control Point"}}, {-1, {"XMAX", "XMAX"}}}},
      {159, OpenReverse, "反転（プレス）設定", "Reverse Setting", 1,
       {{-10, {"方向", "Direction"}}, {1331, {"ペンの色を残す", "Keep pen color"}}, {1, {"実行(&G)", "GO(&G)"}}}},
      {201, RunOffsetWorkDialog, "ワークのオフセット", "Offset", 1,
       {{205, {"Z軸(&Z)", "Z-Axis(&Z)"}}, {1265, {"境界をぼかす", "Obscure on Boundary"}}, {-1, {"オフセット量:", "Offset Value:"}}}},
      {216, RunXyzCutDialog, "XYZ値カット", "XYZ-Cut", 1,
       {{-1, {"Zカット値", "Z-Cut VALUE"}}, {1182, {"底部を最小値まで", "Bottom-Part to Minimum"}}, {1257, {"XMIN", "XMIN"}}}},
      {219, RunClearPenColourDialog, "はがすペンの色を指定", "Clear Penki", 1,
       {{1047, {"ペン４(&4)", "Pen4(&4)"}}, {1024, {"全部はがす(&A)", "Clear All(&A)"}}}},
      {220, RunRemovedVolumeDialog, "除去体積算出", "Cutting Volume", 1,
       {{-1, {"体積:", "Volume:"}}, {-2, {"+ :増加", "+ :Increase"}}, {-3, {"- :減少", "- :Decrease"}}}},
      {223, RunRotateMirrorDialog, "回転／ミラー", "Rotation and Mirror", 1,
       {{1042, {"-90(度)", "-90(Deg)"}}, {1039, {"Yミラー", "Y-Mirror"}}}},
      {224, RunMoveWorkDialog, "移動", "Move", 1, {{1043, {"シフト", "Shift"}}, {-4, {"MIN-X", "MIN-X"}}}},
      {235, OpenSwing, "振り指定", "Rotary Method", 1,
       {{-10, {"軸(&A)", "Axis(&A)"}}, {-11, {"中心", "Center"}}, {-4, {"角度(&D)", "Angle(&D)"}}, {1, {"実行(&O)", "GO(&O)"}}}},
      {271, RunDifferencePaintDialog, "差分塗り", "Penki of Difference", 0,
       {{-1, {"差分の許容値", "Difference Margin"}}, {1337, {"ペン", "Pen"}}, {1352, {"元の色を残す", "Keep Original Color"}}}},
      {272, RunEmphasisDialog, "ペン/ペンキの強調表示", "Emphasis Pen or Penki Color", 1,
       {{1025, {"ペンキ(&P)", "Penki(&P)"}}, {-1, {"幅 : ", "Width : "}}}},
      {273, RunMergeDialog, "マージ処理", "Merge Work", 0, {{1342, {"高い方", "Higher"}}, {1343, {"低い方", "Lower"}}}},
      {274, RunThinningDialog, "間引き", "Thin", 0,
       {{-1, {"間引き数 : ", "Thin Count : "}}, {-11, {"X端", "X-End"}}, {-2, {"DMFサイズ =", "DMF Size ="}}}},
      {275, RunWorkByOriginDialog, "ワーク座標原点基準による被切削材定義", "Define Work by Origin Point", 1,
       {{1353, {"X位置と幅", "X Position and Width"}}, {1376, {"上", "Top"}}, {-32, {"上余白:", "Top Margin:"}},
        {1244, {"指定", "Specify"}}}},
  };
  return cases;
}

TEST_F(WorkDialogsTest, TitlesLabelsTopmostAndCancelInBothLanguages) {
  const Settings before = settings;
  // These choices live outside the settings structure, so comparing settings would miss a change
  // to them. The array taken at the end must list them in the same order.
  const int32_t modes[] = {rotate_mirror_mode, move_mode, merge_mode, emphasis_pen, swing_axis, flip_direction};
  for (const OpenCase& c : OpenCases()) {
    for (int english : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.dialog << (english ? " English" : " Japanese"));
      english_texts = english;
      // The only action is the Cancel item. Dialogs whose controls act at once therefore have
      // nothing to write either.
      ScriptDialog(c.dialog, {DialogClick(2)});
      EXPECT_EQ(c.open(window_), 0);
      EXPECT_EQ(Last().template_id, c.dialog);
      EXPECT_EQ(Last().open.title, english ? c.english_title : c.japanese_title);
      EXPECT_EQ(Last().open.topmost, c.topmost);
      for (const auto& [item, texts] : c.labels) {
        // An assertion that ends the test, since the next line dereferences the found item.
        ASSERT_NE(Last().open.Find(item), nullptr) << item;
        EXPECT_EQ(Last().open.Find(item)->text, english ? texts.second : texts.first) << item;
      }
      // The removed volume dialog is ended by OK and has no Cancel text to compare.
      if (c.dialog != REMOVED_VOLUME_DIALOG) {
        EXPECT_EQ(Last().close.Find(2)->text, english ? "Cancel" : "キャンセル");
      }
      EXPECT_FALSE(Last().unanswered);
    }
  }
  EXPECT_TRUE(settings == before) << "Cancel leaves the settings as they were";
  const int32_t after[] = {rotate_mirror_mode, move_mode, merge_mode, emphasis_pen, swing_axis, flip_direction};
  // The bound must match the number of entries in both arrays.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(after[k], modes[k]) << k;
}

}  // namespace
