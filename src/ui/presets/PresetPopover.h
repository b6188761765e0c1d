#pragma once
// The popover the preset views open: a frameless popup anchored to its presenter, with a painted
// arrow on the presenter's bottom edge, opened above the presenter when the screen has no room
// below. An outside click or Escape closes it and tells the presenter (`closed`), which keeps its
// own open state; a click on the presenter while it is shown only closes it. It never detaches.
// Once it has gone the keyboard focus is back where it was when it opened.
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "ui/design/FocusReturn.h"
#include "ui/design/Metrics.h"

namespace zr::ui::presets {

class PresetPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr double arrowHeight = 8;
    static constexpr double arrowWidth = 18;
    static constexpr double radius = design::Radius::pt10;
    // Between the panel and the screen's edge.
    static constexpr int screenMargin = 8;

    explicit PresetPopover(QWidget* anchor);

    // The panel's content; the popover owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    QWidget* anchor() const { return anchor_; }

    // Places the popover at its anchor and shows it.
    void open();
    bool opensAbove() const { return above_; }
    // Where the arrow's tip is, in the popover's coordinates.
    QPointF arrowTip() const { return tip_; }
    // Whether it lies translucent, with its shadow, over what is below; where the window system
    // cannot blend it is opaque, cut to the panel and its arrow.
    bool translucent() const { return translucent_; }

signals:
    // The popover went away, whatever closed it.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRectF panelRect() const;
    QPainterPath shape() const;
    void place();

    QPointer<QWidget> anchor_;
    QWidget* content_ = nullptr;
    bool above_ = false;
    bool translucent_ = true;
    QPointF tip_;
    std::optional<design::FocusReturn> focusBack_;
};

}  // namespace zr::ui::presets
