// The Qt view of host dialogs.
#include "qt/dialog_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <map>

#include "common/text.h"
#include "platform/dialog_host.h"
#include "qt/qt_window.h"

namespace {

// Host texts are CP932 bytes and pass through UTF-8 into QString; the edit handler in MakeItem
// makes the reverse trip.
QString FromCp932(std::string_view text) { return QString::fromStdString(Cp932ToUtf8(text)); }

// "&N" marks a key in the texts; labels without a partner show it plainly.
QString WithoutMnemonic(const QString& text) {
  QString out;
  // "Save &As" gives "Save As" and "A&&B" gives "A&B", since the character after an ampersand is
  // copied untested. An ampersand at the very end stays.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      out += text[i];
      continue;
    }
    out += text[i];
  }
  return out;
}

// A rectangle painted in the item's colour.
class SwatchWidget : public QWidget {
 public:
  explicit SwatchWidget(QWidget* parent) : QWidget(parent) { setMinimumSize(28, 16); }
  QColor colour = Qt::white;
  std::function<void()> clicked;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect().adjusted(1, 1, -1, -1), colour);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent*) override {
    if (clicked && isEnabled()) clicked();
  }
};

// A drawn area: shows the surface the dialog presents and posts the mouse
// input over it in client coordinates.
class SurfaceWidget : public QWidget {
 public:
  SurfaceWidget(WindowId d, QWidget* parent) : QWidget(parent), dialog(d) {
    setMouseTracking(true);
    const WindowRect c = GetClientRect(dialog);
    // Taken once from the dialog's client area, with 16 pixels as the least, so an empty client
    // rectangle still gives a visible area.
    setFixedSize(std::max(c.Width(), 16), std::max(c.Height(), 16));
    // Qt no longer clears the background first, so paintEvent has to supply the pixels itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  WindowId dialog;
  QImage image;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (image.isNull())
      p.fillRect(rect(), palette().color(QPalette::Window));
    else
      p.drawImage(0, 0, image);
  }
  // Qt reports the buttons still held after the event, so on a left release BUTTON_LEFT is already
  // clear; the message kind tells which button changed.
  static uint64_t Buttons(const QMouseEvent* e) {
    uint64_t b = 0;
    if (e->buttons() & Qt::LeftButton) b |= BUTTON_LEFT;
    if (e->buttons() & Qt::RightButton) b |= BUTTON_RIGHT;
    if (e->modifiers() & Qt::ShiftModifier) b |= BUTTON_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) b |= BUTTON_CONTROL;
    return b;
  }
  void Mouse(uint32_t kind, QMouseEvent* e) {
    const QPoint q = e->position().toPoint();
    PostInputMessage(dialog, kind, Buttons(e), PackPoint(q.x(), q.y()));
  }
  // Other buttons post nothing. Qt's default double-click handler calls this one, so the second
  // press of a double click arrives as an ordinary button-down.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Mouse(MSG_LBUTTON_DOWN, e);
    if (e->button() == Qt::RightButton) Mouse(MSG_RBUTTON_DOWN, e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Mouse(MSG_LBUTTON_UP, e);
    if (e->button() == Qt::RightButton) Mouse(MSG_RBUTTON_UP, e);
  }
  void mouseMoveEvent(QMouseEvent* e) override { Mouse(MSG_MOUSE_MOVE, e); }
  void wheelEvent(QWheelEvent* e) override {
    // Unlike the other mouse messages, the wheel carries screen coordinates.
    const QPoint g = e->globalPosition().toPoint();
    uint32_t flags = 0;
    if (e->modifiers() & Qt::ShiftModifier) flags |= BUTTON_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) flags |= BUTTON_CONTROL;
    PostInputMessage(dialog, MSG_MOUSE_WHEEL, PackWheel(e->angleDelta().y(), flags), PackPoint(g.x(), g.y()));
  }
};

// Holds the widgets of one dialog. Input goes out as posted messages and state comes back through
// Mirror, so what the host window says replaces what the widgets show. Build must run before
// Mirror, which looks its widgets up in items.
class DialogView : public QWidget {
 public:
  DialogView(WindowId dialog, const DialogTemplate* tpl, QWidget* parent, int modal);
  WindowId dialog;
  const DialogTemplate* tpl;
  std::map<int32_t, QWidget*> items;
  // Starts at the largest value, not 0, so a dialog whose revision is still 0 gets its first full
  // copy.
  uint64_t seen_revision = ~0ull;
  int modal = 1;
  // The last position taken from the program, not where the window is now.
  QPoint placed{-1, -1};
  bool raised_over_owner = false;
  QTimer mirror_timer;
  void Mirror();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void Build();
  QWidget* MakeItem(const DialogItemTemplate& t, QWidget* parent);
  QGridLayout* LayoutOf(int32_t container);
  // Both maps are keyed by the container's item id; 0 stands for the dialog itself.
  std::map<int32_t, QGridLayout*> layouts;
  std::map<int32_t, QWidget*> containers;
};

// The pointers turn null when Qt deletes a view along with its parent widget, so an entry can
// outlive its view.
std::map<WindowId, QPointer<DialogView>> views;

void Post(WindowId dialog, uint32_t kind, int32_t item, int64_t lparam = 0) {
  PostInputMessage(dialog, kind, static_cast<uint64_t>(item), lparam);
}

DialogView::DialogView(WindowId d, const DialogTemplate* t, QWidget* parent, int modal)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dialog(d),
      tpl(t),
      modal(modal) {
  setFont(QtUiFont());
  // Closing the window must not free the view; CloseView does that.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMouseTracking(true);  // some dialogs act on every movement over them
  if (modal) setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  Build();
  Mirror();
  // The dialog changes under our own loop; the view follows when the queue
  // is drained, so it never undoes input still on its way.
  connect(&mirror_timer, &QTimer::timeout, this, [this] {
    if (CountQueuedMessages() == 0) Mirror();
  });
  mirror_timer.start(15);
}

QGridLayout* DialogView::LayoutOf(int32_t container) {
  auto it = layouts.find(container);
  if (it != layouts.end()) return it->second;
  // An unknown container falls back to the dialog's own grid, which Build stores before it makes
  // any item.
  return layouts[0];
}

QWidget* DialogView::MakeItem(const DialogItemTemplate& t, QWidget* parent) {
  const int32_t id = t.id;
  switch (t.kind) {
    case ITEM_LABEL:
      return new QLabel(parent);
    case ITEM_EDIT: {
      auto* e = new QLineEdit(parent);
      // Ten characters when the template gives no width; a width_chars of 4 means the width of
      // "0000" plus 12 pixels.
      const int chars = t.width_chars > 0 ? t.width_chars : 10;
      e->setMinimumWidth(QFontMetrics(QtUiFont()).horizontalAdvance(QString(chars, '0')) + 12);
      // textEdited fires for the user's typing but not for setText, so what Mirror writes is not
      // sent back as input. The message carries what StoreDialogInputText returns in place of the
      // text.
      connect(e, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        Post(dialog, DLG_INPUT_TYPE, id, StoreDialogInputText(Utf8ToCp932(text.toStdString())));
      });
      return e;
    }
    case ITEM_BUTTON:
    case ITEM_DEFAULT_BUTTON: {
      auto* b = new QPushButton(parent);
      // An auto-default button with the focus takes Enter as its own click; turned off, the key
      // can travel up to keyPressEvent and reach the dialog.
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, [this, id] { Post(dialog, DLG_INPUT_CLICK, id); });
      return b;
    }
    case ITEM_CHECK: {
      auto* c = new QCheckBox(parent);
      connect(c, &QCheckBox::clicked, this, [this, id] { Post(dialog, DLG_INPUT_CLICK, id); });
      return c;
    }
    case ITEM_RADIO: {
      auto* r = new QRadioButton(parent);
      r->setAutoExclusive(false);  // the dialog keeps the group's state
      connect(r, &QRadioButton::clicked, this, [this, id] { Post(dialog, DLG_INPUT_CLICK, id); });
      return r;
    }
    case ITEM_GROUP: {
      auto* g = new QGroupBox(parent);
      auto* grid = new QGridLayout(g);
      layouts[id] = grid;
      containers[id] = g;
      return g;
    }
    case ITEM_TAB: {
      // The tab bar over one page: the page's rows are rewritten by the dialog.
      auto* frame = new QWidget(parent);
      auto* column = new QVBoxLayout(frame);
      column->setContentsMargins(0, 0, 0, 0);
      auto* bar = new QTabBar(frame);
      bar->setUsesScrollButtons(true);
      bar->setExpanding(false);
      // Mirror, QtDialogItemWidget and CheckQtDialogTexts find the bar by this name, so it has to
      // change in all of them together.
      bar->setObjectName("tabs");
      // Fifty tabs must not widen the dialog: the page sets the width and
      // the bar scrolls.
      bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      column->addWidget(bar);
      auto* page = new QGroupBox(frame);
      auto* grid = new QGridLayout(page);
      column->addWidget(page);
      layouts[id] = grid;
      containers[id] = page;
      // This also fires when code changes the tab, which is why Mirror blocks the bar's signals.
      // An index of -1 means no tab is left and is not posted.
      connect(bar, &QTabBar::currentChanged, this, [this, id](int index) {
        if (index >= 0) Post(dialog, DLG_INPUT_TAB, id, index);
      });
      return frame;
    }
    case ITEM_SWATCH: {
      auto* s = new SwatchWidget(parent);
      s->clicked = [this, id] { Post(dialog, DLG_INPUT_CLICK, id); };
      return s;
    }
    case ITEM_SURFACE: return new SurfaceWidget(dialog, parent);
    case ITEM_SCROLL: {
      auto* box = new QWidget(parent);
      auto* column = new QVBoxLayout(box);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(0);
      auto* up = new QToolButton(box);
      up->setArrowType(Qt::UpArrow);
      auto* down = new QToolButton(box);
      down->setArrowType(Qt::DownArrow);
      column->addWidget(up);
      column->addWidget(down);
      connect(up, &QToolButton::clicked, this, [this, id] { Post(dialog, DLG_INPUT_SCROLL, id, SB_LINEUP); });
      connect(down, &QToolButton::clicked, this, [this, id] { Post(dialog, DLG_INPUT_SCROLL, id, SB_LINEDOWN); });
      return box;
    }
    // An unknown kind still fills its grid place with an empty label; Mirror then sets only its
    // enabling and visibility.
    default:
      return new QLabel(parent);
  }
}

void DialogView::Build() {
  auto* top = new QGridLayout(this);
  // The window follows the layout's size hint and cannot be resized by hand, so it grows or
  // shrinks when Mirror changes the texts.
  top->setSizeConstraint(QLayout::SetFixedSize);
  layouts[0] = top;
  containers[0] = this;
  if (!tpl) return;
  // Containers first (a group may be listed after its items), then the rest.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < tpl->item_count; ++i) {
      const DialogItemTemplate& t = tpl->items[i];
      const int is_container = t.kind == ITEM_GROUP || t.kind == ITEM_TAB;
      // Pass 0 keeps the containers and pass 1 the rest: a button in pass 0 compares 1 with 0 and
      // is skipped.
      if ((pass == 0) != is_container) continue;
      // A group nested in another must come after it in the template, since only containers
      // already made are known here; otherwise it lands in the dialog's own grid.
      QWidget* parent = containers.count(t.group) ? containers[t.group] : this;
      QWidget* w = MakeItem(t, parent);
      // Ids need to be unique: a second item with the same id replaces the first here, and Mirror
      // would no longer reach the earlier widget.
      items[t.id] = w;
      LayoutOf(t.group)->addWidget(w, t.row, t.column, t.row_span, t.column_span);
    }
  // Labels lead to the field beside them.
  for (size_t i = 0; i < tpl->item_count; ++i) {
    const DialogItemTemplate& t = tpl->items[i];
    if (t.kind != ITEM_LABEL) continue;
    for (size_t k = 0; k < tpl->item_count; ++k) {
      const DialogItemTemplate& o = tpl->items[k];
      // A label at row 2, column 0 pairs with an edit of the same group at row 2, column 1. The
      // "&N" in its text then becomes a shortcut that focuses the field.
      if (o.kind == ITEM_EDIT && o.group == t.group && o.row == t.row && o.column == t.column + 1)
        static_cast<QLabel*>(items[t.id])->setBuddy(items[o.id]);
    }
  }
}

void DialogView::Mirror() {
  // A timer tick may find the host window already gone; the widgets then keep their last state.
  if (!IsWindowAlive(dialog)) return;
  if (!modal) {
    // A tool window goes where the program places it.
    const WindowRect r = GetWindowRect(dialog);
    const QPoint at(r.left, r.top);
    // Compared with the last program position, so a window dragged by the user stays put: placed
    // at (100, 80) and dragged to (300, 80), it moves again only when the program gives another
    // corner.
    if (r.Width() > 0 && at != placed) {
      placed = at;
      move(at);
    }
    // Made while its owner was still hidden: once the owner shows, the tool
    // window goes above it.
    if (!raised_over_owner && parentWidget() && parentWidget()->window()->isVisible() && isVisible()) {
      raised_over_owner = true;
      raise();
    }
  }
  const uint64_t revision = GetWindowRevision(dialog);
  // Without a new revision the widgets are left untouched. Placement is handled above this test,
  // so it is looked at on every call.
  if (revision == seen_revision) return;
  seen_revision = revision;
  setWindowTitle(FromCp932(GetWindowTitle(dialog)));
  if (!modal) {
    // A tool window is shown and hidden with its window.
    const bool shown = IsWindowShown(dialog) != 0;
    if (isVisible() != shown) setVisible(shown);
  }
  const bool topmost = IsWindowTopmost(dialog) != 0;
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != topmost) {
    // Changing a window flag hides the window in Qt, so its visibility is noted first and restored
    // afterwards.
    const bool was_shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (was_shown) show();
  }
  if (!tpl) return;
  for (size_t i = 0; i < tpl->item_count; ++i) {
    const DialogItemTemplate& t = tpl->items[i];
    QWidget* w = items[t.id];
    if (!w) continue;
    const QString text = FromCp932(GetDialogItemText(dialog, t.id));
    const int64_t value = GetDialogItemValue(dialog, t.id);
    // Changes made by the setters below must not come back as user input. This covers the signals
    // of w itself, not those of its children.
    QSignalBlocker block(w);
    switch (t.kind) {
      case ITEM_LABEL: {
        auto* l = static_cast<QLabel*>(w);
        // With a buddy, QLabel turns "&N" into a shortcut key; without one it would print the
        // ampersand.
        const QString shown = l->buddy() ? text : WithoutMnemonic(text);
        if (l->text() != shown) l->setText(shown);
        break;
      }
      case ITEM_EDIT: {
        auto* e = static_cast<QLineEdit*>(w);
        // setText moves the cursor to the end, so an equal text is left alone; otherwise typing in
        // the middle of a field would lose its place.
        if (e->text() != text) e->setText(text);
        break;
      }
      case ITEM_BUTTON:
      case ITEM_DEFAULT_BUTTON: static_cast<QPushButton*>(w)->setText(text); break;
      case ITEM_CHECK: {
        auto* c = static_cast<QCheckBox*>(w);
        c->setText(text);
        c->setChecked(value != 0);
        break;
      }
      case ITEM_RADIO: {
        auto* r = static_cast<QRadioButton*>(w);
        r->setText(text);
        r->setChecked(value != 0);
        break;
      }
      case ITEM_GROUP: static_cast<QGroupBox*>(w)->setTitle(WithoutMnemonic(text)); break;
      case ITEM_TAB: {
        auto* bar = w->findChild<QTabBar*>("tabs");
        // The bar is a child of w and needs its own blocker: adding the first tab selects it,
        // which would post a tab change.
        QSignalBlocker block_bar(bar);
        const std::vector<std::string> labels = GetDialogItemTabs(dialog, t.id);
        while (bar->count() > static_cast<int>(labels.size())) bar->removeTab(bar->count() - 1);
        // Surplus tabs are gone by now. With 3 tabs and 5 labels, the first 3 are renamed and 2
        // are added.
        for (size_t k = 0; k < labels.size(); ++k) {
          const QString label = FromCp932(labels[k]);
          if (static_cast<int>(k) < bar->count())
            bar->setTabText(static_cast<int>(k), label);
          else
            bar->addTab(label);
        }
        if (value >= 0 && value < bar->count()) bar->setCurrentIndex(static_cast<int>(value));
        break;
      }
      case ITEM_SWATCH: {
        auto* s = static_cast<SwatchWidget*>(w);
        uint32_t ref = 0xFFFFFF;
        GetDialogItemColour(dialog, t.id, &ref);
        // Red sits in the lowest byte: 0x0000FF gives (255, 0, 0) and 0xFF0000 gives pure blue.
        s->colour = QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
        s->update();
        break;
      }
      default: break;
    }
    w->setEnabled(IsDialogItemEnabled(dialog, t.id) != 0);
    w->setVisible(IsDialogItemShown(dialog, t.id) != 0);
  }
}

// Gets the keys the focused child did not use. Return and Escape are handed to the dialog, which
// decides what they mean; nothing is closed here.
void DialogView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Post(dialog, DLG_INPUT_KEY, DIALOG_VK_RETURN); return;
    case Qt::Key_Escape: Post(dialog, DLG_INPUT_KEY, DIALOG_VK_ESCAPE); return;
    default: QWidget::keyPressEvent(event);
  }
}

void DialogView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  uint64_t buttons = 0;
  if (event->buttons() & Qt::LeftButton) buttons |= BUTTON_LEFT;
  if (event->buttons() & Qt::RightButton) buttons |= BUTTON_RIGHT;
  PostInputMessage(dialog, MSG_MOUSE_MOVE, buttons, PackPoint(p.x(), p.y()));
}

void DialogView::closeEvent(QCloseEvent* event) {
  // The dialog decides: its close box is control 2.
  event->ignore();
  // Ignoring the event keeps the window open; it goes only when the dialog acts on this message.
  PostInputMessage(dialog, MSG_CLOSE);
}

// Focus changes reach the dialog (EN_KILLFOCUS of the field left).
class FocusFilter : public QObject {
 public:
  // One filter serves all views, so the watched widget is found by searching them. Only gaining
  // the focus is posted, with the id of the field entered; returning false lets the widget handle
  // the event as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn)
      for (auto& [dialog, view] : views) {
        if (!view) continue;
        for (auto& [id, w] : view->items)
          if (w == watched) Post(dialog, DLG_INPUT_FOCUS, id);
      }
    return false;
  }
};
FocusFilter* focus_filter = nullptr;

int OpenView(WindowId dialog, const DialogTemplate* tpl, int32_t modal) {
  const WindowId owner = GetWindowOwner(dialog);
  // An owner that is itself a dialog comes first, then a main window. With neither, the view has
  // no parent and a modal one blocks the whole application.
  QWidget* parent = QtDialogWidget(owner);
  if (!parent) parent = QtMainWindowWidget(owner);
  auto* view = new DialogView(dialog, tpl, parent, modal);
  if (!focus_filter) focus_filter = new FocusFilter;
  for (auto& [id, w] : view->items)
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w)) {
      w->installEventFilter(focus_filter);
    }
  // Entered before the view is shown: showing can give a field the focus, and the filter finds the
  // dialog through this map.
  views[dialog] = view;
  view->adjustSize();
  if (!modal) {
    // The program places tool windows by their outer size.
    WindowRect r = GetWindowRect(dialog);
    // The corner stays as the program set it; only the size comes from the widget, because it
    // depends on the texts and the font.
    r.right = r.left + view->frameGeometry().width();
    r.bottom = r.top + view->frameGeometry().height();
    SetWindowRect(dialog, r);
  } else if (parent) {
    const QRect p = parent->window()->frameGeometry();
    // Centred on the owner: a centre of (500, 400) and a view of 200 by 100 give (400, 350).
    view->move(p.center() - QPoint(view->width() / 2, view->height() / 2));
  }
  if (!modal) {
    // A tool window: it never takes the keys from the main window.
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    // If the host window is still hidden, Mirror shows the view later.
    if (IsWindowShown(dialog)) view->show();
    return 1;
  }
  view->show();
  view->raise();
  view->activateWindow();
  return 1;
}

void CloseView(WindowId dialog) {
  auto it = views.find(dialog);
  if (it == views.end()) return;
  QPointer<DialogView> view = it->second;
  // Out of the map first, so lookups no longer find a view that is ending. Deletion waits for the
  // event loop, so a handler of the view still on the stack stays valid.
  views.erase(it);
  if (!view) return;
  view->mirror_timer.stop();
  view->hide();
  view->deleteLater();
}

int GrabView(WindowId dialog, const std::string& path) {
  auto it = views.find(dialog);
  if (it == views.end() || !it->second) return 0;
  DialogView* view = it->second;
  // The timer may not have caught up, so the state is copied now, and pending layout and paint
  // events run before the picture is taken.
  view->Mirror();
  QApplication::processEvents();
  return view->grab().save(QString::fromStdString(path), "PNG") ? 1 : 0;
}

// The text a widget shows and the room it has for it.
bool TextOf(QWidget* w, QString* text, int* room, int* needed) {
  const QFontMetrics fm(w->font());
  if (auto* l = qobject_cast<QLabel*>(w)) {
    *text = l->text();
    *room = l->contentsRect().width();
    *needed = fm.horizontalAdvance(WithoutMnemonic(*text));
    return true;
  }
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    *text = e->text();
    // The frame and the text margins of the edit.
    *room = e->width() - 8;
    *needed = fm.horizontalAdvance(*text);
    return true;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    *text = b->text();
    *room = b->width();
    *needed = b->sizeHint().width();
    return true;
  }
  if (auto* g = qobject_cast<QGroupBox*>(w)) {
    *text = g->title();
    *room = g->width();
    *needed = fm.horizontalAdvance(*text) + 16;
    return true;
  }
  return false;
}

}  // namespace

void InstallQtDialogView() {
  dialog_view_hooks.open = OpenView;
  dialog_view_hooks.close = CloseView;
  dialog_view_hooks.grab = GrabView;
}

void RemoveQtDialogView() {
  // The hooks are emptied before the views go, so no call comes in through them while the map is
  // being cleared.
  dialog_view_hooks = DialogViewHooks();
  // Deleting an owner also deletes the dialogs parented to it; their pointers then read null, and
  // deleting null does nothing.
  for (auto& [dialog, view] : views) delete view.data();
  views.clear();
  delete focus_filter;
  focus_filter = nullptr;
}

void QtPresentDialogSurface(WindowId dialog, const uint32_t* pixels, int32_t stride, int32_t width, int32_t height,
                            const WindowRect& rect) {
  QWidget* view = QtDialogWidget(dialog);
  if (!view) return;
  auto* area = view->findChild<SurfaceWidget*>();
  if (!area || !pixels || width <= 0 || height <= 0) return;
  // A new size needs a new image; it starts in the window colour, so pixels outside the presented
  // rectangle are defined.
  if (area->image.size() != QSize(width, height)) {
    area->image = QImage(width, height, QImage::Format_RGB32);
    area->image.fill(area->palette().color(QPalette::Window));
  }
  // Clipped to the surface: at width 200, a rectangle from -5 to 250 becomes 0 to 200.
  const int32_t x0 = std::clamp(rect.left, 0, width), x1 = std::clamp(rect.right, 0, width);
  const int32_t y0 = std::clamp(rect.top, 0, height), y1 = std::clamp(rect.bottom, 0, height);
  for (int32_t y = y0; y < y1; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(area->image.scanLine(y));
    // The stride counts pixels, not bytes. With stride 256, row 2 and x0 10, the copy starts at
    // source pixel 522 and lands at column 10 of row 2 in the image.
    std::copy(pixels + static_cast<ptrdiff_t>(y) * stride + x0, pixels + static_cast<ptrdiff_t>(y) * stride + x1, line + x0);
  }
  area->update(QRect(x0, y0, x1 - x0, y1 - y0));
}

QWidget* QtDialogWidget(WindowId dialog) {
  auto it = views.find(dialog);
  // Null both for an unknown dialog and for one whose view Qt has already deleted.
  return it == views.end() ? nullptr : it->second.data();
}

QWidget* QtDialogItemWidget(WindowId dialog, int32_t item) {
  auto it = views.find(dialog);
  if (it == views.end() || !it->second) return nullptr;
  auto w = it->second->items.find(item);
  if (w == it->second->items.end()) return nullptr;
  // For a tab item the caller gets the bar, not the frame around it and its page.
  if (auto* bar = w->second->findChild<QTabBar*>("tabs")) return bar;
  return w->second;
}

std::vector<std::string> CheckQtDialogTexts(WindowId dialog) {
  std::vector<std::string> problems;
  auto it = views.find(dialog);
  if (it == views.end() || !it->second) return {"no view"};
  DialogView* view = it->second;
  // Current texts and a finished layout are needed, or the widths measured below would be out of
  // date.
  view->Mirror();
  QApplication::processEvents();
  const QFontMetrics ui(QtUiFont());
  auto check_chars = [&](const QString& text, const std::string& where) {
    // Whole code points are tested, so a character stored as a surrogate pair is looked up once,
    // not as two halves. ASCII is taken as present.
    for (char32_t c : text.toUcs4())
      if (c > 0x7F && !ui.inFontUcs4(c))
        problems.push_back(where + ": U+" + QString::number(static_cast<uint>(c), 16).toUpper().toStdString() +
                           " is not in the font");
  };
  check_chars(view->windowTitle(), "title");
  for (auto& [id, w] : view->items) {
    // Also false while the dialog itself is hidden, in which case only the title is checked.
    if (!w->isVisible()) continue;
    QString text;
    int room = 0, needed = 0;
    if (auto* bar = w->findChild<QTabBar*>("tabs")) {
      // Tab texts are checked against the font only; a bar that scrolls sets no fixed room for
      // them.
      for (int k = 0; k < bar->count(); ++k) check_chars(bar->tabText(k), "tab " + std::to_string(k));
      continue;
    }
    if (!TextOf(w, &text, &room, &needed)) continue;
    const std::string where = "item " + std::to_string(id) + " \"" + text.toStdString() + "\"";
    check_chars(text, where);
    // A text needing 90 pixels in a widget with 80 is reported; an exact fit is not.
    if (needed > room) problems.push_back(where + ": needs " + std::to_string(needed) + " px, has " + std::to_string(room));
  }
  return problems;
}
