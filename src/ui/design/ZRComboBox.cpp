/*
 * Ties a combo box to the widget that labels it, and reports a name change to assistive tools
 * whenever that label is set.
 */
#include "ui/design/ZRComboBox.h"

#include <QAccessible>
#include <QLabel>

#include "ui/design/Accessibility.h"

namespace zr::ui::design {

ZRComboBox::ZRComboBox(QWidget* parent) : QComboBox(parent) { installAccessibilityFactory(); }

void ZRComboBox::setLabel(QWidget* label) {
    label_ = label;
    if (auto* text = qobject_cast<QLabel*>(label)) text->setBuddy(this);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace zr::ui::design
