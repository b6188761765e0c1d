#pragma once
// Why the selected photograph did not open, over the canvas: an icon that tells whether its file
// is still there, the file's name, the reason and the advice, and the actions to retry, to show
// the file in the file manager (only while it exists) and to take it off the list. For screen
// readers the card is one element holding its children.
#include <QWidget>

#include <chrono>

#include "workspace/PhotoItem.h"

class QLabel;

namespace zr::ui::design {
class ZRButton;
}

namespace zr::ui::editor {

namespace detail {
class MiddleElidedText;
}

class OpenFailureCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 380;
    static constexpr int maximumWidth = 500;

    explicit OpenFailureCard(const workspace::OpenFailure& failure, QWidget* parent = nullptr);

    const workspace::OpenFailure& failure() const { return failure_; }
    QString iconSymbol() const;
    detail::MiddleElidedText* titleText() const { return title_; }
    design::ZRButton* retryButton() const { return retry_; }
    // None when the file is gone.
    design::ZRButton* revealButton() const { return reveal_; }
    design::ZRButton* removeButton() const { return remove_; }
    // The rounded card inside the widget, which keeps room around it for the shadow.
    QRect cardRect() const;
    static QMargins shadowRoom();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // How long after it shows the card is spoken.
    static constexpr std::chrono::milliseconds spokenAfter{1500};

signals:
    void retryRequested();
    // Show the file in the file manager.
    void revealRequested();
    // Take the photograph off the list.
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    workspace::OpenFailure failure_;
    QWidget* icon_;
    detail::MiddleElidedText* title_;
    QLabel* reason_;
    QLabel* advice_;
    design::ZRButton* retry_;
    design::ZRButton* reveal_ = nullptr;
    design::ZRButton* remove_;
};

}  // namespace zr::ui::editor
