/*
 * Keeps one dialog in step with the model's pending sheet request. Each presetSheetChanged runs
 * follow(), which keeps, replaces or drops the dialog; when the person closes the dialog, its
 * finished signal clears the request in the model. sheet_ and shownID_ change together, and both
 * are emptied before a dialog is closed or a request cleared here, so a nested follow() finds no
 * stale dialog.
 */
#include "ui/presets/PresetSheetsHost.h"

#include <QDialog>
#include <QWidget>

#include "ui/design/FocusReturn.h"
#include "ui/presets/MessageBoxQuestions.h"
#include "ui/presets/PresetRenameSheet.h"
#include "ui/presets/PresetSaveSheet.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::presets {
namespace {

constexpr const char* hostName = "zr-preset-sheets-host";

}  // namespace

PresetSheetsHost::PresetSheetsHost(QWidget* window, workspace::WorkspaceModel& model, QuestionPort& questions)
    : QObject(window), window_(window), model_(model), questions_(questions) {
    connect(&model_, &workspace::WorkspaceModel::presetSheetChanged, this, &PresetSheetsHost::follow);
    // A request may already be pending when the host is made, and no signal would come for it.
    follow();
}

// The sheet is the window's child, not the host's, so it has to be removed here; if the window has
// already deleted it, the QPointer is null.
PresetSheetsHost::~PresetSheetsHost() { dropSheet(); }

PresetSheetsHost& PresetSheetsHost::of(QWidget* window, workspace::WorkspaceModel& model, QuestionPort* questions) {
    QWidget* top = window->window();
    // A host found here keeps the model and questions it was made with; the arguments are then
    // ignored.
    if (auto* host = top->findChild<PresetSheetsHost*>(QLatin1String(hostName), Qt::FindDirectChildrenOnly))
        return *host;
    auto* host = new PresetSheetsHost(top, model, questions ? *questions : MessageBoxQuestions::shared());
    host->setObjectName(QLatin1String(hostName));
    return *host;
}

void PresetSheetsHost::dropSheet() {
    if (!sheet_) return;
    QDialog* sheet = sheet_;
    sheet_ = nullptr;
    shownID_.clear();
    // Closed quietly: its end must not clear the request that replaces it.
    sheet->disconnect(this);
    sheet->close();
    sheet->deleteLater();
}

void PresetSheetsHost::follow() {
    const auto& pending = model_.presetSheet();
    if (!pending) {
        dropSheet();
        return;
    }
    // Another signal for the same request leaves the sheet open, with the text typed so far.
    if (sheet_ && shownID_ == pending->identifier()) return;
    dropSheet();
    QDialog* sheet = nullptr;
    if (pending->kind == workspace::PresetSheet::Kind::save) {
        sheet = new PresetSaveSheet(model_, pending->forNewPhotos, QString::fromStdString(model_.suggestedPresetName()),
                                    questions_, window_);
    } else if (pending->preset) {
        sheet = new PresetRenameSheet(model_, *pending->preset, window_);
    } else {
        model_.setPresetSheet(std::nullopt);
        return;
    }
    sheet_ = sheet;
    shownID_ = pending->identifier();
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (sheet_ != sheet) return;
        sheet_ = nullptr;
        shownID_.clear();
        sheet->deleteLater();
        if (model_.presetSheet()) model_.setPresetSheet(std::nullopt);
    });
    design::returnFocusAfter(*sheet, window_);
    sheet->open();
}

}  // namespace zr::ui::presets
