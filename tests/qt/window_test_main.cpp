// Widget tests run without a display, on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "frontends/qt/chinese_translations.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The dialogs speak Chinese here as they do in the program.
  quorlin::InstallChineseTranslations(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
