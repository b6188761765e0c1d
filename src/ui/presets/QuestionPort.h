#pragma once
// Where the preset views put their questions: message boxes over the window in the program, a
// recorder in tests, which answers them without a modal loop.
#include <functional>
#include <memory>
#include <optional>

#include "ui/presets/Question.h"

class QWidget;

namespace zr::ui::presets {

class QuestionPort {
public:
    // A question being asked. Letting go of it withdraws the question unanswered.
    class Asked {
    public:
        virtual ~Asked() = default;
    };
    // The index of the button that answered, or none when the box went away without one.
    using Answer = std::function<void(std::optional<int> button)>;

    virtual ~QuestionPort() = default;
    // Asks over `window` (window-modal) and returns at once; `answered` runs once, later.
    virtual std::unique_ptr<Asked> ask(QWidget* window, const Question& question, Answer answered) = 0;
};

}  // namespace zr::ui::presets
