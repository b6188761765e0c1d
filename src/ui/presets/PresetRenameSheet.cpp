/*
 * Joins a name form to the workspace model so that a preset can be renamed. Each edit runs
 * refresh(), which sets the warning and the confirm button from the cleaned text; confirming runs
 * rename(), which tests that text again before it calls the model and accepts. Both go through
 * cleanedName() and conflicts(), so what the form allows and what is carried out follow one rule.
 */
#include "ui/presets/PresetRenameSheet.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "settings/look/NameSanitizer.h"
#include "ui/presets/PresetNameForm.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::presets {

PresetRenameSheet::PresetRenameSheet(workspace::WorkspaceModel& model, settings::DavurodPreset preset, QWidget* parent)
    : QDialog(parent), model_(model), preset_(std::move(preset)),
      form_(new PresetNameForm(
          {QStringLiteral("pencil"), tr("Переименовать пресет"),
           tr("Новое название появится в списке пресетов и в меню «Ретушь»"), tr("Переименовать"), false},
          this)) {
    setWindowTitle(tr("Переименовать пресет"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(form_);
    form_->field()->setText(QString::fromStdString(preset_.name));
    connect(form_, &PresetNameForm::nameEdited, this, &PresetRenameSheet::refresh);
    connect(form_, &PresetNameForm::cancelRequested, this, &QDialog::reject);
    connect(form_, &PresetNameForm::confirmRequested, this, &PresetRenameSheet::rename);
    // The field was filled before nameEdited was connected, so the first state is set by hand.
    refresh();
}

std::string PresetRenameSheet::cleanedName() const { return looks::sanitizeName(form_->field()->text().toStdString()); }

bool PresetRenameSheet::conflicts(const std::string& name) const {
    // The preset's own id leaves it out of the search: "Soft" may become "soft" without clashing
    // with itself.
    return model_.conflictingPreset(name, preset_.id).has_value();
}

void PresetRenameSheet::refresh() {
    const std::string name = cleanedName();
    const bool conflict = conflicts(name);
    form_->setWarning(conflict ? std::optional<QString>(tr("Пресет с таким названием уже есть")) : std::nullopt);
    form_->setCanConfirm(!name.empty() && !conflict);
}

void PresetRenameSheet::rename() {
    const std::string name = cleanedName();
    // Tested again because rename() is public and can be called without the button.
    if (name.empty() || conflicts(name)) return;
    // Another letter case is a rename; the very same text is not.
    if (name != preset_.name) model_.renamePreset(preset_, name);
    accept();
}

void PresetRenameSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    form_->focusField();
}

}  // namespace zr::ui::presets
