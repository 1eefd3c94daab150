#pragma once

#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "core/preview/preview_settings.h"

class QLabel;
class QVBoxLayout;

namespace quorlin {

// The key's settings as a column of controls: one for each row of the
// core's settings table, in its order, with its label above it (a check
// box carries its own) and its tooltip, enabled as the chosen keyer and
// the automatic switches want; none is ever hidden, so nothing moves. It
// writes what they hold into the settings it is given, which outlive it,
// and tells every change; what a change means is the owner's.
class SettingControls : public QWidget {
  Q_OBJECT

 public:
  // Starts from `values` and keeps them up to date; `values` must outlive
  // the controls.
  SettingControls(PreviewSettings& values, QWidget* parent);

  const PreviewSettings& values() const { return values_; }

  // The kind of the setting whose control is `widget` or holds it (a
  // number box's own edit); none for any other widget.
  std::optional<SettingKind> KindOf(const QWidget* widget) const;

  // The control of `setting`, as the widget the table's kind makes.
  template <typename Control>
  Control* control(PreviewSetting setting) const {
    return static_cast<Control*>(controls_[IndexOf(setting)]);
  }

  // Puts `widget` in the column beneath the control of `setting`, and
  // next in the tab order.
  void AddBeneath(PreviewSetting setting, QWidget* widget);

  // Every control, top to bottom: their tab order.
  const std::vector<QWidget*>& tab_order() const { return tab_order_; }

 signals:
  // The user, or a program, changed the control of `setting`.
  void Changed(PreviewSetting setting);

 private:
  QWidget* NewControl(const SettingProperty& property);
  void Take(PreviewSetting setting, int value);
  // Shows and hides what the change decides, then tells it.
  void Tell(PreviewSetting setting);
  void EnableForKeyer();

  PreviewSettings& values_;
  QVBoxLayout* column_ = nullptr;
  std::array<QWidget*, kPreviewSettingCount> controls_{};
  std::array<QLabel*, kPreviewSettingCount> labels_{};
  std::vector<QWidget*> tab_order_;
};

}  // namespace quorlin
