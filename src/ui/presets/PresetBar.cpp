/*
 * Turns the workspace's preset state into a card and a row of buttons. contentOf maps a state to
 * plain values without touching widgets, refresh compares the result with what is shown, and
 * present writes it out. Whether an update target exists decides the form of the row: update and
 * new side by side, or a single save button. Button clicks go to the model, and its signals bring
 * the bar back through refresh, so the handlers don't change the display themselves.
 */
#include "ui/presets/PresetBar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/design/ControlClock.h"
#include "ui/design/Metrics.h"
#include "ui/design/Motion.h"
#include "ui/presets/PresetDescription.h"
#include "ui/presets/PresetGalleryPresenter.h"
#include "ui/presets/PresetPickerCard.h"
#include "ui/design/ZRSymbolButton.h"
#include "ui/presets/detail/PresetAccessible.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::presets {
namespace {

using namespace std::chrono_literals;
using PresetKind = workspace::PresetState::Kind;

QString nameOf(const settings::DavurodPreset& preset) { return presetDisplayName(preset); }

}  // namespace

// Depends on its two arguments and the interface language alone. For example, an unchanged user
// preset whose id equals newPhotoPresetID gets the status for new photos and no update target;
// once modified is set, the status offers an update and the target is filled.
PresetBar::Content PresetBar::contentOf(const workspace::PresetState& state, const std::string& newPhotoPresetID) {
    Content content;
    content.modified = state.modified;
    const auto& preset = state.preset;
    switch (state.kind) {
        case PresetKind::automatic:
            content.title = tr("Авто");
            content.symbol = QStringLiteral("wand.and.stars");
            // A manual change outranks the sync source: a synced photo that was then edited shows
            // as modified, without the source name.
            if (state.modified)
                content.status = tr("Изменено после «Авто»");
            else if (state.syncedFrom)
                content.status = tr("Синхронизировано с «%1»").arg(QString::fromStdString(*state.syncedFrom));
            else
                content.status = tr("Подобрано под это фото");
            break;
        case PresetKind::builtIn:
            // The state may name a built-in kind without carrying the preset; then the generic
            // title is used and the symbol stays empty.
            content.title = preset ? nameOf(*preset) : tr("Свои настройки");
            if (preset) content.symbol = presetSymbol(*preset);
            if (state.modified)
                content.status = tr("Изменено · встроенный пресет");
            else
                content.status = preset ? presetDetail(*preset) : QString();
            break;
        case PresetKind::user:
            content.title = preset ? nameOf(*preset) : tr("Свои настройки");
            if (preset) {
                content.symbol = presetSymbol(*preset);
                content.monogram = presetMonogram(*preset);
            }
            // The modified state wins over the new-photo mark, so an edited preset loses that mark
            // in the status until it is unmodified again.
            if (state.modified)
                content.status = tr("Изменено — можно обновить пресет");
            else if (preset && preset->id == newPhotoPresetID)
                content.status = tr("Мой пресет · для новых фото");
            else
                content.status = tr("Мой пресет");
            // The one place a target is set. Automatic, built-in and custom states leave it empty,
            // so their row shows the save button.
            if (state.modified && preset) content.updateTarget = preset;
            break;
        case PresetKind::custom:
            content.title = tr("Свои настройки");
            content.status = tr("Ещё не сохранены как пресет");
            content.muted = true;
            break;
    }
    // A long source name loses its middle, so the start and the closing quote stay readable.
    content.truncation =
        state.kind == PresetKind::automatic && !state.modified && state.syncedFrom ? Qt::ElideMiddle : Qt::ElideRight;
    return content;
}

// Members are initialised in the order the header declares them, so row_ must stay declared ahead
// of the effect and the buttons that take it as parent.
PresetBar::PresetBar(workspace::WorkspaceModel& model, QWidget* parent)
    : QWidget(parent), model_(model), card_(nullptr), gallery_(nullptr), row_(new QWidget(this)),
      rowOpacity_(new QGraphicsOpacityEffect(row_)),
      rowFade_(new design::ZRMotion(this, 160ms, QEasingCurve::OutQuad, 1)),
      save_(new design::ZRSymbolButton(QStringLiteral("square.and.arrow.down"), tr("Сохранить мои настройки"),
                                       {design::ZRButtonKind::secondary, false, true}, row_)),
      update_(new design::ZRSymbolButton(QStringLiteral("arrow.triangle.2.circlepath"), tr("Обновить пресет"),
                                         {design::ZRButtonKind::secondary, false, true}, row_)),
      new_(new design::ZRSymbolButton(QStringLiteral("plus"), tr("Новый пресет"),
                                      {design::ZRButtonKind::secondary, false, true}, row_)) {
    detail::installPresetAccessibility();
    card_ = new PresetPickerCard(this);
    // The presenter receives the card, so the card has to exist first.
    gallery_ = new PresetGalleryPresenter(card_, model_, PresetGalleryMode::apply, design::controlClock());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::Space::pt8);
    column->addWidget(card_);
    column->addWidget(row_);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(design::Space::pt8);
    // Equal stretch splits the row in half when two buttons are visible, and a lone save button
    // fills it because hidden widgets take no space in the layout.
    row->addWidget(update_, 1);
    row->addWidget(new_, 1);
    row->addWidget(save_, 1);
    rowOpacity_->setOpacity(1);
    row_->setGraphicsEffect(rowOpacity_);
    connect(rowFade_, &design::ZRMotion::changed, this, [this] {
        rowOpacity_->setOpacity(rowFade_->value());
        // No effect at rest: it would render the row through an offscreen pixmap.
        rowOpacity_->setEnabled(rowFade_->value() < 1);
    });
    // The fade starts at its resting value 1, so the effect is switched off by hand here instead
    // of waiting for a first change signal.
    rowOpacity_->setEnabled(false);

    connect(card_, &QAbstractButton::clicked, gallery_, &PresetGalleryPresenter::toggle);
    connect(gallery_, &PresetGalleryPresenter::openChanged, card_, &PresetPickerCard::setOpen);
    connect(update_, &QAbstractButton::clicked, this, [this] {
        // Writes into the target of the content on display, the same preset the button's tooltip
        // names.
        if (content_.updateTarget) model_.updatePreset(*content_.updateTarget);
    });
    // The model refuses a save request while a sheet is shown.
    connect(new_, &QAbstractButton::clicked, this, [this] { model_.requestSavePreset(false); });
    connect(save_, &QAbstractButton::clicked, this, [this] { model_.requestSavePreset(false); });

    auto* editor = &model_.editor();
    // One user action may raise several of these signals. Each leads to refresh, where repeats
    // with equal content end without touching a widget.
    connect(editor, &workspace::EditorState::settingsChanged, this, &PresetBar::refresh);
    connect(editor, &workspace::EditorState::presetIDChanged, this, &PresetBar::refresh);
    connect(&model_, &workspace::WorkspaceModel::presetBaseChanged, this, &PresetBar::refresh);
    connect(&model_, &workspace::WorkspaceModel::userPresetsChanged, this, &PresetBar::refresh);
    connect(&model_, &workspace::WorkspaceModel::newPhotoPresetIDChanged, this, &PresetBar::refresh);
    connect(&model_, &workspace::WorkspaceModel::selectedIDChanged, this, &PresetBar::refresh);
    connect(&model_, &workspace::WorkspaceModel::photosChanged, this, &PresetBar::refresh);
    refresh();
}

void PresetBar::refresh() {
    const Content content = contentOf(model_.presetState(), model_.newPhotoPresetID());
    // shown_ is false before the first display and after a language change; in both cases the
    // widgets are written even if the content compares equal.
    if (shown_ && content == content_) return;
    present(content);
}

void PresetBar::present(const Content& content) {
    // Must be worked out before content_ is overwritten. Only the presence of a target counts:
    // going from one edited user preset to another changes the tooltip but not the buttons, so the
    // row does not fade.
    const bool formChanged = !shown_ || content.updateTarget.has_value() != content_.updateTarget.has_value();
    content_ = content;
    shown_ = true;
    PresetPickerCard::Content card;
    card.title = content.title;
    card.subtitle = content.status;
    card.symbol = content.symbol;
    card.monogram = content.monogram;
    card.muted = content.muted;
    card.modified = content.modified;
    card.subtitleTruncation = content.truncation;
    card_->setContent(card);
    card_->setToolTip(tr("Выбрать пресет — все инструменты настроятся сразу"));
    card_->setAccessibleName(tr("Пресет: %1").arg(content.title));
    card_->setAccessibleDescription(card_->toolTip());
    // QWidget has setters for an accessible name and description but none for a value, so the
    // status is handed over as a property.
    card_->setProperty("accessibleValue", content.status);

    const bool two = content.updateTarget.has_value();
    update_->setVisible(two);
    new_->setVisible(two);
    save_->setVisible(!two);
    update_->setToolTip(two ? tr("Записать текущие настройки в «%1»").arg(nameOf(*content.updateTarget)) : QString());
    new_->setToolTip(tr("Сохранить текущие настройки как новый пресет (Ctrl+Alt+S)"));
    save_->setToolTip(tr("Сохранить текущие настройки как пресет (Ctrl+Alt+S)"));
    // A bar that is not on screen, as during construction, takes its new form at once with no
    // fade.
    if (formChanged && isVisible()) {
        rowFade_->jumpTo(0);
        rowFade_->moveTo(1);
    }
}

void PresetBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        save_->setLabel(tr("Сохранить мои настройки"));
        update_->setLabel(tr("Обновить пресет"));
        new_->setLabel(tr("Новый пресет"));
        // Tooltips and accessible texts are not part of Content, so an equal comparison could
        // leave them in the old language. Clearing the flag forces present to run, which also
        // counts as a change of form and fades the row in if it is visible.
        shown_ = false;
        refresh();
    }
    QWidget::changeEvent(event);
}

}  // namespace zr::ui::presets
