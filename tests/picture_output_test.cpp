// Picture output of the view: when an output refines a decimated view
// first, the PNG of the sample pocket (size, format, pixels, golden), the
// tool never left in the back buffer, Ctrl+C, Ctrl+P and P, the write
// failures (unwritable folder, a "tmp.png" link, a failing write), the
// printed size and the headless print request.
#include <gtest/gtest.h>
#include <png.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/file_commands.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/overlay_hooks.h"
#include "app/picture_commands.h"
#include "app/run_control.h"
#include "common/files.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_ncsource.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "cutting/cut_threads.h"
#include "cutting/tool_profile.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/main_paint.h"
#include "display/overlays.h"
#include "display/picture_output.h"
#include "display/raster.h"
#include "display/surface_png.h"
#include "display/tool_shape.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "golden_png.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/tool_file.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "pocket_fixture.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

namespace {


// libpng's own reading of a file: header and rows, or 0.
struct PngFile {
  // The header fields stay 0 until ReadPngWithLibpng has read the header.
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
  // Three bytes per pixel, row after row without gaps: pixel (x, y) starts at (y * width + x) * 3.
  // It keeps its zeros when the file is not 8-bit RGB.
  std::vector<uint8_t> rgb;
};
// Reads a written file without the program's own decoder, so that the tests can check the header
// as another reader sees it. A result of 1 says that the header was read; the rows are filled in
// for 8-bit RGB alone, so callers check the format or the values as well.
int ReadPngWithLibpng(const std::string& path, PngFile* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, which then returns non-zero and takes
  // the clean-up branch. The test of info comes first: without it png may be null, and png_jmpbuf
  // would read through it.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(f);
    return 0;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_get_IHDR(png, info, &out->width, &out->height, &out->bit_depth, &out->colour_type, &out->interlace, nullptr,
               nullptr);
  // The cast comes first so that the product is formed in size_t and not in 32 bits.
  out->rgb.assign(static_cast<size_t>(out->width) * out->height * 3, 0);
  // Other formats are skipped because the buffer holds three bytes per pixel: an 8-bit RGBA row
  // would need four and run past its end.
  for (uint32_t y = 0; y < out->height && out->colour_type == PNG_COLOR_TYPE_RGB && out->bit_depth == 8; ++y)
    png_read_row(png, out->rgb.data() + static_cast<size_t>(y) * out->width * 3, nullptr);
  // The jump target is still armed up to here, so the structures are destroyed just once, either
  // here or in the branch above.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return 1;
}

// Pixel-by-pixel equality of two surfaces over a width x height block.
::testing::AssertionResult SameBlock(const Surface& a, int32_t ax, int32_t ay, const Surface& b, int32_t bx,
                                     int32_t by, int32_t width, int32_t height) {
  // Stops at the first difference and reports it relative to the block, not to either surface; add
  // the offsets to find the pixel itself.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (GetSurfacePixel(a, ax + x, ay + y) != GetSurfacePixel(b, bx + x, by + y))
        return ::testing::AssertionFailure() << "differs at " << x << "," << y;
  return ::testing::AssertionSuccess();
}

// Drives the wired application through window messages and checks what the headless platform
// recorded. The program keeps its state in globals, so SetUp sets what the tests depend on and
// TearDown puts back what would reach the next test. Most picture tests start with CutPocket.
class PictureTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    UseVirtualClock(0);
    UseBatchMessageAnswers();
    ResetHeadlessRecord();
    command_line = CommandLineState{};
    // Display mode has to be on: with batch_no_display set, the overlays draw nothing and write
    // errors go to stderr instead of a message box.
    command_line.batch_no_display = 0;
    settings.tool_display = 1;
    settings.tool_top_colour_mode = 1;
    settings.show_basic_axis = 1;
    settings.show_construction_points = 0;
    settings.mesh_mode = 0;
    settings.colour_mode = 0;
    settings.sound_on = 0;
    settings.show_progress = 0;
    // Mode 2 refines a decimated view without asking, so the tests that save from one need no
    // scripted answer. Tests of the question set mode 1 themselves.
    settings.detail_display_mode = 2;
    settings.rapid_feedrate = 999999999.0;
    // The scripted captions in these tests, such as "Save Image" and "Write Error", are the
    // English ones.
    english_texts = 1;
    surface_state = 0;
    nc_modal = NcModalState{};
    current_motion = CurrentMotion{};
    stop_mode = STOP_NONE;
    interference_mode = 0;
    arbor_check_mode = 0;
    SetCutBandCount(0);
    pending_blit_rect = PendingBlitRect{};
    view_state = ViewState{};
    file_commands = FileCommandState{};
    print_setup_done = 0;
    SetPocketTestColours();
    for (const char* f : {"FANUC_1000.CTL", "SAMPLE.TTL", "SAMPLE_HOLDER.ATL", "VMC_3AXIS.MTL", "pocket.nc"})
      WriteFileBytes(Path(f), ReadFileBytes(SamplePath(f)));
    // The copies in the temporary directory are named here before the readers run, since these
    // take their paths from definition_files.
    definition_files.controller_file_path = Path("FANUC_1000.CTL");
    definition_files.machine_file_path = Path("VMC_3AXIS.MTL");
    definition_files.tool_file_path = Path("SAMPLE.TTL");
    ReadControllerDefinition();
    ReadMachineDefinition();
    WireApplicationHooks();
    window_ = CreatePlatformWindow(WINDOW_MAIN, HandleMainWindowMessage, NO_WINDOW);
    main_window_minimised = 0;
    main_window = window_;
    // The client area is the picture plus the margins left of and above the view area, which
    // leaves exactly kWidth x kHeight for the view.
    SetClientRect(window_, WindowRect{0, 0, kRight, kBottom});
    SetViewDrawArea(kRight, kBottom);
    SetViewIconOrigin(kBottom);
    ASSERT_EQ(CreateBackBuffer(), 1);
  }
  void TearDown() override {
    run_hooks = RunHooks();
    FreeToolShapeBuffers();
    build_tool_shape_hook = nullptr;
    // WriteFaultTest swaps in a write that fails every time and does not undo it itself. Left in
    // place, it would make later picture writes in this process fail too.
    safe_write_function = [](int fd, const void* data, size_t size) -> long { return ::write(fd, data, size); };
    FreeWorkGrid();
    FreeBackBuffer();
    DeleteGdiResources();
    ResetMessageCore();
    ResetHeadlessRecord();
    UseSteadyClock();
    main_window = NO_WINDOW;
    command_line.batch_no_display = 1;
    english_texts = 0;
    TempDirTest::TearDown();
  }

  // The sample pocket cut into a 100 x 60 block at pitch 0.5, viewed at
  // 315/45 at the given display step, rendered and painted with the tool
  // standing in the pocket at the program's last point.
  void CutPocket(int32_t display_step) {
    definition_files.tool_file_path = Path("SAMPLE.TTL");
    ReadToolTable();
    FreeWorkGrid();
    SetDataLevel(1);
    grid_pitch = 0.5;
    // Nodes, not cells: 201 nodes at pitch 0.5 span 200 * 0.5 = 100, and 121 span 60. With the
    // origin at Z -20 and the top at 0 the block is 20 thick.
    grid_nx = 201;
    grid_ny = 121;
    grid_origin[0] = grid_origin[1] = 0.0;
    grid_origin[2] = -20.0;
    stock_top_corner[0] = 100;
    stock_top_corner[1] = 60;
    stock_top_corner[2] = 0;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    grid_allocated = 1;
    work_state = WORK_SURFACE;
    surface_state = 2;
    move_pitch = 0.25;
    SelectTool(current_tool_no, 0, grid_pitch);
    control_point[0] = control_point[1] = 0;
    control_point[2] = 200;
    // The sample pocket without its last retract, so that the tool stands
    // in the pocket at the end.
    std::string program = ReadFileBytes(Path("pocket.nc"));
    // The block is found by its text, so a changed sample program must stop the test here. The
    // erase takes the line feed along (+ 1), which leaves no empty line behind.
    const size_t retract = program.find("N180 G00 Z150.");
    ASSERT_NE(retract, std::string::npos);
    program.erase(retract, program.find('\n', retract) - retract + 1);
    WriteFileBytes(Path("pocket_in.nc"), program);
    nc_program.nc_file_path = Path("pocket_in.nc");
    // The send returns when the run has ended, so its result can be checked straight away.
    SendWindowMessage(window_, MSG_COMMAND, CMD_RUN_CUT, 0);
    ASSERT_EQ(run_in_progress, 0);
    ASSERT_EQ(run_alarm_code, 0);
    // The view is set after the cut, and the paint that follows renders the finished block at the
    // wanted step. The last check makes sure that the back buffer really has that step, on which
    // the output tests build.
    SetStep(display_step);
    Paint();
    ASSERT_EQ(rendered_display_step, display_step);
  }

  // Sets the camera and then works back from the wanted step to the dots setting that yields it.
  // The zoom must be known first, hence the fit before the second optimize_dots. At a zoom of 9
  // and pitch 0.5, step 3 gives 3 * 9 * 0.5 * 10 / 9 = 15 dots, and step 1 gives 5.
  void SetStep(int32_t display_step) {
    ViewState& v = view_state;
    v.view_angle_a = 315;
    v.view_angle_b = 45;
    v.perspective = 1;
    v.optimize_drawing = 1;
    v.optimize_dots = 1.0f;
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(kRight, kBottom);
    ZoomToFit();
    // The setting is held at 1 or more: at a zoom of 1.5, step 1 would come to 0.83 and is raised
    // to 1.
    v.optimize_dots = std::max(1.0f, static_cast<float>(display_step * v.zoom * grid_pitch * 10.0 / 9.0));
    ComputeDisplayStep(1);
    // The formula is only a way to reach the step, so the result is checked before anything is
    // projected with it.
    ASSERT_EQ(v.display_step, display_step);
    ProjectGridToScreen();
  }

  // Asks for a full render and has the paint carried out before returning, so callers can look at
  // the back buffer and the window at once.
  void Paint() {
    rerender_pending = 1;
    InvalidateWindow(window_);
    UpdateWindowNow(window_);
  }

  // What the outputs must give: a full render at `step` (0: every node)
  // with the tool at control_point and the view icon, without touching the
  // state the program uses.
  void ExpectedPicture(int32_t every_node, Surface* out) {
    Surface full;
    ASSERT_EQ(AllocateSurface(full, back_buffer.width, back_buffer.height, 0), 1);
    // With every_node 0 the back buffer is taken as it stands, which is right only if it was
    // rendered at step 1 already. With 1 the picture is rendered afresh, whatever the back buffer
    // holds.
    if (every_node) {
      // SetStep overwrites the angles, the zoom, the dots and the step, so the whole view state is
      // kept and put back.
      const ViewState kept = view_state;
      SetStep(1);
      RenderWorkpiece(&full);
      view_state = kept;
      // The projected grid is not part of view_state and still belongs to step 1, so it has to be
      // computed again after the restore.
      ProjectGridToScreen();
    } else {
      CopyRect(full, 0, 0, full.width, full.height, back_buffer, 0, 0);
    }
    // Drawing the reference tool goes through the same globals as the window's tool. They are put
    // back so that the next tool move in the window still works from the frame that is shown
    // there.
    const ToolFrame frame = tool_frame;
    const PendingBlitRect box = pending_blit_rect;
    ProjectToolShape(control_point);
    DrawToolShape(full);
    DrawViewIcon(full);
    tool_frame = frame;
    pending_blit_rect = box;
    ASSERT_EQ(AllocateSurface(*out, kWidth, kHeight, 0), 1);
    // Pixel (0, 0) of the picture is the top left corner of the view area, not of the window.
    CopyRect(*out, 0, 0, kWidth, kHeight, full, VIEW_AREA_LEFT, VIEW_AREA_TOP);
  }

  // The back buffer equals a fresh render of what it was rendered with
  // (no tool), and the window that plus the tool and the icon.
  void ExpectNoGhost(const double* previous_point = nullptr) {
    Surface fresh;
    ASSERT_EQ(AllocateSurface(fresh, back_buffer.width, back_buffer.height, 0), 1);
    RenderWorkpiece(&fresh);
    EXPECT_TRUE(SameBlock(back_buffer, VIEW_AREA_LEFT, VIEW_AREA_TOP, fresh, VIEW_AREA_LEFT, VIEW_AREA_TOP, kWidth,
                          kHeight))
        << "back buffer";
    Surface want, old_icon;
    ASSERT_EQ(AllocateSurface(want, window_dc.surface.width, window_dc.surface.height, 0), 1);
    ASSERT_EQ(AllocateSurface(old_icon, window_dc.surface.width, window_dc.surface.height, 0), 1);
    // Two references grow from the same bare render: `want` gets the tool and the present icon,
    // `old_icon` gets only the icon as it was at the previous control point.
    CopyRect(want, 0, 0, want.width, want.height, fresh, 0, 0);
    CopyRect(old_icon, 0, 0, want.width, want.height, fresh, 0, 0);
    const ToolFrame frame = tool_frame;
    ProjectToolShape(control_point);
    DrawToolShape(want);
    DrawViewIcon(want);
    tool_frame = frame;
    if (previous_point) {
      // The start cross marks the control point; a tool move alone leaves
      // the one of the last paint (the next paint takes it away).
      double now[3] = {control_point[0], control_point[1], control_point[2]};
      // DrawViewIcon takes the place of the start cross from the global control_point, so the old
      // point is lent to it for one call.
      for (int k = 0; k < 3; ++k) control_point[k] = previous_point[k];
      DrawViewIcon(old_icon);
      for (int k = 0; k < 3; ++k) control_point[k] = now[k];
    }
    int32_t differ = 0;
    for (int32_t y = VIEW_AREA_TOP; y < kBottom; ++y)
      for (int32_t x = VIEW_AREA_LEFT; x < kRight; ++x) {
        const uint32_t got = GetSurfacePixel(window_dc.surface, x, y);
        if (got == GetSurfacePixel(want, x, y)) continue;
        // A pixel that differs from the wanted one is let through only if the old icon changed it
        // from the bare render and the window shows exactly that colour. Remains of the tool
        // anywhere else still count.
        if (previous_point && GetSurfacePixel(old_icon, x, y) != GetSurfacePixel(fresh, x, y) &&
            got == GetSurfacePixel(old_icon, x, y))
          continue;
        ++differ;
      }
    // The pixels are counted instead of stopping at the first, so a failure shows how large the
    // leftover is.
    EXPECT_EQ(differ, 0) << "window pixels that are neither the render, the tool nor the icon";
  }

  // The other numbers follow from this size: the PNG header of 1000 x 600 and the printed page of
  // 6250 x 3750 dots.
  static constexpr int32_t kWidth = 1000, kHeight = 600;
  static constexpr int32_t kRight = VIEW_AREA_LEFT + kWidth, kBottom = VIEW_AREA_TOP + kHeight;
  WindowId window_ = NO_WINDOW;
};

// ---- when an output refines the view ----------------------------------------------------

struct DetailCase {
  const char* name;
  int32_t mode;  // "DISPLAY GUIDANCE": 0 NO, 1 YES, 2 DETAIL
  int32_t step;  // rendered_display_step
  int32_t mesh;  // rendered_mesh_mode
  // With 0 no answer is scripted, for the cases in which no question may come up.
  int32_t answer;
  // `asked` is the number of message boxes, `refined` the value that RefineViewForOutput must
  // return.
  int32_t asked, refined;
};
// GoogleTest finds this overload by the argument's type and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.name; }

class DetailTableTest : public PictureTest, public ::testing::WithParamInterface<DetailCase> {};

// A question is due only in mode 1, and only if the shown render is both decimated and without
// mesh. So yes_step3_yes asks and refines, yes_step3_no asks and leaves the view alone, and
// detail_step3 refines unasked.
TEST_P(DetailTableTest, AskedAndRefined) {
  const DetailCase& c = GetParam();
  CutPocket(3);
  settings.detail_display_mode = c.mode;
  // Only the record of what was last rendered is changed; the view itself stays at step 3 from
  // CutPocket. That is why display_step must be 3 at the end even in the step 1 cases.
  rendered_display_step = c.step;
  rendered_mesh_mode = c.mesh;
  UseScriptedMessageAnswers(nullptr);
  // yes_step1 and yes_step3_mesh script a YES as well, although no question may appear: the answer
  // must not bring about a refinement.
  if (c.answer) ScriptMessageAnswer(c.answer, "Detail Display?", "Skip Displaying");
  message_box_log.clear();
  EXPECT_EQ(RefineViewForOutput(window_), c.refined);
  EXPECT_EQ(static_cast<int32_t>(message_box_log.size()), c.asked);
  if (c.asked) {
    EXPECT_EQ(message_box_log[0].flags, BOX_YES_NO | BOX_ICON_QUESTION | BOX_TOPMOST);
  }
  // A refinement renders every node once, then the normal step is back.
  EXPECT_EQ(rendered_display_step, c.refined ? 1 : c.step);
  EXPECT_EQ(view_state.display_step, 3);
  EXPECT_EQ(settings.mesh_mode, 0);
}

// Of these nine cases only yes_step3_yes and detail_step3 refine. The mesh cases repeat step 3
// with a mesh render, which is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Modes, DetailTableTest,
    ::testing::Values(DetailCase{"no_step3", 0, 3, 0, 0, 0, 0}, DetailCase{"yes_step3_yes", 1, 3, 0, ANSWER_YES, 1, 1},
                      DetailCase{"yes_step3_no", 1, 3, 0, ANSWER_NO, 1, 0},
                      DetailCase{"detail_step3", 2, 3, 0, 0, 0, 1}, DetailCase{"no_step1", 0, 1, 0, 0, 0, 0},
                      DetailCase{"yes_step1", 1, 1, 0, ANSWER_YES, 0, 0}, DetailCase{"detail_step1", 2, 1, 0, 0, 0, 0},
                      DetailCase{"yes_step3_mesh", 1, 3, 1, ANSWER_YES, 0, 0},
                      DetailCase{"detail_step3_mesh", 2, 3, 1, 0, 0, 0}),
    [](const ::testing::TestParamInfo<DetailCase>& i) { return std::string(i.param.name); });

TEST_F(PictureTest, TheQuestionInJapanese) {
  CutPocket(3);
  english_texts = 0;
  settings.detail_display_mode = 1;
  UseScriptedMessageAnswers(nullptr);
  // The caption and text are given in full, and both counters below must be 0: the scripted answer
  // was used and no other message came up.
  ScriptMessageAnswer(ANSWER_NO, "精度を上げても良いですか？", "現在表示が間引かれています");
  EXPECT_EQ(AskDetailDisplay(window_), 0);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  EXPECT_EQ(CountUnscriptedMessages(), 0);
}

// ---- the PNG of the pocket ----------------------------------------------------------------

TEST_F(PictureTest, SavedPngOfThePocketIsTheDecoratedPicture) {
  CutPocket(1);
  // The reference is made before the command runs, so it cannot pick up anything that the output
  // leaves behind.
  Surface want;
  ExpectedPicture(0, &want);
  file_commands.image_proposed_name = "pocket_view.png";
  // The preset makes the command take the proposed name without a dialog. It holds for one save,
  // so it must be back at 0 afterwards.
  file_commands.file_preset = 1;
  SendWindowMessage(window_, MSG_COMMAND, CMD_SAVE_VIEW_IMAGE, 0);
  EXPECT_EQ(file_commands.file_preset, 0);
  const std::string bytes = ReadFileBytes(Path("pocket_view.png"));
  ASSERT_FALSE(bytes.empty());
  Surface decoded;
  // The file is decoded twice: here by the program's own decoder for the pixels, below by libpng
  // for the header.
  ASSERT_EQ(DecodeSurfacePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &decoded), 1);
  ASSERT_EQ(decoded.width, kWidth);
  ASSERT_EQ(decoded.height, kHeight);
  EXPECT_TRUE(SameBlock(decoded, 0, 0, want, 0, 0, kWidth, kHeight));
  PngFile file;
  ASSERT_EQ(ReadPngWithLibpng(Path("pocket_view.png"), &file), 1);
  EXPECT_EQ(file.width, 1000u);
  EXPECT_EQ(file.height, 600u);
  EXPECT_EQ(file.bit_depth, 8);
  EXPECT_EQ(file.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(file.interlace, PNG_INTERLACE_NONE);
  // The tool and the icon are in it: it differs from the bare back buffer.
  int32_t decorated = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      decorated += GetSurfacePixel(decoded, x, y) != GetSurfacePixel(back_buffer, VIEW_AREA_LEFT + x, VIEW_AREA_TOP + y);
  // Equality with the reference alone would not notice a tool that failed to draw, since it would
  // be absent from both pictures.
  EXPECT_GT(decorated, 500);
  golden::ExpectGoldenPng(decoded, RasterRect{0, 0, kWidth, kHeight}, "picture/pocket_315_45.png");
  // Saving must not leave the decorations in the back buffer, or later tool moves would bring them
  // back into the window.
  ExpectNoGhost();
  // A tool move afterwards takes back only what the window showed.
  const double kBefore[3] = {control_point[0], control_point[1], control_point[2]};
  // The tool moves 20 in X and 10 in Y at the same height, so its old frame has to be taken back
  // from the window. No paint follows, which is why the old start cross is allowed for below.
  const double next[3] = {control_point[0] - 20, control_point[1] - 10, control_point[2]};
  control_point[0] = next[0];
  control_point[1] = next[1];
  control_point[2] = next[2];
  MoveToolImageInWindow(control_point);
  DrawViewIconInWindow();
  ExpectNoGhost(kBefore);
}

TEST_F(PictureTest, FromADecimatedViewTheSavedPictureIsAFullDetailRender) {
  CutPocket(3);
  file_commands.image_proposed_name = "detail.png";
  file_commands.file_preset = 1;
  SendWindowMessage(window_, MSG_COMMAND, CMD_SAVE_VIEW_IMAGE, 0);
  Surface want;
  // The reference renders every node itself, so it does not lean on the refined back buffer that
  // the command has just produced.
  ExpectedPicture(1, &want);
  const std::string bytes = ReadFileBytes(Path("detail.png"));
  Surface decoded;
  ASSERT_EQ(DecodeSurfacePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &decoded), 1);
  EXPECT_TRUE(SameBlock(decoded, 0, 0, want, 0, 0, kWidth, kHeight));
  // The refined render stays until the next full render; the step is back.
  EXPECT_EQ(rendered_display_step, 1);
  EXPECT_EQ(view_state.display_step, 3);
  // The same golden image as for the view at step 1: where the output starts from must not show in
  // the file.
  golden::ExpectGoldenPng(decoded, RasterRect{0, 0, kWidth, kHeight}, "picture/pocket_315_45.png");
  // The next camera change renders at the normal step again.
  RepaintMainWindow(window_);
  EXPECT_EQ(rendered_display_step, 3);
}

TEST_F(PictureTest, TheSaveDialogNamesTheFileAndCancelSavesNothing) {
  CutPocket(1);
  UseScriptedFileDialogAnswers(nullptr);
  settings.dmf_dir = dir_;
  file_commands.image_proposed_name = "proposed.png";
  ScriptFileDialogCancel("Save Image");
  // SetUp left file_preset at 0, so this save goes through the dialog, which must offer the
  // proposed name.
  SendWindowMessage(window_, MSG_COMMAND, CMD_SAVE_VIEW_IMAGE, 0);
  ASSERT_EQ(file_dialog_log.size(), 1u);
  EXPECT_EQ(file_dialog_log[0].request.file_name, "proposed.png");
  EXPECT_FALSE(std::filesystem::exists(Path("proposed.png")));
  ScriptFileDialog("Save Image", Path("chosen.png"), 1);
  SendWindowMessage(window_, MSG_COMMAND, CMD_SAVE_VIEW_IMAGE, 0);
  // The chosen path becomes the proposal for the next save.
  EXPECT_EQ(file_commands.image_proposed_name, Path("chosen.png"));
  const std::string bytes = ReadFileBytes(Path("chosen.png"));
  Surface decoded;
  ASSERT_EQ(DecodeSurfacePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &decoded), 1);
  EXPECT_EQ(decoded.width, kWidth);
  EXPECT_EQ(CountUnusedFileDialogScripts(), 0);
  // TearDown does not change the dialog answers, so the test puts the batch ones back itself.
  UseBatchFileDialogAnswers();
}

TEST_F(PictureTest, PngBytesAreRedGreenBlue) {
  Surface s;
  // Three different channel values show up any swap: red 0x30 is the third byte from the right,
  // blue 0x10 the lowest. The 3 x 2 pixels make 3 * 2 * 3 = 18 bytes.
  ASSERT_EQ(AllocateSurface(s, 3, 2, 0x00302010), 1);
  ASSERT_EQ(SaveWindowAreaAsPng("flat.png", s, 0, 0, 3, 2), 1);
  PngFile file;
  ASSERT_EQ(ReadPngWithLibpng(Path("flat.png"), &file), 1);
  ASSERT_EQ(file.rgb.size(), 18u);
  for (size_t i = 0; i < file.rgb.size(); i += 3) {
    EXPECT_EQ(file.rgb[i], 0x30);
    EXPECT_EQ(file.rgb[i + 1], 0x20);
    EXPECT_EQ(file.rgb[i + 2], 0x10);
  }
}

// ---- Ctrl+C, Ctrl+P, P ----------------------------------------------------------------------

TEST_F(PictureTest, CopyToClipboardRecordsThePicture) {
  CutPocket(1);
  Surface want;
  ExpectedPicture(0, &want);
  ASSERT_EQ(CopyViewToClipboardCommand(window_), 1);
  ASSERT_EQ(headless_record.clipboard_width, kWidth);
  ASSERT_EQ(headless_record.clipboard_height, kHeight);
  Surface got;
  // The recorded pixels are read in place, as rows of kWidth pixels without gaps.
  ASSERT_EQ(WrapSurface(got, headless_record.clipboard.data(), kWidth, kHeight, kWidth), 1);
  EXPECT_TRUE(SameBlock(got, 0, 0, want, 0, 0, kWidth, kHeight));
  ExpectNoGhost();
}

TEST_F(PictureTest, WithoutAWorkpieceTheKeysGiveNoPicture) {
  work_state = WORK_NONE;
  EXPECT_EQ(CopyViewToClipboardCommand(window_), 0);
  EXPECT_EQ(OpenViewInViewerCommand(window_), 0);
  EXPECT_EQ(headless_record.clipboard_width, 0);
  EXPECT_TRUE(headless_record.opened_files.empty());
  // The number of presents is taken before the command, because the repaint is the only effect
  // left to observe without a workpiece.
  const int64_t presents = headless_record.presents;
  RefreshViewInDetailCommand(window_, 0);
  EXPECT_GT(headless_record.presents, presents);  // only repainted
}

TEST_F(PictureTest, ViewerGetsTmpPngByItsAbsolutePath) {
  CutPocket(1);
  Surface want;
  ExpectedPicture(0, &want);
  ASSERT_EQ(OpenViewInViewerCommand(window_), 1);
  const std::string bytes = ReadFileBytes(Path("tmp.png"));
  Surface decoded;
  ASSERT_EQ(DecodeSurfacePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &decoded), 1);
  EXPECT_TRUE(SameBlock(decoded, 0, 0, want, 0, 0, kWidth, kHeight));
  ASSERT_EQ(headless_record.opened_files.size(), 1u);
  // canonical gives an absolute path with links resolved, so the viewer does not depend on the
  // current directory.
  EXPECT_EQ(headless_record.opened_files[0], std::filesystem::canonical(Path("tmp.png")).string());
  // Overwritten by the next one.
  ASSERT_EQ(OpenViewInViewerCommand(window_), 1);
  EXPECT_EQ(headless_record.opened_files.size(), 2u);
}

TEST_F(PictureTest, PRendersOnceInDetailThenTheNormalStepComesBack) {
  CutPocket(3);
  // Mesh display is switched on to show that the detail render leaves the mesh out
  // (rendered_mesh_mode 0) while the setting itself survives.
  settings.mesh_mode = 1;
  const float dots = view_state.optimize_dots;
  // Without Shift: the step of "OPTIMIZE DOTS" 1.0.
  ViewState probe = view_state;
  // The step for 1.0 dots depends on the zoom, so it is computed here instead of written down.
  // Then the view state is put back and the step recomputed, and the commands start from step 3
  // again.
  view_state.optimize_dots = 1.0f;
  ComputeDisplayStep(1);
  const int32_t one_dot_step = view_state.display_step;
  view_state = probe;
  ComputeDisplayStep(1);
  ASSERT_EQ(view_state.display_step, 3);
  RefreshViewInDetailCommand(window_, 0);
  EXPECT_EQ(rendered_display_step, one_dot_step);
  EXPECT_EQ(rendered_mesh_mode, 0);
  EXPECT_EQ(settings.mesh_mode, 1);
  EXPECT_EQ(view_state.optimize_dots, dots);
  EXPECT_EQ(view_state.display_step, 3);
  // The second argument stands for Shift: every node is drawn, whatever the dots setting gives.
  RefreshViewInDetailCommand(window_, 1);
  EXPECT_EQ(rendered_display_step, 1);
  EXPECT_EQ(view_state.display_step, 3);
  settings.mesh_mode = 0;
  RepaintMainWindow(window_);
  EXPECT_EQ(rendered_display_step, 3);
}

// ---- failures to write ------------------------------------------------------------------

// Root writes into read-only folders: the test drops the capability that
// lets it (from the effective set only) while the folder is read-only.
struct DacOverride {
  // Version 3 of the call splits the capability sets over two structures of 32 bits each, so both
  // calls need an array of two.
  __user_cap_data_struct kept[2] = {};
  int dropped = 0;
  // Clears the bits in the effective set alone. The permitted set keeps them, and that is what
  // lets Restore raise them again. If either call fails, `dropped` stays 0 and Restore does
  // nothing.
  void Drop() {
    __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &h, kept) != 0) return;
    __user_cap_data_struct now[2] = {kept[0], kept[1]};
    // The three capabilities are numbers 1, 2 and 3, so they all lie in the first structure: the
    // cleared mask is 0xE.
    now[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    dropped = ::syscall(SYS_capset, &h, now) == 0;
  }
  void Restore() {
    if (!dropped) return;
    __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &h, kept);
    dropped = 0;
  }
  // Covers a test that leaves early through a failed assertion. After an explicit Restore it has
  // nothing left to do.
  ~DacOverride() { Restore(); }
};

struct WriteFault {
  const char* name;
  int kind;  // 0 unwritable folder, 1 "tmp.png" a link to a file, 2 failing write
};
void PrintTo(const WriteFault& f, std::ostream* os) { *os << f.name; }

class WriteFaultTest : public PictureTest, public ::testing::WithParamInterface<WriteFault> {};

// Kinds 0 and 2 must fail with one message and keep the old file. Kind 1 is a write that succeeds
// and returns early, after checking that the link was replaced and not followed.
TEST_P(WriteFaultTest, MessageOldFileKeptNothingOpened) {
  CutPocket(1);
  const std::string old_bytes = "old picture";
  std::string folder = dir_;
  if (GetParam().kind == 1) {
    // The link's target must come out byte-identical; the link is replaced.
    WriteFileBytes(Path("target.bin"), old_bytes);
    ASSERT_EQ(::symlink(Path("target.bin").c_str(), Path("tmp.png").c_str()), 0);
    ASSERT_EQ(OpenViewInViewerCommand(window_), 1);
    EXPECT_EQ(ReadFileBytes(Path("target.bin")), old_bytes);
    struct stat st;
    // lstat looks at the name itself and does not follow a link, so a regular file here proves
    // that the link is gone.
    ASSERT_EQ(::lstat(Path("tmp.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const std::string bytes = ReadFileBytes(Path("tmp.png"));
    Surface decoded;
    EXPECT_EQ(DecodeSurfacePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &decoded), 1);
    return;
  }
  WriteFileBytes(Path("tmp.png"), old_bytes);
  DacOverride dac;
  if (GetParam().kind == 0) {
    // Mode 0555 forbids new or renamed entries in the folder, while tmp.png itself stays writable.
    // Overwriting it in place would thus succeed, and the check of the old bytes would catch it.
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    dac.Drop();
  }
  if (GetParam().kind == 2) {
    // Fails the way write(2) does, with -1 and errno set.
    safe_write_function = [](int, const void*, size_t) -> long {
      errno = EIO;
      return -1;
    };
  }
  UseScriptedMessageAnswers(nullptr);
  message_box_log.clear();
  EXPECT_EQ(OpenViewInViewerCommand(window_), 0);
  // Rights come back before the checks, so that neither reading the folder nor removing it meets
  // the read-only mode.
  dac.Restore();
  ::chmod(dir_.c_str(), 0755);
  ASSERT_EQ(message_box_log.size(), 1u);
  EXPECT_EQ(message_box_log[0].caption, "Write Error");
  EXPECT_NE(message_box_log[0].text.find("tmp.png"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Path("tmp.png")), old_bytes);
  EXPECT_TRUE(headless_record.opened_files.empty());
  // No half-written temporary file may remain. The name tmp.png does not match, since the search
  // is for ".tmp" with the dot in front.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaultTest,
                         ::testing::Values(WriteFault{"unwritable_folder", 0}, WriteFault{"tmp_png_link", 1},
                                           WriteFault{"failing_write", 2}),
                         [](const ::testing::TestParamInfo<WriteFault>& i) { return std::string(i.param.name); });

TEST_F(PictureTest, WithoutADisplayTheWriteErrorGoesToStderr) {
  Surface s;
  ASSERT_EQ(AllocateSurface(s, 4, 4, 0), 1);
  command_line.batch_no_display = 1;
  message_box_log.clear();
  ::testing::internal::CaptureStderr();
  // The folder does not exist, so the write must fail; the text goes to stderr with the caption
  // and the path, and no box is opened.
  EXPECT_EQ(SaveWindowAreaAsPng("no_such_folder/x.png", s, 0, 0, 4, 4), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Write Error"), std::string::npos);
  EXPECT_NE(err.find("no_such_folder/x.png"), std::string::npos);
  EXPECT_TRUE(message_box_log.empty());
}

// ---- printing ---------------------------------------------------------------------------------

TEST(PrintedPictureSize, ScreenSizeOnThePage) {
  // Sizes are pixels * printer dpi / screen dpi with the fraction dropped: 7 * 600 / 96 = 43.75
  // gives 43 and 5 * 600 / 96 = 31.25 gives 31. A printer resolution of 0 gives an empty picture.
  struct Case {
    int32_t w, h, printer, screen, pw, ph;
  };
  // 1000 px at 96 dpi is 10.416.. in; at 600 dpi 6250 dots.
  for (const Case& c : {Case{1000, 600, 600, 96, 6250, 3750}, Case{1000, 600, 300, 96, 3125, 1875},
                        Case{7, 5, 600, 96, 43, 31}, Case{100, 100, 96, 96, 100, 100}, Case{100, 100, 0, 96, 0, 0}}) {
    // Starting from -1 shows whether the function really sets both results, even when they are 0.
    int32_t pw = -1, ph = -1;
    PrintedPictureSize(c.w, c.h, c.printer, c.screen, &pw, &ph);
    EXPECT_EQ(pw, c.pw) << c.w << " at " << c.printer;
    EXPECT_EQ(ph, c.ph) << c.h << " at " << c.printer;
  }
  EXPECT_EQ(ScreenDpi(), 96);
}

TEST_F(PictureTest, PrintTakesThePictureAndKeepsTheChoices) {
  CutPocket(1);
  Surface want;
  ExpectedPicture(0, &want);
  // The scripted dialogs hold a reference to this vector, so it must outlive the last print
  // command below.
  std::vector<PrintDialogState> seen;
  // The scripts are used in order: the first print is accepted with three copies and a file, the
  // second is cancelled.
  ScriptPrintDialog([&seen](const PrintDialogState& d) {
    seen.push_back(d);
    PrintDialogAnswer a;
    a.accept = 1;
    a.copies = 3;
    a.output_file = "out.pdf";
    return a;
  });
  ScriptPrintDialog([&seen](const PrintDialogState& d) {
    seen.push_back(d);
    return PrintDialogAnswer{};  // cancelled
  });
  EXPECT_EQ(print_setup_done, 0);
  SendWindowMessage(window_, MSG_COMMAND, CMD_PRINT_VIEW, 0);
  EXPECT_EQ(print_setup_done, 1);
  SendWindowMessage(window_, MSG_COMMAND, CMD_PRINT_VIEW, 0);
  ASSERT_EQ(headless_record.prints.size(), 2u);
  // This reference is valid only until another print is recorded, since that may move the vector's
  // elements. It is not used after the third print.
  const PrintRecord& p = headless_record.prints[0];
  EXPECT_EQ(p.document, "KIRUTA2000");
  EXPECT_EQ(p.accepted, 1);
  EXPECT_EQ(p.copies, 3);
  EXPECT_EQ(p.page_width, 6250);
  EXPECT_EQ(p.page_height, 3750);
  ASSERT_EQ(p.width, kWidth);
  ASSERT_EQ(p.height, kHeight);
  Surface got;
  // The record is const and the surface wraps writable pixels, hence the copy.
  std::vector<uint32_t> pixels = p.pixels;
  ASSERT_EQ(WrapSurface(got, pixels.data(), kWidth, kHeight, kWidth), 1);
  EXPECT_TRUE(SameBlock(got, 0, 0, want, 0, 0, kWidth, kHeight));
  // The first dialog starts landscape; the second from the first's choices.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 1);
  EXPECT_EQ(seen[0].landscape, 1);
  EXPECT_EQ(seen[1].first, 0);
  EXPECT_EQ(seen[1].landscape, 1);
  EXPECT_EQ(seen[1].copies, 3);
  EXPECT_EQ(seen[1].output_file, "out.pdf");
  // A cancelled dialog is still recorded, but as not accepted.
  EXPECT_EQ(headless_record.prints[1].accepted, 0);
  ExpectNoGhost();
  // Shutdown frees the set-up: a print after it starts afresh.
  ASSERT_NE(main_window_hooks.free_printer_setup, nullptr);
  // Called directly, as there is no shutdown in the test. The next dialog must count as the first
  // again and offer 1 copy, not the 3 chosen before.
  main_window_hooks.free_printer_setup();
  ScriptPrintDialog([&seen](const PrintDialogState& d) {
    seen.push_back(d);
    return PrintDialogAnswer{};
  });
  SendWindowMessage(window_, MSG_COMMAND, CMD_PRINT_VIEW, 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].first, 1);
  EXPECT_EQ(seen[2].copies, 1);
  EXPECT_EQ(CountUnusedPrintScripts(), 0);
}

}  // namespace
