/*
 * Gives assistive tools one Slider element for each value or range slider. A factory, installed
 * once, picks the class by the widget's type; a shared base supplies the value interface, the lack
 * of children and the two actions, and the subclasses translate between the numbers a reader hears
 * and those the slider works with. Changes go through the sliders' own `propose`, `moveThumb` and
 * `nudge`, and are dropped while the widget is disabled.
 */
#include "ui/design/detail/SliderAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/design/PaintedPartAccessible.h"
#include "ui/design/ZRRangeSlider.h"
#include "ui/design/ZRSlider.h"

namespace zr::ui::design {
namespace {

// The common part: one element, its parts unspoken, with increase and decrease actions.
class SliderAccessibleBase : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessibleBase(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the value part lies at its own address, and the
        // caller treats the returned `void*` as exactly that part. Other interfaces, the actions
        // among them, come from the base class.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // The count and both lookups below have to agree that there are no children.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override {
        if (!widget()->isEnabled()) return {};
        return {increaseAction(), decreaseAction()};
    }
    void doAction(const QString& name) override {
        // Checked again although `actionNames` is empty when disabled, as a caller may use a name
        // it got earlier.
        if (!widget()->isEnabled()) return;
        if (name == increaseAction()) step(+1);
        if (name == decreaseAction()) step(-1);
    }

protected:
    // `direction` is +1 for increase and -1 for decrease.
    virtual void step(int direction) = 0;
};

// Speaks for the slider with a single value. Numbers going out pass through `shownNumber`, and a
// number coming in is divided by `shownUnits`.
class ValueSliderAccessible final : public SliderAccessibleBase {
public:
    explicit ValueSliderAccessible(ZRSlider* slider) : SliderAccessibleBase(slider) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return slider()->spokenName();
            case QAccessible::Value:
                return slider()->displayText();
            case QAccessible::Description:  // Linux's bridge drops the value's text: it leads here
                return valueAndDescription(slider()->displayText(), slider()->setup().help);
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    // Numbers in the units the pill shows: the bridge carries nothing else.
    QVariant currentValue() const override { return slider()->shownNumber(slider()->value()); }
    void setCurrentValue(const QVariant& value) override {
        // With `shownUnits` at 100, a reader that sets 25 proposes 0.25.
        if (widget()->isEnabled()) slider()->propose(value.toDouble() / slider()->setup().shownUnits);
    }
    QVariant maximumValue() const override { return slider()->shownNumber(slider()->scale().hi); }
    QVariant minimumValue() const override { return slider()->shownNumber(slider()->scale().lo); }
    // The same 0.01 that `step` moves by, so the announced step matches what the actions do.
    QVariant minimumStepSize() const override { return slider()->shownNumber(0.01); }

private:
    void step(int direction) override { slider()->propose(slider()->value() + direction * 0.01); }
    // The cast holds because the constructor takes nothing but a `ZRSlider`.
    ZRSlider* slider() const { return static_cast<ZRSlider*>(widget()); }
};

// Speaks for the slider with two ends through whole step numbers, from 0 to `stepCount`. Reading,
// setting and the actions all concern the thumb that `keyThumb` names at that moment.
class RangeSliderAccessible final : public SliderAccessibleBase {
public:
    explicit RangeSliderAccessible(ZRRangeSlider* slider) : SliderAccessibleBase(slider) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return slider()->setup().title;
            case QAccessible::Value:
                return slider()->labelText();
            case QAccessible::Description:
                return valueAndDescription(slider()->labelText(), slider()->setup().help);
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    // The step of the thumb the arrow keys move, which the actions move too: a reader hears
    // the end that changes (the steps are shown by name only).
    QVariant currentValue() const override { return slider()->keyThumbIndex(); }
    void setCurrentValue(const QVariant& value) override {
        // `moveThumb` takes a fraction of the track, not a step: step 3 of 12 becomes 0.25.
        if (widget()->isEnabled()) slider()->moveThumb(slider()->keyThumb(), value.toDouble() / slider()->stepCount());
    }
    QVariant maximumValue() const override { return slider()->stepCount(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    void step(int direction) override { slider()->nudge(slider()->keyThumb(), direction); }
    ZRRangeSlider* slider() const { return static_cast<ZRRangeSlider*>(widget()); }
};

// Qt asks with the name of the object's class and then those of its base classes, so a subclass of
// either slider is served as well. A null answer leaves the object to the other factories.
QAccessibleInterface* sliderInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("zr::ui::design::ZRSlider")) {
        if (auto* slider = qobject_cast<ZRSlider*>(object)) return new ValueSliderAccessible(slider);
    }
    if (className == QLatin1String("zr::ui::design::ZRRangeSlider")) {
        if (auto* slider = qobject_cast<ZRRangeSlider*>(object)) return new RangeSliderAccessible(slider);
    }
    return nullptr;
}

}  // namespace

// The static local runs its initialiser on the first call only, so repeated calls add no second
// factory.
void installSliderAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&sliderInterface);
        return true;
    }();
    (void)installed;
}

void announceHelpChange(QWidget* slider) {
    // With no assistive tool listening, building the event would be wasted work.
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(slider, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace zr::ui::design
