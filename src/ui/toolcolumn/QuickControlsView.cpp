/*
 * Lays out the desk of four sliders and keeps it in step with the editor's settings. A moved
 * slider writes a changed copy of the settings to the editor; the settingsChanged signal leads to
 * refresh(), which reduces the settings to a panel value and stops if it equals panel_. Otherwise
 * apply() updates the help, dimming and reset button from panel_. The sliders read their numbers
 * from the editor itself, so panel_ only decides when and how they are redrawn.
 */
#include "ui/toolcolumn/QuickControlsView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRElidedLabel.h"
#include "ui/design/NumberText.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRAnnouncer.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRHairline.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/SpringChange.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSymbol.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "workspace/EditorState.h"

namespace zr::ui::toolcolumn {

using design::ZRPalette;
using settings::DavurodSettings;
using settings::ToolGroup;

namespace {

// A label drawn in a fixed font and colour, one line.
// The desk's symbol in the accent gradient.
class DialMark final : public QWidget {
public:
    explicit DialMark(QWidget* parent) : QWidget(parent) { setFixedSize(14, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Centred in the fixed 14 by 22 widget: 1 + 12 + 1 across and 5 + 12 + 5 down.
        const QRectF glyph(1, 5, 12, 12);
        design::ZRSymbol::paint(painter, glyph, QStringLiteral("dial.medium.fill"),
                                QBrush(ZRPalette::accentGradient(glyph)));
    }
};

}  // namespace

// Gives the reader, writer, range and default of one knob, so makeKnob() can build all four the
// same way.
NumberField QuickControlsView::field(Knob knob) {
    const RecordFields<settings::TasteMix> mix{&DavurodSettings::mix};
    switch (knob) {
        case master:
            // The master lies directly in the settings, not in the mix, so it leaves the switch
            // for the hand-written field below.
            break;
        case skin:
            return mix(&settings::TasteMix::skin);
        case face:
            return mix(&settings::TasteMix::face);
        case shape:
            return mix(&settings::TasteMix::shape);
    }
    return {[](const DavurodSettings& s) { return s.master; },
            [](DavurodSettings& s, double value) { s.master = value; }, settings::masterRange,
            DavurodSettings::defaults().master};
}

QuickControlsView::QuickControlsView(workspace::EditorState& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), panel_(QuickControlsPanel::of(editor.settings())) {
    // The layout margins include the shadow's room because paintEvent() draws the card that much
    // smaller than the widget; the contents then stay inside the card.
    const QMargins room = ToolCardChrome::shadowRoom();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(design::Space::pt12 + room.left(), design::Space::pt11 + room.top(),
                               design::Space::pt12 + room.right(), design::Space::pt9 + room.bottom());
    layout->setSpacing(design::Space::pt4);

    auto* header = new QHBoxLayout;
    header->setSpacing(design::Space::pt7);
    header->addWidget(new DialMark(this));
    header->addWidget(design::styledLabel(tr("Пульт"), design::TextStyle::heading(), this));
    // Shortened, with the whole text as its tooltip, where a language needs more room than there is.
    auto* subtitle = new design::ZRElidedLabel(tr("характер ретуши по вкусу"), Qt::ElideRight, this);
    design::applyTextStyle(subtitle, design::TextStyle::note());
    header->addWidget(subtitle);
    header->addStretch(1);
    header->addSpacing(design::Space::pt4);
    reset_ = new design::ZRIconButton(QStringLiteral("arrow.counterclockwise"), tr("Вернуть все ручки на 100%"), false,
                                      22, this);
    QSizePolicy keep = reset_->sizePolicy();
    // The hidden button keeps its place, so the header does not shift when a knob leaves or
    // returns to 100%.
    keep.setRetainSizeWhenHidden(true);
    reset_->setSizePolicy(keep);
    connect(reset_, &QAbstractButton::clicked, this, &QuickControlsView::reset);
    header->addWidget(reset_);
    layout->addLayout(header);
    layout->addSpacing(design::Space::pt4);

    // Titles and helps are indexed by Knob and must keep its order. Both have to be filled before
    // the loop below, since makeKnob() and helpOf() read them.
    titles_ = {tr("Общая"), tr("Кожа"), tr("Глаза и улыбка"), tr("Форма и фон")};
    helps_ = {tr("Сила всей ретуши разом. 100% — как подобрали «Авто» и вы, влево — естественнее, вправо — сильнее. "
                 "Дефекты кожи не убираются сильнее полной чистки"),
              tr("Все инструменты кожи вместе: дефекты, светотень, тон и блеск. Влево — живее и естественнее, вправо — "
                 "глаже"),
              tr("Белки, блеск глаз и белизна зубов вместе. Влево — естественнее, вправо — ярче"),
              tr("Объём лица, чистка фона и складки одежды вместе")};
    for (int k = master; k <= shape; ++k) {
        knobs_[k] = makeKnob(static_cast<Knob>(k), helpOf(static_cast<Knob>(k)));
        layout->addWidget(knobs_[k]);
        // The hairline sets the master, which acts on everything, apart from the three group
        // knobs.
        if (k == master) {
            layout->addSpacing(design::Space::pt2);
            layout->addWidget(new design::ZRHairline(design::ZRPalette::hairline(), this));
            layout->addSpacing(design::Space::pt2);
        }
    }
    auto* captions = new QHBoxLayout;
    // The captions span the knobs' tracks: past the title column, short of the value.
    constexpr int titleColumn = 112;
    constexpr int valueColumn = 50;
    captions->setContentsMargins(titleColumn, 0, valueColumn, 0);
    captions->addWidget(design::styledLabel(tr("← мягче"), design::TextStyle::tinyNote(), this));
    captions->addStretch(1);
    captions->addWidget(design::styledLabel(tr("сильнее →"), design::TextStyle::tinyNote(), this));
    layout->addLayout(captions);

    // The first pass has to be made here: refresh() skips a panel equal to panel_, so the dimming
    // and the reset button's state would otherwise wait for a change.
    apply();
    connect(&editor_, &workspace::EditorState::settingsChanged, this, &QuickControlsView::refresh);
}

// Answers from panel_, not from the editor. With only a skin tool on, active is {skin}: the master
// and skin knobs are bright, face and shape dimmed. The master dims when no group is active.
bool QuickControlsView::isDimmed(Knob knob) const {
    switch (knob) {
        case master:
            return panel_.active.empty();
        case skin:
            return panel_.active.count(ToolGroup::skin) == 0;
        case face:
            return panel_.active.count(ToolGroup::face) == 0;
        case shape:
            return panel_.active.count(ToolGroup::shape) == 0;
    }
    return false;
}

void QuickControlsView::refresh() {
    QuickControlsPanel next = QuickControlsPanel::of(editor_.settings());
    // Changing a tool's own amount leaves the panel equal and costs no redraw. A master that is
    // not a number never equals itself, so the desk is then applied on each signal.
    if (next == panel_) return;
    // Replaced before apply(), which reads panel_ through isDimmed() and atHundred().
    panel_ = std::move(next);
    apply();
}

// Needs titles_ to be filled. The slider gets closures over the editor instead of a stored number,
// so a refresh of the slider is enough to show a new value.
design::ZRSlider* QuickControlsView::makeKnob(Knob which, const QString& help) {
    design::ZRSlider::Setup setup;
    setup.title = titles_[which];
    const NumberField number = field(which);
    // The reader and writer are copied into the closures because `number` ends with this call.
    setup.value = {[this, read = number.read] { return read(editor_.settings()); },
                   [this, write = number.write](double value) {
                       // Works on a copy, so the one changed number goes out with all other
                       // settings as they are at that moment.
                       DavurodSettings next = editor_.settings();
                       write(next, value);
                       // A write that leaves the settings equal is dropped and never reaches the
                       // editor.
                       if (!next.isEqual(editor_.settings())) editor_.setSettings(next);
                   }};
    setup.lo = number.range.low;
    setup.hi = number.range.high;
    setup.defaultValue = number.defaultValue;
    setup.display = design::percentText;
    setup.help = help;
    setup.parse = design::parsePercentText;
    setup.inlineLayout = true;
    // The captions' left margin of 112 in the constructor is this width plus 8; change the two
    // together.
    setup.titleWidth = 104;
    setup.origin = 1;
    setup.hoverScroll = true;
    setup.accessibilityName = tr("Пульт: %1").arg(titles_[which]);
    return new design::ZRSlider(std::move(setup), this);
}

QString QuickControlsView::helpOf(Knob knob) const {
    QString help = helps_[knob];
    // The added sentence speaks of one group's tools, so the master goes without it even when
    // dimmed. As the text depends on the dimming, apply() asks for it again each time.
    if (knob != master && isDimmed(knob))
        help += QLatin1Char('\n') + tr("Сейчас все инструменты этой группы выключены");
    return help + QLatin1Char('\n') +
           tr("Двойной щелчок — 100%, Alt — точнее, прокрутка над ползунком — подстройка, щелчок по числу — ввести "
              "значение");
}

void QuickControlsView::apply() {
    for (int k = master; k <= shape; ++k) {
        const Knob which = static_cast<Knob>(k);
        design::ZRSlider* slider = knobs_[k];
        slider->setHelp(helpOf(which));
        const bool dimmed = isDimmed(which);
        // The effect on the slider itself records whether it is dimmed, so no separate flag is
        // needed and an effect is made or removed only when the state flips.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(slider->graphicsEffect());
        if (dimmed && effect == nullptr) {
            effect = new QGraphicsOpacityEffect(slider);
            effect->setOpacity(0.55);
            slider->setGraphicsEffect(effect);
        } else if (!dimmed && effect != nullptr) {
            // Qt deletes the installed effect here, so no pointer to it may be kept.
            slider->setGraphicsEffect(nullptr);
        }
        slider->refresh();
    }
    // The same condition decides both visibility and use: with all four at exactly 1 there is
    // nothing to reset, while 0.99 on one knob brings the button back.
    const bool resettable = !panel_.atHundred();
    reset_->setVisible(resettable);
    reset_->setEnabled(resettable);
    update();
}

void QuickControlsView::reset() {
    const DavurodSettings& now = editor_.settings();
    DavurodSettings next = now;
    next.master = 1;
    next.mix = settings::TasteMix{};
    // With the knobs already there, neither an edit nor an announcement is made.
    if (next.isEqual(now)) return;
    {
        // The settings change at once; the knobs glide there.
        const design::SpringChange change(design::gentleSpring);
        editor_.setSettings(next);
    }
    design::ZRAnnouncer::shared().announce(tr("Пульт: все ручки на 100% · Ctrl+Z — вернуть"));
}

void QuickControlsView::paintEvent(QPaintEvent*) {
    QPainter target(this);
    // The key is empty because the picture depends on no knob or panel value; whatever state the
    // drawing comes to use must go into it.
    look_.draw(target, *this, design::PaintKey(), [&](QPainter& p) {
        // Cuts off the shadow's room of 3, 2, 3 and 6: a 300 by 200 widget gets a 294 by 192 card
        // at (3, 2).
        const QRectF shape = QRectF(rect()).marginsRemoved(QMarginsF(ToolCardChrome::shadowRoom()));
        QLinearGradient fill(shape.topLeft(), shape.bottomLeft());
        fill.setColorAt(0, ZRPalette::cardLit());
        fill.setColorAt(1, ZRPalette::card());
        design::CardBody body;
        body.shadow = ZRPalette::deskShadow();
        body.shadowBlur = 7;
        body.fill = fill;
        design::paintCardBody(p, shape, body);
    });
}

}  // namespace zr::ui::toolcolumn
