#pragma once
// A button with no body of its own: a symbol, optionally followed by a text, in one colour (a
// card's close cross, a sheet's stars, a field's clear button). Its text, or its help when it
// has none, is its spoken name. Pressed, the ink fades; brought by the keyboard, a ring shows.
#include <QAbstractButton>
#include <QColor>

#include "ui/design/TextStyle.h"

namespace zr::ui::design {

class ZRPlainButton : public QAbstractButton {
    Q_OBJECT
public:
    // The symbol is sized to the font: 0.8 of its line, a point of room around.
    ZRPlainButton(const QString& symbol, const QString& text, const TextStyle& style, QWidget* parent = nullptr);
    // The symbol alone, filling a square of `side` points.
    ZRPlainButton(const QString& symbol, double side, const QColor& color, const QString& help,
                  QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    void setHelp(const QString& help);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    double symbolSide() const;

    QString symbol_;
    QColor color_;
    double side_ = 0;  // 0: from the font
    bool focusRing_ = false;
};

}  // namespace zr::ui::design
