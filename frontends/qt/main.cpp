// Quorlin's start and end: the window run time, the form, the floating-point
// state, the main window, the event loop.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>

#include <cfenv>
#include <memory>

#include <unistd.h>

#include "core/engine/runtime_error.h"
#include "frontends/qt/runtime_error_box.h"
#include "frontends/qt/chinese_translations.h"
#include "core/form/main_form.h"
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Without the catalogue the dialogs fall back to English; nothing else changes.
  quorlin::InstallChineseTranslations(app);
  EnterProgramFolder();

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

  const int status = app.exec();
  window.reset();
  return status;
}
