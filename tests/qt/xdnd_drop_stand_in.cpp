// A stand-in for the program on the receiving side of a real desktop drag:
// a window with one panel-sized widget served by a DropTarget. Like the
// program, it works in the folder that holds its program file; a drop saves
// the dropped file's bytes there as "1.jpg" and the FilesDropped text as
// "dropped.txt", then the program ends. It prints the panel's place once
// shown, so a script can aim the pointer at it.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <span>

#include "frontends/qt/drop_target.h"
#include "core/files/read_whole_file.h"
#include "core/files/write_whole_file.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDir::setCurrent(QCoreApplication::applicationDirPath());

  QWidget window;
  window.setWindowTitle("Quorlin drop stand-in");
  window.setFixedSize(300, 200);
  window.move(50, 100);
  QWidget panel(&window);
  panel.setGeometry(20, 20, 112, 104);
  panel.setAutoFillBackground(true);

  quorlin::DropTarget slot;
  slot.Register(&panel);
  QObject::connect(&slot, &quorlin::DropTarget::FilesDropped, [](const std::string& text) {
    quorlin::WriteWholeFile("dropped.txt", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (const auto bytes = quorlin::ReadWholeFile(text)) {
      quorlin::WriteWholeFile("1.jpg", std::span<const std::uint8_t>(bytes->data(), bytes->size()));
    }
    std::printf("dropped\n");
    std::fflush(stdout);
    // Ending after the drop has returned lets the drag source hear that the
    // drop is finished.
    QTimer::singleShot(500, qApp, &QApplication::quit);
  });

  window.show();
  QTimer::singleShot(200, [&panel] {
    const QPoint at = panel.mapToGlobal(QPoint(0, 0));
    std::printf("panel %d %d %d %d\n", at.x(), at.y(), panel.width(), panel.height());
    std::fflush(stdout);
  });
  const int status = app.exec();
  slot.Revoke();
  return status;
}
