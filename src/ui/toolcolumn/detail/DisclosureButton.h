#pragma once
// "Подробнее" with its chevron, turned while open: opens and closes the card's fine controls.
#include <QAbstractButton>

#include "ui/design/PaintCache.h"

namespace zr::ui::toolcolumn::detail {

class DisclosureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DisclosureButton(QWidget* parent = nullptr);

    void setExpanded(bool expanded, const QString& cardTitle);
    bool isExpanded() const { return expanded_; }
    QSize sizeHint() const override { return {120, 22}; }
    QSize minimumSizeHint() const override { return {60, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool expanded_ = false;
    QString cardTitle_;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn::detail
