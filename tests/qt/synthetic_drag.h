#pragma once

// Drags as Qt delivers them, synthesized for tests without a display.

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::testing {

constexpr Qt::DropActions kAllActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// A file list as file managers offer it: text/uri-list with file URLs whose
// paths carry the name's bytes percent-encoded.
inline std::unique_ptr<QMimeData> FileList(const std::vector<std::string>& paths) {
  QList<QUrl> urls;
  for (const std::string& path : paths) {
    urls << QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
  }
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

// What the widget answered to one drag: enter, one move, then the drop.
struct DragOutcome {
  bool move_accepted = false;
  Qt::DropAction move_action = Qt::IgnoreAction;
  bool drop_accepted = false;
  Qt::DropAction drop_action = Qt::IgnoreAction;
};

// Drives a drag over `widget` the way Qt delivers one: an enter, at once a
// move, then the drop. `enter_keys` lets a drag enter with other keys held
// than at the move and the drop.
inline DragOutcome Drag(QWidget& widget, const QMimeData& data, Qt::KeyboardModifiers keys,
                        Qt::DropActions offered = kAllActions, std::optional<Qt::KeyboardModifiers> enter_keys = {}) {
  const QPoint where(5, 5);
  QDragEnterEvent enter(where, offered, &data, Qt::LeftButton, enter_keys.value_or(keys));
  QCoreApplication::sendEvent(&widget, &enter);
  DragOutcome outcome;
  QDragMoveEvent move(where, offered, &data, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(&widget, &move);
  outcome.move_accepted = move.isAccepted();
  outcome.move_action = move.dropAction();
  if (outcome.move_accepted) {
    QDropEvent drop(where, offered, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(&widget, &drop);
    outcome.drop_accepted = drop.isAccepted();
    outcome.drop_action = drop.dropAction();
  } else {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&widget, &leave);
  }
  return outcome;
}

}  // namespace quorlin::testing
