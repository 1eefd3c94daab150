// The other side of a real desktop drag: a small window that, when the
// mouse is pressed on it, drags the files named on the command line the way
// a file manager does (a text/uri-list of their file URLs, copy, move or link
// allowed). It prints its window's place once shown, so a script can aim
// the pointer at it, and the drag's outcome when the drag ends. It stays
// running until it is ended.
//
// Qt's own outcome is the action the target last offered while the pointer
// moved. What the target says it did comes later, in its XdndFinished
// message, which file managers act on (a "move" there lets them delete the
// original); that is printed too, as "drag-finished ACCEPTED ACTION".
//
// Usage: xdnd_drag_source FILE...
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string AtomName(xcb_connection_t* connection, xcb_atom_t atom) {
  if (atom == XCB_ATOM_NONE) return "None";
  xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
  if (reply == nullptr) return "?";
  std::string name(xcb_get_atom_name_name(reply), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
  std::free(reply);
  return name;
}

// Prints every XdndFinished message that reaches this program, and lets Qt
// handle it as usual.
class FinishedWatch : public QAbstractNativeEventFilter {
 public:
  explicit FinishedWatch(xcb_connection_t* connection) : connection_(connection) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 12, "XdndFinished"), nullptr);
    if (reply != nullptr) finished_ = reply->atom;
    std::free(reply);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (finished_ == XCB_ATOM_NONE || client->type != finished_) return false;
    std::printf("drag-finished %u %s\n", client->data.data32[1] & 1,
                AtomName(connection_, client->data.data32[2]).c_str());
    std::fflush(stdout);
    return false;
  }

 private:
  xcb_connection_t* connection_;
  xcb_atom_t finished_ = XCB_ATOM_NONE;
};

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> files) : files_(std::move(files)) {
    setWindowTitle("xdnd drag source");
    setFixedSize(100, 100);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* data = new QMimeData;
    data->setUrls(files_);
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
  QList<QUrl> files_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: xdnd_drag_source FILE...\n");
    return 2;
  }
  const auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) {
    std::fprintf(stderr, "xdnd_drag_source: not on X11\n");
    return 2;
  }
  FinishedWatch watch(x11->connection());
  app.installNativeEventFilter(&watch);
  // The names' bytes as the file system has them, whatever the locale.
  QList<QUrl> files;
  for (int i = 1; i < argc; ++i) files.push_back(QUrl::fromEncoded("file://" + QByteArray(argv[i]).toPercentEncoding("/")));
  DragSource source(files);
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
