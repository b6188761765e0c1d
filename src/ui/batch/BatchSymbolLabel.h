#pragma once
// A symbol before a text of the panel, the text wrapping onto as many lines as it needs: the
// lock note, the failure count and the warning over replaced originals.
#include <QColor>
#include <QWidget>

class QLabel;

namespace zr::ui::batch {

class BatchSymbolLabel : public QWidget {
    Q_OBJECT
public:
    BatchSymbolLabel(const QString& symbol, const QString& text, QColor color, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor color_;
    QLabel* label_;
};

}  // namespace zr::ui::batch
