#pragma once
// A painted part spoken with the role it is given: its accessible name, its "accessibleValue"
// property as the value, its description or else its tool tip (after the value, as Linux's
// bridge drops value texts). A button's checked state is spoken for a check box, a checkable
// button or a selectable part (selected while checked too); an "accessibleExpanded" property makes it expandable and
// expanded while true. It is pressed, or toggled when checkable, while enabled.
#include <QAccessible>
#include <QAccessibleWidget>

namespace zr::ui::design {

// The value's text then the description, as one description.
QString valueAndDescription(const QString& value, const QString& description);

class PaintedPartAccessible : public QAccessibleWidget {
public:
    PaintedPartAccessible(QWidget* widget, QAccessible::Role role, bool selectable);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;

private:
    bool selectable_;
};

}  // namespace zr::ui::design
