#pragma once
// Keeps a widget in view inside its scroll area: whenever the owner changes a token, a moment
// later the scroll area scrolls, with a short ease-out, just far enough that the owner's frame
// plus a margin shows. The first token reveals nothing. Draws nothing and takes no input.
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

#include "desktop/Clock.h"

class QScrollBar;
class QWidget;

namespace zr::ui::design {

class ZRMotion;

class ScrollReveal : public QObject {
    Q_OBJECT
public:
    ScrollReveal(QWidget* owner, int token, double margin = 12,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    ~ScrollReveal() override;

    int token() const { return token_; }
    // A new token asks for a reveal after the delay; a later one within it replaces it.
    void setToken(int token);
    void setMargin(double margin) { margin_ = margin; }
    bool isPending() const;

    // The scroll position (the visible part's top in the document) that shows a frame from
    // `top` to `bottom` with `margin`, for a visible part from `visibleTop` of `visibleHeight`.
    // None when it already shows.
    static std::optional<double> wantedTop(double top, double bottom, double margin, double visibleTop,
                                           double visibleHeight);

private:
    void reveal();

    QPointer<QWidget> owner_;
    int token_;
    double margin_;
    std::chrono::milliseconds delay_;
    std::unique_ptr<desktop::Clock::Timer> pending_;
    // The scroll under way: the bar moved from one value to another.
    ZRMotion* motion_ = nullptr;
    QPointer<QScrollBar> bar_;
    double from_ = 0;
    double to_ = 0;
};

}  // namespace zr::ui::design
