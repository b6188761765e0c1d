#pragma once
// The one strip that shows the update manager's state: icon, title, a progress bar while
// something is downloaded or prepared, and the buttons that answer what is pending. Hidden while
// the manager is idle; it slides and fades in when it appears. Every button calls one operation
// of the manager.

#include "ui/design/ZRBanner.h"

class QLabel;

namespace zr::updates {
class UpdateManager;
}

namespace zr::ui::design {
class ZRButton;
class ZRSpinner;
class ZRProgressBar;
}  // namespace zr::ui::design

namespace zr::ui::updates {

class UpdateBanner : public design::ZRBanner {
    Q_OBJECT
public:
    static constexpr int bannerHeight = 50;

    explicit UpdateBanner(zr::updates::UpdateManager& updates, QWidget* parent = nullptr);

    // The phase's texts and parts, as the last refresh set them.
    QString title() const;
    QString iconSymbol() const { return symbol_; }
    design::ZRProgressBar* progressBar() const { return progress_; }
    design::ZRSpinner* spinner() const { return spinner_; }
    // The visible buttons, left to right.
    QList<design::ZRButton*> buttons() const;

    void refresh();

private:
    void setIcon(const QString& symbol, const QBrush& tint);

    zr::updates::UpdateManager& updates_;
    QLabel* icon_;
    QLabel* title_;
    design::ZRProgressBar* progress_;
    design::ZRSpinner* spinner_;
    design::ZRButton* ghost_;
    design::ZRButton* primary_;
    // The manager's operation each button runs in the state shown; none while it is hidden.
    using Operation = void (zr::updates::UpdateManager::*)();
    Operation ghostAction_ = nullptr;
    Operation primaryAction_ = nullptr;
    QString symbol_;
};

}  // namespace zr::ui::updates
