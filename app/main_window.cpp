// The main window's life: the start-up chain, the window class and window,
// the create and destroy handlers, the message dispatch and the release
// after the message loop.
#include "app/main_window.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/menus.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "display/colour_dialogs.h"
#include "display/status_line.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/main_paint.h"
#include "display/raster.h"
#include "display/stl_wireframe.h"
#include "display/view_camera.h"
#include "nc/controller_file.h"
#include "nc/definition_watcher.h"
#include "nc/machine_file.h"
#include "nc/nc_source.h"
#include "nc/tool_file.h"
#include "platform/backend.h"
#include "platform/capabilities.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/shell_helpers.h"
#include "workpiece/work_grid.h"

WindowId main_window = NO_WINDOW;
MenuHandle main_menu = NO_MENU;
std::string class_name;
int32_t window_created = 0;
MenuHandle mode_popup_menu = NO_MENU;
WindowId palette_window = NO_WINDOW;
WindowId tool_magazine_window = NO_WINDOW;
int32_t palette_size[2] = {};
int32_t magazine_size[2] = {};
int32_t frame_offset[2] = {};
int32_t window_border = 0;
int32_t main_window_minimised = 0;
// The colour dialog's chooser keeps these; one array for the program.
uint32_t (&chooser_custom_colours)[16] = custom_colours;
int32_t os_code = 0;
int32_t program_bits = 0;
int32_t processor_count = 0;
int32_t print_setup_done = 0;
int32_t wheel_support = 0;
int32_t wheel_scroll_lines = 0;
uint32_t wheel_roll_msg = 0;
int32_t dwm_available = 0;
int32_t dwm_composition_enabled = 0;
int32_t mouse_mode = 11;
int32_t ignore_next_click = 0;
std::vector<std::string> lifecycle_trace;
MainWindowHooks main_window_hooks;

namespace {

constexpr int32_t DEFAULT_CLIENT_WIDTH = 1024;
constexpr int32_t DEFAULT_CLIENT_HEIGHT = 720;
constexpr int32_t DEFAULT_FONT_HEIGHT = 13;
constexpr int32_t ACCELERATOR_VERSION_COMMAND = 104;

// Set when the window could not be made: the loop is never entered.
int32_t window_failed = 0;

void Trace(const char* step) { lifecycle_trace.emplace_back(step); }

bool FilePresetActive() { return file_commands.file_preset != 0; }
void ClearWorkFilePath() { file_commands.work_file_path.clear(); }

template <typename... A>
void CallHook(void (*f)(A...), A... args) {
  if (f) f(args...);
}

bool NoDisplay() { return command_line.batch_no_display != 0; }

// The popup of mouse modes: (command, bitmap) in menu order; a zero command
// starts the second column.
// Without the bitmap images the items carry their names as text too.
struct ModeItem {
  int32_t command;
  int32_t bitmap;
  const char* english;
  const char* japanese;
};
constexpr ModeItem MODE_POPUP_ITEMS[] = {
    {257, 228, "&Rotate view", "視点回転(&R)"},
    {250, 154, "&Measure", "計測(&M)"},
    {248, 264, "&Watch node (final height)", "監視点・最終高さ(&W)"},
    {251, 155, "W&elding", "肉盛り(&E)"},
    {252, 150, "&Grinder", "グラインダー(&G)"},
    {0, 0, nullptr, nullptr},
    {261, 260, "&Light direction", "光源方向(&L)"},
    {254, 149, "&NC search", "NC検索(&N)"},
    {249, 270, "Watch node (&any cut)", "監視点・全切削(&A)"},
    {255, 151, "&Paint brush", "ペンキ塗り(&P)"},
    {256, 152, "&Hera", "ヘラ(&H)"},
    {253, 153, "&Sand paper", "紙やすり(&S)"},
};

void BuildModePopup() {
  if (mode_popup_menu != NO_MENU) DestroyMenuModel(mode_popup_menu);
  mode_popup_menu = CreateMenuModel();
  bool first = true, column_break = false;
  for (const ModeItem& m : MODE_POPUP_ITEMS) {
    if (m.command == 0) {
      column_break = true;
      continue;
    }
    if (!first && !column_break) AppendMenuSeparator(mode_popup_menu);
    MenuItem item;
    item.id = m.command;
    item.bitmap = m.bitmap;
    item.text = english_texts ? m.english : m.japanese;
    item.column_break = column_break ? 1 : 0;
    InsertMenuItemAt(mode_popup_menu, -1, item);
    first = false;
    column_break = false;
  }
}

// Create handler, steps 1-11.
void HandleCreate(WindowId window) {
  const PlatformBackend* b = CurrentBackend();
  if (b->bind_native_window) b->bind_native_window(window);
  main_window = window;
  // 1.
  if (main_menu == NO_MENU) {
    main_menu = CreateMenuModel();
    BuildMainMenu(main_menu);
  }
  SetWindowMenuBar(window, main_menu);
  Trace("LoadMessageFile");
  CallHook(main_window_hooks.load_message_file);
  Trace("InitPluginsAndMenus");
  CallHook(main_window_hooks.init_plugins_and_menus, window, main_menu, static_cast<int32_t>(english_texts));
  CallHook(main_window_hooks.update_menu_checks);
  // 2. The font: our CJK font has no internal leading at 13 px, so the
  // default height stays 13; the command line may ask for another.
  ui_font_height = command_line.ui_font_height > 0 ? command_line.ui_font_height : DEFAULT_FONT_HEIGHT;
  // 3.
  WindowRect client = GetClientRect(window);
  view_state.draw_area_width = client.Width();
  view_state.draw_area_height = client.Height();
  // 4.
  int32_t screen_w = 0, screen_h = 0;
  GetScreenSize(&screen_w, &screen_h);
  Trace("CreateBackBuffer");
  if (!CreateBackBuffer())
    std::fprintf(stderr, "KIRUTA: no memory for the %d x %d picture buffer.\n", screen_w, screen_h);
  CallHook(main_window_hooks.create_back_buffer, screen_w, screen_h);
  // 5.
  UpdateViewRotation();
  file_commands.point_nc_path = "kiruta";
  for (uint32_t& c : chooser_custom_colours) c = 0xFFFFFF;
  // 6.
  if (!NoDisplay()) {
    // 7.
    pump_each_step = CanPumpEachStep();
    // 8.
    BuildModePopup();
    // 9.
    WindowRect outer = GetWindowRect(window);
    window_border = (outer.Width() - client.Width()) / 2;
    if (window_border < 0) window_border = 0;
    if (dwm_composition_enabled) VersionMetrics(os_code, window_border, &frame_offset[0], &frame_offset[1]);
    // 10.
    CallHook(main_window_hooks.create_palette_window, window, settings.show_palette);
    if (settings.show_tool_magazine) CallHook(main_window_hooks.create_magazine_window, window);
  }
  // 11.
  window_created = 1;
  Trace("WindowCreated");
}

SettingsWindowState CurrentWindowState(WindowId window) {
  SettingsWindowState s;
  WindowRect r = GetWindowRect(window);
  s.minimised = main_window_minimised;
  s.show_cmd = main_window_minimised ? SHOW_MINIMIZED : SHOW_NORMAL;
  s.left = r.left;
  s.top = r.top;
  s.right = r.right;
  s.bottom = r.bottom;
  return s;
}

void HandleDestroy(WindowId window) {
  Trace("Destroy");
  EndPausedRunAtShutdown(window);
  if (!NoDisplay()) {
    SettingsWindowState state = CurrentWindowState(window);
    std::string error;
    Trace("SaveSettings");
    if (!SaveSettings(&state, &error) && !error.empty())
      std::fprintf(stderr, "KIRUTA: the settings were not saved: %s\n", Cp932ToUtf8(error).c_str());
    Trace("FreeToolShapeBuffers");
    CallHook(main_window_hooks.free_tool_shape_buffers);
  }
  if (print_setup_done) CallHook(main_window_hooks.free_printer_setup);
  if (settings.editor_close_at_end) CallHook(main_window_hooks.close_editor, settings.editor_kind);
  Trace("FreePlugins");
  CallHook(main_window_hooks.free_plugins);
  SetWindowMenuBar(window, NO_MENU);
  const PlatformBackend* b = CurrentBackend();
  if (b->destroy_native_window) b->destroy_native_window(window);
  window_created = 0;
  main_window = NO_WINDOW;
  PostQuitMessage(0);
}

void HandlePaint(WindowId window) {
  if (HandleMainWindowPaint(window, main_window_minimised)) UpdateWindowTitle(window);
  CallHook(main_window_hooks.paint_main_window, window);
  if (window_created) ReloadChangedDefinitionFiles(window);
  ArmBatchJobTimer(window, 1);
}

void HandleSize(WindowId window, uint64_t wparam, int64_t lparam) {
  main_window_minimised = wparam == SIZE_MINIMIZED ? 1 : 0;
  HandleMainWindowSize(window, static_cast<uint32_t>(wparam), static_cast<int32_t>(LowWord(static_cast<uint64_t>(lparam))),
                       static_cast<int32_t>(HighWord(static_cast<uint64_t>(lparam))));
  CallHook(main_window_hooks.handle_size, window, wparam, lparam);
  ArmBatchJobTimer(window, 0);
}

void HandleTimer(WindowId window, uint32_t timer) {
  if (timer == TIMER_COMMAND_LINE_JOB) {
    if (IsTimerArmed(window, TIMER_COMMAND_LINE_JOB)) Trace("RunBatchJob");
    HandleBatchJobTimer(window);
    return;
  }
  if (timer == TIMER_PAUSE) {
    HandlePauseTimer(window);
    return;
  }
  if (timer == TIMER_RESIZE_SETTLE) {
    HandleResizeSettleTimer(window);
    return;
  }
  CallHook(main_window_hooks.handle_timer, window, timer);
}

}  // namespace

// The palette and the magazine sit at the window's lower right corner.
void PlaceToolWindows(WindowId window) {
  WindowRect r = GetWindowRect(window);
  int32_t b = window_border, fx = frame_offset[0], fy = frame_offset[1];
  if (palette_window != NO_WINDOW && IsWindowShown(palette_window)) {
    MoveWindowTo(palette_window, r.right - b + fx - palette_size[0], r.bottom - b + fx - palette_size[1]);
    SendWindowMessage(palette_window, MSG_PAINT);
  }
  if (tool_magazine_window != NO_WINDOW && IsWindowShown(tool_magazine_window)) {
    // Left of the palette when it is shown, else in the corner itself.
    const int32_t palette_width =
        palette_window != NO_WINDOW && IsWindowShown(palette_window) ? palette_size[0] : 0;
    MoveWindowTo(tool_magazine_window, r.right - b + fy - magazine_size[0] - palette_width,
                 r.bottom - b + fx - magazine_size[1]);
    SendWindowMessage(tool_magazine_window, MSG_PAINT);
  }
}

std::string TitleWorkFilePath() { return file_commands.work_file_path; }

// Closing while a run is on the stack would free the tool buffers and the
// plug-ins under it: the run is told to end and the close comes back after
// it; a paused run is abandoned (its files closed) before the window goes.
int CloseMainWindow(WindowId window) {
  if (run_handler_active) {
    run_aborted = 1;
    StopSounds();
    PostWindowMessage(window, MSG_CLOSE);
    return 0;
  }
  if (run_in_progress) {
    wait_file_mode = 0;
    AbandonRun(window);
  }
  DestroyPlatformWindow(window);
  return 1;
}

int64_t HandleMainWindowMessage(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  switch (kind) {
    case MSG_CREATE:
      HandleCreate(window);
      return 0;
    case MSG_DESTROY:
      HandleDestroy(window);
      return 0;
    case MSG_MOVE:
      if (!main_window_minimised) PlaceToolWindows(window);
      return 0;
    case MSG_SIZE:
      HandleSize(window, wparam, lparam);
      return 0;
    case MSG_ACTIVATE:
      if ((wparam == ACTIVATE_ACTIVE || wparam == ACTIVATE_CLICK) && window_created && !FilePresetActive())
        ReloadChangedDefinitionFiles(window);
      return 0;
    case MSG_PAINT:
      HandlePaint(window);
      return 0;
    case MSG_CLOSE:
      CloseMainWindow(window);
      return 0;
    case MSG_WINDOW_POS_CHANGED:
      if (window_created && !FilePresetActive()) ReloadChangedDefinitionFiles(window);
      return 0;
    case MSG_KEY_DOWN:
    case MSG_KEY_UP:
    case MSG_CHAR:
      CallHook(main_window_hooks.handle_key, window, kind, wparam, lparam);
      return 0;
    case MSG_COMMAND:
      return HandleMainCommand(window, static_cast<int32_t>(LowWord(wparam)), lparam);
    case MSG_TIMER:
      HandleTimer(window, static_cast<uint32_t>(wparam));
      return 0;
    case MSG_MENU_SELECT:
      EndTimerMode(window, TIMER_INERTIAL_ROTATION);
      return 0;
    case MSG_MOUSE_MOVE:
    case MSG_LBUTTON_DOWN:
    case MSG_LBUTTON_UP:
    case MSG_LBUTTON_DBLCLK:
    case MSG_RBUTTON_DOWN:
    case MSG_RBUTTON_UP:
    case MSG_MOUSE_WHEEL:
      // A move leaves the last cursor point alone: the drags measure from it.
      if (kind != MSG_MOUSE_WHEEL && kind != MSG_MOUSE_MOVE) {
        view_state.cursor_point.x = SignedLowWord(static_cast<uint64_t>(lparam));
        view_state.cursor_point.y = SignedHighWord(static_cast<uint64_t>(lparam));
      }
      CallHook(main_window_hooks.handle_mouse, window, kind, wparam, lparam);
      return 0;
    case MSG_DROP_FILES:
      if (main_window_hooks.drop_files) main_window_hooks.drop_files(window, wparam, lparam);
      else TakeDroppedFiles(lparam);
      return 0;
    default:
      return 0;
  }
}

// ---- start-up -------------------------------------------------------------------

int RegisterMainWindowClass() {
  // The class is the window procedure; the icon and the arrow cursor are
  // the back end's defaults.
  Trace("RegisterMainWindowClass");
  return class_name.empty() ? 0 : 1;
}

int CreateMainWindow(int32_t show_cmd) {
  Trace("CreateMainWindow");
  WindowRect placement;
  bool placed = false;
  if (settings.restore_window_placement || command_line.window_placement_given) {
    const int32_t* p = settings.window_placement;
    // A placement of less than a pixel ("DISPLAY" on with nothing saved
    // leaves -1) would make a window nobody can see.
    if (p[2] >= 1 && p[3] >= 1) {
      placement = WindowRect{p[0], p[1], p[0] + p[2], p[1] + p[3]};
      placed = true;
    }
  }
  int32_t show = NoDisplay() ? SHOW_MINIMIZE : placed ? settings.window_show_cmd : show_cmd;
  const PlatformBackend* b = CurrentBackend();
  if (b->create_native_window && !b->create_native_window(placed ? &placement : nullptr)) return 0;
  WindowId window = CreatePlatformWindow(WINDOW_MAIN, HandleMainWindowMessage, NO_WINDOW);
  if (window == NO_WINDOW) {
    if (b->destroy_native_window) b->destroy_native_window(NO_WINDOW);
    return 0;
  }
  if (!b->create_native_window) {
    // Without a window system the window is only its rectangles.
    if (!placed) placement = WindowRect{0, 0, DEFAULT_CLIENT_WIDTH, DEFAULT_CLIENT_HEIGHT};
    SetWindowRect(window, placement);
    SetClientRect(window, WindowRect{0, 0, placement.Width(), placement.Height()});
  }
  main_window = window;
  ShowPlatformWindow(window, show == SHOW_HIDE ? 0 : 1);
  SetForegroundWindow(window);
  if (b->show_native_window) b->show_native_window(window, show);
  // The size message that showing a window sends, before its first paint.
  bool minimised = show == SHOW_MINIMIZE || show == SHOW_MINIMIZED;
  WindowRect client = GetClientRect(window);
  SendWindowMessage(window, MSG_SIZE, minimised ? SIZE_MINIMIZED : SIZE_RESTORED,
                    minimised ? 0 : PackPoint(client.Width(), client.Height()));
  InvalidateWindow(window);
  // A close that arrives during the first paint (a box's modal loop) is a
  // close like any other: the loop then finds the quit.
  UpdateWindowNow(window);
  return 1;
}

int RunStartupSteps(const std::string& command_line_text) {
  lifecycle_trace.clear();
  window_failed = 0;
  batch_run_aborted = 0;
  // 1.
  program_bits = static_cast<int32_t>(sizeof(void*) * 8);
  Trace("DescribeOs");
  CallHook(main_window_hooks.describe_os);
  // 2.
  Trace("LoadPlugins");
  CallHook(main_window_hooks.load_plugins);
  // 3. Only the system wheel: the old wheel drivers do not exist here.
  wheel_support = 2;
  wheel_scroll_lines = 3;
  // 4.
  command_line.basic_model_path.clear();
  ClearWorkFilePath();
  Trace("ParseCommandLine");
  if (!ParseCommandLineText(command_line_text)) {
    std::fprintf(stderr, "kiruta: %s\n", Cp932ToUtf8(command_line_error).c_str());
    return 0;
  }
  // 5.
  unsigned n = std::thread::hardware_concurrency();
  processor_count = n ? static_cast<int32_t>(n) : 1;
  SetMainThreadIdealProcessor();
  // 6.
  Trace("ReadSettings");
  ReadSettings();
  // 7.
  Trace("ReadToolTable");
  ReadToolTable();
  Trace("ReadControllerDefinition");
  ReadControllerDefinition();
  Trace("ReadMachineDefinition");
  ReadMachineDefinition();
  // 8.
  Trace("LoadSoundFiles");
  if (settings.sound_on) LoadSoundFiles();
  // 9.
  Trace("CreateGdiResources");
  CreateGdiResources();
  CallHook(main_window_hooks.create_gdi_resources);
  // 10.
  Trace("QueryDwmComposition");
  QueryDwmComposition(&dwm_available, &dwm_composition_enabled);
  // 11.
  Trace("AllocThreadWork");
  AllocThreadWork();
  // 12.
  Trace("AllocPickedPoints");
  if (!picked_points.points) picked_points.points = new float[MAX_PICKED_POINTS][3]();
  if (!picked_points.flags) picked_points.flags = new uint8_t[MAX_PICKED_POINTS]();
  picked_points.flags[0] = 1;
  picked_points.count = 0;
  // 13.
  if (settings.sync_mode == 1 || settings.sync_mode == 2) {
    Trace("CreateSyncMapping");
    CallHook(main_window_hooks.create_sync_mapping);
  }
  return 1;
}

void ReleaseStartupResources() {
  Trace("FreeSyncMapping");
  CallHook(main_window_hooks.free_sync_mapping);
  Trace("FreeThreadWork");
  FreeThreadWork();
  Trace("FreeReplaceTable");
  FreeReplaceTable();
  Trace("DeleteGdiResources");
  CallHook(main_window_hooks.delete_gdi_resources);
  FreeBackBuffer();
  DeleteGdiResources();
  Trace("FreeToolArrays");
  FreeToolArrays();
  Trace("FreeWorkGrid");
  FreeWorkGrid();
  FreeBasicModelHeights();
  Trace("FreePickedPoints");
  delete[] picked_points.points;
  delete[] picked_points.flags;
  picked_points = PickedPoints();
  Trace("FreeThemeApi");
  FreeThemeApi();
  Trace("FreeSoundFiles");
  FreeSoundFiles();
  Trace("UnloadNcProgram");
  UnloadNcProgram();
  Trace("FreeAllowedCharacters");
  controller_definition.allowed_characters.clear();
  controller_definition.allowed_characters.shrink_to_fit();
  controller_definition.has_allowed_characters = 0;
  Trace("UnloadPlugins");
  CallHook(main_window_hooks.unload_plugins);
  if (mode_popup_menu != NO_MENU) DestroyMenuModel(mode_popup_menu);
  mode_popup_menu = NO_MENU;
  if (main_menu != NO_MENU) DestroyMenuModel(main_menu);
  main_menu = NO_MENU;
}

int RunMainMessageLoop() {
  PlatformMessage msg;
  int32_t quit_code = 0;
  for (;;) {
    int r = GetNextMessage(&msg);
    if (r == 0) {
      quit_code = static_cast<int32_t>(static_cast<int64_t>(msg.wparam));
      break;
    }
    if (r < 0) break;  // nothing can ever arrive: the display is gone
    // The accelerator: Alt+"?" (and Alt+"/") opens the version dialog.
    if (msg.kind == MSG_KEY_DOWN && msg.wparam == KEY_OEM_2 && IsKeyDown(KEY_MENU) && main_window != NO_WINDOW) {
      SendWindowMessage(main_window, MSG_COMMAND, ACCELERATOR_VERSION_COMMAND, 0);
      continue;
    }
    TranslateWindowMessage(&msg);
    DispatchWindowMessage(msg);
  }
  return quit_code;
}

int WinMain(const std::string& command_line_text, int32_t show_cmd) {
  if (!RunStartupSteps(command_line_text)) {
    ReleaseStartupResources();
    return EXIT_BAD_ARGUMENTS;
  }
  // 14.
  class_name = "KIRUTA";
  if (!RegisterMainWindowClass() || !CreateMainWindow(show_cmd)) {
    // Nothing else would release what start-up made (the named shared
    // memory of the synchronisation outlives the process).
    window_failed = 1;
    std::fprintf(stderr, "KIRUTA: the main window cannot be created.\n");
    if (main_window != NO_WINDOW && IsWindowAlive(main_window)) DestroyPlatformWindow(main_window);
    ReleaseStartupResources();
    return 1;
  }
  // 15.
  int quit_code = RunMainMessageLoop();
  if (main_window != NO_WINDOW && IsWindowAlive(main_window)) {
    // The display went away under the loop: the window is destroyed as if closed.
    DestroyPlatformWindow(main_window);
  }
  ReleaseStartupResources();
  return batch_run_aborted == -1 ? -1 : BatchExitStatus(quit_code);
}

// ---- small services -----------------------------------------------------------

void VersionMetrics(int32_t c, int32_t b, int32_t* x, int32_t* y) {
  auto in = [c](int lo, int hi) { return c >= lo && c <= hi; };
  int32_t rx = 0, ry = 0;
  if (in(70, 99) || in(170, 199) || in(270, 299)) {
    rx = 2;
    ry = 7;
  } else if (!(in(60, 69) || in(160, 169) || in(260, 269))) {
    rx = 4 - b;
    ry = 12 - 3 * b;
  } else if (b > 4) {
    rx = 3 - b;
    ry = 9 - 3 * b;
  }
  if (x) *x = rx;
  if (y) *y = ry;
}

int PointInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const ScreenPoint& p = view_state.cursor_point;
  return p.x >= left && p.x < right && p.y >= top && p.y < bottom ? 1 : 0;
}

void EndTimerMode(WindowId window, uint32_t timer_id) {
  SetCursorShape(gdi_objects.created ? gdi_objects.arrow_cursor : static_cast<int32_t>(CURSOR_ARROW));
  KillWindowTimer(window, timer_id);
  animation_cursor_set = 0;
}

// The theme and composition services and the thread's ideal processor have
// no counterpart here: each does nothing, as when its library is missing.
int LoadThemeApi() { return 0; }
void FreeThemeApi() {}

void QueryDwmComposition(int32_t* available, int32_t* enabled) {
  if (available) *available = HasDesktopComposition();
  if (enabled) *enabled = 0;
}

void SetMainThreadIdealProcessor() {}

// The band records are fixed arrays of the cutting module, so there is
// nothing to allocate per start.
int AllocThreadWork() { return 1; }
void FreeThreadWork() {}

// A workpiece loaded with a display: the view turned and fitted to it,
// projected and painted, and the "workset" sound.
void ShowLoadedWorkpiece(WindowId window, int32_t command) {
  UpdateMenuChecks(main_menu);
  if (command_line.batch_no_display) return;
  UpdateViewRotation();
  ZoomToFit();
  RepaintMainWindow(window);
  // "STL CHECK": the file's facets in red over the picture just painted, so
  // that a model the height map cannot show (undercuts, stray facets) is seen.
  if (!file_commands.stl_check_path.empty()) {
    if (Surface* s = AcquireMainDc(window)) {
      WireframeSurface w;
      w.pixels = s->pixels;
      w.stride = s->stride;
      w.width = s->width;
      w.height = s->height;
      DrawStlWireframe(file_commands.load_format, file_commands.stl_check_path, &w);
      MarkMainDcTouched(RasterRect{0, 0, s->width, s->height});
      ReleaseMainDc(window);
    }
  }
  // The reversed load played its press sound already.
  if (command != 32785 && settings.sound_on && !sound_images[SOUND_WORKSET].empty())
    PlaySoundImage(sound_images[SOUND_WORKSET], SOUND_ASYNC);
}

// ---- run hooks ------------------------------------------------------------------

namespace {

void RunTitleHook() { UpdateWindowTitle(main_window); }

void RunStatusLineHook(int32_t kind, int32_t line, const char* text) {
  status_kind = kind;
  status_line_number = line;
  status_block_text = text ? text : "";
  if (kind == STATUS_PROGRAM) status_nc_file_name = GetPathFileName(nc_program.nc_file_path, 1);
  // The block of a run goes out with the run's next frame.
  if (kind == STATUS_RUNNING && run_handler_active) {
    status_line_pending = 1;
    return;
  }
  DrawStatusLine(GetMainWindow());
}

void RunEndTimerModeHook() {
  if (main_window != NO_WINDOW) EndTimerMode(main_window, TIMER_INERTIAL_ROTATION);
}

// The batch job asks whether a command it is about to send has a handler.
// The batch job asks before it sends a command (with the argument it sends).
int JobCommandAvailable(int32_t id, int64_t argument) {
  return CommandAvailability(id, nullptr) == 1 || IsCommandHandled(id, argument) ? 1 : 0;
}

}  // namespace

int32_t CurrentMouseMode() { return mouse_mode; }

void EnableMainMenuItem(int32_t id) { GreyMenuItemById(main_menu, id, 0); }

namespace {

void FileUpdateMenuChecks() { UpdateMenuChecks(main_menu); }
void FileGreyMenuItem(int32_t id, int32_t grey) { GreyMenuItemById(main_menu, id, grey); }

// A dropped colour file was read: its colours take effect and the view is
// drawn again in them.
void ApplyDroppedColours(WindowId window) {
  ApplyColourChanges();
  view_only_repaint = 1;
  rerender_pending = 1;
  if (window != NO_WINDOW && IsWindowAlive(window)) {
    InvalidateWindow(window);
    UpdateWindowNow(window);
  }
  SetModeCursor();
}

}  // namespace


void InstallMainWindowHooks() {
  gdi_hooks.mouse_mode = CurrentMouseMode;
  display_hooks.play_sound_file = PlaySoundFile;
  display_hooks.enable_menu_item = EnableMainMenuItem;
  if (!file_command_hooks.show_loaded_workpiece) file_command_hooks.show_loaded_workpiece = ShowLoadedWorkpiece;
  file_command_hooks.update_menu_checks = FileUpdateMenuChecks;
  file_command_hooks.grey_menu_item = FileGreyMenuItem;
  file_command_hooks.apply_dropped_colours = ApplyDroppedColours;
  command_line_hooks.command_available = JobCommandAvailable;
  run_hooks.update_window_title = RunTitleHook;
  run_hooks.draw_status_line = RunStatusLineHook;
  run_hooks.end_timer_mode = RunEndTimerModeHook;
}
