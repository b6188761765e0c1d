#pragma once
// One entry of the look list: a circle, ticked while selected, and the look's name (in the
// warning colour for a look this computer does not have).
#include <QAbstractButton>

#include "looks/LookChoice.h"
#include "ui/design/PaintCache.h"

namespace zr::ui::toolcolumn::detail {

class LookRow : public QAbstractButton {
    Q_OBJECT
public:
    LookRow(looks::LookChoice choice, QString name, bool selected, QWidget* parent = nullptr);

    const looks::LookChoice& choice() const { return choice_; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {260, 24}; }
    QSize minimumSizeHint() const override { return {80, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    looks::LookChoice choice_;
    QString name_;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn::detail
