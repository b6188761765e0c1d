/*
 * Builds the preset panel and ties its widgets to the workspace. A workspace or editor signal
 * leads to refresh(), which derives content_ anew; showList() turns that into row states for the
 * list, and followHighlight() then settles the keyboard focus. Clicks, hovers and keys come back
 * through choose(), setHighlighted() and the menu actions, which call the model and leave the
 * redraw to its signals. The highlight is kept as an id rather than a pointer, so it outlives each
 * rebuild of content_. Emitting closeRequested() or calling the model may destroy the gallery, so
 * code after such a call works from copies or checks a QPointer.
 */
#include "ui/presets/PresetGallery.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "ui/design/Metrics.h"
#include "ui/design/ZRHairline.h"
#include "ui/design/ZRPalette.h"
#include "ui/presets/GalleryKeyMonitor.h"
#include "ui/presets/PresetGalleryFooter.h"
#include "ui/presets/PresetGalleryHeader.h"
#include "ui/presets/PresetGalleryList.h"
#include "ui/presets/PresetSearchField.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::presets {

// The model is held by reference and has to outlive the gallery. The mode decides the header's
// texts and whether the footer explains the star.
PresetGallery::PresetGallery(workspace::WorkspaceModel& model, PresetGalleryMode mode, Defer defer, QWidget* parent)
    : QWidget(parent), model_(model), mode_(mode), defer_(std::move(defer)),
      header_(mode == PresetGalleryMode::apply
                  ? new PresetGalleryHeader(tr("Пресеты"), tr("Щелчок — и все инструменты настроятся сразу"), this)
                  : new PresetGalleryHeader(tr("Пресет для новых фото"),
                                            tr("Каждое новое фото сразу откроется с ним. Уже открытые не изменятся"),
                                            this)),
      search_(new PresetSearchField(this)),
      list_(new PresetGalleryList(this)), footer_(new PresetGalleryFooter(mode == PresetGalleryMode::apply, this)),
      monitor_(new GalleryKeyMonitor(this)) {
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(design::Space::pt14, design::Space::pt14, design::Space::pt14, design::Space::pt10);
    top->setSpacing(design::Space::pt10);
    top->addWidget(header_);
    top->addWidget(search_);
    column->addLayout(top);
    column->addWidget(new design::ZRHairline(design::ZRPalette::darkLine(), this));
    column->addWidget(list_);
    list_->setAccessibleName(header_->title());
    column->addWidget(new design::ZRHairline(design::ZRPalette::darkLine(), this));
    column->addWidget(footer_);
    // The panel is always resized to its layout's size hint, so it shrinks or grows by itself when
    // refresh() hides the search field or showList() changes the list's height.
    column->setSizeConstraint(QLayout::SetFixedSize);

    monitor_->setHandler([this](GalleryKey key) { return handleKey(key); });
    list_->setMenuBuilder([this](QMenu& menu, const PresetGalleryItem& item) { fillMenu(menu, item); });
    // The action receives the model as a parameter instead of capturing the gallery, because it
    // may run after the gallery is gone.
    connect(list_, &PresetGalleryList::saveRequested, this,
            [this] { deferred([](workspace::WorkspaceModel& model) { model.requestSavePreset(false); }); });
    connect(footer_, &PresetGalleryFooter::importRequested, this,
            [this] { deferred([](workspace::WorkspaceModel& model) { model.showImportPresetsPanel(); }); });
    connect(list_, &PresetGalleryList::chosen, this, &PresetGallery::choose);
    connect(list_, &PresetGalleryList::starClicked, this,
            [this](const std::string& id) { model_.setNewPhotoPreset(id); });
    // Hovering moves the highlight but leaving a row does not clear it, so the arrow keys continue
    // from the last row pointed at. The list is not scrolled here, which would shift the rows
    // under the pointer.
    connect(list_, &PresetGalleryList::hoverChanged, this, [this](const std::string& id, bool hovering) {
        if (!hovering || highlighted_ == id) return;
        const PresetGalleryItem* item = content_.item(id);
        if (item && !item->disabled) setHighlighted(id, false);
    });
    connect(search_, &PresetSearchField::textChanged, this, &PresetGallery::setQuery);

    // The marks follow the workspace and the selected photograph's edits.
    using workspace::WorkspaceModel;
    // The braces deduce a single pointer type, so a signal added here needs the same signature as
    // the others; one with different arguments needs its own connect, as the editor's signals
    // below have.
    for (auto signal : {&WorkspaceModel::userPresetsChanged, &WorkspaceModel::newPhotoPresetIDChanged,
                        &WorkspaceModel::presetBaseChanged, &WorkspaceModel::selectedIDChanged,
                        &WorkspaceModel::sessionChanged, &WorkspaceModel::photosChanged})
        connect(&model_, signal, this, &PresetGallery::refresh);
    connect(&model_.editor(), &workspace::EditorState::settingsChanged, this, &PresetGallery::refresh);
    connect(&model_.editor(), &workspace::EditorState::presetIDChanged, this, &PresetGallery::refresh);
    // Fills the list once by hand, since no signal has arrived yet and the panel needs its rows
    // and height before it is shown.
    refresh();
}

PresetGallery::~PresetGallery() = default;

// The new content starts without a query, so query_ is applied again before anything is read from
// it. Pointers taken earlier from content_.item() or navigableItems() are invalid afterwards. The
// highlight is left alone even if its item has vanished; then no row is marked and handleKey()
// refuses to choose it.
void PresetGallery::refresh() {
    content_ = PresetGalleryContent(PresetGalleryContent::sourceOf(model_, mode_));
    content_.setQuery(query_);
    search_->setVisible(content_.showsSearch());
    showList();
    followHighlight();
}

// Sends the list a complete description of what to show, never a difference, so it can be called
// after any change of content_, query_ or highlighted_.
void PresetGallery::showList() {
    PresetGalleryList::Content shown;
    const bool searching = !query_.isEmpty();
    const auto rowState = [&](const PresetGalleryItem& item) {
        PresetGalleryRow::State state;
        state.item = item;
        state.checked = content_.checkedID() == item.id;
        state.modified = content_.modifiedID() == item.id;
        state.starred = content_.newPhotoPresetID() == item.id;
        state.showsStar = content_.showsStar();
        state.highlighted = highlighted_ == item.id;
        return state;
    };
    shown.userPresetCount = content_.userPresetCount();
    // A section's header goes only when a search has emptied the section. With no user presets and
    // no query the header stays, above the empty card.
    shown.showsUserHeader = !(searching && content_.userItems().empty());
    // Counts the presets before filtering: with three user presets and a query that matches none
    // of them the card stays hidden, since the user does have presets.
    shown.showsEmptyCard = content_.userPresetCount() == 0;
    shown.canSave = model_.selectedPhoto().has_value();
    for (const auto& item : content_.userItems()) shown.userRows.push_back(rowState(item));
    shown.showsBuiltInHeader = !(searching && content_.builtInItems().empty());
    for (const auto& item : content_.builtInItems()) shown.builtInRows.push_back(rowState(item));
    if (content_.noMatch()) shown.noMatchQuery = query_;
    list_->setFixedHeight(int(content_.listHeight()));
    list_->setContent(std::move(shown));
}

// The filter has to run before the first match is asked for, and the rows have to be sent before
// the list is scrolled to one. A query without matches leaves nothing highlighted.
void PresetGallery::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    content_.setQuery(query_);
    highlighted_ = content_.firstNavigable();
    showList();
    if (highlighted_) list_->scrollToRow(*highlighted_);
    followHighlight();
}

// Scrolls even when the highlight stays the same: pressing up on the first item after the list was
// scrolled away by hand brings that row back into view.
void PresetGallery::setHighlighted(std::optional<std::string> id, bool scroll) {
    if (id != highlighted_) {
        highlighted_ = std::move(id);
        showList();
    }
    if (scroll && highlighted_) list_->scrollToRow(*highlighted_);
    followHighlight();
}

// Returns false when nothing is highlighted or the list has no widget for that row, which lets the
// caller pick another place for the focus.
bool PresetGallery::focusHighlightedRow() {
    PresetGalleryRow* row = highlighted_ ? list_->rowWidget(*highlighted_) : nullptr;
    if (!row) return false;
    if (!row->hasFocus()) row->setFocus(Qt::OtherFocusReason);
    return true;
}

// Leaves the focus alone when it is in another window or nowhere, so a workspace change in the
// background cannot pull the keyboard into the gallery.
void PresetGallery::followHighlight() {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window()) return;
    if (focus == this || list_->isAncestorOf(focus)) {
        // A button of the highlighted row keeps the focus; any other place in the list gives it up.
        const QWidget* holder = focus;
        while (holder && !qobject_cast<const PresetGalleryRow*>(holder)) holder = holder->parentWidget();
        // The walk ends at the row around the focused widget or at null, so the cast is valid
        // either way. If the focus is on a button in row A and A is highlighted, it stays there;
        // once row B is highlighted, the focus moves to B. The row's own state is consulted, so
        // callers send the new states through showList() first.
        const auto* row = static_cast<const PresetGalleryRow*>(holder);
        if (!row || focus == row || !row->state().highlighted) focusHighlightedRow();
        return;
    }
    PresetGalleryRow* row = highlighted_ ? list_->rowWidget(*highlighted_) : nullptr;
    if (row && focus == search_->field()) {
        // Only the accessibility event names the row; the real focus stays in the search field so
        // typing goes on.
        QAccessibleEvent current(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&current);
    }
}

// A spontaneous event comes from the window system, for example when a minimized window is
// restored. It is not a new presentation, so the query, highlight and focus are kept.
void PresetGallery::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    // Each presentation starts afresh.
    if (!search_->text().isEmpty()) search_->setText(QString());
    // Comes after the query is cleared, because setQuery() puts the highlight on the first item
    // and the checked one is preferred here.
    setHighlighted(content_.initialHighlight(), true);
    // The search field when it shows, else the highlighted row (the panel itself when none is),
    // so the arrows and Return work at once. Once more after the window system has shown the
    // window: some activate a popup only as it maps.
    const auto focusFirst = [this] {
        if (content_.showsSearch())
            search_->field()->setFocus(Qt::PopupFocusReason);
        else if (!focusHighlightedRow())
            setFocus(Qt::PopupFocusReason);
    };
    focusFirst();
    // With the gallery as context the call is dropped if the gallery is destroyed first. The focus
    // is set again only when nobody or the bare panel has it, so a move the user made meanwhile is
    // respected.
    QTimer::singleShot(0, this, [this, focusFirst] {
        const QWidget* focus = QApplication::focusWidget();
        if (isVisible() && (!focus || focus == this)) focusFirst();
    });
}

bool PresetGallery::focusNextPrevChild(bool next) {
    std::vector<QWidget*> stops;
    // Widgets with a focus proxy are skipped, since focusing them would land on the proxy and the
    // next Tab would not find its place in the order.
    for (QWidget* child : findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(this) && child->isEnabled() &&
            !child->focusProxy())
            stops.push_back(child);
    }
    if (stops.empty()) return QWidget::focusNextPrevChild(next);
    // Positions are mapped into the panel because the stops sit at different depths of the widget
    // tree. The pair compares the height first and then the horizontal place, so a row's buttons
    // follow one another from left to right.
    const auto place = [this](const QWidget* widget) {
        const QPoint topLeft = widget->mapTo(this, QPoint(0, 0));
        return std::pair(topLeft.y(), topLeft.x());
    };
    std::stable_sort(stops.begin(), stops.end(),
                     [&](const QWidget* a, const QWidget* b) { return place(a) < place(b); });
    const QWidget* focus = QApplication::focusWidget();
    const auto at = std::find(stops.begin(), stops.end(), focus);
    const std::ptrdiff_t count = std::ptrdiff_t(stops.size());
    // When the focus is on none of the stops, the index starts just outside the range: -1 leads
    // Tab to the first stop, and count leads Shift+Tab to the last.
    std::ptrdiff_t index = at == stops.end() ? (next ? -1 : count) : at - stops.begin();
    // Adding count before the second remainder keeps the result from being negative. With four
    // stops, Tab from 3 gives 4 % 4 = 0, and Shift+Tab from 0 gives (-1 + 4) % 4 = 3.
    index = ((next ? index + 1 : index - 1) % count + count) % count;
    stops[std::size_t(index)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// In a popover the popover paints the panel with its rounded corners and arrow.
void PresetGallery::paintEvent(QPaintEvent*) {
    if (isWindow()) QPainter(this).fillRect(rect(), design::ZRPalette::sheet());
}

// False means the gallery had no use for the key. The highlight is checked again before choosing,
// because a refresh may have removed or disabled its item since it was set.
bool PresetGallery::handleKey(GalleryKey key) {
    const auto& navigable = content_.navigableItems();
    if (navigable.empty()) return false;
    if (key == GalleryKey::choose) {
        if (!highlighted_ || !content_.isNavigable(*highlighted_)) return false;
        choose(*highlighted_);
        return true;
    }
    setHighlighted(content_.moved(key, highlighted_), true);
    return true;
}

void PresetGallery::choose(const std::string& id) {
    const PresetGalleryItem* item = content_.item(id);
    if (item && item->disabled) return;
    // The id may refer to highlighted_ or to a string inside the list's rows, and the model's
    // signals can replace both while the call below is still running.
    const std::string chosen = id;
    QPointer<PresetGallery> self(this);
    if (mode_ == PresetGalleryMode::newPhotos)
        model_.setNewPhotoPreset(chosen);
    else
        model_.applyPreset(chosen);
    if (self) emit closeRequested();
}

// Works for actions that may outlast the gallery: run holds the action and a guarded pointer to
// the model, and does nothing if the model has gone by then.
void PresetGallery::deferred(std::function<void(workspace::WorkspaceModel&)> action) {
    QPointer<workspace::WorkspaceModel> model(&model_);
    auto run = [model, action = std::move(action)] {
        if (model) action(*model);
    };
    // Closing may end this gallery: what is needed afterwards is copied first.
    const auto defer = defer_;
    // No member is touched from here on; only the local defer and run are used.
    emit closeRequested();
    if (defer)
        defer(std::move(run));
    else
        run();
}

void PresetGallery::fillMenu(QMenu& menu, const PresetGalleryItem& item) {
    // Copied because the item may be replaced by a refresh while the menu is still open.
    const std::string id = item.id;
    const bool photo = model_.selectedPhoto().has_value();
    QPointer<PresetGallery> self(this);
    QAction* apply = menu.addAction(tr("Применить"));
    apply->setEnabled(photo && !item.disabled);
    connect(apply, &QAction::triggered, this, [self, id] {
        if (!self) return;
        self->model_.applyPreset(id);
        if (self) emit self->closeRequested();
    });
    // The check mark is set before the signal is connected, so building the menu does not change
    // the workspace. Unchecking falls back to Auto, which is why Auto's own switch is disabled
    // while on: switching it off would choose Auto again.
    const auto addNewPhotoSwitch = [&](bool disableWhenOn) {
        QAction* toggle = menu.addAction(tr("Использовать для новых фото"));
        toggle->setCheckable(true);
        const bool on = model_.newPhotoPresetID() == id;
        toggle->setChecked(on);
        if (disableWhenOn && on) toggle->setEnabled(false);
        connect(toggle, &QAction::toggled, this, [self, id](bool checked) {
            if (self) self->model_.setNewPhotoPreset(checked ? id : std::string(settings::automaticPresetID));
        });
    };
    switch (item.kind) {
        case PresetGalleryItem::Kind::automatic:
            addNewPhotoSwitch(true);
            return;
        case PresetGalleryItem::Kind::builtIn: {
            if (const auto preset = model_.findPreset(id)) {
                connect(menu.addAction(tr("Дублировать как мой")), &QAction::triggered, this, [self, preset = *preset] {
                    if (self) self->model_.duplicatePreset(preset);
                });
            }
            addNewPhotoSwitch(false);
            return;
        }
        case PresetGalleryItem::Kind::user:
            break;
    }
    // A preset that can no longer be found leaves the menu with the apply action alone. The others
    // keep their own copy of the preset as it was when the menu was built.
    const auto found = model_.findPreset(id);
    if (!found) return;
    const settings::DavurodPreset preset = *found;
    connect(menu.addAction(tr("Переименовать…")), &QAction::triggered, this, [this, preset] {
        // The sheet is checked when the action runs, not when the menu is built, since another one
        // may have been opened in between; that one is then left in place.
        deferred([preset](workspace::WorkspaceModel& model) {
            if (preset.isBuiltIn || model.presetSheet()) return;
            workspace::PresetSheet sheet;
            sheet.kind = workspace::PresetSheet::Kind::rename;
            sheet.preset = preset;
            model.setPresetSheet(sheet);
        });
    });
    QAction* update = menu.addAction(tr("Обновить текущими настройками"));
    update->setEnabled(photo);
    connect(update, &QAction::triggered, this, [this, preset] {
        deferred([preset](workspace::WorkspaceModel& model) { model.requestUpdatePreset(preset); });
    });
    // Duplicating calls the model directly and leaves the gallery open, so the copy can appear in
    // the list through refresh().
    connect(menu.addAction(tr("Дублировать")), &QAction::triggered, this, [self, preset] {
        if (self) self->model_.duplicatePreset(preset);
    });
    menu.addSeparator();
    addNewPhotoSwitch(false);
    connect(menu.addAction(tr("Экспортировать…")), &QAction::triggered, this,
            [this, preset] { deferred([preset](workspace::WorkspaceModel& model) { model.exportPreset(preset); }); });
    menu.addSeparator();
    connect(menu.addAction(tr("Удалить…")), &QAction::triggered, this, [this, preset] {
        deferred([preset](workspace::WorkspaceModel& model) { model.requestDeletePreset(preset); });
    });
}

}  // namespace zr::ui::presets
