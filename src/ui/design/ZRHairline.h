#pragma once
// A one-point line across its layout, in one colour: the dividers between a panel's parts.
#include <QColor>
#include <QWidget>

namespace zr::ui::design {

class ZRHairline : public QWidget {
public:
    explicit ZRHairline(const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

}  // namespace zr::ui::design
