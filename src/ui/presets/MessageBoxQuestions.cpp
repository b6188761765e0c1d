/*
 * Shows a question as a window-modal QMessageBox without blocking and reports which button ended
 * it. The box deletes itself on closing, while ask() returns a handle the caller must keep, since
 * destroying it closes a visible box. A flag shared by the handle and the finished handler keeps a
 * withdrawn box silent and limits the rest to one answer.
 */
#include "ui/presets/MessageBoxQuestions.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "ui/design/FocusReturn.h"
#include "ui/design/MessageBoxWidth.h"

namespace zr::ui::presets {
namespace {

class ShownBox final : public QuestionPort::Asked {
public:
    explicit ShownBox(QMessageBox* box) : box_(box), withdrawn_(std::make_shared<bool>(false)) {}
    // The flag is set before close(), which emits finished at once and so runs the handler that
    // reads it. A handle destroyed from within the answer finds the box already hidden and does
    // not close it again.
    ~ShownBox() override {
        if (box_ && box_->isVisible()) {
            *withdrawn_ = true;
            box_->close();
        }
    }
    // Becomes null when the box deletes itself, which can happen while the handle is still held.
    QPointer<QMessageBox> box_;
    std::shared_ptr<bool> withdrawn_;
};

QMessageBox::ButtonRole roleOf(Question::Button::Role role) {
    switch (role) {
        case Question::Button::Role::destructive:
            return QMessageBox::DestructiveRole;
        case Question::Button::Role::cancel:
            return QMessageBox::RejectRole;
        case Question::Button::Role::plain:
            break;
    }
    return QMessageBox::AcceptRole;
}

}  // namespace

MessageBoxQuestions& MessageBoxQuestions::shared() {
    static MessageBoxQuestions questions;
    return questions;
}

std::unique_ptr<QuestionPort::Asked> MessageBoxQuestions::ask(QWidget* window, const Question& question,
                                                              Answer answered) {
    auto* box = new QMessageBox(window ? window->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(question.title);
    box->setText(question.title);
    box->setInformativeText(question.message);
    box->setIcon(QMessageBox::NoIcon);
    // Kept in the question's order, since QMessageBox may arrange buttons by role and platform;
    // the index reported later is a position in this list.
    std::vector<QPushButton*> buttons;
    for (std::size_t i = 0; i < question.buttons.size(); ++i) {
        QPushButton* button = box->addButton(question.buttons[i].text, roleOf(question.buttons[i].role));
        // Return goes to the default button alone, wherever the focus is.
        button->setAutoDefault(int(i) == question.defaultButton);
        buttons.push_back(button);
    }
    // An index outside the list, such as -1, sets no button and leaves the choice to Qt. The same
    // goes for the escape button.
    if (question.defaultButton >= 0 && question.defaultButton < int(buttons.size()))
        box->setDefaultButton(buttons[std::size_t(question.defaultButton)]);
    if (question.escapeButton >= 0 && question.escapeButton < int(buttons.size()))
        box->setEscapeButton(buttons[std::size_t(question.escapeButton)]);
    ui::design::widenMessageBoxForTitle(*box);
    ui::design::returnFocusAfter(*box, window);
    auto shown = std::make_unique<ShownBox>(box);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons, withdrawn = shown->withdrawn_, answered = std::move(answered)](int) {
                         if (*withdrawn) return;
                         *withdrawn = true;
                         // With a confirming button and a refusing one set for Escape, a click on
                         // the first gives 0 and Escape gives 1. It stays empty when none of the
                         // listed buttons ended the box.
                         std::optional<int> index;
                         for (std::size_t i = 0; i < buttons.size(); ++i) {
                             if (box->clickedButton() == buttons[i]) index = int(i);
                         }
                         answered(index);
                     });
    box->open();
    return shown;
}

// Null for a handle of another kind as well as for a box that is already gone.
QMessageBox* MessageBoxQuestions::boxOf(const Asked& asked) {
    const auto* shown = dynamic_cast<const ShownBox*>(&asked);
    return shown ? shown->box_.data() : nullptr;
}

}  // namespace zr::ui::presets
