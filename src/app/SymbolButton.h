#pragma once
// A design button with a symbol before its title, or the symbol alone; while busy a turning
// spinner stands in the symbol's place and the title stays. Its spoken name is the title (or the
// name given for a symbol-only button).
#include <QString>

#include "ui/design/ZRButton.h"

namespace zr::ui::design {
class SpinnerTurn;
}

namespace zr::app {

class SymbolButton : public ui::design::ZRButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, const QString& title, ui::design::ZRButtonStyle style = {},
                 QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    // Without its title the button shows the symbol alone and is named `spokenName`.
    bool showsTitle() const { return showsTitle_; }
    void setShowsTitle(bool shows, const QString& spokenName = {});
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);
    // Tints the spinner (the ink on the accent, for the primary button).
    void setSpinnerColor(const QColor& color);

    // The button's width with or without its title, whichever it shows now.
    int widthShowing(bool title) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followSpinner();
    void describe();

    QString symbol_;
    QString title_;
    QString spokenName_;
    bool showsTitle_ = true;
    bool busy_ = false;
    QColor spinnerColor_;
    ui::design::SpinnerTurn* spinner_;
};

}  // namespace zr::app
