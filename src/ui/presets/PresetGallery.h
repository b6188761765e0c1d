#pragma once
// The panel that shows every preset at once (Auto, the user's own, the built-in ones) and picks
// one: in the apply mode for the selected photograph, in the new-photos mode for every photograph
// opened from now on. A search field when there are many presets, the arrow keys and Return, a
// menu per preset and the import of preset files. It owns no data: everything is derived from the
// workspace each time it changes, and every change goes through the workspace's operations.
//
// The presenter shows it in a popover, gives it `close` and carries out the actions that lead
// to a sheet, a panel or a question after the popover has gone (`defer`).
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "ui/presets/GalleryKey.h"
#include "ui/presets/PresetGalleryContent.h"
#include "ui/presets/PresetGalleryMode.h"

class QMenu;

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::presets {

class GalleryKeyMonitor;
class PresetGalleryFooter;
class PresetGalleryHeader;
class PresetGalleryList;
class PresetSearchField;

class PresetGallery : public QWidget {
    Q_OBJECT
public:
    // Runs an action once the gallery has closed (the presenter's side); none: at once.
    using Defer = std::function<void(std::function<void()>)>;

    static constexpr int panelWidth = 324;

    PresetGallery(workspace::WorkspaceModel& model, PresetGalleryMode mode, Defer defer, QWidget* parent = nullptr);
    ~PresetGallery() override;

    PresetGalleryMode mode() const { return mode_; }
    const PresetGalleryContent& content() const { return content_; }
    const std::optional<std::string>& highlighted() const { return highlighted_; }
    const QString& query() const { return query_; }

    // The key monitor's handler: whether the key was used.
    bool handleKey(GalleryKey key);
    // Chooses an item as a click or Return does: nothing when it is disabled.
    void choose(const std::string& id);
    // The actions of an item's menu, as its "…" button and its context menu show them.
    void fillMenu(QMenu& menu, const PresetGalleryItem& item);

    PresetSearchField* searchField() const { return search_; }
    PresetGalleryList* list() const { return list_; }
    PresetGalleryHeader* header() const { return header_; }
    PresetGalleryFooter* footer() const { return footer_; }
    GalleryKeyMonitor* keyMonitor() const { return monitor_; }

signals:
    // A choice was made: the gallery asks to be closed (which may end it).
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab goes through the panel in the order shown, top to bottom, round to the start: rows are
    // made as the list scrolls, after the rest, so the order they were made in is no guide.
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    void setQuery(const QString& query);
    void setHighlighted(std::optional<std::string> id, bool scroll);
    void showList();
    // Hands the keyboard focus to the highlighted row when the list or the panel holds it; with
    // the search field typing, the row is told to screen readers as the current one instead.
    void followHighlight();
    bool focusHighlightedRow();
    // Closes the gallery, then runs the action on the presenter's side.
    void deferred(std::function<void(workspace::WorkspaceModel&)> action);

    workspace::WorkspaceModel& model_;
    PresetGalleryMode mode_;
    Defer defer_;
    PresetGalleryContent content_;
    QString query_;
    std::optional<std::string> highlighted_;
    PresetGalleryHeader* header_;
    PresetSearchField* search_;
    PresetGalleryList* list_;
    PresetGalleryFooter* footer_;
    GalleryKeyMonitor* monitor_;
};

}  // namespace zr::ui::presets
