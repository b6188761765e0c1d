#include "ui/editor/detail/SizeSlider.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <utility>

namespace zr::ui::editor::detail {

namespace {

class SizeSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SizeSliderAccessible(SizeSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return slider()->spokenValue();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    SizeSlider* slider() const { return static_cast<SizeSlider*>(widget()); }
};

QAccessibleInterface* sizeSliderFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("zr::ui::editor::detail::SizeSlider") && object->isWidgetType())
        return new SizeSliderAccessible(static_cast<SizeSlider*>(object));
    return nullptr;
}

}  // namespace

SizeSlider::SizeSlider(std::function<QString()> spokenValue, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), spoken_(std::move(spokenValue)) {
    // Before Qt makes this slider's interface: it keeps the first one it makes.
    static const bool installed = [] {
        QAccessible::installFactory(sizeSliderFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace zr::ui::editor::detail
