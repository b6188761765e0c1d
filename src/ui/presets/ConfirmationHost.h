#pragma once
// Asks the workspace's pending question over one top-level window: a box made from a copy of the
// pending value, the confirming button first, the answer no both the Return and the Escape
// button. Confirming hands the copy back to the workspace; any other end clears the question. A
// new value replaces the one asked; the apply-to-all question, which no view raises, is cleared
// without acting.
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

#include "ui/presets/Question.h"
#include "ui/presets/QuestionPort.h"
#include "workspace/WorkspaceValues.h"

class QWidget;

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::presets {

class ConfirmationHost : public QObject {
    Q_OBJECT
public:
    // The question a confirmation asks; button 0 confirms.
    static Question questionFor(const workspace::Confirmation& confirmation, const std::string& newPhotoPresetID);

    ConfirmationHost(QWidget* window, workspace::WorkspaceModel& model, QuestionPort& questions);
    ~ConfirmationHost() override;

    // The window's one host, made on first use (the batch screen shares the editor's).
    static ConfirmationHost& of(QWidget* window, workspace::WorkspaceModel& model, QuestionPort* questions = nullptr);

    // The value being asked, while a box is shown.
    const std::optional<workspace::Confirmation>& asking() const { return asking_; }
    QuestionPort::Asked* asked() const { return asked_.get(); }

private:
    void follow();

    QPointer<QWidget> window_;
    workspace::WorkspaceModel& model_;
    QuestionPort& questions_;
    std::optional<workspace::Confirmation> asking_;
    std::unique_ptr<QuestionPort::Asked> asked_;
};

}  // namespace zr::ui::presets
