/*
 * Feeds the chrome with inputs made from the editor's settings and the card's own flags, and turns
 * the chrome's signals into settings writes. A settings change or a setter leads to refresh(),
 * which builds a fresh content value and calls show() only if it differs from the stored one.
 * Reads go straight to editor_, writes go through settings_.
 */
#include "ui/toolcolumn/ToolCardView.h"

#include <QVBoxLayout>

#include "ui/toolcolumn/Catalogue.h"
#include "ui/design/SpringChange.h"
#include "ui/toolcolumn/CardText.h"
#include "ui/toolcolumn/FineControlsPanel.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "ui/toolcolumn/ToolTable.h"
#include "workspace/EditorState.h"

namespace zr::ui::toolcolumn {

using settings::DavurodSettings;
using settings::DavurodTool;

ToolCardView::ToolCardView(DavurodTool tool, workspace::EditorState& editor, FlagBinding expanded, QWidget* parent)
    : QWidget(parent), tool_(tool), editor_(editor), settings_(SettingsBinding::of(editor)) {
    // Opening or closing the card shows at once: the binding's write redraws the card.
    expanded_ = {expanded.get, [this, set = expanded.set](bool value) {
                     set(value);
                     // The write goes first, because refresh() reads the flag back through the
                     // getter.
                     refresh();
                 }};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // expanded_ must be wrapped by now, since makeContent() reads it, and the chrome below needs
    // inputs made from the finished content.
    content_ = makeContent();
    chrome_ = new ToolCardChrome(inputsFor(content_), this);
    layout->addWidget(chrome_);
    connect(chrome_, &ToolCardChrome::switchClicked, this, &ToolCardView::toggle);
    connect(chrome_, &ToolCardChrome::resetClicked, this, &ToolCardView::reset);
    connect(chrome_, &ToolCardChrome::maskClicked, this, &ToolCardView::maskToggleRequested);
    connect(&editor_, &workspace::EditorState::settingsChanged, this, &ToolCardView::refresh);
}

// Null when the chrome has no details view or holds one of another type, so callers must check the
// result.
FineControlsPanel* ToolCardView::fineControls() const {
    return qobject_cast<FineControlsPanel*>(chrome_->detailsView());
}

void ToolCardView::setMaskActive(bool active) {
    maskActive_ = active;
    refresh();
}

void ToolCardView::setOffersMask(bool offers) {
    if (offers == offersMask_) return;
    offersMask_ = offers;
    // offersMask_ is not part of ToolCardContent, so refresh() would find nothing changed; the
    // stored content is shown again directly instead.
    show(content_);
}

void ToolCardView::setNote(std::optional<QString> note) {
    note_ = std::move(note);
    refresh();
}

void ToolCardView::setFooter(QWidget* footer) {
    footer_ = footer;
    refresh();
}

ToolCardContent ToolCardView::makeContent() const {
    ToolCardContent content;
    content.tool = tool_;
    content.slice = ToolCardContent::sliceOf(tool_, editor_.settings());
    // A binding without a getter counts as closed.
    content.isExpanded = expanded_.get ? expanded_.get() : false;
    content.maskActive = maskActive_;
    content.hasFooter = footer_ != nullptr;
    content.note = note_;
    return content;
}

void ToolCardView::refresh() {
    ToolCardContent next = makeContent();
    if (next == content_) return;
    // Stored before show(), so a refresh() that ran during the redraw would compare with the new
    // content and stop.
    content_ = std::move(next);
    show(content_);
}

void ToolCardView::show(const ToolCardContent& content) {
    chrome_->setInputs(inputsFor(content));
    if (auto* panel = fineControls()) panel->refresh();
}

ToolCardChrome::Inputs ToolCardView::inputsFor(const ToolCardContent& content) {
    const DavurodSettings& now = editor_.settings();
    ToolCardChrome::Inputs in;
    in.title = toolcolumn::title(tool_);
    in.subtitle = toolcolumn::subtitle(tool_);
    in.symbol = toolcolumn::symbolName(tool_);
    // Both functions read the editor's settings when called, not the content snapshot. The setter
    // skips the write if the new amount leaves the settings equal.
    in.strength = {[this] { return editor_.settings().toolAmount(tool_); },
                   [this](double value) {
                       DavurodSettings next = editor_.settings();
                       next.setToolAmount(tool_, value);
                       if (!next.isEqual(editor_.settings())) settings_.set(next);
                   }};
    DavurodSettings::withToolRecord(
        tool_, [&](auto member) { in.defaultStrength = (DavurodSettings::defaults().*member).amount; });
    in.strengthHelp = toolcolumn::strengthHelp(tool_);
    in.isOn = now.isToolActive(tool_);
    in.note = content.note;
    in.maskActive = content.maskActive;
    in.offersMask = offersMask_;
    // Compared with the reset result, not with plain defaults: a heal card with three spots and
    // otherwise default values is not modified, because a reset would keep the spots.
    in.modified = !ToolCardContent::resetResult(tool_, now).isEqual(now);
    in.expanded = expanded_;
    in.footer = footer_;
    // The panel is built only when this is called, and no parent is passed to it here.
    in.details = [this] { return new FineControlsPanel(toolcolumn::fineControls(tool_), settings_); };
    return in;
}

void ToolCardView::toggle() {
    DavurodSettings next = editor_.settings();
    next.toggleTool(tool_);
    settings_.set(next);
}

void ToolCardView::reset() {
    const DavurodSettings& now = editor_.settings();
    DavurodSettings next = ToolCardContent::resetResult(tool_, now);
    // With nothing to reset there is neither a write nor an announcement.
    if (next.isEqual(now)) return;
    {
        // The settings change at once; the sliders glide there.
        const design::SpringChange change(design::softSpring);
        // The write has to happen while `change` is alive; its scope ends before the reset is
        // announced.
        settings_.set(next);
    }
    announceReset(toolcolumn::title(tool_));
}

}  // namespace zr::ui::toolcolumn
