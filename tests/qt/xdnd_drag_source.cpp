// The other side of a real desktop drag: a small window that, when the
// mouse is pressed on it, drags the file named on the command line the way
// a file manager does (a text/uri-list of one file URL, copy, move or link
// allowed). It prints its window's place once shown, so a script can aim
// the pointer at it, and the drag's outcome when the drag ends. It stays
// running until it is ended.
//
// Usage: xdnd_drag_source FILE
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QUrl file) : file_(std::move(file)) {
    setWindowTitle("xdnd drag source");
    setFixedSize(100, 100);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* data = new QMimeData;
    data->setUrls({file_});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    std::printf("drag-result %d\n", static_cast<int>(result));
    std::fflush(stdout);
    // The drop target fetches the dragged data only after the drag has
    // ended here, so the program must stay to answer it, as a file manager
    // does; the test ends it.
    QTimer::singleShot(30000, qApp, &QApplication::quit);
  }

 private:
  QUrl file_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: xdnd_drag_source FILE\n");
    return 2;
  }
  // The name's bytes as the file system has them, whatever the locale.
  DragSource source(QUrl::fromEncoded("file://" + QByteArray(argv[1]).toPercentEncoding("/")));
  // Clear of the receiving window, which may be centred on a 1024 x 768 screen.
  source.move(900, 640);
  source.show();
  QTimer::singleShot(200, [&source] {
    const QPoint at = source.mapToGlobal(QPoint(0, 0));
    std::printf("source %d %d %d %d\n", at.x(), at.y(), source.width(), source.height());
    std::fflush(stdout);
  });
  return app.exec();
}
