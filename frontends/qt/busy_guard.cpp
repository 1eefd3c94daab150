/*
 * Holds the wait cursor and an application-wide event filter for the object's lifetime: the
 * constructor sets both, the destructor removes them in reverse order, and the filter decides by
 * event type alone.
 */
#include "frontends/qt/busy_guard.h"

#include <QApplication>
#include <QEvent>

namespace quorlin {

BusyGuard::BusyGuard() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  qApp->installEventFilter(this);
}

BusyGuard::~BusyGuard() {
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
}

bool BusyGuard::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      // True drops the event before it reaches any widget; false lets it pass on unchanged.
      return true;
    default:
      return false;
  }
}

}  // namespace quorlin
