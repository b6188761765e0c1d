#pragma once
// What the gallery lists, derived from the workspace each time it is drawn: the items of the
// user's presets, Auto and the built-in presets, the ones the query lets through, the check and
// "modified" marks, the keyboard order and the list's height. Plain values: the view only draws
// them.
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "settings/DavurodPreset.h"
#include "ui/presets/GalleryKey.h"
#include "ui/presets/PresetGalleryItem.h"
#include "ui/presets/PresetGalleryMode.h"
#include "workspace/WorkspaceValues.h"

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::presets {

class PresetGalleryContent {
public:
    // What the content is made of; the workspace gives it all.
    struct Source {
        PresetGalleryMode mode = PresetGalleryMode::apply;
        std::vector<settings::DavurodPreset> userPresets;
        std::vector<settings::DavurodPreset> builtInPresets;
        bool hasSession = false;
        std::string newPhotoPresetID;
        workspace::PresetState presetState;
    };

    // More presets than this in all (user plus built-in) bring the search field.
    static constexpr int searchThreshold = 8;
    static constexpr double rowPitch = 50;
    static constexpr double emptyCardAllowance = 124;
    static constexpr double noMatchAllowance = 60;
    static constexpr double chromeAllowance = 76;
    static constexpr double minimumListHeight = 150;

    PresetGalleryContent() = default;
    explicit PresetGalleryContent(Source source);
    // The keyboard order points into the lists: moving keeps them, copying would not.
    PresetGalleryContent(PresetGalleryContent&&) = default;
    PresetGalleryContent& operator=(PresetGalleryContent&&) = default;
    PresetGalleryContent(const PresetGalleryContent&) = delete;
    PresetGalleryContent& operator=(const PresetGalleryContent&) = delete;
    static Source sourceOf(const workspace::WorkspaceModel& model, PresetGalleryMode mode);

    // Filters both lists; the query as typed.
    void setQuery(const QString& query);
    const QString& query() const { return query_; }

    PresetGalleryMode mode() const { return mode_; }
    const std::vector<PresetGalleryItem>& userItems() const { return userItems_; }
    const std::vector<PresetGalleryItem>& builtInItems() const { return builtInItems_; }
    // The user items, then Auto and the built-in ones, without the disabled: the keyboard's order.
    const std::vector<const PresetGalleryItem*>& navigableItems() const { return navigable_; }
    const PresetGalleryItem* item(const std::string& id) const;
    bool isNavigable(const std::string& id) const;

    int userPresetCount() const { return userPresetCount_; }
    bool showsSearch() const { return userPresetCount_ + builtInPresetCount_ > searchThreshold; }
    bool noMatch() const { return userItems_.empty() && builtInItems_.empty(); }
    double listHeight() const;

    const std::optional<std::string>& checkedID() const { return checkedID_; }
    const std::optional<std::string>& modifiedID() const { return modifiedID_; }
    const std::string& newPhotoPresetID() const { return newPhotoPresetID_; }
    bool showsStar() const { return mode_ == PresetGalleryMode::apply; }

    // Where the highlight starts when the gallery is shown: the checked item when it can be
    // reached, else the first navigable one.
    std::optional<std::string> initialHighlight() const;
    // The first navigable item, where a new query puts the highlight.
    std::optional<std::string> firstNavigable() const;
    // The highlight after an arrow key; none when nothing can be highlighted. Stops at both
    // ends; with nothing highlighted up goes to the last item and down to the first.
    std::optional<std::string> moved(GalleryKey key, const std::optional<std::string>& highlighted) const;

private:
    struct Entry {
        PresetGalleryItem item;
        std::string foldedName;
        std::string foldedDetail;
    };
    void filter();

    PresetGalleryMode mode_ = PresetGalleryMode::apply;
    std::vector<Entry> userEntries_;
    std::vector<Entry> builtInEntries_;
    int userPresetCount_ = 0;
    int builtInPresetCount_ = 0;
    std::optional<std::string> checkedID_;
    std::optional<std::string> modifiedID_;
    std::string newPhotoPresetID_;
    QString query_;
    std::vector<PresetGalleryItem> userItems_;
    std::vector<PresetGalleryItem> builtInItems_;
    std::vector<const PresetGalleryItem*> navigable_;
};

}  // namespace zr::ui::presets
