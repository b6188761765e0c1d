#pragma once
// A titled row that switches one setting, with a small switch at its end. The row itself is the
// checkable button: a click anywhere on it (gaps included) toggles it while it is enabled, and
// the switch only mirrors it. The owner shows the setting through setChecked and hears the
// user's change through `clicked(bool)` (or `toggled`); the row shows the change at once.
#include <QAbstractButton>

#include "ui/design/PaintCache.h"

namespace zr::ui::design {

class ZRSwitch;

class ZRToggleRow : public QAbstractButton {
    Q_OBJECT
public:
    ZRToggleRow(const QString& title, bool on, const QString& help, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return text(); }
    void setHelp(const QString& help);
    QString help() const { return toolTip(); }
    // The pointer is over the row and the row is enabled.
    bool isHovering() const { return hovering_ && isEnabled(); }
    ZRSwitch* toggle() const { return switch_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Focus reached from the keyboard shows a ring; focus handed over on window activation does not.
    bool focusRing_ = false;
    void layOut();
    QColor titleColor() const;

    ZRSwitch* switch_;
    bool hovering_ = false;
    PaintCache look_;
};

}  // namespace zr::ui::design
