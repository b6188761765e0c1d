#pragma once
// The small indeterminate progress indicator: an arc turning once a second.
#include <QWidget>

class QVariantAnimation;

namespace zr::ui::updates::detail {

class SmallSpinner : public QWidget {
    Q_OBJECT
public:
    explicit SmallSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* turn_;
    double angle_ = 0;
};

}  // namespace zr::ui::updates::detail
