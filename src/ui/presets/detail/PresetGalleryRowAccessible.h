#pragma once
// What screen readers learn of a gallery row: a list item named by its preset, selected while it
// carries the check mark, whose press action chooses it.
#include <QAccessibleWidget>

namespace zr::ui::presets {
class PresetGalleryRow;
}

namespace zr::ui::presets::detail {

class PresetGalleryRowAccessible : public QAccessibleWidget {
public:
    explicit PresetGalleryRowAccessible(PresetGalleryRow* row);
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;

private:
    PresetGalleryRow* row() const;
};

// Adds the rows' interface to Qt's factories; once per process, before the first row exists.
void installRowAccessibility();

}  // namespace zr::ui::presets::detail
