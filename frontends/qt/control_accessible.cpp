#include "frontends/qt/control_accessible.h"

#include <QAbstractButton>
#include <QVariant>

namespace quorlin {
namespace {

// The role a widget asks for, kept on the widget for the factory below.
constexpr char kRoleProperty[] = "quorlinAccessibleRole";

QAccessible::Role QtRole(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kPushButton: return QAccessible::Button;
    case AccessibleRole::kStaticText: return QAccessible::StaticText;
    case AccessibleRole::kSeparator: return QAccessible::Separator;
    case AccessibleRole::kEditableText: return QAccessible::EditableText;
    case AccessibleRole::kColourChooser: return QAccessible::ColorChooser;
    case AccessibleRole::kPicture: return QAccessible::Graphic;
  }
  return QAccessible::Client;
}

// Qt's own interfaces already report buttons, labels and edit boxes rightly,
// and do more for them (an edit box's text and caret); only the roles no
// standard widget of ours has need an interface of their own.
bool NeedsOwnInterface(AccessibleRole role) {
  return role == AccessibleRole::kSeparator || role == AccessibleRole::kColourChooser ||
         role == AccessibleRole::kPicture;
}

QAccessibleInterface* CreateOwnInterface(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  const QVariant role = widget->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new ControlAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

ControlAccessible::ControlAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

QStringList ControlAccessible::actionNames() const {
  QStringList names = QAccessibleWidget::actionNames();
  if (qobject_cast<QAbstractButton*>(widget()) != nullptr) names.prepend(pressAction());
  return names;
}

void ControlAccessible::doAction(const QString& action) {
  auto* button = qobject_cast<QAbstractButton*>(widget());
  if (button != nullptr && action == pressAction() && button->isEnabled())
    button->click();
  else
    QAccessibleWidget::doAction(action);
}

void NameForAccessibility(QWidget* widget, std::string_view control) {
  const AccessibleControl* entry = FindAccessibleControl(control);
  if (entry == nullptr) return;
  if (NeedsOwnInterface(entry->role)) {
    static const bool installed = [] {
      QAccessible::installFactory(&CreateOwnInterface);
      return true;
    }();
    (void)installed;
    const QAccessible::Role role = QtRole(entry->role);
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // Qt makes and keeps a widget's interface as soon as anything reports a
    // change on it (a label does when its text is set), so one of Qt's own
    // may already stand in the way of the factory.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made != nullptr && made->role() != role) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
  }
  widget->setAccessibleName(QString::fromUtf8(entry->name.data(), static_cast<qsizetype>(entry->name.size())));
  // A control may describe itself (the picker tells its colour); the table
  // only adds descriptions where it has one.
  if (!entry->description.empty()) {
    widget->setAccessibleDescription(
        QString::fromUtf8(entry->description.data(), static_cast<qsizetype>(entry->description.size())));
  }
}

}  // namespace quorlin
