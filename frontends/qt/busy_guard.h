#pragma once

#include <QObject>

namespace quorlin {

// While it lives, the busy cursor shows and user input to every window
// (clicks, keys, wheel, drags and drops, context menus, shortcuts, touch) is
// swallowed, so nothing can start a command, drop a picture or open another
// menu while long work runs. Painting, timers and the window system's own
// events pass, so the windows keep repainting.
class BusyGuard : public QObject {
 public:
  BusyGuard();
  ~BusyGuard() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace quorlin
