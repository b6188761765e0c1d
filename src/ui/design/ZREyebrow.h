#pragma once
// A small capital caption above a group of controls.
#include <QWidget>

namespace zr::ui::design {

class ZREyebrow : public QWidget {
    Q_OBJECT
public:
    explicit ZREyebrow(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The caption as drawn: the text in upper case.
    QString caption() const { return text_.toUpper(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace zr::ui::design
