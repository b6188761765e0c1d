/*
 * Turns named SVG resources into tinted pixmaps at device resolution. Painting asks for a pixmap,
 * which comes from Qt's pixmap cache or is rendered by a parsed renderer kept for that name. The
 * rendered drawing serves as a mask that the tint fills. A name without a valid drawing gives a
 * null pixmap, and painting then draws nothing.
 */
#include "ui/design/ZRSymbol.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace zr::ui::design {
namespace {

QString pathOf(const QString& name) { return QStringLiteral(":/zr/icons/%1.svg").arg(name); }

// One parsed renderer per symbol; main thread only, as every view.
QSvgRenderer* rendererOf(const QString& name) {
    // Entries are neither removed nor replaced, so the raw pointers handed out stay valid while
    // the program runs.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.find(name);
    if (found == renderers.end()) {
        // Asked first, so an unknown name is no warning on the log.
        std::shared_ptr<QSvgRenderer> renderer;
        if (QFile::exists(pathOf(name))) renderer = std::make_shared<QSvgRenderer>(pathOf(name));
        // A missing or invalid drawing is stored as null, so the failure is remembered and the
        // file is not tried again.
        found = renderers.insert(name, renderer != nullptr && renderer->isValid() ? renderer : nullptr);
    }
    return found->get();
}

// Makes the tint's part of the cache key. Opaque red gives "ffff0000"; a gradient from black to
// white gives "g:ff000000@0:ffffffff@1".
QString brushKey(const QBrush& brush) {
    if (brush.gradient() == nullptr) return QString::number(brush.color().rgba(), 16);
    QString key = QStringLiteral("g");
    for (const auto& stop : brush.gradient()->stops()) {
        key += QStringLiteral(":%1@%2").arg(stop.second.rgba(), 0, 16).arg(stop.first);
    }
    return key;
}

}  // namespace

QStringList ZRSymbol::names() {
    // Read on the first call and then kept; if the list cannot be opened, it stays empty.
    static const QStringList list = [] {
        QFile file(QStringLiteral(":/zr/icons/NAMES.txt"));
        QStringList names;
        if (!file.open(QIODevice::ReadOnly)) return names;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Trimming also removes a carriage return, and the empty piece after a final newline
            // is skipped below.
            const QString name = QString::fromUtf8(line).trimmed();
            if (!name.isEmpty()) names.append(name);
        }
        return names;
    }();
    return list;
}

bool ZRSymbol::exists(const QString& name) { return rendererOf(name) != nullptr; }

QPixmap ZRSymbol::pixmap(const QString& name, double size, const QBrush& tint, qreal ratio) {
    // Size and ratio go in separately: 16 points at ratio 2 and 32 points at ratio 1 both need 32
    // pixels, but the pixmaps differ in their ratio.
    const QString key = QStringLiteral("zr-symbol/%1/%2/%3/%4").arg(name).arg(size).arg(ratio).arg(brushKey(tint));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    QSvgRenderer* renderer = rendererOf(name);
    // Rounded up to whole pixels: 15 points at ratio 1.5 is 22.5, so the image gets 23.
    const int edge = static_cast<int>(std::ceil(size * ratio));
    if (renderer == nullptr || edge <= 0) return {};
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved into the pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, edge, edge));
        // The drawing gives the shape; the tint (a colour, or a gradient set in points) its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.scale(ratio, ratio);
        painter.fillRect(QRectF(0, 0, size, size), tint);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Set so that 24 pixels at ratio 2 are drawn 12 points wide.
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void ZRSymbol::paint(QPainter& painter, const QRectF& rect, const QString& name, const QBrush& tint) {
    const double size = std::min(rect.width(), rect.height());
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(name, size, tint, ratio);
    if (image.isNull()) return;
    painter.drawPixmap(QPointF(rect.center().x() - size / 2, rect.center().y() - size / 2), image);
}

}  // namespace zr::ui::design
