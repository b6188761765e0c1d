/*
 * Turns a list of control descriptions into a column of widgets bound to the settings. The
 * constructor runs build(), which has make() create one widget per description; a section calls
 * build() again for its own children, so nesting follows the data. Edits copy the whole settings,
 * change the control's own field and set the copy back through the binding. In the other
 * direction, controls that show a value leave a closure in refreshers_, and refresh() runs these
 * to show the current settings.
 */
#include "ui/toolcolumn/FineControlsPanel.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/design/Metrics.h"
#include "ui/design/NumberText.h"
#include "ui/design/ZROptionRow.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRRangeSlider.h"
#include "ui/design/ZRSection.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRToggleRow.h"
#include "ui/toolcolumn/CardText.h"

namespace zr::ui::toolcolumn {

using settings::DavurodSettings;

FineControlsPanel::FineControlsPanel(std::vector<FineControl> controls, SettingsBinding settings, QWidget* parent)
    : QWidget(parent), controls_(std::move(controls)), settings_(std::move(settings)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(design::margins(design::Space::pt12));
    // Built from the member, because the parameter was moved from in the initializer list.
    // settings_ must be set by now too, as make() reads current() for the first state of toggle
    // and area rows.
    build(controls_, layout, 16);
}

void FineControlsPanel::build(const std::vector<FineControl>& controls, QVBoxLayout* layout, int spacing) {
    layout->setSpacing(spacing);
    for (const auto& control : controls) layout->addWidget(make(control));
}

QWidget* FineControlsPanel::make(const FineControl& control) {
    const auto text = &FineControl::text;
    // The closures outlive this call, so they hold copies of the field's accessors, not references
    // to the row. The value is looked up on each read, so a control can't hold on to old settings.
    auto numberBinding = [this](const NumberField& field) {
        return design::ValueBinding{[this, read = field.read] { return read(current()); },
                                    [this, field](double value) {
                                        DavurodSettings s = settings_.get();
                                        // An unchanged value ends here, so a control that reports
                                        // the value it already has causes no settings write.
                                        if (field.read(s) == value) return;
                                        field.write(s, value);
                                        settings_.set(s);
                                    }};
    };
    // Shared by the toggle and area rows; like the number binding it skips a write that would
    // change nothing.
    auto writeFlag = [this, field = control.flag](bool on) {
        DavurodSettings s = settings_.get();
        if (field.read(s) == on) return;
        field.write(s, on);
        settings_.set(s);
    };
    switch (control.kind) {
        case FineControl::Kind::section: {
            auto* content = new QWidget;
            auto* inner = new QVBoxLayout(content);
            inner->setContentsMargins(0, 0, 0, 0);
            // Children sit closer together (12) than top-level controls (16). Their closures join
            // the same refreshers_ list, so refresh() reaches them without walking the sections.
            build(control.children, inner, 12);
            return new design::ZRSection(text(control.title), content, this);
        }
        case FineControl::Kind::slider: {
            design::ZRSlider::Setup setup;
            setup.title = text(control.title);
            setup.value = numberBinding(control.number);
            setup.lo = control.number.range.low;
            setup.hi = control.number.range.high;
            setup.defaultValue = control.number.defaultValue;
            setup.bipolar = control.bipolar();
            setup.display = control.bipolar() ? design::signedPercentText : percentNumberText;
            setup.help = text(control.help);
            setup.track = control.track;
            // Captions are optional in the description and are read only when present.
            if (control.captions)
                setup.captions =
                    design::ZRSlider::Captions{text(control.captions->first), text(control.captions->second)};
            setup.parse = design::parsePercentText;
            auto* slider = new design::ZRSlider(std::move(setup), this);
            // The closure keeps a bare pointer, so a control must not be deleted while refresh()
            // can still be called.
            refreshers_.push_back([slider] { slider->refresh(); });
            return slider;
        }
        case FineControl::Kind::range: {
            design::ZRRangeSlider::Setup setup;
            setup.title = text(control.title);
            // Each end is bound to its own field, so moving one end writes that field and leaves
            // the other as it was.
            setup.lower = numberBinding(control.number);
            setup.upper = numberBinding(control.upper);
            for (const char* label : control.labels) setup.labels << text(label);
            setup.defaultLower = control.number.defaultValue;
            setup.defaultUpper = control.upper.defaultValue;
            setup.everything = text(control.everything);
            setup.help = text(control.help);
            auto* range = new design::ZRRangeSlider(std::move(setup), this);
            refreshers_.push_back([range] { range->refresh(); });
            return range;
        }
        case FineControl::Kind::toggle: {
            const auto read = control.flag.read;
            // Unlike the sliders, this row gets a plain state and no binding, so the refresher
            // below has to read the flag and set it.
            auto* row = new design::ZRToggleRow(text(control.title), read(current()), text(control.help), this);
            connect(row, &design::ZRToggleRow::clicked, this, writeFlag);
            refreshers_.push_back([this, row, read] {
                const bool on = read(current());
                if (row->isChecked() != on) row->setChecked(on);
            });
            return row;
        }
        case FineControl::Kind::area: {
            // The two options stand for the flag itself: false is the face only, true the face and
            // body. The selected QVariant is turned back into a bool before it is written.
            const QList<design::ZRChoice::Option> options{
                {QVariant(false), QCoreApplication::translate("zr::ui::toolcolumn::FineControls", "Только лицо")},
                {QVariant(true), QCoreApplication::translate("zr::ui::toolcolumn::FineControls", "Лицо и тело")}};
            const auto read = control.flag.read;
            auto* row = new design::ZROptionRow(text(control.title), options, QVariant(read(current())),
                                                text(control.help), this);
            connect(row, &design::ZROptionRow::selectionWritten, this,
                    [writeFlag](const QVariant& value) { writeFlag(value.toBool()); });
            refreshers_.push_back([this, row, read] { row->setSelection(QVariant(read(current()))); });
            return row;
        }
    }
    // Reached only for a kind the switch doesn't handle; an empty widget gives build() something
    // valid to add to the layout.
    return new QWidget(this);
}

void FineControlsPanel::refresh() {
    for (const auto& refresh : refreshers_) refresh();
}

void FineControlsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-wide pen is centred on its path, so the path is moved in by half a unit. In a 200-wide
    // panel it runs from 0.5 to 199.5 and the line covers 0 to 1 and 199 to 200, inside the
    // widget. The fill comes first so that the line lies on top of it.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, design::Radius::pt10, design::Radius::pt10);
    painter.fillPath(shape, design::ZRPalette::scrim());
    painter.setPen(QPen(design::ZRPalette::hairline(), 1));
    painter.drawPath(shape);
}

}  // namespace zr::ui::toolcolumn
