// The main window: the start-up chain (`WinMain`), the window class and the
// window, window creation and destruction, the dispatch of window messages
// and commands, the small commands no other module claims, the job timer,
// the window title, the sounds and the shutdown with its exit code.
//
// Modules that are not built yet are reached through `main_window_hooks`;
// an empty entry does nothing, so start-up and shutdown keep their order
// whatever exists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/menu_model.h"
#include "platform/message_core.h"

// ---- state ------------------------------------------------------------------------

extern WindowId main_window;
extern MenuHandle main_menu;
extern std::string class_name;          // "KIRUTA"
extern int32_t window_created;          // set at the end of the create handler
extern MenuHandle mode_popup_menu;      // the mouse-mode popup (bitmap items)
extern WindowId palette_window;
extern WindowId tool_magazine_window;
extern int32_t palette_size[2];
extern int32_t magazine_size[2];
extern int32_t frame_offset[2];         // VersionMetrics' correction for the tool windows
extern int32_t window_border;           // (window width - client width) / 2
extern int32_t main_window_minimised;   // the last size message said minimised
extern uint32_t (&chooser_custom_colours)[16];  // the colour chooser's custom colours (display's array)
extern int32_t os_code;                 // stays 0: no Windows version to describe
extern int32_t program_bits;
extern int32_t processor_count;
extern int32_t print_setup_done;
// Wheel support: only the system wheel exists here.
extern int32_t wheel_support;
extern int32_t wheel_scroll_lines;
extern uint32_t wheel_roll_msg;
extern int32_t dwm_available;
extern int32_t dwm_composition_enabled;
// The mouse mode and its flags (the mouse handling reads and writes them).
extern int32_t mouse_mode;
extern int32_t ignore_next_click;

constexpr int32_t SOUND_FILE_COUNT = 20;
extern const char* const sound_file_names[SOUND_FILE_COUNT];
extern std::array<std::vector<uint8_t>, SOUND_FILE_COUNT> sound_images;
extern int32_t sounds_loaded;
// Plays the image of the sound file `file_name` (one of sound_file_names)
// with the SOUND_* flags; an unknown name or an empty image is silent.
// Callers test "SOUND" themselves.
void PlaySoundFile(const char* file_name, uint32_t flags);
enum SoundIndex : int32_t {
  SOUND_AIRCUT = 0,
  SOUND_CUTTING = 1,
  SOUND_POKIN = 13,
  SOUND_TOOLCHG = 14,
  SOUND_WORKSET = 19,
};

// Every named step of start-up, window creation and shutdown, in the order
// run (tests compare it with the order the program must keep).
extern std::vector<std::string> lifecycle_trace;

// ---- hooks to modules that are not built yet ---------------------------------

struct MainWindowHooks {
  // Start-up.
  void (*describe_os)() = nullptr;
  void (*load_plugins)() = nullptr;
  void (*create_gdi_resources)() = nullptr;
  void (*create_sync_mapping)() = nullptr;
  // Window creation.
  void (*load_message_file)() = nullptr;
  void (*init_plugins_and_menus)(WindowId window, MenuHandle menu, int32_t english) = nullptr;
  void (*update_menu_checks)() = nullptr;
  // Called after the back buffer is made (screen size).
  void (*create_back_buffer)(int32_t width, int32_t height) = nullptr;
  void (*create_palette_window)(WindowId owner, int32_t shown) = nullptr;
  void (*create_magazine_window)(WindowId owner) = nullptr;
  // Messages handled by other modules (after the display's own handling).
  void (*paint_main_window)(WindowId window) = nullptr;
  void (*handle_size)(WindowId window, uint64_t wparam, int64_t lparam) = nullptr;
  void (*handle_timer)(WindowId window, uint32_t timer) = nullptr;  // timers 1-4
  void (*handle_key)(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) = nullptr;
  void (*handle_mouse)(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) = nullptr;
  // wparam: BUTTON_CONTROL when Ctrl was held; lparam: the drop id.
  void (*drop_files)(WindowId window, uint64_t wparam, int64_t drop_id) = nullptr;
  // A command of another module: returns 1 with *result set when it handled it.
  // Asked after the handlers added by AddCommandHandler.
  int (*command)(WindowId window, int32_t id, int64_t argument, int64_t* result) = nullptr;
  // Shutdown.
  void (*free_tool_shape_buffers)() = nullptr;
  void (*free_printer_setup)() = nullptr;
  void (*close_editor)(int32_t editor_kind) = nullptr;
  void (*free_plugins)() = nullptr;
  void (*free_sync_mapping)() = nullptr;
  void (*delete_gdi_resources)() = nullptr;
  void (*unload_plugins)() = nullptr;
};
extern MainWindowHooks main_window_hooks;

// ---- interfaces ---------------------------------------------------------------

// Program entry: start-up steps 1-15, the message loop and the release after
// it. `command_line_text` is the text after the program name (CP932). Returns
// the exit code: 1 when the window cannot be created, -1 when a job's run was
// aborted, else the quit code.
int WinMain(const std::string& command_line_text, int32_t show_cmd);

// The start-up steps before the window (1-13) and the release after the loop;
// WinMain calls them, tests call them alone.
// RunStartupSteps returns 0 when the command line holds a malformed option
// (the message is on stderr; nothing after the scan was acquired).
int RunStartupSteps(const std::string& command_line_text);
void ReleaseStartupResources();
// Start-up step 15: GetMessage until quit, then the exit code.
int RunMainMessageLoop();

int RegisterMainWindowClass();
// Creates, shows and paints the main window once. 1, or 0 when it cannot be created.
int CreateMainWindow(int32_t show_cmd);
int64_t HandleMainWindowMessage(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);

void UpdateWindowTitle(WindowId window);
// The title as UpdateWindowTitle would set it now (CP932).
std::string ComposeWindowTitle();

// Moves the shown palette and tool magazine to the window's lower right
// corner and paints them.
void PlaceToolWindows(WindowId window);
// Frame correction (x, y) of the tool windows for an OS code and a border.
void VersionMetrics(int32_t os, int32_t border, int32_t* x, int32_t* y);
// 1 when the last cursor point lies in [left, right) x [top, bottom).
int PointInRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void EndTimerMode(WindowId window, uint32_t timer_id);

void LoadSoundFiles();
void FreeSoundFiles();
int LoadThemeApi();
void FreeThemeApi();
void QueryDwmComposition(int32_t* available, int32_t* enabled);
void SetMainThreadIdealProcessor();
int AllocThreadWork();
void FreeThreadWork();

// Command dispatch of the main window: the commands handled here, then the
// run commands, then the other modules; a command of a module that is not
// built shows "Not available yet". Unknown ids return 0.
int64_t HandleMainCommand(WindowId window, int32_t id, int64_t argument);
// The menu label of a command ("" when it has none); -1 when the id is not a
// command of the main window, 1 when its handler exists, 0 when it does not.
int CommandAvailability(int32_t id, std::string* label);

// Each module that owns main-window commands adds its handler once (from its
// Install...Hooks); HandleMainCommand asks them in the order added, and the
// first that returns 1 (with *result set) has handled the command. Adding
// the same handler twice keeps one entry.
// `owns`, when given, says which ids the handler takes, so that the menus
// and the batch jobs count those commands as available.
using CommandHandler = int (*)(WindowId window, int32_t id, int64_t argument, int64_t* result);
using CommandOwnership = int (*)(int32_t id);
void AddCommandHandler(CommandHandler handler, CommandOwnership owns = nullptr);
void ClearCommandHandlers();  // tests

// A workpiece just loaded, with a display: the view fitted and painted.
void ShowLoadedWorkpiece(WindowId window, int32_t command = 0);

// Fills the run hooks this module provides (window title, status line).
void InstallMainWindowHooks();
