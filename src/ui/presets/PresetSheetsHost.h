#pragma once
// Shows the workspace's pending preset sheet over one top-level window: the save sheet with a
// freshly suggested name, or the rename sheet of a preset. A shown sheet is replaced only when
// the sheet's identity changes; however it closes, the workspace's sheet becomes none.
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <string>

class QWidget;

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::presets {

class QuestionPort;

class PresetSheetsHost : public QObject {
    Q_OBJECT
public:
    PresetSheetsHost(QWidget* window, workspace::WorkspaceModel& model, QuestionPort& questions);
    ~PresetSheetsHost() override;

    // The window's one host, made on first use (the batch screen shares the editor's).
    static PresetSheetsHost& of(QWidget* window, workspace::WorkspaceModel& model, QuestionPort* questions = nullptr);

    // The sheet shown, a PresetSaveSheet or a PresetRenameSheet.
    QDialog* sheet() const { return sheet_; }

private:
    void follow();
    void dropSheet();

    QPointer<QWidget> window_;
    workspace::WorkspaceModel& model_;
    QuestionPort& questions_;
    QPointer<QDialog> sheet_;
    std::string shownID_;
};

}  // namespace zr::ui::presets
