/*
 * Stores the flag as a dynamic property on one widget and searches the parents at each query, so
 * children added later follow it too.
 */
#include "ui/design/InteractiveKey.h"

#include <QVariant>
#include <QWidget>

namespace zr::ui::design {
namespace {

constexpr const char* property = "zrInteractive";

}  // namespace

void setInteractive(QWidget* widget, bool interactive) {
    widget->setProperty(property, interactive);
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

bool isInteractive(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        const QVariant value = at->property(property);
        // Invalid means never set here, unlike a stored false, which ends the search.
        if (value.isValid()) return value.toBool();
    }
    return true;
}

}  // namespace zr::ui::design
