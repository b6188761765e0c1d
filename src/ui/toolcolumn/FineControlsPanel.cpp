#include "ui/toolcolumn/FineControlsPanel.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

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
    layout->setContentsMargins(12, 12, 12, 12);
    build(controls_, layout, 16);
}

void FineControlsPanel::build(const std::vector<FineControl>& controls, QVBoxLayout* layout, int spacing) {
    layout->setSpacing(spacing);
    for (const auto& control : controls) layout->addWidget(make(control));
}

QWidget* FineControlsPanel::make(const FineControl& control) {
    auto numberBinding = [this](FineControl::NumberField field) {
        return design::ValueBinding{[this, field] { return field(current()); },
                                    [this, field](double value) {
                                        DavurodSettings s = settings_.get();
                                        if (field(s) == value) return;
                                        field(s) = value;
                                        settings_.set(s);
                                    }};
    };
    switch (control.kind) {
        case FineControl::Kind::section: {
            auto* content = new QWidget;
            auto* inner = new QVBoxLayout(content);
            inner->setContentsMargins(0, 0, 0, 0);
            build(control.children, inner, 12);
            return new design::ZRSection(control.title, content, this);
        }
        case FineControl::Kind::slider: {
            design::ZRSlider::Setup setup;
            setup.title = control.title;
            setup.value = numberBinding(control.number);
            setup.lo = control.lo;
            setup.hi = control.hi;
            setup.defaultValue = control.defaultValue();
            setup.bipolar = control.bipolar;
            setup.display = control.bipolar ? design::signedPercentText : percentNumberText;
            setup.help = control.help;
            setup.track = control.track;
            if (control.captions)
                setup.captions = design::ZRSlider::Captions{control.captions->first, control.captions->second};
            setup.parse = design::parsePercentText;
            auto* slider = new design::ZRSlider(std::move(setup), this);
            refreshers_.push_back([slider] { slider->refresh(); });
            return slider;
        }
        case FineControl::Kind::range: {
            design::ZRRangeSlider::Setup setup;
            setup.title = control.title;
            setup.lower = numberBinding(control.number);
            setup.upper = numberBinding(control.upper);
            setup.labels = control.labels;
            setup.defaultLower = control.defaultValue();
            setup.defaultUpper = control.defaultUpper();
            setup.everything = control.everything;
            setup.help = control.help;
            auto* range = new design::ZRRangeSlider(std::move(setup), this);
            refreshers_.push_back([range] { range->refresh(); });
            return range;
        }
        case FineControl::Kind::toggle: {
            auto* row = new design::ZRToggleRow(control.title, control.flag(current()), control.help, this);
            const auto field = control.flag;
            connect(row, &design::ZRToggleRow::clicked, this, [this, field](bool on) {
                DavurodSettings s = settings_.get();
                if (field(s) == on) return;
                field(s) = on;
                settings_.set(s);
            });
            refreshers_.push_back([this, row, field] {
                const bool on = field(current());
                if (row->isChecked() != on) row->setChecked(on);
            });
            return row;
        }
        case FineControl::Kind::area: {
            const QList<design::ZRChoice::Option> options{
                {QVariant(false), QCoreApplication::translate("zr::ui::toolcolumn::FineControls", "Только лицо")},
                {QVariant(true), QCoreApplication::translate("zr::ui::toolcolumn::FineControls", "Лицо и тело")}};
            auto* row =
                new design::ZROptionRow(control.title, options, QVariant(control.flag(current())), control.help, this);
            const auto field = control.flag;
            connect(row, &design::ZROptionRow::selectionWritten, this, [this, field](const QVariant& value) {
                DavurodSettings s = settings_.get();
                if (field(s) == value.toBool()) return;
                field(s) = value.toBool();
                settings_.set(s);
            });
            refreshers_.push_back([this, row, field] { row->setSelection(QVariant(field(current()))); });
            return row;
        }
    }
    return new QWidget(this);
}

// The accessors hand out references for writing too; reading through them changes nothing.
DavurodSettings& FineControlsPanel::current() const { return const_cast<DavurodSettings&>(settings_.get()); }

void FineControlsPanel::refresh() {
    for (const auto& refresh : refreshers_) refresh();
}

void FineControlsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 10, 10);
    painter.fillPath(shape, QColor(0, 0, 0, 51));
    painter.setPen(QPen(design::ZRPalette::hairline(), 1));
    painter.drawPath(shape);
}

}  // namespace zr::ui::toolcolumn
