#include "frontends/qt/runtime_error_box.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace quorlin {

void ReportRuntimeErrorAndExit(const RuntimeError& error) {
  std::fprintf(stderr, "quorlin: run-time error: %s\n", error.message().c_str());
  if (qApp != nullptr) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kRuntimeErrorTitle),
                    QString::fromStdString(FormatRuntimeErrorReport(error)), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // The program ends here, possibly deep inside a nested dispatch: its
    // windows go with the process, and no frame below is unwound.
    for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  }
  std::fflush(nullptr);
  std::_Exit(255);
}

}  // namespace quorlin
