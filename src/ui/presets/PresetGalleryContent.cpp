/*
 * Turns a snapshot of the workspace into the values the gallery draws. sourceOf() gathers the
 * snapshot, the constructor builds one entry per preset plus Auto and works out the marks, and
 * filter() derives the visible lists and the keyboard order from the entries. A new query repeats
 * only that last step, so the entries stay complete and clearing the query brings everything back.
 * Lookups, navigation and the height all work on the filtered lists.
 */
#include "ui/presets/PresetGalleryContent.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

#include "ui/presets/PresetDescription.h"
#include "ui/presets/PresetSearch.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::presets {
namespace {

// Limits the shortcuts to the single digits, Alt+1 to Alt+9.
constexpr int shortcutCount = 9;

// The number is the preset's zero-based place among the user's presets followed by the built-in
// ones, independent of the query. Number 0 gets Alt+1, 8 gets Alt+9, and 9 gets none.
PresetGalleryItem itemOf(const settings::DavurodPreset& preset, int number, PresetGalleryMode mode) {
    PresetGalleryItem item;
    item.id = preset.id;
    item.name = presetDisplayName(preset);
    item.kind = preset.isBuiltIn ? PresetGalleryItem::Kind::builtIn : PresetGalleryItem::Kind::user;
    item.detail = presetDetail(preset);
    item.symbol = presetSymbol(preset);
    item.monogram = presetMonogram(preset);
    if (mode == PresetGalleryMode::apply && number < shortcutCount)
        item.shortcut = QStringLiteral("Alt+%1").arg(number + 1);
    return item;
}

}  // namespace

// The preset state is read only in the apply mode; otherwise it keeps its default, which the
// constructor does not look at in the new-photos mode.
PresetGalleryContent::Source PresetGalleryContent::sourceOf(const workspace::WorkspaceModel& model,
                                                            PresetGalleryMode mode) {
    Source source;
    source.mode = mode;
    source.userPresets = model.userPresets();
    source.builtInPresets = model.builtInPresets();
    source.hasSession = model.session().has_value();
    source.newPhotoPresetID = model.newPhotoPresetID();
    if (mode == PresetGalleryMode::apply) source.presetState = model.presetState();
    return source;
}

PresetGalleryContent::PresetGalleryContent(Source source)
    : mode_(source.mode), userPresetCount_(int(source.userPresets.size())),
      builtInPresetCount_(int(source.builtInPresets.size())), newPhotoPresetID_(std::move(source.newPhotoPresetID)) {
    // The folded texts are prepared once per entry, so a keystroke has only the query to fold.
    const auto entryOf = [](PresetGalleryItem item) {
        Entry entry{std::move(item), {}, {}};
        entry.foldedName = foldedForSearch(entry.item.name);
        entry.foldedDetail = foldedForSearch(entry.item.detail);
        return entry;
    };
    userEntries_.reserve(source.userPresets.size());
    for (std::size_t i = 0; i < source.userPresets.size(); ++i)
        userEntries_.push_back(entryOf(itemOf(source.userPresets[i], int(i), mode_)));

    PresetGalleryItem automatic;
    automatic.id = std::string(settings::automaticPresetID);
    automatic.name = QCoreApplication::translate("zr::ui::presets::PresetGallery", "Авто");
    automatic.kind = PresetGalleryItem::Kind::automatic;
    automatic.symbol = QStringLiteral("wand.and.stars");
    automatic.detail = builtInDescription(settings::automaticPresetID).value_or(QString());
    if (mode_ == PresetGalleryMode::apply) {
        automatic.shortcut = QStringLiteral("Ctrl+Shift+A");
        // Without a session Auto stays visible but disabled, which keeps it out of the keyboard
        // order. The detail is replaced before entryOf() folds it, so a search matches the text
        // actually shown.
        if (!source.hasSession) {
            automatic.detail =
                QCoreApplication::translate("zr::ui::presets::PresetGallery", "Станет доступно, когда фото откроется");
            automatic.disabled = true;
        }
    }
    builtInEntries_.push_back(entryOf(std::move(automatic)));
    // Built-in presets continue the user's numbering and Auto takes no number: with three user
    // presets the first built-in one has number 3 and so Alt+4.
    for (std::size_t j = 0; j < source.builtInPresets.size(); ++j)
        builtInEntries_.push_back(entryOf(itemOf(source.builtInPresets[j], int(j) + userPresetCount_, mode_)));

    if (mode_ == PresetGalleryMode::newPhotos) {
        checkedID_ = newPhotoPresetID_;
    } else {
        const auto& state = source.presetState;
        // At most one of the two marks is set: the preset's id goes to modifiedID_ when its
        // settings were changed since, otherwise to checkedID_. Custom settings, or a state
        // without its preset, leave both empty.
        std::optional<std::string> named;
        switch (state.kind) {
            case workspace::PresetState::Kind::automatic:
                named = std::string(settings::automaticPresetID);
                break;
            case workspace::PresetState::Kind::builtIn:
            case workspace::PresetState::Kind::user:
                if (state.preset) named = state.preset->id;
                break;
            case workspace::PresetState::Kind::custom:
                break;
        }
        (state.modified ? modifiedID_ : checkedID_) = named;
    }
    filter();
}

void PresetGalleryContent::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    filter();
}

// A query of blanks alone lets everything through. Otherwise the folded query has to occur as a
// substring of the folded name or detail.
void PresetGalleryContent::filter() {
    const QString trimmed = trimmedHorizontally(query_);
    const std::string folded = trimmed.isEmpty() ? std::string() : foldedForSearch(trimmed);
    const auto passes = [&](const Entry& entry) {
        return trimmed.isEmpty() || entry.foldedName.find(folded) != std::string::npos ||
               entry.foldedDetail.find(folded) != std::string::npos;
    };
    userItems_.clear();
    builtInItems_.clear();
    for (const Entry& entry : userEntries_)
        if (passes(entry)) userItems_.push_back(entry.item);
    for (const Entry& entry : builtInEntries_)
        if (passes(entry)) builtInItems_.push_back(entry.item);
    // The pointers are collected only after both lists are complete, because a push_back could
    // move the items and leave earlier pointers dangling. Anything that changes the lists later
    // has to rebuild this order too.
    navigable_.clear();
    for (const auto* list : {&userItems_, &builtInItems_})
        for (const PresetGalleryItem& item : *list)
            if (!item.disabled) navigable_.push_back(&item);
}

// Searches only what the query lets through, so a filtered-out preset gives null. The pointer
// holds until the next filtering or replacement of the content.
const PresetGalleryItem* PresetGalleryContent::item(const std::string& id) const {
    for (const auto* list : {&userItems_, &builtInItems_})
        for (const PresetGalleryItem& item : *list)
            if (item.id == id) return &item;
    return nullptr;
}

bool PresetGalleryContent::isNavigable(const std::string& id) const {
    return std::any_of(navigable_.begin(), navigable_.end(), [&](const auto* item) { return item->id == id; });
}

// Auto counts as an item. Two user presets, Auto and five built-in ones need 8 * 50 + 76 = 476,
// cut to 440 in the apply mode or 360 in the other. When user presets exist but nothing matches,
// 60 + 76 = 136 is raised to the minimum of 150.
double PresetGalleryContent::listHeight() const {
    const double items = double(userItems_.size() + builtInItems_.size());
    const double empty = userPresetCount_ == 0 ? emptyCardAllowance : 0;
    const double none = noMatch() ? noMatchAllowance : 0;
    const double most = mode_ == PresetGalleryMode::apply ? 440 : 360;
    return std::min(most, std::max(minimumListHeight, rowPitch * items + empty + none + chromeAllowance));
}

std::optional<std::string> PresetGalleryContent::firstNavigable() const {
    if (navigable_.empty()) return std::nullopt;
    return navigable_.front()->id;
}

// A preset marked as modified is not the checked one, so the highlight then starts at the first
// item.
std::optional<std::string> PresetGalleryContent::initialHighlight() const {
    if (checkedID_ && isNavigable(*checkedID_)) return checkedID_;
    return firstNavigable();
}

std::optional<std::string> PresetGalleryContent::moved(GalleryKey key,
                                                       const std::optional<std::string>& highlighted) const {
    if (navigable_.empty() || key == GalleryKey::choose) return highlighted;
    // Signed, so that stepping up from 0 gives -1 and is clamped to 0 instead of wrapping to a
    // huge index.
    const auto last = std::ptrdiff_t(navigable_.size()) - 1;
    std::optional<std::ptrdiff_t> position;
    // A highlight that is filtered out or disabled has no position and is treated like none. With
    // five navigable items, down from 4 stays at 4, and up without a position goes to 4.
    if (highlighted) {
        const auto found = std::find_if(navigable_.begin(), navigable_.end(),
                                        [&](const auto* item) { return item->id == *highlighted; });
        if (found != navigable_.end()) position = found - navigable_.begin();
    }
    std::ptrdiff_t next = 0;
    if (key == GalleryKey::up)
        next = position ? std::max<std::ptrdiff_t>(*position - 1, 0) : last;
    else
        next = position ? std::min(*position + 1, last) : 0;
    return navigable_[std::size_t(next)]->id;
}

}  // namespace zr::ui::presets
