// The tool magazine window: the pockets around the changer, the profile
// outlines of the sample tools, the parameter rows and the title, the
// current tool kept across a paint, the carousel driven by clicks, arrows,
// the wheel and the buttons on the virtual clock, the close box, the repaint
// modes of the runs, and golden pictures of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/menus.h"
#include "app/run_control.h"
#include "app/tool_magazine_window.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/interference_log.h"
#include "cutting/tool_profile.h"
#include "cutting/tool_type_name.h"
#include "display/tool_magazine.h"
#include "golden_png.h"
#include "nc/definition_watcher.h"
#include "nc/tool_file.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dialog_host.h"
#include "platform/menu_model.h"
#include "platform/message_core.h"
#include "resources/dialog_templates.h"
#include "test_support.h"

namespace {

// Drives the magazine window through its public entry points and compares what comes out: globals,
// rows and titles, or pixels read back from magazine_surface. The fixture starts a test from reset
// globals with the sample tool file read; a test then picks the current tool, opens the window,
// queues input and pumps the message loop. Nearly all state is global, so order matters: tools are
// read first, then selected, then the window is opened, and changes made later show after a
// repaint. Times are those of a virtual clock that moves when the pump moves it, which makes
// carousel timing exact.
constexpr uint32_t kBlack = PixelRgb(0, 0, 0);
constexpr uint32_t kGrey = PixelRgb(128, 128, 128);
constexpr uint32_t kRed = PixelRgb(255, 0, 0);

class ToolMagazineTest : public TempDirTest {
 protected:
  // The hook tables and command handlers are emptied before InstallToolMagazineHooks; the other
  // way round, whatever it installs there would be wiped again. The tool file is read last, once
  // the table capacity is set and arrays left from an earlier test are freed.
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageCore();
    ResetHeadlessRecord();
    UseVirtualClock(0);
    InstallBackend(nullptr);
    settings = Settings();
    settings.sound_on = 0;
    command_line = CommandLineState();
    english_texts = 1;
    ui_font_height = 13;
    ResetMenuTexts();
    RegisterDialogTemplates();
    run_hooks = RunHooks();
    ClearCommandHandlers();
    InstallToolMagazineHooks();
    main_menu = CreateMenuModel();
    BuildMainMenu(main_menu);
    move_pitch = 0.5;
    grid_pitch = 0.5;
    // The pen colours of the settings' defaults (the shift marks).
    const uint32_t pens[8][3] = {{127, 127, 255}, {0, 255, 0},   {255, 255, 0}, {192, 192, 192},
                                 {191, 191, 0},   {191, 0, 191}, {0, 191, 191}, {255, 0, 127}};
    // Packs red into the low byte, green into bits 8 to 15 and blue into bits 16 to 23: the first
    // pen {127, 127, 255} becomes 0xFF7F7F.
    for (int i = 0; i < 8; ++i) display_colours.pen_colours[i] = pens[i][0] | pens[i][1] << 8 | pens[i][2] << 16;
    run_in_progress = 0;
    cut_radius_range = CutRadiusRange();
    tool_table_capacity = DEFAULT_TOOL_TABLE_CAPACITY;
    FreeToolArrays();
    for (const char* f : {"SAMPLE.TTL", "SAMPLE_HOLDER.ATL"}) std::filesystem::copy_file(SamplePath(f), Path(f));
    ReadTools(Path("SAMPLE.TTL"));
  }
  // The window goes first, while its hooks, the menu and the message core still exist. The rest
  // puts back the globals the tests change, so a zoom mode, a plug-in flag or a small table cannot
  // leak into the next test.
  void TearDown() override {
    DestroyToolMagazineWindow();
    tool_magazine_hooks = ToolMagazineHooks();
    tool_magazine_window_hooks = ToolMagazineWindowHooks();
    definition_file_hooks = DefinitionFileHooks();
    interference_magazine_repaint_hook = nullptr;
    run_hooks = RunHooks();
    ClearCommandHandlers();
    DestroyMenuModel(main_menu);
    main_menu = NO_MENU;
    current_tool_profile.plugin_tool_active = 0;
    tool_table_capacity = DEFAULT_TOOL_TABLE_CAPACITY;
    FreeToolArrays();
    ResetMessageCore();
    UseSteadyClock();
    english_texts = 0;
    ui_font_height = 0;
    profile_zoom_mode = 0;
    magazine_paint_mode = 0;
    TempDirTest::TearDown();
  }
  // The path travels through a global because ReadToolTable takes no argument. A read also resets
  // profile_zoom_mode to 0, so tests that need a zoom mode set it after reading.
  void ReadTools(const std::string& path) {
    definition_files.tool_file_path = path;
    ReadToolTable();
  }
  // Uses one fixed name in the test's own directory, so a second call replaces the first table.
  // Titles composed after this call name this file.
  void WriteTools(const std::string& text) {
    WriteFileBytes(Path("t.ttl"), text);
    ReadTools(Path("t.ttl"));
  }
  // 20 flat tools of growing diameter.
  void TwentyTools() {
    std::string t = "INITIAL TOOL = 1\n";
    // Tool n gets diameter 2 + n, so a diameter identifies a tool: 5 is tool 3 and 9 is tool 7.
    for (int n = 1; n <= 20; ++n) t += FormatC("MAGAZINE %d FLAT %d, 30\nLENGTH 50\n", n, 2 + n);
    WriteTools(t);
  }
  // Sets the current tool but leaves initial_tool_no, the tool at the changer, alone; tests that
  // need a certain tool there assign it themselves. The contact mark test repeats these two
  // selections in the same order to get back to this state.
  void MakeCurrent(int32_t n) {
    current_tool_no = n;
    SelectTool(n, 1, 0.0);
    SelectTool(n, 0, grid_pitch);
  }
  // Returns the global rather than a result of the create call, so a refused creation shows as
  // NO_WINDOW.
  WindowId Open() {
    settings.show_tool_magazine = 1;
    CreateToolMagazineWindow(NO_WINDOW);
    return tool_magazine_window;
  }
  // Dispatches queued messages, jumping the virtual clock to due timers,
  // until nothing is queued and no timer is armed before `until_ms`.
  void Pump(int64_t until_ms = -1) {
    // The first peek looks without removing and the second one removes. With an empty queue the
    // clock jumps to the next due timer, and the following peek finds that timer's message. A
    // timer due exactly at until_ms still runs; a later one stops the loop with the clock at
    // until_ms. With no timer armed the clock stays where it is. The count bounds the loop should
    // a timer keep rearming.
    PlatformMessage msg;
    for (int n = 0; n < 100000; ++n) {
      if (!PeekNextMessage(&msg, 0)) {
        int64_t due = 0;
        if (!NextTimerDue(&due)) return;
        if (until_ms >= 0 && due > until_ms) {
          SetVirtualClock(until_ms);
          return;
        }
        if (due > GetClockMs()) SetVirtualClock(due);
        continue;
      }
      PeekNextMessage(&msg, 1);
      DispatchWindowMessage(msg);
    }
  }
  // Queues the message and does not deliver it; that takes a Pump. The default wparam says the
  // left button is down, so button-up messages and plain moves must pass 0.
  void Post(uint32_t kind, int32_t x, int32_t y, uint64_t wparam = BUTTON_LEFT) {
    PostInputMessage(tool_magazine_window, kind, wparam, PackPoint(x, y));
  }
  // Press and release are both queued before the pump, so they arrive at the same clock time. The
  // pump has no time limit and returns once no timer is armed, so a carousel turn started by the
  // click has ended by then.
  void ClickAt(int32_t x, int32_t y) {
    Post(MSG_LBUTTON_DOWN, x, y);
    Post(MSG_LBUTTON_UP, x, y, 0);
    Pump();
  }
  void ClickRect(const RasterRect& r) { ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  // Sends the button number straight to the window, so no test depends on where the buttons lie.
  void Press(int32_t button) {
    PostInputMessage(tool_magazine_window, DLG_INPUT_CLICK, static_cast<uint64_t>(button), 0);
    Pump();
  }
  // Right and bottom edges are excluded, as in Area. A count equal to Area therefore means that
  // the whole rectangle has this colour.
  static int CountColour(const RasterRect& r, uint32_t colour) {
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) n += GetSurfacePixel(magazine_surface, x, y) == colour;
    return n;
  }
  static int Area(const RasterRect& r) { return (r.right - r.left) * (r.bottom - r.top); }
};

// Each carousel step repaints the magazine in mode 2: the tool at the
// changer at every such paint, with the clock.
std::vector<std::pair<int64_t, int32_t>> turns;
// Takes the clock and the changer tool at the moment of the paint. The list is shared by tests,
// which clear it before the action they measure.
void RecordTurn(int32_t mode) {
  if (mode == 2) turns.emplace_back(GetClockMs(), initial_tool_no);
}

// ---- pockets ------------------------------------------------------------------------

TEST_F(ToolMagazineTest, PocketsTurnWithTheToolAtTheChanger) {
  TwentyTools();
  // Pocket 5 is the changer and pocket k shows the tool k - 5 places on, wrapping at 20: with tool
  // 1 there, pocket 0 is 1 - 5 = -4, which wraps to 16, and pocket 10 is 6.
  initial_tool_no = 1;
  const int32_t expected[MAGAZINE_POCKET_COUNT] = {16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 6};
  for (int32_t k = 0; k < MAGAZINE_POCKET_COUNT; ++k) EXPECT_EQ(PocketToolNumber(k), expected[k]) << "pocket " << k;

  // Tool 3 is current (pocket 7): grey with its number, "Used", no profile.
  // Tool 1 at the changer says "Ready" under its profile.
  MakeCurrent(3);
  tool_shapes[18].defined = 0;  // pocket 2 holds no tool: only its number
  ASSERT_NE(Open(), NO_WINDOW);
  const RasterRect& used = magazine_pocket_rects[7];
  // Three quarters, not the whole area, because the number and the "Used" text cover part of the
  // grey.
  EXPECT_GT(CountColour(used, kGrey), Area(used) * 3 / 4);
  EXPECT_GT(CountColour(used, kRed), 0);
  EXPECT_EQ(CountColour(used, PixelRgb(255, 255, 255)), 0) << "no outline in the current tool's pocket";
  const RasterRect& empty = magazine_pocket_rects[2];
  // Two checks together place the number: something in the pocket is not black, yet the part above
  // the bottom strip of POCKET_NUMBER_BOX_HEIGHT is black throughout, so the number must lie in
  // that strip.
  const int non_black = Area(empty) - CountColour(empty, kBlack);
  EXPECT_GT(non_black, 0);
  EXPECT_EQ(CountColour(RasterRect{empty.left, empty.top, empty.right, empty.bottom - POCKET_NUMBER_BOX_HEIGHT},
                        kBlack),
            Area(empty) - (empty.right - empty.left) * POCKET_NUMBER_BOX_HEIGHT)
      << "an undefined pocket shows its number only";
  EXPECT_GT(CountColour(magazine_pocket_rects[5], PixelRgb(255, 255, 255)), 0);
  EXPECT_GT(CountColour(magazine_pocket_rects[5], kRed), 0);

  // A plug-in tool in slot 0: every pocket grey, "TMP" in pocket 5 only.
  tool_shapes[0] = tool_shapes[4];
  // The window is already open, so the changed globals show only after the explicit repaint below.
  current_tool_profile.plugin_tool_active = 1;
  current_tool_no = 0;
  RepaintToolMagazine(0);
  for (int32_t k = 0; k < MAGAZINE_POCKET_COUNT; ++k) {
    const RasterRect& p = magazine_pocket_rects[static_cast<size_t>(k)];
    // The changer track touches the left edge of pocket 4.
    const RasterRect inner{p.left + 1, p.top, p.right, p.bottom};
    // Grey and red must add up to the full area, which rules out black background and white
    // outlines. Red is the text, so the next check ties it to pocket 5.
    EXPECT_EQ(CountColour(inner, kGrey) + CountColour(inner, kRed), Area(inner)) << "pocket " << k;
    EXPECT_EQ(CountColour(p, kRed) > 0, k == 5) << "pocket " << k;
  }
}

TEST_F(ToolMagazineTest, SmallToolTablePaintsNumbersPastItAsEmptyPockets) {
  // "MAX MAGAZINE" 8: the table has slots 0 to 8.
  FreeToolArrays();
  // Must be set before the table is read; the assertion after the read checks that the read kept
  // this capacity.
  tool_table_capacity = 8;
  WriteTools("INITIAL TOOL = 2\nMAGAZINE 1 BALL 6, 20\nMAGAZINE 2 FLAT 8, 20\nMAGAZINE 8 FLAT 4, 20\n");
  ASSERT_EQ(tool_table_capacity, 8);
  // Pocket numbers and turning wrap at different limits. With tool 2 at the changer, pocket 0 is 2
  // - 5 = -3, and adding 11 gives 8; pockets 1 to 3 then show 9 to 11, which lie beyond the last
  // slot. A paint that looked these numbers up in the table would read past its end.
  EXPECT_EQ(highest_tool_no, 11);
  EXPECT_EQ(CarouselWrapTool(), 8);
  MakeCurrent(2);
  ASSERT_NE(Open(), NO_WINDOW);
  // Pockets 0..10 show 8, 9, 10, 11, 1, 2 (changer), 3 ... 7: 9 to 11 are no slots.
  EXPECT_EQ(PocketToolNumber(1), 9);
  EXPECT_EQ(PocketToolNumber(3), 11);
  for (int32_t k : {1, 2, 3}) {
    const RasterRect& p = magazine_pocket_rects[static_cast<size_t>(k)];
    EXPECT_EQ(CountColour(RasterRect{p.left, p.top, p.right, p.bottom - POCKET_NUMBER_BOX_HEIGHT}, kBlack),
              (p.right - p.left) * (p.bottom - p.top - POCKET_NUMBER_BOX_HEIGHT));
  }
  // The carousel wraps inside the table: back from 1 to 8, forward from 8 to 1.
  initial_tool_no = 1;
  TurnCarousel(-1);
  EXPECT_EQ(initial_tool_no, 8);
  TurnCarousel(+1);
  EXPECT_EQ(initial_tool_no, 1);
}

// ---- outlines -------------------------------------------------------------------------

std::string OutlineText(const std::vector<std::vector<RasterPoint>>& strokes) {
  // Brackets keep strokes apart, so the golden text also catches a line that breaks in a new
  // place. A stroke through (80,235) and (90,230) gives " [ 80,235 90,230 ]".
  std::string t;
  for (const auto& s : strokes) {
    t += " [";
    for (const RasterPoint& p : s) t += FormatC(" %d,%d", p.x, p.y);
    t += " ]";
  }
  return t;
}

TEST_F(ToolMagazineTest, OutlinesOfTheSampleToolsInEveryZoomMode) {
  const RasterRect rect{5, 5, 155, 235};
  std::string text;
  for (int32_t mode = 0; mode <= 2; ++mode) {
    profile_zoom_mode = mode;
    for (int32_t n = 1; n <= 10; ++n) {
      SCOPED_TRACE(FormatC("tool %d mode %d", n, mode));
      // Selected before the outline is asked for, and a failed selection stops the test here
      // instead of putting a wrong outline into the text.
      ASSERT_EQ(SelectTool(n, 0, 0.0), 1);
      const auto strokes = ToolOutlinePoints(rect, tool_shapes[n], tool_length_records[n], arbor_shape_records[n]);
      ASSERT_FALSE(strokes.empty());
      text += FormatC("tool %d mode %d:", n, mode) + OutlineText(strokes) + "\n";
      // The left half mirrors the right about the axis.
      const int32_t x0 = (rect.left + rect.right) / 2;
      // Sets make the comparison independent of drawing order and repeated points. The axis is at
      // x = (5 + 155) / 2 = 80, so a point at x = 95 needs a partner at 65 with the same y.
      std::set<std::pair<int32_t, int32_t>> points, mirrored;
      for (const auto& s : strokes)
        for (const RasterPoint& p : s) {
          points.insert({p.x, p.y});
          mirrored.insert({2 * x0 - p.x, p.y});
        }
      EXPECT_EQ(points, mirrored);
      // The outline starts and ends at the tip.
      EXPECT_EQ(strokes.back().back().x, strokes.front().front().x == x0 ? x0 : 2 * x0 - strokes.front().front().x);
    }
  }
  const std::string golden_path = TestDataPath("tool_magazine/sample_outlines.txt");
  const std::string golden = ReadFileBytes(golden_path);
  // The golden is written only when it is absent or empty and the variable is set, so an existing
  // one must be deleted before it can be renewed. Without the variable a missing golden fails the
  // comparison below.
  if (golden.empty() && std::getenv("KIRUTA_UPDATE_GOLDEN")) {
    WriteFileBytes(golden_path, text);
    GTEST_SKIP() << "outline golden written; look at it before committing";
  }
  EXPECT_EQ(text, golden);
}

TEST_F(ToolMagazineTest, ToolWithoutLengthRecordIsABoxThreeTimesAsHighWithAnOpenTop) {
  // Tool 8 (the scriber) has no LENGTH line.
  ASSERT_EQ(tool_length_records[8].kind, LENGTH_NONE);
  const RasterRect rect{5, 5, 155, 235};
  for (int32_t mode : {0, 1}) {
    profile_zoom_mode = mode;
    ASSERT_EQ(SelectTool(8, 0, 0.0), 1);
    const ToolProfileScale p = ComputeToolProfileScale(rect, tool_shapes[8], tool_length_records[8], arbor_shape_records[8]);
    // Read from the current tool, which the selection above has just filled for tool 8.
    const double rt = current_tool_profile.tool_top_radius;
    EXPECT_DOUBLE_EQ(p.width, 2 * std::max(rt, current_tool_profile.holder_radius));
    EXPECT_DOUBLE_EQ(p.height, 3 * p.width);
    const auto strokes = ToolOutlinePoints(rect, tool_shapes[8], tool_length_records[8], arbor_shape_records[8]);
    // A closed outline would be one stroke. Here the first stroke ends and the second begins at
    // the open top, so the gap lies between strokes[0].back() and strokes[1].front(), and the two
    // ends mirror each other about x0.
    ASSERT_EQ(strokes.size(), 2u) << "open at the top";
    const int32_t top = p.y0 - static_cast<int32_t>(std::trunc(6 * rt * p.scale + 0.5));
    EXPECT_EQ(strokes[0].back().y, top);
    EXPECT_EQ(strokes[1].front().y, top);
    EXPECT_EQ(strokes[0].back().x + strokes[1].front().x, 2 * p.x0);
  }
}

TEST_F(ToolMagazineTest, OvalWithHalfDiameterEqualToBIsAnOvalMill) {
  // The third number is B. Tool 1 has 12 / 2 = 6, equal to B, which leaves no corner to round;
  // tool 2 has 16 / 2 = 8, below its B of 10, and keeps the corner radius.
  WriteTools("MAGAZINE 1 OVALR 12, 3, 6, 1, 20\nLENGTH 50\nMAGAZINE 2 OVALR 16, 3, 10, 1, 20\nLENGTH 50\n");
  ASSERT_EQ(SelectTool(1, 0, 0.0), 1);
  EXPECT_EQ(GetToolTypeName(tool_shapes[1]), "Oval Mill");
  const auto rows = ToolParamRows(tool_shapes[1], tool_length_records[1], arbor_shape_records[1]);
  for (const ToolParamRow& r : rows) EXPECT_NE(r.label, tool_param_labels[1]) << "no corner R row";
  // No corner arc: tip, 11 ellipse points (the first is the tip), the
  // junction, the side top, the shank, then the same back.
  profile_zoom_mode = 2;
  const RasterRect rect{0, 0, 410, 410};  // 40 px per mm
  const auto strokes = ToolOutlinePoints(rect, tool_shapes[1], tool_length_records[1], arbor_shape_records[1]);
  // Open at the top (no holder): tip, 11 ellipse points (the first is the
  // tip), the junction, the side top and the shank on each side.
  ASSERT_EQ(strokes.size(), 2u);
  // At most 14 points a side, 28 in all. It is an upper limit, so an outline with fewer points
  // passes as well.
  EXPECT_LE(strokes[0].size() + strokes[1].size(), 2u * (11 + 3));
  // D/2 below B: the compound form with its corner radius row.
  EXPECT_EQ(GetToolTypeName(tool_shapes[2]), "Oval-R Mill");
  const auto rows2 = ToolParamRows(tool_shapes[2], tool_length_records[2], arbor_shape_records[2]);
  EXPECT_TRUE(std::any_of(rows2.begin(), rows2.end(), [](const ToolParamRow& r) { return r.label == tool_param_labels[1]; }));
}

// ---- rows and titles ---------------------------------------------------------------------

struct RowCase {
  int32_t tool;
  std::vector<int32_t> labels;  // value-column labels by index; -1 the T-throw rows of our own
};

TEST_F(ToolMagazineTest, RowsPerTypeAndLengthKind) {
  // The sample tools; then a ball with LENGTH3 (few shape rows leave room
  // for all length rows) and a plug-in T-throw tool.
  const RowCase cases[] = {
      {1, {0, 6, 7}},                  // ball, LENGTH
      {2, {0, 6, 10, 11, 12, 7}},      // flat, LENGTH2: from y 35 everything fits
      {3, {0, 1, 6, 7}},               // bull
      {4, {8, 5, 18, 6, 10, 11, 7}},   // taper ball, LENGTH3 from y 65: no Aang, Bang, Ds
      {5, {0, 9, 6, 7}},               // vertical
      {6, {0, 13, 14, 6, 7}},          // oval, D/2 above B: no R
      {7, {0, 1, 17, 7}},              // radius mill: no L
      {8, {0, 6}},                     // scriber without length record
      {9, {0, 1, 6, 7}},               // T-THROW of the tool file is a bull
      {10, {0, 1, 4, 6, 7}},           // general: R, bottom angle
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.tool);
    // Indexes are turned into label texts so that a failure prints readable rows, and comparing
    // whole lists checks the order too. Column 1, the holder's rows, is left out here and has its
    // own test.
    std::vector<std::string> want, got;
    for (int32_t i : c.labels) want.push_back(tool_param_labels[static_cast<size_t>(i)]);
    for (const ToolParamRow& r : ToolParamRows(tool_shapes[c.tool], tool_length_records[c.tool], arbor_shape_records[c.tool]))
      if (r.column == 0) got.push_back(r.label);
    EXPECT_EQ(got, want);
  }
  WriteTools("MAGAZINE 1 BALL 10, 30\nLENGTH3 80, 40, 10, 3, 10, 20\n");
  // No column filter this time: the file has no ARBOR line, so a stray holder row would show up as
  // an extra label.
  std::vector<std::string> got;
  for (const ToolParamRow& r : ToolParamRows(tool_shapes[1], tool_length_records[1], arbor_shape_records[1]))
    got.push_back(r.label);
  const std::vector<std::string> want = {tool_param_labels[0],  tool_param_labels[6],  tool_param_labels[10],
                                         tool_param_labels[11], tool_param_labels[15], tool_param_labels[12],
                                         tool_param_labels[7]};
  EXPECT_EQ(got, want);

  // Built by hand because a T-THROW line in a tool file yields a bull mill, as sample tool 9
  // shows. The values differ so that swapped fields are noticed: DskH comes from
  // plugin_extra_values[0] = 5, DskR from plugin_corner_value = 2 and ShkD from
  // plugin_extra_values[1] = 8. The default length and holder add no rows.
  ToolShape t;
  t.defined = 1;
  t.type = TOOL_T_THROW;
  t.diameter = 20;
  t.taper_diameter = 20;  // equal to D: no taper row
  t.corner_radius = 1;
  t.plugin_corner_value = 2;
  t.plugin_extra_values[0] = 5;
  t.plugin_extra_values[1] = 8;
  got.clear();
  std::vector<double> values;
  for (const ToolParamRow& r : ToolParamRows(t, ToolLength{}, ArborShape{})) {
    got.push_back(r.label);
    values.push_back(r.value);
  }
  EXPECT_EQ(got, (std::vector<std::string>{tool_param_labels[0], "DskH", tool_param_labels[1], "DskR", "ShkD"}));
  EXPECT_EQ(values, (std::vector<double>{20, 5, 1, 2, 8}));
}

TEST_F(ToolMagazineTest, HolderRowsAndTitlesInBothLanguages) {
  // The four ARBOR numbers come back in file order as D1, H1, D2 and H2. The format pads to six
  // characters, hence the blank in "D1= 30.00".
  WriteTools("MAGAZINE 1 BALL 10, 30\nLENGTH 60\nARBOR 30, 20, 40, 25\nMAGAZINE 2 FLAT 8, 20\nLENGTH 50\n");
  std::vector<std::string> holder;
  for (const ToolParamRow& r : ToolParamRows(tool_shapes[1], tool_length_records[1], arbor_shape_records[1]))
    if (r.column == 1) holder.push_back(r.label + FormatC("=%6.2f", r.value));
  EXPECT_EQ(holder, (std::vector<std::string>{"D1= 30.00", "H1= 20.00", "D2= 40.00", "H2= 25.00"}));

  const std::string file = Path("t.ttl");
  english_texts = 1;
  EXPECT_EQ(ComposeToolMagazineTitle(tool_shapes[1], arbor_shape_records[1]),
            "Ball End mill(Arbor Exists) in " + file + " Move Pitch=0.50");
  EXPECT_EQ(ComposeToolMagazineTitle(tool_shapes[2], arbor_shape_records[2]),
            "Flat End mill(None Arbor) in " + file + " Move Pitch=0.50");
  english_texts = 0;
  EXPECT_EQ(ComposeToolMagazineTitle(tool_shapes[1], arbor_shape_records[1]),
            "ボールエンドミル(保持具定義有り) in " + file + " 移動ピッチ=0.50");
  EXPECT_EQ(ComposeToolMagazineTitle(tool_shapes[2], arbor_shape_records[2]),
            "フラットエンドミル(保持具定義無し) in " + file + " 移動ピッチ=0.50");
  // A plug-in tool names no file; the NC-communication plug-in adds " *".
  english_texts = 1;
  current_tool_profile.plugin_tool_active = 1;
  // The return type must be int32_t, hence int32_t{1}. The hook stays installed after the plug-in
  // flag is cleared, which is why the window title at the end of this test names the file again
  // but still ends in " *".
  tool_magazine_hooks.nccom_plugin_loaded = [] { return int32_t{1}; };
  EXPECT_EQ(ComposeToolMagazineTitle(tool_shapes[2], arbor_shape_records[2]), "Flat End mill(None Arbor) Move Pitch=0.50 *");
  current_tool_profile.plugin_tool_active = 0;
  // The window carries the title.
  MakeCurrent(1);
  ASSERT_NE(Open(), NO_WINDOW);
  EXPECT_EQ(GetWindowTitle(tool_magazine_window), "Ball End mill(Arbor Exists) in " + file + " Move Pitch=0.50 *");
}

// ---- the current tool across a paint ---------------------------------------------------------

TEST_F(ToolMagazineTest, PaintLeavesTheCurrentToolAsItWas) {
  ASSERT_NE(Open(), NO_WINDOW);
  // The tool being cut with and the tool at the changer are separate values; the second case makes
  // them differ during a run, when losing the current tool would harm the cutting.
  struct Case {
    const char* what;
    int32_t current, changer, running, plugin;
  };
  const Case cases[] = {
      {"idle", 3, 3, 0, 0},
      {"mid-run, another tool at the changer", 2, 9, 1, 0},
      {"a plug-in tool", 0, 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Slot 0 has to hold a shape and the flag has to be set before MakeCurrent selects tool 0.
    if (c.plugin) {
      tool_shapes[0] = tool_shapes[6];
      tool_length_records[0] = tool_length_records[6];
      current_tool_profile.plugin_tool_active = 1;
    }
    MakeCurrent(c.current);
    initial_tool_no = c.changer;
    run_in_progress = c.running;
    // Copied after the selection and the run flag are in place, so later differences can come only
    // from painting. Pockets show other tools' outlines, yet the whole current tool record must
    // compare equal afterwards.
    const CurrentTool before = current_tool_profile;
    for (int32_t mode : {0, 1, 2}) {
      RepaintToolMagazine(mode);
      EXPECT_TRUE(current_tool_profile == before) << "mode " << mode;
    }
    // Cleared at the end of each pass, so the next case starts from its own flags alone.
    run_in_progress = 0;
    current_tool_profile.plugin_tool_active = 0;
  }
}

TEST_F(ToolMagazineTest, ToolOfZeroWidthGetsItsTextsOnly) {
  // A reference into the live table: the edits below are what the paint sees. The slot stays
  // defined, so this is a tool without width and not an empty pocket.
  ToolShape& s = tool_shapes[5];
  s = ToolShape();
  s.defined = 1;
  s.type = TOOL_FLAT;
  s.diameter = 0;
  s.effective_length = 0;
  arbor_shape_records[5] = ArborShape();
  tool_length_records[5] = ToolLength();
  MakeCurrent(5);
  const ToolProfileScale p = ComputeToolProfileScale(tool_profile_rect, s, tool_length_records[5], arbor_shape_records[5]);
  // With diameter 0 and no holder the drawing width is 0, and no scale can be formed from it.
  // Callers must look at usable before they rely on the other members.
  EXPECT_EQ(p.usable, 0);
  EXPECT_TRUE(ToolOutlinePoints(RasterRect{5, 5, 155, 235}, s, tool_length_records[5], arbor_shape_records[5]).empty());
  ASSERT_NE(Open(), NO_WINDOW);
  for (int32_t mode : {0, 1, 2}) {
    profile_zoom_mode = mode;
    RepaintToolMagazine(1);
  }
  EXPECT_EQ(CountColour(tool_profile_rect, PixelRgb(255, 255, 255)), 0) << "no outline";
  EXPECT_GT(CountColour(tool_profile_rect, PixelRgb(255, 255, 0)), 0) << "the diameter text";
}

TEST_F(ToolMagazineTest, ContactMarksAtTheRecordedRadiiAndDepths) {
  MakeCurrent(3);
  ASSERT_NE(Open(), NO_WINDOW);
  cut_radius_range.recorded = 1;
  // The tool number matches the current tool, so the recorded range belongs to the profile being
  // painted.
  cut_radius_range.tool_no = 3;
  cut_radius_range.min_distance = 1.0;
  cut_radius_range.min_depth = 0.5;
  cut_radius_range.max_distance = 4.5;
  cut_radius_range.max_depth = 2.0;
  RepaintToolMagazine(1);
  // The scale is worked out with tool 3 selected at pitch 0.0, then the two selections from
  // MakeCurrent bring the current tool back.
  SelectTool(3, 0, 0.0);
  const ToolProfileScale p = ComputeToolProfileScale(tool_profile_rect, tool_shapes[3], tool_length_records[3], arbor_shape_records[3]);
  SelectTool(3, 1, 0.0);
  SelectTool(3, 0, grid_pitch);
  for (auto [d, depth] : {std::pair{1.0, 0.5}, std::pair{4.5, 2.0}}) {
    // Distance runs to the right of the axis and depth runs up from the tip, so depth is
    // subtracted because y grows downwards. Positions are cut off, not rounded: with x0 = 80 and a
    // scale of 10.5, distance 1.0 gives 90.5 and so pixel 90. The mark is a plus of five pixels.
    const int32_t x = static_cast<int32_t>(std::trunc(p.x0 + d * p.scale));
    const int32_t y = static_cast<int32_t>(std::trunc(p.y0 - depth * p.scale));
    for (auto [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
      EXPECT_EQ(GetSurfacePixel(magazine_surface, x + dx, y + dy), kRed) << d << " " << dx << "," << dy;
  }
}

// ---- the window on the virtual clock ---------------------------------------------------------

TEST_F(ToolMagazineTest, CarouselByButtonsPocketsWheelAndArrows) {
  TwentyTools();
  MakeCurrent(1);
  ASSERT_NE(Open(), NO_WINDOW);
  struct Step {
    const char* what;
    int32_t start;
    std::function<void()> act;
    std::vector<std::pair<int64_t, int32_t>> want;  // (ms after the start, tool at the changer)
  };
  auto first = [this] { Press(MAGAZINE_BUTTON_FIRST); };
  auto pocket = [this](int32_t k) { return [this, k] { ClickRect(magazine_pocket_rects[static_cast<size_t>(k)]); }; };
  // Returns an action instead of acting at once, so the steps table can hold it until its start
  // state is set.
  auto wheel = [this](int32_t delta) {
    return [this, delta] {
      PostInputMessage(tool_magazine_window, MSG_MOUSE_WHEEL, PackWheel(delta, 0), 0);
      Pump();
    };
  };
  // The first turn comes at once; later ones follow every 50 ms for the 1-st button and every 100
  // ms for a pocket, while wheel notches do not wait. The button takes the shorter way: from 18 it
  // is 3 steps forward against 17 back. Pocket k turns k - 5 steps, so pocket 3 means two back. A
  // wheel delta of 240 is two notches of 120, and -40 still counts as one.
  const Step steps[] = {
      {"1-st from 18 goes forward", 18, first, {{0, 19}, {50, 20}, {100, 1}}},
      {"1-st from 8 goes back", 8, first, {{0, 7}, {50, 6}, {100, 5}, {150, 4}, {200, 3}, {250, 2}, {300, 1}}},
      {"1-st at 1 does nothing", 1, first, {}},
      {"pocket 3: two steps back", 10, pocket(3), {{0, 9}, {100, 8}}},
      {"pocket 0: five steps back", 3, pocket(0), {{0, 2}, {100, 1}, {200, 20}, {300, 19}, {400, 18}}},
      {"pocket 8: three steps forward", 19, pocket(8), {{0, 20}, {100, 1}, {200, 2}}},
      {"two notches forward", 5, wheel(240), {{0, 6}, {0, 7}}},
      {"a small delta is one notch back", 5, wheel(-40), {{0, 4}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    initial_tool_no = s.start;
    turns.clear();
    run_hooks.repaint_magazine = nullptr;
    const int64_t t0 = GetClockMs();
    // The turns are the mode-2 paints: watch magazine_paint_mode through the window's paints.
    tool_magazine_hooks.window = [] {
      // The hook is a convenient place to watch because a paint asks it for the window while
      // magazine_paint_mode is set. It must still return the real window, or the code that asks
      // would have none to paint.
      if (magazine_paint_mode == 2) RecordTurn(2);
      return tool_magazine_window;
    };
    s.act();
    // Times are made relative because the clock runs on from step to step. Removing equal
    // neighbours is enough: two notches in the same millisecond differ in the tool, so {0, 6} and
    // {0, 7} both stay.
    std::vector<std::pair<int64_t, int32_t>> got;
    for (auto [t, n] : turns) got.emplace_back(t - t0, n);
    // The window is asked twice per paint (title, picture): keep one per step.
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, s.want);
    // Without a turn next_tool_no keeps what an earlier step left there, so there is nothing to
    // compare.
    if (!s.want.empty()) {
      EXPECT_EQ(nc_modal.next_tool_no, s.want.back().second);
    }
  }
}

TEST_F(ToolMagazineTest, HeldArrowStepsThenRepeats) {
  TwentyTools();
  MakeCurrent(1);
  ASSERT_NE(Open(), NO_WINDOW);
  tool_magazine_hooks.window = [] {
    if (magazine_paint_mode == 2) RecordTurn(2);
    return tool_magazine_window;
  };
  const int32_t* b = magazine_arrows.right_box;
  const int32_t x = (b[0] + b[2]) / 2, y = (b[1] + b[3]) / 2;
  // A box without any area would put the press on an edge and make the timing checks below
  // meaningless.
  ASSERT_GT(b[2], b[0]);
  ASSERT_GT(b[3], b[1]);
  initial_tool_no = 5;
  turns.clear();
  const int64_t t0 = GetClockMs();
  Post(MSG_LBUTTON_DOWN, x, y);
  // Stops between two ticks: the one at 200 ms has run and the one at 250 ms has not, so the
  // release that follows cannot race with a step.
  Pump(t0 + 220);
  EXPECT_EQ(magazine_arrows.held, 1);
  Post(MSG_LBUTTON_UP, x, y, 0);
  Pump(t0 + 1000);
  std::vector<std::pair<int64_t, int32_t>> got;
  for (auto [t, n] : turns) got.emplace_back(t - t0, n);
  got.erase(std::unique(got.begin(), got.end()), got.end());
  // One step at once, five 10 ms ticks, then a step every 50 ms.
  EXPECT_EQ(got, (std::vector<std::pair<int64_t, int32_t>>{{0, 6}, {100, 7}, {150, 8}, {200, 9}}));
  EXPECT_EQ(magazine_arrows.held, 0);
  EXPECT_FALSE(IsTimerArmed(tool_magazine_window, MAGAZINE_ARROW_TIMER));
  // A long hold: the counter falls back to 200 once it passes 1000, and the
  // steps go on.
  Post(MSG_LBUTTON_DOWN, x, y);
  const int64_t t1 = GetClockMs();
  // Tick 1001 is the first to pass 1000 and falls due at 50 * 1001 - 200 = 49850 ms after the
  // press. The extra millisecond puts the clock just past it, so the next 50 ms hold exactly one
  // more tick and the counter reads 201.
  Pump(t1 + 50 * 1001 - 200 + 1);  // tick n is due at 50 n - 200 ms from count 5 on
  EXPECT_EQ(magazine_arrows.repeat_count, 200);
  Pump(GetClockMs() + 50);
  EXPECT_EQ(magazine_arrows.repeat_count, 201);
  Post(MSG_LBUTTON_UP, x, y, 0);
  Pump();
  // Leaving the box while held lets go as well.
  Post(MSG_LBUTTON_DOWN, x, y);
  // Five milliseconds deliver the press but end before the first 10 ms tick. The move then lands
  // to the right of the box with the button still down, so it is the leaving that ends the hold.
  Pump(GetClockMs() + 5);
  Post(MSG_MOUSE_MOVE, b[2] + 5, y);
  Pump(GetClockMs() + 500);
  EXPECT_EQ(magazine_arrows.held, 0);
  EXPECT_EQ(magazine_arrows.repeat_count, 0);
}

TEST_F(ToolMagazineTest, PluginToolStopsTheCarouselButChangeReadsAToolFile) {
  TwentyTools();
  MakeCurrent(1);
  ASSERT_NE(Open(), NO_WINDOW);
  tool_shapes[0] = tool_shapes[2];
  current_tool_profile.plugin_tool_active = 1;
  // Away from tool 1, so the 1-st button would have somewhere to go. Button, pocket, wheel and
  // arrow are tried in turn, and one check afterwards covers all four.
  initial_tool_no = 7;
  Press(MAGAZINE_BUTTON_FIRST);
  ClickRect(magazine_pocket_rects[8]);
  PostInputMessage(tool_magazine_window, MSG_MOUSE_WHEEL, PackWheel(120, 0), 0);
  Pump();
  const int32_t* b = magazine_arrows.left_box;
  ClickAt((b[0] + b[2]) / 2, (b[1] + b[3]) / 2);
  EXPECT_EQ(initial_tool_no, 7);
  // "Change" still works: another tool file is read.
  static std::string chosen;
  // The string is static so that the hook below, a lambda without captures, can reach it.
  chosen = Path("SAMPLE.TTL");
  tool_magazine_window_hooks.choose_tool_file = [](WindowId, std::string* path) {
    *path = chosen;
    return 1;
  };
  // Set to a value other than 0 so that the reset by the file read can be seen.
  profile_zoom_mode = 2;
  Press(MAGAZINE_BUTTON_CHANGE);
  EXPECT_EQ(definition_files.tool_file_path, chosen);
  EXPECT_EQ(tool_shapes[9].name, "T-THROW D25");
  EXPECT_EQ(profile_zoom_mode, 0) << "a tool-file read resets the zoom";
}

TEST_F(ToolMagazineTest, EditorOpensTheArborFileThenTheToolFile) {
  MakeCurrent(1);
  ASSERT_NE(Open(), NO_WINDOW);
  // Makes sure that the holder file was picked up with the tool file; otherwise the editor would
  // have no first file to open.
  ASSERT_EQ(definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR], DEF_WATCHED);
  headless_record.opened_files.clear();
  Press(MAGAZINE_BUTTON_EDITOR);
  ASSERT_EQ(headless_record.opened_files.size(), 2u);
  // Searches for the name within the path, since the files lie in the test's temporary directory.
  EXPECT_NE(headless_record.opened_files[0].find("SAMPLE_HOLDER.ATL"), std::string::npos);
  EXPECT_NE(headless_record.opened_files[1].find("SAMPLE.TTL"), std::string::npos);
  // Not with a plug-in tool.
  current_tool_profile.plugin_tool_active = 1;
  headless_record.opened_files.clear();
  Press(MAGAZINE_BUTTON_EDITOR);
  EXPECT_TRUE(headless_record.opened_files.empty());
}

TEST_F(ToolMagazineTest, MouseMovesTakeTheFocusUnlessTheViewIsDragged) {
  MakeCurrent(1);
  ASSERT_NE(Open(), NO_WINDOW);
  // A second window is needed to hold the foreground; its procedure ignores every message. The
  // return type is spelled out because a plain 0 would make the lambda return int.
  const WindowId other = CreatePlatformWindow(WINDOW_OTHER, [](WindowId, uint32_t, uint64_t, int64_t) -> int64_t { return 0; }, NO_WINDOW);
  SetForegroundWindow(other);
  drag_reprojection_pending = 1;
  Post(MSG_MOUSE_MOVE, 10, 10, 0);
  Pump();
  EXPECT_EQ(GetForegroundWindow(), other);
  drag_reprojection_pending = 0;
  Post(MSG_MOUSE_MOVE, 10, 10, 0);
  Pump();
  EXPECT_EQ(GetForegroundWindow(), tool_magazine_window);
}

TEST_F(ToolMagazineTest, PocketFiveChangesTheToolOnlyOutsideARun) {
  TwentyTools();
  MakeCurrent(3);
  ASSERT_NE(Open(), NO_WINDOW);
  // Tool 3 is current and tool 7 waits at the changer. The diameters 5 and 9 show that the current
  // tool's data changed together with its number, or stayed with it during the run.
  initial_tool_no = 7;
  run_in_progress = 1;
  ClickRect(magazine_pocket_rects[5]);
  EXPECT_EQ(current_tool_no, 3);
  EXPECT_FLOAT_EQ(current_tool_profile.current_tool.diameter, 5.0f);
  run_in_progress = 0;
  settings.sound_on = 1;
  ClickRect(magazine_pocket_rects[5]);
  EXPECT_EQ(current_tool_no, 7);
  EXPECT_FLOAT_EQ(current_tool_profile.current_tool.diameter, 9.0f);
  // An undefined tool at the changer changes nothing.
  tool_shapes[8].defined = 0;
  initial_tool_no = 8;
  ClickRect(magazine_pocket_rects[5]);
  EXPECT_EQ(current_tool_no, 7);
}

TEST_F(ToolMagazineTest, ProfileClicksCycleTheZoomAndTheCloseBoxClearsViewT) {
  MakeCurrent(1);
  ASSERT_NE(Open(), NO_WINDOW);
  // Open bypasses the menu command, so the tick has to be refreshed by hand here. After the close
  // message below no refresh is called: closing itself must clear the tick.
  UpdateMenuChecks(main_menu);
  EXPECT_EQ(IsMenuItemChecked(main_menu, CMD_TOOL_MAGAZINE), 1);
  std::vector<int32_t> modes;
  for (int i = 0; i < 3; ++i) {
    ClickRect(tool_profile_rect);
    modes.push_back(profile_zoom_mode);
  }
  EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 0}));
  // Leaves the zoom at 1 first, since the cycle had just come back to 0 and a reset would not
  // show.
  ClickRect(tool_profile_rect);
  EXPECT_EQ(profile_zoom_mode, 1);
  ReadTools(Path("SAMPLE.TTL"));
  EXPECT_EQ(profile_zoom_mode, 0);

  // Keeps the id, because closing sets the global to NO_WINDOW and the dead window could no longer
  // be asked about.
  const WindowId w = tool_magazine_window;
  PostInputMessage(w, MSG_CLOSE);
  Pump();
  EXPECT_FALSE(IsWindowAlive(w));
  EXPECT_EQ(tool_magazine_window, NO_WINDOW);
  EXPECT_EQ(settings.show_tool_magazine, 0);
  EXPECT_EQ(IsMenuItemChecked(main_menu, CMD_TOOL_MAGAZINE), 0);
  // Command 32816 opens it again, and once more closes it.
  HandleMainCommand(NO_WINDOW, CMD_TOOL_MAGAZINE, 0);
  EXPECT_NE(tool_magazine_window, NO_WINDOW);
  EXPECT_EQ(settings.show_tool_magazine, 1);
  HandleMainCommand(NO_WINDOW, CMD_TOOL_MAGAZINE, 0);
  EXPECT_EQ(tool_magazine_window, NO_WINDOW);
  EXPECT_EQ(settings.show_tool_magazine, 0);
}

TEST_F(ToolMagazineTest, NoWindowWithoutADisplay) {
  // Set after SetUp and before Open: the refusal has to win even though Open turns the show
  // setting on.
  command_line.batch_no_display = 1;
  EXPECT_EQ(Open(), NO_WINDOW);
}

TEST_F(ToolMagazineTest, RunRepaintsByMode) {
  MakeCurrent(1);
  ASSERT_NE(Open(), NO_WINDOW);
  // Mode 2 leaves the profile area alone; mode 1 paints it.
  FillRect(magazine_surface, tool_profile_rect, PixelRgb(1, 2, 3));
  // The odd marker colour tells painting from leaving alone: a full count means that no pixel was
  // touched, a count of 0 that the whole area was painted over.
  run_hooks.repaint_magazine(2);
  EXPECT_EQ(CountColour(tool_profile_rect, PixelRgb(1, 2, 3)), Area(tool_profile_rect));
  EXPECT_EQ(magazine_paint_mode, 0);
  run_hooks.repaint_magazine(1);
  EXPECT_EQ(CountColour(tool_profile_rect, PixelRgb(1, 2, 3)), 0);
  // The interference alarm: painted at once, and once more with the tool.
  interference_magazine_repaint_hook(1);
  // Unlike after the run repaints, the mode stays at 1, so the later paint takes in the profile
  // area too. TearDown puts it back to 0.
  EXPECT_EQ(magazine_paint_mode, 1);
}

// ---- pictures ------------------------------------------------------------------------------

struct PictureCase {
  const char* name;
  int32_t tool;
  int32_t plugin;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PictureCase. Without it a failure would print the raw bytes of the struct, pointer included.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// Takes the set-up and helpers of the plain fixture and adds the parameter, so a picture starts
// from the same state as the other tests.
class ToolMagazinePictureTest : public ToolMagazineTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(ToolMagazinePictureTest, Window) {
  const PictureCase& c = GetParam();
  // Slot 0 gets the shape and length of the chosen tool but an empty holder. The flag is set
  // before the selection and once more after it, so the paint finds it set whatever the selection
  // does to it.
  if (c.plugin) {
    tool_shapes[0] = tool_shapes[c.tool];
    tool_length_records[0] = tool_length_records[c.tool];
    arbor_shape_records[0] = ArborShape();
    current_tool_profile.plugin_tool_active = 1;
    MakeCurrent(0);
    current_tool_profile.plugin_tool_active = 1;
  } else {
    MakeCurrent(c.tool);
  }
  // Keeps the changer tool different from the current one: 2 when tool 1 is current, otherwise 1.
  // The picture then shows the grey "Used" pocket and the "Ready" pocket as two separate ones.
  initial_tool_no = c.tool == 1 ? 2 : 1;
  ASSERT_NE(Open(), NO_WINDOW);
  golden::ExpectGoldenPng(magazine_surface, RasterRect{0, 0, magazine_surface.width, magazine_surface.height},
                          std::string("tool_magazine/") + c.name + ".png");
}

// The names serve both as test names and as picture file names, so they must be unique and consist
// of letters, digits and underscores. Renaming one also means renaming its golden picture.
INSTANTIATE_TEST_SUITE_P(Tools, ToolMagazinePictureTest,
                         ::testing::Values(PictureCase{"ball_with_holder", 1, 0}, PictureCase{"bull", 3, 0},
                                           PictureCase{"taper_ball", 4, 0}, PictureCase{"oval", 6, 0},
                                           PictureCase{"plugin_tool", 2, 1}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
