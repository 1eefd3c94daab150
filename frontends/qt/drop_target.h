#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "core/form/drop_effect.h"

class QDropEvent;
class QMimeData;

namespace quorlin {

// A drop slot: makes one widget (a picture panel) accept dragged files and
// reports each drop as one FilesDropped text. It has no area of its own;
// it watches the widget it is registered with through an event filter, so
// the widget needs no drag-and-drop code. Qt hands drops to the widget
// under the pointer, so the panel needs no native window for this.
//
// Only lists of local files are accepted; text, HTML and web links are
// refused, and so is a list that names anything but local files. The drop
// effect follows the keys held and the actions the source offers (see
// ChooseDropEffect), not Qt's own defaults, which would offer a link for
// Ctrl+Shift. What a drop reports to the source as done is never a move
// (see PerformedDropEffect).
class DropTarget : public QObject {
  Q_OBJECT

 public:
  explicit DropTarget(QObject* parent = nullptr);
  ~DropTarget() override;

  // Makes this slot the drop target of `window`. False, changing nothing,
  // when the slot is already bound, when `window` is null, or when another
  // slot already serves `window` (a widget has one drop target at a time).
  bool Register(QWidget* window);

  // Gives the widget back its own drop setting and forgets it; nothing when
  // unbound. Drags over the widget are refused from then on.
  void Revoke();

  QWidget* bound_window() const { return bound_; }

 signals:
  // Raised once per drop, inside the drop itself, so every connected
  // handler has finished before the drag source learns the outcome. The
  // text holds the paths' bytes as the system names the files (see
  // JoinDroppedPaths), never converted to another code page.
  void FilesDropped(const std::string& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DropEffect EffectFor(const QDropEvent& event) const;

  QPointer<QWidget> bound_;
  bool widget_accepted_drops_ = false;
  // Whether the drag now over the widget carries a list of files: set when
  // it enters, cleared when it leaves or drops.
  bool acceptable_ = false;
};

// The local file paths that the dragged data lists, in list order, or none
// when the data is no file list or lists anything but local files. Each path
// holds the bytes of the file's name (the URL's percent-decoded path), so a
// name that is not valid UTF-8 still names its file.
std::optional<std::vector<std::string>> DroppedFilePaths(const QMimeData* data);

}  // namespace quorlin
