// The Qt main window: a QMainWindow whose central widget is the client area.
// Its event handlers only post messages to the core and keep the window
// rectangles and the key table current; the picture it shows is a copy of
// the core's surface that present_surface hands over.
#pragma once

#include <QFont>
#include <QImage>
#include <QMainWindow>
#include <QWidget>

#include "platform/message_core.h"

class KirutaView : public QWidget {
 public:
  explicit KirutaView(QWidget* parent);
  WindowId window_id = NO_WINDOW;
  QImage image;  // Format_RGB32, at least the client size
  int32_t wheel_remainder = 0;  // wheel delta short of a whole notch

  void CopySurface(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height, const WindowRect& rect);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key of the program
};

class KirutaMainWindow : public QMainWindow {
 public:
  KirutaMainWindow();
  KirutaView* view = nullptr;
  WindowId window_id = NO_WINDOW;
  // Pushes the frame and client rectangles into the window record.
  void StoreRects();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// The main window's widget for its record (null for other windows).
QWidget* QtMainWindowWidget(WindowId window);

// The user-interface font: 13 px, CJK.
QFont QtUiFont();

// Windows virtual-key code of a Qt key event (0 when there is none).
int32_t VirtualKeyOf(const QKeyEvent* event);
