/*
 * Builds a column of setting controls from the core's settings table and keeps the shared
 * PreviewSettings in step with them. The constructor walks kPreviewSettings once. For each row,
 * NewControl makes the control, which is stored under IndexOf(setting), and every control except a
 * switch gets a label above it whose buddy is that control. Each control's change signal writes
 * into values_, through Take or set_text. Tell then re-runs EnableForKeyer when the setting
 * decides others, and only after that emits Changed, so listeners already see the new enabled
 * states. AddBeneath lets the owner put its own widgets into both the column and the tab order.
 */
#include "frontends/qt/setting_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "frontends/qt/color_picker.h"

namespace quorlin {
namespace {

// Uses the view's explicit size, so a view that is not null-terminated is read only up to its
// length.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

SettingControls::SettingControls(PreviewSettings& values, QWidget* parent) : QWidget(parent), values_(values) {
  column_ = new QVBoxLayout(this);
  // No margins: the column's edges are the widget's own edges.
  column_->setContentsMargins(0, 0, 0, 0);
  // controls_ and labels_ are indexed by IndexOf(setting), while the column and tab_order_ follow
  // the table's own order.
  for (const SettingProperty& property : kPreviewSettings) {
    QWidget* made = NewControl(property);
    controls_[IndexOf(property.setting)] = made;
    made->setAccessibleName(Text(property.label));
    made->setToolTip(Text(property.tooltip));
    // A switch shows its label as the check box's text, so its slot in labels_ stays null;
    // EnableForKeyer checks for that.
    if (property.kind != SettingKind::kSwitch) {
      auto* label = new QLabel(Text(property.label), this);
      // With the control as its buddy, a shortcut in the label's text moves focus to the control.
      label->setBuddy(made);
      label->setToolTip(Text(property.tooltip));
      labels_[IndexOf(property.setting)] = label;
      column_->addWidget(label);
    }
    column_->addWidget(made);
    tab_order_.push_back(made);
  }
  // Sets the starting enabled states, since no change signal has fired yet to do it.
  EnableForKeyer();
}

// Checks each control and everything inside it, so a spin box's inner edit maps to its box's kind.
// The first match in table order wins.
std::optional<SettingKind> SettingControls::KindOf(const QWidget* widget) const {
  for (const SettingProperty& property : kPreviewSettings) {
    const QWidget* control = controls_[IndexOf(property.setting)];
    if (widget == control || control->isAncestorOf(widget)) return property.kind;
  }
  return std::nullopt;
}

QWidget* SettingControls::NewControl(const SettingProperty& property) {
  const PreviewSetting setting = property.setting;
  // Read for every kind, but a text setting uses values_.text instead.
  const int value = values_.value(setting);
  // Captures the setting by value, so each control's handler writes only its own setting.
  const auto take = [this, setting](int value) { Take(setting, value); };
  switch (property.kind) {
    case SettingKind::kColour: {
      auto* picker = new ColorPicker(value, this);
      // The signal carries no value; the picker's colour is read when the signal fires.
      connect(picker, &ColorPicker::ColourChanged, this, [picker, take] { take(picker->colour_value()); });
      return picker;
    }
    case SettingKind::kChoice: {
      auto* box = new QComboBox(this);
      for (const SettingChoice& choice : property.choices) box->addItem(Text(choice.text));
      // The stored value is the choice's position in property.choices. It is set before connect,
      // so building the box emits no Changed.
      box->setCurrentIndex(value);
      connect(box, &QComboBox::currentIndexChanged, this, take);
      return box;
    }
    case SettingKind::kText: {
      auto* edit = new QLineEdit(QString::fromStdString(values_.text(setting)), this);
      // Text has no int form, so it bypasses Take, writes the string, and then tells the change
      // the same way.
      connect(edit, &QLineEdit::textChanged, this, [this, setting](const QString& text) {
        values_.set_text(setting, text.toStdString());
        Tell(setting);
      });
      return edit;
    }
    case SettingKind::kSwitch: {
      auto* check = new QCheckBox(Text(property.label), this);
      check->setChecked(value != 0);
      // The same rule applies to switches: the checked state is set before connect. Checked is
      // stored as 1 and unchecked as 0.
      connect(check, &QCheckBox::toggled, this, [take](bool on) { take(on ? 1 : 0); });
      return check;
    }
    // Numbers fall out of the switch to the spin box built below.
    case SettingKind::kNumber:
      break;
  }
  auto* box = new QSpinBox(this);
  // The range is set before the value, so setValue clamps a stored number into the range before
  // anything is connected.
  box->setRange(property.range.low, property.range.high);
  box->setValue(value);
  // Every typed digit would otherwise re-key on the way to the number.
  box->setKeyboardTracking(false);
  // With tracking off, valueChanged fires on Enter, on losing focus, or on an arrow step.
  connect(box, &QSpinBox::valueChanged, this, take);
  return box;
}

// Stores first and then tells, so a slot for Changed reads the new value from values().
void SettingControls::Take(PreviewSetting setting, int value) {
  values_.set_value(setting, value);
  Tell(setting);
}

// Enabled states are updated before the signal, so a listener that checks which controls take
// input sees the current ones.
void SettingControls::Tell(PreviewSetting setting) {
  if (DecidesOtherControls(setting)) EnableForKeyer();
  emit Changed(setting);
}

// Uses the layout's own index of the control, because labels also occupy slots. For example, a
// control at index 3 puts the widget at 4, and everything that followed moves down by one.
void SettingControls::AddBeneath(PreviewSetting setting, QWidget* widget) {
  QWidget* above = controls_[IndexOf(setting)];
  column_->insertWidget(column_->indexOf(above) + 1, widget);
  tab_order_.insert(std::find(tab_order_.begin(), tab_order_.end(), above) + 1, widget);
}

// Labels and controls are disabled rather than hidden, following values_.Enables for each setting.
void SettingControls::EnableForKeyer() {
  for (const SettingProperty& property : kPreviewSettings) {
    const std::size_t index = IndexOf(property.setting);
    const bool enabled = values_.Enables(property.setting);
    if (labels_[index] != nullptr) labels_[index]->setEnabled(enabled);
    controls_[index]->setEnabled(enabled);
  }
}

}  // namespace quorlin
