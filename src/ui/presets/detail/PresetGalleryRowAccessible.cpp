/*
 * Answers a screen reader's questions about a gallery row from the row's state() at the moment of
 * asking, so nothing has to be kept in step here. Names, descriptions and flags are read from that
 * state, and the press action is handed to the row's choose(). The factory creates the interface
 * by matching the row's full class name.
 */
#include "ui/presets/detail/PresetGalleryRowAccessible.h"

#include <QApplication>
#include <QLineEdit>

#include "ui/design/Accessibility.h"
#include "ui/presets/PresetGalleryRow.h"

namespace zr::ui::presets::detail {
namespace {

QAccessibleInterface* rowFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("zr::ui::presets::PresetGalleryRow") && object && object->isWidgetType())
        return new PresetGalleryRowAccessible(static_cast<PresetGalleryRow*>(object));
    return nullptr;
}

}  // namespace

PresetGalleryRowAccessible::PresetGalleryRowAccessible(PresetGalleryRow* row)
    : QAccessibleWidget(row, QAccessible::ListItem) {}

PresetGalleryRow* PresetGalleryRowAccessible::row() const { return static_cast<PresetGalleryRow*>(widget()); }

QString PresetGalleryRowAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
        case QAccessible::Name:
            return row()->state().item.name;
        case QAccessible::Description:
            return row()->state().item.detail;
        default:
            return QAccessibleWidget::text(kind);
    }
}

QAccessible::State PresetGalleryRowAccessible::state() const {
    // Starts from the widget's own flags. The focused and disabled flags are only added below,
    // never cleared, so a disabled widget stays disabled even if its preset is not.
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = row()->state().checked;
    // The highlighted row is the list's current item: focused itself, or reported so while the
    // gallery's search field keeps the focus for typing.
    if (row()->state().highlighted) {
        // With nothing focused, or a widget other than a line edit, the cast gives null and the
        // base class's focus flag stands. A line edit in another window does not count either.
        const auto* field = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
        if (field && field->window() == row()->window()) state.focused = true;
    }
    if (row()->state().item.disabled) state.disabled = true;
    return state;
}

QStringList PresetGalleryRowAccessible::actionNames() const { return {pressAction()}; }

void PresetGalleryRowAccessible::doAction(const QString& name) {
    if (name == pressAction()) row()->choose();
}

void installRowAccessibility() { design::installAccessibleFactoryOnce(&rowFactory); }

}  // namespace zr::ui::presets::detail
