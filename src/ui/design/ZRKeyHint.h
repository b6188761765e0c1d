#pragma once
// A key cap with what the keys do beside it, both kept at the leading edge.
#include <QWidget>

namespace zr::ui::design {

class ZRKeyHint : public QWidget {
    Q_OBJECT
public:
    ZRKeyHint(const QString& keys, const QString& text, QWidget* parent = nullptr);

    const QString& keys() const { return keys_; }
    const QString& text() const { return text_; }
    // The key cap's rectangle, at the leading edge and centred vertically.
    QRect keyCapRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString keys_;
    QString text_;
};

}  // namespace zr::ui::design
