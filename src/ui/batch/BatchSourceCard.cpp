/*
 * Lets the user choose where a batch takes its retouch settings from and shows the choice in
 * force. A click on a row or a pick in the list only writes new options to the controller; the
 * handlers do not mark the rows themselves. refresh does that, on signals from the controller and
 * the workspace, and rebuilds the preset list each time. While a run exists both refresh and
 * rebuildPicker read the run's own options instead of the current ones, and they must agree on
 * this, or the marked row and the picked preset would differ.
 */
#include "ui/batch/BatchSourceCard.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "batch/BatchController.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRComboBox.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRPalette.h"
#include "ui/presets/PresetDescription.h"
#include "ui/presets/ZRChoiceRow.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::batch {
namespace {

using Source = settings::BatchDavurodSource;

}  // namespace

BatchSourceCard::BatchSourceCard(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch,
                                 QWidget* parent)
    : design::ZRCard(nullptr, parent), workspace_(workspace), batch_(batch),
      perPhoto_(new presets::ZRChoiceRow(tr("Как настроено у каждого фото"), QString(), design::ZRPalette::accent())),
      automatic_(new presets::ZRChoiceRow(
          tr("Авто для всех фото"),
          tr("Каждый кадр анализируется заново, ручные правки не учитываются. Точки кисти сохранятся"),
          design::ZRPalette::accent())),
      preset_(new presets::ZRChoiceRow(tr("Один пресет для всех"),
                                       tr("Ручные правки заменятся пресетом, точки кисти сохранятся"),
                                       design::ZRPalette::accent())),
      picker_(new design::ZRComboBox) {
    contentLayout()->setSpacing(0);
    addContent(new design::ZREyebrow(tr("Ретушь")));
    contentLayout()->addSpacing(design::Space::pt10);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::Space::pt6);
    column->addWidget(perPhoto_);
    column->addWidget(automatic_);
    column->addWidget(preset_);
    addContent(rows);
    picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    preset_->setAccessory(picker_);
    // The cast holds because the constructor creates a ZRComboBox; the header declares the member
    // as a plain QComboBox.
    static_cast<design::ZRComboBox*>(picker_)->setLabel(preset_);

    // Changes the source in a copy of the current options and hands the whole back, so the other
    // options are kept.
    const auto setSource = [this](const Source& source) {
        auto options = batch_.options();
        options.source = source;
        batch_.setOptions(options);
    };
    connect(perPhoto_, &presets::ZRChoiceRow::activated, this, [setSource] { setSource(Source::perPhoto()); });
    connect(automatic_, &presets::ZRChoiceRow::activated, this, [setSource] { setSource(Source::automatic()); });
    connect(preset_, &presets::ZRChoiceRow::activated, this, &BatchSourceCard::choosePresetSource);
    // activated comes from the user's picks only, not from setCurrentIndex, so rebuilding the list
    // cannot write options back.
    connect(picker_, &QComboBox::activated, this, [this, setSource](int index) {
        const std::string id = picker_->itemData(index).toString().toStdString();
        // A divider carries no data and gives an empty identifier, which must not become a source.
        if (!id.empty()) setSource(Source::preset(id));
    });

    connect(&batch_, &zr::batch::BatchController::optionsChanged, this, &BatchSourceCard::refresh);
    connect(&batch_, &zr::batch::BatchController::phaseChanged, this, &BatchSourceCard::refresh);
    connect(&workspace_, &workspace::WorkspaceModel::userPresetsChanged, this, &BatchSourceCard::refresh);
    connect(&workspace_, &workspace::WorkspaceModel::newPhotoPresetIDChanged, this, &BatchSourceCard::refresh);
    refresh();
}

// Picks a preset when its row is chosen without one: the preset for new photographs, else the
// first user preset, else naturalPresetID. With no preset for new photographs and user presets A
// and B, the result is A.
void BatchSourceCard::choosePresetSource() {
    // A preset already chosen stays.
    if (batch_.options().source.kind() == Source::Kind::preset) return;
    std::string id = naturalPresetID;
    if (auto preset = workspace_.newPhotoPreset())
        id = preset->id;
    else if (!workspace_.userPresets().empty())
        id = workspace_.userPresets().front().id;
    auto options = batch_.options();
    options.source = Source::preset(id);
    batch_.setOptions(options);
}

void BatchSourceCard::refresh() {
    const auto& run = batch_.run();
    // The run's options win as long as there is a run, even if the controller's options have
    // changed since.
    const Source& shown = run ? run->options.source : batch_.options().source;
    perPhoto_->setDetail(
        tr("Фото с правками — по своим настройкам, остальные — «%1»").arg(batch_.newPhotosPresetName()));
    perPhoto_->setSelected(shown.kind() == Source::Kind::perPhoto);
    automatic_->setSelected(shown.kind() == Source::Kind::automatic);
    preset_->setSelected(shown.kind() == Source::Kind::preset);
    rebuildPicker();
}

void BatchSourceCard::rebuildPicker() {
    // Clearing and refilling moves the current index through -1 and 0; blocked, these passing
    // values reach no listener. The block lifts when the function returns.
    const QSignalBlocker quiet(picker_);
    picker_->clear();
    const auto& run = batch_.run();
    // A run's preset deleted meanwhile stays first, under its name, until the run ends.
    if (run && run->preset && !workspace_.findPreset(run->preset->id))
        picker_->addItem(presets::presetDisplayName(*run->preset), QString::fromStdString(run->preset->id));
    // User names verbatim.
    for (const auto& preset : workspace_.userPresets())
        picker_->addItem(QString::fromStdString(preset.name), QString::fromStdString(preset.id));
    // Appended after the user presets and only if there are some, so the list never opens with a
    // divider. Two user presets and three built-in ones give the presets at 0 and 1, the divider
    // at 2 and the built-in ones from 3 to 5.
    if (!workspace_.userPresets().empty()) picker_->insertSeparator(picker_->count());
    for (const auto& preset : workspace_.builtInPresets())
        picker_->addItem(presets::presetDisplayName(preset), QString::fromStdString(preset.id));
    const Source& shown = run ? run->options.source : batch_.options().source;
    // With another kind of source the picker rests on naturalPresetID, though its row is not the
    // selected one.
    const std::string selected = shown.kind() == Source::Kind::preset ? shown.presetID() : naturalPresetID;
    // findData gives -1 for an identifier that is not in the list, which leaves the picker with no
    // current entry.
    picker_->setCurrentIndex(picker_->findData(QString::fromStdString(selected)));
}

// Keeps one element per entry, dividers included, so an index here is also the picker's index.
std::vector<std::string> BatchSourceCard::pickerIDs() const {
    std::vector<std::string> ids;
    for (int i = 0; i < picker_->count(); ++i) ids.push_back(picker_->itemData(i).toString().toStdString());
    return ids;
}

}  // namespace zr::ui::batch
