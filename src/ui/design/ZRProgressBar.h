#pragma once
// A thin capsule progress bar. With a value it fills from the leading edge, never narrower than
// it is high; without one (indeterminate) a segment sweeps back and forth while it is shown.
#include <QWidget>

#include <optional>

namespace zr::ui::design {

class ZRLoop;
class ZRMotion;

class ZRProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ZRProgressBar(std::optional<double> value, double height, QWidget* parent = nullptr);
    ~ZRProgressBar() override;

    // None is indeterminate. A new value eases the fill's width over 0.25 s.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return value_; }
    // The value in whole per cent, 0…100, as screen readers get it; none while indeterminate.
    std::optional<double> wholePercent() const;
    double barHeight() const { return height_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSweep();

    std::optional<double> value_;
    double height_;
    ZRMotion* fill_;
    ZRLoop* sweep_;
};

}  // namespace zr::ui::design
