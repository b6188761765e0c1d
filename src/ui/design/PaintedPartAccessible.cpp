/*
 * Answers a screen reader's questions from the widget's present state: text, flags and properties
 * are read anew at each call, and only the selectable flag is kept here. Text and state come from
 * the accessible properties and the button, while doAction runs nothing but what actionNames
 * offers at that moment.
 */
#include "ui/design/PaintedPartAccessible.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

namespace zr::ui::design {

// The separator appears only between two texts: "50%" and "Opacity" give "50%. Opacity", while two
// empty ones give an empty string.
QString valueAndDescription(const QString& value, const QString& description) {
    if (value.isEmpty()) return description;
    if (description.isEmpty()) return value;
    return value + QStringLiteral(". ") + description;
}

PaintedPartAccessible::PaintedPartAccessible(QWidget* widget, QAccessible::Role role, bool selectable)
    : QAccessibleWidget(widget, role), selectable_(selectable) {
    if (qobject_cast<QAbstractButton*>(widget) != nullptr) addControllingSignal(QStringLiteral("clicked(bool)"));
}

QString PaintedPartAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
        case QAccessible::Name:
            return widget()->accessibleName();
        case QAccessible::Value:
            return widget()->property("accessibleValue").toString();
        case QAccessible::Description:
            return valueAndDescription(
                widget()->property("accessibleValue").toString(),
                widget()->accessibleDescription().isEmpty() ? widget()->toolTip() : widget()->accessibleDescription());
        default:
            return QAccessibleWidget::text(kind);
    }
}

QAccessible::State PaintedPartAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
        if (role() == QAccessible::CheckBox || selectable_ || button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
        }
        if (selectable_) state.selected = button->isChecked();
    }
    // An unset property yields an invalid QVariant, which leaves the part not expandable. One set
    // to false still makes it expandable, and collapsed.
    const QVariant expanded = widget()->property("accessibleExpanded");
    if (expanded.isValid()) {
        state.expandable = true;
        state.expanded = expanded.toBool();
        state.collapsed = !expanded.toBool();
    }
    return state;
}

QStringList PaintedPartAccessible::actionNames() const {
    auto* button = qobject_cast<QAbstractButton*>(widget());
    if (button == nullptr || !button->isEnabled()) return {};
    // selectable_ plays no part here: a selectable button that is not checkable reports a checked
    // state yet offers a press.
    return {role() == QAccessible::CheckBox || button->isCheckable() ? toggleAction() : pressAction()};
}

void PaintedPartAccessible::doAction(const QString& name) {
    auto* button = qobject_cast<QAbstractButton*>(widget());
    // click() also toggles a checkable button, so both action names end in the same call.
    if (button != nullptr && button->isEnabled() && actionNames().contains(name)) button->click();
}

}  // namespace zr::ui::design
