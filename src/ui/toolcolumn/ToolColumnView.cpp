/*
 * Builds the tool column and keeps it in step with the workspace model and its editor. Model
 * signals lead to a few refresh methods, which read the current state again and push it into the
 * widgets, so they may run in any order and repeatedly. Clicks go the other way, into the model or
 * the stored preferences, and come back as a refresh. Group bodies are costly and are made when a
 * group is first open, so code that touches cards has to cope with cards that do not exist yet. A
 * stacked layout switches between the tools and the welcome page.
 */
#include "ui/toolcolumn/ToolColumnView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "ui/design/FocusRing.h"
#include "ui/design/Metrics.h"
#include "ui/design/Motion.h"
#include "ui/design/ScrollFollowsFocus.h"
#include "ui/design/ZRAnnouncer.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRHairline.h"
#include "ui/design/ZRPalette.h"
#include "ui/toolcolumn/ToolColumnGroupHeader.h"
#include "ui/toolcolumn/ToolColumnStatusRow.h"
#include "ui/toolcolumn/ToolColumnWelcome.h"
#include "ui/toolcolumn/LookPanelView.h"
#include "ui/toolcolumn/PowderCardView.h"
#include "ui/toolcolumn/QuickControlsView.h"
#include "ui/toolcolumn/ToolCardView.h"
#include "ui/presets/ConfirmationHost.h"
#include "ui/presets/PresetBar.h"
#include "ui/presets/PresetSheetsHost.h"
#include "ui/design/ZRSymbolButton.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::toolcolumn {
namespace {

using settings::DavurodTool;

using namespace std::chrono_literals;

constexpr int padding = 12;
constexpr int topSpacing = 10;

// A block of the scrolling column (a group, a card) filled with the column's colour behind what
// it paints, as the scroll area fills the column: opaque, it is moved on screen as pixels when a
// block above it grows or shrinks, instead of being painted again.
void fillsBehind(QWidget* block) { block->setAutoFillBackground(true); }

// The top block: its items stacked 10 pt apart inside 12 pt of padding, each as high as it
// asks. An item with an overhang (the Auto button's shadow room) reaches beyond the padding by
// it, so its body lines up with the others; it is stacked below its neighbours, which keep the
// clicks where they overlap.
class TopBlock : public QWidget {
public:
    explicit TopBlock(QWidget* parent) : QWidget(parent) {
        // The height is fixed to what heightForWidth() returns, so the page's layout neither
        // stretches nor squeezes the block.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* item, QMargins overhang = {}) {
        item->setParent(this);
        // The filter is how the block hears that an item changed its layout or was shown or
        // hidden, as there is no QLayout here to do it.
        item->installEventFilter(this);
        items_.push_back({item, overhang});
        if (!overhang.isNull()) item->lower();
        relayout();
    }
    QSize sizeHint() const override {
        // Before the first resize the width may be 0, and the column's fixed width stands in so
        // that wrapped items are measured sensibly.
        const int w = width() > 0 ? width() : ToolColumnView::columnWidth;
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    // Has to walk the items exactly as place() does, or the last one is cut off or leaves a gap.
    // Visible bodies of 60, 40 and 24 give 12 + 60 + 10 + 40 + 10 + 24 + 12 = 168. isHidden() is
    // asked rather than isVisible(), which is false for every item until the window is on screen.
    int heightForWidth(int w) const override {
        int y = padding;
        bool first = true;
        for (const auto& item : items_) {
            if (item.widget->isHidden()) continue;
            if (!first) y += topSpacing;
            first = false;
            y += bodyHeight(item, w);
        }
        return y + padding;
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    // ShowToParent and HideToParent also arrive while the window itself is not shown, so the
    // height is right before the first display. Returning false lets the item handle the event as
    // usual.
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::LayoutRequest || type == QEvent::ShowToParent || type == QEvent::HideToParent) relayout();
        return false;
    }

private:
    struct Item {
        QWidget* widget;
        QMargins overhang;
    };
    // The height an item takes in the stack, without its overhang. With a block 340 wide and
    // overhangs of 8 left and right, 6 top and 10 bottom, the item is measured at 340 - 24 + 16 =
    // 332; if it asks for 60, its body counts as 44.
    static int bodyHeight(const Item& item, int w) {
        const int inner = w - 2 * padding + item.overhang.left() + item.overhang.right();
        const int full =
            item.widget->hasHeightForWidth() ? item.widget->heightForWidth(inner) : item.widget->sizeHint().height();
        return full - item.overhang.top() - item.overhang.bottom();
    }
    // updateGeometry() tells the page's layout that the height may differ. The items are also
    // placed at once, because no resize event comes when the block keeps its size, for instance
    // when two items trade heights.
    void relayout() {
        updateGeometry();
        place();
    }
    void place() {
        int y = padding;
        bool first = true;
        for (const auto& item : items_) {
            if (item.widget->isHidden()) continue;
            if (!first) y += topSpacing;
            first = false;
            const int h = bodyHeight(item, width());
            const QMargins& o = item.overhang;
            // Adds back the overhang that bodyHeight() took off. With 8 on the left the widget
            // starts at x = 4 and its body at x = 12, in line with its neighbours. Only the body
            // height moves y on, so the overhang lies over the spacing and the items next to it.
            item.widget->setGeometry(padding - o.left(), y - o.top(), width() - 2 * padding + o.left() + o.right(),
                                     h + o.top() + o.bottom());
            y += h;
        }
    }
    std::vector<Item> items_;
};

class Footer : public QWidget {
public:
    explicit Footer(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), design::ZRPalette::panel());
        // Drawn after the fill, which would otherwise cover this one-pixel top edge.
        painter.fillRect(QRect(0, 0, width(), 1), design::ZRPalette::shadow());
    }
};

}  // namespace

// preferences_ reads the member setup_, not the parameter, which has been moved from by then; this
// relies on setup_ being declared before preferences_. Setup::defaults is dereferenced here and
// must not be null.
ToolColumnView::ToolColumnView(workspace::WorkspaceModel& model, Setup setup, QWidget* parent)
    : design::ZRPanelBackground(parent), model_(model), setup_(std::move(setup)), preferences_(*setup_.defaults),
      pages_(new QStackedLayout(this)), welcome_(new ToolColumnWelcome(model_, this)), tools_(nullptr) {
    setFixedWidth(columnWidth);
    // Called in the body and not as the initializer of tools_: makeTools() fills members declared
    // after tools_, and their nullptr defaults would run later and wipe the pointers.
    tools_ = makeTools();
    pages_->addWidget(tools_);
    pages_->addWidget(welcome_);
    welcome_->setAccessibleName(tr("Настройки ретуши"));

    auto& editor = model_.editor();
    // An empty or newly filled list switches the page, and the number of photos is part of the
    // sync button's help.
    connect(&model_, &workspace::WorkspaceModel::photosChanged, this, [this] {
        showPage();
        refreshFooter();
    });
    connect(&model_, &workspace::WorkspaceModel::selectedIDChanged, this, [this] {
        refreshStatus();
        refreshFooter();
    });
    // The session supplies the photo facts behind the card notes, and its presence also enables
    // Auto and shapes the status text and the sync help.
    connect(&model_, &workspace::WorkspaceModel::sessionChanged, this, [this] {
        refreshStatus();
        refreshCards();
        refreshFooter();
    });
    for (auto signal : {&workspace::WorkspaceModel::isOpeningChanged, &workspace::WorkspaceModel::isAutoRunningChanged,
                        &workspace::WorkspaceModel::openFailureChanged})
        connect(&model_, signal, this, &ToolColumnView::refreshStatus);
    connect(&model_, &workspace::WorkspaceModel::maskToolChanged, this, &ToolColumnView::refreshCards);
    connect(&model_, &workspace::WorkspaceModel::maskPowderChanged, this, &ToolColumnView::refreshCards);
    // Settings feed the header counts, the card notes and the reset button. They are also passed
    // to the rule that decides whether a section is open, so an edit can open or close a group.
    connect(&editor, &workspace::EditorState::settingsChanged, this, [this] {
        refreshGroups();
        refreshCards();
        refreshFooter();
    });
    for (auto signal : {&workspace::EditorState::isBusyChanged, &workspace::EditorState::canUndoChanged,
                        &workspace::EditorState::canRedoChanged})
        connect(&editor, signal, this, &ToolColumnView::refreshStatus);

    // Groups come first, since this makes the bodies of the open ones and gives the following
    // calls cards to fill.
    refreshGroups();
    refreshCards();
    refreshStatus();
    refreshFooter();
    describe();
    showPage();
}

// The announcer is shared and outlives the column. QObject would drop the connection by itself
// only in its own destructor, after the members used by the lambda are gone.
ToolColumnView::~ToolColumnView() { disconnect(announcements_); }

QSize ToolColumnView::sizeHint() const { return {columnWidth, 800}; }

// Builds the page from top to bottom: the fixed top block, the scrolling area that takes the spare
// height, and the footer. Groups get only their headers here; buildGroupBody() adds the cards
// later.
QWidget* ToolColumnView::makeTools() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new TopBlock(page);
    if (setup_.whatsNew) {
        whatsNew_ = setup_.whatsNew(top);
        // The factory may decline by returning null, and then the block has no card and no spacing
        // for it.
        if (whatsNew_) top->add(whatsNew_);
    }
    presetBar_ = new presets::PresetBar(model_, top);
    top->add(presetBar_);
    const design::ZRButtonStyle autoStyle{design::ZRButtonKind::primary, true, true};
    auto_ = new design::ZRSymbolButton(QStringLiteral("wand.and.stars"), tr("Авто"), autoStyle, top);
    // The button's widget includes room for its shadow. Passing the same style to shadowMargins()
    // as to the button keeps the overhang equal to that room.
    top->add(auto_, design::ZRButton::shadowMargins(autoStyle));
    status_ = new ToolColumnStatusRow(top);
    top->add(status_);
    column->addWidget(top);
    column->addWidget(new design::ZRHairline(design::ZRPalette::shadow(), page));

    scroll_ = new QScrollArea(page);
    scroll_->setAccessibleName(tr("Настройки ретуши"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    design::FocusRingFrame::attach(scroll_, 0);
    // A card that takes the focus from elsewhere (a shortcut, a screen reader) is scrolled to.
    design::scrollFollowsFocus(scroll_);
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    // The content stays anchored at the top left, so a resize needs painting only for the newly
    // exposed part.
    content->setAttribute(Qt::WA_StaticContents);
    // As wide as the column, whatever a card would like: the column never scrolls sideways.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(content);
    stack->setSizeConstraint(QLayout::SetNoConstraint);
    stack->setContentsMargins(padding, padding, padding, padding + design::Space::pt20);
    stack->setSpacing(design::Space::pt18);
    quick_ = new QuickControlsView(model_.editor(), content);
    fillsBehind(quick_);
    stack->addWidget(quick_);
    // The faces' place between the desk and the groups: it draws nothing and, hidden, takes
    // neither room nor the stack's spacing.
    facesSlot_ = new QWidget(content);
    facesSlot_->setObjectName(QStringLiteral("facesSlot"));
    facesSlot_->hide();
    stack->addWidget(facesSlot_);
    for (const auto section : ToolColumnRules::sections()) {
        auto* group = new QWidget(content);
        fillsBehind(group);
        group->setAttribute(Qt::WA_StaticContents);
        auto* layout = new QVBoxLayout(group);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(design::Space::pt8);
        auto* header = new ToolColumnGroupHeader(section, group);
        layout->addWidget(header);
        // Body and reveal stay null until the section is first open, and refreshGroups() tests the
        // body for that. The layout is kept so that the body can be appended under the header.
        groups_[section] = {header, nullptr, layout};
        // The click flips the stored preference rather than a flag in the header; setSectionOpen()
        // then refreshes the header from it.
        connect(header, &QAbstractButton::clicked, this,
                [this, section] { setSectionOpen(section, !isSectionOpen(section)); });
        stack->addWidget(group);
    }
    // The panel takes the catalogue and the lane by dereferencing them, so both must be there as
    // well as the flag.
    if (setup_.looksEnabled && setup_.lookCatalog && setup_.lookListLane) {
        look_ = new LookPanelView(model_, *setup_.lookCatalog, *setup_.defaults, *setup_.lookListLane, content);
        fillsBehind(look_);
        stack->addWidget(look_);
    }
    // Takes the spare height when the groups are short, so they stay packed at the top instead of
    // spreading out.
    stack->addStretch(1);
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);

    auto* footer = new Footer(page);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(design::Space::pt8);
    sync_ = new design::ZRSymbolButton(QStringLiteral("arrow.triangle.2.circlepath"), tr("Синхронизировать"),
                                       {design::ZRButtonKind::secondary, false, true}, footer);
    resetAll_ = new design::ZRSymbolButton(QStringLiteral("arrow.counterclockwise"), tr("Сбросить всё"),
                                           {design::ZRButtonKind::secondary, false, false}, footer);
    row->addWidget(sync_, 1);
    row->addWidget(resetAll_);
    column->addWidget(footer);

    connect(auto_, &QAbstractButton::clicked, this, [this] { model_.runAutoSettings(); });
    connect(status_->undoButton(), &QAbstractButton::clicked, this, [this] { model_.editor().undo(); });
    connect(status_->redoButton(), &QAbstractButton::clicked, this, [this] { model_.editor().redo(); });
    connect(sync_, &QAbstractButton::clicked, this, [this] { model_.requestSync(); });
    connect(resetAll_, &QAbstractButton::clicked, this, [this] { model_.requestResetAll(); });
    return page;
}

// Makes the cards of one section, once: a second call finds the body and leaves. The caller has to
// run refreshCards() afterwards, because new cards have neither note nor mask state, and then
// start the reveal.
void ToolColumnView::buildGroupBody(ToolColumnSection section) {
    Group& group = groups_[section];
    if (group.body) return;
    auto* body = new QWidget(group.header->parentWidget());
    fillsBehind(body);
    body->setAttribute(Qt::WA_StaticContents);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::Space::pt8);
    auto& editor = model_.editor();
    if (section == ToolColumnSection::skin) {
        powder_ = new PowderCardView(editor, body);
        powder_->setOffersMask(true);
        connect(powder_, &PowderCardView::maskToggleRequested, this, &ToolColumnView::togglePowderMask);
        fillsBehind(powder_);
        layout->addWidget(powder_);
    }
    for (const auto tool : ToolColumnRules::tools(section)) {
        // The card keeps no expansion state of its own in this class: the two callbacks read and
        // write the preferences, with the tool captured by value for each card.
        auto* card = new ToolCardView(tool, editor,
                                      {[this, tool] { return preferences_.isExpanded(tool); },
                                       [this, tool](bool expanded) { preferences_.setExpanded(tool, expanded); }},
                                      body);
        card->setOffersMask(true);
        connect(card, &ToolCardView::maskToggleRequested, this, [this, tool] { toggleToolMask(tool); });
        if (tool == DavurodTool::heal && setup_.healFooter) {
            if (QWidget* footer = setup_.healFooter(card)) card->setFooter(footer);
        }
        cards_[tool] = card;
        fillsBehind(card);
        layout->addWidget(card);
    }
    group.body = body;
    group.layout->addWidget(body);
    // Opening and closing unfold the cards over 0.18 s.
    QWidget* owner = group.header->parentWidget();
    // The motion aims at 1 for open and 0 for closed, and its value is the share of the body's
    // full height on show.
    group.reveal = new design::ZRMotion(owner, 180ms, QEasingCurve::OutQuad, 0);
    connect(group.reveal, &design::ZRMotion::changed, body, [body, reveal = group.reveal] {
        // With a wanted height of 400 and a value of 0.25 the body may be 100 high. The size hint
        // is read at each tick, so a card that changes its height meanwhile is followed.
        if (reveal->value() < 1) body->setMaximumHeight(int(std::ceil(body->sizeHint().height() * reveal->value())));
    });
    connect(group.reveal, &design::ZRMotion::finished, body, [body, reveal = group.reveal] {
        // The limit is lifted once the motion ends, or a card that is expanded later would be cut
        // at the old height. A closed body is hidden here and not earlier, so that the folding can
        // be seen.
        body->setMaximumHeight(QWIDGETSIZE_MAX);
        if (reveal->target() < 0.5) body->hide();
    });
}

// Without an open session there are no facts at all, which the note rules receive as nullopt and
// can tell from a photo without faces.
std::optional<PhotoFacts> ToolColumnView::photoFacts() const {
    const auto& open = model_.session();
    if (!open) return std::nullopt;
    return PhotoFacts{open->faces, open->hasPerson, open->skinFrame};
}

bool ToolColumnView::isSectionOpen(ToolColumnSection section) const {
    return ToolColumnRules::isSectionOpen(preferences_.sectionEntry(section), section, model_.editor().settings());
}

void ToolColumnView::setSectionOpen(ToolColumnSection section, bool open) {
    preferences_.setSectionOpen(section, open);
    refreshGroups();
}

SectionCounts ToolColumnView::sectionCounts(ToolColumnSection section) const {
    return ToolColumnRules::counts(section, model_.editor().settings());
}

std::optional<QString> ToolColumnView::toolNote(DavurodTool tool) const {
    return ToolColumnRules::toolNote(tool, photoFacts(), model_.editor().settings());
}

std::optional<QString> ToolColumnView::powderNote() const { return ToolColumnRules::powderNote(photoFacts()); }

QString ToolColumnView::statusText() const {
    return ToolColumnRules::statusText(model_.editor().isBusy(), model_.isOpening(),
                                       model_.currentOpenFailure().has_value(), model_.session().has_value());
}

void ToolColumnView::toggleToolMask(DavurodTool tool) {
    // One highlight at a time: the powder's goes first.
    model_.setMaskPowder(false);
    // Pressing the button of the tool already highlighted clears the highlight; any other tool
    // replaces it. The cards are not touched here: maskToolChanged brings refreshCards().
    model_.setMaskTool(model_.maskTool() == tool ? std::nullopt : std::optional<DavurodTool>(tool));
}

void ToolColumnView::togglePowderMask() {
    model_.setMaskTool(std::nullopt);
    model_.setMaskPowder(!model_.maskPowder());
}

bool ToolColumnView::isWelcomeShown() const { return pages_->currentWidget() == welcome_; }

// Looks up with find(), as operator[] would add an empty entry for an unknown key and cannot be
// used in a const method.
ToolColumnGroupHeader* ToolColumnView::header(ToolColumnSection section) const {
    const auto found = groups_.find(section);
    return found == groups_.end() ? nullptr : found->second.header;
}

ToolCardView* ToolColumnView::card(DavurodTool tool) const {
    const auto found = cards_.find(tool);
    return found == cards_.end() ? nullptr : found->second;
}

// Runs on each change of the photo list, so it must bear repetition. The connection handle serves
// as the flag: going from 3 photos to 4 keeps the one connection, where a second would post every
// notice twice.
void ToolColumnView::showPage() {
    const bool empty = model_.photos().empty();
    pages_->setCurrentWidget(empty ? static_cast<QWidget*>(welcome_) : tools_);
    // The cards' announcements become notices only while the tools are shown.
    if (!empty && !announcements_) {
        announcements_ = connect(
            &design::ZRAnnouncer::shared(), &design::ZRAnnouncer::announced, this,
            [this](const QString& text) { model_.postNotice(text.toStdString(), workspace::Notice::Tone::info); });
    } else if (empty && announcements_) {
        disconnect(announcements_);
        announcements_ = {};
    }
}

// Brings headers and bodies in line with the preferences and settings. It runs on every settings
// change, so a group that is already in the right state is given no new motion.
void ToolColumnView::refreshGroups() {
    const auto& settings = model_.editor().settings();
    for (const auto section : ToolColumnRules::sections()) {
        Group& group = groups_[section];
        const bool open = ToolColumnRules::isSectionOpen(preferences_.sectionEntry(section), section, settings);
        group.header->setState(open, ToolColumnRules::counts(section, settings));
        if (open && !group.body) {
            buildGroupBody(section);
            refreshCards();
        }
        // Compares with the target and not the current value: during the 180 ms of unfolding the
        // target is already 1, and a refresh in between does not restart the motion.
        if (group.body && (group.reveal->target() > 0.5) != open) {
            if (open) {
                // Closed to zero height before it is shown, or the body would flash at full height
                // before the first tick.
                group.body->setMaximumHeight(0);
                group.body->show();
            }
            group.reveal->moveTo(open ? 1 : 0);
        }
    }
}

void ToolColumnView::refreshCards() {
    const auto facts = photoFacts();
    const auto& settings = model_.editor().settings();
    // Covers only the cards made so far; those of a group opened later are filled when
    // refreshGroups() builds it and calls this again.
    for (auto& [tool, card] : cards_) {
        card->setNote(ToolColumnRules::toolNote(tool, facts, settings));
        card->setMaskActive(model_.maskTool() == tool);
    }
    if (powder_) {
        powder_->setNote(ToolColumnRules::powderNote(facts));
        powder_->setMaskActive(model_.maskPowder());
    }
}

void ToolColumnView::refreshStatus() {
    auto& editor = model_.editor();
    status_->setStatus(statusText(), editor.isBusy());
    status_->undoButton()->setEnabled(editor.canUndo());
    status_->redoButton()->setEnabled(editor.canRedo());
    // Auto needs an open photo and is blocked during its own run, so a second click cannot start
    // another.
    auto_->setEnabled(model_.session().has_value() && !model_.isAutoRunning());
    auto_->setBusy(model_.isAutoRunning());
}

void ToolColumnView::refreshFooter() {
    const auto selected = model_.selectedPhoto();
    sync_->setEnabled(model_.canApplyToOthers());
    // Session and settings count only together with a selected photo; the check on selected also
    // guards the access through it in the last argument.
    sync_->setToolTip(ToolColumnRules::syncHelp(model_.photos().size(), selected.has_value(),
                                                selected && model_.session().has_value(),
                                                selected && selected->settings.has_value()));
    resetAll_->setEnabled(selected.has_value() && model_.editor().settings() != settings::DavurodSettings::defaults());
}

// Sets the translated texts, at the end of construction and after each language change. The status
// line and the sync help are worded by ToolColumnRules from the current state, so they are
// produced anew instead of being kept.
void ToolColumnView::describe() {
    auto_->setLabel(tr("Авто"));
    auto_->setTrailing(tr("— всё как надо"));
    auto_->setToolTip(tr("Анализирует фото и подбирает каждый инструмент (Ctrl+Shift+A)"));
    sync_->setLabel(tr("Синхронизировать"));
    resetAll_->setLabel(tr("Сбросить всё"));
    resetAll_->setToolTip(tr("Вернуть все инструменты к стандартным значениям (Ctrl+Shift+Backspace)"));
    status_->setStatus(statusText(), model_.editor().isBusy());
    refreshFooter();
}

// The hosts are looked up when the column is shown and not in the constructor, where it may not
// yet sit in its final window.
void ToolColumnView::showEvent(QShowEvent* event) {
    design::ZRPanelBackground::showEvent(event);
    // The window's presenters, shared with whatever else the window shows.
    presets::PresetSheetsHost::of(this, model_, setup_.questions);
    presets::ConfirmationHost::of(this, model_, setup_.questions);
}

void ToolColumnView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) describe();
    design::ZRPanelBackground::changeEvent(event);
}

}  // namespace zr::ui::toolcolumn
