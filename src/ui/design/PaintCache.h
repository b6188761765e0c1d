#pragma once
// A control's last painted look, kept as a device-pixel pixmap while nothing that changes its
// pixels has changed. A panel repaints when anything in it changes (a scroll, a neighbour's
// hover); most of its controls then only blit what they drew before.
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QVarLengthArray>
#include <QWidget>

namespace zr::ui::design {

// Everything a look depends on besides the widget's size and pixel ratio (which the cache adds).
class PaintKey {
public:
    PaintKey& operator<<(double number) {
        numbers_.append(number);
        return *this;
    }
    PaintKey& operator<<(const QString& text) {
        texts_ += text;
        texts_ += QChar(0);
        return *this;
    }
    friend bool operator==(const PaintKey& a, const PaintKey& b) {
        return a.numbers_ == b.numbers_ && a.texts_ == b.texts_;
    }

private:
    QVarLengthArray<double, 16> numbers_;
    QString texts_;
};

class PaintCache {
public:
    // Blits the kept look when `key`, the size and the ratio match; otherwise `paint(painter)`
    // draws it afresh into the cache first (antialiased, in the widget's coordinates).
    template <class Paint>
    void draw(QPainter& target, const QWidget& widget, PaintKey key, Paint&& paint) {
        const qreal ratio = widget.devicePixelRatioF();
        key << double(widget.width()) << double(widget.height()) << ratio;
        if (pixmap_.isNull() || !(key == key_)) {
            QPixmap pixmap((QSizeF(widget.size()) * ratio).toSize());
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setFont(widget.font());
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
            painter.end();
            pixmap_ = std::move(pixmap);
            key_ = std::move(key);
        }
        target.drawPixmap(QPointF(0, 0), pixmap_);
    }
    // Forgets the kept look (the font, palette or style changed).
    void clear() { pixmap_ = QPixmap(); }

private:
    PaintKey key_;
    QPixmap pixmap_;
};

}  // namespace zr::ui::design
