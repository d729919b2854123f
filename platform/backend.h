// The back-end table: the operations a window system provides to the core.
// The headless back end (tests, and batch jobs without a display) is complete
// here; the Qt back end installs its own table when the main window exists.
// The free functions below are what the rest of the system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu_model.h"
#include "platform/message_core.h"

struct FileDialogRequest;
struct FileDialogAnswer;

// Cursor shapes the system asks for (mode cursors are numbered from CURSOR_MODE_FIRST).
enum CursorShape : int32_t {
  CURSOR_ARROW = 0,
  CURSOR_WAIT = 1,
  CURSOR_CROSS = 2,
  CURSOR_HAND = 3,
  CURSOR_MODE_FIRST = 100,
};

// Sound flags.
enum SoundFlags : uint32_t {
  SOUND_ASYNC = 0x0001,
  SOUND_LOOP = 0x0008,
  SOUND_WAIT = 0x0100,  // return when it has finished (alias sounds)
};

struct PlatformBackend {
  const char* name;
  // Waits up to timeout_ms (negative: no limit) for input or a post. Returns 1
  // when something may have arrived, 0 on timeout, -1 when no input can ever
  // come (the display is gone).
  int (*wait_for_events)(int64_t timeout_ms);
  // Turns pending window-system events into queued messages and key states.
  void (*poll_input)();
  // Shows a rectangle of a 0x00RRGGBB surface in the window's drawing area.
  void (*present_surface)(WindowId window, const uint32_t* pixels, int32_t stride_pixels, int32_t width,
                          int32_t height, const WindowRect& rect);
  void (*set_window_title)(WindowId window, std::string_view cp932_title);
  // A modal message box; returns the ANSWER_* of message_box.h.
  int32_t (*message_box)(WindowId owner, std::string_view cp932_text, std::string_view cp932_caption,
                         uint32_t flags);
  void (*set_cursor)(int32_t shape);
  // Plays a whole .wav image from memory; an empty image stops the sound.
  int (*play_sound)(const uint8_t* data, size_t size, uint32_t flags);
  // Plays a system alias such as "SystemHand".
  int (*play_sound_alias)(std::string_view alias, uint32_t flags);
  void (*stop_sounds)();
  // Opens a document with the desktop's application for it. The path is one
  // argument, never passed through a shell.
  int (*open_with_desktop)(std::string_view cp932_path);
  int (*set_clipboard_image)(const uint32_t* pixels, int32_t stride_pixels, int32_t width, int32_t height);
  void (*get_screen_size)(int32_t* width, int32_t* height);
  // Text in the user-interface font (CP932, height `ui_font_height`) into a
  // 0x00RRGGBB surface, nothing outside `clip` (which lies inside the
  // surface). (x, y) is the top left of the text box; with `opaque` the box is
  // filled with `background` first. Returns the advance width in pixels.
  int32_t (*draw_text)(uint32_t* pixels, int32_t stride_pixels, int32_t width, int32_t height, const WindowRect& clip,
                       int32_t x, int32_t y, std::string_view cp932_text, uint32_t colour, int32_t opaque,
                       uint32_t background);
  // Width and height of the text box of that text.
  void (*measure_text)(std::string_view cp932_text, int32_t* width, int32_t* height);
  // The colour chooser: starts at *colour_ref (0x00BBGGRR), keeps the 16
  // custom colours between calls. Returns 1 with *colour_ref replaced on OK,
  // 0 (unchanged) on Cancel.
  int32_t (*choose_colour)(WindowId owner, uint32_t* colour_ref, uint32_t custom_colours[16]);
  // Makes a wait_for_events in progress (or the next one) return. Called by
  // posts from any thread; null when the back end waits on the queue itself.
  void (*wake)();
  // The native main window: made before the window record exists (at the
  // placement given, or at the system's default when null), bound to the
  // record by its create handler (which fills the window and client
  // rectangles), shown with a show command, and destroyed with the record.
  int (*create_native_window)(const WindowRect* placement);
  int (*bind_native_window)(WindowId window);
  void (*show_native_window)(WindowId window, int32_t show_cmd);
  void (*destroy_native_window)(WindowId window);
  // An open or save file dialog, modal to its owner: 1 with *answer filled
  // on OK, 0 on Cancel. Null: the headless answering (platform/file_dialog.h).
  int32_t (*file_dialog)(const FileDialogRequest& request, FileDialogAnswer* answer);
  // Prints a 0x00RRGGBB picture: the print dialog (starting from the choices
  // kept since the last print; landscape at the first), then one job named
  // `cp932_document` with the picture at the top left of the printable area
  // at its on-screen size. Returns a PrintResult.
  int32_t (*print_picture)(WindowId owner, std::string_view cp932_document, const uint32_t* pixels,
                           int32_t stride_pixels, int32_t width, int32_t height);
  // Dots per inch of the screen the pictures are drawn for.
  int32_t (*screen_dpi)();
  // Drops the printer and the choices kept for the next print (shutdown).
  void (*free_printer_setup)();
  // The popup menu `menu` tracked at the screen point (x, y) over `owner`
  // until it closes: the command chosen (the caller posts it), 0 when it
  // was dismissed with the closing press swallowed, -1 when that press
  // still reaches the window.
  int32_t (*track_popup_menu)(WindowId owner, MenuHandle menu, int32_t x, int32_t y);
};

// Show commands of the main window.
enum ShowCommand : int32_t {
  SHOW_HIDE = 0,
  SHOW_NORMAL = 1,
  SHOW_MINIMIZED = 2,
  SHOW_MAXIMIZED = 3,
  SHOW_MINIMIZE = 6,
};

// Height in pixels of the user-interface font; 0 until start-up has chosen it
// (the back ends then use their default of 13).
extern int32_t ui_font_height;
int32_t UiFontHeight();

extern const PlatformBackend headless_backend;
// Installs a back end (null: the headless one). The headless one is active at start.
// The table pointer is read by posting threads, so it is atomic.
void InstallBackend(const PlatformBackend* backend);
const PlatformBackend* CurrentBackend();
int UsingHeadlessBackend();

// ---- input delivery (back ends and tests) ----------------------------------------

// A key went down or up: the key table first, then MSG_KEY_DOWN / MSG_KEY_UP
// (lparam: repeat count) to the window.
void DeliverKeyEvent(WindowId window, int32_t vk, int32_t down, int32_t repeat = 1);
// A typed character (CP932) as MSG_CHAR.
void DeliverCharEvent(WindowId window, uint32_t cp932_char);

// ---- services -------------------------------------------------------------------

void PresentSurface(WindowId window, const uint32_t* pixels, int32_t stride_pixels, int32_t width, int32_t height,
                    const WindowRect& rect);
void SetCursorShape(int32_t shape);
int32_t GetCursorShape();
int PlaySoundImage(const std::vector<uint8_t>& image, uint32_t flags);
int PlaySoundAlias(std::string_view alias, uint32_t flags);
void StopSounds();
int OpenWithDesktop(std::string_view cp932_path);
int SetClipboardImage(const uint32_t* pixels, int32_t stride_pixels, int32_t width, int32_t height);
void GetScreenSize(int32_t* width, int32_t* height);
int32_t DrawUiText(uint32_t* pixels, int32_t stride_pixels, int32_t width, int32_t height, const WindowRect& clip,
                   int32_t x, int32_t y, std::string_view cp932_text, uint32_t colour, int32_t opaque,
                   uint32_t background);
void MeasureUiText(std::string_view cp932_text, int32_t* width, int32_t* height);
int32_t ChooseColour(WindowId owner, uint32_t* colour_ref, uint32_t custom_colours[16]);
// The back end's track_popup_menu (0 when it has none).
int32_t TrackPopupMenu(WindowId owner, MenuHandle menu, int32_t x, int32_t y);

// ---- printing -------------------------------------------------------------------

enum PrintResult : int32_t {
  PRINT_CANCELLED = 0,     // the dialog was cancelled (or nobody answered it)
  PRINT_DONE = 1,
  PRINT_NO_PRINTER = -1,   // no printer and no file output to start from
  PRINT_CANNOT_START = -2, // the job could not be started
};
int32_t PrintPicture(WindowId owner, std::string_view cp932_document, const uint32_t* pixels, int32_t stride_pixels,
                     int32_t width, int32_t height);
int32_t ScreenDpi();
void FreePrinterSetup();

// The size a picture of width x height screen pixels takes on a page of
// printer_dpi, so that it prints at its on-screen size: each side
// trunc(side * printer_dpi / screen_dpi). Zero for a dpi not above 0.
void PrintedPictureSize(int32_t width, int32_t height, int32_t printer_dpi, int32_t screen_dpi, int32_t* page_width,
                        int32_t* page_height);

// What the print dialog starts from, and what it is answered with.
struct PrintDialogState {
  std::string printer_name;  // UTF-8; empty for the file output
  std::string output_file;   // operating-system path of the file output (empty: a printer queue)
  int32_t copies = 1;
  int32_t landscape = 0;
  int32_t first = 0;         // the first print dialog of the program
};
struct PrintDialogAnswer {
  int32_t accept = 0;
  std::string output_file;  // print to this PDF file (empty: keep the choice)
  int32_t copies = 0;       // 0: keep
  int32_t printer_dpi = 0;  // headless: the page's resolution (0: 600)
};
using PrintResponder = std::function<PrintDialogAnswer(const PrintDialogState& dialog)>;
// Queues an answer for the next print dialog (each dialog takes the oldest).
// Headless, a dialog without one is cancelled; under Qt it is shown to the user.
void ScriptPrintDialog(PrintResponder responder);
// For back ends: takes the oldest script; 0 when none is queued.
int TakePrintScript(PrintResponder* responder);
int CountUnusedPrintScripts();
void ClearPrintScripts();

// One print request as the headless back end saw it.
struct PrintRecord {
  std::string document;  // CP932
  int32_t width = 0, height = 0;  // the picture
  std::vector<uint32_t> pixels;   // tightly packed
  PrintDialogState dialog;        // what the dialog started from
  int32_t accepted = 0;
  int32_t copies = 0;             // pages printed
  int32_t printer_dpi = 0;
  int32_t page_width = 0, page_height = 0;  // the picture's size on the page
};

// Headless text has fixed metrics, so pictures with text are the same on
// every machine: a single-byte character is UiFontHeight()/2 wide, a
// double-byte one twice that, each drawn as the outline of its glyph box
// (spaces as nothing).
int32_t HeadlessCharWidth();

// ---- what the headless back end records (tests read these) ---------------------

struct HeadlessRecord {
  std::vector<std::string> titles;          // every title set, in order
  std::vector<std::string> opened_files;    // OpenWithDesktop requests
  std::vector<std::string> sounds;          // "image:<bytes>", "alias:<name>", "stop"
  int32_t cursor = CURSOR_ARROW;
  int64_t presents = 0;                     // PresentSurface calls
  std::vector<uint32_t> clipboard;          // last clipboard image (tightly packed)
  int32_t clipboard_width = 0, clipboard_height = 0;
  int32_t screen_width = 1920, screen_height = 1080;
  // Answers of the colour chooser, taken from the front (empty: Cancel).
  std::vector<uint32_t> colour_answers;
  int64_t colour_requests = 0;
  std::vector<PrintRecord> prints;  // every print request, in order
  // Popup menus tracked (menu, screen x, y) and the answers they take from
  // the front (empty: dismissed, 0).
  struct PopupRecord {
    MenuHandle menu = 0;
    int32_t x = 0, y = 0;
  };
  std::vector<PopupRecord> popups;
  std::vector<int32_t> popup_answers;
};
extern HeadlessRecord headless_record;
void ResetHeadlessRecord();
