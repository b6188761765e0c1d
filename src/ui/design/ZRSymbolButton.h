#pragma once
// A design button whose label is a symbol before its text, optionally followed by a lighter
// second text, or the symbol alone; while busy a turning spinner stands in the symbol's place.
// The label (or the name given for the symbol alone) is the button's spoken name; the painted
// body is the design button's own.
#include <QString>

#include "ui/design/ZRButton.h"

namespace zr::ui::design {

class SpinnerTurn;

class ZRSymbolButton : public ZRButton {
    Q_OBJECT
public:
    ZRSymbolButton(const QString& symbol, const QString& label, ZRButtonStyle style = {}, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    const QString& label() const { return label_; }
    void setLabel(const QString& label);
    // Drawn after the label in regular weight at 75 % opacity; it gives way first when room is short.
    const QString& trailing() const { return trailing_; }
    void setTrailing(const QString& trailing);
    // Without its label the button shows the symbol alone, on a square body, and is named `spokenName`.
    bool showsLabel() const { return showsLabel_; }
    void setShowsLabel(bool shows, const QString& spokenName = {});
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);

    // The button's width with or without its label.
    int widthShowing(bool label) const;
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
    void describe();

    QString symbol_;
    QString label_;
    QString trailing_;
    QString spokenName_;
    bool showsLabel_ = true;
    bool busy_ = false;
    SpinnerTurn* spinner_;
};

}  // namespace zr::ui::design
