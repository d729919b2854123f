// A drag source for the drop tests: a small window that, when the mouse is
// pressed on it and moved, drags the local files listed (one per line,
// UTF-8) in the file named by its argument, as a file manager does. Each
// drag's end is written to stdout ("drag <n> <action>").
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace {

class Source : public QLabel {
 public:
  explicit Source(QString list) : list_(std::move(list)) {
    setText(QStringLiteral("drag source"));
    setAlignment(Qt::AlignCenter);
    setWindowTitle(QStringLiteral("kiruta-drag-source"));
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) pressed_ = true;
  }
  void mouseReleaseEvent(QMouseEvent*) override { pressed_ = false; }
  void mouseMoveEvent(QMouseEvent*) override {
    if (!pressed_) return;
    pressed_ = false;
    QFile f(list_);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QList<QUrl> urls;
    QTextStream in(&f);
    while (!in.atEnd()) {
      const QString line = in.readLine().trimmed();
      if (!line.isEmpty()) urls << QUrl::fromLocalFile(line);
    }
    auto* mime = new QMimeData();
    mime->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const Qt::DropAction a = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    std::printf("drag %lld %d\n", static_cast<long long>(urls.size()), static_cast<int>(a));
    std::fflush(stdout);
  }

 private:
  QString list_;
  bool pressed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: drag_source LIST_FILE\n");
    return 2;
  }
  Source s(QString::fromLocal8Bit(argv[1]));
  s.setGeometry(1080, 60, 180, 140);
  s.show();
  return app.exec();
}
