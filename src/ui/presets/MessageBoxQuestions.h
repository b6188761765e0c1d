#pragma once
// Questions as window-modal message boxes, opened without a modal loop of their own. Buttons
// keep their order and roles; only the default button answers Return, so a destructive button
// that has the keyboard focus still answers only Space or a click.
#include "ui/presets/QuestionPort.h"

class QMessageBox;

namespace zr::ui::presets {

class MessageBoxQuestions final : public QuestionPort {
public:
    // The program's boxes.
    static MessageBoxQuestions& shared();

    std::unique_ptr<Asked> ask(QWidget* window, const Question& question, Answer answered) override;

    // The box a question is shown in, for the tests that go through a real one.
    static QMessageBox* boxOf(const Asked& asked);
};

}  // namespace zr::ui::presets
