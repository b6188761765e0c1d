#pragma once
// What screen readers learn of a part of a widget that is no widget of its own (a mark on the
// canvas, a list row scrolled out of view): a leaf under the widget's interface, read afresh
// each time. Subclasses say whether it still exists, its texts, place, role and state.
#include <QAccessible>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace zr::ui::design {

class WidgetItemAccessible : public QAccessibleInterface {
public:
    explicit WidgetItemAccessible(QWidget* owner) : owner_(owner) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QWidget* owner() const { return owner_.data(); }

private:
    QPointer<QWidget> owner_;
};

}  // namespace zr::ui::design
