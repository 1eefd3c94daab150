#include "frontends/qt/chinese_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quorlin {

bool InstallChineseTranslations(QCoreApplication& app) {
  // The interface is Chinese whatever the user's locale says, so the
  // catalogue is chosen by name rather than by QLocale::system(). qtbase
  // holds the texts of every widget dialog the program can open.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace quorlin
