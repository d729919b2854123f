// The message core: the window registry (small ids mapped to handler
// functions), sent and posted messages, synthesised paint and timer messages,
// timers on the platform clock, window titles, rectangles and dialog-item
// texts, and the modal loop used by message boxes and dialogs.
//
// Everything runs on the user-interface thread. Back ends only post input
// messages and update the key table; they never call application code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using WindowId = int32_t;  // 0: no window. Ids are never reused, so a stale id stays dead.
constexpr WindowId NO_WINDOW = 0;

// Message kinds. The numbers follow the Windows messages the handlers were
// written against, so argument packing reads the same.
enum MessageKind : uint32_t {
  MSG_NONE = 0x0000,
  MSG_CREATE = 0x0001,
  MSG_DESTROY = 0x0002,
  MSG_MOVE = 0x0003,       // lparam: x | y << 16 (client origin, screen)
  MSG_SIZE = 0x0005,       // wparam: SIZE_*; lparam: width | height << 16
  MSG_ACTIVATE = 0x0006,   // wparam: ACTIVATE_*
  MSG_SET_FOCUS = 0x0007,
  MSG_KILL_FOCUS = 0x0008,
  MSG_PAINT = 0x000F,
  MSG_CLOSE = 0x0010,
  MSG_QUIT = 0x0012,       // wparam: exit code
  MSG_WINDOW_POS_CHANGED = 0x0047,
  MSG_KEY_DOWN = 0x0100,   // wparam: virtual key; lparam: repeat count | flags
  MSG_KEY_UP = 0x0101,
  MSG_CHAR = 0x0102,       // wparam: CP932 character (one byte, or lead << 8 | trail)
  MSG_INIT_DIALOG = 0x0110,
  MSG_NOTIFY = 0x004E,     // wparam: control id; lparam: notification code (TCN_*)
  MSG_COMMAND = 0x0111,    // wparam: command id (low 16) | notification (high 16); lparam: argument
  MSG_TIMER = 0x0113,      // wparam: timer id
  MSG_VSCROLL = 0x0115,    // wparam: scroll code (SB_*); lparam: the scroll bar's control id
  MSG_MENU_SELECT = 0x011F,
  MSG_MOUSE_MOVE = 0x0200, // wparam: BUTTON_* flags; lparam: x | y << 16 (client, signed 16 bit)
  MSG_LBUTTON_DOWN = 0x0201,
  MSG_LBUTTON_UP = 0x0202,
  MSG_LBUTTON_DBLCLK = 0x0203,
  MSG_RBUTTON_DOWN = 0x0204,
  MSG_RBUTTON_UP = 0x0205,
  MSG_MBUTTON_DOWN = 0x0207,
  MSG_MBUTTON_UP = 0x0208,
  MSG_MOUSE_WHEEL = 0x020A, // wparam: BUTTON_* flags | (int16 delta) << 16; lparam: x | y << 16 (screen)
  MSG_DROP_FILES = 0x0233,  // lparam: drop id for GetDroppedFiles
  MSG_USER = 0x0400,
  MSG_APP = 0x8000,
  MSG_REGISTERED_FIRST = 0xC000,  // RegisterMessageKind hands out ids from here
};

// Button and modifier flags of mouse messages.
enum ButtonFlags : uint32_t {
  BUTTON_LEFT = 0x0001,
  BUTTON_RIGHT = 0x0002,
  BUTTON_SHIFT = 0x0004,
  BUTTON_CONTROL = 0x0008,
  BUTTON_MIDDLE = 0x0010,
};
constexpr int32_t WHEEL_DELTA = 120;  // one notch

enum SizeKind : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum ActivateKind : uint32_t { ACTIVATE_INACTIVE = 0, ACTIVATE_ACTIVE = 1, ACTIVATE_CLICK = 2 };

enum WindowKind : int32_t {
  WINDOW_MAIN = 1,
  WINDOW_PALETTE = 2,     // command palette
  WINDOW_MAGAZINE = 3,    // tool magazine
  WINDOW_PROGRESS = 4,
  WINDOW_DIALOG = 5,
  WINDOW_MESSAGE_BOX = 6,
  WINDOW_OTHER = 7,
};

// Notification codes of dialog controls (MSG_COMMAND's high word, MSG_NOTIFY's lparam).
enum ControlNotification : int32_t {
  BN_CLICKED = 0,
  EN_SETFOCUS = 0x0100,
  EN_KILLFOCUS = 0x0200,
  EN_CHANGE = 0x0300,
  TCN_SELCHANGE = -551,
  TCN_SELCHANGING = -552,
};
// Scroll codes of MSG_VSCROLL.
enum ScrollCode : int32_t { SB_LINEUP = 0, SB_LINEDOWN = 1 };

// Kinds of dialog items. An item whose kind was never set is a plain store
// of text and value (tests, old callers); an edit tells its dialog of every
// text change (EN_CHANGE), programmatic ones included.
enum DialogItemKind : int32_t {
  ITEM_UNKNOWN = 0,
  ITEM_LABEL = 1,
  ITEM_EDIT = 2,
  ITEM_BUTTON = 3,
  ITEM_DEFAULT_BUTTON = 4,  // pressed by Enter
  ITEM_CHECK = 5,           // toggles its value when clicked
  ITEM_RADIO = 6,           // set when clicked; clears the other radios of its group
  ITEM_GROUP = 7,           // a framed group box holding other items
  ITEM_TAB = 8,             // a tab bar; its value is the selected tab
  ITEM_SWATCH = 9,          // a rectangle painted in the item's colour
  ITEM_SCROLL = 10,         // a small up/down scroll bar beside a field
  // A drawn area as large as the dialog's client rectangle: the procedure
  // draws a surface and shows it with PresentSurface on the dialog; mouse
  // input over it reaches the dialog in client coordinates.
  ITEM_SURFACE = 11,
};

// Argument packing helpers.
inline uint32_t LowWord(uint64_t v) { return static_cast<uint32_t>(v & 0xFFFF); }
inline uint32_t HighWord(uint64_t v) { return static_cast<uint32_t>((v >> 16) & 0xFFFF); }
inline int32_t SignedLowWord(uint64_t v) { return static_cast<int16_t>(v & 0xFFFF); }
inline int32_t SignedHighWord(uint64_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
inline int64_t PackPoint(int32_t x, int32_t y) {
  return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}
inline uint64_t PackWheel(int32_t delta, uint32_t button_flags) {
  return (button_flags & 0xFFFF) | ((static_cast<uint64_t>(static_cast<uint16_t>(delta))) << 16);
}
inline int32_t WheelDelta(uint64_t wparam) { return SignedHighWord(wparam); }

struct PlatformMessage {
  WindowId window = NO_WINDOW;
  uint32_t kind = MSG_NONE;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  int64_t time_ms = 0;  // clock when posted or synthesised
};

// A window's handler; the result goes back to the sender (0 when unhandled).
using WindowHandler = int64_t (*)(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);

struct WindowRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// ---- window registry -------------------------------------------------------

// Registers a window and sends it MSG_CREATE (MSG_INIT_DIALOG for dialogs,
// progress windows and message boxes). Returns its id, or NO_WINDOW.
WindowId CreatePlatformWindow(WindowKind kind, WindowHandler handler, WindowId owner);
// Sends MSG_DESTROY, destroys the windows it owns first, kills its timers and
// forgets it. Messages still queued for it are dropped. Returns 1, 0 for a dead id.
int DestroyPlatformWindow(WindowId window);
int IsWindowAlive(WindowId window);
// Every live window, in the order made.
std::vector<WindowId> ListLiveWindows();
WindowKind GetWindowKind(WindowId window);  // 0 for a dead id
WindowId GetWindowOwner(WindowId window);
// Forgets every window, timer and queued message (tests; program exit).
void ResetMessageCore();

// The main window, when one is registered (the first WINDOW_MAIN still alive).
WindowId GetMainWindow();

int SetWindowTitle(WindowId window, std::string_view cp932_title);  // also tells the back end
std::string GetWindowTitle(WindowId window);

// Rectangles in screen coordinates; the client rectangle is the drawing area.
int SetWindowRect(WindowId window, const WindowRect& rect);
WindowRect GetWindowRect(WindowId window);
int SetClientRect(WindowId window, const WindowRect& rect);
WindowRect GetClientRect(WindowId window);
int MoveWindowTo(WindowId window, int32_t x, int32_t y);  // keeps the size
int ShowPlatformWindow(WindowId window, int32_t shown);
int IsWindowShown(WindowId window);
int SetForegroundWindow(WindowId window);
WindowId GetForegroundWindow();

// Dialog items: texts (CP932) and integer values (bar positions, checks).
int SetDialogItemText(WindowId dialog, int32_t item, std::string_view text);
std::string GetDialogItemText(WindowId dialog, int32_t item);
int SetDialogItemValue(WindowId dialog, int32_t item, int64_t value);
int64_t GetDialogItemValue(WindowId dialog, int32_t item);
int SetDialogItemRange(WindowId dialog, int32_t item, int64_t low, int64_t high);
int GetDialogItemRange(WindowId dialog, int32_t item, int64_t* low, int64_t* high);
// Items are enabled until disabled.
int SetDialogItemEnabled(WindowId dialog, int32_t item, int32_t enabled);
int IsDialogItemEnabled(WindowId dialog, int32_t item);
// Items are shown until hidden.
int SetDialogItemShown(WindowId dialog, int32_t item, int32_t shown);
int IsDialogItemShown(WindowId dialog, int32_t item);
int SetDialogItemKind(WindowId dialog, int32_t item, int32_t kind);
int32_t GetDialogItemKind(WindowId dialog, int32_t item);  // ITEM_UNKNOWN when never set
// Tab labels (CP932) of a tab item; the selected tab is the item's value.
int SetDialogItemTabs(WindowId dialog, int32_t item, const std::vector<std::string>& labels);
std::vector<std::string> GetDialogItemTabs(WindowId dialog, int32_t item);
// A swatch's colour (0x00BBGGRR). 0 when the item has none.
int SetDialogItemColour(WindowId dialog, int32_t item, uint32_t colour_ref);
int GetDialogItemColour(WindowId dialog, int32_t item, uint32_t* colour_ref);
// The item holding the keyboard focus (0: none). Setting it does not notify;
// the dialog host sends the focus notifications.
int SetDialogFocusItem(WindowId dialog, int32_t item);
int32_t GetDialogFocusItem(WindowId dialog);
// Every change of a title or of an item's text, value, enabling, showing,
// tabs or colour counts up, so a view knows when to mirror the state again.
uint64_t GetWindowRevision(WindowId window);
// Windows kept above the others (the back end is told when a view exists).
int SetWindowTopmost(WindowId window, int32_t topmost);
int IsWindowTopmost(WindowId window);
// A dialog procedure ends its dialog with a result; the host that runs the
// modal loop reads it (1 once the dialog has ended).
int EndDialogWindow(WindowId dialog, int64_t result);
int GetDialogResult(WindowId dialog, int64_t* result);

// ---- messages ----------------------------------------------------------------

// Calls the window's handler at once. 0 when the window is dead.
int64_t SendWindowMessage(WindowId window, uint32_t kind, uint64_t wparam = 0, int64_t lparam = 0);
// Queues a message (FIFO). Returns 1, or 0 for a dead window. May be called
// from another thread; it wakes a waiting GetNextMessage.
int PostWindowMessage(WindowId window, uint32_t kind, uint64_t wparam = 0, int64_t lparam = 0);
// Input from the back end goes through the same FIFO as posted messages.
int PostInputMessage(WindowId window, uint32_t kind, uint64_t wparam = 0, int64_t lparam = 0);
// Makes the getter return MSG_QUIT (after the queued messages, before paint
// and timer messages).
void PostQuitMessage(int32_t exit_code);
// A registered message id for a name (the same id for the same name).
uint32_t RegisterMessageKind(std::string_view name);

// Paint: an invalidated window gets a synthesised MSG_PAINT once nothing is
// queued. Removing that message does not validate the window; dispatching it
// does (before the handler runs, so an invalidation inside the handler
// paints again).
int InvalidateWindow(WindowId window);
int ValidateWindow(WindowId window);
int IsWindowInvalid(WindowId window);
// Dispatches a pending paint of this window at once (UpdateWindow).
int UpdateWindowNow(WindowId window);

// Non-blocking getter. Order: queued (posted and input) messages, quit,
// paint, then due timers (earliest due first; one pending message per timer).
// With remove = 0 the message stays. Returns 1 with *msg filled, else 0.
int PeekNextMessage(PlatformMessage* msg, int remove = 1);
// 1 when a message of `kind` waits in the queue (or a quit, for MSG_QUIT).
int HasQueuedMessage(uint32_t kind);
// Blocking getter: waits (through the back end, or by jumping the virtual
// clock to the next due timer) until a message is there. Returns 1, 0 for
// MSG_QUIT (msg filled), -1 when nothing can ever arrive (virtual clock with
// no timers and an empty queue, or a back end that reports it is closed).
int GetNextMessage(PlatformMessage* msg);
// The back end's key translation hook: nothing to do here, since the back
// ends post MSG_CHAR themselves. Kept so loops read as they always did.
inline void TranslateWindowMessage(const PlatformMessage*) {}
// Calls the target's handler; dead targets are dropped (returns 0).
int64_t DispatchWindowMessage(const PlatformMessage& msg);

// Dropped files: the back end stores the CP932 names and posts MSG_DROP_FILES
// with the returned id as lparam; the handler takes the names once.
int64_t StoreDroppedFiles(const std::vector<std::string>& cp932_names);
std::vector<std::string> TakeDroppedFiles(int64_t drop_id);

// For back ends: waits on the real clock up to timeout_ms (>= 0) until a
// message is queued or a quit posted, from any thread. 1 when one is there.
int WaitForQueuedMessage(int64_t timeout_ms);

// Number of queued messages (tests).
int CountQueuedMessages();

// ---- timers ----------------------------------------------------------------

constexpr int64_t MIN_TIMER_INTERVAL_MS = 10;
// Arms timer (window, id); an interval below 10 ms becomes 10 ms. Re-arming
// the same pair replaces the old timer. Returns id, 0 for a dead window or id 0.
uint32_t SetWindowTimer(WindowId window, uint32_t timer_id, int64_t interval_ms);
int KillWindowTimer(WindowId window, uint32_t timer_id);  // 1 when it existed
int IsTimerArmed(WindowId window, uint32_t timer_id);
// The earliest due time of all timers; 0 with none.
int NextTimerDue(int64_t* due_ms);

// ---- modal loops -------------------------------------------------------------

// Runs the message loop until *done becomes nonzero (set by a handler) or a
// quit arrives (re-posted for the outer loop, returns 0). Returns 1 when done.
// With `until_idle` the loop instead returns 1 as soon as no message is
// queued, painted or due (used by the headless back end, which has nobody to
// click).
int RunModalLoop(const int* done, int until_idle = 0);
// Depth of modal loops currently running (0 in the main loop).
int ModalDepth();
