#pragma once
// The look group's header: the chevron, the caption "Цвет и лук" and the summary pill.
#include <QAbstractButton>

#include "ui/design/PaintCache.h"

namespace zr::ui::toolcolumn::detail {

class LookHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit LookHeader(QWidget* parent = nullptr);

    void setState(bool open, const QString& summary, bool active);
    bool isOpen() const { return open_; }
    QString summary() const { return summary_; }
    QSize sizeHint() const override { return {300, 24}; }
    QSize minimumSizeHint() const override { return {120, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool open_ = false;
    bool active_ = false;
    QString summary_;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn::detail
