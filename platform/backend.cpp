// The back-end table and the headless back end, which records what a window
// system would have shown so that tests and batch jobs can check it.
#include "platform/backend.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>

#include "platform/file_dialog.h"
#include "platform/keys.h"
#include "platform/message_box.h"

// Routes window, sound, menu, clipboard and print requests through one table of function pointers,
// and supplies a headless table as the default. The public functions look up the current table,
// test the entry they need and fall back to a neutral result, or to the headless version for text.
// The headless functions put what they are asked into headless_record and take scripted answers in
// the order they were queued. Print choices and print scripts are held outside that record, so
// ResetHeadlessRecord clears them separately.
HeadlessRecord headless_record;

namespace {

// Gives -1 instead of blocking for ever when no timeout is set and the queue is empty. With a
// timeout, the queue's own result is passed on.
int HeadlessWait(int64_t timeout_ms) {
  // No window system feeds a headless run: without a timer to wait for,
  // nothing will come (unless another thread posts, which wakes the wait).
  if (timeout_ms < 0) return WaitForQueuedMessage(0) ? 1 : -1;
  return WaitForQueuedMessage(timeout_ms);
}

void HeadlessPoll() {}

// Only the number of presents is kept; the pixels are not looked at, so a test cannot check the
// picture through this entry.
void HeadlessPresent(WindowId, const uint32_t*, int32_t, int32_t, int32_t, const WindowRect&) {
  ++headless_record.presents;
}

void HeadlessTitle(WindowId, std::string_view title) { headless_record.titles.emplace_back(title); }

int32_t HeadlessMessageBox(WindowId owner, std::string_view text, std::string_view caption, uint32_t flags) {
  return AnswerHeadlessMessage(owner, text, caption, flags);
}

void HeadlessCursor(int32_t shape) { headless_record.cursor = shape; }

int HeadlessSound(const uint8_t*, size_t size, uint32_t) {
  // An empty image is recorded as "stop", the same entry that HeadlessStop makes; 2048 bytes are
  // recorded as "image:2048".
  headless_record.sounds.push_back(size ? "image:" + std::to_string(size) : std::string("stop"));
  return 1;
}

int HeadlessAlias(std::string_view alias, uint32_t) {
  headless_record.sounds.push_back("alias:" + std::string(alias));
  return 1;
}

void HeadlessStop() { headless_record.sounds.push_back("stop"); }

// Records the path and reports success without opening anything.
int HeadlessOpen(std::string_view path) {
  headless_record.opened_files.emplace_back(path);
  return 1;
}

int HeadlessClipboard(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height) {
  // A refused picture leaves the earlier clipboard contents and size in place.
  if (!pixels || width <= 0 || height <= 0 || stride < width) return 0;
  headless_record.clipboard.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Rows are packed while copying, as stride counts pixels and may exceed the width: with stride 8
  // and width 5, row 2 is read from pixel 16 and stored at 10.
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(pixels + static_cast<size_t>(y) * stride, width,
                headless_record.clipboard.begin() + static_cast<size_t>(y) * width);
  headless_record.clipboard_width = width;
  headless_record.clipboard_height = height;
  return 1;
}

void HeadlessScreen(int32_t* width, int32_t* height) {
  if (width) *width = headless_record.screen_width;
  if (height) *height = headless_record.screen_height;
}

// The choices the headless "printer" keeps from one print to the next, as a
// window system's print set-up does.
PrintDialogState headless_print_choices;
// While this is 0, the next print starts from fresh defaults; HeadlessFreePrinter sets it back to
// 0.
int32_t headless_print_set_up = 0;
// Answers for coming print dialogs, used from the front, one for each dialog shown.
std::deque<PrintResponder> print_scripts;

// Also the value ScreenDpi falls back to when the current back end gives none.
constexpr int32_t HEADLESS_SCREEN_DPI = 96;
constexpr int32_t HEADLESS_PRINTER_DPI = 600;

int32_t HeadlessPrint(WindowId, std::string_view document, const uint32_t* pixels, int32_t stride, int32_t width,
                      int32_t height) {
  // A refused picture returns before the dialog, so it uses up no script and leaves no print
  // record.
  if (!pixels || width <= 0 || height <= 0 || stride < width) return PRINT_CANNOT_START;
  PrintRecord r;
  r.document = std::string(document);
  r.width = width;
  r.height = height;
  r.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(pixels + static_cast<size_t>(y) * stride, width, r.pixels.begin() + static_cast<size_t>(y) * width);
  if (!headless_print_set_up) {
    headless_print_choices = PrintDialogState{};
    headless_print_choices.landscape = 1;
    headless_print_choices.first = 1;
    headless_print_set_up = 1;
  }
  // The record takes its copy before first is cleared, so the first print after a set-up shows
  // first as 1 and later ones show 0, even when that first print was cancelled.
  r.dialog = headless_print_choices;
  headless_print_choices.first = 0;
  PrintResponder responder;
  PrintDialogAnswer answer;
  // The responder is given the dialog state as recorded and returns the answer. With no script
  // queued, the default-constructed answer stands.
  if (TakePrintScript(&responder)) answer = responder(r.dialog);
  else std::fprintf(stderr, "KIRUTA: print dialog not answered: cancelled\n");
  int32_t result = PRINT_CANCELLED;
  // Choices change only on acceptance, and an empty file name or a copy count of 0 keeps the
  // earlier one: after a print with 3 copies, an answer with 0 copies prints 3 again.
  if (answer.accept) {
    if (!answer.output_file.empty()) headless_print_choices.output_file = answer.output_file;
    if (answer.copies > 0) headless_print_choices.copies = answer.copies;
    r.accepted = 1;
    r.copies = headless_print_choices.copies;
    r.printer_dpi = answer.printer_dpi > 0 ? answer.printer_dpi : HEADLESS_PRINTER_DPI;
    PrintedPictureSize(width, height, r.printer_dpi, HEADLESS_SCREEN_DPI, &r.page_width, &r.page_height);
    result = PRINT_DONE;
  }
  // Cancelled prints are recorded too, with accepted not set here. The record is moved away, so it
  // must not be used after this line.
  headless_record.prints.push_back(std::move(r));
  return result;
}

int32_t HeadlessScreenDpi() { return HEADLESS_SCREEN_DPI; }

void HeadlessFreePrinter() {
  headless_print_choices = PrintDialogState{};
  headless_print_set_up = 0;
}

// Lead bytes of two-byte CP932 characters. The gap from 0xA0 to 0xDF holds the half-width
// katakana, which are single bytes.
int IsCp932LeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

void HeadlessMeasure(std::string_view text, int32_t* width, int32_t* height) {
  int32_t w = 0;
  const int32_t cw = HeadlessCharWidth();
  for (size_t i = 0; i < text.size(); ++i) {
    // A lead byte at the very end has no partner and counts as one narrow character, so the loop
    // never reads past the text. HeadlessDrawText must split the text the same way, or its glyphs
    // would not fit the measured width.
    if (IsCp932LeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) {
      w += 2 * cw;
      ++i;
    } else {
      w += cw;
    }
  }
  if (width) *width = w;
  if (height) *height = UiFontHeight();
}

// Fills the half-open rectangle from l, t up to but not including r, b. There is no check against
// the surface, so the clip passed in must already lie inside it. An empty intersection paints
// nothing.
void HeadlessFill(uint32_t* pixels, int32_t stride, const WindowRect& clip, int32_t l, int32_t t, int32_t r, int32_t b,
                  uint32_t colour) {
  l = std::max(l, clip.left);
  t = std::max(t, clip.top);
  r = std::min(r, clip.right);
  b = std::min(b, clip.bottom);
  for (int32_t y = t; y < b; ++y)
    for (int32_t x = l; x < r; ++x) pixels[static_cast<size_t>(y) * stride + x] = colour;
}

int32_t HeadlessDrawText(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, const WindowRect& clip_in,
                         int32_t x, int32_t y, std::string_view text, uint32_t colour, int32_t opaque,
                         uint32_t background) {
  int32_t w = 0, h = 0;
  // Measured before any test, so that every return gives the full advance width, even when nothing
  // is drawn.
  HeadlessMeasure(text, &w, &h);
  if (!pixels || width <= 0 || height <= 0 || stride < width) return w;
  // Cuts the caller's clip down to the surface, which is what HeadlessFill relies on to stay
  // within the pixels.
  WindowRect clip{std::max(clip_in.left, 0), std::max(clip_in.top, 0), std::min(clip_in.right, width),
                  std::min(clip_in.bottom, height)};
  if (clip.left >= clip.right || clip.top >= clip.bottom) return w;
  // Text wholly outside the clip draws nothing (and far positions cannot
  // overflow the glyph arithmetic below).
  if (x >= clip.right || y >= clip.bottom || static_cast<int64_t>(x) + w <= clip.left ||
      static_cast<int64_t>(y) + h <= clip.top)
    return w;
  // The background goes first, as it would otherwise cover the glyph outlines. It spans the whole
  // text box, blanks included.
  if (opaque) HeadlessFill(pixels, stride, clip, x, y, x + w, y + h, background);
  const int32_t cw = HeadlessCharWidth();
  int32_t pen_x = x;
  for (size_t i = 0; i < text.size(); ++i) {
    int32_t advance = cw;
    if (IsCp932LeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) {
      advance = 2 * cw;
      // From here text[i] is the second byte. In valid CP932 that byte is never 0x20, so the blank
      // test below cannot skip a wide character.
      ++i;
    }
    // Smaller boxes have no room for an outline. At the default height of 13, a narrow glyph
    // advances 6 and its box is 4 wide and 10 high.
    if (text[i] != ' ' && advance >= 3 && h >= 5) {
      // The outline of the glyph box: one pixel in from the advance, two
      // below the top and one above the bottom.
      const int32_t l = pen_x + 1, r = pen_x + advance - 1, t = y + 2, b = y + h - 1;
      HeadlessFill(pixels, stride, clip, l, t, r, t + 1, colour);
      HeadlessFill(pixels, stride, clip, l, b - 1, r, b, colour);
      HeadlessFill(pixels, stride, clip, l, t, l + 1, b, colour);
      HeadlessFill(pixels, stride, clip, r - 1, t, r, b, colour);
    }
    pen_x += advance;
    // Later glyphs lie further right and would be clipped away; w was measured earlier, so the
    // result does not suffer.
    if (pen_x >= clip.right) break;
  }
  return w;
}

int32_t HeadlessChooseColour(WindowId, uint32_t* colour_ref, uint32_t*) {
  ++headless_record.colour_requests;
  // The request is counted even when it cannot be answered. A null colour_ref leaves the queued
  // answer for the next request.
  if (headless_record.colour_answers.empty() || !colour_ref) return 0;
  *colour_ref = headless_record.colour_answers.front();
  headless_record.colour_answers.erase(headless_record.colour_answers.begin());
  return 1;
}

int32_t HeadlessTrackPopup(WindowId, MenuHandle menu, int32_t x, int32_t y) {
  // Recorded before the answers are looked at, so a popup without a scripted answer still shows up
  // in the record. Such a popup returns 0.
  headless_record.popups.push_back({menu, x, y});
  if (headless_record.popup_answers.empty()) return 0;
  const int32_t answer = headless_record.popup_answers.front();
  headless_record.popup_answers.erase(headless_record.popup_answers.begin());
  return answer;
}

// Atomic, so a reader on another thread sees either the old or the new table pointer. It starts at
// the headless table, so requests work before InstallBackend is called.
std::atomic<const PlatformBackend*> current_backend{&headless_backend};

}  // namespace

// The entries are matched by position, so their order must follow the fields of PlatformBackend; a
// new field in the middle needs an entry at the same place here.
const PlatformBackend headless_backend = {
    "headless",      HeadlessWait,  HeadlessPoll,  HeadlessPresent,   HeadlessTitle, HeadlessMessageBox,
    HeadlessCursor,  HeadlessSound, HeadlessAlias, HeadlessStop,      HeadlessOpen,  HeadlessClipboard,
    HeadlessScreen,  HeadlessDrawText, HeadlessMeasure, HeadlessChooseColour,
    // The queue's own wait needs no wake; the window is only its record.
    nullptr,         nullptr,       nullptr,       nullptr,           nullptr,
    AnswerHeadlessFileDialog, HeadlessPrint, HeadlessScreenDpi, HeadlessFreePrinter,
    HeadlessTrackPopup,
};

int32_t ui_font_height = 0;

// A height of 0 or less means the default of 13.
int32_t UiFontHeight() { return ui_font_height > 0 ? ui_font_height : 13; }

// Half the font height, 6 at the default 13. The lower limit of 1 keeps a height of 1 from giving
// text no width.
int32_t HeadlessCharWidth() { return std::max<int32_t>(1, UiFontHeight() / 2); }

// Null puts the headless back end back. Only the pointer is kept, so the table must outlive its
// use.
void InstallBackend(const PlatformBackend* backend) { current_backend.store(backend ? backend : &headless_backend); }

const PlatformBackend* CurrentBackend() { return current_backend.load(); }

int UsingHeadlessBackend() { return current_backend.load() == &headless_backend ? 1 : 0; }

void DeliverKeyEvent(WindowId window, int32_t vk, int32_t down, int32_t repeat) {
  // The state is set before the message is posted, so whoever handles the message already finds
  // the key up or down.
  SetKeyState(vk, down);
  // A repeat count below 1 is sent as 1.
  PostInputMessage(window, down ? MSG_KEY_DOWN : MSG_KEY_UP, static_cast<uint64_t>(vk), repeat < 1 ? 1 : repeat);
}

void DeliverCharEvent(WindowId window, uint32_t cp932_char) { PostInputMessage(window, MSG_CHAR, cp932_char, 1); }

void PresentSurface(WindowId window, const uint32_t* pixels, int32_t stride_pixels, int32_t width, int32_t height,
                    const WindowRect& rect) {
  if (CurrentBackend()->present_surface) CurrentBackend()->present_surface(window, pixels, stride_pixels, width, height, rect);
}

namespace {
int32_t cursor_shape = CURSOR_ARROW;
}

void SetCursorShape(int32_t shape) {
  // The shape is kept here as well, so GetCursorShape answers even when the back end has no
  // set_cursor.
  cursor_shape = shape;
  if (CurrentBackend()->set_cursor) CurrentBackend()->set_cursor(shape);
}

int32_t GetCursorShape() { return cursor_shape; }

int PlaySoundImage(const std::vector<uint8_t>& image, uint32_t flags) {
  if (!CurrentBackend()->play_sound) return 0;
  return CurrentBackend()->play_sound(image.data(), image.size(), flags);
}

int PlaySoundAlias(std::string_view alias, uint32_t flags) {
  return CurrentBackend()->play_sound_alias ? CurrentBackend()->play_sound_alias(alias, flags) : 0;
}

void StopSounds() {
  if (CurrentBackend()->stop_sounds) CurrentBackend()->stop_sounds();
}

int OpenWithDesktop(std::string_view cp932_path) {
  return CurrentBackend()->open_with_desktop ? CurrentBackend()->open_with_desktop(cp932_path) : 0;
}

int SetClipboardImage(const uint32_t* pixels, int32_t stride_pixels, int32_t width, int32_t height) {
  return CurrentBackend()->set_clipboard_image
             ? CurrentBackend()->set_clipboard_image(pixels, stride_pixels, width, height)
             : 0;
}

void GetScreenSize(int32_t* width, int32_t* height) {
  if (CurrentBackend()->get_screen_size) {
    CurrentBackend()->get_screen_size(width, height);
    return;
  }
  // Without a back-end answer both sizes become 0, so the caller's variables are never left unset.
  if (width) *width = 0;
  if (height) *height = 0;
}

int32_t DrawUiText(uint32_t* pixels, int32_t stride_pixels, int32_t width, int32_t height, const WindowRect& clip,
                   int32_t x, int32_t y, std::string_view cp932_text, uint32_t colour, int32_t opaque,
                   uint32_t background) {
  const PlatformBackend* c = CurrentBackend();
  // Text falls back to the headless drawing instead of being left out. MeasureUiText makes the
  // same choice by its own entry, so a back end should supply both or neither if drawn and
  // measured widths are to agree.
  const PlatformBackend* b = c->draw_text ? c : &headless_backend;
  return b->draw_text(pixels, stride_pixels, width, height, clip, x, y, cp932_text, colour, opaque, background);
}

void MeasureUiText(std::string_view cp932_text, int32_t* width, int32_t* height) {
  const PlatformBackend* c = CurrentBackend();
  const PlatformBackend* b = c->measure_text ? c : &headless_backend;
  b->measure_text(cp932_text, width, height);
}

int32_t TrackPopupMenu(WindowId owner, MenuHandle menu, int32_t x, int32_t y) {
  const PlatformBackend* c = CurrentBackend();
  // A back end without menus gives 0, the same value the headless one gives when no answer is
  // queued.
  return c->track_popup_menu ? c->track_popup_menu(owner, menu, x, y) : 0;
}

int32_t ChooseColour(WindowId owner, uint32_t* colour_ref, uint32_t custom_colours[16]) {
  const PlatformBackend* c = CurrentBackend();
  if (!c->choose_colour) return 0;
  return c->choose_colour(owner, colour_ref, custom_colours);
}

int32_t PrintPicture(WindowId owner, std::string_view cp932_document, const uint32_t* pixels, int32_t stride_pixels,
                     int32_t width, int32_t height) {
  const PlatformBackend* b = CurrentBackend();
  // A missing print entry has its own result, so the caller can tell it from a cancelled dialog.
  return b->print_picture ? b->print_picture(owner, cp932_document, pixels, stride_pixels, width, height)
                          : PRINT_NO_PRINTER;
}

int32_t ScreenDpi() {
  const PlatformBackend* b = CurrentBackend();
  const int32_t dpi = b->screen_dpi ? b->screen_dpi() : 0;
  // A missing entry and a value of 0 or less both end in the default, so callers may divide by the
  // result.
  return dpi > 0 ? dpi : HEADLESS_SCREEN_DPI;
}

void FreePrinterSetup() {
  const PlatformBackend* b = CurrentBackend();
  if (b->free_printer_setup) b->free_printer_setup();
}

// Scales by printer over screen resolution: at 600 and 96 dpi the factor is 6.25, so 800 pixels
// become 5000 and 101 become 631. Negative sizes count as 0, and a resolution of 0 or less gives a
// size of 0.
void PrintedPictureSize(int32_t width, int32_t height, int32_t printer_dpi, int32_t screen_dpi, int32_t* page_width,
                        int32_t* page_height) {
  // In doubles, truncated: the picture never grows past its scaled size.
  const double s = printer_dpi > 0 && screen_dpi > 0 ? static_cast<double>(printer_dpi) / screen_dpi : 0.0;
  if (page_width) *page_width = static_cast<int32_t>(static_cast<double>(std::max(0, width)) * s);
  if (page_height) *page_height = static_cast<int32_t>(static_cast<double>(std::max(0, height)) * s);
}

void ScriptPrintDialog(PrintResponder responder) {
  // An empty responder is not queued, because HeadlessPrint calls what it takes without testing
  // it.
  if (responder) print_scripts.push_back(std::move(responder));
}

int TakePrintScript(PrintResponder* responder) {
  if (print_scripts.empty()) return 0;
  // With a null pointer the front script is still removed, just not handed over.
  if (responder) *responder = std::move(print_scripts.front());
  print_scripts.pop_front();
  return 1;
}

int CountUnusedPrintScripts() { return static_cast<int>(print_scripts.size()); }
void ClearPrintScripts() { print_scripts.clear(); }

void ResetHeadlessRecord() {
  headless_record = HeadlessRecord{};
  // The remembered printer choices go too; otherwise copies or an output file from one run would
  // carry over into the next. The installed back end and the font height stay as they are.
  HeadlessFreePrinter();
  print_scripts.clear();
  cursor_shape = CURSOR_ARROW;
}
