#pragma once
// The invitation to give feedback: a 42-point strip shown while the centre asks for it and the
// workspace is in its editor mode, answering now, later (two days) or not for a while
// (fourteen days). It slides and fades in when it appears.

#include <functional>

#include "ui/design/ZRBanner.h"

class QLabel;

namespace zr::feedback {
class FeedbackCenter;
}

namespace zr::ui::design {
class ZRButton;
class ZRIconButton;
}  // namespace zr::ui::design

namespace zr::ui::feedback {

class FeedbackBanner : public design::ZRBanner {
    Q_OBJECT
public:
    static constexpr int bannerHeight = 42;

    // `inEditor` tells whether the workspace shows its editor; call refresh() when that changes.
    FeedbackBanner(zr::feedback::FeedbackCenter& centre, std::function<bool()> inEditor, QWidget* parent = nullptr);

    void refresh();
    // The message as drawn: on one line, elided to the room it has.
    QString shownMessage() const;
    static QString message();

    design::ZRButton* laterButton() const { return later_; }
    design::ZRButton* giveButton() const { return give_; }
    design::ZRIconButton* closeButton() const { return close_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elide();

    zr::feedback::FeedbackCenter& centre_;
    std::function<bool()> inEditor_;
    QLabel* icon_;
    QLabel* text_;
    design::ZRButton* later_;
    design::ZRButton* give_;
    design::ZRIconButton* close_;
};

}  // namespace zr::ui::feedback
