/*
 * Gives the inspector's self-painted widgets their accessible roles, chosen by class name through
 * one factory registered with Qt.
 */
#include "ui/toolcolumn/detail/ToolColumnAccessible.h"

#include <QWidget>

#include "ui/design/Accessibility.h"
#include "ui/design/PaintedPartAccessible.h"

namespace zr::ui::toolcolumn::detail {
namespace {

// The names are compared as text with the full class name including namespaces, so renaming or
// moving a widget class needs the same change here, and the compiler will not point it out. A null
// result means this factory has no answer, which lets Qt go on looking.
QAccessibleInterface* inspectorInterface(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("zr::ui::toolcolumn::ToolCardChrome") ||
        className == QLatin1String("zr::ui::toolcolumn::detail::LookCard")) {
        return new design::PaintedPartAccessible(widget, QAccessible::Grouping, false);
    }
    if (className == QLatin1String("zr::ui::toolcolumn::detail::CardTitleButton")) {
        return new design::PaintedPartAccessible(widget, QAccessible::CheckBox, false);
    }
    if (className == QLatin1String("zr::ui::toolcolumn::detail::DisclosureButton") ||
        className == QLatin1String("zr::ui::toolcolumn::ToolColumnGroupHeader") ||
        className == QLatin1String("zr::ui::toolcolumn::detail::LookHeader")) {
        return new design::PaintedPartAccessible(widget, QAccessible::Button, false);
    }
    if (className == QLatin1String("zr::ui::toolcolumn::detail::LookRow")) {
        return new design::PaintedPartAccessible(widget, QAccessible::RadioButton, true);
    }
    return nullptr;
}

}  // namespace

// Widgets call this from their constructors, so the factory is in place before a screen reader can
// ask about them; repeated calls are expected.
void installInspectorAccessibility() { design::installAccessibleFactoryOnce(&inspectorInterface); }

}  // namespace zr::ui::toolcolumn::detail
