#pragma once
// The sheet's tag chips: the nine tags in three fixed rows of three, each chip primary while its
// tag is chosen and secondary otherwise.
#include <QWidget>

#include <vector>

namespace zr::feedback {
class FeedbackCenter;
}

namespace zr::ui::design {
class ZRButton;
}

namespace zr::ui::feedback::detail {

class FlowChips : public QWidget {
    Q_OBJECT
public:
    explicit FlowChips(zr::feedback::FeedbackCenter& centre, QWidget* parent = nullptr);
    // In the tags' declaration order.
    const std::vector<design::ZRButton*>& chips() const { return chips_; }
    void refresh();

private:
    zr::feedback::FeedbackCenter& centre_;
    std::vector<design::ZRButton*> chips_;
};

}  // namespace zr::ui::feedback::detail
