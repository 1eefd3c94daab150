#pragma once

class QCoreApplication;

namespace quorlin {

// Loads Qt's own Chinese translations into the application, so the standard
// dialogs and message boxes (their "确定" and "取消", the colour dialog's
// texts) speak the language of the window around them. Returns false when
// the translations are not installed; Qt then keeps its English texts,
// which still work.
bool InstallChineseTranslations(QCoreApplication& app);

}  // namespace quorlin
