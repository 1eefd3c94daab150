// Quorlin's start and end: the window run time, the form, the floating-point
// state, the main window, the event loop.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>

#include <cfenv>
#include <memory>

#include <unistd.h>

#include "engine/runtime_error.h"
#include "shell/platform/runtime_error_report.h"
#include "shell/window/main_form.h"
#include "shell/window/main_window.h"

namespace {

// Every relative file name (the saved panels) resolves beside the program
// file, whatever folder the program was started from.
void EnterProgramFolder() {
  const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
  if (!folder.isEmpty() && chdir(folder.constData()) != 0) {
    // The folder stays the starting one; saving still works there.
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  EnterProgramFolder();

  const std::optional<quorlin::MainForm> form = quorlin::ReadMainForm();
  if (!form) quorlin::ReportRuntimeErrorAndExit(quorlin::RuntimeError(std::nullopt, "载入窗口模板数据段出错!"));

  // Rounding to nearest and every exception masked: a division by zero
  // gives an infinity, an invalid operation a not-a-number; nothing traps.
  std::fesetenv(FE_DFL_ENV);

  if (QGuiApplication::primaryScreen() == nullptr)
    quorlin::ReportRuntimeErrorAndExit(quorlin::RuntimeError(std::nullopt, "载入启动窗口失败"));
  auto window = std::make_unique<quorlin::MainWindow>(*form);
  QApplication::setWindowIcon(window->windowIcon());
  window->ShowCentred();

  const int status = app.exec();
  window.reset();
  return status;
}
