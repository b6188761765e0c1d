/*
 * Lays the gallery out as a column of numbered positions and gives row widgets only to the rows
 * that cross the viewport. New content or a new size goes through rebuildEntries, which computes
 * each entry's top and height in content coordinates and sets the scroll range; placeVisible then
 * maps the entries to the viewport at the current scroll value. Scrolling runs placeVisible alone.
 * Row entries point into the stored content, so they must be rebuilt whenever that content is
 * replaced.
 */
#include "ui/presets/PresetGalleryList.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

#include "ui/design/Motion.h"

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/presets/PresetEmptyCard.h"
#include "ui/presets/PresetSectionHeader.h"
#include "ui/presets/detail/PresetGalleryListAccessible.h"

namespace zr::ui::presets {
namespace {

constexpr int inset = 6;
constexpr int spacing = 2;
constexpr int noMatchMargin = 22;
constexpr double scrollSeconds = 0.12;

}  // namespace

PresetGalleryList::PresetGalleryList(QWidget* parent) : QAbstractScrollArea(parent) {
    // The rows' own parent is what a screen reader counts them in: a list of every preset listed.
    setViewport(new detail::GalleryViewport(*this));
    // These children are made after setViewport because viewport() must already be the new one;
    // the viewport it replaces is deleted along with its children.
    userHeader_ = new PresetSectionHeader(tr("Мои пресеты"), std::nullopt, viewport());
    builtInHeader_ = new PresetSectionHeader(tr("Встроенные"), std::nullopt, viewport());
    emptyCard_ = new PresetEmptyCard(false, viewport());
    noMatch_ = new QLabel(viewport());
    setFrameShape(QFrame::NoFrame);
    connect(emptyCard_, &PresetEmptyCard::saveRequested, this, &PresetGalleryList::saveRequested);
    // The highlighted row is the list's Tab stop, not the scrolling frame.
    setFocusPolicy(Qt::NoFocus);
    // Entries are laid out to the viewport's width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setAccessibleName(tr("Пресеты"));
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    noMatch_->setAlignment(Qt::AlignCenter);
    noMatch_->setWordWrap(true);
    // The text quotes the typed query; with automatic format detection a query such as <b> could
    // be read as markup.
    noMatch_->setTextFormat(Qt::PlainText);
    noMatch_->setFont(design::ZRFont::caption());
    QPalette palette = noMatch_->palette();
    palette.setColor(QPalette::WindowText, design::ZRPalette::textTertiary());
    noMatch_->setPalette(palette);
    // All four start hidden; placeVisible shows one only when its entry is in view.
    for (QWidget* fixed : {static_cast<QWidget*>(userHeader_), static_cast<QWidget*>(builtInHeader_),
                           static_cast<QWidget*>(emptyCard_), static_cast<QWidget*>(noMatch_)})
        fixed->hide();
}

void PresetGalleryList::setMenuBuilder(PresetGalleryRow::MenuBuilder builder) {
    builder_ = std::move(builder);
    // Rows already made get the builder here; rows made later get it from placeVisible.
    for (PresetGalleryRow* row : pool_) row->setMenuBuilder(builder_);
}

// The headers, the card and the label are updated before rebuildEntries because it asks them for
// their heights. The entries left from the previous content must not be read until that call has
// replaced them.
void PresetGalleryList::setContent(Content content) {
    content_ = std::move(content);
    userHeader_->setCount(content_.userPresetCount);
    emptyCard_->setCanSave(content_.canSave);
    if (content_.noMatchQuery) noMatch_->setText(tr("Ничего не найдено по запросу «%1»").arg(*content_.noMatchQuery));
    rebuildEntries();
}

// Walks the content from top to bottom with y as the next free position. Two rows alone get tops 6
// and 6 + 48 + 2 = 56, and a content height of 104 + 6 = 110.
void PresetGalleryList::rebuildEntries() {
    entries_.clear();
    const int width = std::max(0, viewport()->width() - 2 * inset);
    int y = inset;
    const auto add = [&](Entry::Kind kind, int height, const PresetGalleryRow::State* row = nullptr) {
        // The gap is added before an entry, never after one, so the last entry is followed by the
        // bottom inset only.
        if (!entries_.empty()) y += spacing;
        entries_.push_back({kind, row, y, height});
        y += height;
    };
    if (content_.showsUserHeader) add(Entry::Kind::userHeader, userHeader_->sizeHint().height());
    if (content_.showsEmptyCard) {
        const int height =
            emptyCard_->hasHeightForWidth() ? emptyCard_->heightForWidth(width) : emptyCard_->sizeHint().height();
        add(Entry::Kind::emptyCard, height);
    }
    // The loop takes the row by reference because its address is kept in the entry; the address of
    // a copy would dangle.
    for (const auto& row : content_.userRows) add(Entry::Kind::row, PresetGalleryRow::rowHeight, &row);
    if (content_.showsBuiltInHeader) add(Entry::Kind::builtInHeader, builtInHeader_->sizeHint().height());
    for (const auto& row : content_.builtInRows) add(Entry::Kind::row, PresetGalleryRow::rowHeight, &row);
    if (content_.noMatchQuery) add(Entry::Kind::noMatch, noMatch_->heightForWidth(width) + 2 * noMatchMargin);
    contentHeight_ = y + inset;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content shorter than the viewport gives the range 0 to 0. Narrowing the range can also pull
    // the current value back, so placeVisible reads the value only after this.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    // Called directly because an unchanged scroll value triggers no scrollContentsBy, though the
    // entries are new.
    placeVisible();
}

// Hands pooled rows to the visible row entries in order, so after a scroll the same widget may
// stand for another preset. At offset 100 the row spanning 6 to 54 is skipped, while the one
// spanning 56 to 104 is placed at y = -44 and clipped by the viewport.
void PresetGalleryList::placeVisible() {
    const int offset = verticalScrollBar()->value();
    const int width = std::max(0, viewport()->width() - 2 * inset);
    const int visibleTop = offset;
    const int visibleBottom = offset + viewport()->height();
    bool userHeader = false;
    bool builtInHeader = false;
    bool emptyCard = false;
    bool noMatch = false;
    std::size_t used = 0;
    for (const Entry& entry : entries_) {
        // An entry that only touches an edge of the viewport shows no pixel and counts as out of
        // view.
        if (entry.top + entry.height <= visibleTop || entry.top >= visibleBottom) continue;
        const QRect place(inset, entry.top - offset, width, entry.height);
        QWidget* widget = nullptr;
        switch (entry.kind) {
            case Entry::Kind::userHeader:
                widget = userHeader_;
                userHeader = true;
                break;
            case Entry::Kind::builtInHeader:
                widget = builtInHeader_;
                builtInHeader = true;
                break;
            case Entry::Kind::emptyCard:
                widget = emptyCard_;
                emptyCard = true;
                break;
            case Entry::Kind::noMatch:
                widget = noMatch_;
                noMatch = true;
                break;
            case Entry::Kind::row: {
                // The pool grows only when more rows are in view at once than ever before; each
                // row is connected once, here, and keeps its connections through reuse.
                if (used == pool_.size()) {
                    auto* row = new PresetGalleryRow(viewport());
                    row->setMenuBuilder(builder_);
                    connect(row, &PresetGalleryRow::chosen, this, &PresetGalleryList::chosen);
                    connect(row, &PresetGalleryRow::starClicked, this, &PresetGalleryList::starClicked);
                    connect(row, &PresetGalleryRow::hoverChanged, this, &PresetGalleryList::hoverChanged);
                    pool_.push_back(row);
                }
                PresetGalleryRow* row = pool_[used++];
                row->setState(*entry.row);
                widget = row;
                break;
            }
        }
        widget->setGeometry(place);
        widget->show();
    }
    // Spare rows are hidden, not deleted, and keep their last state, so a hidden row may still
    // carry the id of a listed preset.
    for (std::size_t i = used; i < pool_.size(); ++i) pool_[i]->hide();
    userHeader_->setVisible(userHeader);
    builtInHeader_->setVisible(builtInHeader);
    emptyCard_->setVisible(emptyCard);
    noMatch_->setVisible(noMatch);
}

// The rectangle is in content coordinates; subtract the scroll value to get a place in the
// viewport. If an id occurred twice, the first entry would win.
std::optional<QRect> PresetGalleryList::rowGeometry(const std::string& id) const {
    for (const Entry& entry : entries_)
        if (entry.kind == Entry::Kind::row && entry.row->item.id == id)
            return QRect(inset, entry.top, std::max(0, viewport()->width() - 2 * inset), entry.height);
    return std::nullopt;
}

// A row already fully in view moves nothing. With a viewport 200 high at value 0, a row from 206
// to 254 sets the value to 254 - 200 = 54.
void PresetGalleryList::scrollToRow(const std::string& id) {
    const auto place = rowGeometry(id);
    if (!place) return;
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int bottom = top + viewport()->height();
    if (place->top() < top)
        bar->setValue(place->top());
    else if (place->bottom() + 1 > bottom)
        bar->setValue(place->bottom() + 1 - viewport()->height());
}

QWidget* PresetGalleryList::fixedWidget(Entry::Kind kind) const {
    switch (kind) {
        case Entry::Kind::userHeader:
            return userHeader_;
        case Entry::Kind::builtInHeader:
            return builtInHeader_;
        case Entry::Kind::emptyCard:
            return emptyCard_;
        case Entry::Kind::noMatch:
            return noMatch_;
        case Entry::Kind::row:
            break;
    }
    return nullptr;
}

// A row out of view still gets its element, with a null widget and its state, so positions and the
// count cover the whole list. The state pointers lead into the stored content and last only until
// the next setContent.
std::vector<PresetGalleryList::Listed> PresetGalleryList::listed() const {
    std::vector<Listed> listed;
    for (const Entry& entry : entries_) {
        if (entry.kind == Entry::Kind::row)
            listed.push_back({rowWidget(entry.row->item.id), entry.row});
        else
            listed.push_back({fixedWidget(entry.kind), nullptr});
    }
    return listed;
}

PresetGalleryRow* PresetGalleryList::rowWidget(const std::string& id) const {
    // The visibility test rejects spare rows with a stale id. Asking relative to the viewport
    // keeps the answer right while the list itself is not on screen.
    for (PresetGalleryRow* row : pool_)
        if (row->isVisibleTo(viewport()) && row->state().item.id == id) return row;
    return nullptr;
}

void PresetGalleryList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width can rewrap the empty card and the no-match text, which changes their heights and
    // every top below them, so placing alone would not do.
    rebuildEntries();
}

// The deltas are not needed: positions are computed afresh from the scroll bar's value.
void PresetGalleryList::scrollContentsBy(int, int) { placeVisible(); }

}  // namespace zr::ui::presets
