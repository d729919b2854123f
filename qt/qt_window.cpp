// The main window's Qt event handlers: each turns a Qt event into a queued
// message (or a key-table change) and returns.
#include "qt/qt_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/backend.h"
#include "platform/keys.h"

namespace {

// X11 key symbols of the left and right modifier keys.
constexpr quint32 XK_SHIFT_L = 0xffe1, XK_SHIFT_R = 0xffe2, XK_CONTROL_L = 0xffe3, XK_CONTROL_R = 0xffe4,
                  XK_ALT_L = 0xffe9, XK_ALT_R = 0xffea;

uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uint32_t f = 0;
  if (buttons & Qt::LeftButton) f |= BUTTON_LEFT;
  if (buttons & Qt::RightButton) f |= BUTTON_RIGHT;
  if (buttons & Qt::MiddleButton) f |= BUTTON_MIDDLE;
  if (mods & Qt::ShiftModifier) f |= BUTTON_SHIFT;
  if (mods & Qt::ControlModifier) f |= BUTTON_CONTROL;
  return f;
}

// The casts drop the fraction toward zero: (12.9, 7.2) becomes (12, 7).
int64_t PointOf(const QPointF& p) { return PackPoint(static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y())); }

// buttons() is the state after the event, so a release message no longer carries the flag of the
// button that was let go. The position is relative to the view.
void PostMouse(WindowId w, uint32_t kind, const QMouseEvent* e) {
  PostInputMessage(w, kind, MouseFlags(e->buttons(), e->modifiers()), PointOf(e->position()));
}

// One Qt event can yield two deliveries: the virtual key, then on a press the character it typed.
// A key with no virtual code still delivers its text.
void DeliverKey(WindowId w, QKeyEvent* e, int32_t down) {
  int32_t vk = VirtualKeyOf(e);
  // The last argument tells a first press (1) from an auto-repeated one (2).
  if (vk > 0) DeliverKeyEvent(w, vk, down, e->isAutoRepeat() ? 2 : 1);
  if (!down || e->text().isEmpty()) return;
  std::string cp932 = Utf8ToCp932(e->text().toStdString());
  // Control characters and DEL go no further, so Enter, Tab, Escape and Backspace reach the
  // program as keys only.
  if (cp932.empty() || static_cast<unsigned char>(cp932[0]) < 0x20 || cp932[0] == 0x7F) return;
  // Only the first character of the text is delivered. A double-byte one is packed lead byte
  // first: 0x82 0xA0 becomes 0x82A0.
  uint32_t ch = static_cast<unsigned char>(cp932[0]);
  if (cp932.size() >= 2 && IsCp932LeadByte(static_cast<unsigned char>(cp932[0])))
    ch = (ch << 8) | static_cast<unsigned char>(cp932[1]);
  DeliverCharEvent(w, ch);
}

}  // namespace

int32_t VirtualKeyOf(const QKeyEvent* e) {
  const int key = e->key();
  const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
  if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return KEY_NUMPAD0 + (key - Qt::Key_0);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return KEY_A + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return KEY_0 + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return KEY_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Shift: return e->nativeVirtualKey() == XK_SHIFT_R ? KEY_RSHIFT : KEY_LSHIFT;
    case Qt::Key_Control: return e->nativeVirtualKey() == XK_CONTROL_R ? KEY_RCONTROL : KEY_LCONTROL;
    case Qt::Key_Alt: return e->nativeVirtualKey() == XK_ALT_R ? KEY_RMENU : KEY_LMENU;
    case Qt::Key_AltGr: return KEY_RMENU;
    case Qt::Key_Escape: return KEY_ESCAPE;
    case Qt::Key_Tab: case Qt::Key_Backtab: return KEY_TAB;
    case Qt::Key_Backspace: return KEY_BACK;
    case Qt::Key_Return: case Qt::Key_Enter: return KEY_RETURN;
    case Qt::Key_Space: return KEY_SPACE;
    case Qt::Key_Pause: return KEY_PAUSE;
    case Qt::Key_PageUp: return KEY_PRIOR;
    case Qt::Key_PageDown: return KEY_NEXT;
    case Qt::Key_End: return KEY_END;
    case Qt::Key_Home: return KEY_HOME;
    case Qt::Key_Left: return KEY_LEFT;
    case Qt::Key_Up: return KEY_UP;
    case Qt::Key_Right: return KEY_RIGHT;
    case Qt::Key_Down: return KEY_DOWN;
    case Qt::Key_Insert: return KEY_INSERT;
    case Qt::Key_Delete: return KEY_DELETE;
    case Qt::Key_Asterisk: return KEY_MULTIPLY;
    case Qt::Key_Plus: return keypad ? KEY_ADD : KEY_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? KEY_SUBTRACT : KEY_OEM_MINUS;
    case Qt::Key_Period: return keypad ? KEY_DECIMAL : KEY_OEM_PERIOD;
    case Qt::Key_Slash: return keypad ? KEY_DIVIDE : KEY_OEM_2;
    case Qt::Key_Question: return KEY_OEM_2;
    case Qt::Key_Comma: return KEY_OEM_COMMA;
    case Qt::Key_At: return KEY_OEM_3;
    case Qt::Key_Equal: return KEY_OEM_PLUS;
    default: return 0;
  }
}

// ---- view -------------------------------------------------------------------------

KirutaView::KirutaView(QWidget* parent) : QWidget(parent) {
  // The view needs focus to receive key events, and tracking to receive mouse moves while no
  // button is held.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // With these attributes Qt does not clear the background first, so paintEvent has to cover every
  // pixel of the area it is asked to paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
}

// Copies the part of the surface inside rect into image, so that later repaints do not need the
// caller's pixels. The stride counts pixels, not bytes.
void KirutaView::CopySurface(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height,
                             const WindowRect& rect) {
  if (!pixels || width <= 0 || height <= 0 || stride < width) return;
  // The image only grows, each side on its own: 800x600 given a 640x700 surface becomes 800x700.
  // The old picture is carried over because only rect is copied below.
  if (image.width() < width || image.height() < height) {
    QImage grown(std::max(width, image.width()), std::max(height, image.height()), QImage::Format_RGB32);
    grown.fill(Qt::black);
    if (!image.isNull()) {
      QPainter p(&grown);
      p.drawImage(0, 0, image);
    }
    image = grown;
  }
  // Clips rect to the surface; right and bottom are exclusive. A rect from -10 to 50 copies
  // columns 0 to 49, and one wholly outside copies nothing.
  int32_t left = std::max(0, rect.left), top = std::max(0, rect.top);
  int32_t right = std::min(width, rect.right), bottom = std::min(height, rect.bottom);
  if (right <= left || bottom <= top) return;
  for (int32_t y = top; y < bottom; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) + left;
    uint32_t* dst = reinterpret_cast<uint32_t*>(image.scanLine(y)) + left;
    // Format_RGB32 expects the top byte to be 0xFF, so it is forced whatever the surface holds:
    // 0x00123456 becomes 0xFF123456.
    for (int32_t x = 0; x < right - left; ++x) dst[x] = 0xFF000000u | src[x];
  }
  // Only schedules a repaint; paintEvent draws the area later from the event loop.
  update(QRect(left, top, right - left, bottom - top));
}

void KirutaView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect r = event->rect();
  // Source and target are the same rectangle, so the picture is drawn unscaled from the top left
  // corner.
  if (!image.isNull()) p.drawImage(r, image, r);
  // What the surface does not cover yet stays black rather than garbage.
  if (image.width() < width()) p.fillRect(QRect(image.width(), 0, width() - image.width(), height()), Qt::black);
  // For a 1000x700 view and an 800x600 image, the strip on the right is 200x700 and this one
  // 1000x100.
  if (image.height() < height()) p.fillRect(QRect(0, image.height(), width(), height() - image.height()), Qt::black);
}

void KirutaView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Qt can resize the view before it has been given its window id; there is no window to report to
  // then.
  if (window_id == NO_WINDOW) return;
  // The rectangles are stored before MSG_SIZE is queued, so whoever handles the message finds the
  // new size in the window record.
  if (auto* main = dynamic_cast<KirutaMainWindow*>(window())) main->StoreRects();
  // Minimizing is reported by KirutaMainWindow::changeEvent instead.
  if (window()->isMinimized()) return;
  uint32_t kind = window()->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
  PostInputMessage(window_id, MSG_SIZE, kind, PackPoint(width(), height()));
  InvalidateWindow(window_id);
}

void KirutaView::keyPressEvent(QKeyEvent* e) { DeliverKey(window_id, e, 1); }
void KirutaView::keyReleaseEvent(QKeyEvent* e) {
  // While a key is held, Qt may send release and press pairs for each repeat. Dropping these
  // releases keeps the key down until it is really let go.
  if (e->isAutoRepeat()) return;
  DeliverKey(window_id, e, 0);
}

void KirutaView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PostMouse(window_id, MSG_LBUTTON_DOWN, e);
  else if (e->button() == Qt::RightButton) PostMouse(window_id, MSG_RBUTTON_DOWN, e);
  else if (e->button() == Qt::MiddleButton) PostMouse(window_id, MSG_MBUTTON_DOWN, e);
}

void KirutaView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PostMouse(window_id, MSG_LBUTTON_UP, e);
  else if (e->button() == Qt::RightButton) PostMouse(window_id, MSG_RBUTTON_UP, e);
  else if (e->button() == Qt::MiddleButton) PostMouse(window_id, MSG_MBUTTON_UP, e);
}

// Qt sends a double click in place of the second press. Only the left button has a message for it
// here; for the others it counts as an ordinary press, so that the press is not lost.
void KirutaView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PostMouse(window_id, MSG_LBUTTON_DBLCLK, e);
  else mousePressEvent(e);
}

void KirutaView::mouseMoveEvent(QMouseEvent* e) { PostMouse(window_id, MSG_MOUSE_MOVE, e); }

void KirutaView::wheelEvent(QWheelEvent* e) {
  // Fine-grained wheels and touch pads send parts of a notch: they are
  // summed, and only whole notches go on, so that every part does not zoom
  // by a whole notch.
  wheel_remainder += e->angleDelta().y();
  const int32_t delta = wheel_remainder / WHEEL_DELTA * WHEEL_DELTA;
  if (delta == 0) return;
  wheel_remainder -= delta;
  uint32_t flags = MouseFlags(e->buttons(), e->modifiers());
  PostInputMessage(window_id, MSG_MOUSE_WHEEL, PackWheel(delta, flags), PointOf(e->globalPosition()));
}

void KirutaView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // A key released elsewhere never comes back to us.
  ResetKeyState();
}

// ---- main window ------------------------------------------------------------------

KirutaMainWindow::KirutaMainWindow() {
  view = new KirutaView(this);
  setCentralWidget(view);
  setAcceptDrops(true);
}

// Right and bottom are computed as left + width and top + height because QRect::right() is one
// less: a frame at 100 with width 800 ends at 900, where right() gives 899.
void KirutaMainWindow::StoreRects() {
  if (window_id == NO_WINDOW) return;
  QRect frame = frameGeometry();
  SetWindowRect(window_id, WindowRect{frame.left(), frame.top(), frame.left() + frame.width(),
                                      frame.top() + frame.height()});
  SetClientRect(window_id, WindowRect{0, 0, view->width(), view->height()});
}

// An ignored close event leaves the window open, so closing is up to the handling of MSG_CLOSE.
// Without a window id the request is simply dropped.
void KirutaMainWindow::closeEvent(QCloseEvent* event) {
  // The program decides: the close arrives as a message.
  event->ignore();
  if (window_id != NO_WINDOW) PostInputMessage(window_id, MSG_CLOSE);
}

void KirutaMainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (window_id == NO_WINDOW) return;
  StoreRects();
  // The message carries the screen position of the client area's corner, not that of the frame,
  // which StoreRects has already recorded.
  QPoint origin = view->mapToGlobal(QPoint(0, 0));
  PostInputMessage(window_id, MSG_MOVE, 0, PackPoint(origin.x(), origin.y()));
  PostInputMessage(window_id, MSG_WINDOW_POS_CHANGED);
}

void KirutaMainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (window_id == NO_WINDOW) return;
  if (event->type() == QEvent::ActivationChange) {
    // The foreground window is updated before the message is queued. On losing activation the key
    // table is cleared instead, since releases will then go to another window.
    if (isActiveWindow()) {
      SetForegroundWindow(window_id);
      PostInputMessage(window_id, MSG_ACTIVATE, ACTIVATE_ACTIVE);
    } else {
      ResetKeyState();
      PostInputMessage(window_id, MSG_ACTIVATE, ACTIVATE_INACTIVE);
    }
  } else if (event->type() == QEvent::WindowStateChange) {
    if (isMinimized()) {
      PostInputMessage(window_id, MSG_SIZE, SIZE_MINIMIZED, 0);
    } else {
      StoreRects();
      PostInputMessage(window_id, MSG_SIZE, isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED,
                       PackPoint(view->width(), view->height()));
      InvalidateWindow(window_id);
    }
  }
}

// Accepts any kind of URL at this stage; dropEvent sorts out the local files.
void KirutaMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void KirutaMainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> names;
  // A name without a CP932 form keeps the converter's '?': it then names no
  // file, and the drop handler refuses it by name.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names.push_back(Utf8ToCp932(url.toLocalFile().toStdString()));
  if (names.empty() || window_id == NO_WINDOW) return;
  event->acceptProposedAction();
  // Ctrl as it was at the drop, not when the message is handled.
  const uint64_t buttons = (event->modifiers() & Qt::ControlModifier) ? uint64_t{BUTTON_CONTROL} : uint64_t{0};
  PostInputMessage(window_id, MSG_DROP_FILES, buttons, StoreDroppedFiles(names));
}
