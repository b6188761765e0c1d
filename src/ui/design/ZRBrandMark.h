#pragma once
// The application's window icon as a square mark with a faint accent glow below it. Without an
// icon it draws nothing but keeps its place. Decoration only: screen readers skip it.
#include <QPixmap>
#include <QWidget>

namespace zr::ui::design {

class ZRBrandMark : public QWidget {
    Q_OBJECT
public:
    explicit ZRBrandMark(int size, QWidget* parent = nullptr);

    int markSize() const { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QPixmap& glow(const QPixmap& icon, qreal ratio);

    int size_;
    QPixmap glow_;
    QString glowKey_;
    double glowMargin_ = 0;
};

}  // namespace zr::ui::design
