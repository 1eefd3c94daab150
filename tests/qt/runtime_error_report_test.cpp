#include "frontends/qt/runtime_error_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#include "frontends/qt/event_pump.h"

namespace quorlin {
namespace {

TEST(RuntimeErrorReport, TextWithAndWithoutACode) {
  EXPECT_EQ(FormatRuntimeErrorReport(RuntimeError(1, "数组成员引用下标超出定义范围")),
            "运行时出错!\r\n\r\n错误代码：1\r\n\r\n错误信息：数组成员引用下标超出定义范围\r\n");
  EXPECT_EQ(FormatRuntimeErrorReport(RuntimeError(std::nullopt, "载入启动窗口失败")),
            "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n");
}

// Presses OK on the error box as soon as it shows, after printing what it
// says, so that the death test can read it.
void AnswerTheErrorBox() {
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) std::_Exit(3);
    std::fprintf(stderr, "[%s|%s|%d|%d]\n", box->windowTitle().toUtf8().constData(),
                 box->text().toUtf8().replace("\r\n", "/").constData(), box->icon() == QMessageBox::Critical,
                 box->parentWidget() == nullptr);
    box->button(QMessageBox::Ok)->click();
  });
}

TEST(RuntimeErrorReportDeathTest, ErrorInsideANestedDispatchEndsWithStatus255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AnswerTheErrorBox();
        // A handler raises the error while another handler's pump dispatches.
        QTimer::singleShot(0, [] { RunHandler([] { throw RuntimeError(1, kMessageIndexBeyondLength); }); });
        RunHandler([] {
          WindowEventPump pump;
          for (int i = 0; i < 100000; ++i) pump();
        });
        std::_Exit(0);  // not reached
      },
      ::testing::ExitedWithCode(255),
      "\\[错误\\|运行时出错!//错误代码：1//错误信息：数组成员引用下标超出定义范围/\\|1\\|1\\]");
}

}  // namespace
}  // namespace quorlin
