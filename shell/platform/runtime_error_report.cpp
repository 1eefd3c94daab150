#include "shell/platform/runtime_error_report.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace quorlin {

std::string FormatRuntimeErrorReport(const RuntimeError& error) {
  std::string text = "运行时出错!\r\n\r\n";
  if (error.code()) text += "错误代码：" + std::to_string(*error.code()) + "\r\n\r\n";
  text += "错误信息：" + error.message() + "\r\n";
  return text;
}

void ReportRuntimeErrorAndExit(const RuntimeError& error) {
  std::fprintf(stderr, "quorlin: run-time error: %s\n", error.message().c_str());
  if (qApp != nullptr) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8("错误"),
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
