/*
 * Presents the listed presets as children of the viewport's list interface, whether or not a row
 * widget exists for them. child() hands out the widget's own interface where there is one, and
 * otherwise an item made on first request and kept under the preset's id. Such an item stores no
 * state: it looks its preset up in the list on each query and turns invalid when the id is no
 * longer listed. The list interface registers these items with Qt and deletes them when it is
 * destroyed itself.
 */
#include "ui/presets/detail/PresetGalleryListAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "ui/design/Accessibility.h"
#include "ui/design/WidgetItemAccessible.h"
#include "ui/presets/PresetGalleryList.h"
#include "ui/presets/PresetGalleryRow.h"

namespace zr::ui::presets::detail {
namespace {

// The state of the row listed for `id`, whether or not it has a widget now.
const PresetGalleryRow::State* listedRow(const GalleryViewport* viewport, const std::string& id) {
    // The viewport can be gone while a reader still holds an item; the item's QPointer then yields
    // null.
    if (viewport == nullptr) return nullptr;
    for (const PresetGalleryList::Listed& listed : viewport->list().listed())
        if (listed.row != nullptr && listed.row->item.id == id) return listed.row;
    return nullptr;
}

// A row scrolled out of view: named and described as its row would be.
class OffscreenRowAccessible final : public design::WidgetItemAccessible {
public:
    // Holds the id instead of a pointer to the row's state, so the item can find its preset again
    // after the list's contents change.
    OffscreenRowAccessible(GalleryViewport* viewport, std::string id)
        : WidgetItemAccessible(viewport), viewport_(viewport), id_(std::move(id)) {}

    bool isValid() const override { return row() != nullptr; }
    QString text(QAccessible::Text kind) const override {
        const PresetGalleryRow::State* state = row();
        if (state == nullptr) return {};
        if (kind == QAccessible::Name) return state->item.name;
        if (kind == QAccessible::Description) return state->item.detail;
        return {};
    }
    // Without a widget there is no place on screen to report.
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const PresetGalleryRow::State* listed = row();
        state.offscreen = true;
        // The preset left the list or the viewport is gone: the item is reported invisible and
        // offscreen, with nothing else claimed about it.
        if (listed == nullptr) {
            state.invisible = true;
            return state;
        }
        state.selectable = true;
        state.selected = listed->checked;
        state.disabled = listed->item.disabled;
        return state;
    }

private:
    const PresetGalleryRow::State* row() const { return listedRow(viewport_.data(), id_); }

    QPointer<GalleryViewport> viewport_;
    std::string id_;
};

class GalleryListAccessible final : public QAccessibleWidget {
public:
    explicit GalleryListAccessible(GalleryViewport* viewport) : QAccessibleWidget(viewport, QAccessible::List) {}
    // Registered interfaces stay in Qt's cache until they are deleted by id, so the items would
    // otherwise outlive their list.
    ~GalleryListAccessible() override {
        for (const auto& [id, interface] : offscreen_) QAccessible::deleteAccessibleInterface(interface);
    }

    int childCount() const override { return int(list().listed().size()); }
    // Indexes follow the order of listed(). With eight entries 0 to 7 are valid, and −1 or 8 gives
    // null.
    QAccessibleInterface* child(int index) const override {
        const auto listed = list().listed();
        if (index < 0 || index >= int(listed.size())) return nullptr;
        const PresetGalleryList::Listed& entry = listed[std::size_t(index)];
        if (entry.widget != nullptr) return QAccessible::queryAccessibleInterface(entry.widget);
        return offscreen(entry.row->item.id);
    }
    // Compares a shown row by its widget and one without a widget by the identity of its item.
    // offscreenIfMade() is used so that a search creates no items: one not yet made cannot be the
    // child asked about.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        const auto listed = list().listed();
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const PresetGalleryList::Listed& entry = listed[i];
            if (entry.widget != nullptr ? child->object() == entry.widget
                                        : child == offscreenIfMade(entry.row->item.id))
                return int(i);
        }
        return -1;
    }

private:
    const PresetGalleryList& list() const { return static_cast<GalleryViewport*>(widget())->list(); }

    // One item per id: later requests return the interface registered first, so a row that scrolls
    // into view and out again is the same item to a reader as before.
    QAccessibleInterface* offscreen(const std::string& id) const {
        auto found = offscreen_.find(id);
        if (found == offscreen_.end()) {
            auto* row = new OffscreenRowAccessible(static_cast<GalleryViewport*>(widget()), id);
            found = offscreen_.emplace(id, QAccessible::registerAccessibleInterface(row)).first;
        }
        return QAccessible::accessibleInterface(found->second);
    }
    QAccessibleInterface* offscreenIfMade(const std::string& id) const {
        const auto found = offscreen_.find(id);
        return found != offscreen_.end() ? QAccessible::accessibleInterface(found->second) : nullptr;
    }

    // Kept as long as the list's: a reader may hold on to an item it was told of.
    mutable std::map<std::string, QAccessible::Id> offscreen_;
};

QAccessibleInterface* listFactory(const QString& className, QObject* object) {
    // The viewport has no meta-object of its own: Qt asks by its base class's name.
    if (className != QLatin1String("QWidget")) return nullptr;
    // Other widgets can arrive under this name too; for them the dynamic_cast gives null, and Qt
    // goes on to its other factories.
    auto* viewport = dynamic_cast<GalleryViewport*>(object);
    return viewport != nullptr ? new GalleryListAccessible(viewport) : nullptr;
}

}  // namespace

// Stores a reference, so the list must outlive its viewport's use of it. The factory is installed
// here, before a reader can ask about this viewport.
GalleryViewport::GalleryViewport(PresetGalleryList& list) : list_(list) {
    design::installAccessibleFactoryOnce(&listFactory);
}

}  // namespace zr::ui::presets::detail
