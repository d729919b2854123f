// Shade ramps, the creation order of the drawing objects, which objects a
// colour change rebuilds in either colour mode, the tool-top pen rule, the
// cursors, the shared window surface and the two colour dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/hook_wiring.h"
#include "common/text.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "display/colour_dialogs.h"
#include "display/gdi_objects.h"
#include "platform/backend.h"
#include "test_support.h"

namespace {

// Checks how the display colours become pens, brushes and cursors, and how an edit to one colour
// reaches the drawing objects. The tests work on global state: a fixture resets it and fills in
// distinct colours, CreateGdiResources builds the objects, and an edit goes into colour_edit_set
// before ApplyColourChanges makes it live. What was rebuilt is read from two traces, the text log
// in gdi_objects and the generation count kept with an object. The dialog tests drive the same
// path by sending button commands to a dialog procedure. Ref packs a colour with red in the lowest
// byte, so Ref(200, 100, 0) is 0x0064C8.
constexpr uint32_t Ref(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

TEST(ShadeRamp, LevelsOfOneColour) {
  struct Case {
    uint32_t colour;
    int32_t level;
    uint32_t want;
  };
  // Level 25 is the colour itself. Below it a channel falls in 25 steps to 40 percent: 200 gives
  // 80 at level 0, and at level 24 it gives 200 * 0.976 = 195.2, cut to 195. Above it the channel
  // climbs in 24 steps to 255: level 37 is halfway, so 200 becomes 227.5, cut to 227, and 0
  // becomes 127.
  const Case cases[] = {
      {Ref(200, 100, 0), 0, Ref(80, 40, 0)},      {Ref(200, 100, 0), 24, Ref(195, 97, 0)},
      {Ref(200, 100, 0), 25, Ref(200, 100, 0)},   {Ref(200, 100, 0), 37, Ref(227, 177, 127)},
      {Ref(200, 100, 0), 49, Ref(255, 255, 255)}, {Ref(0, 0, 0), 0, 0},
      {Ref(0, 0, 0), 24, 0},                      {Ref(0, 0, 0), 25, 0},
      {Ref(0, 0, 0), 37, Ref(127, 127, 127)},     {Ref(0, 0, 0), 49, Ref(255, 255, 255)},
      {Ref(255, 255, 255), 0, Ref(102, 102, 102)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, ShadeColour(c.colour, c.level)) << c.colour << " level " << c.level;
  // Black has nothing to darken, so the lower half of its ramp is flat.
  for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(0u, ShadeColour(0, i));
  // Starts at 26 because that is the first step compared with the plain colour at 25. From there a
  // step adds about 255 / 24 = 10.6, so cutting to whole numbers cannot make two neighbours equal.
  for (int32_t i = 26; i < 50; ++i) EXPECT_GT(ShadeColour(0, i) & 0xFF, ShadeColour(0, i - 1) & 0xFF);
}

// Gives the tests a known start, since the colours, settings and drawing objects are globals that
// would otherwise carry over from one test to the next.
class ColourObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessRecord();
    ResetMessageCore();
    // A fresh object also restarts the generation counts, so the first build leaves them at 1.
    // Tests that expect a count of exactly 1 or 2 rely on this.
    gdi_objects = GdiObjects{};
    settings = Settings{};
    current_tool_profile = CurrentTool{};
    plugin_path_colours.clear();
    animation_cursor_set = 0;
    gdi_hooks = GdiHooks{};
    DisplayColours& c = display_colours;
    // The colours set here differ from one another, so a brush or pen built from the wrong entry
    // shows up as a wrong value. Pen 2, for example, is (12, 22, 32).
    for (int n = 0; n < 8; ++n) c.pen_colours[n] = Ref(10 + n, 20 + n, 30 + n);
    c.up_cut_colour = Ref(200, 0, 0);
    c.down_cut_colour = Ref(0, 200, 0);
    c.vertical_cut_colour = Ref(0, 0, 200);
    c.penki_colour = Ref(250, 250, 0);
    c.work_colour2 = Ref(90, 90, 90);
    c.tool_top_colour = Ref(1, 2, 3);
    c.tool_side_colour = Ref(4, 5, 6);
    c.arbor_colour = Ref(7, 8, 9);
    c.attachment_colour = Ref(11, 12, 13);
    c.top_path_colour = Ref(14, 15, 16);
    c.control_path_colour = Ref(17, 18, 19);
    c.cut_path_colour = Ref(21, 22, 23);
    c.construction_colour = Ref(24, 25, 26);
    c.plus_colour = Ref(27, 28, 29);
    c.minus_colour = Ref(31, 32, 33);
    c.background_colour = Ref(40, 50, 60);
    // The tool-top tests depend on this choice: they edit pen colour 2 and expect the tool pen to
    // follow.
    current_tool_profile.current_tool_pen = 2;
  }
  void TearDown() override {
    // Deletes the objects before the message core and the record are reset. GoogleTest runs
    // TearDown after a failed assertion too, so the next test still starts without them.
    DeleteGdiResources();
    ResetMessageCore();
    ResetHeadlessRecord();
  }
  // Takes the slot base plus a level from 0 to 49. The bases lie 50 apart, so level 25 of slot 150
  // is element 175.
  static uint32_t Brush(int32_t slot, int32_t level) { return gdi_objects.shade_brushes[slot + level]; }
  // Looks at the first level of a slot alone. That the other levels were rebuilt with it is
  // checked by the change count in RebuildsOnlyItsObjects.
  static int64_t Generation(int32_t slot) { return gdi_objects.shade_generations[slot]; }
  // Every generation count, to see that nothing else was rebuilt.
  static std::vector<int64_t> AllGenerations() {
    // The order of the entries is fixed, so two snapshots can be compared position by position. A
    // new object with a generation count has to be added here, or a needless rebuild of it goes
    // unnoticed by the tests that compare snapshots.
    const GdiObjects& g = gdi_objects;
    std::vector<int64_t> v(g.shade_generations.begin(), g.shade_generations.end());
    for (const GdiPen* p : {&g.null_pen, &g.red_pen, &g.red_dot_pen, &g.red_wide_dot_pen, &g.green_pen, &g.grey_pen,
                            &g.work_pen, &g.tool_top_pen, &g.tool_side_pen, &g.arbor_pen, &g.attachment_pen,
                            &g.construction_pen, &g.plus_pen, &g.minus_pen})
      v.push_back(p->generation);
    // The path pens come in groups of three per colour, so one edited path colour has to move
    // three counts.
    for (int k = 0; k < 3; ++k) {
      v.push_back(g.top_path_pens[k].generation);
      v.push_back(g.control_path_pens[k].generation);
      v.push_back(g.cut_path_pens[k].generation);
    }
    v.push_back(g.background_generation);
    return v;
  }
};

TEST_F(ColourObjects, CreationOrderAndValues) {
  // One plugin colour yields three pens, which explains the three plugin_path_pens entries
  // expected in the log.
  plugin_path_colours = {Ref(1, 1, 1)};
  CreateGdiResources();
  const auto& log = gdi_objects.log;
  // An assertion that ends the test, because the lines below index entry 23 and step the iterator
  // 24 places on; a shorter log would be read out of bounds.
  ASSERT_GE(log.size(), 24u);
  EXPECT_EQ("cursor:arrow", log[0]);
  EXPECT_EQ("cursor:wait", log[1]);
  EXPECT_EQ("cursor:243", log[2]);
  EXPECT_EQ("cursor:266", log[23]);
  // The first 24 entries are the cursors: arrow, wait and 22 resource cursors. The rest is
  // compared as a whole, so a missing, extra or moved object fails.
  std::vector<std::string> rest(log.begin() + 24, log.end());
  const std::vector<std::string> want = {
      "pen:null_pen", "pen:red_pen", "pen:red_dot_pen", "pen:red_wide_dot_pen", "pen:green_pen", "pen:grey_pen",
      "pen:work_pen", "pen:tool_top_pen", "pen:tool_side_pen", "pen:arbor_pen", "pen:attachment_pen",
      "pen:top_path_pens", "pen:top_path_pens", "pen:top_path_pens", "pen:control_path_pens",
      "pen:control_path_pens", "pen:control_path_pens", "pen:cut_path_pens", "pen:cut_path_pens",
      "pen:cut_path_pens", "pen:construction_pen", "pen:plus_pen", "pen:minus_pen", "pen:plugin_path_pens",
      "pen:plugin_path_pens", "pen:plugin_path_pens", "brushes:0", "brushes:50", "brushes:100", "brushes:150",
      "brushes:200", "brushes:250", "brushes:300", "brushes:350", "brushes:400", "brushes:450", "brushes:500",
      "brush:background"};
  EXPECT_EQ(want, rest);
  const GdiObjects& g = gdi_objects;
  for (int32_t id : resource_cursor_ids) {
    // A PNG file opens with an 8-byte signature whose bytes 1 to 3 are the letters PNG. The size
    // test comes first so that substr cannot start past the end of an empty string.
    const std::string image = ReadFileBytes(TestDataPath("../../resources/cursors/cursor_" + std::to_string(id) + ".png"));
    EXPECT_TRUE(image.size() > 8 && image.substr(1, 3) == "PNG") << "cursor image " << id;
  }
  // These two ids return in the ModeCursor test, which tells the two cursors apart by the mouse
  // mode.
  EXPECT_EQ(CursorShapeForResource(238), g.view_cursor);
  EXPECT_EQ(CursorShapeForResource(258), g.mode_cursor);
  // Pixel values are 0x00RRGGBB, converted from the COLORREFs once.
  EXPECT_EQ(0xFF0000u, g.red_pen.pen.colour);
  EXPECT_EQ(PEN_DOT, g.red_wide_dot_pen.pen.style);
  EXPECT_EQ(2, g.red_wide_dot_pen.pen.width);
  EXPECT_EQ(PEN_NULL, g.null_pen.pen.style);
  EXPECT_EQ(0x28323Cu, g.background_brush);  // RGB(40, 50, 60)
  EXPECT_EQ(PEN_DASHDOT, g.cut_path_pens[2].pen.style);
  // Level 25 holds the unshaded colour, so it can be compared directly once the byte order has
  // been converted.
  EXPECT_EQ(ColourRefToPixel(display_colours.pen_colours[1]), Brush(SLOT_PEN1, 25));
  EXPECT_EQ(0xFF0000u, Brush(SLOT_INTERFERENCE, 25));
  // The top level is white whatever the base colour, here (250, 250, 0).
  EXPECT_EQ(0xFFFFFFu, Brush(SLOT_PENKI, 49));
  // Tool top in the tool-top colour (mode 1, the default).
  EXPECT_EQ(display_colours.tool_top_colour, current_tool_profile.tool_top_pen_colour);
  EXPECT_EQ(1, current_tool_profile.tool_top_pen_exists);
  // The size must be checked before element 0 is used.
  ASSERT_EQ(1u, g.plugin_path_pens.size());
  EXPECT_EQ(PEN_DOT, g.plugin_path_pens[0][1].pen.style);
  // Drops the creation entries so that the log holds just what the deletion writes.
  gdi_objects.log.clear();
  DeleteGdiResources();
  // Deletion logs one entry per group rather than one per object, with the background first and
  // the font last.
  const std::vector<std::string> deleted = {"delete:background", "delete:brushes", "delete:plugin_path_pens",
                                            "delete:pens", "delete:ui_font"};
  EXPECT_EQ(deleted, gdi_objects.log);
  // The flag in the tool profile has to fall together with the pen, or later code would take the
  // deleted pen for a live one.
  EXPECT_EQ(0, current_tool_profile.tool_top_pen_exists);
}

TEST_F(ColourObjects, CutDirectionModeBuildsCutColours) {
  // Mode 1 gives the slots of pens 1 to 3 to the up, down and vertical cut colours. Pen 4 has no
  // cut direction to stand for and keeps its own colour, as the last expectation shows.
  settings.colour_mode = 1;
  CreateGdiResources();
  EXPECT_EQ(ColourRefToPixel(display_colours.up_cut_colour), Brush(SLOT_PEN1, 25));
  EXPECT_EQ(ColourRefToPixel(display_colours.down_cut_colour), Brush(SLOT_PEN2, 25));
  EXPECT_EQ(ColourRefToPixel(display_colours.vertical_cut_colour), Brush(SLOT_PEN3, 25));
  EXPECT_EQ(ColourRefToPixel(display_colours.pen_colours[4]), Brush(SLOT_PEN4, 25));
}

// Which objects one edited colour rebuilds, in either colour mode.
struct ApplyCase {
  // Becomes the suffix of the test name, so it must be unique in the table and hold only
  // characters GoogleTest accepts there, such as letters and digits.
  const char* name;
  int32_t colour_index;  // position in DisplayColours
  // Goes into settings.colour_mode: 0 colours by pen, 1 by cut direction.
  int32_t mode;
  std::vector<int32_t> slots;  // slot bases rebuilt
  const char* pen;             // pen log name rebuilt, or ""
  // 1 if the background brush is rebuilt, else 0. It also serves as a number in the count of
  // changed objects, so no other value fits.
  int32_t background;
};
// Listings and failures name the case, not its bytes.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class ApplyColourChangesCase : public ColourObjects, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyColourChangesCase, RebuildsOnlyItsObjects) {
  const ApplyCase& c = GetParam();
  // The mode must be set before the objects are built, because it decides which colours fill slots
  // 100, 150 and 200.
  settings.colour_mode = c.mode;
  CreateGdiResources();
  const std::vector<int64_t> before = AllGenerations();
  gdi_objects.log.clear();
  // Starts the edit set as a copy of the live colours, so the single change below is the only
  // difference that ApplyColourChanges can find.
  CopyColoursToEditSet();
  // A reference into the edit set, so v still names the edited value when it is compared with the
  // live colour afterwards.
  uint32_t& v = DisplayColourAt(colour_edit_set, c.colour_index);
  // Flips the top bit of the three channels and so moves each by 128: 200 becomes 72 and 10
  // becomes 138. The new value therefore differs from the old one whatever the colour was.
  v = v ^ 0x00808080;
  // The result is 1 even where no object is rebuilt, as in Pen1ByCut: it reports that a colour
  // changed, not that something was drawn anew.
  EXPECT_EQ(1, ApplyColourChanges());
  EXPECT_EQ(v, DisplayColourAt(display_colours, c.colour_index));  // the value is always taken
  std::vector<std::string> want;
  if (*c.pen) {
    // A name ending in path_pens stands for three pens that log the same text, so three equal
    // entries are expected.
    const int n = std::string(c.pen).find("path_pens") != std::string::npos ? 3 : 1;
    for (int k = 0; k < n; ++k) want.push_back(std::string("pen:") + c.pen);
  }
  for (int32_t s : c.slots) want.push_back("brushes:" + std::to_string(s));
  if (c.background) want.push_back("brush:background");
  std::vector<std::string> got = gdi_objects.log;
  // Both lists are sorted because the order of the rebuilds is not part of what is checked;
  // repeated entries still count.
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(want, got) << c.name;
  // One build at creation and one for the edit make 2. A slot rebuilt twice for a single edit
  // would show 3.
  for (int32_t s : c.slots) EXPECT_EQ(2, Generation(s)) << c.name;
  const std::vector<int64_t> after = AllGenerations();
  int changed = 0;
  for (size_t k = 0; k < after.size(); ++k) changed += after[k] != before[k];
  // Recovers the number of pens from the expected log by taking off the brush entries. TopPath
  // gives 3 - 0 - 0 = 3.
  const size_t pens = want.size() - c.slots.size() - static_cast<size_t>(c.background);
  // A slot counts with its 50 levels. WorkPen expects 50 brushes and 1 pen, 51 changed counts in
  // total, so an object rebuilt without a log entry is caught as well.
  EXPECT_EQ(c.slots.size() * SHADE_LEVELS + pens + static_cast<size_t>(c.background), static_cast<size_t>(changed))
      << c.name;
}

// Slots 100, 150 and 200 have two possible sources: pens 1 to 3 in mode 0 and colours 8 to 10 in
// mode 1. Editing the source that is not shown has an empty slot list. Pen2ByPen expects no tool
// pen although the tool uses pen 2, since the default settings draw the tool top in its own
// colour.
INSTANTIATE_TEST_SUITE_P(
    Colours, ApplyColourChangesCase,
    ::testing::Values(ApplyCase{"WorkPen", 0, 0, {0}, "work_pen", 0}, ApplyCase{"WorkCut", 0, 1, {0}, "work_pen", 0},
                      ApplyCase{"Pen1ByPen", 1, 0, {100}, "", 0}, ApplyCase{"Pen1ByCut", 1, 1, {}, "", 0},
                      ApplyCase{"Pen2ByPen", 2, 0, {150}, "", 0}, ApplyCase{"Pen2ByCut", 2, 1, {}, "", 0},
                      ApplyCase{"Pen3ByCut", 3, 1, {}, "", 0}, ApplyCase{"Pen4ByCut", 4, 1, {250}, "", 0},
                      ApplyCase{"Pen7ByPen", 7, 0, {400}, "", 0}, ApplyCase{"UpCutByPen", 8, 0, {}, "", 0},
                      ApplyCase{"UpCutByCut", 8, 1, {100}, "", 0}, ApplyCase{"DownCutByCut", 9, 1, {150}, "", 0},
                      ApplyCase{"VerticalByCut", 10, 1, {200}, "", 0}, ApplyCase{"Penki", 11, 0, {450}, "", 0},
                      ApplyCase{"WorkColour2", 12, 1, {50}, "", 0}, ApplyCase{"ToolTop", 13, 0, {}, "tool_top_pen", 0},
                      ApplyCase{"ToolSide", 14, 0, {}, "tool_side_pen", 0}, ApplyCase{"Arbor", 15, 1, {}, "arbor_pen", 0},
                      ApplyCase{"Attachment", 16, 0, {}, "attachment_pen", 0},
                      ApplyCase{"TopPath", 17, 0, {}, "top_path_pens", 0},
                      ApplyCase{"ControlPath", 18, 1, {}, "control_path_pens", 0},
                      ApplyCase{"CutPath", 19, 0, {}, "cut_path_pens", 0},
                      ApplyCase{"Construction", 20, 0, {}, "construction_pen", 0},
                      ApplyCase{"Plus", 21, 0, {}, "plus_pen", 0}, ApplyCase{"Minus", 22, 1, {}, "minus_pen", 0},
                      ApplyCase{"Background", 23, 0, {}, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColourObjects, Pen2InCutModeThenSwitchBack) {
  settings.colour_mode = 1;
  // The fixture does not assign this global itself, so the test states that there is no workpiece.
  work_state = WORK_NONE;
  CreateGdiResources();
  const uint32_t down_cut = Brush(SLOT_PEN2, 25);
  CopyColoursToEditSet();
  colour_edit_set.pen_colours[2] = Ref(123, 45, 67);
  ApplyColourChanges();
  EXPECT_EQ(Ref(123, 45, 67), display_colours.pen_colours[2]);
  EXPECT_EQ(down_cut, Brush(SLOT_PEN2, 25));  // slot 150 still shows the down-cut colour
  EXPECT_EQ(1, Generation(SLOT_PEN2));
  // The edit made in mode 1 was stored without being shown; going back to mode 0 has to build the
  // slot from the stored value.
  SwitchColourMode(0, NO_WINDOW);
  EXPECT_EQ(0, settings.colour_mode);
  EXPECT_EQ(ColourRefToPixel(Ref(123, 45, 67)), Brush(SLOT_PEN2, 25));
  EXPECT_EQ(ColourRefToPixel(display_colours.pen_colours[1]), Brush(SLOT_PEN1, 25));
  // The wait cursor was shown meanwhile, then the mode cursor came back.
  EXPECT_EQ(CURSOR_ARROW, headless_record.cursor);
  // Changing the mode again must bring back the same down-cut brush, so the pen edit has not
  // leaked into the cut colours.
  SwitchColourMode(1, NO_WINDOW);
  EXPECT_EQ(down_cut, Brush(SLOT_PEN2, 25));
}

TEST_F(ColourObjects, SwitchWithWorkpieceAsksForARender) {
  CreateGdiResources();
  const WindowId w = CreatePlatformWindow(WINDOW_MAIN, [](WindowId, uint32_t, uint64_t, int64_t) -> int64_t { return 0; },
                                          NO_WINDOW);
  work_state = WORK_BLOCK;
  // Cleared first, so that the ones found below can come from the switch alone.
  view_only_repaint = rerender_pending = 0;
  SwitchColourMode(1, w);
  EXPECT_EQ(1, view_only_repaint);
  EXPECT_EQ(1, rerender_pending);
  // Put back because SetUp does not assign it and the next test would otherwise see a workpiece.
  work_state = WORK_NONE;
}

TEST_F(ColourObjects, NothingEditedRebuildsNothing) {
  // Builds and deletes the objects once per mode, taking the snapshot after the build so that
  // creation itself does not count as a change.
  for (int32_t mode : {0, 1}) {
    settings.colour_mode = mode;
    CreateGdiResources();
    const std::vector<int64_t> before = AllGenerations();
    CopyColoursToEditSet();
    EXPECT_EQ(0, ApplyColourChanges());
    EXPECT_EQ(before, AllGenerations());
    DeleteGdiResources();
  }
}

TEST_F(ColourObjects, ToolTopPenRule) {
  // Pen-colour mode: the tool is drawn in its pen's colour.
  settings.tool_top_colour_mode = 0;
  CreateGdiResources();
  EXPECT_EQ(display_colours.pen_colours[2], current_tool_profile.tool_top_pen_colour);
  // Later counts are given relative to this one: g0 + 1 after the pen colour edit and g0 + 2 after
  // the flagged change.
  const int64_t g0 = gdi_objects.tool_top_pen.generation;
  // A changed tool-top colour does not touch a pen drawn in the pen colour.
  CopyColoursToEditSet();
  colour_edit_set.tool_top_colour = Ref(99, 99, 99);
  ApplyColourChanges();
  EXPECT_EQ(g0, gdi_objects.tool_top_pen.generation);
  // A changed pen colour of the current tool reaches the tool pen at once.
  CopyColoursToEditSet();
  colour_edit_set.pen_colours[2] = Ref(1, 200, 1);
  ApplyColourChanges();
  EXPECT_EQ(g0 + 1, gdi_objects.tool_top_pen.generation);
  EXPECT_EQ(Ref(1, 200, 1), current_tool_profile.tool_top_pen_colour);
  EXPECT_EQ(ColourRefToPixel(Ref(1, 200, 1)), gdi_objects.tool_top_pen.pen.colour);
  // Another pen's colour leaves it alone.
  CopyColoursToEditSet();
  colour_edit_set.pen_colours[5] = Ref(5, 5, 5);
  ApplyColourChanges();
  EXPECT_EQ(g0 + 1, gdi_objects.tool_top_pen.generation);
  // SelectTool's flag: the pen follows and the flag is cleared.
  current_tool_profile.tool_top_pen_colour = Ref(7, 7, 7);
  // The colour alone does not trigger a rebuild; the flag does. The second call below finds it
  // cleared and leaves the count at g0 + 2.
  current_tool_profile.tool_top_pen_changed = 1;
  ApplyToolTopPenChange();
  EXPECT_EQ(0, current_tool_profile.tool_top_pen_changed);
  EXPECT_EQ(ColourRefToPixel(Ref(7, 7, 7)), gdi_objects.tool_top_pen.pen.colour);
  ApplyToolTopPenChange();
  EXPECT_EQ(g0 + 2, gdi_objects.tool_top_pen.generation);
}

TEST_F(ColourObjects, ModeCursor) {
  CreateGdiResources();
  // Static, so that the lambda can read it without a capture and the test can change the mode
  // after the hook is set.
  static int32_t mode = 11;
  gdi_hooks.mouse_mode = [] { return mode; };
  SetModeCursor();
  EXPECT_EQ(CURSOR_ARROW, headless_record.cursor);
  // While this was 0 the mode had no effect and the arrow was shown. Now mode 11 selects cursor
  // 238 and mode 6 cursor 258.
  animation_cursor_set = 1;
  SetModeCursor();
  EXPECT_EQ(CursorShapeForResource(238), headless_record.cursor);
  mode = 6;
  SetModeCursor();
  EXPECT_EQ(CursorShapeForResource(258), headless_record.cursor);
  SetCursorWrap(gdi_objects.wait_cursor);
  EXPECT_EQ(CURSOR_WAIT, GetCursorShape());
}

TEST_F(ColourObjects, MainDcLocksAndPresentsTouchedPart) {
  CreateGdiResources();
  const WindowId w = CreatePlatformWindow(WINDOW_MAIN, [](WindowId, uint32_t, uint64_t, int64_t) -> int64_t { return 0; },
                                          NO_WINDOW);
  SetClientRect(w, WindowRect{0, 0, 120, 80});
  // Takes the lock for the first time. The later call on the same window nests, so two releases
  // are needed before the drawing is presented.
  Surface* s = AcquireMainDc(w);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(120, s->width);
  EXPECT_EQ(80, s->height);
  EXPECT_EQ(120, window_dc.client_right);
  EXPECT_EQ(PEN_NULL, window_dc.pen.style);
  EXPECT_EQ(gdi_objects.background_brush, GetSurfacePixel(*s, 5, 5));
  FillRect(*s, {10, 10, 20, 20}, 0x123456);
  MarkMainDcTouched({10, 10, 20, 20});
  EXPECT_EQ(s, AcquireMainDc(w));  // nested use keeps the lock
  ReleaseMainDc(w);
  // The inner release must not present, since the outer user may still be drawing.
  EXPECT_EQ(0, headless_record.presents);
  ReleaseMainDc(w);
  EXPECT_EQ(1, headless_record.presents);
  // The surface keeps what was drawn; a new client size keeps the overlap.
  SetClientRect(w, WindowRect{0, 0, 60, 40});
  s = AcquireMainDc(w);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(60, s->width);
  // Pixel (15, 15) lies inside both the filled square and the new 60 x 40 area, so it must survive
  // the resize.
  EXPECT_EQ(0x123456u, GetSurfacePixel(*s, 15, 15));
  ReleaseMainDc(w);
  // The test marked nothing as touched in this round, yet the release after the size change
  // presents again.
  EXPECT_EQ(2, headless_record.presents);
}

class ColourDialogs : public ColourObjects {
 protected:
  WindowId Open(WindowHandler proc) { return CreatePlatformWindow(WINDOW_DIALOG, proc, NO_WINDOW); }
  // Sends the command straight to the dialog without asking whether the item is enabled, so the
  // dialog procedure itself has to ignore a disabled button. Item 1 accepts the dialog and item 2
  // cancels it.
  static void Click(WindowId d, int32_t item) { SendWindowMessage(d, MSG_COMMAND, static_cast<uint64_t>(item), 0); }
};

TEST_F(ColourDialogs, ColourDialogOkTakesChosenColours) {
  CreateGdiResources();
  // Needed only while the dialog opens: the title and labels are still English after the flag is
  // back at 0, so they are set at that point.
  english_texts = 1;
  const WindowId d = Open(ColourSettingsDlgProc);
  english_texts = 0;
  EXPECT_EQ("Setting of Color", GetWindowTitle(d));
  EXPECT_EQ("<- Pen2(&2)", GetDialogItemText(d, 1021));
  // The box is the inverse of the setting: tool_top_colour_mode 1 leaves it clear and the colour
  // button usable, and ticking it leads to mode 0 on OK.
  EXPECT_EQ(0, GetDialogItemValue(d, COLOUR_TOOL_TOP_PEN_CHECK));
  EXPECT_EQ(1, IsDialogItemEnabled(d, COLOUR_TOOL_TOP_BUTTON));
  // One answer is queued for the colour chooser. The first click uses it up, and the next one
  // finds none and counts as cancelled.
  headless_record.colour_answers = {Ref(9, 8, 7)};
  Click(d, 1031);  // pen 2's swatch opens the chooser too
  EXPECT_EQ(1, headless_record.colour_requests);
  uint32_t swatch = 0;
  ASSERT_EQ(1, ColourSwatchColour(1031, &swatch));
  EXPECT_EQ(Ref(9, 8, 7), swatch);
  EXPECT_NE(Ref(9, 8, 7), display_colours.pen_colours[2]);  // not yet live
  Click(d, 1020);  // a cancelled chooser keeps the edit value
  EXPECT_EQ(display_colours.pen_colours[1], colour_edit_set.pen_colours[1]);
  // Tool top drawn in the pen colour: the check box disables the button.
  Click(d, COLOUR_TOOL_TOP_PEN_CHECK);
  EXPECT_EQ(1, GetDialogItemValue(d, COLOUR_TOOL_TOP_PEN_CHECK));
  EXPECT_EQ(0, IsDialogItemEnabled(d, COLOUR_TOOL_TOP_BUTTON));
  // Comparing the request count before and after shows that the disabled button did not open the
  // chooser.
  const int64_t requests = headless_record.colour_requests;
  Click(d, COLOUR_TOOL_TOP_BUTTON);
  EXPECT_EQ(requests, headless_record.colour_requests);
  Click(d, 1);
  int64_t result = -1;
  ASSERT_EQ(1, GetDialogResult(d, &result));
  EXPECT_EQ(1, result);
  EXPECT_EQ(Ref(9, 8, 7), display_colours.pen_colours[2]);
  EXPECT_EQ(0, settings.tool_top_colour_mode);
  // The current tool uses pen 2: its pen has the new colour.
  EXPECT_EQ(ColourRefToPixel(Ref(9, 8, 7)), gdi_objects.tool_top_pen.pen.colour);
}

TEST_F(ColourDialogs, CancelChangesNothing) {
  CreateGdiResources();
  // A full copy, so that the comparison after the cancel covers every colour and not just the two
  // that were edited.
  const DisplayColours live = display_colours;
  const std::vector<int64_t> before = AllGenerations();
  const WindowId d = Open(ColourSettingsDlgProc);
  EXPECT_EQ("色の設定", GetWindowTitle(d));
  headless_record.colour_answers = {Ref(1, 1, 1), Ref(2, 2, 2)};
  Click(d, 1023);
  Click(d, 1033);
  Click(d, COLOUR_TOOL_TOP_PEN_CHECK);
  Click(d, 2);
  int64_t result = -1;
  ASSERT_EQ(1, GetDialogResult(d, &result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(live, display_colours);
  EXPECT_EQ(1, settings.tool_top_colour_mode);
  EXPECT_EQ(before, AllGenerations());

  settings.discolouration_mode = 1;
  // 1.5 and 7.25 have exact float values, so the plain equality checks below are sound.
  settings.discolouration_lower = 1.5f;
  settings.discolouration_upper = 7.25f;
  const WindowId b = Open(DiscolourationDlgProc);
  SetDialogItemText(b, DISCOLOUR_LOWER_EDIT, "3");
  Click(b, DISCOLOUR_MODE_CHECK);
  Click(b, 2);
  ASSERT_EQ(1, GetDialogResult(b, &result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(1, settings.discolouration_mode);
  EXPECT_EQ(1.5f, settings.discolouration_lower);
  EXPECT_EQ(7.25f, settings.discolouration_upper);
}

TEST_F(ColourDialogs, DiscolourationDialog) {
  settings.discolouration_mode = 0;
  settings.discolouration_lower = -2.0f;
  settings.discolouration_upper = 12.5f;
  // A static again, so that the hook's lambda needs no capture; 4.125 is exact in float and prints
  // in full with three decimals.
  static double measured = 4.125;
  gdi_hooks.last_measured_z = [](double* z) {
    *z = measured;
    return 1;
  };
  const WindowId d = Open(DiscolourationDlgProc);
  EXPECT_EQ("被切削材変色域の指定", GetWindowTitle(d));
  // Numbers are shown with three decimals, right-aligned to nine characters: three blanks and the
  // six characters of -2.000.
  EXPECT_EQ("   -2.000", GetDialogItemText(d, DISCOLOUR_LOWER_EDIT));
  EXPECT_EQ("   12.500", GetDialogItemText(d, DISCOLOUR_UPPER_EDIT));
  EXPECT_EQ(0, GetDialogItemValue(d, DISCOLOUR_MODE_CHECK));
  EXPECT_EQ(0, IsDialogItemEnabled(d, DISCOLOUR_UPPER_EDIT));
  Click(d, DISCOLOUR_UPPER_FROM_MEASURE);  // disabled: nothing
  EXPECT_EQ("   12.500", GetDialogItemText(d, DISCOLOUR_UPPER_EDIT));
  Click(d, DISCOLOUR_MODE_CHECK);
  EXPECT_EQ(1, IsDialogItemEnabled(d, DISCOLOUR_LOWER_FROM_MEASURE));
  Click(d, DISCOLOUR_UPPER_FROM_MEASURE);
  EXPECT_EQ("    4.125", GetDialogItemText(d, DISCOLOUR_UPPER_EDIT));
  // The leading blank is deliberate input: text typed this way must still be read as 0.5.
  SetDialogItemText(d, DISCOLOUR_LOWER_EDIT, " 0.5");
  Click(d, 1);
  int64_t result = -1;
  ASSERT_EQ(1, GetDialogResult(d, &result));
  EXPECT_EQ(1, result);
  EXPECT_EQ(1, settings.discolouration_mode);
  EXPECT_EQ(0.5f, settings.discolouration_lower);
  EXPECT_EQ(4.125f, settings.discolouration_upper);
}

TEST_F(ColourObjects, FreshBlockLevelsOnlyWhileTheBandIsOff) {
  WireApplicationHooks();
  // Stops here if the hook was not installed, as the calls below would go through a null pointer.
  ASSERT_NE(nullptr, grid_hooks.reset_discolour_levels);
  settings.discolouration_mode = 0;
  grid_hooks.reset_discolour_levels(-10.0, 20.0);
  EXPECT_EQ(-10.0f, settings.discolouration_lower);
  EXPECT_EQ(20.0f, settings.discolouration_upper);
  settings.discolouration_mode = 1;
  // With the mode on, the limits belong to the user, so a new block must not overwrite them and
  // -10 stays.
  grid_hooks.reset_discolour_levels(0.0, 1.0);
  EXPECT_EQ(-10.0f, settings.discolouration_lower);
}

}  // namespace
