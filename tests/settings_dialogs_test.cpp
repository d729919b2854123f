// The settings dialogs driven by scripts through their opening commands:
// what each shows, what OK stores and Cancel leaves alone, the refusals
// (pitch, expand rate), the offset and work-coordinate tables with their
// controller write-back, the optimisation dialog's exclusive "No" choices,
// and the titles and labels in both languages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "common/files.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "display/colour_dialogs.h"
#include "display/gdi_objects.h"
#include "nc/controller_file.h"
#include "nc/nc_output.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dialog_host.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "resources/dialog_templates.h"
#include "dialog_test_fixture.h"
#include "test_support.h"

namespace {

// Base fixture for the dialog tests. A test queues a script with ScriptDialog first and runs the
// opening command second. Afterwards Last() holds the finished run: open is the snapshot before
// the script's steps took effect, close the one at the end. Checks on starting texts therefore
// read open, and checks on what a click or typing did read close.
class SettingsDialogsTest : public ScriptedDialogTest {
 protected:
  // The base set-up runs first, so nothing it does to the settings can overwrite these three
  // suffixes.
  void SetUp() override {
    ScriptedDialogTest::SetUp();
    settings.opt_nc_suffix = "ONC";
    settings.cut_data_suffix_txt = "TXT";
    settings.cut_data_suffix_bin = "BIN";
  }
  // modify_ctl_file is a global that the "Modify CTL-File" check changes at once, even when the
  // dialog is cancelled. Putting it back to 1 keeps a test that switched it off from silently
  // disabling the controller write-back in the tests after it.
  void TearDown() override {
    ScriptedDialogTest::TearDown();
    modify_ctl_file = 1;
  }
  // Returns the dialog's own result, which the tests compare with 1 for OK and 0 for Cancel. The
  // handler's return value is a separate matter: 1 means the id was handled. Starting from -5
  // means that a handler which never sets the result cannot pass for either outcome.
  int64_t Command(int32_t id) {
    int64_t result = -5;
    EXPECT_EQ(HandleSettingsDialogCommand(window_, id, 0, &result), 1) << id;
    return result;
  }
  std::string Text(int32_t item) { return Last().close.Find(item) ? Last().close.Find(item)->text : "<none>"; }
};

// ---- 162 ----------------------------------------------------------------------------------

TEST_F(SettingsDialogsTest, ExpandRateStoresAPositiveRateAndRefusesOthers) {
  struct Case {
    const char* typed;
    int refused;
    double stored;
  };
  // The rate starts at 5.0 in each round, so a stored 5.0 proves the refusal. "2.5" closes the
  // dialog on OK and gives result 1. "0", "-1" and "abc" bring the warning, the dialog stays up,
  // and the added Cancel step ends it with result 0.
  for (const Case& c : {Case{"2.5", 0, 2.5}, Case{"0", 1, 5.0}, Case{"-1", 1, 5.0}, Case{"abc", 1, 5.0}}) {
    settings.expand_rate = 5.0;
    std::vector<DialogStep> steps = {DialogType(164, c.typed), DialogClick(1)};
    // The answer to the warning has to be queued before the command runs, since the message
    // appears in the middle of the script. The extra Cancel is needed because a refused OK leaves
    // the dialog open with no other step to close it.
    if (c.refused) {
      // The refusal names the field and keeps the dialog open; Cancel then.
      ScriptMessageAnswer(ANSWER_OK, "Expand Rate", "Warning");
      steps.push_back(DialogCall([](WindowId d) { EXPECT_TRUE(IsWindowAlive(d)); }));
      steps.push_back(DialogClick(2));
    }
    english_texts = 1;
    ScriptDialog(EXPAND_RATE_DIALOG, steps);
    EXPECT_EQ(Command(32812), c.refused ? 0 : 1) << c.typed;
    EXPECT_EQ(settings.expand_rate, c.stored) << c.typed;
    // Taken from the opening snapshot, so it shows the old rate with two decimals whatever was
    // typed later.
    EXPECT_EQ(Last().open.Find(164)->text, "5.00");
  }
}

TEST_F(SettingsDialogsTest, OpenersGoThroughTheMainWindowsCommandDispatch) {
  // These are the command ids of the table in OpenCases; the optimisation dialog is absent because
  // it has no command of its own and is reached through the run hook below.
  for (int32_t id : {122, 128, 138, 154, 208, 32779, 32812, 32819, 32841, 32842, 32852, 32884}) {
    std::string label;
    EXPECT_EQ(CommandAvailability(id, &label), 1) << id;
  }
  settings.expand_rate = 5.0;
  ScriptDialog(EXPAND_RATE_DIALOG, {DialogType(164, "3"), DialogClick(1)});
  EXPECT_EQ(HandleMainCommand(window_, 32812, 0), 1);
  EXPECT_EQ(settings.expand_rate, 3.0);
  EXPECT_EQ(Last().owner, window_);
  // The optimisation run asks its dialog through the run hook.
  ASSERT_NE(run_hooks.nc_optimisation_dialog, nullptr);
  // The hook is checked with ASSERT beforehand because calling through a null pointer would end
  // the whole test program. Cancel must come back as 0 through the hook, just as it does through a
  // direct call.
  ScriptDialog(NC_OPTIMISATION_DIALOG, {DialogClick(2)});
  EXPECT_EQ(run_hooks.nc_optimisation_dialog(), 0);
}

// ---- 139 ----------------------------------------------------------------------------------

class PitchDialogTest : public SettingsDialogsTest {
 protected:
  // The pitch values are globals, and the two automatic flags change as soon as their checks are
  // clicked, so a test can leave them altered even after Cancel. Setting them afresh here gives
  // each pitch test the same start: work pitch 0.5, moving pitch 0.25, rate 2.0, both automatic
  // flags off.
  void SetUp() override {
    SettingsDialogsTest::SetUp();
    work_pitch_input = 0.5;
    grid_pitch = 0.5;
    move_pitch = 0.25;
    minimum_work_pitch = 0.01;
    auto_pitch_nodes = 20000;
    auto_work_pitch = 0;
    auto_move_pitch = 0;
    auto_move_pitch_factor = 2.0;
    work_state = WORK_BLOCK;  // a workpiece: the command leaves grid_pitch alone
  }
};

TEST_F(PitchDialogTest, OkRefusesAPitchOfZeroOrLessAndKeepsEverything) {
  struct Case {
    const char* name;
    const char* work;
    const char* move;
    int auto_move;
    const char* rate;
  };
  // A null move means that nothing is typed into the moving pitch, because with the automatic flag
  // on that field is disabled and its value is derived. In the last case the derived value is 0.4
  // * 0 = 0, so a valid work pitch is still refused on account of the rate.
  const Case cases[] = {
      {"work 0", "0", "0.3", 0, "2"},
      {"work negative", "-0.1", "0.3", 0, "2"},
      // A moving pitch of 0 would stamp each move only at its end.
      {"move 0", "0.4", "0", 0, "2"},
      {"automatic rate 0", "0.4", nullptr, 1, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto_move_pitch = c.auto_move;
    std::vector<DialogStep> steps = {DialogType(140, c.work), DialogType(1174, c.rate)};
    if (c.move) steps.push_back(DialogType(141, c.move));
    steps.push_back(DialogClick(1));
    // Proves that the refusal did not end the dialog; the Cancel that follows would otherwise have
    // nothing to act on.
    steps.push_back(DialogCall([](WindowId d) { EXPECT_TRUE(IsWindowAlive(d)) << "the dialog stays open"; }));
    steps.push_back(DialogClick(2));
    ScriptMessageAnswer(ANSWER_OK, "ピッチが0.0以下になっています。", "警告");
    ScriptDialog(PITCH_DIALOG, steps);
    EXPECT_EQ(Command(138), 0);
    // The typed work pitch of 0.4 is valid in the last two cases, yet it must not be stored
    // either: OK checks the values before it stores any of them.
    EXPECT_EQ(work_pitch_input, 0.5);
    EXPECT_EQ(move_pitch, 0.25);
    EXPECT_EQ(auto_move_pitch_factor, 2.0);
    // The flags are masked before the comparison so that only the topmost bit is tested and the
    // other style bits of the message may be anything.
    EXPECT_EQ(message_box_log.back().flags & BOX_TOPMOST, BOX_TOPMOST);
  }
}

TEST_F(PitchDialogTest, AutomaticChecksActAtOnceAndSurviveCancel) {
  // The typed 0 is never judged, because only OK checks the pitch. The two automatic checks write
  // their globals when clicked and so outlive Cancel, while the typed pitch is dropped and
  // work_pitch_input stays at 0.5.
  ScriptDialog(PITCH_DIALOG, {DialogType(140, "0"), DialogClick(1171), DialogClick(1173), DialogClick(2)});
  EXPECT_EQ(Command(138), 0);
  EXPECT_EQ(auto_work_pitch, 1);
  EXPECT_EQ(auto_move_pitch, 1);
  EXPECT_EQ(work_pitch_input, 0.5);
  const DialogSnapshot& s = Last().close;
  // Automatic work pitch: 140 off, 1172 and 142 on; automatic moving pitch: 141 off, 1174 on.
  EXPECT_FALSE(s.Find(140)->enabled);
  EXPECT_TRUE(s.Find(1172)->enabled);
  EXPECT_TRUE(s.Find(142)->enabled);
  EXPECT_FALSE(s.Find(141)->enabled);
  EXPECT_TRUE(s.Find(1174)->enabled);
}

TEST_F(PitchDialogTest, AutomaticMovingPitchFollowsWorkPitchTimesRate) {
  // Item 141 is never typed into here: the dialog recomputes it whenever the work pitch or the
  // rate changes. 0.5 * 2 gives "1.000", and 0.7 * 2 gives "1.400", which OK then stores. The
  // message is expected because a workpiece exists and its grid pitch of 0.5 differs from the new
  // 0.7.
  auto_move_pitch = 1;
  ScriptMessageAnswer(ANSWER_OK, "被切削材の精度は、再定義時に反映されます。", "KIRUTA2000");
  ScriptDialog(PITCH_DIALOG, {DialogType(140, "0.5"), DialogType(1174, "2"),
                              DialogCall([](WindowId d) { EXPECT_EQ(GetDialogItemText(d, 141), "1.000"); }),
                              DialogType(140, "0.7"),
                              DialogCall([](WindowId d) { EXPECT_EQ(GetDialogItemText(d, 141), "1.400"); }),
                              DialogClick(1)});
  EXPECT_EQ(Command(138), 1);
  EXPECT_DOUBLE_EQ(move_pitch, 1.4);
  EXPECT_DOUBLE_EQ(work_pitch_input, 0.7);
  EXPECT_DOUBLE_EQ(auto_move_pitch_factor, 2.0);
}

TEST_F(PitchDialogTest, ProvisionalMarksOnlyInJapanese) {
  struct Case {
    int english;
    int auto_work, auto_move;
    const char* mark_work;
    const char* mark_move;
  };
  // The mark beside the work pitch needs the automatic work pitch. The mark beside the moving
  // pitch needs both flags, since a moving pitch is provisional only when the work pitch it is
  // derived from is: the case 0, 0, 1 shows no mark at all. English shows none even with both
  // flags on.
  for (const Case& c : {Case{0, 1, 0, "(仮)", ""}, Case{0, 1, 1, "(仮)", "(仮)"}, Case{0, 0, 1, "", ""},
                        Case{1, 1, 1, "", ""}}) {
    english_texts = c.english;
    auto_work_pitch = c.auto_work;
    auto_move_pitch = c.auto_move;
    ScriptDialog(PITCH_DIALOG, {DialogClick(2)});
    Command(138);
    EXPECT_EQ(Last().open.Find(1175)->text, c.mark_work);
    EXPECT_EQ(Last().open.Find(1176)->text, c.mark_move);
  }
  // Turning the automatic work pitch off clears both marks.
  english_texts = 0;
  auto_work_pitch = 1;
  auto_move_pitch = 1;
  // The automatic moving pitch stays on here. Its mark still goes, because the work pitch it
  // depends on is no longer provisional. The closing snapshot is read, as the marks must change
  // while the dialog is open.
  ScriptDialog(PITCH_DIALOG, {DialogClick(1171), DialogClick(2)});
  Command(138);
  EXPECT_EQ(Text(1175), "");
  EXPECT_EQ(Text(1176), "");
}

TEST_F(PitchDialogTest, OkWithoutAWorkpieceTakesThePitchAndTellsThePanel) {
  // Without a workpiece there is no grid to protect, so OK may write the new pitch straight into
  // grid_pitch and the node area that follows from it: 0.2 * 0.2 = 0.04.
  work_state = WORK_NONE;
  english_texts = 1;
  ScriptDialog(PITCH_DIALOG, {DialogType(140, "0.2"), DialogType(141, "0.1"), DialogType(1172, "5000"), DialogClick(1)});
  EXPECT_EQ(Command(138), 1);
  EXPECT_DOUBLE_EQ(grid_pitch, 0.2);
  EXPECT_DOUBLE_EQ(grid_node_area, 0.04);
  EXPECT_EQ(auto_pitch_nodes, 20000u) << "the node count is disabled without the automatic work pitch";
  EXPECT_EQ(Last().notes.size(), 1u);
  // With the automatic work pitch on, the node count is enabled and 5000 is taken. The opening
  // text of 20000 confirms that the same number typed in the run before was really ignored.
  auto_work_pitch = 1;
  ScriptDialog(PITCH_DIALOG, {DialogType(1172, "5000"), DialogClick(1)});
  EXPECT_EQ(Command(138), 1);
  EXPECT_EQ(auto_pitch_nodes, 5000u);
  EXPECT_EQ(Last().open.Find(1172)->text, "     20000");
  // The flag goes back to 0 before the last run because the automatic work pitch disables item
  // 140, which that run types into. The panel text still reads 0.200, so the run in between left
  // the pitch alone.
  auto_work_pitch = 0;
  EXPECT_EQ(panel_pitch_text, "\tPitch:0.200\t");
  // With a workpiece of another pitch the user is told it applies later.
  work_state = WORK_BLOCK;
  // The grid pitch is 0.2 from the first run and 0.3 is typed, so the two differ while a workpiece
  // exists. Only work_pitch_input moves to 0.3; grid_pitch has to keep 0.2, since the existing
  // workpiece was built with it.
  ScriptMessageAnswer(ANSWER_OK, "Work pitch is reflected, When redefining work.", "KIRUTA2000");
  ScriptDialog(PITCH_DIALOG, {DialogType(140, "0.3"), DialogClick(1)});
  EXPECT_EQ(Command(138), 1);
  EXPECT_DOUBLE_EQ(grid_pitch, 0.2);
  EXPECT_DOUBLE_EQ(work_pitch_input, 0.3);
}

// ---- 155 ----------------------------------------------------------------------------------

TEST_F(SettingsDialogsTest, ControlPointOkTakesThePointAndCancelKeepsIt) {
  control_point[0] = 1;
  control_point[1] = 2;
  control_point[2] = 3;
  // A letter other than Z shows that the third label comes from the controller definition and is
  // not fixed text.
  controller_definition.axis_display_letters[2] = 'W';
  ScriptDialog(CONTROL_POINT_DIALOG, {DialogType(156, "9"), DialogClick(2)});
  EXPECT_EQ(Command(154), 0);
  EXPECT_EQ(control_point[0], 1.0);
  EXPECT_EQ(Last().open.Find(156)->text, "    1.000");
  EXPECT_EQ(Last().open.Find(1191)->text, "W :");
  english_texts = 1;
  // The second coordinate is left untyped on purpose: OK reads back its displayed text and must
  // arrive at the same 2.0.
  ScriptDialog(CONTROL_POINT_DIALOG, {DialogType(156, "9"), DialogType(158, "-4.5"), DialogClick(1)});
  EXPECT_EQ(Command(154), 1);
  EXPECT_EQ(control_point[0], 9.0);
  EXPECT_EQ(control_point[1], 2.0);
  EXPECT_EQ(control_point[2], -4.5);
  EXPECT_EQ(panel_cell_label, "\tControl Point");
}

// ---- 127, 137, 207, 236 -----------------------------------------------------------------------

TEST_F(SettingsDialogsTest, AutoResizeStoresTheChosenRadio) {
  // Item 124 is "No" and 126 is "Yes". The first run goes from 0 to 1 and the second from 1 to 0,
  // so neither result can come from a radio that was simply left as it was.
  settings.zoom_fit_on_resize = 0;
  ScriptDialog(AUTO_RESIZE_DIALOG, {DialogClick(126), DialogClick(1)});
  EXPECT_EQ(Command(122), 1);
  EXPECT_EQ(settings.zoom_fit_on_resize, 1);
  EXPECT_EQ(Last().open.Find(124)->value, 1);
  ScriptDialog(AUTO_RESIZE_DIALOG, {DialogClick(124), DialogClick(1)});
  Command(122);
  EXPECT_EQ(settings.zoom_fit_on_resize, 0);
}

TEST_F(SettingsDialogsTest, HandToolParametersShowTwoDecimalsAndStoreEight) {
  settings.welding_height = 0.5f;
  settings.hera_width = 1.25f;
  // Three of the fields are typed. welding_width is neither set nor typed here, so its 5.0 is the
  // value it already had, which must survive being shown with two decimals and read back by OK.
  ScriptDialog(HAND_TOOL_PARAMS_DIALOG, {DialogType(129, "0.75"), DialogType(136, "3"), DialogType(133, "0.05"), DialogClick(1)});
  EXPECT_EQ(Command(128), 1);
  EXPECT_EQ(Last().open.Find(129)->text, "0.50");
  EXPECT_EQ(Last().open.Find(136)->text, "1.25");
  EXPECT_FLOAT_EQ(settings.welding_height, 0.75f);
  EXPECT_FLOAT_EQ(settings.hera_width, 3.0f);
  EXPECT_FLOAT_EQ(settings.paper_depth, 0.05f);
  EXPECT_FLOAT_EQ(settings.welding_width, 5.0f);
}

TEST_F(SettingsDialogsTest, StartupStateStoresTheSevenFlags) {
  // The palette flag starts on while the others checked here start off. One click on each box
  // therefore turns the palette off and the rest on, which shows that the boxes open with the
  // stored state and toggle from it.
  settings.show_palette = 1;
  ScriptDialog(STARTUP_STATE_DIALOG, {DialogClick(209), DialogClick(210), DialogClick(213), DialogClick(211),
                                      DialogClick(214), DialogClick(215), DialogClick(212), DialogClick(1)});
  EXPECT_EQ(Command(208), 1);
  EXPECT_EQ(Last().open.Find(210)->value, 1);
  EXPECT_EQ(settings.restore_window_placement, 1);
  EXPECT_EQ(settings.show_palette, 0);
  EXPECT_EQ(settings.show_tool_magazine, 1);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(settings.save_colour_flags[f], 1) << f;
}

TEST_F(SettingsDialogsTest, BlockSkipStoresTheTenSwitchesAndTheAnyFlag) {
  // The ten boxes run from 1168 for switch 0 to 1177 for switch 9, so switch 3 is 1168 + 3 = 1171.
  // block_skip_any must be worked out again on OK: clearing the only switch set brings it to 0,
  // and setting switches 0 and 9 in the second run brings it back to 1.
  controller_definition.block_skip_switches[3] = 1;
  controller_definition.block_skip_any = 1;
  ScriptDialog(BLOCK_SKIP_DIALOG, {DialogClick(1171), DialogClick(1), DialogClick(1)});
  EXPECT_EQ(Command(32852), 1);
  EXPECT_EQ(Last().open.Find(1171)->value, 1) << "/3 starts checked";
  EXPECT_EQ(controller_definition.block_skip_switches[3], 0);
  EXPECT_EQ(controller_definition.block_skip_any, 0);
  ScriptDialog(BLOCK_SKIP_DIALOG, {DialogClick(1168), DialogClick(1177), DialogClick(1)});
  Command(32852);
  EXPECT_EQ(controller_definition.block_skip_switches[0], 1);
  EXPECT_EQ(controller_definition.block_skip_switches[9], 1);
  EXPECT_EQ(controller_definition.block_skip_any, 1);
  EXPECT_EQ(Text(1177), "/9");
}

// ---- 227 ----------------------------------------------------------------------------------

TEST_F(SettingsDialogsTest, OptimisationNoChoicesExcludeEachOther) {
  // Both modes start at "No". A "No" radio is enabled only while the other group stands at
  // "Output", so the user cannot choose a way to a run that writes nothing. At the start both "No"
  // radios (1067 and 1070) are therefore grey.
  settings.cut_data_mode = 0;
  settings.opt_nc_mode = 0;
  ScriptDialog(NC_OPTIMISATION_DIALOG, {DialogCall([](WindowId d) {
                                          EXPECT_FALSE(IsDialogItemEnabled(d, 1067));
                                          EXPECT_FALSE(IsDialogItemEnabled(d, 1070));
                                          EXPECT_FALSE(IsDialogItemEnabled(d, 1060)) << "cut path radios follow OPT-NC";
                                          EXPECT_FALSE(IsDialogItemEnabled(d, 1261));
                                        }),
                                        DialogClick(1068),  // cut data "Output": optimised-NC "No" becomes choosable
                                        DialogCall([](WindowId d) {
                                          // Cut data is now "Output", which frees the optimised-NC
                                          // "No". The cut-data "No" stays grey, as the optimised
                                          // NC is still off and cut data is the only output left.
                                          // The cut-data name field 1257 opens along with it.
                                          EXPECT_TRUE(IsDialogItemEnabled(d, 1070));
                                          EXPECT_FALSE(IsDialogItemEnabled(d, 1067));
                                          EXPECT_TRUE(IsDialogItemEnabled(d, 1257));
                                        }),
                                        DialogClick(1071),  // optimised NC "Output": the cut-data "No" too
                                        DialogCall([](WindowId d) {
                                          EXPECT_TRUE(IsDialogItemEnabled(d, 1067));
                                          EXPECT_TRUE(IsDialogItemEnabled(d, 1060));
                                          EXPECT_TRUE(IsDialogItemEnabled(d, 1261));
                                        }),
                                        DialogClick(1070),  // back to "No": the cut-data "No" goes grey again
                                        DialogCall([](WindowId d) { EXPECT_FALSE(IsDialogItemEnabled(d, 1067)); }),
                                        DialogClick(1071), DialogClick(1062), DialogClick(1056), DialogClick(1260),
                                        DialogType(1261, "4.5"), DialogClick(1)});
  // The script turns the optimised NC on again before its last choices, because the cut path
  // radios and the height field 1261 are enabled only with that output.
  EXPECT_EQ(RunNcOptimisationDialog(), 1);
  EXPECT_EQ(settings.cut_data_mode, 1);
  EXPECT_EQ(settings.opt_nc_mode, 1);
  EXPECT_EQ(settings.opt_cut_mode, 2);
  EXPECT_EQ(settings.opt_aircut_mode, 3);
  EXPECT_EQ(settings.opt_nc_auto_name, 1);
  EXPECT_FLOAT_EQ(settings.escape_height, 4.5f);
}

TEST_F(SettingsDialogsTest, OptimisationNamesAreRebuiltWhenModesChange) {
  settings.cut_data_mode = 1;
  settings.opt_nc_mode = 1;
  ScriptDialog(NC_OPTIMISATION_DIALOG, {DialogClick(1259), DialogClick(1260), DialogClick(1073), DialogClick(2)});
  EXPECT_EQ(RunNcOptimisationDialog(), 0);
  // The expected texts come from the name builders themselves, so the test pins which arguments
  // the dialog passes and not how a name is spelt. Clicking 1259 turns the first argument for the
  // cut data to 1 and 1073 changes the second from 1 to 3; 1260 does the same for the optimised-NC
  // name.
  EXPECT_EQ(Last().open.Find(1257)->text, MakeCutDataFileName(0, 1));
  EXPECT_EQ(Last().open.Find(1258)->text, MakeOptNcFileName(0));
  EXPECT_EQ(Text(1257), MakeCutDataFileName(1, 3));
  EXPECT_EQ(Text(1258), MakeOptNcFileName(1));
  // The names in the dialog already followed the clicks, so this shows that the modes are kept in
  // the dialog until OK and are not written to the settings on the way.
  EXPECT_EQ(settings.cut_data_mode, 1) << "Cancel stores nothing";
  EXPECT_EQ(settings.cut_data_auto_name, 0);
}

// ---- 234 ----------------------------------------------------------------------------------

const char kCtl[] =
    "NAME(MAX20) = TEST\r\n"
    "TOOL OFFSET MEMORY = C\r\n"
    "MEMORY H05= 100.0 0.5\r\n"
    "MEMORY D05= 5.0 0.1\r\n"
    "MEMORY G54= (10,20,30)\r\n"
    "UNIT = 1/1000\r\n";

// Stands in for the rename that puts a newly written file in place. It fails the way the system
// call does, with -1 and errno set, and touches nothing, so the old controller file must still be
// there afterwards.
int FailingRename(const char*, const char*) {
  errno = EACCES;
  return -1;
}

// Counts the renames over the controller file and what the live D table held
// at that moment.
int ctl_writes = 0;
// Starts at a value that no test types, so a hook that never ran cannot look like a correct
// reading.
float live_d2_at_write = -1.0f;
// Counts only targets ending in "/m.ctl"; renames of other files pass through uncounted. The
// length test comes first so that to + n - 6 cannot point before the start of a short name. The
// live D02 value is copied before the real rename, which lets a test check that the table was
// updated ahead of the file.
int CountingRename(const char* from, const char* to) {
  const size_t n = std::strlen(to);
  if (n >= 6 && std::strcmp(to + n - 6, "/m.ctl") == 0) {
    ++ctl_writes;
    live_d2_at_write = controller_definition.tool_radius_offsets[2];
  }
  return ::rename(from, to);
}

class TableDialogTest : public SettingsDialogsTest {
 protected:
  // The file must exist and its path must be set before ReadControllerDefinition runs, as that
  // call fills the live tables. The tests then rely on H05 = 100.0 with wear 0.5, D05 = 5.0 and
  // G54 = (10,20,30).
  void SetUp() override {
    SettingsDialogsTest::SetUp();
    WriteFileBytes(Path("m.ctl"), kCtl);
    definition_files.controller_file_path = Path("m.ctl");
    ReadControllerDefinition();
  }
  // The rename hook is a global, so a test's failing or counting version would otherwise stay in
  // force for later tests.
  void TearDown() override {
    safe_rename_function = saved_rename_;
    SettingsDialogsTest::TearDown();
  }
  // Initialised when the fixture is constructed, before SetUp and the test body, so it holds the
  // function that was in force before a test replaced it.
  RenameFunction saved_rename_ = safe_rename_function;
};

TEST_F(TableDialogTest, OffsetTabsRowsAndTheEntryNotOffered) {
  ScriptDialog(OFFSET_TABLE_DIALOG, {DialogCall([](WindowId d) {
                                       // A tab covers 20 offsets, so tab t starts at t * 20 + 1:
                                       // tab 5 gives 101 and tab 49 gives 981. Row r has its name
                                       // at 1070 + r, its value at 1090 + r and its wear at 1110 +
                                       // r, which puts entry 5 at 1075, 1095 and 1115. The size is
                                       // asserted before tabs[49] is read.
                                       const std::vector<std::string> tabs = GetDialogItemTabs(d, 1070);
                                       ASSERT_EQ(tabs.size(), 50u);
                                       EXPECT_EQ(tabs[0], "01");
                                       EXPECT_EQ(tabs[1], "21");
                                       EXPECT_EQ(tabs[4], "81");
                                       EXPECT_EQ(tabs[5], "101");
                                       EXPECT_EQ(tabs[49], "981");
                                       EXPECT_EQ(GetDialogItemText(d, 1075), "H05");
                                       EXPECT_EQ(GetDialogItemText(d, 1095), "  100.000");
                                       EXPECT_EQ(GetDialogItemText(d, 1115), "    0.500");
                                     }),
                                     DialogTab(1070, 49), DialogCall([](WindowId d) {
                                       // Row 20 of the last tab would be 981 + 19 = 1000, one past
                                       // the last entry offered. Its value and wear fields (1110
                                       // and 1130) must be disabled so that nothing can be typed
                                       // for an entry that does not exist; row 19, entry 999,
                                       // stays usable.
                                       EXPECT_EQ(GetDialogItemText(d, 1071), "H981");
                                       EXPECT_EQ(GetDialogItemText(d, 1089), "H999");
                                       // Entry 1000: blank and disabled.
                                       EXPECT_EQ(GetDialogItemText(d, 1090), "");
                                       EXPECT_EQ(GetDialogItemText(d, 1110), "");
                                       EXPECT_FALSE(IsDialogItemEnabled(d, 1110));
                                       EXPECT_FALSE(IsDialogItemEnabled(d, 1130));
                                       EXPECT_TRUE(IsDialogItemEnabled(d, 1109));
                                     }),
                                     DialogClick(2)});
  EXPECT_EQ(Command(32842), 0);
  EXPECT_EQ(Last().open.title, "工具長補正値(H-CODE)設定");
  EXPECT_EQ(panel_cell_label, "\t長補正値");
}

TEST_F(TableDialogTest, OffsetTypeAWearIsDisabledAndEmpty) {
  // Set after the controller file has been read, as the file itself declares another type. The
  // file gives D05 a wear of 0.1, so the empty fields show that this type hides wear values that
  // are present.
  controller_definition.offset_memory_type = 1;
  english_texts = 1;
  ScriptDialog(OFFSET_TABLE_DIALOG, {DialogClick(2)});
  EXPECT_EQ(Command(32841), 0);
  EXPECT_EQ(Last().open.title, "Setting of D-CODE");
  for (int i = 1; i <= 20; ++i) {
    EXPECT_FALSE(Last().open.Find(1110 + i)->enabled) << i;
    EXPECT_EQ(Last().open.Find(1110 + i)->text, "") << i;
  }
  EXPECT_EQ(Last().open.Find(1075)->text, "D05");
  EXPECT_EQ(Last().open.Find(1095)->text, "    5.000");
}

TEST_F(TableDialogTest, OffsetTypedValueSurvivesPagingAndOneChangeRewritesOnce) {
  // Kept as raw bytes, because an untouched file must match exactly and not merely hold the same
  // values.
  const std::string before = ReadFileBytes(Path("m.ctl"));
  // "Modify CTL-File" on, nothing changed (paging back and forth): file untouched.
  ctl_writes = 0;
  safe_rename_function = CountingRename;
  ScriptDialog(OFFSET_TABLE_DIALOG, {DialogTab(1070, 3), DialogTab(1070, 0), DialogClick(1)});
  EXPECT_EQ(Command(32841), 1);
  EXPECT_EQ(ReadFileBytes(Path("m.ctl")), before);
  EXPECT_EQ(ctl_writes, 0);
  // One change, typed on page 1, paged away and back: the live table holds
  // it before the file is written, once.
  ctl_writes = 0;
  safe_rename_function = CountingRename;
  // A value finer than the three decimals shown stays as it was.
  controller_definition.tool_radius_offsets[7] = 1.0004f;
  // Row 2 is item 1092 on every tab. On tab index 2 it stands for entry 42, so it shows 0.000
  // there, and going back must show the typed 2.250. This catches a dialog that loses an edit on
  // paging or carries it over to the entry in the same row of another page.
  ScriptDialog(OFFSET_TABLE_DIALOG,
               {DialogType(1092, "2.25"), DialogTab(1070, 2),
                DialogCall([](WindowId d) { EXPECT_EQ(GetDialogItemText(d, 1092), "    0.000"); }),
                DialogTab(1070, 0), DialogCall([](WindowId d) { EXPECT_EQ(GetDialogItemText(d, 1092), "    2.250"); }),
                DialogClick(1)});
  EXPECT_EQ(Command(32841), 1);
  EXPECT_EQ(ctl_writes, 1);
  EXPECT_FLOAT_EQ(live_d2_at_write, 2.25f);
  EXPECT_FLOAT_EQ(controller_definition.tool_radius_offsets[2], 2.25f);
  EXPECT_FLOAT_EQ(controller_definition.tool_radius_offsets[5], 5.0f);
  // Compared exactly: the field shows 1.000, and reading that text back would turn 1.0004 into
  // 1.0. An entry whose text was not edited must therefore not be parsed and stored again.
  EXPECT_EQ(controller_definition.tool_radius_offsets[7], 1.0004f);
  const std::string after = ReadFileBytes(Path("m.ctl"));
  EXPECT_NE(after, before);
  // The file had no D02 entry to begin with, so the write-back has to add one and not just change
  // an existing line.
  EXPECT_NE(after.find("D02"), std::string::npos) << after;
  EXPECT_EQ(panel_cell_label, "\t径補正値");
}

TEST_F(TableDialogTest, OffsetModifyCtlOffOrCancelLeavesTheFile) {
  const std::string before = ReadFileBytes(Path("m.ctl"));
  ScriptDialog(OFFSET_TABLE_DIALOG, {DialogType(1092, "7"), DialogClick(2)});
  EXPECT_EQ(Command(32841), 0);
  EXPECT_FLOAT_EQ(controller_definition.tool_radius_offsets[2], 0.0f);
  // "Modify CTL-File" acts at once, survives Cancel and is shared with 263.
  ScriptDialog(OFFSET_TABLE_DIALOG, {DialogClick(1131), DialogClick(2)});
  Command(32841);
  EXPECT_EQ(modify_ctl_file, 0);
  ScriptDialog(OFFSET_TABLE_DIALOG, {DialogType(1092, "7"), DialogClick(1)});
  EXPECT_EQ(Command(32841), 1);
  EXPECT_FLOAT_EQ(controller_definition.tool_radius_offsets[2], 7.0f);
  EXPECT_EQ(ReadFileBytes(Path("m.ctl")), before);
  ScriptDialog(WORK_COORDINATES_DIALOG, {DialogClick(2)});
  Command(32884);
  EXPECT_EQ(Last().open.Find(1131)->value, 0);
}

TEST_F(TableDialogTest, FileThatCannotBeWrittenShowsItsNameAndKeepsTheTable) {
  const std::string before = ReadFileBytes(Path("m.ctl"));
  safe_rename_function = FailingRename;
  ScriptMessageAnswer(ANSWER_OK, "m.ctl", "Warning");
  english_texts = 1;
  ScriptDialog(OFFSET_TABLE_DIALOG, {DialogType(1092, "7"), DialogClick(1)});
  // OK still returns 1 when the file cannot be written. The live table is updated first and is not
  // rolled back, so the new offset is in force for this session although the file keeps the old
  // one.
  EXPECT_EQ(Command(32841), 1);
  EXPECT_FLOAT_EQ(controller_definition.tool_radius_offsets[2], 7.0f);
  EXPECT_EQ(ReadFileBytes(Path("m.ctl")), before);
  EXPECT_NE(message_box_log.back().text.find("could not be written"), std::string::npos);
  // The work coordinates the same way.
  ScriptMessageAnswer(ANSWER_OK, "m.ctl", "Warning");
  ScriptDialog(WORK_COORDINATES_DIALOG, {DialogType(1290, "1.5"), DialogClick(1)});
  EXPECT_EQ(Command(32884), 1);
  EXPECT_DOUBLE_EQ(controller_definition.work_offsets[1][0], 1.5);
  EXPECT_EQ(ReadFileBytes(Path("m.ctl")), before);
}

// ---- 263 ----------------------------------------------------------------------------------

TEST_F(TableDialogTest, WorkCoordinateLabelsByDialect) {
  struct Case {
    int32_t dialect;
    int32_t n;
    const char* label;
  };
  // For the FANUC dialect, numbers 1 to 6 are G54 to G59, and from 7 on the label counts P from 1,
  // so 200 gives P(200 - 6) = P194. The cases at 6 and 7 sit on the boundary. The OSP dialect
  // shows the bare number.
  for (const Case& c : {Case{DIALECT_FANUC, 1, "1(G54)"}, Case{DIALECT_FANUC, 6, "6(G59)"}, Case{DIALECT_FANUC, 7, "7(P1)"},
                        Case{DIALECT_FANUC, 10, "10(P4)"}, Case{DIALECT_FANUC, 11, "11(P5)"},
                        Case{DIALECT_FANUC, 200, "200(P194)"}, Case{DIALECT_OSP, 1, "1"}, Case{DIALECT_OSP, 11, "11"}}) {
    controller_definition.controller_dialect = c.dialect;
    EXPECT_EQ(WorkCoordinateLabel(c.n), c.label) << c.dialect << " " << c.n;
  }
  // A tab covers ten work coordinates, so tab t is labelled t * 10 + 1 and tab 19, the last of the
  // 20, reads 191.
  EXPECT_EQ(WorkCoordinateTabLabel(0), "1");
  EXPECT_EQ(WorkCoordinateTabLabel(19), "191");
  controller_definition.controller_dialect = DIALECT_FANUC;
  ScriptDialog(WORK_COORDINATES_DIALOG, {DialogTab(1070, 1), DialogCall([](WindowId d) {
                                           EXPECT_EQ(GetDialogItemText(d, 1280), "11(P5)");
                                           EXPECT_EQ(GetDialogItemTabs(d, 1070).size(), 20u);
                                         }),
                                         DialogClick(2)});
  EXPECT_EQ(Command(32884), 0);
  EXPECT_EQ(Last().open.Find(1280)->text, "1(G54)");
  EXPECT_EQ(Last().open.Find(1289)->text, "10(P4)");
  EXPECT_EQ(Last().open.Find(1290)->text, "    10.000");
  EXPECT_EQ(Last().open.Find(1189)->text, "X ");
  EXPECT_FALSE(Last().open.topmost) << "the work coordinates are not kept on top";
  EXPECT_EQ(panel_cell_label, "\tﾜｰｸ座標");
}

TEST_F(TableDialogTest, WorkCoordinateExpressionOnFocusLossAndByEnter) {
  // Focus loss: the field shows the result at once.
  ScriptDialog(WORK_COORDINATES_DIALOG,
               {DialogType(1293, "10+2.5"), DialogFocus(1294),
                DialogCall([](WindowId d) { EXPECT_EQ(GetDialogItemText(d, 1293), "    12.500"); }), DialogClick(1)});
  // The value fields run three to a row from 1290, so 1293 is the X of coordinate 2 and 1296 the X
  // of coordinate 3. The first index of work_offsets is the coordinate number itself, counted from
  // 1.
  EXPECT_EQ(Command(32884), 1);
  EXPECT_DOUBLE_EQ(controller_definition.work_offsets[2][0], 12.5);
  // Enter presses OK with the focus still in the field: the same value.
  ScriptDialog(WORK_COORDINATES_DIALOG, {DialogType(1296, "10+2.5"), DialogKey(DIALOG_VK_RETURN)});
  EXPECT_EQ(Command(32884), 1);
  EXPECT_DOUBLE_EQ(controller_definition.work_offsets[3][0], 12.5);
  const std::string ctl = ReadFileBytes(Path("m.ctl"));
  EXPECT_NE(ctl.find("12.5"), std::string::npos) << ctl;
}

TEST_F(TableDialogTest, WorkCoordinateNoChangeLeavesTheFileAndCancelTheTable) {
  const std::string before = ReadFileBytes(Path("m.ctl"));
  ScriptDialog(WORK_COORDINATES_DIALOG, {DialogTab(1070, 5), DialogTab(1070, 0), DialogClick(1)});
  EXPECT_EQ(Command(32884), 1);
  EXPECT_EQ(ReadFileBytes(Path("m.ctl")), before);
  // Moving the focus makes the dialog accept the 99 before Cancel is pressed. Even an accepted
  // value must stay in the dialog's own copy, so the live table keeps the 10.0 read from the G54
  // line.
  ScriptDialog(WORK_COORDINATES_DIALOG, {DialogType(1290, "99"), DialogFocus(1291), DialogClick(2)});
  EXPECT_EQ(Command(32884), 0);
  EXPECT_DOUBLE_EQ(controller_definition.work_offsets[1][0], 10.0);
  EXPECT_EQ(ReadFileBytes(Path("m.ctl")), before);
}

// ---- 217, 218 -----------------------------------------------------------------------------

TEST_F(SettingsDialogsTest, ColourChooserCustomColoursAreOneWhiteArrayKeptBetweenOpenings) {
  for (uint32_t c : chooser_custom_colours) EXPECT_EQ(c, 0xFFFFFFu);
  // Comparing addresses shows that the two names share one array and are not two copies that
  // happen to be equal. The test relies on this further down, where it writes through
  // custom_colours and reads through chooser_custom_colours.
  EXPECT_EQ(&chooser_custom_colours[0], &custom_colours[0]);
  // Queues the colour that the headless chooser will return when the click on 1020 opens it. It
  // has to be in place before the dialog runs.
  headless_record.colour_answers = {0x0000FF};
  ScriptDialog(COLOUR_DIALOG_ID, {DialogClick(1020), DialogCall([](WindowId d) {
                                    uint32_t c = 0;
                                    EXPECT_TRUE(GetDialogItemColour(d, 1030, &c));
                                    EXPECT_EQ(c, 0x0000FFu) << "the swatch shows the chosen colour";
                                  }),
                                  DialogClick(2)});
  EXPECT_EQ(Command(32779), 0);
  EXPECT_TRUE(Last().open.topmost);
  // The value is written between two openings and must still be there after the second one, so
  // opening the dialog may not fill the array with white again.
  custom_colours[3] = 0x123456;  // what the chooser kept
  ScriptDialog(COLOUR_DIALOG_ID, {DialogClick(2)});
  Command(32779);
  EXPECT_EQ(chooser_custom_colours[3], 0x123456u);
}

TEST_F(SettingsDialogsTest, DiscolourationDialogStoresTheBand) {
  settings.discolouration_mode = 0;
  ScriptDialog(DISCOLOURATION_DIALOG_ID,
               {DialogClick(1017), DialogType(1019, "5"), DialogType(1018, "-2"), DialogClick(1)});
  EXPECT_EQ(Command(32819), 1);
  EXPECT_EQ(settings.discolouration_mode, 1);
  EXPECT_FLOAT_EQ(settings.discolouration_upper, 5.0f);
  EXPECT_FLOAT_EQ(settings.discolouration_lower, -2.0f);
}

// ---- both languages, topmost, Cancel -------------------------------------------------------

struct OpenCase {
  // Zero marks the optimisation dialog, which has no opening command and is run by calling
  // RunNcOptimisationDialog directly.
  int32_t command;
  int32_t dialog;
  const char* japanese_title;
  const char* english_title;
  int topmost;
  std::vector<std::pair<int32_t, std::pair<const char*, const char*>>> labels;  // item: Japanese, English
};

// The table is built once, on the first call, and handed out by reference. Dialog 234 appears
// twice because the D and H commands share one template and differ in title and row names. Only
// dialog 263 is expected not to be topmost.
const std::vector<OpenCase>& OpenCases() {
  static const std::vector<OpenCase> cases = {
      {122, 127, "画面サイズ変更時のサイズ調整", "Resize Work by Resizing Window", 1, {{124, {"しない(&N)", "No(&N)"}}, {126, {"する(&Y)", "Yes(&Y)"}}}},
      {128, 137, "各パラメータの設定", "Tool Parameter", 1, {{-1, {"溶接の高さ(&Y):", "Welding Height(&Y):"}}, {-8, {"ヘラの幅(&R):", "Hera Width(&R):"}}}},
      {138, 139, "ピッチの設定", "Setting of Pitch", 1, {{1171, {"自動設定(&W)", "Auto Setting(&W)"}}, {-7, {"( 精度に対する倍率(&R) :", "( Rate per Work Pitch(&R) :"}}}},
      {154, 155, "制御点座標値の設定", "Control Point", 1, {{1189, {"X :", "X :"}}}},
      {208, 207, "起動時の状態設定", "Initial Condition", 1, {{209, {"位置とサイズ", "Position and Size"}}, {212, {"背景色", "Background"}}}},
      {32779, 218, "色の設定", "Setting of Color", 1, {{1023, {"← 被切削材(&W)", "<- Work(&W)"}}, {1351, {"工具有効刃をペン番号色で表示", "Tool-Top is painted in Pen-color"}}}},
      {32812, 162, "拡大／縮小率の設定", "Expand Rate", 1, {{-1, {"拡大／縮小率 :", "Expand Rate :"}}}},
      {32819, 217, "被切削材変色域の指定", "Discoloration Region in Work", 1, {{1017, {"変色域を指定する", "Discoloration Mode"}}}},
      {32841, 234, "工具径補正値(D-CODE)設定", "Setting of D-CODE", 1, {{1131, {"CTLファイルを変更する", "Modify CTL-File"}}}},
      {32842, 234, "工具長補正値(H-CODE)設定", "Setting of H-CODE", 1, {{1071, {"H01", "H01"}}}},
      {32852, 236, "オプショナルブロックスキップ", "Optional Block Skip", 1, {{1168, {"/", "/"}}, {1177, {"/9", "/9"}}}},
      {32884, 263, "ワーク座標系の設定", "Setting of Workpiece Coordinate", 0, {{1320, {"ワーク座標系", "Workpiece Coordnate"}}, {1321, {"番号", "No"}}}},
      {0, 227, "NCデータ最適化", "Optimize NC-Data", 1, {{1, {"実行(&G)", "GO(&G)"}}, {1062, {"逃げ(特殊用途)", "Escape(Special usage)"}}}},
  };
  return cases;
}

TEST_F(SettingsDialogsTest, TitlesLabelsTopmostAndCancelInBothLanguages) {
  // Full copies taken before the first dialog opens, so a stray write by any of the runs in either
  // language shows up at the end.
  const Settings before = settings;
  const ControllerDefinition ctl_before = controller_definition;
  for (const OpenCase& c : OpenCases()) {
    for (int english : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.dialog << (english ? " English" : " Japanese"));
      // The language is set before the dialog opens, because the title and labels are checked in
      // the opening snapshot.
      english_texts = english;
      ScriptDialog(c.dialog, {DialogClick(2)});
      if (c.command)
        EXPECT_EQ(Command(c.command), 0);
      else
        EXPECT_EQ(RunNcOptimisationDialog(), 0);
      EXPECT_EQ(Last().open.title, english ? c.english_title : c.japanese_title);
      EXPECT_EQ(Last().open.topmost, c.topmost);
      for (const auto& [item, texts] : c.labels)
        EXPECT_EQ(Last().open.Find(item)->text, english ? texts.second : texts.first) << item;
      EXPECT_EQ(Last().close.Find(2)->text, english ? "Cancel" : "キャンセル");
    }
  }
  EXPECT_TRUE(settings == before) << "Cancel leaves the settings as they were";
  // Only the two tables that the dialogs edit are compared, byte by byte, so even a change in the
  // last bit from a value being shown and read back would be caught.
  EXPECT_EQ(std::memcmp(controller_definition.tool_radius_offsets.data(), ctl_before.tool_radius_offsets.data(),
                        sizeof(float) * CTL_OFFSET_TABLE_SIZE), 0);
  EXPECT_EQ(std::memcmp(controller_definition.work_offsets, ctl_before.work_offsets, sizeof ctl_before.work_offsets), 0);
}

}  // namespace
