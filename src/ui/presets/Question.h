#pragma once
// A question put to the person in a box over the window: a title, a message and its buttons in
// order, with the one Return presses and the one Escape presses.
#include <QString>

#include <vector>

namespace zr::ui::presets {

struct Question {
    struct Button {
        enum class Role { plain, destructive, cancel };
        QString text;
        Role role = Role::plain;
        friend bool operator==(const Button&, const Button&) = default;
    };
    QString title;
    QString message;
    std::vector<Button> buttons;
    int defaultButton = 0;  // Return
    int escapeButton = 0;   // Escape and the window's own dismissal
    friend bool operator==(const Question&, const Question&) = default;
};

}  // namespace zr::ui::presets
