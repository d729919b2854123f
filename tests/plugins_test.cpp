// Plug-in shared objects: the loader table over folders of copies, the menu
// items, the faulty answers the host survives, and each sample plug-in at
// work, in process and through the real program (a program copy with the
// plug-ins it needs beside it, no display).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/editor.h"
#include "app/file_commands.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/plugins.h"
#include "app/commands.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "common/paths.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "nc/definition_watcher.h"
#include "common/types_grid.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"
#include "grid_edit_fixture.h"
#include "nc/controller_file.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/plugin_tools.h"
#include "nc/work_transforms.h"
#include "app/file_dialogs.h"
#include "platform/file_dialog.h"
#include "platform/menu_model.h"
#include "platform/message_box.h"
#include "test_support.h"
#include "workpiece/dmf_file.h"
#include "workpiece/models.h"
#include "workpiece/work_grid.h"

// Exercises the plug-in host by copying built shared objects into a temporary folder under the
// names the loader looks for, loading them, and checking tables, menus, messages and the resulting
// grid. The fixtures build on each other: the first provides folder, call log and menu, the second
// adds tool arrays and a grid-free start for loads, saves and modifiers, and the third copies the
// executable and runs it as a separate process. Nearly everything under test is global state, so
// each fixture resets what it touches, and a test that changes more has to put it back itself.
extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string TestPlugin(const std::string& variant) { return std::string(KIRUTA_TEST_PLUGIN_DIR) + "/" + variant + ".so"; }
std::string SamplePlugin(const std::string& name) { return std::string(KIRUTA_PLUGIN_DIR) + "/" + name + ".so"; }

// The name given to the copy, not the object's origin, decides what the loader takes it for, so
// one built variant can stand in several slots.
void CopyAs(const std::string& from, const std::string& dir, const std::string& name) {
  fs::create_directories(dir);
  fs::copy_file(from, dir + "/" + name + ".so", fs::copy_options::overwrite_existing);
}

bool Exists(const std::string& path) { return fs::exists(path); }

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Looks at the boxes recorded since SetUp cleared the log, so a count of 1 also shows that a
// message was not repeated.
int CountBoxesContaining(const std::string& part) {
  int n = 0;
  for (const MessageBoxRecord& b : message_box_log)
    if (b.text.find(part) != std::string::npos) ++n;
  return n;
}

class PluginTableTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WireApplicationHooks();
    ResetMessageAnswers();
    message_box_log.clear();
    // The expected menu texts and messages are the English ones; TearDown sets the flag back to 0
    // for the tests that follow.
    english_texts = 1;
    folder_ = Path("prog");
    fs::create_directories(folder_);
    // In-process plug-ins read this variable at each call, so it must be set before the first
    // object is loaded.
    setenv("KIRUTA_PLUGIN_LOG", Path("calls.log").c_str(), 1);
    menu_ = CreateMenuModel();
    BuildMainMenu(menu_);
  }
  void TearDown() override {
    // The plug-ins go first, while the menu, the log variable and the temporary folder still
    // exist.
    UnloadPlugins();
    DestroyMenuModel(menu_);
    unsetenv("KIRUTA_PLUGIN_LOG");
    english_texts = 0;
    ResetMessageAnswers();
    TempDirTest::TearDown();
  }
  void Load() { LoadPluginsFrom(folder_); }
  // Loading fills the table; the second step runs the INIT entries, fetches the texts and adds the
  // menu items. Tests that check only which slots are filled stop after Load.
  void LoadAndInit() {
    Load();
    InitPluginsAndMenus(NO_WINDOW, menu_, 1);
  }
  // A log that was never created reads as empty, so "nothing was called" needs no special case.
  std::string Calls() { return Exists(Path("calls.log")) ? ReadFileBytes(Path("calls.log")) : ""; }
  std::string folder_;
  MenuHandle menu_ = NO_MENU;
};

// ---- the loader table ----------------------------------------------------------------

TEST_F(PluginTableTest, OnlyTheSecondReaderNameTakesSlotZero) {
  // The names krread and krread1 are absent, so this checks that slots are filled in the order
  // found and are not tied to the number in the name.
  CopyAs(TestPlugin("read_plain"), folder_, "krread2");
  Load();
  EXPECT_EQ(plugin_table.count[PLUGIN_READ], 1);
  EXPECT_EQ(plugin_table.dll_name[PLUGIN_READ][0], "krread2");
  EXPECT_STREQ(plugin_table.read_suffix[0], ".FAK");
  // The plug-in reports ".FAK", so this match also shows that case is ignored. The call sets
  // active_reader_plugin as a side effect, and a miss sets it back to -1.
  EXPECT_EQ(MatchReaderPlugin("part.fak"), 0);
  EXPECT_EQ(active_reader_plugin, 0);
  EXPECT_EQ(MatchReaderPlugin("part.nc"), -1);
  EXPECT_EQ(active_reader_plugin, -1);
}

TEST_F(PluginTableTest, FourSimulationsGiveThreeSlots) {
  // Four acceptable objects compete for three slots; the names are tried in order, so krsim3 is
  // the one left out.
  for (const char* n : {"krsim", "krsim1", "krsim2", "krsim3"}) CopyAs(TestPlugin("sim_plain"), folder_, n);
  Load();
  EXPECT_EQ(plugin_table.count[PLUGIN_SIM], 3);
  EXPECT_EQ(plugin_table.dll_name[PLUGIN_SIM][2], "krsim2");
}

TEST_F(PluginTableTest, AMissingMandatoryEntryLeavesTheSlotToTheNextName) {
  // krread opens but has no KRREADPATH. Its slot must be given up completely, or krread1 would
  // land in slot 1 behind an unusable entry.
  CopyAs(TestPlugin("read_no_mandatory"), folder_, "krread");
  CopyAs(TestPlugin("read_plain"), folder_, "krread1");
  Load();
  EXPECT_EQ(plugin_table.count[PLUGIN_READ], 1);
  EXPECT_EQ(plugin_table.dll_name[PLUGIN_READ][0], "krread1");
}

TEST_F(PluginTableTest, UnderscoreOnlyExportsAreUsedForEveryEntry) {
  CopyAs(TestPlugin("read_underscore"), folder_, "krread");
  LoadAndInit();
  ASSERT_EQ(plugin_table.count[PLUGIN_READ], 1);
  EXPECT_NE(plugin_table.read[0].path, nullptr);
  EXPECT_STREQ(plugin_table.read_description[0], "underscore reader");
  // Calling FREE shows that the optional entries are also found under their underscore names,
  // beyond the probe and the mandatory one.
  FreePlugins();
  EXPECT_NE(Calls().find("READ FREE"), std::string::npos);
}

TEST_F(PluginTableTest, WithoutTheProbeTheObjectIsNotUsed) {
  CopyAs(TestPlugin("read_no_probe"), folder_, "krread");
  Load();
  // KRREADSUFFIX is the entry this variant lacks. A count of 0 together with a null module shows
  // that nothing of the rejected object stays in the table.
  EXPECT_EQ(plugin_table.count[PLUGIN_READ], 0);
  EXPECT_EQ(plugin_table.module[PLUGIN_READ][0], nullptr);
}

TEST_F(PluginTableTest, InitZeroUnloadsClearsTheEntriesAndAddsNoItem) {
  CopyAs(TestPlugin("mod_init_zero"), folder_, "krmod");
  CopyAs(TestPlugin("sim_init_zero"), folder_, "krsim");
  LoadAndInit();
  EXPECT_EQ(plugin_table.count[PLUGIN_MOD], 1);  // the slot stays counted
  EXPECT_EQ(plugin_table.module[PLUGIN_MOD][0], nullptr);
  EXPECT_EQ(plugin_table.mod[0].mod_work, nullptr);
  // The free entry must be cleared along with the others, since its code went away when the object
  // was unloaded.
  EXPECT_EQ(plugin_table.mod[0].free, nullptr);
  EXPECT_EQ(plugin_table.sim[0].cut_work, nullptr);
  EXPECT_EQ(FindMenuItem(menu_, 32911, nullptr, nullptr), 0);
  EXPECT_EQ(FindMenuItem(menu_, 32941, nullptr, nullptr), 0);
  EXPECT_EQ(IsPluginCommandAvailable(32911), 0);
  // A cut sent to the emptied slot answers 0 instead of jumping through a stale entry.
  EXPECT_EQ(CallSimCutWork(0, 1, 1, grid_origin, grid_origin, grid_origin, 17, 100, nullptr), 0);
  FreePlugins();
  EXPECT_EQ(Calls().find("FREE"), std::string::npos);
}

// ---- menus ---------------------------------------------------------------------------

TEST_F(PluginTableTest, PluginItemsGoWhereTheMenusSay) {
  CopyAs(TestPlugin("sim_plain"), folder_, "krsim");
  CopyAs(TestPlugin("mod_plain"), folder_, "krmod");
  CopyAs(SamplePlugin("zuvudez"), folder_, "zuvudez");
  LoadAndInit();
  const MenuItem* sim = GetMenuItemAt(GetSubmenuAt(menu_, POPUP_MACHINING), 6);
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(sim->id, 32941);
  // The plug-in itself says just "Sim"; the host appends the key text.
  EXPECT_EQ(sim->text, "Sim or F8");
  // The item starts greyed because there is no workpiece yet; the modifier item below is released
  // by EnableWorkpieceMenus.
  EXPECT_EQ(sim->greyed, 1);
  const MenuItem* mod = GetMenuItemAt(GetSubmenuAt(menu_, POPUP_WORK), 13);
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(mod->id, 32911);
  EXPECT_EQ(mod->greyed, 1);
  EnableWorkpieceMenus(menu_);
  EXPECT_EQ(IsMenuItemGreyed(menu_, 32911), 0);
  const MenuItem* nccom = GetMenuItemAt(GetSubmenuAt(menu_, POPUP_DEFINITION_FILES), 0);
  ASSERT_NE(nccom, nullptr);
  EXPECT_EQ(nccom->id, 32931);
  EXPECT_EQ(nccom->text, "Disable zuvudez.dll(&N)");
  EXPECT_EQ(IsPluginCommandAvailable(32931), 1);
}

// ---- faulty answers ----------------------------------------------------------------------

TEST_F(PluginTableTest, TextsWithoutANulEndInsideTheirBuffers) {
  CopyAs(TestPlugin("garbage_read"), folder_, "krread");
  CopyAs(TestPlugin("garbage_sim"), folder_, "krsim");
  Load();
  // The 0 selects the Japanese texts, whose two-byte characters make cutting the menu text harder
  // than in English.
  InitPluginsAndMenus(NO_WINDOW, menu_, 0);
  // The fake fills each buffer to its last byte, so a length of size - 1 means the host put the
  // terminator in the last position.
  EXPECT_EQ(std::strlen(plugin_table.read_suffix[0]), size_t(KR_SUFFIX_BYTES - 1));
  EXPECT_EQ(std::strlen(plugin_table.read_description[0]), size_t(KR_TEXT_BYTES - 1));
  EXPECT_EQ(std::strlen(plugin_table.read_colour_text[0]), size_t(KR_COLOUR_TEXT_BYTES - 1));
  // The plug-in answered 0xFFFFFFFF; the host keeps the low 24 bits and clears the top byte.
  EXPECT_EQ(plugin_table.read_colour[0], 0x00FFFFFFu);
  // The Japanese key text goes on after the plug-in's own text, which is
  // cut on a whole character so that both fit the 50 bytes.
  const std::string text = plugin_table.sim_menu_text[0];
  const std::string tail = " or F8\x83\x4c\x81\x5b";  // " or F8キー"
  ASSERT_LE(text.size(), size_t(KR_TEXT_BYTES - 1));
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // The tail takes 10 bytes of the 49 usable ones. The 39 left hold at most 19 whole characters,
  // 38 bytes, so an odd length here would mean a character cut in half.
  const std::string own = text.substr(0, text.size() - tail.size());
  EXPECT_EQ(own.size() % 2, 0u);
  for (size_t k = 0; k < own.size(); k += 2) EXPECT_EQ(own.substr(k, 2), "\x82\xa0");
  // Starts at a value that is neither the plug-in's 0 nor the expected 1, so the result must
  // really have been written.
  uint32_t total = 99;
  EXPECT_EQ(MatchReaderPlugin("p.XXXXXXXXX"), 0);
  EXPECT_EQ(ReaderPluginTotalBlocks("p.XXXXXXXXX", &total), 1);
  EXPECT_EQ(total, 1u);  // a total of 0 is taken as 1
}

TEST_F(PluginTableTest, UnknownKindsPointsAndPlanesAreNcErrors) {
  CopyAs(TestPlugin("garbage_read"), folder_, "krread");
  LoadAndInit();
  // The interpreter works on globals, so definition, modal state and motion start from their
  // defaults, and the axis mapping is derived only after the definition is reset.
  controller_definition = ControllerDefinition();
  nc_modal = NcModalState();
  current_motion = CurrentMotion();
  DeriveAxisMapping();
  // The capacity must be set before the arrays are allocated; it is also what puts tool 4000 out
  // of range.
  tool_table_capacity = 20;
  ASSERT_EQ(AllocToolArrays(), 1);
  nc_program.nc_file_path = "p.XXXXXXXXX";
  ASSERT_EQ(MatchReaderPlugin(nc_program.nc_file_path), 0);
  // Routes the interpreter to the plug-in matched above instead of to its own program file
  // reading.
  nc_reader_plugin.selected = 1;
  ResetInterpreter();
  OpenProgramWithReaderPlugin();
  // Kind 5000 (tool 4000 of a table of 20), a NaN end point, plane 99.
  for (int k = 0; k < 3; ++k) {
    // Cleared before each block, so every pass proves its own error and not one left from the
    // block before.
    nc_program.nc_error_code = 0;
    ExecuteNextMotion();
    EXPECT_EQ(nc_program.nc_error_code, NC_ERROR_OTHER) << k;
    // The refused block must not leave its NaN behind, since later motions start from this point.
    for (int a = 0; a < 3; ++a) EXPECT_TRUE(std::isfinite(current_motion.block_end_point[a])) << k;
  }
  // Kind 5000 was refused as a whole, so no tool change may be left pending from it.
  EXPECT_EQ(nc_modal.next_tool_no, 0);
  CloseNcProgramFile();
  nc_reader_plugin = NcReaderPluginTable();
  FreeToolArrays();
}

// Adds what loads, saves and modifiers need: reset command state, a table of 20 tools and no grid.
// TearDown frees the model, grid and tools before the base class unloads the plug-ins.
class PluginLoadTest : public PluginTableTest {
 protected:
  void SetUp() override {
    PluginTableTest::SetUp();
    ResetFileCommandState();
    command_line = CommandLineState();
    command_line.batch_no_display = 1;
    settings.show_progress = 0;
    tool_table_capacity = 20;
    ASSERT_EQ(AllocToolArrays(), 1);
    FreeWorkGrid();
  }
  void TearDown() override {
    FreeBasicModelHeights();
    FreeWorkGrid();
    FreeToolArrays();
    ResetFileCommandState();
    command_line = CommandLineState();
    PluginTableTest::TearDown();
  }
  // Presetting the path makes the load command take it instead of opening the file dialog; the
  // same command id without a preset does show the dialog.
  int32_t LoadPreset(const std::string& path) {
    file_commands.work_file_path = path;
    file_commands.file_preset = 1;
    return LoadWorkpieceCommand(NO_WINDOW, 32784);
  }
};

struct BadLoaderCase {
  const char* variant;
  const char* message;
  // 0 where the GETWORKSIZE answer must already stop the load, 1 where the fault shows only after
  // LOADWORK has run.
  int loadwork_called;
};

// GoogleTest finds this by its name and prints the variant instead of the raw bytes of the struct.
void PrintTo(const BadLoaderCase& c, std::ostream* os) { *os << c.variant; }

class BadLoaderTest : public PluginLoadTest, public ::testing::WithParamInterface<BadLoaderCase> {};

TEST_P(BadLoaderTest, TheLoadFailsWithAMessageNamingThePlugin) {
  const BadLoaderCase& c = GetParam();
  CopyAs(TestPlugin(c.variant), folder_, "krload");
  LoadAndInit();
  // The fake loader never opens the file, so one byte is enough; the ending .BAD is what selects
  // the plug-in.
  WriteFileBytes(Path("w.BAD"), "x");
  EXPECT_EQ(LoadPreset(Path("w.BAD")), WORK_LOAD_FAILED);
  EXPECT_GE(CountBoxesContaining(c.message), 1) << last_work_load_error;
  // Checks both directions: the call must be missing when the size was refused and present when
  // the fault lies in LOADWORK itself.
  EXPECT_EQ(Calls().find("LOAD LOADWORK") != std::string::npos, c.loadwork_called != 0);
}

const BadLoaderCase kBadLoaders[] = {
    {"load_nan_box", "krload.so: GETWORKSIZE gave values that are not numbers", 0},
    {"load_overflow", "krload.so: GETWORKSIZE gave a grid of more nodes than a workpiece can have", 0},
    {"load_double_nx", "krload.so: LOADWORK moved the grid's counts or pitch past its buffers", 1},
};

// Test names may hold only letters, digits and underscores, which the variant names already
// satisfy.
INSTANTIATE_TEST_SUITE_P(Garbage, BadLoaderTest, ::testing::ValuesIn(kBadLoaders),
                         [](const ::testing::TestParamInfo<BadLoaderCase>& i) { return std::string(i.param.variant); });

TEST_F(PluginLoadTest, AModifierThatGrowsTheGridIsUndone) {
  CopyAs(TestPlugin("mod_grow"), folder_, "krmod");
  LoadAndInit();
  MakeGrid(3, 2, 1.0, {1, 2, 3, 4, 5, 6}, -5);
  const std::vector<float> before = Heights();
  int64_t result = -1;
  // The return value says that the command belonged to a plug-in, not that the change was
  // accepted; the refusal shows in the message and the cancelled flag.
  ASSERT_EQ(HandlePluginCommand(NO_WINDOW, 32911, 0, &result), 1);
  // The fake wrote -999 into the first node before it answered, so equality means the old heights
  // were put back.
  EXPECT_EQ(Heights(), before);
  EXPECT_EQ(grid_nx, 3);
  EXPECT_EQ(CountBoxesContaining("krmod.so: MODWORK"), 1);
  EXPECT_EQ(last_operation_cancelled, 1);
}

// Answers that cannot describe the grid it was given: more nodes than the
// buffers, a single row, a pitch that is no positive number.
struct BadModifierCase {
  const char* variant;
};
void PrintTo(const BadModifierCase& c, std::ostream* os) { *os << c.variant; }
class BadModifierTest : public PluginLoadTest, public ::testing::WithParamInterface<BadModifierCase> {};

// The variant mod_one_row turns 3 x 2 into 6 x 1, the same six nodes, so a test of buffer size
// alone would let it pass. The other variants break the count or the pitch.
TEST_P(BadModifierTest, TheAnswerIsUndoneWithAMessageNamingThePlugin) {
  CopyAs(TestPlugin(GetParam().variant), folder_, "krmod");
  LoadAndInit();
  MakeGrid(3, 2, 1.0, {1, 2, 3, 4, 5, 6}, -5);
  const std::vector<float> before = Heights();
  int64_t result = -1;
  ASSERT_EQ(HandlePluginCommand(NO_WINDOW, 32911, 0, &result), 1);
  // Proves the entry really ran; otherwise an unchanged grid would say nothing about undoing.
  EXPECT_NE(Calls().find("MOD MODWORK"), std::string::npos);
  EXPECT_EQ(Heights(), before);
  EXPECT_EQ(grid_nx, 3);
  EXPECT_EQ(grid_ny, 2);
  EXPECT_DOUBLE_EQ(grid_pitch, 1.0);
  EXPECT_EQ(CountBoxesContaining("krmod.so: MODWORK"), 1);
  EXPECT_EQ(last_operation_cancelled, 1);
}

INSTANTIATE_TEST_SUITE_P(Garbage, BadModifierTest,
                         ::testing::Values(BadModifierCase{"mod_grow"}, BadModifierCase{"mod_one_row"},
                                           BadModifierCase{"mod_nan_pitch"}, BadModifierCase{"mod_zero_pitch"}),
                         [](const ::testing::TestParamInfo<BadModifierCase>& i) { return std::string(i.param.variant); });

TEST_F(PluginLoadTest, AModifierAskingForTheBasicModelGetsNoneWhenNoneIsHeld) {
  CopyAs(TestPlugin("mod_basic"), folder_, "krmod");
  LoadAndInit();
  MakeGrid(3, 2, 1.0, {1, 2, 3, 4, 5, 6}, -5);
  // With neither model heights nor a path to load them from, the host has nothing to hand over.
  settings.basic_model_path.clear();
  int64_t result = -1;
  ASSERT_EQ(HandlePluginCommand(NO_WINDOW, 32911, 0, &result), 1);
  // Neither entry sees a null model: "Please select!" instead.
  EXPECT_EQ(Calls().find("MOD GETBASICMODEL"), std::string::npos);
  EXPECT_EQ(Calls().find("MOD MODWORK"), std::string::npos);
  ASSERT_EQ(message_box_log.size(), 1u);
  EXPECT_EQ(message_box_log[0].text, "Please select!");
  EXPECT_EQ(message_box_log[0].caption, "Basic Model");
  EXPECT_EQ(last_operation_cancelled, 1);
  // With a model held, both are called, the model first; the grid keeps its
  // shape, so the model stays.
  ASSERT_EQ(AllocBasicModelHeights(), 1);
  // A recognisable height, which the fake logs as "2.50", shows that the real model buffer was
  // passed.
  for (int64_t i = 0; i < grid_cells; ++i) basic_model_heights[i] = 2.5f;
  file_commands.difference_display = 1;
  ASSERT_EQ(HandlePluginCommand(NO_WINDOW, 32911, 0, &result), 1);
  // Searching for both lines as one text also fixes their order: the model has to arrive before
  // the modification starts.
  EXPECT_NE(Calls().find("MOD GETBASICMODEL 2.50\nMOD MODWORK\n"), std::string::npos) << Calls();
  EXPECT_NE(basic_model_heights, nullptr);
  EXPECT_EQ(file_commands.difference_display, 1);
}

TEST_F(PluginLoadTest, AModifierThatThinsTheGridDropsTheBasicModelAndRunsTheTail) {
  CopyAs(TestPlugin("mod_thin"), folder_, "krmod");
  LoadAndInit();
  MakeGrid(5, 2, 1.0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -5);
  ASSERT_EQ(AllocBasicModelHeights(), 1);
  // The path, the display mode and the batch flag all refer to the model, so each gets a non-empty
  // value here to make its clearing visible.
  settings.basic_model_path = Path("model.DMF");
  file_commands.difference_display = 2;
  command_line.batch_difference = 1;
  int64_t result = -1;
  ASSERT_EQ(HandlePluginCommand(NO_WINDOW, 32911, 0, &result), 1);
  EXPECT_EQ(grid_nx, 3);
  EXPECT_EQ(grid_cells, 6);
  EXPECT_EQ(grid_last_i, 2);
  EXPECT_DOUBLE_EQ(grid_pitch, 2.0);
  EXPECT_DOUBLE_EQ(work_pitch_input, 2.0);
  // The area of one node follows the new pitch: 2 x 2 = 4.
  EXPECT_DOUBLE_EQ(grid_node_area, 4.0);
  EXPECT_DOUBLE_EQ(stock_top_corner[0], 4.0);
  EXPECT_DOUBLE_EQ(stock_top_corner[2], 10.0);  // the highest kept height
  // Columns 0, 2 and 4 of each row remain: 1, 3, 5 from 1 to 5, and 6, 8, 10 from 6 to 10.
  EXPECT_EQ(Heights(), (std::vector<float>{1, 3, 5, 6, 8, 10}));
  EXPECT_EQ(work_state, WORK_SURFACE);
  EXPECT_EQ(basic_model_heights, nullptr);
  EXPECT_TRUE(settings.basic_model_path.empty());
  EXPECT_EQ(file_commands.difference_display, 0);
  EXPECT_EQ(command_line.batch_difference, 0);
}

TEST_F(PluginLoadTest, ANcComPenOfNinetyNineIsClampedAndTheNameEndsInside) {
  CopyAs(TestPlugin("garbage_nccom"), folder_, "zuvudez");
  LoadAndInit();
  nccom_enabled = 1;
  ApplyNcToolPluginToText("(T)\n");
  EXPECT_EQ(current_tool_no, 0);
  // Pens are numbered from 0 in the table, so 99 is brought down to 7, the last of the eight.
  EXPECT_EQ(tool_pen_table[0], 7);
  EXPECT_EQ(tool_shapes[0].name, std::string(KR_NAME_BYTES - 1, 'N'));
  // The accepted diameter from the first comment. The NaN and the negative one that follow must
  // leave it alone, although the plug-in reports success for both.
  const float d = tool_shapes[0].diameter;
  ApplyNcToolPluginToText("(NAN)\n");
  ApplyNcToolPluginToText("(NEG)\n");
  EXPECT_FLOAT_EQ(tool_shapes[0].diameter, d);
}

TEST_F(PluginLoadTest, ModifierNamesGiveTheirMenuIndexes) {
  // The gap in the names matters: krmod3 lands in the second slot, so a menu index follows the
  // slot and not the digit.
  CopyAs(TestPlugin("mod_plain"), folder_, "krmod1");
  CopyAs(TestPlugin("mod_plain"), folder_, "krmod3");
  LoadAndInit();
  ASSERT_NE(command_line_hooks.modifier_menu_index, nullptr);
  // 0 stands for "not loaded" and real indexes start at 1, so krmod1 in slot 0 gives 1. The name
  // is compared without regard to case, as the KRMOD3 line shows.
  EXPECT_EQ(command_line_hooks.modifier_menu_index("krmod"), 0);
  EXPECT_EQ(command_line_hooks.modifier_menu_index("krmod1"), 1);
  EXPECT_EQ(command_line_hooks.modifier_menu_index("KRMOD3"), 2);
  EXPECT_EQ(command_line_hooks.any_modifier_loaded(), 1);
  EXPECT_EQ(IsPluginCommandAvailable(32912), 1);
  EXPECT_EQ(IsPluginCommandAvailable(32913), 0);
  // Without a workpiece the command does nothing.
  int64_t result = -1;
  // Still reported as handled, so the command does not fall through to other handlers.
  EXPECT_EQ(HandlePluginCommand(NO_WINDOW, 32911, 0, &result), 1);
  EXPECT_EQ(work_state, WORK_NONE);
}

TEST_F(PluginLoadTest, TheNcComSwitchTurnsThePluginOffAndRereadsTheToolFile) {
  CopyAs(SamplePlugin("zuvudez"), folder_, "zuvudez");
  LoadAndInit();
  main_menu = menu_;
  definition_files.tool_file_path = SamplePath("SAMPLE.TTL");
  nccom_enabled = 1;
  ApplyNcToolPluginToText("(KRTOOL D7 L20)\n");
  // Confirms that the plug-in's tool 0 is current, so the later return to tool 1 is a real change.
  ASSERT_EQ(current_tool_no, 0);
  int64_t result = -1;
  ASSERT_EQ(HandlePluginCommand(NO_WINDOW, 32931, 0, &result), 1);
  EXPECT_EQ(nccom_enabled, 0);
  // The item's text reads "Disable", so a check mark means that the plug-in is off.
  EXPECT_EQ(IsMenuItemChecked(menu_, 32931), 1);
  EXPECT_EQ(current_tool_no, 1);  // the tool file's initial tool again
  // The same comment as before must now have no effect; the current tool stays the one from the
  // tool file.
  ApplyNcToolPluginToText("(KRTOOL D7 L20)\n");
  EXPECT_EQ(current_tool_no, 1);
  ASSERT_EQ(HandlePluginCommand(NO_WINDOW, 32931, 0, &result), 1);
  EXPECT_EQ(nccom_enabled, 1);
  EXPECT_EQ(IsMenuItemChecked(menu_, 32931), 0);
  // TearDown destroys menu_, so the global must not go on holding its handle.
  main_menu = NO_MENU;
  definition_files.tool_file_path.clear();
}

TEST_F(PluginLoadTest, ResettingTheEditorPluginUnloadsItAndRereadsTheOption) {
  CopyAs(SamplePlugin("kreditor"), folder_, "kreditor");
  Load();
  ASSERT_NE(editor_plugin_hooks.reset, nullptr);
  WriteFileBytes(Path("kiruta.ini"), "[ExecEditor]\nEXEC_OPTION=-n%2 %1\n");
  settings.file_name_buffer = Path("kiruta.ini");
  // Stands for an option the plug-in has altered; the reset must replace it with the value from
  // the settings file written above.
  settings.exec_option = "changed by the plug-in";
  editor_plugin_hooks.reset();
  EXPECT_EQ(plugin_table.editor_module, nullptr);
  EXPECT_EQ(editor_plugin_hooks.loaded, nullptr);
  EXPECT_EQ(editor_plugin_hooks.jump, nullptr);
  EXPECT_EQ(settings_editor_option_hook, nullptr);
  EXPECT_EQ(settings.exec_option, "-n%2 %1");
  settings.file_name_buffer.clear();
}

// ---- the samples -----------------------------------------------------------------------

std::vector<float> Ramp(int32_t nx, int32_t ny) {
  // All steps are multiples of 1/8, which a float holds exactly, so tests may compare whole grids
  // with ==. The term i * j % 3 breaks the plane: at i = 2, j = 1 the height is -0.5 - 0.5 + 0.25
  // = -0.75. Node (0, 0) is the highest, at 0.
  std::vector<float> h(size_t(nx) * ny);
  for (int32_t j = 0; j < ny; ++j)
    for (int32_t i = 0; i < nx; ++i) h[i + size_t(j) * nx] = -0.25f * i - 0.5f * j + (i * j % 3) * 0.125f;
  return h;
}

TEST_F(PluginLoadTest, XyzSaverAndLoaderGiveBackTheSameGrid) {
  CopyAs(SamplePlugin("krsave"), folder_, "krsave");
  CopyAs(SamplePlugin("krload"), folder_, "krload");
  LoadAndInit();
  // The six built-in save formats come first, so the first saver plug-in is number 7.
  EXPECT_EQ(SaverFormatOf("o.xyz"), 7);
  EXPECT_EQ(LoaderSlotOf("o.XYZ"), 0);
  const std::vector<float> ramp = Ramp(7, 5);
  MakeGrid(7, 5, 0.5, ramp, -4, 1, 10, 20);
  file_commands.save_path = Path("o.XYZ");
  ASSERT_EQ(SaveWorkpieceCommand(NO_WINDOW, 7), 1);
  // As a model of the same grid, then as a new workpiece.
  ASSERT_EQ(LoadModelFile(NO_WINDOW, Path("o.XYZ")), 1);
  EXPECT_EQ(std::vector<float>(basic_model_heights, basic_model_heights + grid_cells), ramp);
  // The model and the grid are both dropped, so the heights compared below can come only from the
  // file.
  FreeBasicModelHeights();
  FreeWorkGrid();
  ASSERT_EQ(LoadPreset(Path("o.XYZ")), WORK_LOAD_DONE) << last_work_load_error;
  EXPECT_EQ(grid_nx, 7);
  EXPECT_EQ(grid_ny, 5);
  EXPECT_DOUBLE_EQ(grid_pitch, 0.5);
  EXPECT_DOUBLE_EQ(grid_origin[0], 10);
  EXPECT_DOUBLE_EQ(grid_origin[2], -4);
  EXPECT_EQ(Heights(), ramp);
  EXPECT_EQ(work_state, WORK_SURFACE);
  EXPECT_DOUBLE_EQ(control_point[2], 0.0);  // the box top: the highest node
}

// The loaded plug-ins' entries follow the fixed ones in the file dialogs;
// a dialog load and save under those entries go through the plug-ins.
TEST_F(PluginLoadTest, DialogsListThePluginsAndLoadAndSaveThroughThem) {
  CopyAs(SamplePlugin("krsave"), folder_, "krsave");
  CopyAs(SamplePlugin("krload"), folder_, "krload");
  CopyAs(SamplePlugin("krread"), folder_, "krread");
  LoadAndInit();
  ResetFileDialogAnswers();
  const std::vector<float> ramp = Ramp(7, 5);
  MakeGrid(7, 5, 0.5, ramp, -4, 1, 10, 20);
  // The save dialog: six fixed entries, the saver seventh.
  ScriptFileDialog("Save Work", Path("dialog.xyz"), 7);
  ASSERT_EQ(SaveWorkpieceCommand(NO_WINDOW, 0), 1);
  // The filter text of the last dialog is split back into its entries to see what a user would
  // have been offered.
  const std::vector<FileFilterEntry> save = SplitFileFilter(file_dialog_log.back().request.filter);
  ASSERT_EQ(save.size(), 7u);
  EXPECT_EQ(save[6].description, plugin_table.save_description[0]);
  ASSERT_EQ(save[6].patterns.size(), 1u);
  // The case of the pattern is the plug-in's own choice, so only the letters are compared.
  EXPECT_TRUE(EqualsIgnoreCaseAscii(save[6].patterns[0], "*.xyz")) << save[6].patterns[0];
  ASSERT_TRUE(Exists(Path("dialog.xyz")));
  // The open dialog: three fixed entries, the loader fourth; the name's
  // ending decides the format.
  FreeWorkGrid();
  // Deliberately answers with the first filter entry and not the loader's, to show that the .xyz
  // ending wins over the chosen entry.
  ScriptFileDialog("DMF", Path("dialog.xyz"), 1);
  ASSERT_EQ(LoadWorkpieceCommand(NO_WINDOW, 32784), WORK_LOAD_DONE) << last_work_load_error;
  const std::vector<FileFilterEntry> open = SplitFileFilter(file_dialog_log.back().request.filter);
  ASSERT_EQ(open.size(), 4u);
  EXPECT_EQ(open[3].description, plugin_table.load_description[0]);
  EXPECT_EQ(file_commands.load_format, 6);
  EXPECT_EQ(Heights(), ramp);
  // The NC dialog lists the reader after "NC" and "All".
  ScriptFileDialogCancel("NC DATA FILE");
  std::string folder, pattern = "*.NC";
  EXPECT_EQ(ShowOpenNcDialog(NO_WINDOW, &folder, &pattern), 0);
  const std::vector<FileFilterEntry> nc = SplitFileFilter(file_dialog_log.back().request.filter);
  ASSERT_EQ(nc.size(), 3u);
  EXPECT_EQ(nc[2].description, plugin_table.read_description[0]);
  // Each scripted answer must have been used; one left over would mean that a dialog never opened.
  EXPECT_EQ(CountUnusedFileDialogScripts(), 0);
  ResetFileDialogAnswers();
}

TEST_F(PluginLoadTest, SampleSimulationCutsAFlatSlot) {
  CopyAs(SamplePlugin("krsim"), folder_, "krsim");
  LoadAndInit();
  // 21 x 11 nodes at 0.5 cover 10 x 5 mm, flat at height 0 over a floor at -10.
  MakeGrid(21, 11, 0.5, std::vector<float>(21 * 11, 0.0f), -10);
  tool_shapes[1] = ToolShape();
  tool_shapes[1].defined = 1;
  tool_shapes[1].type = TOOL_FLAT;
  tool_shapes[1].diameter = 2;
  tool_shapes[1].effective_length = 10;
  current_tool_no = 1;
  SelectTool(1, 1, 0.0);
  int32_t whole[3];
  CallSimPathType(0, whole);
  EXPECT_EQ(whole[0] + whole[1] + whole[2], 0);
  // The order follows a run: the simulation gets the grid, then the tool, then the cuts, and last
  // the end call.
  ASSERT_EQ(CallSimGetWork(0), 1);
  EXPECT_EQ(grid_nx, 21);  // the plug-in saw copies
  CallSimTool(0);
  // A straight slot along X at Y 2.5, 1 mm deep. With a diameter of 2 it reaches 1 mm to each
  // side, so Y 1.5 to 3.5.
  const double a[3] = {2, 2.5, -1}, b[3] = {8, 2.5, -1}, c[3] = {0, 0, 0};
  EXPECT_EQ(CallSimCutWork(0, 1, 1, a, b, c, 17, 300, nullptr), 1);
  CallSimEnd(0);
  // Heights are stored row by row: column 10 is X 5.0 and row 5 is Y 2.5, so the index is 10 + 5 *
  // 21 = 115.
  EXPECT_FLOAT_EQ(grid_heights[10 + 5 * 21], -1.0f);   // (5, 2.5) on the path
  EXPECT_FLOAT_EQ(grid_heights[10 + 2 * 21], 0.0f);    // (5, 1.0): 1.5 mm off, outside R 1
  EXPECT_FLOAT_EQ(grid_heights[10 + 4 * 21], -1.0f);   // (5, 2.0): 0.5 mm off
}

TEST_F(PluginLoadTest, SampleNcComMakesAToolCommentToolZero) {
  CopyAs(SamplePlugin("zuvudez"), folder_, "zuvudez");
  LoadAndInit();
  nccom_enabled = 1;
  ApplyNcToolPluginToText("N10 (KRTOOL D10 R5 L30 P2)\n");
  EXPECT_EQ(current_tool_no, 0);
  // A corner radius of 5 is half the diameter of 10, so the tool counts as a ball and not as a
  // flat tool with rounded corners.
  EXPECT_EQ(tool_shapes[0].type, TOOL_BALL);
  EXPECT_FLOAT_EQ(current_tool_profile.current_tool.corner_radius, 5);
  // The name is only the beginning of the comment; the length and pen words do not get into it.
  EXPECT_EQ(tool_shapes[0].name, "KRTOOL D10 R5");
  EXPECT_EQ(current_tool_profile.current_tool_pen, 2);
  // The switch of the definition-file menu turns it off.
  nccom_enabled = 0;
  ApplyNcToolPluginToText("N20 (KRTOOL D4 L10)\n");
  // The D4 comment was ignored while the switch was off, so the diameter of 10 from the first
  // comment remains.
  EXPECT_FLOAT_EQ(tool_shapes[0].diameter, 10);
  nccom_enabled = 1;
}

TEST_F(PluginLoadTest, SampleSyncReadsAndWritesItsOffsetFile) {
  CopyAs(SamplePlugin("krsync"), folder_, "krsync");
  LoadAndInit();
  controller_definition = ControllerDefinition();
  // Each line is a letter, a number and its values: D gives radius and wear, H gives length and
  // wear, W gives the X, Y and Z of a work offset.
  WriteFileBytes(Path("krsync.txt"), "D 3 5.5 0.25\nH 7 120 -0.5\nW 1 10 20 -30\n");
  int32_t enabled = 0;
  ASSERT_NE(definition_file_hooks.sync_get_name, nullptr);
  definition_file_hooks.sync_get_name("VMC", &enabled);
  // The flag starts at 0, so the 1 must have come from the plug-in by way of the hook.
  EXPECT_EQ(enabled, 1);
  ASSERT_EQ(CallSyncGet(), 1);
  EXPECT_FLOAT_EQ(controller_definition.tool_radius_offsets[3], 5.5f);
  EXPECT_FLOAT_EQ(controller_definition.tool_radius_wear[3], 0.25f);
  EXPECT_FLOAT_EQ(controller_definition.tool_length_wear[7], -0.5f);
  EXPECT_DOUBLE_EQ(controller_definition.work_offsets[1][2], -30);
  // Changing a register the file did not contain shows that the write-back takes the controller's
  // present state and does not copy the old lines.
  controller_definition.tool_length_offsets[9] = 42;
  ASSERT_EQ(CallSyncPut(), 1);
  // The expected line holds register 9, its length 42 and a wear of 0.
  EXPECT_NE(ReadFileBytes(Path("krsync.txt")).find("H 9 42 0"), std::string::npos);
}

TEST_F(PluginLoadTest, SampleEditorRecordsTheCallsOfTheSettingsAndARun) {
  CopyAs(SamplePlugin("kreditor"), folder_, "kreditor");
  setenv("KREDITOR_LOG", Path("editor.log").c_str(), 1);
  Load();
  ASSERT_NE(settings_editor_program_hook, nullptr);
  std::string program = "notepad";
  settings_editor_program_hook(&program);
  // The hook gets a pointer and could replace the program; this sample only logs the name and
  // leaves it as it was.
  EXPECT_EQ(program, "notepad");
  ASSERT_NE(editor_plugin_hooks.loaded, nullptr);
  int32_t follow = 0;
  editor_plugin_hooks.find_window("prog.nc", &follow);
  EXPECT_EQ(follow, 1);
  JumpEditorToLine(EDITOR_PLUGIN, 12, 0);
  CloseEditor(EDITOR_PLUGIN);
  const std::string log = ReadFileBytes(Path("editor.log"));
  EXPECT_NE(log.find("EXECPROGRAM notepad"), std::string::npos);
  EXPECT_NE(log.find("FINDWINDOW prog.nc"), std::string::npos);
  // The progress-counter form takes precedence over the line form.
  EXPECT_NE(log.find("JUMP2 - 0"), std::string::npos);
  EXPECT_EQ(log.find("JUMP - 12"), std::string::npos);
  EXPECT_NE(log.find("EXIT - 99"), std::string::npos);
  unsetenv("KREDITOR_LOG");
}

// The sample editor following a run: found at the opening, moved to the top
// at line 1, stepped per block with the progress counter, jumped to the line
// at each start and resume, asked to close at the end under "CLOSE END".
TEST_F(PluginLoadTest, SampleEditorFollowsARunBlockByBlock) {
  CopyAs(SamplePlugin("kreditor"), folder_, "kreditor");
  setenv("KREDITOR_LOG", Path("editor.log").c_str(), 1);
  Load();
  ASSERT_NE(editor_plugin_hooks.loaded, nullptr);
  // A block, a flat tool and a short program.
  grid_pitch = 0.5;
  // The counts fit the box set below: 100 steps of 0.5 make 50 in X, and 60 steps make 30 in Y.
  grid_nx = 101;
  grid_ny = 61;
  grid_origin[0] = grid_origin[1] = 0.0;
  grid_origin[2] = -20.0;
  stock_top_corner[0] = 50.0;
  stock_top_corner[1] = 30.0;
  stock_top_corner[2] = 0.0;
  ASSERT_EQ(AllocWorkGrid(1), 1);
  // Allocation needs the counts and the pitch, the derived values follow from them, and only then
  // are the heights set to the block's top.
  RefreshGridDerivedValues();
  ResetBlockHeights();
  grid_allocated = 1;
  move_pitch = 0.5;
  ToolShape& t = tool_shapes[1];
  t.defined = 1;
  t.type = TOOL_FLAT;
  t.diameter = 6.0f;
  t.effective_length = 40.0f;
  tool_length_records[1].kind = LENGTH_NONE;
  tool_length_records[1].values[0] = 60.0f;
  current_tool_no = 1;
  ASSERT_EQ(SelectTool(1, 1, 0), 1);
  SelectTool(1, 0, grid_pitch);
  WriteFileBytes(Path("run.nc"), "%\nO0001\nG90 G00 X10. Y10. Z5.\nG01 Z-1. F500\nX20.\nG00 Z5.\nM30\n%\n");
  nc_program.nc_file_path = Path("run.nc");
  // A program that exits at once stands in for the editor; the plug-in is what answers that the
  // editor window was found.
  settings.exec_program = "/bin/true";
  settings.editor_kind = EDITOR_PLUGIN;
  OpenNcInEditor(NO_WINDOW);
  ASSERT_EQ(editor_found, 1);
  const WindowId window = CreatePlatformWindow(WINDOW_MAIN, MainWindowProcedure, NO_WINDOW);
  // Stopping after every block gives the loop below something to resume, and with it a jump to
  // check for each resume.
  stop_mode = STOP_SINGLE_BLOCK;
  SendWindowMessage(window, MSG_COMMAND, CMD_RUN_CUT, 0);
  int resumes = 0;
  // The limit of 20 ends the test with a failure instead of a hang if the run never finishes.
  while (run_in_progress && resumes < 20) {
    ++resumes;
    ResumeRunByUser(window);
    PlatformMessage msg;
    // Takes everything out of the queue but passes on commands alone, since those are what carry
    // the run forward here.
    while (PeekNextMessage(&msg, 1))
      if (msg.kind == MSG_COMMAND) DispatchWindowMessage(msg);
  }
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_GT(resumes, 2);
  settings.editor_close_at_end = 1;
  main_window_hooks.close_editor(settings.editor_kind);
  const std::string log = ReadFileBytes(Path("editor.log"));
  // rfind with position 0 can match only at the start, so this requires the search for the window
  // to be the very first call logged.
  EXPECT_EQ(log.rfind("FINDWINDOW " + Path("run.nc") + " 0", 0), 0u) << log;
  EXPECT_NE(log.find("TOP - "), std::string::npos) << log;
  EXPECT_GE(CountOf(log, "DOWN2 - "), 4u) << log;
  // Every resume has to log a jump; the one from the start of the run may come on top, hence "at
  // least".
  EXPECT_GE(CountOf(log, "JUMP2 - "), static_cast<size_t>(resumes)) << log;
  EXPECT_EQ(log.find("JUMP - "), std::string::npos) << log;  // the line forms are not used
  EXPECT_EQ(log.find("DOWN - "), std::string::npos) << log;
  EXPECT_NE(log.find("EXIT - 99"), std::string::npos) << log;
  stop_mode = STOP_NONE;
  DestroyPlatformWindow(window);
  unsetenv("KREDITOR_LOG");
}

// ---- the real program ------------------------------------------------------------------

struct ProgramRun {
  // Stays -1 until a process has run, so an unset result cannot pass for the success status 0.
  int status = -1;
  std::string err;
};

// Runs `program` with an argument vector and no display, from `cwd`, with
// extra environment entries.
ProgramRun RunCopy(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& extra_env = {}) {
  ProgramRun run;
  run.status = RunProgramWithoutDisplay(program, args, cwd, extra_env, &run.err);
  return run;
}

// Runs the real executable from a copy in its own folder, because it looks for plug-ins beside
// itself. The workpiece helpers use the grid code of the test process to write inputs and read
// results.
class PluginProgramTest : public PluginLoadTest {
 protected:
  // A copy of the program in its own folder, with the named plug-ins.
  std::string CopyProgram(const std::vector<std::pair<std::string, std::string>>& plugins) {
    fs::copy_file(std::string(KIRUTA_BIN_DIR) + "/kiruta", folder_ + "/kiruta", fs::copy_options::overwrite_existing);
    for (const auto& [from, name] : plugins) CopyAs(from, folder_, name);
    return folder_ + "/kiruta";
  }
  // Takes 9 x 6 = 54 heights at pitch 1 over a floor of -8. The grid is freed afterwards, so later
  // results cannot come from memory.
  void WriteWorkpiece(const std::string& path, const std::vector<float>& heights) {
    MakeGrid(9, 6, 1.0, heights, -8, 1, 0, 0);
    ASSERT_EQ(WriteDmfFile(ToOsPath(path)), 1);
    FreeWorkGrid();
  }
  // Replaces the test's global grid, so grid_nx and the like describe the file read last. A failed
  // load is reported and gives an empty vector.
  std::vector<float> ReadWorkpiece(const std::string& path) {
    FreeWorkGrid();
    EXPECT_EQ(LoadPreset(path), WORK_LOAD_DONE) << path << ": " << last_work_load_error;
    return grid_heights ? Heights() : std::vector<float>();
  }
};

TEST_F(PluginProgramTest, ABareNameNeverOpensFromTheCurrentFolderOrTheLibraryPath) {
  const std::string program = CopyProgram({});
  const std::string work = Path("work");
  const std::string libs = Path("libs");
  // Two decoys under the loader's own name: one in the folder the program is started from, one on
  // the library search path.
  CopyAs(TestPlugin("read_marker"), work, "krread");
  CopyAs(TestPlugin("read_marker"), libs, "krread");
  const std::string marker = Path("marker");
  ProgramRun run = RunCopy(program, {"-D(4,2,4,0,0,-6)", "-O", "out.DMF"}, work,
                       {"KIRUTA_MARKER=" + marker, "LD_LIBRARY_PATH=" + libs});
  EXPECT_EQ(run.status, 0) << run.err;
  // The marker is written as soon as an object is loaded, so its absence shows that neither decoy
  // was even opened.
  EXPECT_FALSE(Exists(marker));
  // Beside the program it does open.
  CopyAs(TestPlugin("read_marker"), folder_, "krread");
  // The same job with the object in the right place must leave the marker, which proves that the
  // check above could have failed.
  run = RunCopy(program, {"-D(4,2,4,0,0,-6)", "-O", "out.DMF"}, work, {"KIRUTA_MARKER=" + marker});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Exists(marker));
}

TEST_F(PluginProgramTest, SaverAndLoaderRoundTripThroughTheProgram) {
  const std::string program =
      CopyProgram({{SamplePlugin("krsave"), "krsave"}, {SamplePlugin("krload"), "krload"}});
  const std::vector<float> ramp = Ramp(9, 6);
  WriteWorkpiece(Path("w.dmf"), ramp);
  // Converts DMF to XYZ through the saver; the next run brings it back through the loader, so the
  // final grid has passed through both plug-ins.
  ProgramRun run = RunCopy(program, {"-D", "w.dmf", "-O", "o.XYZ"}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(Exists(Path("o.XYZ")));
  run = RunCopy(program, {"o.XYZ", "-O", "b.DMF"}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadWorkpiece(Path("b.DMF")), ramp);
  // Swung about Z, the plug-in's model turns as the same DMF does.
  run = RunCopy(program, {"-DZ(0,0,90)", "o.XYZ", "-O", "s.DMF"}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunCopy(program, {"-DZ(0,0,90)", "w.dmf", "-O", "t.DMF"}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<float> swung = ReadWorkpiece(Path("t.DMF"));
  // Saved now because the next read overwrites grid_nx. A quarter turn swaps the sides, so 9 x 6
  // becomes 6 x 9.
  const int32_t nx = grid_nx;
  EXPECT_EQ(nx, 6);
  EXPECT_EQ(ReadWorkpiece(Path("s.DMF")), swung);
  EXPECT_EQ(grid_nx, nx);
}

TEST_F(PluginProgramTest, TheModifierBesideTheProgramChangesTheSavedGrid) {
  const std::string program = CopyProgram({{SamplePlugin("krmod"), "krmod"}});
  std::vector<float> heights = Ramp(9, 6);
  heights[0] = -7.5f;  // lowered below the floor of -8 by the sample: kept at -8
  WriteWorkpiece(Path("w.dmf"), heights);
  ProgramRun run = RunCopy(program, {"-D", "w.dmf", "-XKrmod", "-O", "m.dmf"}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<float> expected = heights;
  // The sample takes 1 off each height, but nothing may go below the floor: -7.5 would become -8.5
  // and ends at -8.
  for (float& h : expected) h = std::max(h - 1.0f, -8.0f);
  EXPECT_EQ(ReadWorkpiece(Path("m.dmf")), expected);
  // Without the plug-in the option is ignored: the job is a conversion.
  fs::remove(folder_ + "/krmod.so");
  run = RunCopy(program, {"-D", "w.dmf", "-XKrmod", "-O", "m.dmf"}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadWorkpiece(Path("m.dmf")), heights);
}

TEST_F(PluginProgramTest, APathFileCutsAsItsGCodeTwin) {
  const std::string program = CopyProgram({{SamplePlugin("krread"), "krread"}});
  // The G02 starts at (40, 20), so I10 J0 puts its centre at (50, 20), the point that the CW line
  // of the path file names directly.
  WriteFileBytes(Path("slot.nc"),
                 "%\nO0001\nG90 G17 G40 G49 G80\nG00 Z200.\nT1 M06\nG54 G00 X10. Y10. S3000 M03\nG43 H1 Z20.\n"
                 "G00 Z2.\nG01 Z-2. F300\nX40. Y20.\nG02 X60. Y20. I10. J0.\nG00 Z50.\nM30\n%\n");
  // The path file brings its own tool (slot 0, no gauge length): its
  // coordinates are the tool tip's, as the G-code's are after G43.
  WriteFileBytes(Path("slot.KPT"),
                 "TOOL 10 5 40\nR 0 0 200\nR 10 10 200\nR 10 10 20\nR 10 10 2\nL 10 10 -2 300\nL 40 20 -2 300\nCW 60 20 -2 50 20 -2 300\n"
                 "R 60 20 50\n");
  const std::vector<std::string> common = {"-C", SamplePath("FANUC_1000.CTL"), "-M", SamplePath("VMC_3AXIS.MTL"),
                                           "-T", SamplePath("SAMPLE.TTL"), "-D(100,60,0,0,0,-20)"};
  // Both jobs share the machine, tool and stock options and differ only in the program and output
  // names, so any difference in the grids comes from the reader.
  std::vector<std::string> a = common, b = common;
  a.insert(a.end(), {"slot.nc", "-X6", "-O", "a.DMF"});
  b.insert(b.end(), {"slot.KPT", "-X6", "-O", "b.DMF"});
  ProgramRun run = RunCopy(program, a, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunCopy(program, b, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<float> twin = ReadWorkpiece(Path("a.DMF"));
  const std::vector<float> path = ReadWorkpiece(Path("b.DMF"));
  ASSERT_EQ(twin.size(), path.size());
  ASSERT_FALSE(twin.empty());
  int cut = 0, differ = 0;
  for (size_t k = 0; k < twin.size(); ++k) {
    // Counting the cut nodes guards against an empty success: two untouched blocks would also be
    // equal.
    if (twin[k] < -1.0f) ++cut;
    // Allows a thousandth of a millimetre, since the two programs reach the same path through
    // different calculations.
    if (std::fabs(twin[k] - path[k]) > 1e-3f) ++differ;
  }
  EXPECT_GT(cut, 100);
  EXPECT_EQ(differ, 0);
}

}  // namespace
