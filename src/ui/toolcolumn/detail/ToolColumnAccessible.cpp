#include "ui/toolcolumn/detail/ToolColumnAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace zr::ui::toolcolumn::detail {
namespace {

class PartAccessible final : public QAccessibleWidget {
public:
    PartAccessible(QWidget* widget, QAccessible::Role role, bool selectable)
        : QAccessibleWidget(widget, role), selectable_(selectable) {
        if (qobject_cast<QAbstractButton*>(widget) != nullptr) addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return widget()->accessibleName();
            case QAccessible::Value:
                return widget()->property("accessibleValue").toString();
            case QAccessible::Description:
                return widget()->accessibleDescription().isEmpty() ? widget()->toolTip()
                                                                   : widget()->accessibleDescription();
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            if (role() == QAccessible::CheckBox || selectable_) {
                state.checkable = true;
                state.checked = button->isChecked();
            }
            if (selectable_) state.selected = button->isChecked();
        }
        return state;
    }
    QStringList actionNames() const override {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        if (button == nullptr || !button->isEnabled()) return {};
        return {role() == QAccessible::CheckBox ? toggleAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        if (button != nullptr && button->isEnabled() && actionNames().contains(name)) button->click();
    }

private:
    bool selectable_;
};

QAccessibleInterface* inspectorInterface(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("zr::ui::toolcolumn::ToolCardChrome") ||
        className == QLatin1String("zr::ui::toolcolumn::detail::LookCard")) {
        return new PartAccessible(widget, QAccessible::Grouping, false);
    }
    if (className == QLatin1String("zr::ui::toolcolumn::detail::CardTitleButton")) {
        return new PartAccessible(widget, QAccessible::CheckBox, false);
    }
    if (className == QLatin1String("zr::ui::toolcolumn::detail::DisclosureButton") ||
        className == QLatin1String("zr::ui::toolcolumn::ToolColumnGroupHeader") ||
        className == QLatin1String("zr::ui::toolcolumn::detail::LookHeader")) {
        return new PartAccessible(widget, QAccessible::Button, false);
    }
    if (className == QLatin1String("zr::ui::toolcolumn::detail::LookRow")) {
        return new PartAccessible(widget, QAccessible::RadioButton, true);
    }
    return nullptr;
}

}  // namespace

void installInspectorAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&inspectorInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace zr::ui::toolcolumn::detail
