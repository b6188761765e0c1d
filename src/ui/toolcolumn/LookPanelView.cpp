/*
 * Shows the look held in the editor's settings and writes the user's changes back there. Rows,
 * sliders and the reset button change the settings; settingsChanged then runs refresh(), and
 * present() brings the header, card, sliders and list into line with look(). The rows are made
 * anew only when the list differs or a rebuild is forced; otherwise just their selection moves. An
 * import takes a longer way round: imported() notes the last look added and reloads the list
 * model, whose listed signal then chooses that look.
 */
#include "ui/toolcolumn/LookPanelView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include "desktop/FileDialogs.h"
#include "platform/UserDefaults.h"
#include "settings/look/NameSanitizer.h"
#include "ui/design/Metrics.h"
#include "ui/design/NumberText.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRAnnouncer.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSymbol.h"
#include "ui/toolcolumn/LookChoiceBuild.h"
#include "ui/toolcolumn/LookListModel.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "ui/toolcolumn/detail/LookCard.h"
#include "ui/toolcolumn/detail/LookHeader.h"
#include "ui/toolcolumn/detail/LookRow.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::toolcolumn {

using design::ZRPalette;
using looks::LookChoice;
using looks::LookSettings;

namespace {

QLabel* smallText(const QString& text, const design::TextStyle& style, QWidget* parent) {
    return design::styledLabel(text, style.wrapped(), parent);
}

// A chosen look with almost no strength counts as off: with an identifier set, 0.004 is inactive
// and 0.005 active.
bool isActive(const LookSettings& look) { return !look.id.empty() && look.amount >= 0.005; }

}  // namespace

// shown_ starts from look(), which reads workspace_, so workspace_ has to stay declared ahead of
// it.
LookPanelView::LookPanelView(workspace::WorkspaceModel& workspace, looks::LookCatalog& catalog,
                             platform::UserDefaults& defaults, desktop::Lane& listLane, QWidget* parent)
    : QWidget(parent), workspace_(workspace), looks_(new LookListModel(catalog, listLane, this)), defaults_(defaults),
      remembered_(LookSettings::defaults()), shown_(look()) {
    auto* group = new QVBoxLayout(this);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(design::Space::pt8);
    header_ = new detail::LookHeader(this);
    connect(header_, &QAbstractButton::clicked, this, &LookPanelView::toggleSection);
    group->addWidget(header_);

    card_ = new detail::LookCard(this);
    connect(card_, &detail::LookCard::cubesDropped, this, qOverload<const QList<QUrl>&>(&LookPanelView::importCubes));
    group->addWidget(card_);
    // The card's layout adds this room to its own margins on each side, which keeps the content
    // clear of the space left for the shadow.
    const QMargins room = ToolCardChrome::shadowRoom();
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(design::Space::pt12 + room.left(), design::Space::pt10 + room.top(),
                               design::Space::pt12 + room.right(), design::Space::pt10 + room.bottom());
    column->setSpacing(design::Space::pt10);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(design::Space::pt10);
    auto* tile = new QWidget(card_);
    tile->setFixedSize(26, 26);
    // Mouse events over the tile go to the card beneath it.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    card_->setTile(tile);
    titleRow->addWidget(tile, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(design::Space::pt1);
    auto* title = new QLabel(tr("Лук"), card_);
    title->setFont(design::ZRFont::title());
    QPalette primary = title->palette();
    primary.setColor(QPalette::WindowText, ZRPalette::textPrimary());
    title->setPalette(primary);
    titles->addWidget(title);
    titles->addWidget(
        smallText(tr("цветокоррекция поверх ретуши — кожа под защитой"), design::TextStyle::note(), card_));
    titleRow->addLayout(titles, 1);
    titleRow->addSpacing(design::Space::pt4);
    reset_ =
        new design::ZRIconButton(QStringLiteral("arrow.counterclockwise"),
                                 tr("Вернуть силу и защиту по умолчанию. Можно отменить — Ctrl+Z"), false, 26, card_);
    connect(reset_, &QAbstractButton::clicked, this, &LookPanelView::resetStrengths);
    titleRow->addWidget(reset_, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    listBox_ = new QWidget(card_);
    listLayout_ = new QVBoxLayout(listBox_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(design::Space::pt2);
    column->addWidget(listBox_);

    import_ = new design::ZRButton(tr("Импорт .cube…"), {design::ZRButtonKind::secondary, false, true}, card_);
    connect(import_, &QAbstractButton::clicked, this, &LookPanelView::showImportPanel);
    column->addWidget(import_);

    sliders_ = new QWidget(card_);
    auto* sliderColumn = new QVBoxLayout(sliders_);
    sliderColumn->setContentsMargins(0, 0, 0, 0);
    sliderColumn->setSpacing(design::Space::pt6);
    // sliders_ has to be assigned before these calls, because makeSlider() tests it and uses it as
    // the parent.
    strength_ = makeSlider(true);
    protect_ = makeSlider(false);
    sliderColumn->addWidget(strength_);
    sliderColumn->addWidget(protect_);
    column->addWidget(sliders_);

    // present() can't do this at the start: shown_ already equals the current look, so it would
    // see no change and leave remembered_ at the defaults.
    if (!look().id.empty()) remembered_ = look().sanitize();
    connect(&workspace_.editor(), &workspace::EditorState::settingsChanged, this, &LookPanelView::refresh);
    connect(looks_, &LookListModel::changed, this, [this] {
        // The look itself hasn't changed here, so without a new revision present() would return
        // early and the new list wouldn't appear.
        ++revision_;
        refresh();
    });
    connect(&workspace_, &workspace::WorkspaceModel::looksImported, this, &LookPanelView::imported);
    connect(looks_, &LookListModel::listed, this, [this] {
        // The pending choice is emptied before it is used, so it is chosen once. A reload that
        // comes from opening the section usually finds nothing pending and chooses nothing.
        if (auto choice = std::exchange(importedChoice_, std::nullopt)) choose(*choice);
    });
    // Forced because list_ starts empty: with an empty catalogue and no look the computed list
    // would equal it, and even the row for no look wouldn't be made.
    present(true);
}

const LookSettings& LookPanelView::look() const { return workspace_.editor().settings().look; }

design::ZRSlider* LookPanelView::makeSlider(bool strength) {
    design::ZRSlider::Setup setup;
    setup.title = strength ? tr("Сила") : tr("Защита кожи");
    // Both closures ask look() when called, so one slider serves whichever look is current.
    setup.value = {[this, strength] { return strength ? look().amount : look().protect; },
                   [this, strength](double value) {
                       // Changes one strength on a copy and sanitizes the whole look before it is
                       // written.
                       LookSettings next = look();
                       (strength ? next.amount : next.protect) = value;
                       writeLook(next.sanitize());
                   }};
    // The two sliders differ in range: strength goes beyond 100, up to 200 as its help says, while
    // protection is a fraction.
    const LookSettings::Range range = strength ? LookSettings::strengthRange : LookSettings::fractionRange;
    setup.lo = range.low;
    setup.hi = range.high;
    setup.defaultValue = strength ? LookSettings::defaults().amount : LookSettings::defaults().protect;
    setup.display = design::percentText;
    setup.parse = design::parsePercentText;
    setup.help = strength ? tr("Насколько сильно ложится лук. 100 — как задумано, 200 — вдвое сильнее, 0 — выключен. "
                               "Двойной щелчок — 100")
                          : tr("Бережёт оттенок и насыщенность кожи лица и тела, губ, белков глаз и зубов. Свет и тень "
                               "лука на коже остаются. 0 — лук ложится на кожу целиком");
    setup.inlineLayout = true;
    setup.titleWidth = 92;
    setup.hoverScroll = true;
    if (strength) setup.offText = tr("выкл");
    setup.accessibilityName = strength ? tr("Лук, сила") : tr("Лук, защита кожи");
    return new design::ZRSlider(std::move(setup), sliders_ != nullptr ? sliders_ : this);
}

// A chosen look keeps the section open whatever the stored flag says; a flag that was never stored
// counts as closed.
bool LookPanelView::isOpen() const { return defaults_.boolean(sectionOpenKey).value_or(false) || !look().id.empty(); }

void LookPanelView::toggleSection() {
    // Stores the opposite of what is shown, then asks isOpen() again, because a chosen look can
    // hold the section open regardless of the flag.
    defaults_.setBool(sectionOpenKey, !isOpen());
    // Opening shows looks another window may have added meanwhile.
    if (isOpen()) looks_->reload();
    // Opening or closing changes neither the look nor the revision, so only a forced call gets
    // past the early return.
    present(true);
}

LookSettings LookPanelView::withDefaultStrengths(const LookSettings& look) {
    LookSettings result = LookSettings::defaults();
    result.id = look.id;
    result.name = look.name;
    result.model = look.model;
    return result;
}

void LookPanelView::writeLook(const LookSettings& next) {
    settings::DavurodSettings settings = workspace_.editor().settings();
    // A slider that reports the same look again makes no edit.
    if (settings.look == next) return;
    settings.look = next;
    workspace_.editor().setSettings(settings);
}

void LookPanelView::choose(const LookChoice& choice) {
    // remembered_ is the last look that had an identifier, so it still holds the earlier look
    // after the user has switched to no look.
    const LookSettings next = looks::applyChoice(choice, look(), remembered_);
    // Clicking the row already chosen usually ends here, before apply(), and so adds no undo step.
    if (next == look()) return;
    if (!workspace_.session()) return;
    settings::DavurodSettings settings = workspace_.editor().settings();
    settings.look = next;
    workspace_.editor().apply(settings, std::nullopt);
}

void LookPanelView::resetStrengths() {
    if (look().id.empty()) return;
    const LookSettings next = withDefaultStrengths(look());
    // Strengths already at their defaults leave nothing to undo, so neither an edit nor an
    // announcement is made. The announcement below comes after apply() because it tells the user
    // that the reset can be undone.
    if (next == look()) return;
    if (!workspace_.session()) return;
    settings::DavurodSettings settings = workspace_.editor().settings();
    settings.look = next;
    workspace_.editor().apply(settings, std::nullopt);
    design::ZRAnnouncer::shared().announce(tr("«%1»: настройки по умолчанию · Ctrl+Z — вернуть").arg(tr("Лук")));
}

void LookPanelView::showImportPanel() {
    desktop::FileDialogs* dialogs = workspace_.fileDialogs();
    if (dialogs == nullptr) return;
    desktop::OpenFilesRequest request;
    request.title = tr("Импорт .cube…");
    request.prompt = tr("Добавить");
    request.extensions = {QStringLiteral("cube")};
    request.allowsMany = true;
    request.allowsFolders = false;
    // The answer may arrive after the panel is gone; the guarded pointer is then null and the
    // files are ignored. An empty answer imports nothing.
    QPointer<LookPanelView> self(this);
    dialogs->chooseFilesToOpen(request, [self](std::vector<std::filesystem::path> files) {
        if (self && !files.empty()) self->importCubes(files);
    });
}

bool LookPanelView::importCubes(const QList<QUrl>& urls) {
    std::vector<std::filesystem::path> files;
    for (const auto& url : urls) {
        // Only local files have a path to import, so other addresses are left out. If none remain,
        // the empty list is still passed on and the workspace decides the result.
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    }
    return importCubes(files);
}

LookPanelView::~LookPanelView() = default;

bool LookPanelView::importCubes(const std::vector<std::filesystem::path>& files) {
    // The return value tells only whether the import was taken up; the looks added arrive later
    // through looksImported.
    return workspace_.importLooks(files).has_value();
}

void LookPanelView::imported(const std::vector<LookChoice>& added) {
    // Set before the reload, as the listed signal picks it up. If a, b and c were added, c is
    // chosen; if none were, the list is still read again.
    if (!added.empty()) importedChoice_ = added.back();
    looks_->reload();
}

QAbstractButton* LookPanelView::header() const { return header_; }
QWidget* LookPanelView::card() const { return card_; }

std::vector<QAbstractButton*> LookPanelView::rows() const {
    const auto found = lookRows();
    return {found.begin(), found.end()};
}

// Replaced rows stay children of the box until the event loop deletes them, so those marked as
// leaving are skipped. Children come in the order they were created, which is also top to bottom.
std::vector<detail::LookRow*> LookPanelView::lookRows() const {
    const auto found = listBox_->findChildren<detail::LookRow*>(QString(), Qt::FindDirectChildrenOnly);
    std::vector<detail::LookRow*> result;
    for (auto* row : found) {
        if (!row->property("leaving").toBool()) result.push_back(row);
    }
    return result;
}

void LookPanelView::refresh() { present(false); }

void LookPanelView::present(bool force) {
    const LookSettings& now = look();
    const bool lookChanged = !(now == shown_);
    // Most settings edits don't touch the look, and they stop here. Work goes on when forced, when
    // the look differs from shown_, or when the listed looks have a newer revision than the rows.
    if (!force && !lookChanged && builtRevision_ == revision_) return;
    // Clearing the look leaves remembered_ alone: after look A and then no look, it still holds A.
    if (lookChanged && !now.id.empty()) remembered_ = now.sanitize();
    shown_ = now;

    const bool open = isOpen();
    const bool active = isActive(now);
    header_->setState(open, active ? QString::fromStdString(now.summaryText()) : tr("выкл"), active);
    card_->setVisible(open);
    card_->setActive(active);
    const bool chosen = !now.id.empty();
    // Enabled only when a reset would change something, the same comparison resetStrengths()
    // makes.
    reset_->setEnabled(chosen && !(withDefaultStrengths(now) == now));
    sliders_->setVisible(chosen);
    strength_->refresh();
    protect_->refresh();

    // The current look takes part because it can add the missing entry, so a change of look alone
    // may alter the list.
    looks::LookChoiceList next = buildLookChoiceList(looks_->builtIn(), looks_->mine(), now);
    if (!(next == list_) || force) {
        // list_ has to be replaced first, since rebuildList() makes its rows from it.
        list_ = std::move(next);
        rebuildList();
    } else {
        // Keeping the rows while only the selection changes spares them their keyboard focus, and
        // a slider step doesn't make the list anew.
        for (auto* row : lookRows()) row->setSelected(row->choice().id == now.id);
    }
    builtRevision_ = revision_;
}

void LookPanelView::rebuildList() {
    // The row holding the keyboard focus is made anew: its successor takes the focus over once
    // shown, however many times the list is made before then.
    for (auto* row : lookRows())
        if (row->hasFocus()) refocus_ = row->choice().id;
    // takeAt() hands over the layout item, and deleting the item doesn't delete its widget, so the
    // two are disposed of separately. Spacing items have no widget.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->setProperty("leaving", true);
            widget->hide();
            // Deletion waits for the event loop because a click on one of these rows can lead here
            // through choose(); deleting at once would destroy the row while it is still emitting
            // its signal.
            widget->deleteLater();
        }
        delete item;
    }
    const std::string& current = look().id;
    auto addRow = [&](const LookChoice& choice, const QString& name) {
        auto* row = new detail::LookRow(choice, name, choice.id == current, listBox_);
        // The choice is captured by copy, as the first row's choice is a temporary and list_ can
        // be replaced while a row still exists.
        connect(row, &QAbstractButton::clicked, this, [this, choice] { choose(choice); });
        listLayout_->addWidget(row);
    };
    auto addEyebrow = [&](const QString& text) {
        listLayout_->addSpacing(design::Space::pt6);
        listLayout_->addWidget(new design::ZREyebrow(text, listBox_));
        listLayout_->addSpacing(design::Space::pt2);
    };
    // This row's empty identifier equals that of settings without a look, so it is the selected
    // row in that case.
    addRow(LookChoice{"", "", LookChoice::Kind::none}, tr("Без лука"));
    if (!list_.builtIn.empty()) {
        addEyebrow(tr("Встроенные"));
        for (const auto& entry : list_.builtIn) addRow(entry, shownLookName(entry));
    }
    // Shown even with a count of 0, unlike the built-in heading, so that the hint about dropping
    // files has a heading above it.
    addEyebrow(tr("МОИ LUT · %1").arg(list_.mine.size()));
    if (!list_.mine.empty()) {
        for (const auto& entry : list_.mine) addRow(entry, QString::fromStdString(entry.name));
    } else {
        auto* hint = smallText(tr("Перетащите сюда файлы .cube — свои или купленные. Кожа будет под защитой"),
                               design::TextStyle::note(), listBox_);
        hint->setContentsMargins(design::Space::pt6, 0, design::Space::pt6, 0);
        listLayout_->addWidget(hint);
    }
    // A look the settings name but neither list holds still gets a row, placed last, with a
    // warning beneath it.
    if (list_.missing) {
        addRow(*list_.missing, QString::fromStdString(list_.missing->name));
        auto* warning = new QWidget(listBox_);
        auto* line = new QHBoxLayout(warning);
        line->setContentsMargins(design::Space::pt6, 0, design::Space::pt6, 0);
        line->setSpacing(design::Space::pt5);
        auto* mark = new QLabel(warning);
        mark->setPixmap(design::ZRSymbol::pixmap(QStringLiteral("exclamationmark.triangle"), 11, ZRPalette::warning(),
                                                 devicePixelRatioF()));
        line->addWidget(mark, 0, Qt::AlignTop);
        line->addWidget(smallText(tr("LUT «%1» не найден на этом компьютере — лук не применяется")
                                      .arg(QString::fromStdString(list_.missing->name)),
                                  design::TextStyle::warningNote(), warning),
                        1);
        listLayout_->addWidget(warning);
    }
    // After the layout has shown the new rows, which it does on the next turn of the event loop.
    if (refocus_) {
        // With the panel as context, the queued call is dropped if the panel is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Two rebuilds before the event loop turns queue two calls. The first takes the
                // identifier and focuses the newest row; the second finds refocus_ empty and does
                // nothing. If no row has that identifier any more, the focus isn't moved.
                const auto id = std::exchange(refocus_, std::nullopt);
                for (auto* row : lookRows())
                    if (id && row->choice().id == *id) row->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace zr::ui::toolcolumn
