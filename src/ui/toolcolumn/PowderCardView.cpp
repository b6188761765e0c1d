/*
 * Connects the powder record of the editor's settings to a card frame. A click or slider move goes
 * through a static function that computes a new record, and write() puts that record into a copy
 * of the whole settings. The way back is separate: settingsChanged calls refresh(), which hands
 * the frame new inputs if the record differs from shown_. The frame's texts and flags come from
 * shown_, while its slider reads the editor directly.
 */
#include "ui/toolcolumn/PowderCardView.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/design/SpringChange.h"
#include "ui/toolcolumn/CardText.h"
#include "workspace/EditorState.h"

namespace zr::ui::toolcolumn {

using settings::PowderSettings;

PowderCardView::PowderCardView(workspace::EditorState& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), settings_(SettingsBinding::of(editor)), shown_(editor.settings().powder) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chrome_ = new ToolCardChrome(inputs(), this);
    layout->addWidget(chrome_);
    connect(chrome_, &ToolCardChrome::switchClicked, this, &PowderCardView::toggle);
    connect(chrome_, &ToolCardChrome::resetClicked, this, &PowderCardView::reset);
    connect(chrome_, &ToolCardChrome::maskClicked, this, &PowderCardView::maskToggleRequested);
    connect(&editor_, &workspace::EditorState::settingsChanged, this, &PowderCardView::refresh);
}

double PowderCardView::strength(const PowderSettings& powder) { return powder.enabled ? powder.amount : 0; }

PowderSettings PowderCardView::withStrength(PowderSettings powder, double value) {
    if (!std::isfinite(value)) return powder;
    // Below half a percent the tool goes off but the amount is kept: 0.6 dragged to 0 stays stored
    // as 0.6, and the switch later brings 0.6 back.
    if (value < 0.005) {
        powder.enabled = false;
    } else {
        powder.enabled = true;
        powder.amount = std::min(value, 1.0);
    }
    return powder;
}

// Stricter than the flag alone: an enabled record with amount 0.003 counts as off, so toggled()
// turns it on instead of off.
bool PowderCardView::isOn(const PowderSettings& powder) { return powder.enabled && powder.amount >= 0.005; }

PowderSettings PowderCardView::toggled(PowderSettings powder) {
    if (isOn(powder)) {
        powder.enabled = false;
    } else {
        powder.enabled = true;
        // A barely visible amount would make the switch look dead, so 0.05 becomes 0.75 while 0.3
        // is kept.
        if (powder.amount < 0.1) powder.amount = defaultAmount;
    }
    return powder;
}

void PowderCardView::setMaskActive(bool active) {
    if (active == maskActive_) return;
    maskActive_ = active;
    chrome_->setInputs(inputs());
}

void PowderCardView::setOffersMask(bool offers) {
    if (offers == offersMask_) return;
    offersMask_ = offers;
    chrome_->setInputs(inputs());
}

void PowderCardView::setNote(std::optional<QString> note) {
    if (note == note_) return;
    note_ = std::move(note);
    chrome_->setInputs(inputs());
}

void PowderCardView::refresh() {
    const PowderSettings& now = editor_.settings().powder;
    // The signal also comes for changes to other tools, which must not rebuild this card.
    if (now == shown_) return;
    shown_ = now;
    chrome_->setInputs(inputs());
}

ToolCardChrome::Inputs PowderCardView::inputs() {
    ToolCardChrome::Inputs in;
    in.title = tr("Профессиональная пудра");
    in.subtitle = tr("Скрывает поры и неровности, кожа как под пудрой");
    in.symbol = QStringLiteral("circle.hexagongrid");
    in.strength = {[this] { return strength(editor_.settings().powder); },
                   [this](double value) { write(withStrength(editor_.settings().powder, value)); }};
    in.defaultStrength = defaultAmount;
    in.strengthHelp =
        tr("Насколько скрывать поры, ямки и бугорки. Тонкое зерно кожи остаётся, чтобы кожа не выглядела "
           "пластиковой");
    in.isOn = isOn(shown_);
    in.note = note_;
    in.maskActive = maskActive_;
    in.offersMask = offersMask_;
    // The enabled flag is left out, matching reset(), which changes the amount alone.
    in.modified = shown_.amount != defaultAmount;
    return in;
}

void PowderCardView::write(const PowderSettings& powder) {
    // An unchanged record stops here, so it makes no edit.
    if (powder == editor_.settings().powder) return;
    settings::DavurodSettings next = editor_.settings();
    next.powder = powder;
    settings_.set(next);
}

void PowderCardView::toggle() { write(toggled(editor_.settings().powder)); }

void PowderCardView::reset() {
    PowderSettings powder = editor_.settings().powder;
    if (powder.amount == defaultAmount) return;
    powder.amount = defaultAmount;
    {
        // The settings change at once; the slider glides there.
        const design::SpringChange change(design::softSpring);
        // Has to run before the closing brace, while `change` is alive.
        write(powder);
    }
    announceReset(tr("Профессиональная пудра"));
}

}  // namespace zr::ui::toolcolumn
