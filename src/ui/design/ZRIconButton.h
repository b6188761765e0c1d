#pragma once
// A square symbol button: the symbol at 0.48 of the square, accent-tinted on an accent wash
// while active, a control-grey square while hovered. Its help text is both tooltip and
// spoken name.
#include <QAbstractButton>

#include "ui/design/PaintCache.h"

namespace zr::ui::design {

class ZRIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ZRIconButton(const QString& symbol, const QString& help, bool active = false, double size = 28,
                 QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    QString help() const { return help_; }
    void setHelp(const QString& help);
    bool isActive() const { return active_; }
    // A checkable button is checked exactly while active, so screen readers hear a toggle; a
    // click does not flip it: the owner's model decides through `setActive`.
    void setActive(bool active);
    double side() const { return size_; }
    void setSide(double size);
    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Return and Enter press it too, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override {}

private:
    void setHovering(bool hovering);

    QString symbol_;
    QString help_;
    bool active_;
    double size_;
    bool hovering_ = false;
    bool focusRing_ = false;
    PaintCache look_;
};

}  // namespace zr::ui::design
