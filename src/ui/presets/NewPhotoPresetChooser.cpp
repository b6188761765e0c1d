/*
 * Puts one button, a card or a chip, in front of a preset gallery and keeps its text in step with
 * the workspace model. The constructor builds the button for the chosen style, hangs the gallery
 * on it and connects both ways: a click toggles the gallery, and the gallery's open state flows
 * back to the button. Model signals and language changes all lead to refresh, which reads
 * everything anew and keeps no copy of the preset.
 */
#include "ui/presets/NewPhotoPresetChooser.h"

#include <QEvent>
#include <QHBoxLayout>

#include "ui/design/ControlClock.h"
#include "ui/presets/NewPhotoChip.h"
#include "ui/presets/PresetDescription.h"
#include "ui/presets/PresetGalleryPresenter.h"
#include "ui/presets/PresetPickerCard.h"
#include "ui/presets/detail/PresetAccessible.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::presets {

// The style is fixed for the widget's life: exactly one of card_ and chip_ is created and the
// other stays null.
NewPhotoPresetChooser::NewPhotoPresetChooser(workspace::WorkspaceModel& model, Style style, QWidget* parent)
    : QWidget(parent), model_(model), style_(style) {
    detail::installPresetAccessibility();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QAbstractButton* shown = nullptr;
    if (style_ == Style::card) {
        card_ = new PresetPickerCard(this);
        shown = card_;
        layout->addWidget(card_);
    } else {
        chip_ = new NewPhotoChip(QString(), this);
        shown = chip_;
        layout->addWidget(chip_);
        layout->addStretch(1);
    }
    // The presenter is given the button, so this has to come after the style branch.
    gallery_ = new PresetGalleryPresenter(shown, model_, PresetGalleryMode::newPhotos, design::controlClock());
    connect(shown, &QAbstractButton::clicked, gallery_, &PresetGalleryPresenter::toggle);
    connect(gallery_, &PresetGalleryPresenter::openChanged, this, [this](bool open) {
        if (card_) card_->setOpen(open);
        if (chip_) chip_->setOpen(open);
    });
    connect(&model_, &workspace::WorkspaceModel::newPhotoPresetIDChanged, this, &NewPhotoPresetChooser::refresh);
    // The id alone is not enough to watch: the shown name, symbol and detail come from the preset
    // behind it.
    connect(&model_, &workspace::WorkspaceModel::userPresetsChanged, this, &NewPhotoPresetChooser::refresh);
    refresh();
}

QAbstractButton* NewPhotoPresetChooser::button() const {
    return card_ ? static_cast<QAbstractButton*>(card_) : static_cast<QAbstractButton*>(chip_);
}

void NewPhotoPresetChooser::refresh() {
    // An empty result stands for Auto, which has its own texts and symbol below.
    const auto preset = model_.newPhotoPreset();
    // The model's own name of Auto is its Russian source; the views say it in their language.
    const QString name = preset ? presetDisplayName(*preset) : tr("Авто");
    if (card_) {
        PresetPickerCard::Content content;
        if (!preset) {
            content.title = tr("Авто");
            content.subtitle = builtInDescription(settings::automaticPresetID).value_or(QString());
            content.symbol = QStringLiteral("wand.and.stars");
        } else {
            content.title = name;
            content.subtitle = preset->isBuiltIn ? presetDetail(*preset) : tr("Мой пресет");
            // A user preset normally has no symbol of its own, so it gets the wand here, together
            // with a monogram if its name has a letter or digit.
            content.symbol = presetSymbol(*preset).value_or(QStringLiteral("wand.and.stars"));
            content.monogram = presetMonogram(*preset);
        }
        card_->setContent(content);
    }
    if (chip_) chip_->setName(name);
    QAbstractButton* shown = button();
    shown->setToolTip(tr("С каким пресетом открывать новые фото"));
    // Must follow setName, which writes the chip's own accessible name and would otherwise replace
    // this one.
    shown->setAccessibleName(tr("Новые фото: %1").arg(name));
    shown->setAccessibleDescription(shown->toolTip());
}

void NewPhotoPresetChooser::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace zr::ui::presets
