// Quorlin's start and end: the window run time, the form, the floating-point
// state, the main window, the event loop.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/engine/runtime_error.h"
#include "core/form/main_form.h"
#include "core/form/program_arguments.h"
#include "core/form/save_panel.h"
#include "core/image/picture_memory.h"
#include "frontends/qt/batch_window.h"
#include "frontends/qt/chinese_translations.h"
#include "frontends/qt/drop_target.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/runtime_error_box.h"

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

// --help answers before Qt starts, so it works without a display too.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") return false;
    if (argument == "-h" || argument == "--help") return true;
  }
  return false;
}

// The pictures named on the command line, made absolute while the working
// folder is still the one they were named in. Qt has taken its own options
// (-platform and the like) out of argv by now. Exits with status 2 on a
// usage error.
quorlin::ProgramArguments ReadArguments(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  quorlin::ProgramArguments read = quorlin::ReadProgramArguments(arguments);
  if (read.action == quorlin::ProgramArguments::Action::kUsageError) {
    std::fprintf(stderr, "quorlin: %s\n%s\n", read.error.c_str(), quorlin::kProgramUsageHint);
    std::exit(2);
  }
  const auto make_absolute = [](std::string& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (!error) file = absolute.string();
  };
  for (auto& [panel, file] : read.drops) make_absolute(file);
  for (std::string& file : read.batch_inputs) make_absolute(file);
  return read;
}

QtMessageHandler previous_message_handler = nullptr;

// Started from a shell without a desktop session (su, ssh, a root console),
// Qt warns that XDG_RUNTIME_DIR is not set and uses a folder of its own
// instead, which serves Quorlin just as well: a warning the user can do
// nothing about, so it is not printed, now or later.
bool IsNoticeWithoutConsequence(QtMsgType type, const QString& message) {
  return type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void RunningMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (IsNoticeWithoutConsequence(type, message)) return;
  if (previous_message_handler != nullptr) previous_message_handler(type, context, message);
}

// Qt ends the process with abort() when it cannot start at all: no display
// to connect to, no platform plugin that works. Until the window is shown
// such a fatal message means the main window cannot be created, which is
// the run-time error "载入启动窗口失败". Without a display there is no box to
// show it in, so its text goes to standard error and the program ends as
// after any run-time error.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    RunningMessageHandler(type, context, message);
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
  if (AsksForHelp(argc, argv)) {
    std::fputs(quorlin::kProgramHelp, stdout);
    return 0;
  }
  quorlin::KeepPictureMemoryForAWindow();
  previous_message_handler = qInstallMessageHandler(StartUpMessageHandler);
  QApplication app(argc, argv);
  const quorlin::ProgramArguments arguments = ReadArguments(argc, argv);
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
  qInstallMessageHandler(RunningMessageHandler);
  // The pictures named on the command line arrive as drops on their slots,
  // once the event loop runs, as a user's drops would.
  QTimer::singleShot(0, window.get(), [&window, &arguments] {
    for (const auto& [panel, file] : arguments.drops)
      emit window->drop_slot(panel == quorlin::PanelId::kBase ? 1 : 2)->FilesDropped(file);
    // --batch: the batch window opens beside the main window with the
    // photos named, as if they had been dropped on it.
    if (arguments.batch) {
      window->OpenBatch();
      window->batch()->AddPaths(arguments.batch_inputs);
    }
  });

  const int status = app.exec();
  window.reset();
  return status;
}
