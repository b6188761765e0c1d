#pragma once
// A symbol before a text, painted: one line at its natural width, or wrapped onto as many lines
// as the width allows (never cut vertically). The text is the widget's spoken name.
#include <QBrush>
#include <QFont>
#include <QHash>
#include <QString>
#include <QWidget>

#include "ui/design/TextStyle.h"

namespace zr::ui::editor::detail {

class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QString& text, const design::TextStyle& style, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    // The symbol's paint; the text's colour by default.
    void setSymbolBrush(const QBrush& brush);
    void setSpacing(double spacing);
    void setWrapping(bool wrap);
    // How a single line that does not fit gives way; Qt::ElideNone keeps it whole.
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double symbolSide() const;
    double leadWidth() const;
    QRectF textRect(double width) const;
    void textChanged();

    QString symbol_;
    QString text_;
    QColor color_;
    QBrush symbolBrush_;
    bool ownSymbolBrush_ = false;
    double spacing_ = 5;
    bool wrap_ = false;
    Qt::TextElideMode elide_ = Qt::ElideNone;
    // Wrapped heights by width: a layout asks again on every pass through the column, and each
    // answer lays the text out afresh.
    mutable QHash<int, int> heights_;
};

}  // namespace zr::ui::editor::detail
