#pragma once
// A text that wraps onto at most a given number of lines and, when it needs more, gives up
// characters in its middle ("Очень_длинное…имя.jpg").
#include <QColor>
#include <QString>
#include <QWidget>

#include "ui/design/TextStyle.h"

namespace zr::ui::editor::detail {

class MiddleElidedText : public QWidget {
    Q_OBJECT
public:
    MiddleElidedText(const QString& text, const design::TextStyle& style, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // What is drawn at a width.
    QString shownText(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double linesHeight(const QString& text, int width) const;

    QString text_;
    QColor color_;
    int maxLines_;
};

}  // namespace zr::ui::editor::detail
