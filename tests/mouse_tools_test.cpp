// The mouse in the tool modes on the real window headless: the right click
// near the work triad (basis-point popup) or elsewhere (the mode menu), the
// zoom rectangle, a stroke of each hand tool with its release sound, the
// model measure and the NC search with its texts, and the palette's keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/key_input.h"
#include "app/menus.h"
#include "app/mouse_input.h"
#include "app/mouse_tools.h"
#include "display/status_line.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_view.h"
#include "display/gdi_objects.h"
#include "display/overlays.h"
#include "display/view_camera.h"
#include "main_window_fixture.h"
#include "platform/dialog_host.h"
#include "workpiece/dmf_file.h"
#include "workpiece/hand_tools.h"
#include "workpiece/model_measure.h"
#include "workpiece/models.h"

namespace {

int64_t At(int32_t x, int32_t y) {
  return static_cast<int64_t>(static_cast<uint16_t>(x)) | static_cast<int64_t>(static_cast<uint16_t>(y)) << 16;
}

std::vector<int32_t> keys_seen;
std::vector<int32_t> pick_resets_seen;
void RecordKey(WindowId, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind != MSG_KEY_DOWN) return;
  keys_seen.push_back(static_cast<int32_t>(wparam));
  pick_resets_seen.push_back(view_state.pick_reset_pending);
  view_state.pick_reset_pending = 0;
}

class MouseToolsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    english_texts = 1;
    tool_mouse = ToolMouseState{};
    mouse_input = MouseInteraction{};
    StartWindow();
    DefineSampleBlock();
    work_state = WORK_BLOCK;
    ShowLoadedWorkpiece(main_window);
    const ScreenRect& a = view_state.draw_area_rect;
    centre_ = ScreenPoint{(a.left + a.right) / 2, (a.top + a.bottom) / 2};
  }
  void TearDown() override {
    DestroyBasisPointPopup();
    tool_mouse = ToolMouseState{};
    mouse_input = MouseInteraction{};
    status_found_line = 0;
    MainWindowFixture::TearDown();
  }
  int Mouse(uint32_t kind, ScreenPoint p) {
    view_state.cursor_point = p;
    return HandleToolModeMouse(main_window, kind, 0, At(p.x, p.y));
  }
  // The right button's press through the window (its release only when
  // `release`: it ends a shown popup).
  void RightClick(ScreenPoint p, bool release = false) {
    view_state.cursor_point = p;
    SendWindowMessage(main_window, MSG_RBUTTON_DOWN, 0, At(p.x, p.y));
    if (release) SendWindowMessage(main_window, MSG_RBUTTON_UP, 0, At(p.x, p.y));
  }
  void Drain() {
    PlatformMessage m;
    while (PeekNextMessage(&m)) DispatchWindowMessage(m);
  }
  ScreenPoint centre_;
};

TEST_F(MouseToolsTest, RightClickNearTheTriadShowsTheBasisPopupElseTheMenu) {
  work_origin_screen_point = ScreenPoint{400, 300};
  work_offset[0] = 0, work_offset[1] = 12.5, work_offset[2] = 0;
  // |dx| + |dy| = 19: the popup, at the cursor, with the offset shown.
  RightClick(ScreenPoint{410, 309});
  ASSERT_EQ(mouse_input.basis_popup_shown, 1);
  const WindowId popup = tool_mouse.basis_popup_window;
  EXPECT_EQ(DialogTemplateId(popup), 225);
  EXPECT_EQ(GetDialogItemText(popup, 2257), "   12.500");
  EXPECT_EQ(GetDialogItemText(popup, 2256), "    0.000");
  EXPECT_EQ(GetDialogItemText(popup, 2252), "different from Machine One.");
  EXPECT_EQ(GetDialogItemText(popup, 2251), "Control Basis Point is");
  EXPECT_TRUE(IsWindowTopmost(popup));
  const WindowRect client = GetClientRect(main_window);
  EXPECT_EQ(GetWindowRect(popup).left, client.left + 410);
  EXPECT_EQ(GetWindowRect(popup).top, client.top + 309);
  EXPECT_TRUE(headless_record.popups.empty());
  // A left press ends it and does nothing else.
  EXPECT_EQ(Mouse(MSG_LBUTTON_DOWN, centre_), 1);
  EXPECT_EQ(mouse_input.basis_popup_shown, 0);
  EXPECT_FALSE(IsWindowAlive(popup));

  // 20 away: the mode menu at the cursor (screen), its choice posted.
  headless_record.popup_answers = {251};
  RightClick(ScreenPoint{410, 310}, true);
  EXPECT_EQ(mouse_input.basis_popup_shown, 0);
  ASSERT_EQ(headless_record.popups.size(), 1u);
  EXPECT_EQ(headless_record.popups[0].menu, mode_popup_menu);
  EXPECT_EQ(headless_record.popups[0].x, client.left + 410);
  EXPECT_EQ(headless_record.popups[0].y, client.top + 310);
  EXPECT_EQ(ignore_next_click, 1);
  Drain();
  EXPECT_EQ(mouse_mode, 2);
  EXPECT_EQ(ignore_next_click, 0);
  // The light mode from the menu, with its own cursor.
  headless_record.popup_answers = {261};
  RightClick(ScreenPoint{600, 400}, true);
  Drain();
  EXPECT_EQ(mouse_mode, 14);
  EXPECT_EQ(GetCursorShape(), MouseModeCursor(14));
  EXPECT_NE(MouseModeCursor(14), gdi_objects.mode_cursor);
  SendWindowMessage(main_window, MSG_COMMAND, 251, 0);
  // Dismissed (its closing press swallowed): no press is spared.
  RightClick(ScreenPoint{600, 400}, true);
  EXPECT_EQ(ignore_next_click, 0);
  // A dismissal whose press still arrives: that press is swallowed.
  headless_record.popup_answers = {-1};
  RightClick(ScreenPoint{600, 400}, true);
  EXPECT_EQ(ignore_next_click, 1);
  const std::vector<float> before(grid_heights, grid_heights + grid_cells);
  EXPECT_EQ(Mouse(MSG_LBUTTON_DOWN, centre_), 1);
  EXPECT_EQ(ignore_next_click, 0);
  EXPECT_EQ(std::vector<float>(grid_heights, grid_heights + grid_cells), before);  // no weld
  // In the panel no menu opens.
  RightClick(ScreenPoint{50, 300}, true);
  EXPECT_EQ(headless_record.popups.size(), 4u);
  // Without a workpiece the triad's popup does not open.
  work_state = WORK_NONE;
  RightClick(ScreenPoint{405, 300}, true);
  EXPECT_EQ(mouse_input.basis_popup_shown, 0);
  work_state = WORK_BLOCK;
  work_offset[1] = 0;
}

TEST_F(MouseToolsTest, BasisPopupSaysSameWithoutOffsetInJapanese) {
  english_texts = 0;
  work_offset[0] = work_offset[1] = work_offset[2] = 0;
  work_origin_screen_point = ScreenPoint{400, 300};
  RightClick(ScreenPoint{400, 300});
  ASSERT_EQ(mouse_input.basis_popup_shown, 1);
  EXPECT_EQ(GetDialogItemText(tool_mouse.basis_popup_window, 2252), "機械座標系と同一です。");
  EXPECT_EQ(GetDialogItemText(tool_mouse.basis_popup_window, 2253), "Ｘ値＝");
  // The right button's release ends it.
  SendWindowMessage(main_window, MSG_RBUTTON_UP, 0, At(400, 300));
  EXPECT_EQ(mouse_input.basis_popup_shown, 0);
}

TEST_F(MouseToolsTest, ZoomRectangle) {
  SendWindowMessage(main_window, MSG_KEY_DOWN, 'Z', 1);
  ASSERT_EQ(mouse_input.zoom_rect_mode, 1);
  const ViewState& v = view_state;
  const double zoom = v.zoom;
  const ScreenPoint p{v.draw_area_rect.left + 40, v.draw_area_rect.top + 30};
  EXPECT_EQ(Mouse(MSG_LBUTTON_DOWN, p), 1);
  EXPECT_EQ(mouse_input.zoom_rect_dragging, 1);
  // 4 pixels in one direction: ignored, still armed, the corner kept.
  Mouse(MSG_MOUSE_MOVE, ScreenPoint{p.x + 100, p.y + 4});
  EXPECT_EQ(Mouse(MSG_LBUTTON_UP, ScreenPoint{p.x + 100, p.y + 4}), 1);
  EXPECT_EQ(mouse_input.zoom_rect_mode, 1);
  EXPECT_DOUBLE_EQ(v.zoom, zoom);
  EXPECT_EQ(mouse_input.zoom_rect[0], p.x);
  // A further press does not move the first corner.
  Mouse(MSG_LBUTTON_DOWN, ScreenPoint{p.x + 7, p.y + 7});
  EXPECT_EQ(mouse_input.zoom_rect[0], p.x);
  // A quarter of the width and a third of the height: the smaller ratio, 3.
  const int32_t w = v.draw_area_width / 4, h = v.draw_area_height / 3;
  ASSERT_EQ(v.draw_area_width % 4, 0);
  ASSERT_EQ(v.draw_area_height % 3, 0);
  EXPECT_EQ(Mouse(MSG_LBUTTON_UP, ScreenPoint{p.x + w, p.y + h}), 1);
  EXPECT_EQ(mouse_input.zoom_rect_mode, 0);
  EXPECT_NEAR(v.zoom, zoom * 3, zoom * 1e-9);
  // The rectangle's centre is where the cursor went.
  EXPECT_EQ(v.cursor_point.x, p.x + w / 2);
  EXPECT_EQ(v.cursor_point.y, p.y + h / 2);
  // Disarmed: keys act again.
  SendWindowMessage(main_window, MSG_KEY_DOWN, '8', 1);
  EXPECT_DOUBLE_EQ(v.view_angle_b, 90);
}

TEST_F(MouseToolsTest, HandToolStrokesAndReleaseSounds) {
  settings.sound_on = 1;
  // Images of distinct sizes, so the record tells which one played.
  const char* names[] = {"weldoku.wav", "grindoff.wav", "paperoku.wav", "grinder1.wav"};
  for (int i = 0; i < SOUND_FILE_COUNT; ++i)
    for (int k = 0; k < 4; ++k)
      if (std::strcmp(sound_file_names[i], names[k]) == 0) sound_images[static_cast<size_t>(i)].assign(10 + k, 0);
  struct Stroke {
    int32_t mode;
    const char* release;
    int rises;
  };
  for (const Stroke& s : {Stroke{2, "image:10", 1}, Stroke{3, "image:11", -1}, Stroke{4, "image:12", -1}}) {
    SCOPED_TRACE(s.mode);
    mouse_mode = s.mode;
    headless_record.sounds.clear();
    const std::vector<float> before(grid_heights, grid_heights + grid_cells);
    EXPECT_EQ(Mouse(MSG_LBUTTON_DOWN, centre_), 1);
    EXPECT_EQ(Mouse(MSG_MOUSE_MOVE, ScreenPoint{centre_.x + 6, centre_.y}), 1);
    EXPECT_EQ(Mouse(MSG_MOUSE_MOVE, ScreenPoint{centre_.x + 12, centre_.y + 2}), 1);
    EXPECT_EQ(Mouse(MSG_LBUTTON_UP, ScreenPoint{centre_.x + 12, centre_.y + 2}), 1);
    int changed = 0;
    for (int32_t k = 0; k < grid_cells; ++k)
      if (grid_heights[k] != before[static_cast<size_t>(k)]) {
        ++changed;
        EXPECT_EQ(grid_heights[k] > before[static_cast<size_t>(k)] ? 1 : -1, s.rises);
        break;
      }
    EXPECT_GT(changed, 0);
    ASSERT_FALSE(headless_record.sounds.empty());
    EXPECT_EQ(headless_record.sounds.back(), s.release);
    EXPECT_EQ(mouse_input.welding_drag + mouse_input.grinder_drag + mouse_input.paper_drag, 0);
    EXPECT_EQ(grinder_level, GRINDER_LEVEL_UNSET);
    // The stroke ended: a move does nothing now.
    EXPECT_EQ(Mouse(MSG_MOUSE_MOVE, centre_), 0);
  }
  settings.sound_on = 0;
}

TEST_F(MouseToolsTest, ModelMeasureInMemoryAndFromTheFile) {
  ASSERT_EQ(AllocBasicModelHeights(), 1);
  for (int32_t k = 0; k < grid_cells; ++k) basic_model_heights[k] = grid_heights[k] - 2.0f;
  settings.basic_model_path = Path("model.dmf");
  nc_program.nc_file_path.clear();  // no search without a program
  mouse_mode = 5;
  EXPECT_EQ(Mouse(MSG_LBUTTON_DOWN, centre_), 1);
  EXPECT_EQ(model_measure_result.code, 0);
  EXPECT_NEAR(model_measure_result.difference, 2.0f, 1e-4);
  // Off the block: no node, nothing measured.
  EXPECT_EQ(Mouse(MSG_LBUTTON_DOWN, ScreenPoint{view_state.draw_area_rect.right - 2, view_state.draw_area_rect.top + 2}), 1);
  EXPECT_EQ(model_measure_result.code, 1);
  // Not in memory: read from the named file (here the block itself, so the
  // difference is 0).
  FreeBasicModelHeights();
  ASSERT_EQ(WriteDmfFile(Path("model.dmf")), 1);
  settings.basic_model_path = Path("model.dmf");
  int i = -1, j = 0;
  ASSERT_EQ(PickGridCellAtCursor(centre_, &i, &j), 1);
  EXPECT_EQ(MeasureToModel(&model_measure_result.difference, &model_measure_result.distance,
                           model_measure_result.model_point, model_measure_result.nearest_point),
            0);
  EXPECT_NEAR(model_measure_result.difference, 0.0f, 1e-4);
  // The press itself reads the named model into memory first.
  EXPECT_EQ(Mouse(MSG_LBUTTON_DOWN, centre_), 1);
  EXPECT_TRUE(BasicModelHeld());
  EXPECT_EQ(model_measure_result.code, 0);
  // A named file that is missing: the loader says so, nothing is measured.
  FreeBasicModelHeights();
  settings.basic_model_path = Path("missing.dmf");
  ScriptMessageAnswer(1, "missing.dmf");
  EXPECT_EQ(Mouse(MSG_LBUTTON_DOWN, centre_), 1);
  EXPECT_EQ(model_measure_result.code, 1);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
}

TEST_F(MouseToolsTest, ReadNcLineCountsLinesNotBuffers) {
  const std::string long_line(300, 'X');
  WriteFileBytes(Path("p.nc"), "O1\r\nG00X0\n" + long_line + "\nG01Y5\r\nM30");
  std::string line;
  uint64_t offset = 0;
  struct Case {
    int32_t n;
    int ok;
    std::string text;
    uint64_t offset;
  };
  for (const Case& c : {Case{1, 1, "O1", 0}, Case{2, 1, "G00X0", 4}, Case{3, 1, long_line, 10},
                        Case{4, 1, "G01Y5", 311}, Case{5, 1, "M30", 318}, Case{6, 0, "", 0}, Case{0, 0, "", 0}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(ReadNcLine(Path("p.nc"), c.n, &line, &offset), c.ok);
    EXPECT_EQ(line, c.text);
    if (c.ok) {
      EXPECT_EQ(offset, c.offset);
    }
  }
  // A last line ended by its '\n' has no empty line after it.
  WriteFileBytes(Path("q.nc"), "A\nB\n");
  EXPECT_EQ(ReadNcLine(Path("q.nc"), 2, &line, &offset), 1);
  EXPECT_EQ(line, "B");
  EXPECT_EQ(ReadNcLine(Path("q.nc"), 3, &line, &offset), 0);
  // An empty line in the middle is a line.
  WriteFileBytes(Path("e.nc"), "A\n\nB\n");
  EXPECT_EQ(ReadNcLine(Path("e.nc"), 2, &line, &offset), 1);
  EXPECT_EQ(line, "");
  EXPECT_EQ(ReadNcLine(Path("none.nc"), 1, &line, &offset), 0);
}

TEST_F(MouseToolsTest, NcSearchTextsAndKindsAndTheRunsStreamUntouched) {
  WriteFileBytes(Path("p.nc"), "O1\nG00X0\nG01X10\n");
  nc_program.nc_file_path = Path("p.nc");
  // The run's own reading stream: the search must leave it alone.
  std::FILE* run_stream = std::fopen(Path("p.nc").c_str(), "rb");
  ASSERT_NE(run_stream, nullptr);
  ASSERT_EQ(std::fgetc(run_stream), 'O');
  nc_program.nc_file = run_stream;
  run_in_progress = 1;
  struct Case {
    int32_t found;
    int32_t kind;
    std::string text;
  };
  for (const Case& c : {Case{0, STATUS_PROGRAM, ""}, Case{-99999999, STATUS_MESSAGE, "No node there."},
                        Case{3, STATUS_FOUND, "G01X10"}, Case{-2, STATUS_FOUND, "G00X0"},
                        Case{9, STATUS_MESSAGE, Path("p.nc") + " has no line 9"}}) {
    SCOPED_TRACE(c.found);
    status_found_line = c.found;
    SearchNcLineOfPick(main_window);
    EXPECT_EQ(status_kind, c.kind);
    if (c.kind == STATUS_FOUND) {
      EXPECT_EQ(status_block_text, c.text);
    } else if (c.kind == STATUS_MESSAGE) {
      EXPECT_EQ(status_message, c.text);
    }
  }
  EXPECT_EQ(nc_program.nc_file, run_stream);
  EXPECT_EQ(std::ftell(run_stream), 1);
  EXPECT_EQ(std::fgetc(run_stream), '1');
  // The program gone: kind 4 naming the file; the run's stream still there.
  std::filesystem::remove(Path("p.nc"));
  status_found_line = 2;
  SearchNcLineOfPick(main_window);
  EXPECT_EQ(status_kind, STATUS_MESSAGE);
  EXPECT_EQ(status_message, Path("p.nc") + " cannot be opened");
  EXPECT_EQ(nc_program.nc_file, run_stream);
  nc_program.nc_file = nullptr;
  run_in_progress = 0;
  std::fclose(run_stream);
}

TEST_F(MouseToolsTest, EachPaletteButtonPressesItsKey) {
  ASSERT_NE(palette_window, NO_WINDOW);
  EXPECT_EQ(DialogTemplateId(palette_window), 226);
  EXPECT_EQ(GetWindowTitle(palette_window), palette_title);
  EXPECT_EQ(GetDialogItemText(palette_window, 165), palette_labels[0]);
  EXPECT_EQ(GetDialogItemText(palette_window, 220), palette_labels[19]);
  EXPECT_EQ(IsWindowShown(palette_window), settings.show_palette ? 1 : 0);
  main_window_hooks.handle_key = RecordKey;
  keys_seen.clear();
  pick_resets_seen.clear();
  const int32_t ids[20] = {165, 184, 223, 218, 222, 175, 176, 177, 178, 217,
                           214, 215, 216, 219, 224, 182, 183, 185, 221, 220};
  for (int32_t id : ids) SendWindowMessage(palette_window, MSG_COMMAND, static_cast<uint64_t>(id), 0);
  EXPECT_EQ(keys_seen, (std::vector<int32_t>{'R', 'F', 'Z', 'W', 'S', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                                             '0', 'U', 'D', 'P', 'C', 'B'}));
  std::vector<int32_t> resets(20, 1);
  resets[18] = resets[19] = 0;  // C and B keep the node lookup
  EXPECT_EQ(pick_resets_seen, resets);
  main_window_hooks.handle_key = HandleMainWindowKey;
}

// W from the palette zooms about the view point, not the node under it.
TEST_F(MouseToolsTest, PaletteZoomActsAboutTheViewPoint) {
  view_state.cursor_point = ScreenPoint{centre_.x + 80, centre_.y + 40};
  int i = -1, j = 0;
  ASSERT_EQ(FindGridCellAtScreenPoint(view_state.cursor_point.x, view_state.cursor_point.y, &i, &j), 1);
  SendWindowMessage(palette_window, MSG_COMMAND, 218, 0);
  EXPECT_FALSE(std::abs(view_state.rotation_centre[0] - i * grid_pitch) < 1e-9 &&
               std::abs(view_state.rotation_centre[1] - j * grid_pitch) < 1e-9);
}

}  // namespace
