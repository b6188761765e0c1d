/*
 * Formats numbers and sends the reset message for the cards.
 */
#include "ui/toolcolumn/CardText.h"

#include <QCoreApplication>

#include <cmath>

#include "ui/design/ZRAnnouncer.h"

namespace zr::ui::toolcolumn {

// The sign is dropped before rounding, so opposite values read alike: 0.125 and −0.125 both become
// 12.5 and give "13".
QString percentNumberText(double fraction) {
    // std::round rounds halves away from zero.
    return QString::number(static_cast<long long>(std::round(std::abs(fraction) * 100)));
}

void announceReset(const QString& title) {
    design::ZRAnnouncer::shared().announce(
        QCoreApplication::translate("zr::ui::toolcolumn::CardText", "«%1»: настройки по умолчанию · Ctrl+Z — вернуть")
            .arg(title));
}

}  // namespace zr::ui::toolcolumn
