#include "ui/presets/detail/PresetAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace zr::ui::presets::detail {
namespace {

class ValuedButtonAccessible final : public QAccessibleWidget {
public:
    explicit ValuedButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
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
    QStringList actionNames() const override {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (auto* button = qobject_cast<QAbstractButton*>(widget());
            button && button->isEnabled() && name == pressAction())
            button->click();
    }
};

QAccessibleInterface* presetInterface(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    if (className == QLatin1String("zr::ui::presets::PresetPickerCard") ||
        className == QLatin1String("zr::ui::presets::NewPhotoChip"))
        return new ValuedButtonAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

void installPresetAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&presetInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace zr::ui::presets::detail
