#pragma once
// The gallery's scrolling list: section headers, the rows of the user's presets or the empty
// card, the rows of Auto and the built-in presets, and the no-match text. Rows are made only for
// what is shown and reused as the list scrolls, so a list of hundreds of presets costs a screenful
// of widgets.
#include <QAbstractScrollArea>

#include <optional>
#include <string>
#include <vector>

#include "ui/presets/PresetGalleryRow.h"

class QLabel;

namespace zr::ui::presets {

class PresetEmptyCard;
class PresetSectionHeader;

class PresetGalleryList : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Content {
        bool showsUserHeader = true;
        int userPresetCount = 0;
        bool showsEmptyCard = false;
        bool canSave = false;
        std::vector<PresetGalleryRow::State> userRows;
        bool showsBuiltInHeader = true;
        std::vector<PresetGalleryRow::State> builtInRows;
        std::optional<QString> noMatchQuery;  // the query as typed, when nothing matches
    };

    explicit PresetGalleryList(QWidget* parent = nullptr);

    void setContent(Content content);
    void setMenuBuilder(PresetGalleryRow::MenuBuilder builder);
    // Scrolls the row into view by the smallest movement (eased over 0.12 s); nothing for an id
    // not listed.
    void scrollToRow(const std::string& id);

    // The row widget showing the id, when it is in view.
    PresetGalleryRow* rowWidget(const std::string& id) const;
    // The rows made so far, shown or kept for reuse.
    int madeRowCount() const { return int(pool_.size()); }
    PresetSectionHeader* userHeader() const { return userHeader_; }
    PresetSectionHeader* builtInHeader() const { return builtInHeader_; }
    PresetEmptyCard* emptyCard() const { return emptyCard_; }
    QLabel* noMatchLabel() const { return noMatch_; }
    // What the list holds, in order, as screen readers count it: each entry's widget while it is
    // shown (a row has one only while in view), and for a row the state it shows.
    struct Listed {
        QWidget* widget = nullptr;
        const PresetGalleryRow::State* row = nullptr;
    };
    std::vector<Listed> listed() const;
    // Where an entry lies in the content, in points from its top; none when not listed.
    std::optional<QRect> rowGeometry(const std::string& id) const;

signals:
    void chosen(const std::string& id);
    void starClicked(const std::string& id);
    void hoverChanged(const std::string& id, bool hovering);
    // The empty card's save button was clicked.
    void saveRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Entry {
        enum class Kind { userHeader, builtInHeader, emptyCard, row, noMatch } kind;
        const PresetGalleryRow::State* row = nullptr;
        int top = 0;
        int height = 0;
    };
    void rebuildEntries();
    // The one widget of an entry that is no row.
    QWidget* fixedWidget(Entry::Kind kind) const;
    void placeVisible();

    Content content_;
    std::vector<Entry> entries_;
    int contentHeight_ = 0;
    PresetGalleryRow::MenuBuilder builder_;
    std::vector<PresetGalleryRow*> pool_;
    PresetSectionHeader* userHeader_ = nullptr;
    PresetSectionHeader* builtInHeader_ = nullptr;
    PresetEmptyCard* emptyCard_ = nullptr;
    QLabel* noMatch_ = nullptr;
};

}  // namespace zr::ui::presets
