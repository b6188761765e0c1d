#pragma once
// "Подробнее" with its chevron, turned while open: opens and closes the card's fine controls.
#include <QAbstractButton>

#include "ui/design/PaintCache.h"

namespace zr::ui::design {
class ZRMotion;
}

namespace zr::ui::toolcolumn::detail {

class DisclosureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DisclosureButton(QWidget* parent = nullptr);

    // `animated`: the chevron turns over 0.18 s instead of at once.
    void setExpanded(bool expanded, const QString& cardTitle, bool animated = false);
    bool isExpanded() const { return expanded_; }
    // 0 pointing right … 1 turned down.
    double turn() const;
    QSize sizeHint() const override { return {120, 22}; }
    QSize minimumSizeHint() const override { return {60, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool expanded_ = false;
    design::ZRMotion* turn_;
    QString cardTitle_;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn::detail
