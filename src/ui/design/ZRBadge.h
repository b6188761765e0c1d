#pragma once
// A short text on a capsule tinted with the text's own colour.
#include <QColor>
#include <QWidget>

namespace zr::ui::design {

class ZRBadge : public QWidget {
    Q_OBJECT
public:
    ZRBadge(const QString& text, const QColor& tint, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setTint(const QColor& tint);
    const QColor& tint() const { return tint_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor tint_;
};

}  // namespace zr::ui::design
