#pragma once
// What screen readers learn of the gallery's list: every preset it holds, in order, as a list
// item, the rows scrolled out of view (no widget exists for them) as items of their own, so a
// list of eight presets is heard as eight items, not as the rows that fit.
#include <QWidget>

namespace zr::ui::presets {
class PresetGalleryList;
}

namespace zr::ui::presets::detail {

// The list's viewport, the parent of its rows: what screen readers count them in.
class GalleryViewport final : public QWidget {
public:
    explicit GalleryViewport(PresetGalleryList& list);
    PresetGalleryList& list() const { return list_; }

private:
    PresetGalleryList& list_;
};

}  // namespace zr::ui::presets::detail
