/*
 * Collects a name and the new-photos choice, then saves the current settings through the model.
 * Edits run refresh(), which only warns about a taken name; save() either stores at once or, on a
 * conflict, opens a question and returns with the sheet still open. The reply comes later to
 * answer(), which saves under a free name, replaces the found preset or leaves the sheet as it
 * was. conflict_ and asked_ are filled together in save() and emptied together in answer().
 */
#include "ui/presets/PresetSaveSheet.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "settings/PresetStore.h"
#include "settings/look/NameSanitizer.h"
#include "ui/design/ZRSwitch.h"
#include "ui/presets/PresetNameForm.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::presets {

PresetSaveSheet::PresetSaveSheet(workspace::WorkspaceModel& model, bool forNewPhotos, const QString& name,
                                 QuestionPort& questions, QWidget* parent)
    : QDialog(parent), model_(model), questions_(questions),
      form_(new PresetNameForm({QStringLiteral("square.and.arrow.down"),
                                forNewPhotos ? tr("Настройки для новых фото") : tr("Сохранить мои настройки"),
                                tr("Пресет запомнит все инструменты и общую силу ретуши. Точки кисти останутся только "
                                   "на этом фото"),
                                tr("Сохранить"), true},
                               this)) {
    setWindowTitle(forNewPhotos ? tr("Настройки для новых фото") : tr("Сохранить мои настройки"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(form_);
    form_->newPhotosSwitch()->setChecked(forNewPhotos);
    form_->field()->setText(name);
    connect(form_, &PresetNameForm::nameEdited, this, &PresetSaveSheet::refresh);
    connect(form_, &PresetNameForm::cancelRequested, this, &QDialog::reject);
    connect(form_, &PresetNameForm::confirmRequested, this, &PresetSaveSheet::save);
    refresh();
}

// Destroying asked_ withdraws an open question, so its callback, which holds `this`, is not run
// for a sheet that is gone.
PresetSaveSheet::~PresetSaveSheet() = default;

bool PresetSaveSheet::useForNewPhotos() const { return form_->newPhotosSwitch()->isChecked(); }

std::string PresetSaveSheet::cleanedName() const { return looks::sanitizeName(form_->field()->text().toStdString()); }

void PresetSaveSheet::refresh() {
    const std::string name = cleanedName();
    form_->setWarning(model_.conflictingPreset(name, std::nullopt)
                          ? std::optional<QString>(tr("Пресет с таким названием уже есть"))
                          : std::nullopt);
    // A conflict does not stop saving: it asks instead.
    form_->setCanConfirm(!name.empty());
}

Question PresetSaveSheet::conflictQuestion(const settings::DavurodPreset& existing) {
    using Role = Question::Button::Role;
    Question question;
    question.title = tr("Пресет «%1» уже есть").arg(QString::fromStdString(existing.name));
    question.message =
        tr("Заменить его текущими настройками или сохранить оба? Прежние настройки пресета вернуть будет нельзя");
    // answer() reads these by position: 0 keeps both, 1 replaces, anything else cancels.
    // Reordering the buttons means changing answer() and both indices below.
    question.buttons = {
        {tr("Сохранить оба"), Role::plain}, {tr("Заменить"), Role::destructive}, {tr("Отмена"), Role::cancel}};
    question.defaultButton = 0;
    question.escapeButton = 2;
    return question;
}

void PresetSaveSheet::save() {
    // One question at a time: a second confirm while the box is open would replace asked_ and
    // withdraw the first.
    if (asked_) return;
    const std::string name = cleanedName();
    if (name.empty()) return;
    if (auto existing = model_.conflictingPreset(name, std::nullopt)) {
        conflict_ = std::move(existing);
        // The port answers after ask() returns, so asked_ is already set when answer() clears it.
        asked_ =
            questions_.ask(this, conflictQuestion(*conflict_), [this](std::optional<int> button) { answer(button); });
        return;
    }
    model_.savePreset(name, useForNewPhotos());
    accept();
}

void PresetSaveSheet::answer(std::optional<int> button) {
    const auto existing = std::move(conflict_);
    // A moved-from optional still counts as holding a value, so it must be reset for conflict() to
    // report none.
    conflict_.reset();
    // Lets save() ask again after a cancel.
    asked_.reset();
    if (!existing) return;
    if (button == 0) {
        // Keep both: the typed name with the first free number.
        const std::string unique = settings::PresetStore::uniqueName(cleanedName(), model_.userPresets());
        model_.savePreset(unique, useForNewPhotos());
        accept();
    } else if (button == 1) {
        // The found preset is passed, not the typed name: typing "soft" over "Soft" hands the
        // model "Soft".
        model_.replacePreset(*existing, useForNewPhotos());
        accept();
    }
    // Cancelled: the sheet stays with its text and warning.
}

void PresetSaveSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    form_->focusField();
}

}  // namespace zr::ui::presets
