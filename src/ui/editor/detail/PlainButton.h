#pragma once
// A borderless button: a symbol, optionally followed by a text, in one colour. Its text, or its
// help when it has none, is its spoken name.
#include <QAbstractButton>
#include <QColor>

namespace zr::ui::editor::detail {

class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainButton(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                QWidget* parent = nullptr);

    void setColor(const QColor& color);
    const QColor& color() const { return color_; }
    void setHelp(const QString& help);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double symbolSide() const;

    QString symbol_;
    QColor color_;
};

}  // namespace zr::ui::editor::detail
