// The Qt back end's table: waiting in Qt's event loop until the next timer
// or a post, polling input, the native main window, its picture and title,
// cursors, message boxes run under our own modal loop, printing (qt_print),
// the clipboard, the desktop's "open", the screen size, and SIGTERM/SIGINT
// as a close.
#include "qt/qt_backend.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QPixmap>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "common/text.h"
#include "platform/backend.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "qt/dialog_view.h"
#include "qt/menu_bar.h"
#include "qt/qt_print.h"
#include "qt/qt_sound.h"
#include "qt/qt_text.h"
#include "qt/qt_window.h"

namespace {

// Null while the back end is not running; StartQtBackend and StopQtBackend use it to make repeated
// calls harmless no-ops.
std::unique_ptr<QApplication> app;
// Atomic because QtWake may run on a thread other than the user-interface one. Null before the
// start and after the stop, when a wake does nothing.
std::atomic<QAbstractEventDispatcher*> gui_dispatcher{nullptr};
// QtCreateWindow makes the widget before it has a WindowId. QtBindWindow then moves the pointer to
// main_qt_window, so one widget is never held by both.
KirutaMainWindow* pending_window = nullptr;  // made, not bound yet
KirutaMainWindow* main_qt_window = nullptr;  // bound to its record
// Has no slot connected: its expiry is merely an event that ends the blocking wait in QtWait.
QTimer* wait_timer = nullptr;
// QApplication keeps references to argc and argv for its whole life, so the stand-alone values are
// static rather than locals of StartQtBackend.
int argc_store = 1;
char arg0[] = "kiruta";
char* argv_store[] = {arg0, nullptr};

// SIGTERM and SIGINT arrive on a socket so that the close is posted from
// the event loop, never from the signal handler.
int signal_fds[2] = {-1, -1};
QSocketNotifier* signal_notifier = nullptr;

// Runs in signal context, where few calls are permitted; write is one of them. The socket does not
// block, so when it is full the byte is dropped, and those already queued still trigger the
// notifier.
void OnSignal(int) {
  char c = 1;
  ssize_t ignored = ::write(signal_fds[0], &c, 1);
  (void)ignored;
}

// The handlers go in last, once the socket and its notifier exist, so a signal finds somewhere to
// write. If the socket pair cannot be made, the signals keep their previous handling.
void InstallSignalHandlers() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_fds) != 0) return;
  ::fcntl(signal_fds[0], F_SETFL, O_NONBLOCK);
  ::fcntl(signal_fds[1], F_SETFL, O_NONBLOCK);
  signal_notifier = new QSocketNotifier(signal_fds[1], QSocketNotifier::Read);
  QObject::connect(signal_notifier, &QSocketNotifier::activated, [] {
    char buffer[16];
    // Reads until the socket is empty, or the notifier would fire again. Several signals that
    // arrived together thus become one close.
    while (::read(signal_fds[1], buffer, sizeof buffer) > 0) {
    }
    // Without a main window nothing could receive the close, so the message loop is told to quit
    // instead.
    WindowId w = GetMainWindow();
    if (w != NO_WINDOW) PostInputMessage(w, MSG_CLOSE);
    else PostQuitMessage(0);
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // System calls interrupted by the signal resume instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

QtMessageHandler default_qt_handler = nullptr;

// A fatal message ends the process with code 1 through _Exit, which skips static destructors and
// exit handlers. Other messages go on to the handler that was installed before this one.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "KIRUTA: %s\nKIRUTA: the main window cannot be created.\n", message.toLocal8Bit().constData());
    std::_Exit(1);
  }
  if (default_qt_handler) default_qt_handler(type, context, message);
}

QString FromCp932(std::string_view text) { return QString::fromStdString(Cp932ToUtf8(text)); }

// ---- the table's entries --------------------------------------------------------

int QtWait(int64_t timeout_ms) {
  if (!app) return -1;
  // The menu bar follows the model whenever the core is about to wait.
  if (main_qt_window) SyncMenuBar(main_qt_window);
  if (timeout_ms == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 1;
  }
  if (timeout_ms > 0) wait_timer->start(static_cast<int>(std::min<int64_t>(timeout_ms, 1 << 30)));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  wait_timer->stop();
  return 1;
}

void QtPoll() {
  if (!app) return;
  if (main_qt_window) SyncMenuBar(main_qt_window);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtWake() {
  // wakeUp may be called from any thread. The pointer is loaded once, so the test and the call use
  // the same value.
  if (QAbstractEventDispatcher* d = gui_dispatcher.load()) d->wakeUp();
}

// Only the bound main window has a native widget. Other ids give null, which makes the entries
// that take a window do nothing and leaves dialogs without a parent.
KirutaMainWindow* WindowOf(WindowId w) {
  return main_qt_window && main_qt_window->window_id == w ? main_qt_window : nullptr;
}

void QtPresent(WindowId window, const uint32_t* pixels, int32_t stride, int32_t width, int32_t height,
               const WindowRect& rect) {
  if (KirutaMainWindow* m = WindowOf(window))
    m->view->CopySurface(pixels, stride, width, height, rect);
  else
    QtPresentDialogSurface(window, pixels, stride, width, height, rect);
}

void QtTitle(WindowId window, std::string_view title) {
  if (KirutaMainWindow* m = WindowOf(window)) m->setWindowTitle(FromCp932(title));
}

QMessageBox::StandardButton ButtonOf(int32_t answer) {
  switch (answer) {
    case ANSWER_OK: return QMessageBox::Ok;
    case ANSWER_CANCEL: return QMessageBox::Cancel;
    case ANSWER_ABORT: return QMessageBox::Abort;
    case ANSWER_RETRY: return QMessageBox::Retry;
    case ANSWER_IGNORE: return QMessageBox::Ignore;
    case ANSWER_YES: return QMessageBox::Yes;
    case ANSWER_NO: return QMessageBox::No;
    // NoButton matches no button of the box, so QtMessageBox then sets no default button.
    default: return QMessageBox::NoButton;
  }
}

int32_t AnswerOf(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return ANSWER_OK;
    case QMessageBox::Cancel: return ANSWER_CANCEL;
    case QMessageBox::Abort: return ANSWER_ABORT;
    case QMessageBox::Retry: return ANSWER_RETRY;
    case QMessageBox::Ignore: return ANSWER_IGNORE;
    case QMessageBox::Yes: return ANSWER_YES;
    case QMessageBox::No: return ANSWER_NO;
    // ANSWER_NONE tells QtMessageBox that no known button was clicked; it picks the substitute
    // answer there.
    default: return ANSWER_NONE;
  }
}

QMessageBox::StandardButtons ButtonsOf(uint32_t flags) {
  switch (flags & BOX_BUTTONS_MASK) {
    case BOX_OK_CANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case BOX_ABORT_RETRY_IGNORE: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case BOX_YES_NO_CANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case BOX_YES_NO: return QMessageBox::Yes | QMessageBox::No;
    case BOX_RETRY_CANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::Icon IconOf(uint32_t flags) {
  switch (flags & BOX_ICON_MASK) {
    case BOX_ICON_ERROR: return QMessageBox::Critical;
    case BOX_ICON_QUESTION: return QMessageBox::Question;
    case BOX_ICON_WARNING: return QMessageBox::Warning;
    case BOX_ICON_INFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The box is modal to its owner while our own modal loop keeps the
// program's timers and posted messages running.
// A box or a chooser belongs to the dialog that asks, else to the main window.
QWidget* OwnerWidget(WindowId owner) {
  if (QWidget* d = QtDialogWidget(owner)) return d;
  return WindowOf(owner != NO_WINDOW ? owner : GetMainWindow());
}

int32_t QtMessageBox(WindowId owner, std::string_view text, std::string_view caption, uint32_t flags) {
  QWidget* parent = OwnerWidget(owner);
  // On the heap: when its owner is destroyed while it is open (a close
  // arriving through our loop), the box goes with it and answers its default.
  QPointer<QMessageBox> box = new QMessageBox(IconOf(flags), FromCp932(caption), FromCp932(text), ButtonsOf(flags), parent);
  box->setFont(QtUiFont());
  if (flags & BOX_TOPMOST) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  if (QAbstractButton* d = box->button(ButtonOf(DefaultAnswer(flags)))) box->setDefaultButton(static_cast<QPushButton*>(d));
  int done = 0;
  auto finish = [&done] {
    done = 1;
    PostWindowMessage(NO_WINDOW, MSG_NONE);  // wakes the modal loop's wait
  };
  QObject::connect(box.data(), &QMessageBox::finished, finish);
  QObject::connect(box.data(), &QObject::destroyed, finish);
  box->open();
  const int completed = RunModalLoop(&done);
  if (!box) return DefaultAnswer(flags);
  QObject::disconnect(box.data(), nullptr, nullptr, nullptr);
  int32_t answer = completed ? AnswerOf(box->standardButton(box->clickedButton())) : DefaultAnswer(flags);
  // Closing the box by its frame counts as its cancel (or only) button.
  if (answer == ANSWER_NONE) answer = (flags & BOX_BUTTONS_MASK) == BOX_OK ? ANSWER_OK : DefaultAnswer(flags);
  delete box.data();
  return answer;
}

// A popup menu under our own loop, like the boxes. The press that closes it
// outside is swallowed (no replay), so a dismissal returns 0.
int32_t QtTrackPopupMenu(WindowId owner, MenuHandle menu, int32_t x, int32_t y) {
  QPointer<QMenu> popup = new QMenu(OwnerWidget(owner));
  popup->setAttribute(Qt::WA_NoMouseReplay);
  popup->setFont(QtUiFont());
  int32_t chosen = 0;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const MenuItem* it = GetMenuItemAt(menu, i);
    if (!it) continue;
    if (it->id == 0 && it->submenu == NO_MENU) {
      popup->addSeparator();
      continue;
    }
    if (it->column_break) popup->addSeparator();
    QString text = FromCp932(it->text);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QAction* action = popup->addAction(text);
    if (it->checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    action->setEnabled(!it->greyed);
    const int32_t id = it->id;
    QObject::connect(action, &QAction::triggered, [&chosen, id] { chosen = id; });
  }
  int done = 0;
  auto finish = [&done] {
    done = 1;
    PostWindowMessage(NO_WINDOW, MSG_NONE);
  };
  QObject::connect(popup.data(), &QMenu::aboutToHide, finish);
  QObject::connect(popup.data(), &QObject::destroyed, finish);
  popup->popup(QPoint(x, y));
  RunModalLoop(&done);
  if (popup) {
    QObject::disconnect(popup.data(), nullptr, nullptr, nullptr);
    delete popup.data();  // its actions (and their signals) with it
  }
  return chosen;
}

#ifndef KIRUTA_CURSOR_DIR
#define KIRUTA_CURSOR_DIR ""
#endif

// The resource cursor of an id from its image (resources/cursors, beside
// the program when installed, else in the source tree built from), with the
// hot spot its list gives; a missing image shows a cross.
QCursor ResourceCursor(int32_t id) {
  static std::map<int32_t, QCursor> cache;
  auto found = cache.find(id);
  if (found != cache.end()) return found->second;
  QCursor cursor(Qt::CrossCursor);
  for (const QString& dir : {QCoreApplication::applicationDirPath() + "/cursors", QString(KIRUTA_CURSOR_DIR)}) {
    if (dir.isEmpty()) continue;
    QPixmap image;
    if (!image.load(dir + QString("/cursor_%1.png").arg(id))) continue;
    int hx = 0, hy = 0;
    QFile list(dir + "/cursors.txt");
    if (list.open(QIODevice::ReadOnly | QIODevice::Text)) {
      while (!list.atEnd()) {
        const QStringList f = QString::fromUtf8(list.readLine()).simplified().split(' ');
        if (f.size() >= 4 && f[0] == QString::number(id)) {
          hx = f[2].toInt();
          hy = f[3].toInt();
        }
      }
    }
    cursor = QCursor(image, hx, hy);
    break;
  }
  cache.emplace(id, cursor);
  return cursor;
}

void QtCursor(int32_t shape) {
  if (!main_qt_window) return;
  if (shape >= CURSOR_MODE_FIRST) {
    main_qt_window->view->setCursor(ResourceCursor(shape - CURSOR_MODE_FIRST));
    return;
  }
  Qt::CursorShape s = Qt::ArrowCursor;
  if (shape == CURSOR_WAIT) s = Qt::WaitCursor;
  else if (shape == CURSOR_CROSS) s = Qt::CrossCursor;
  else if (shape == CURSOR_HAND) s = Qt::PointingHandCursor;
  main_qt_window->view->setCursor(s);
}

int QtOpen(std::string_view path) {
  // fromLocalFile keeps characters such as '#' and '%' as part of the file name, where parsing the
  // path as a URL would give them a meaning. A result of 1 says the request was accepted, not that
  // the file was shown.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(FromCp932(path))) ? 1 : 0;
}

int QtClipboard(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0 || stride < width) return 0;
  // The stride counts pixels while QImage wants bytes per line: a stride of 104 gives 416, even
  // when only 100 pixels are visible.
  QImage image(reinterpret_cast<const uchar*>(pixels), width, height, stride * 4, QImage::Format_RGB32);
  // The QImage only wraps the caller's pixels. The clipboard keeps its image after this call
  // returns, so it gets a deep copy.
  QGuiApplication::clipboard()->setImage(image.copy());
  return 1;
}

void QtScreen(int32_t* width, int32_t* height) {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a screen both sizes are reported as 0.
  QSize size = s ? s->size() : QSize(0, 0);
  if (width) *width = size.width();
  if (height) *height = size.height();
}

// Red sits in the low byte here, the reverse of the colours QtDrawText takes: 0x00FF8000 is red 0,
// green 128, blue 255.
QColor FromColourRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t ToColourRef(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
}

// A dialog modal to `parent` under our own modal loop (timers and posted
// messages go on). 1 when it finished with the loop still running; the
// dialog may be gone afterwards (its owner destroyed meanwhile).
int RunDialogUnderOurLoop(QDialog* dialog, QWidget* parent) {
  QPointer<QDialog> guard = dialog;
  dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  int done = 0;
  auto finish = [&done] {
    done = 1;
    PostWindowMessage(NO_WINDOW, MSG_NONE);
  };
  QObject::connect(dialog, &QDialog::finished, finish);
  QObject::connect(dialog, &QObject::destroyed, finish);
  dialog->open();
  const int completed = RunModalLoop(&done);
  if (guard) QObject::disconnect(guard.data(), nullptr, nullptr, nullptr);
  return completed;
}

// The colour chooser, modal to its owner under our own modal loop like the
// message boxes.
int32_t QtChooseColour(WindowId owner, uint32_t* colour_ref, uint32_t custom_colours[16]) {
  if (!colour_ref) return 0;
  QWidget* parent = OwnerWidget(owner);
  if (custom_colours)
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, FromColourRef(custom_colours[i]));
  QPointer<QColorDialog> dialog = new QColorDialog(FromColourRef(*colour_ref), parent);
  // Qt's own chooser: a desktop's native one would run outside our loop.
  dialog->setOption(QColorDialog::DontUseNativeDialog, true);
  dialog->setFont(QtUiFont());
  const int completed = RunDialogUnderOurLoop(dialog.data(), parent);
  if (!dialog) return 0;
  int32_t result = 0;
  if (completed && dialog->result() == QDialog::Accepted) {
    *colour_ref = ToColourRef(dialog->selectedColor());
    result = 1;
  }
  if (custom_colours)
    for (int i = 0; i < 16; ++i) custom_colours[i] = ToColourRef(QColorDialog::customColor(i));
  delete dialog.data();
  return result;
}

// A filter entry as Qt shows it: "description (patterns)", each pattern
// matching in either case ("*.DMF" as "*.[Dd][Mm][Ff]"), since the names on
// this disk are not folded to one case.
QString QtNameFilter(const FileFilterEntry& e) {
  QStringList patterns;
  for (const std::string& p : e.patterns) {
    QString q;
    for (QChar c : FromCp932(p)) {
      if (c.isLetter() && c.toLower() != c.toUpper())
        q += QStringLiteral("[") + c.toUpper() + c.toLower() + QStringLiteral("]");
      else
        q += c;
    }
    patterns << q;
  }
  return FromCp932(e.description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

// The open and save dialogs: Qt's own dialog (a desktop's native one would
// run outside our loop), modal to its owner under our modal loop like the
// message boxes. The entries are shown by position; the custom entry, when
// given, comes first and is index 0.
int32_t QtFileDialog(const FileDialogRequest& request, FileDialogAnswer* answer) {
  QWidget* parent = OwnerWidget(request.owner);
  std::vector<FileFilterEntry> entries;
  if (!request.custom_filter.empty()) {
    std::vector<FileFilterEntry> custom = SplitFileFilter(request.custom_filter + '\0');
    if (!custom.empty()) entries.push_back(custom.front());
  }
  const int32_t first_index = entries.empty() ? 1 : 0;
  for (FileFilterEntry& e : SplitFileFilter(request.filter)) entries.push_back(std::move(e));
  QStringList filters;
  for (const FileFilterEntry& e : entries) filters << QtNameFilter(e);
  const bool save = (request.flags & FILE_DIALOG_SAVE) != 0;
  QString start_name = FromCp932(request.file_name);
  int32_t index = request.filter_index;
  for (;;) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent, FromCp932(request.title), FromCp932(request.folder));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    // The overwrite question is ours, so that it runs under our loop too.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setFont(QtUiFont());
    // Wide enough for the size and date columns and the longest entries.
    dialog->resize(760, 460);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters(filters);
    const int32_t position = index - first_index;
    if (position >= 0 && position < filters.size()) dialog->selectNameFilter(filters[position]);
    if (!request.ok_text.empty()) dialog->setLabelText(QFileDialog::Accept, FromCp932(request.ok_text));
    if (!start_name.isEmpty()) dialog->selectFile(start_name);
    const int completed = RunDialogUnderOurLoop(dialog.data(), parent);
    if (!dialog) return 0;
    const bool accepted = completed && dialog->result() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    QString chosen = accepted ? dialog->selectedFiles().front() : QString();
    // selectedNameFilter() gives the text as shown, details hidden or not.
    const QString shown = dialog->selectedNameFilter();
    int32_t chosen_index = index;
    for (int k = 0; k < filters.size(); ++k)
      if (filters[k] == shown || filters[k].startsWith(shown + QStringLiteral(" ("))) chosen_index = k + first_index;
    delete dialog.data();
    if (!accepted) return 0;
    std::string cp932;
    if (!Utf8ToCp932(chosen.toStdString(), &cp932)) {
      // No CP932 form: the name could not be handed on, so it is refused by name.
      QtMessageBox(request.owner, Utf8ToCp932(chosen.toStdString()) + "\n" + PickText(FILE_NAME_WITHOUT_CP932_TEXT),
                   PickText(FILE_NAME_WITHOUT_CP932_CAPTION), BOX_OK | BOX_ICON_WARNING);
      start_name = QFileInfo(chosen).fileName();
      index = chosen_index;
      continue;
    }
    if (save && (request.flags & FILE_DIALOG_OVERWRITE_PROMPT) && QFileInfo::exists(chosen)) {
      const std::string question = cp932 + "\n" + PickText(FILE_REPLACE_QUESTION);
      if (QtMessageBox(request.owner, question, request.title, BOX_YES_NO | BOX_ICON_WARNING | BOX_DEFAULT_BUTTON2) !=
          ANSWER_YES) {
        start_name = QFileInfo(chosen).fileName();
        index = chosen_index;
        continue;
      }
    }
    if (answer) {
      answer->path = cp932;
      answer->filter_index = chosen_index;
    }
    return 1;
  }
}

constexpr int DEFAULT_WIDTH = 1024, DEFAULT_HEIGHT = 768;

int QtCreateWindow(const WindowRect* placement) {
  if (!app) return 0;
  // A window left over from an earlier call that was never bound is replaced, not leaked.
  delete pending_window;
  pending_window = new KirutaMainWindow();
  if (placement) pending_window->setGeometry(placement->left, placement->top, placement->Width(), placement->Height());
  else pending_window->resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
  // Lays out the child widgets now, rather than when the window is first shown.
  if (QLayout* l = pending_window->layout()) l->activate();
  return 1;
}

// Follows QtCreateWindow and returns 0 when no window is waiting. Until both ids are set, WindowOf
// cannot find the window, so the title, picture and show entries ignore it.
int QtBindWindow(WindowId window) {
  if (!pending_window) return 0;
  main_qt_window = pending_window;
  pending_window = nullptr;
  main_qt_window->window_id = window;
  main_qt_window->view->window_id = window;
  main_qt_window->StoreRects();
  return 1;
}

void QtShowWindow(WindowId window, int32_t cmd) {
  KirutaMainWindow* m = WindowOf(window);
  if (!m) return;
  switch (cmd) {
    case SHOW_HIDE: m->hide(); break;
    case SHOW_MINIMIZED: case SHOW_MINIMIZE: m->showMinimized(); break;
    case SHOW_MAXIMIZED: m->showMaximized(); break;
    default: m->show(); break;
  }
  m->raise();
  m->activateWindow();
  m->view->setFocus();
  // Lets queued show and resize events be handled before StoreRects runs.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  m->StoreRects();
}

void QtDestroyWindow(WindowId window) {
  // NO_WINDOW means the window that was created but never bound.
  if (window == NO_WINDOW) {
    delete pending_window;
    pending_window = nullptr;
    return;
  }
  if (KirutaMainWindow* m = WindowOf(window)) {
    // The ids are cleared first, so events raised while hiding or deleting no longer carry the old
    // id and WindowOf stops finding the widget.
    m->window_id = NO_WINDOW;
    m->view->window_id = NO_WINDOW;
    m->hide();
    delete m;
    main_qt_window = nullptr;
  }
}

const PlatformBackend qt_backend = {
    "qt",          QtWait,       QtPoll,         QtPresent,        QtTitle,
    QtMessageBox,  QtCursor,     QtPlaySound,    QtPlaySoundAlias, QtStopSounds,
    QtOpen,        QtClipboard,  QtScreen,       QtDrawUiText,     QtMeasureUiText,
    QtChooseColour, QtWake,      QtCreateWindow, QtBindWindow,     QtShowWindow,
    QtDestroyWindow, QtFileDialog,  QtPrintPicture, QtScreenDpi,    QtFreePrinter,
    QtTrackPopupMenu,
};

}  // namespace

QWidget* QtMainWindowWidget(WindowId window) { return WindowOf(window); }

QFont QtUiFont() {
  // A 13-pixel CJK font: the Japanese texts and the panel's cells are laid
  // out for it.
  QFont font(QStringLiteral("IPAGothic"));
  font.setPixelSize(UiFontHeight());
  // The hint guides Qt's choice of a substitute when the named font is not installed.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

int StartQtBackend(int* argc, char** argv) {
  if (app) return 1;
  int* use_argc = argc ? argc : &argc_store;
  char** use_argv = argv ? argv : argv_store;
  // Qt ends the process when it cannot open its display; the program's
  // own message and exit code come first.
  default_qt_handler = qInstallMessageHandler(OnQtMessage);
  app = std::make_unique<QApplication>(*use_argc, use_argv);
  // Numbers are read and written in the "C" form whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setFont(QtUiFont());
  QApplication::setQuitOnLastWindowClosed(false);
  gui_dispatcher.store(QAbstractEventDispatcher::instance(QThread::currentThread()));
  wait_timer = new QTimer();
  wait_timer->setSingleShot(true);
  wait_timer->setTimerType(Qt::PreciseTimer);
  InstallSignalHandlers();
  InstallBackend(&qt_backend);
  InstallQtDialogView();
  return 1;
}

void StopQtBackend() {
  if (!app) return;
  RemoveQtDialogView();
  QtFreePrinter();
  InstallBackend(nullptr);
  gui_dispatcher.store(nullptr);
  QtStopSounds();
  delete signal_notifier;
  signal_notifier = nullptr;
  for (int& fd : signal_fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  delete wait_timer;
  wait_timer = nullptr;
  delete pending_window;
  pending_window = nullptr;
  delete main_qt_window;
  main_qt_window = nullptr;
  ForgetQtTextCaches();
  app.reset();
}
