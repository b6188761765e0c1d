/*
 * Gives the slider an accessibility interface that speaks in shown sizes instead of raw steps. A
 * factory recognises the slider by class name, and the interface then reads its text, value and
 * limits through the slider's callbacks. A size set by a screen reader goes the other way, through
 * stepFor to setValue.
 */
#include "ui/editor/detail/SizeSlider.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <cmath>
#include <utility>

namespace zr::ui::editor::detail {

namespace {

class SizeSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SizeSliderAccessible(SizeSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The class has two bases, so the cast must select the value part before the pointer loses
        // its type.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        // Linux's bridge drops the value's text: the description carries it.
        if (t == QAccessible::Value || t == QAccessible::Description) return slider()->spokenValue();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->shownSize(); }
    void setCurrentValue(const QVariant& value) override {
        const double size = value.toDouble();
        // NaN and infinity have no step and are ignored; setValue keeps any other step within the
        // slider's range.
        if (std::isfinite(size)) slider()->setValue(slider()->stepFor(size));
    }
    QVariant maximumValue() const override { return slider()->shownSize(slider()->maximum()); }
    QVariant minimumValue() const override { return slider()->shownSize(slider()->minimum()); }
    QVariant minimumStepSize() const override { return 1; }

private:
    SizeSlider* slider() const { return static_cast<SizeSlider*>(widget()); }
};

QAccessibleInterface* sizeSliderFactory(const QString& className, QObject* object) {
    // For other classes the null result lets Qt go on to its other factories.
    if (className == QLatin1String("zr::ui::editor::detail::SizeSlider") && object->isWidgetType())
        return new SizeSliderAccessible(static_cast<SizeSlider*>(object));
    return nullptr;
}

}  // namespace

SizeSlider::SizeSlider(Shown shown, QWidget* parent) : QSlider(Qt::Horizontal, parent), shown_(std::move(shown)) {
    // Before Qt makes this slider's interface: it keeps the first one it makes.
    static const bool installed = [] {
        // The static initialiser runs once, so further sliders do not install the factory again.
        QAccessible::installFactory(sizeSliderFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace zr::ui::editor::detail
