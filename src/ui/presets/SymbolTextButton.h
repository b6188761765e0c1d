#pragma once
// A design button whose label is a symbol before its text, optionally followed by a lighter
// second text; while busy a turning spinner stands in place of the symbol. The label is the
// button's spoken name; the painted body is the design button's own.
#include <QString>

#include "ui/design/ZRButton.h"

namespace zr::ui::design {
class SpinnerTurn;
}

namespace zr::ui::presets {

class SymbolTextButton : public design::ZRButton {
    Q_OBJECT
public:
    SymbolTextButton(const QString& symbol, const QString& label, design::ZRButtonStyle style,
                     QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    const QString& label() const { return label_; }
    void setLabel(const QString& label);
    // Drawn after the label in regular weight at 75 % opacity.
    const QString& trailing() const { return trailing_; }
    void setTrailing(const QString& trailing);
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QFont labelFont() const;
    QFont trailingFont() const;
    double symbolSide() const;
    void followSpinner();

    QString symbol_;
    QString label_;
    QString trailing_;
    bool busy_ = false;
    design::SpinnerTurn* spinner_;
};

}  // namespace zr::ui::presets
