#pragma once
// One button of a ZRSegmented: its label at natural width on a flat fill while selected.
// Checked means selected; only the owning control changes that, activation merely reports.
#include <QAbstractButton>

#include "ui/design/PaintCache.h"

namespace zr::ui::design {

class ZRSegmentedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZRSegmentedButton(const QString& text, QWidget* parent = nullptr);

    void setSelected(bool selected);
    // A symbol drawn before the label in its colour; the label stays the spoken name.
    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);

    // Squeezed, the padding gives way first (down to the minimum); the label is shortened only
    // below that.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void nextCheckState() override;
    bool event(QEvent* event) override;

private:
    // Focus reached from the keyboard shows a ring; focus handed over on window activation does not.
    bool focusRing_ = false;
    QFont labelFont() const;
    QString symbol_;
    PaintCache look_;
};

}  // namespace zr::ui::design
