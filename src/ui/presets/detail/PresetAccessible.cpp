/*
 * Gives two widget classes a button's accessibility interface, picked by full class name, so
 * renaming a class or its namespace means changing the string here too.
 */
#include "ui/presets/detail/PresetAccessible.h"

#include <QWidget>

#include "ui/design/Accessibility.h"
#include "ui/design/PaintedPartAccessible.h"

namespace zr::ui::presets::detail {
namespace {

QAccessibleInterface* presetInterface(const QString& className, QObject* object) {
    // The cast to QWidget below relies on this check.
    if (!object->isWidgetType()) return nullptr;
    if (className == QLatin1String("zr::ui::presets::PresetPickerCard") ||
        className == QLatin1String("zr::ui::presets::NewPhotoChip"))
        return new design::PaintedPartAccessible(static_cast<QWidget*>(object), QAccessible::Button, false);
    return nullptr;
}

}  // namespace

void installPresetAccessibility() { design::installAccessibleFactoryOnce(&presetInterface); }

}  // namespace zr::ui::presets::detail
