// Qt's standard dialogs speak Chinese, like the window around them. The test
// program installs the translations through the same call as the program.
#include "frontends/qt/chinese_translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace quorlin {
namespace {

QStringList TextsOf(const QWidget& dialog) {
  QStringList texts;
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) texts << button->text();
  for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

TEST(ChineseTranslations, MessageBoxButtonsAreChinese) {
  QMessageBox box(QMessageBox::Warning, "标题", "正文", QMessageBox::Ok | QMessageBox::Cancel);
  QString ok, cancel;
  QTimer::singleShot(0, [&] {
    ok = box.button(QMessageBox::Ok)->text();
    cancel = box.button(QMessageBox::Cancel)->text();
    box.done(0);
  });
  box.exec();
  EXPECT_EQ(ok, "确定");
  EXPECT_EQ(cancel, "取消");
}

TEST(ChineseTranslations, ColourDialogIsChinese) {
  // Qt's own dialog, the one the colour picker opens where the platform
  // offers none of its own.
  QColorDialog dialog(Qt::blue);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  const QStringList texts = TextsOf(dialog);
  const auto has = [&](const char* wanted) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const QString& text) { return QString(text).remove('&').contains(QString::fromUtf8(wanted)); });
  };
  EXPECT_TRUE(has("基本颜色")) << texts.join('|').toStdString();
  EXPECT_TRUE(has("拾取屏幕颜色")) << texts.join('|').toStdString();
  EXPECT_TRUE(has("确定"));
  EXPECT_TRUE(has("取消"));
  for (const char* english : {"Basic colors", "Pick Screen Color", "OK", "Cancel"})
    EXPECT_FALSE(texts.contains(english)) << english;
}

}  // namespace
}  // namespace quorlin
