// The main window's keys: the key table on a recording window (what each key
// posts, starts or sets under its conditions), the view keys on the real
// window (presets, steps, reset, zoom), backup and undo (also refused during
// a run), the difference keys and their messages, and the second copy's
// argument vector.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/file_commands.h"
#include "app/key_input.h"
#include "app/mouse_input.h"
#include "app/mouse_tools.h"
#include "app/settings.h"
#include "common/types_run.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "display/view_camera.h"
#include "display/status_line.h"
#include "main_window_fixture.h"
#include "platform/process.h"
#include "workpiece/models.h"
#include "workpiece/offset.h"

namespace {

// Command numbers in the order they were dispatched, filled by RecordingWindow and emptied before
// each PressOn. It is shared by the whole test program, so SetUp clears it as well.
std::vector<int32_t> posted;

// Stands in for the main window procedure: it keeps the low word of a command message and carries
// nothing out, so a table test can see what a key posts without starting a run or opening a
// dialog. Other message kinds are dropped.
int64_t RecordingWindow(WindowId, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_COMMAND) posted.push_back(static_cast<int32_t>(LowWord(wparam)));
  return 0;
}

// The hooks take plain functions, so each stub reads a global that a test sets. Changing
// plugin_count or drag_on alters the answer at the next key without installing the hook again.
int32_t plugin_count = 0;
int32_t PluginCount() { return plugin_count; }
int drag_on = 0;
int DragOn() { return drag_on; }
std::vector<int32_t> control_calls;
void ControlKey(WindowId, int32_t down) { control_calls.push_back(down); }

class KeyInputTest : public MainWindowFixture {
 protected:
  // The base fixture is set up first, then the records and conditions are brought to a known
  // state. The hook structure is reset before the stubs go in; the other way round the reset would
  // wipe them.
  void SetUp() override {
    MainWindowFixture::SetUp();
    english_texts = 1;
    posted.clear();
    control_calls.clear();
    started_programs.clear();
    plugin_count = 0;
    drag_on = 0;
    key_input_hooks = KeyInputHooks{};
    key_input_hooks.drag_in_progress = DragOn;
    key_input_hooks.control_key = ControlKey;
    nc_selection_hooks.simulation_plugin_count = PluginCount;
    tool_mouse = ToolMouseState{};
    mouse_input = MouseInteraction{};
    ctrl_key_down = 0;
  }
  // Hooks, drag state and run flags are cleared before the base fixture tears the window down, so
  // that code runs with no stub installed and no run or busy grid reported.
  void TearDown() override {
    key_input_hooks = KeyInputHooks{};
    tool_mouse = ToolMouseState{};
    mouse_input = MouseInteraction{};
    run_in_progress = 0;
    run_mode = 0;
    grid_busy = 0;
    ctrl_key_down = 0;
    MainWindowFixture::TearDown();
  }
  // Posted commands of one key on a recording window.
  std::vector<int32_t> PressOn(WindowId w, int32_t vk) {
    posted.clear();
    // The handler is called directly with the given window, so the key message itself never
    // reaches RecordingWindow. Commands it posts wait in the queue until the loop below dispatches
    // them; without that loop the result would be empty.
    HandleMainWindowKey(w, MSG_KEY_DOWN, static_cast<uint64_t>(vk), 1);
    PlatformMessage m;
    while (PeekNextMessage(&m)) DispatchWindowMessage(m);
    return posted;
  }
  // Unlike PressOn, this goes through the real main window's procedure and has no dispatch loop of
  // its own. A test whose key posts a command must pump the queue afterwards, as the paused-run
  // test does.
  void Press(int32_t vk) {
    SendWindowMessage(main_window, MSG_KEY_DOWN, static_cast<uint64_t>(vk), 1);
  }
  // A real window with the sample block shown.
  void StartWithBlock() {
    // The window has to exist before ShowLoadedWorkpiece is given main_window, and the block and
    // its work state must be set before they are shown.
    StartWindow();
    DefineSampleBlock();
    work_state = WORK_BLOCK;
    ShowLoadedWorkpiece(main_window);
  }
};

// Number row and numeric pad fold into the same character, as do the two plus and the two minus
// keys, so later code can compare one character. Function keys and Escape have none and give 0.
TEST_F(KeyInputTest, KeyCharacters) {
  EXPECT_EQ(KeyCharacter('Q'), 'Q');
  EXPECT_EQ(KeyCharacter('7'), '7');
  EXPECT_EQ(KeyCharacter(KEY_NUMPAD0 + 7), '7');
  EXPECT_EQ(KeyCharacter(KEY_ADD), '+');
  EXPECT_EQ(KeyCharacter(KEY_OEM_PLUS), '+');
  EXPECT_EQ(KeyCharacter(KEY_SUBTRACT), '-');
  EXPECT_EQ(KeyCharacter(KEY_OEM_MINUS), '-');
  EXPECT_EQ(KeyCharacter(KEY_OEM_3), '@');
  EXPECT_EQ(KeyCharacter(KEY_F1 + 7), 0u);
  EXPECT_EQ(KeyCharacter(KEY_ESCAPE), 0u);
}

// One row of the key table: the key, the conditions under which it is pressed, and the commands
// expected. Rows are filled by position, so a new condition must be added to every row at the same
// place.
struct KeyCase {
  const char* name;
  int32_t vk;
  // Conditions.
  int nc = 1, plugins = 0, mesh = 0, colour_mode = 0, run = 0, wait_file = 0;
  // The N key depends on this: with 3 it posts its command, with 1 it posts nothing.
  float dots = 3.0f;
  // An empty list is a real expectation: the key must post nothing under these conditions.
  std::vector<int32_t> commands;
};

// Plugin slots count from 0. With one plugin F8 posts 32941 for slot 0 while F9 posts nothing; F9
// needs a count of 2 to post 32942, and a program as well. For Y, mesh mode wins over either
// colour mode.
TEST_F(KeyInputTest, KeyTableOnARecordingWindow) {
  const WindowId w = CreatePlatformWindow(WINDOW_MAIN, RecordingWindow, NO_WINDOW);
  const std::vector<KeyCase> cases = {
      {"F5", KEY_F1 + 4, 1, 0, 0, 0, 0, 0, 3, {32776}},
      {"F5NoProgram", KEY_F1 + 4, 0, 0, 0, 0, 0, 0, 3, {}},
      {"F6", KEY_F1 + 5, 1, 0, 0, 0, 0, 0, 3, {32777}},
      {"F7", KEY_F1 + 6, 1, 0, 0, 0, 0, 0, 3, {32882}},
      {"F8Slot0", KEY_F1 + 7, 1, 1, 0, 0, 0, 0, 3, {32941}},
      {"F8EmptySlotFallsThrough", KEY_F1 + 7, 1, 0, 0, 0, 0, 0, 3, {}},
      {"F9NeedsSlot1", KEY_F1 + 8, 1, 1, 0, 0, 0, 0, 3, {}},
      {"F9Slot1", KEY_F1 + 8, 1, 2, 0, 0, 0, 0, 3, {32942}},
      {"F9NoProgram", KEY_F1 + 8, 0, 2, 0, 0, 0, 0, 3, {}},
      {"E", 'E', 1, 0, 0, 0, 0, 0, 3, {32813}},
      {"YToolColours", 'Y', 1, 0, 0, 1, 0, 0, 3, {32843}},
      {"YDirectionColours", 'Y', 1, 0, 0, 0, 0, 0, 3, {32844}},
      {"YMeshOn", 'Y', 1, 0, 1, 0, 0, 0, 3, {}},
      {"NDotsAboveOne", 'N', 1, 0, 0, 0, 0, 0, 3, {32879}},
      {"NDotsOne", 'N', 1, 0, 0, 0, 0, 0, 1, {}},
      {"H", 'H', 1, 0, 0, 0, 0, 0, 3, {32872}},
      {"GPausedCutRun", 'G', 1, 0, 0, 0, 1, 0, 3, {32774}},
      {"GNoRun", 'G', 1, 0, 0, 0, 0, 0, 3, {}},
      {"GWaitFile", 'G', 1, 0, 0, 0, 1, 1, 3, {}},
      {"Unknown", 'Q', 1, 0, 0, 0, 0, 0, 3, {}},
  };
  // Every condition is written for every row, so no row depends on the one before it and rows can
  // be added or moved freely.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is not created here: a path that is not empty is enough for the program keys to
    // post.
    nc_program.nc_file_path = c.nc ? Path("pocket.nc") : "";
    plugin_count = c.plugins;
    settings.mesh_mode = c.mesh;
    settings.colour_mode = c.colour_mode;
    settings.optimize_dots = c.dots;
    run_in_progress = c.run;
    // A paused cut run is the pair of run_in_progress and run_mode 1. Both are set together, and G
    // posts its command only in that state and with no wait file awaited.
    run_mode = c.run ? 1 : 0;
    awaited_wait_file = c.wait_file ? "WAIT" : "";
    EXPECT_EQ(PressOn(w, c.vk), c.commands);
  }
  // The run flags and the wait file are globals that the handlers read, so they are cleared before
  // the window is destroyed.
  run_in_progress = 0;
  run_mode = 0;
  awaited_wait_file.clear();
  DestroyPlatformWindow(w);
}

TEST_F(KeyInputTest, ZoomRectangleAndDragsSwallowKeys) {
  const WindowId w = CreatePlatformWindow(WINDOW_MAIN, RecordingWindow, NO_WINDOW);
  nc_program.nc_file_path = Path("pocket.nc");
  work_state = WORK_NONE;
  EXPECT_EQ(PressOn(w, 'Z'), std::vector<int32_t>{});
  EXPECT_EQ(mouse_input.zoom_rect_mode, 0);  // needs a workpiece
  work_state = WORK_BLOCK;
  PressOn(w, 'Z');
  EXPECT_EQ(mouse_input.zoom_rect_mode, 1);
  // Armed: every key is ignored, Ctrl too.
  EXPECT_EQ(PressOn(w, 'E'), std::vector<int32_t>{});
  // Ctrl is swallowed too while the rectangle is armed, so the mode has to be cleared by hand
  // below before the drag part can begin.
  PressOn(w, KEY_CONTROL);
  EXPECT_EQ(ctrl_key_down, 0);
  mouse_input.zoom_rect_mode = 0;
  // A drag: only Ctrl acts.
  drag_on = 1;
  EXPECT_EQ(PressOn(w, 'E'), std::vector<int32_t>{});
  EXPECT_EQ(PressOn(w, KEY_F1 + 4), std::vector<int32_t>{});
  PressOn(w, KEY_CONTROL);
  EXPECT_EQ(ctrl_key_down, 1);
  // PressOn sends only key-down messages, so the release is passed to the handler directly.
  HandleMainWindowKey(w, MSG_KEY_UP, KEY_CONTROL, 1);
  EXPECT_EQ(ctrl_key_down, 0);
  // The list has been growing since SetUp, so exactly one 1 and one 0 also proves that the Ctrl
  // press during the armed rectangle never reached the hook.
  EXPECT_EQ(control_calls, (std::vector<int32_t>{1, 0}));
  // In the light mode Ctrl's down does nothing.
  mouse_mode = 14;
  PressOn(w, KEY_CONTROL);
  EXPECT_EQ(ctrl_key_down, 0);
  mouse_mode = 11;
  drag_on = 0;
  work_state = WORK_NONE;
  DestroyPlatformWindow(w);
}

TEST_F(KeyInputTest, FunctionKeysOpenHelpAndDefinitionFiles) {
  const WindowId w = CreatePlatformWindow(WINDOW_MAIN, RecordingWindow, NO_WINDOW);
  settings.help_file_path = "HELP/index.htm";
  settings.tool_file_path = "t.ttl";
  settings.controller_file_path = "c.ctl";
  settings.machine_file_path = "m.mtl";
  // The position in this list decides which editor is used: tool, controller, machine, settings
  // file, then form template. The names are distinct so that the expected list below shows which
  // entry was taken.
  settings.definition_editors = {"ttl-ed", "ctl-ed", "mtl-ed", "ini-ed", "def-ed", ""};
  settings.current_dir = Path("") + "/";
  settings.program_dir = "/nowhere/";
  settings.file_name_buffer = "/x/kiruta.ini";
  PressOn(w, KEY_F1);
  ASSERT_EQ(headless_record.opened_files.size(), 1u);
  EXPECT_EQ(headless_record.opened_files[0], "HELP/index.htm");
  PressOn(w, KEY_F1 + 1);
  // With an arbor file in use it opens first, in the tool file's editor.
  definition_files.default_atl_path = "a.atl";
  // The path alone is not the whole condition: the arbor file counts as in use through its state.
  // Path and state are both put back after the press so that the later keys see the plain case.
  definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR] = DEF_WATCHED;
  PressOn(w, KEY_F1 + 1);
  definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR] = DEF_NOT_WATCHED;
  definition_files.default_atl_path.clear();
  PressOn(w, KEY_F1 + 2);
  PressOn(w, KEY_F1 + 3);
  // Ctrl held in the foreground: the settings file (after the note) and
  // the form template, from the program folder when not in the current one.
  SetForegroundWindow(w);
  // This is the platform's key state, separate from the program's own ctrl_key_down flag, which
  // other tests set directly. The function and picture keys are driven through this one.
  SetKeyState(KEY_CONTROL, 1);
  // Ctrl+F1 shows a note before the settings file opens. The answer is scripted ahead, and the
  // check for unused answers at the end proves that the note did appear.
  ScriptMessageAnswer(1, "reboot", "INI");
  PressOn(w, KEY_F1);
  // The template does not exist in the current folder yet, so this press falls back to
  // program_dir. Once the file is written, the same key takes the current folder's copy.
  PressOn(w, KEY_F1 + 1);
  WriteFileBytes(Path("verify_form.def"), "x");
  PressOn(w, KEY_F1 + 1);
  SetKeyState(KEY_CONTROL, 0);
  const std::vector<std::vector<std::string>> expected = {
      {"ttl-ed", "t.ttl"},
      {"ttl-ed", "a.atl"},
      {"ttl-ed", "t.ttl"},
      {"ctl-ed", "c.ctl"},
      {"mtl-ed", "m.mtl"},
      {"ini-ed", "/x/kiruta.ini"},
      {"def-ed", "/nowhere/verify_form.def"},
      {"def-ed", Path("") + "/verify_form.def"},
  };
  EXPECT_EQ(started_programs, expected);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  DestroyPlatformWindow(w);
}

TEST_F(KeyInputTest, SecondCopyIsSpawnedWithItsOptionsWithoutAShell) {
  const WindowId w = CreatePlatformWindow(WINDOW_MAIN, RecordingWindow, NO_WINDOW);
  // The quotes hold the blank inside one argument and are then removed: the option splits into -C,
  // my dir/a.ctl and b.nc.
  settings.exec_self_option = "-C \"my dir/a.ctl\" b.nc";
  // Without a program path the copy is this very executable (not started
  // here: it would run the tests again).
  settings_program_path = "";
  EXPECT_EQ(SecondCopyArguments(), (std::vector<std::string>{"/proc/self/exe", "-C", "my dir/a.ctl", "b.nc"}));
  settings_program_path = Path("no-such-kiruta");
  // The X key goes through the same argument building. The program named here does not exist, yet
  // the attempt is recorded, so nothing real is started.
  PressOn(w, 'X');
  ASSERT_EQ(started_programs.size(), 1u);
  EXPECT_EQ(started_programs[0], (std::vector<std::string>{Path("no-such-kiruta"), "-C", "my dir/a.ctl", "b.nc"}));
  // Shell characters stay plain arguments.
  settings_program_path = "/opt/kiruta/bin/kiruta";
  // Only blanks separate the arguments here. The semicolon and the $( ) pass through unchanged, so
  // a;rm is one word and no second command arises.
  settings.exec_self_option = "a;rm -rf x $(y)";
  EXPECT_EQ(SecondCopyArguments(), (std::vector<std::string>{"/opt/kiruta/bin/kiruta", "a;rm", "-rf", "x", "$(y)"}));
  settings_program_path = "";
  DestroyPlatformWindow(w);
}

// Elevation steps: U from 90 and D from 0, one press at a time.
TEST_F(KeyInputTest, ElevationStepsAndPresets) {
  StartWithBlock();
  view_state.view_angle_b = 90;
  std::vector<int> seen;
  for (int k = 0; k < 11; ++k) {
    Press('U');
    seen.push_back(static_cast<int>(view_state.view_angle_b));
  }
  // The step is 5 at the ends and 10 between them: 90, 85, 75 and so on down to 5, then 0. The
  // eleventh press stays at 0, which shows the limit; D mirrors this up to 90.
  EXPECT_EQ(seen, (std::vector<int>{85, 75, 65, 55, 45, 35, 25, 15, 5, 0, 0}));
  seen.clear();
  for (int k = 0; k < 11; ++k) {
    Press('D');
    seen.push_back(static_cast<int>(view_state.view_angle_b));
  }
  EXPECT_EQ(seen, (std::vector<int>{5, 15, 25, 35, 45, 55, 65, 75, 85, 90, 90}));
  // The angles reach the projection.
  EXPECT_DOUBLE_EQ(view_state.view_angles[1], 90.0);

  // Presets and relative turns.
  struct Preset {
    int32_t vk;
    double a, b;
  };
  view_state.view_angle_b = 45;
  // Rows build on each other, so their order matters. From 315, key 5 turns back 15 to 300, key 6
  // turns forward to 315, and key 7 turns half a circle to 135. The last row turns 15 back from 0
  // and wraps to 345, leaving the elevation at 0.
  for (const Preset& p : {Preset{'1', 225, 45}, Preset{'2', 135, 45}, Preset{'3', 45, 45}, Preset{'4', 315, 45},
                          Preset{'5', 300, 45}, Preset{'6', 315, 45}, Preset{'7', 135, 45},
                          Preset{KEY_NUMPAD0 + 8, 0, 90}, Preset{'9', 270, 90}, Preset{'0', 0, 0},
                          Preset{'5', 345, 0}}) {
    SCOPED_TRACE(p.vk);
    Press(p.vk);
    EXPECT_DOUBLE_EQ(view_state.view_angle_a, p.a);
    EXPECT_DOUBLE_EQ(view_state.view_angle_b, p.b);
    EXPECT_DOUBLE_EQ(view_state.view_angles[0], p.a);
  }
}

TEST_F(KeyInputTest, SamePresetDoesNothingUnlessCtrl) {
  StartWithBlock();
  Press('2');
  const double zoom = view_state.zoom;
  view_state.zoom = zoom * 3;  // a zoom only a fit would undo
  Press('2');
  EXPECT_DOUBLE_EQ(view_state.zoom, zoom * 3);
  ctrl_key_down = 1;
  Press('2');  // with Ctrl the view is fitted again
  // The tolerance scales with the zoom, since the fit is computed afresh and need not give the
  // same last bits.
  EXPECT_NEAR(view_state.zoom, zoom, zoom * 1e-9);
  ctrl_key_down = 0;
}

TEST_F(KeyInputTest, ResetRestoresHomeAnglesAndFits) {
  StartWithBlock();
  const double fitted = view_state.zoom;
  settings.home_view_angles[0] = 30;
  settings.home_view_angles[1] = 60;
  // Key 9 turns to 270 and 90, away from the home angles, so the reset has something to restore.
  Press('9');
  view_state.zoom = fitted * 7;
  Press('R');
  EXPECT_DOUBLE_EQ(view_state.view_angle_a, 30);
  EXPECT_DOUBLE_EQ(view_state.view_angle_b, 60);
  EXPECT_DOUBLE_EQ(view_state.view_angles[0], 30);
  // The fit at the home angles need not equal the fit at the starting angles, so the test asks
  // only that the sevenfold zoom is gone.
  EXPECT_LT(view_state.zoom, fitted * 7);
}

TEST_F(KeyInputTest, ZoomInAboutTheNodeUnderTheCursor) {
  StartWithBlock();
  settings.expand_rate = 2.0;
  const ScreenRect a = view_state.draw_area_rect;
  // The centre of the area lies on the block: that node becomes the centre.
  view_state.cursor_point = ScreenPoint{(a.left + a.right) / 2, (a.top + a.bottom) / 2};
  int i = -1, j = 0;
  // The expected centre is worked out from i and j, so the test cannot go on if the point misses
  // the block.
  ASSERT_EQ(FindGridCellAtScreenPoint(view_state.cursor_point.x, view_state.cursor_point.y, &i, &j), 1);
  const double zoom = view_state.zoom;
  partial_projection = 0;
  Press('W');
  EXPECT_DOUBLE_EQ(view_state.zoom, zoom * 2);
  EXPECT_NEAR(view_state.rotation_centre[0], i * grid_pitch, 1e-9);
  EXPECT_NEAR(view_state.rotation_centre[1], j * grid_pitch, 1e-9);
  Press('S');
  // S divides by the same expand_rate that W multiplied by, so the pair returns to the starting
  // zoom.
  EXPECT_DOUBLE_EQ(view_state.zoom, zoom);
}

TEST_F(KeyInputTest, PartialProjectionOnlyInsideTheZoomMargins) {
  view_state.draw_area_rect = ScreenRect{140, 15, 940, 615};
  view_state.draw_area_width = 800;
  view_state.draw_area_height = 600;
  settings.expand_rate = 2.0;  // margins 200 and 150
  struct P {
    int32_t x, y, inside;
  };
  // The limits themselves are outside. Across, 140 + 200 = 340 and 940 - 200 = 740 fail while 341
  // and 739 pass; down, 15 + 150 = 165 and 615 - 150 = 465 fail while 166 and 464 pass.
  for (const P& p : {P{540, 315, 1}, P{341, 315, 1}, P{340, 315, 0}, P{739, 315, 1}, P{740, 315, 0},
                     P{540, 166, 1}, P{540, 165, 0}, P{540, 464, 1}, P{540, 465, 0}}) {
    EXPECT_EQ(CursorInsideZoomMargins(ScreenPoint{p.x, p.y}), p.inside) << p.x << "," << p.y;
  }
}

TEST_F(KeyInputTest, BackupEditUndoRestoresTheGrid) {
  StartWithBlock();
  ASSERT_TRUE(keep_undo_layer);
  Press('B');
  const std::vector<float> before(grid_heights, grid_heights + grid_cells);
  const std::vector<uint8_t> attrs(grid_attributes, grid_attributes + grid_cells);
  grid_heights[5] -= 3.0f;
  // Flipping bits with XOR changes the attribute whatever its value was, so the comparison after
  // the undo cannot pass by chance.
  grid_attributes[7] ^= 0x11;
  Press('C');
  EXPECT_EQ(std::vector<float>(grid_heights, grid_heights + grid_cells), before);
  EXPECT_EQ(std::vector<uint8_t>(grid_attributes, grid_attributes + grid_cells), attrs);
}

TEST_F(KeyInputTest, UndoOfACropRestoresTheSize) {
  StartWithBlock();
  Press('B');
  const int32_t nx = grid_nx, ny = grid_ny;
  const std::vector<float> before(grid_heights, grid_heights + grid_cells);
  // A size change as a crop makes it: fewer nodes, a moved origin.
  grid_nx = 100, grid_ny = 60;
  grid_origin[0] = 10;
  RefreshGridDerivedValues();
  // The last indices and the cell count are set by hand to agree with the smaller size. The undo
  // must bring back size, origin and count along with the heights, or the comparison below would
  // cover the wrong cells.
  grid_last_i = grid_nx - 1, grid_last_j = grid_ny - 1, grid_cells = grid_nx * grid_ny;
  Press('C');
  EXPECT_EQ(grid_nx, nx);
  EXPECT_EQ(grid_ny, ny);
  EXPECT_EQ(grid_cells, nx * ny);
  EXPECT_DOUBLE_EQ(grid_origin[0], 0.0);
  EXPECT_EQ(std::vector<float>(grid_heights, grid_heights + grid_cells), before);
}

TEST_F(KeyInputTest, UndoIsRefusedDuringARunOrABusyGrid) {
  StartWithBlock();
  Press('B');
  grid_heights[5] -= 3.0f;
  const std::vector<float> edited(grid_heights, grid_heights + grid_cells);
  // An undo that is carried out leaves grid_heights pointing at a different array, as the last
  // check shows. Comparing the pointer as well as the values therefore proves that a refused undo
  // exchanged nothing, and that a run keeps the array it is working on.
  float* const layer = grid_heights;
  run_in_progress = 1;  // paused or pumped: the kernels hold the layer
  Press('C');
  EXPECT_EQ(grid_heights, layer);
  EXPECT_EQ(std::vector<float>(grid_heights, grid_heights + grid_cells), edited);
  run_in_progress = 0;
  grid_busy = 1;
  Press('C');
  EXPECT_EQ(grid_heights, layer);
  grid_busy = 0;
  Press('C');
  EXPECT_NE(grid_heights, layer);
}

// A real paused run: C is refused and the NC search reads the program
// beside it, and the run's result is that of a run nobody touched.
TEST_F(KeyInputTest, UndoDuringAPausedRunKeepsTheRun) {
  // One whole session from window start to release, returning the final heights. It runs twice in
  // this test, so it must leave nothing behind that the second call would inherit.
  auto cut = [this](bool press_undo) {
    StartWithBlock();
    Press('B');
    WriteFileBytes(Path("slot.nc"), "%\nG00 X30. Y30. Z5.\nG01 Z-2. F500.\nX60.\nY40.\nG00 Z5.\nM30\n");
    nc_program.nc_file_path = Path("slot.nc");
    // Single-block stop makes the run pause again and again, which gives the loop below its
    // chances to press C in the middle of the program.
    stop_mode = STOP_SINGLE_BLOCK;
    SendWindowMessage(main_window, MSG_COMMAND, 32774, 0);
    int pauses = 0;
    PlatformMessage m;
    while (run_in_progress && pauses < 50) {
      ++pauses;
      if (press_undo) {
        Press('C');
        status_found_line = 3;
        SearchNcLineOfPick(main_window);
        EXPECT_EQ(status_kind, STATUS_FOUND);
        EXPECT_EQ(status_block_text, "G01 Z-2. F500.");
      }
      Press('G');
      // G posts a command that resumes the run, so the queue has to be pumped. The limits on
      // messages and pauses turn a run that never ends into a failed check instead of a hang.
      for (int n = 0; n < 100000 && PeekNextMessage(&m); ++n) DispatchWindowMessage(m);
    }
    EXPECT_EQ(run_in_progress, 0);
    // Guards against a run that went straight through, in which case C would hardly have been
    // tried at all.
    EXPECT_GT(pauses, 2);
    // The heights are copied out before the window and the startup resources are released.
    std::vector<float> out(grid_heights, grid_heights + grid_cells);
    stop_mode = STOP_NONE;
    DestroyPlatformWindow(main_window);
    ReleaseStartupResources();
    return out;
  };
  const std::vector<float> plain = cut(false);
  const std::vector<float> pressed = cut(true);
  ASSERT_EQ(plain.size(), pressed.size());
  EXPECT_EQ(plain, pressed);
  int lowered = 0;
  // Two runs that both cut nothing would also compare equal. Counting nodes below -1 shows that
  // the move to Z-2 did lower the block.
  for (float h : plain) lowered += h < -1.0f;
  EXPECT_GT(lowered, 0);  // the slot was cut
}

TEST_F(KeyInputTest, ToolDisplayAndPerspectiveToggle) {
  StartWithBlock();
  const int32_t tool = settings.tool_display;
  Press('T');
  EXPECT_EQ(settings.tool_display, tool ? 0 : 1);
  Press('T');
  EXPECT_EQ(settings.tool_display, tool);
  const int32_t p = view_state.perspective;
  Press(KEY_OEM_3);
  EXPECT_EQ(view_state.perspective, p ? 0 : 1);
  // I swaps the control point with the stop position.
  settings.tool_display = 1;
  stop_position[0] = 1, stop_position[1] = 2, stop_position[2] = 3;
  // Copied before the key is pressed, because the swap overwrites control_point.
  const double cp[3] = {control_point[0], control_point[1], control_point[2]};
  Press('I');
  EXPECT_DOUBLE_EQ(control_point[2], 3);
  EXPECT_DOUBLE_EQ(stop_position[2], cp[2]);
}

TEST_F(KeyInputTest, PictureKeys) {
  StartWithBlock();
  SetForegroundWindow(main_window);
  SetKeyState(KEY_CONTROL, 1);
  Press('C');  // the view to the clipboard, not the undo
  EXPECT_GT(headless_record.clipboard_width, 0);
  EXPECT_GT(headless_record.clipboard_height, 0);
  Press('P');  // the view to "tmp.png", opened
  // Ctrl is released before P is pressed again, since the same key would otherwise write the
  // picture file a second time instead of repainting.
  SetKeyState(KEY_CONTROL, 0);
  ASSERT_FALSE(headless_record.opened_files.empty());
  EXPECT_NE(headless_record.opened_files.back().find("tmp.png"), std::string::npos);
  // P alone: one detailed repaint, the display step as it was after it.
  const int32_t step = view_state.display_step;
  const int64_t presents = headless_record.presents;
  Press('P');
  EXPECT_GT(headless_record.presents, presents);
  EXPECT_EQ(view_state.display_step, step);
}

// The difference keys, with the block itself as the basic model.
class DifferenceKeyTest : public KeyInputTest {
 protected:
  void SetUp() override {
    KeyInputTest::SetUp();
    StartWithBlock();
  }
  // The model is a copy of the current heights, so position, size and pitch all agree with the
  // block. It needs the block in place first, for grid_cells. The file named by the path is not
  // written; the keys work from the heights held in memory.
  void HoldModel() {
    ASSERT_EQ(AllocBasicModelHeights(), 1);
    for (int32_t k = 0; k < grid_cells; ++k) basic_model_heights[k] = grid_heights[k];
    settings.basic_model_path = Path("model.dmf");
  }
};

TEST_F(DifferenceKeyTest, AlwaysModeStepsTheStateTable) {
  HoldModel();
  settings.difference_always = 1;
  // A reference, so each row can force its starting state by assigning to d.
  int32_t& d = file_commands.difference_display;
  struct Step {
    uint32_t key;
    int32_t from, to;
  };
  // L, + and - own the states 1, 2 and 3. A key pressed in its own state goes back to 0; in any
  // other state it switches to its own. So + from 3 gives 2, and + again gives 0.
  for (const Step& s : {Step{'L', 0, 1}, Step{'L', 1, 0}, Step{'+', 0, 2}, Step{'-', 2, 3}, Step{'+', 3, 2},
                        Step{'+', 2, 0}, Step{'-', 0, 3}, Step{'-', 3, 0}, Step{'L', 2, 1}, Step{'L', 3, 1},
                        Step{'-', 1, 3}, Step{'+', 1, 2}}) {
    d = s.from;
    HandleDifferenceKey(main_window, s.key);
    EXPECT_EQ(d, s.to) << static_cast<char>(s.key) << " from " << s.from;
    EXPECT_EQ(difference_status, 0);
  }
  // Through the window's keys: L twice shows and hides, + then - switches.
  d = 0;
  Press('L');
  EXPECT_EQ(d, 1);
  Press('L');
  EXPECT_EQ(d, 0);
  Press(KEY_ADD);
  EXPECT_EQ(d, 2);
  Press(KEY_OEM_MINUS);
  EXPECT_EQ(d, 3);
}

TEST_F(DifferenceKeyTest, TemporaryModeDrawsOnceAndSetsTheSide) {
  HoldModel();
  settings.difference_always = 0;
  int32_t& d = file_commands.difference_display;
  Press('L');
  EXPECT_EQ(d, 1);
  Press(KEY_ADD);
  EXPECT_EQ(d, 2);
  Press(KEY_SUBTRACT);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(difference_status, 0);
}

TEST_F(DifferenceKeyTest, WithoutAModelNothingOrTheLoadersMessage) {
  settings.basic_model_path.clear();
  // With no model named, the key ends silently: the display stays off and no message box appears.
  Press('L');
  EXPECT_EQ(file_commands.difference_display, 0);
  EXPECT_TRUE(message_box_log.empty());
  // A named file that is missing: the loader says so and the key ends.
  settings.basic_model_path = Path("missing.dmf");
  // The message must be scripted before the key is pressed. The check for unused answers then
  // proves that the loader reported the missing file.
  ScriptMessageAnswer(1, "missing.dmf");
  Press('L');
  EXPECT_EQ(file_commands.difference_display, 0);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
}

TEST_F(DifferenceKeyTest, StatusTextsInBothLanguages) {
  const char* en[4] = {"File is not found.", "Positions differ.", "Sizes differ.", "Work Pitches differ."};
  const char* ja[4] = {"ファイルが存在しません", "位置が異なります", "サイズが異なります", "精度が異なります"};
  for (int s = 1; s <= 4; ++s) {
    english_texts = 1;
    // Status 0 means no difficulty and has an empty text, so the statuses 1 to 4 map to table
    // entries 0 to 3.
    EXPECT_EQ(DifferenceStatusText(s), en[s - 1]);
    english_texts = 0;
    EXPECT_EQ(DifferenceStatusText(s), ja[s - 1]);
  }
  EXPECT_EQ(DifferenceStatusText(0), "");
  english_texts = 1;
}

}  // namespace
