/*
 * Fills a combo box with preset ids as item data and ties it to the workspace model in both
 * directions. A user's choice is written to the model; the model's signals rebuild the list or
 * only move the selection. Both of those updates run with the box's signals blocked, so listeners
 * don't take them for a choice.
 */
#include "ui/presets/NewPhotoPresetPicker.h"

#include <QEvent>
#include <QSignalBlocker>

#include "ui/presets/PresetDescription.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::presets {

NewPhotoPresetPicker::NewPhotoPresetPicker(workspace::WorkspaceModel& model, QWidget* parent)
    : design::ZRComboBox(parent), model_(model) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // activated is emitted for user choices and not for setCurrentIndex, so following the model
    // can't write back to it. The empty-id check drops rows without data.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const std::string id = idAt(index);
        if (!id.empty()) model_.setNewPhotoPresetID(id);
    });
    connect(&model_, &workspace::WorkspaceModel::userPresetsChanged, this, &NewPhotoPresetPicker::rebuild);
    connect(&model_, &workspace::WorkspaceModel::newPhotoPresetIDChanged, this, &NewPhotoPresetPicker::select);
    rebuild();
}

std::string NewPhotoPresetPicker::idAt(int index) const { return itemData(index).toString().toStdString(); }

void NewPhotoPresetPicker::rebuild() {
    // clear() and addItem() move the current index in passing; the blocker hides those steps. The
    // one inside select() restores the blocked state it found, so signals stay off until rebuild
    // ends.
    const QSignalBlocker quiet(this);
    clear();
    addItem(tr("Авто — подбор под каждое фото"),
            QString::fromUtf8(settings::automaticPresetID.data(), qsizetype(settings::automaticPresetID.size())));
    if (!model_.userPresets().empty()) {
        insertSeparator(count());
        // User names verbatim.
        for (const auto& preset : model_.userPresets())
            addItem(QString::fromStdString(preset.name), QString::fromStdString(preset.id));
    }
    // Separators take up rows: with two user presets Auto is 0, the users are 2 and 3, and the
    // built-in ones start at 5. Code should therefore go through idAt instead of computing an
    // index.
    insertSeparator(count());
    for (const auto& preset : model_.builtInPresets())
        addItem(presetDisplayName(preset), QString::fromStdString(preset.id));
    select();
}

void NewPhotoPresetPicker::select() {
    const QSignalBlocker quiet(this);
    // An id missing from the list gives -1 from findData, which leaves the box with no current
    // item.
    setCurrentIndex(findData(QString::fromStdString(model_.newPhotoPresetID())));
}

void NewPhotoPresetPicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QComboBox::changeEvent(event);
}

}  // namespace zr::ui::presets
