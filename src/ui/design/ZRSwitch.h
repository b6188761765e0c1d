#pragma once
// The on/off switch: a capsule track with a round knob that springs to the trailing end when
// on. A real checkable button, so clicks, Space, `toggled` and a spoken check box come with it;
// its label is only spoken.
#include <QAbstractButton>

#include "ui/design/PaintCache.h"

namespace zr::ui::design {

class ZRMotion;

class ZRSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZRSwitch(bool small = false, const QString& label = {}, QWidget* parent = nullptr);

    bool isSmall() const { return small_; }
    void setSmall(bool small);
    QString label() const { return accessibleName(); }
    void setLabel(const QString& label);
    bool isHovering() const { return hovering_; }

    // The knob's diameter: the height less 2 pt on each side.
    double knobDiameter() const { return switchSize(small_).height() - 4; }
    static QSizeF switchSize(bool small) { return small ? QSizeF(28, 16) : QSizeF(34, 20); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void setHovering(bool hovering);

    bool small_;
    bool hovering_ = false;
    bool focusRing_ = false;
    ZRMotion* knob_;
    ZRMotion* hover_;
    PaintCache look_;
};

}  // namespace zr::ui::design
