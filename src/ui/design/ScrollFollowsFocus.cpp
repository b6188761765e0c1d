/*
 * Scrolls on the application's focus signal when the newly focused widget lies inside the area's
 * content; the area is the connection's context object.
 */
#include "ui/design/ScrollFollowsFocus.h"

#include <QApplication>
#include <QScrollArea>

namespace zr::ui::design {

void scrollFollowsFocus(QScrollArea* area, int margin) {
    QObject::connect(qApp, &QApplication::focusChanged, area, [area, margin](QWidget*, QWidget* now) {
        QWidget* content = area->widget();
        if (now && content && content->isAncestorOf(now)) area->ensureWidgetVisible(now, margin, margin);
    });
}

}  // namespace zr::ui::design
