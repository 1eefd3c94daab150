// Quorlin's start and end: the window run time, the form, the floating-point
// state, the main window, the event loop.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/engine/runtime_error.h"
#include "frontends/qt/runtime_error_box.h"
#include "frontends/qt/chinese_translations.h"
#include "core/form/main_form.h"
#include "core/form/save_panel.h"
#include "frontends/qt/main_window.h"

namespace {

// Every relative file name (the saved panels) resolves beside the program
// file, whatever folder the program was started from.
void EnterProgramFolder() {
  const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
  if (!folder.isEmpty() && chdir(folder.constData()) != 0) {
    // The folder stays the starting one; saving still works there.
  }
}

// An installed program saves into the user's pictures folder rather than
// beside itself in a system folder; the core decides, from where the
// program is and where Qt finds the pictures folder (user-dirs.dirs).
void ChooseSaveFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  quorlin::SetSaveFolder(quorlin::ChooseSaveFolder(QCoreApplication::applicationDirPath().toStdString(),
                                                   pictures.toStdString()));
}

QtMessageHandler previous_message_handler = nullptr;

// Qt ends the process with abort() when it cannot start at all: no display
// to connect to, no platform plugin that works. Until the window is shown
// such a fatal message means the main window cannot be created, which is
// the run-time error "载入启动窗口失败". Without a display there is no box to
// show it in, so its text goes to standard error and the program ends as
// after any run-time error.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (previous_message_handler != nullptr) previous_message_handler(type, context, message);
    return;
  }
  const std::string report =
      quorlin::FormatRuntimeErrorReport(quorlin::RuntimeError(std::nullopt, quorlin::kMessageWindowNotCreated));
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  // Qt is half built at this point: nothing of it is torn down.
  std::_Exit(255);
}

}  // namespace

int main(int argc, char** argv) {
  previous_message_handler = qInstallMessageHandler(StartUpMessageHandler);
  QApplication app(argc, argv);
  // Without the catalogue the dialogs fall back to English; nothing else changes.
  quorlin::InstallChineseTranslations(app);
  EnterProgramFolder();
  ChooseSaveFolder();

  const std::optional<quorlin::MainForm> form = quorlin::ReadMainForm();
  if (!form) quorlin::ReportRuntimeErrorAndExit(quorlin::RuntimeError(std::nullopt, quorlin::kMessageFormUnreadable));

  // Rounding to nearest and every exception masked: a division by zero
  // gives an infinity, an invalid operation a not-a-number; nothing traps.
  std::fesetenv(FE_DFL_ENV);

  if (QGuiApplication::primaryScreen() == nullptr)
    quorlin::ReportRuntimeErrorAndExit(quorlin::RuntimeError(std::nullopt, quorlin::kMessageWindowNotCreated));
  auto window = std::make_unique<quorlin::MainWindow>(*form);
  QApplication::setWindowIcon(window->windowIcon());
  window->ShowCentred();
  qInstallMessageHandler(previous_message_handler);

  const int status = app.exec();
  window.reset();
  return status;
}
