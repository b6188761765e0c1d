#pragma once
// A plain button that is only a symbol: no frame or highlight of its own (the sheet's stars and
// an attachment's remove button).
#include <QAbstractButton>
#include <QColor>

namespace zr::ui::feedback::detail {

class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, const QColor& tint, double side, const QString& label,
                 QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, const QColor& tint);
    QString symbol() const { return symbol_; }
    QColor tint() const { return tint_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor tint_;
    double side_;
};

}  // namespace zr::ui::feedback::detail
