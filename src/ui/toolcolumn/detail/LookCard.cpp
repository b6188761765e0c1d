/*
 * Paints the card behind the look group and filters what may be dropped on it. The three drag
 * handlers ask the same question through holdsCube(), so a drag accepted on entry is judged alike
 * while it moves and when it lands. A taken drop leaves as the cubesDropped() signal; loading is
 * the receiver's work.
 */
#include "ui/toolcolumn/detail/LookCard.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainterPath>

#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "ui/toolcolumn/detail/ToolColumnAccessible.h"

namespace zr::ui::toolcolumn::detail {

using design::ZRPalette;

LookCard::LookCard(QWidget* parent) : QWidget(parent) {
    installInspectorAccessibility();
    setAcceptDrops(true);
    setAccessibleName(tr("Лук"));
}

void LookCard::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
}

// One match is enough for the whole list. Only the part after the last dot counts, in either case:
// "film.v2.CUBE" matches, "cube.zip" does not. Addresses that are not local files are passed over,
// and an empty list gives false.
bool LookCard::holdsCube(const QList<QUrl>& urls) {
    for (const auto& url : urls) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String("cube")) return true;
    }
    return false;
}

void LookCard::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && holdsCube(event->mimeData()->urls())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void LookCard::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls() && holdsCube(event->mimeData()->urls())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void LookCard::dropEvent(QDropEvent* event) {
    if (event->mimeData()->hasUrls() && holdsCube(event->mimeData()->urls())) {
        event->acceptProposedAction();
        // The whole list is sent, including files of other types dropped along with the .cube
        // file, so the receiver has to pick out what it can use.
        emit cubesDropped(event->mimeData()->urls());
    } else {
        event->ignore();
    }
}

void LookCard::paintEvent(QPaintEvent*) {
    // geometry() is measured in the tile's parent, so it fits this card's painting only if the
    // tile is a direct child. Without a tile the rectangle is empty and the icon is left out
    // below.
    const QRectF tile = tile_ != nullptr ? QRectF(tile_->geometry()) : QRectF();
    design::PaintKey key;
    key << double(active_) << tile.x() << tile.y();
    QPainter target(this);
    look_.draw(target, *this, std::move(key), [&](QPainter& p) {
        const QRectF shape = QRectF(rect()).marginsRemoved(QMarginsF(ToolCardChrome::shadowRoom()));
        design::CardBody body;
        body.shadow = ZRPalette::cardShadow();
        body.fill = design::withOpacity(ZRPalette::card(), active_ ? 1 : 0.6);
        design::paintCardBody(p, shape, body);
        if (!tile.isEmpty()) {
            QPainterPath tileShape;
            tileShape.addRoundedRect(tile, design::Radius::pt7, design::Radius::pt7);
            p.fillPath(tileShape, ZRPalette::raised());
            // Half of 14 is taken off the centre on both axes: a tile centred at 20, 20 gets its
            // symbol from 13 to 27.
            const QRectF glyph(tile.center().x() - 7, tile.center().y() - 7, 14, 14);
            design::ZRSymbol::paint(p, glyph, QStringLiteral("camera.filters"),
                                    active_ ? ZRPalette::accent() : ZRPalette::textSecondary());
        }
    });
}

}  // namespace zr::ui::toolcolumn::detail
