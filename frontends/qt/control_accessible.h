#pragma once

#include <QAccessibleWidget>

#include <string_view>

#include "core/form/accessible_names.h"

namespace quorlin {

// The accessibility interface of a control whose Qt widget would report the
// wrong kind of thing: a picture panel is a plain widget to Qt, the colour
// picker a push button, the dashed line a label. It reports the form's role
// and, for a button, keeps the press action a screen reader offers.
class ControlAccessible : public QAccessibleWidget {
 public:
  ControlAccessible(QWidget* widget, QAccessible::Role role);

  QStringList actionNames() const override;
  void doAction(const QString& action) override;
};

// Gives the widget of the form's control `control` its accessible name,
// description and role. Call it before anything asks for the widget's
// accessibility interface: Qt keeps the first one it makes.
void NameForAccessibility(QWidget* widget, std::string_view control);

}  // namespace quorlin
