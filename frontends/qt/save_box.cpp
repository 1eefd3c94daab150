#include "frontends/qt/save_box.h"

#include <QMessageBox>
#include <QString>

namespace quorlin {

void ShowSaveNotice(const SaveNotice& notice) {
  QMessageBox box(notice.icon == SaveNotice::Icon::kWarning ? QMessageBox::Warning : QMessageBox::NoIcon,
                  QString::fromStdString(notice.title), QString::fromStdString(notice.text),
                  QMessageBox::Ok);
  // A parentless box is not modal to anything by itself; application modal
  // is what keeps the main window from taking clicks meanwhile.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace quorlin
