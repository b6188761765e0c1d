#include "ui/design/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>

#include <algorithm>
#include <vector>

#include "ui/design/PaintedPartAccessible.h"

namespace zr::ui::design {
namespace {

// A checkable painted button spoken as a check box whose value is "включено" or "выключено";
// its toggle action does nothing while it is disabled.
class ToggleAccessible final : public QAccessibleWidget {
public:
    explicit ToggleAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return widget()->accessibleName();
            case QAccessible::Value:
                return onOffText(button()->isChecked());
            case QAccessible::Description:
                // Linux's bridge drops the value: "включено" or "выключено" leads the description.
                return valueAndDescription(onOffText(button()->isChecked()),
                                           widget()->accessibleDescription().isEmpty()
                                               ? widget()->toolTip()
                                               : widget()->accessibleDescription());
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        return button()->isEnabled() ? QStringList{toggleAction()} : QStringList{};
    }

    void doAction(const QString& name) override {
        if (name == toggleAction() && button()->isEnabled()) button()->click();
    }

    int childCount() const override { return 0; }  // its parts are not spoken on their own
    QAccessibleInterface* child(int) const override { return nullptr; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// One segment of a choice, spoken as a radio button that is checked while selected.
class SegmentAccessible final : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return widget()->accessibleName().isEmpty() ? button()->text() : widget()->accessibleName();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        state.selected = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        return button()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled()) button()->click();
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Decoration only: nothing to speak.
class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* designInterface(const QString& className, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (className == QLatin1String("zr::ui::design::ZRSwitch") ||
        className == QLatin1String("zr::ui::design::ZRToggleRow")) {
        return button != nullptr ? new ToggleAccessible(button) : nullptr;
    }
    if (className == QLatin1String("zr::ui::design::ZRChoiceSegment") ||
        className == QLatin1String("zr::ui::design::ZRSegmentedButton")) {
        return button != nullptr ? new SegmentAccessible(button) : nullptr;
    }
    if (className == QLatin1String("zr::ui::design::ZRIconButton")) {
        // Qt's own button interface checks a checkable button without clicking it.
        return button != nullptr ? new PaintedPartAccessible(button, QAccessible::PushButton, false) : nullptr;
    }
    if (className == QLatin1String("zr::ui::design::ZRBrandMark") && object->isWidgetType()) {
        return new HiddenAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

}  // namespace

void installAccessibilityFactory() { installAccessibleFactoryOnce(&designInterface); }

void installAccessibleFactoryOnce(QAccessible::InterfaceFactory factory) {
    // Widgets are made on the interface thread only, so no lock.
    static std::vector<QAccessible::InterfaceFactory> installed;
    if (std::find(installed.begin(), installed.end(), factory) != installed.end()) return;
    installed.push_back(factory);
    QAccessible::installFactory(factory);
}

void announceSelectionChange(QWidget* segment) {
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(segment, changed);
    QAccessible::updateAccessibility(&event);
}

void announceExpansion(QWidget* part) {
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(part, changed);
    QAccessible::updateAccessibility(&event);
}

QString onOffText(bool on) {
    return on ? QCoreApplication::translate("zr::ui::design::Accessibility", "включено")
              : QCoreApplication::translate("zr::ui::design::Accessibility", "выключено");
}

}  // namespace zr::ui::design
