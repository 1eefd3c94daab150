#include "frontends/qt/drop_target.h"

#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QUrl>

#include <unistd.h>

#include <climits>

namespace quorlin {

namespace {

// The widget property that marks which slot serves a widget.
constexpr char kBoundSlotProperty[] = "quorlinDropTarget";

Qt::DropAction ToQtAction(DropEffect effect) {
  switch (effect) {
    case DropEffect::kCopy: return Qt::CopyAction;
    case DropEffect::kMove: return Qt::MoveAction;
    case DropEffect::kLink: return Qt::LinkAction;
    case DropEffect::kNone: break;
  }
  return Qt::IgnoreAction;
}

AllowedEffects AllowedFrom(Qt::DropActions offered) {
  return {offered.testFlag(Qt::CopyAction), offered.testFlag(Qt::MoveAction), offered.testFlag(Qt::LinkAction)};
}

// A file URL names a file on this machine when it has no host, "localhost",
// or this machine's own name (the XDND convention some file managers keep).
bool NamesLocalFile(const QUrl& url) {
  if (!url.isLocalFile()) return false;
  const QString host = url.host();
  if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  char own_name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(own_name, sizeof own_name - 1) != 0) return false;
  return host.compare(QString::fromLocal8Bit(own_name), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<std::vector<std::string>> DroppedFilePaths(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  std::vector<std::string> paths;
  for (const QUrl& url : data->urls()) {
    if (!NamesLocalFile(url)) return std::nullopt;
    // The fully encoded path keeps every byte that is not valid UTF-8 as a
    // %XX escape; decoding it gives the name exactly as the file system
    // holds it. QUrl::toLocalFile() would turn such bytes into U+FFFD.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    paths.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return paths;
}

DropTarget::DropTarget(QObject* parent) : QObject(parent) {}

DropTarget::~DropTarget() { Revoke(); }

bool DropTarget::Register(QWidget* window) {
  if (bound_ != nullptr || window == nullptr) return false;
  if (window->property(kBoundSlotProperty).isValid()) return false;
  bound_ = window;
  widget_accepted_drops_ = window->acceptDrops();
  acceptable_ = false;
  window->setProperty(kBoundSlotProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  window->installEventFilter(this);
  window->setAcceptDrops(true);
  return true;
}

void DropTarget::Revoke() {
  if (bound_ == nullptr) return;
  bound_->removeEventFilter(this);
  bound_->setAcceptDrops(widget_accepted_drops_);
  bound_->setProperty(kBoundSlotProperty, QVariant());
  bound_ = nullptr;
  acceptable_ = false;
}

DropEffect DropTarget::EffectFor(const QDropEvent& event) const {
  const Qt::KeyboardModifiers keys = event.modifiers();
  return ChooseDropEffect(acceptable_, keys.testFlag(Qt::ControlModifier), keys.testFlag(Qt::ShiftModifier),
                          AllowedFrom(event.possibleActions()));
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != bound_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      acceptable_ = DroppedFilePaths(drag->mimeData()).has_value();
      // A file list is taken on as the current drag even while the keys
      // refuse it, so that the moves that follow still reach us and releasing
      // Ctrl+Shift over the panel makes the drop possible again. Qt asks the
      // widget again with a move right after every enter, and that move's
      // answer is what the drag source sees.
      if (acceptable_) {
        drag->setDropAction(ToQtAction(EffectFor(*drag)));
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const DropEffect effect = EffectFor(*drag);
      if (effect == DropEffect::kNone) {
        drag->ignore();
      } else {
        drag->setDropAction(ToQtAction(effect));
        drag->accept();
      }
      return true;
    }
    case QEvent::DragLeave:
      acceptable_ = false;
      event->accept();
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const DropEffect effect = EffectFor(*drop);
      acceptable_ = false;
      const std::optional<std::vector<std::string>> paths =
          effect == DropEffect::kNone ? std::nullopt : DroppedFilePaths(drop->mimeData());
      if (!paths) {
        drop->ignore();
        return true;
      }
      // The action Qt reports to the drag source as done: never a move,
      // which would let a file manager delete the original.
      drop->setDropAction(ToQtAction(PerformedDropEffect(effect, AllowedFrom(drop->possibleActions()))));
      drop->accept();
      emit FilesDropped(JoinDroppedPaths(*paths));
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace quorlin
