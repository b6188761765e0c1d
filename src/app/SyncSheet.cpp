/*
 * Builds a dialog whose controls all edit one set of choices. A control's handler changes the
 * choices and calls refresh(), which writes the whole state back into the rows, group buttons,
 * scope and apply button, so no control has to know about another. Setting the controls fires
 * their signals again, and a flag stops that loop. Applying stores the choices, hands them to the
 * workspace and only then closes. The constructor must read the choices, build the widgets,
 * refresh them and fix the size in that order.
 */
#include "app/SyncSheet.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/detail/SyncCheckRow.h"
#include "ui/toolcolumn/Catalogue.h"
#include "ui/design/FocusReturn.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSegmented.h"
#include "ui/design/ZRHairline.h"
#include "ui/design/ZRSymbol.h"
#include "ui/design/ZRSymbolTile.h"
#include "ui/design/ZRSymbolButton.h"

namespace zr::app {
namespace {

using settings::DavurodTool;
using settings::ToolGroup;
using ui::design::ZRFont;
using ui::design::ZRPalette;
using workspace::SyncScope;

// Sets the order of the blocks on the sheet. The values also index groupButtons_, so a group added
// here needs a value within that array's size.
constexpr ToolGroup groups[] = {ToolGroup::skin, ToolGroup::face, ToolGroup::shape};

// A percentage of a strength, halves away from zero.
long long percent(double strength) { return std::llround(strength * 100); }

// The group's plain "все" / "ни одного" button: 11 points in the accent colour.
class GroupButton : public QPushButton {
public:
    // Tab can reach the button, but a click does not take the focus from where it was.
    explicit GroupButton(QWidget* parent) : QPushButton(parent) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(ZRFont::caption());
    }
    // Follows the current text with 4 points to spare: 20.3 points of text give 21 + 4 = 25. A
    // change of text therefore needs a new layout.
    QSize sizeHint() const override {
        return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 4, 18};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(ZRPalette::accent());
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
};

// The lambda is generic because it receives a pointer to a member of the settings, whose record
// type may differ from tool to tool; it needs only an `enabled` field there.
bool toolEnabled(const settings::DavurodSettings& s, DavurodTool tool) {
    return settings::DavurodSettings::withToolRecord(tool, [&](auto member) { return (s.*member).enabled; });
}

}  // namespace

// The workspace and the defaults are kept by reference and must outlive the sheet, while the
// request is its own copy.
SyncSheet::SyncSheet(workspace::WorkspaceModel& workspace, workspace::SyncRequest request,
                     platform::UserDefaults& defaults, bool looksEnabled, QWidget* parent)
    : QDialog(parent), workspace_(workspace), request_(std::move(request)), defaults_(defaults),
      looksEnabled_(looksEnabled), choices_(SyncChoices::read(defaults)) {
    setWindowTitle(tr("Синхронизировать настройки"));
    setAttribute(Qt::WA_StyledBackground, false);
    build();
    refresh();
    // 580 points wide, as high as the content needs at that width.
    setFixedWidth(sheetWidth);
    // The wrapped information text makes the height depend on the width, so the layout is asked
    // for its height at exactly this width. This comes after refresh(), which fills in the labels
    // and notes that the layout measures.
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->heightForWidth(sheetWidth)
                                                 : layout()->sizeHint().height());
}

SyncSheet::~SyncSheet() = default;

// Deletion on close is set here and not in the constructor, so a sheet constructed directly stays
// with its creator. The pointer returned here is valid only until the sheet closes.
SyncSheet* SyncSheet::present(workspace::WorkspaceModel& workspace, const workspace::SyncRequest& request,
                              platform::UserDefaults& defaults, bool looksEnabled, QWidget* window) {
    auto* sheet = new SyncSheet(workspace, request, defaults, looksEnabled, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    ui::design::returnFocusAfter(*sheet, window);
    sheet->open();
    return sheet;
}

// Creates and connects the controls but leaves the ticks, notes and counts to refresh(), which
// uses these pointers without checking them, except for the look row. It must therefore run once,
// before the first refresh().
void SyncSheet::build() {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(ui::design::margins(ui::design::Space::pt24));
    stack->setSpacing(ui::design::Space::pt18);

    // Header: the tile, the title and the source photograph.
    auto* header = new QHBoxLayout;
    header->setSpacing(ui::design::Space::pt14);
    header->addWidget(new ui::design::ZRSymbolTile(QStringLiteral("arrow.triangle.2.circlepath"),
                                                   {44, 12, ZRPalette::accentGradient(QRectF(0, 0, 44, 44)), 20,
                                                    ZRPalette::accentInk()},
                                                   this),
                      0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(ui::design::Space::pt3);
    auto* title = new QLabel(tr("Синхронизировать настройки"), this);
    ui::design::applyTextStyle(title, ui::design::TextStyle::sheetTitle());
    const QString source = tr("С фото «%1» на другие фото съёмки").arg(QString::fromStdString(request_.sourceName));
    auto* subtitle = new QLabel(this);
    ui::design::applyTextStyle(subtitle, ui::design::TextStyle::explanation());
    // What the margins, tile and gap leave of the width: 580 - 48 - 44 - 14 = 474 points. It
    // repeats the spacing used above, so the two must change together. A longer line loses its
    // middle, and the tooltip and accessible name keep the full text.
    const double room = sheetWidth - 2 * 24 - 44 - 14;
    subtitle->setText(QFontMetricsF(subtitle->font()).elidedText(source, Qt::ElideMiddle, room));
    subtitle->setToolTip(source);
    subtitle->setAccessibleName(source);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    stack->addLayout(header);

    // Scope.
    scope_ =
        new ui::design::ZRSegmented({{int(SyncScope::all), tr("Все фото · %1").arg(request_.others)},
                                     {int(SyncScope::untouched), tr("Без своих правок · %1").arg(request_.untouched)}},
                                    int(choices_.scope), this);
    // The segments carry the SyncScope values as integers, so the written value converts straight
    // back.
    connect(scope_, &ui::design::ZRSegmented::selectionWritten, this, [this](const QVariant& value) {
        choices_.scope = SyncScope(value.toInt());
        refresh();
    });
    stack->addWidget(scope_, 0, Qt::AlignLeft);

    // Checklist.
    auto* checklist = new QVBoxLayout;
    checklist->setSpacing(ui::design::Space::pt14);
    for (const auto group : groups) checklist->addWidget(buildGroup(group));
    checklist->addWidget(divider());
    tasteRow_ = new detail::SyncCheckRow(tr("Пульт и общая сила"), QStringLiteral("dial.medium"), this);
    // Needs no check of refreshing_: during a refresh the row reports the value already held in
    // choices_, and the nested refresh() returns at once.
    connect(tasteRow_, &QAbstractButton::toggled, this, [this](bool on) {
        choices_.taste = on;
        refresh();
    });
    checklist->addWidget(tasteRow_);
    // Without looks the row stays null and refresh() skips it. The stored look choice is still
    // kept in choices_, and apply() masks it when passing the settings on.
    if (looksEnabled_) {
        checklist->addWidget(divider());
        checklist->addWidget(new ui::design::ZREyebrow(tr("Цвет"), this));
        lookRow_ = new detail::SyncCheckRow(tr("Лук"), QStringLiteral("camera.filters"), this);
        connect(lookRow_, &QAbstractButton::toggled, this, [this](bool on) {
            choices_.look = on;
            refresh();
        });
        checklist->addWidget(lookRow_);
    }
    stack->addLayout(checklist);

    // Information line.
    auto* info = new QHBoxLayout;
    info->setSpacing(ui::design::Space::pt6);
    auto* infoSymbol = new QLabel(this);
    infoSymbol->setPixmap(ui::design::ZRSymbol::pixmap(QStringLiteral("info.circle"), 12, ZRPalette::textTertiary(),
                                                       devicePixelRatioF()));
    info->addWidget(infoSymbol, 0, Qt::AlignTop);
    auto* infoText = new QLabel(tr("Точки кисти не переносятся: у каждого фото они свои. Фото, которые ещё не "
                                   "открывались, получат «Авто», а поверх — выбранные инструменты"),
                                this);
    infoText->setWordWrap(true);
    ui::design::applyTextStyle(infoText, ui::design::TextStyle::note());
    info->addWidget(infoText, 1);
    stack->addLayout(info);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(ui::design::Space::pt10);
    selectAll_ = new ui::design::ZRButton(tr("Выбрать всё"), {ui::design::ZRButtonKind::ghost}, this);
    clearAll_ = new ui::design::ZRButton(tr("Снять всё"), {ui::design::ZRButtonKind::ghost}, this);
    cancel_ = new ui::design::ZRButton(tr("Отмена"), {ui::design::ZRButtonKind::secondary}, this);
    apply_ = new ui::design::ZRSymbolButton(QStringLiteral("arrow.triangle.2.circlepath"), QString(),
                                            {ui::design::ZRButtonKind::primary}, this);
    apply_->setDefault(true);
    apply_->setAutoDefault(true);
    // Push buttons in a dialog take Enter while focused unless this is switched off. With it off,
    // Enter still goes to the apply button when one of these three has the focus.
    for (auto* button : {selectAll_, clearAll_, cancel_}) button->setAutoDefault(false);
    connect(selectAll_, &QAbstractButton::clicked, this, [this] { setAll(true); });
    connect(clearAll_, &QAbstractButton::clicked, this, [this] { setAll(false); });
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(apply_, &QAbstractButton::clicked, this, &SyncSheet::apply);
    buttons->addWidget(selectAll_);
    buttons->addWidget(clearAll_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    stack->addLayout(buttons);

    // However the sheet closes, the workspace's request ends with it.
    connect(this, &QDialog::finished, this, [this] { workspace_.setSyncRequest(std::nullopt); });
}

// Builds one block: a heading with its group button, then the rows in two columns. It also
// registers the button and the rows in the members through which refresh() finds them.
QWidget* SyncSheet::buildGroup(ToolGroup group) {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::design::Space::pt6);
    auto* heading = new QHBoxLayout;
    heading->addWidget(new ui::design::ZREyebrow(ui::toolcolumn::title(group), block));
    heading->addStretch(1);
    auto* button = new GroupButton(block);
    // The group is captured by value, since the handler runs long after this call has returned.
    connect(button, &QAbstractButton::clicked, this, [this, group] { toggleGroup(group); });
    groupButtons_[std::size_t(group)] = button;
    heading->addWidget(button);
    column->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(ui::design::Space::pt8);
    grid->setVerticalSpacing(ui::design::Space::pt6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int index = 0;
    // Fills the grid row by row: index 2 goes to row 1, column 0. The counter is shared by
    // reference, so in the skin group the powder takes the first cell and the first tool lands
    // beside it.
    const auto place = [&](detail::SyncCheckRow* row) {
        grid->addWidget(row, index / 2, index % 2);
        ++index;
    };
    // The powder is not one of the tools but a flag of its own, so it gets its own row here and
    // separate handling in isGroupOn() and toggleGroup().
    if (group == ToolGroup::skin) {
        powderRow_ =
            new detail::SyncCheckRow(tr("Профессиональная пудра"), QStringLiteral("circle.hexagongrid"), block);
        connect(powderRow_, &QAbstractButton::toggled, this, [this](bool on) {
            choices_.powder = on;
            refresh();
        });
        place(powderRow_);
    }
    for (const auto tool : ui::toolcolumn::tools(group)) {
        auto* row = new detail::SyncCheckRow(ui::toolcolumn::title(tool), ui::toolcolumn::symbolName(tool), block);
        connect(row, &QAbstractButton::toggled, this, [this, tool](bool on) {
            // refresh() sets this row's tick while it walks the rows; returning here keeps the
            // tool set unchanged during that pass.
            if (refreshing_) return;
            if (on)
                choices_.tools.insert(tool);
            else
                choices_.tools.erase(tool);
            refresh();
        });
        toolRows_[tool] = row;
        place(row);
    }
    column->addLayout(grid);
    return block;
}

QWidget* SyncSheet::divider() { return new ui::design::ZRHairline(ZRPalette::hairline(), this); }

// Both counts come from the request, which never changes while the sheet is open. With 12 others
// and 5 untouched, switching the scope takes the button's number from 12 to 5.
int SyncSheet::targetCount() const { return choices_.scope == SyncScope::all ? request_.others : request_.untouched; }

// A scope without photographs blocks applying, however much is chosen.
bool SyncSheet::canApply() const {
    return targetCount() > 0 && (!choices_.tools.empty() || choices_.taste || choices_.powder || choices_.look);
}

QString SyncSheet::tasteNote() const {
    const auto& s = workspace_.editor().settings();
    const long long values[] = {percent(s.master), percent(s.mix.skin), percent(s.mix.face), percent(s.mix.shape)};
    // Compares the rounded percentages, so the note matches what would be displayed: a strength of
    // 0.996 rounds to 100 and counts as full, while 0.994 gives 99 and brings up the four numbers.
    if (values[0] == 100 && values[1] == 100 && values[2] == 100 && values[3] == 100) return tr("всё по 100%");
    return tr("общая %1 · кожа %2 · глаза %3 · форма %4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]);
}

bool SyncSheet::isGroupOn(ToolGroup group) const {
    for (const auto tool : ui::toolcolumn::tools(group))
        if (!choices_.tools.count(tool)) return false;
    return group != ToolGroup::skin || choices_.powder;
}

// A partly chosen group counts as off, so the first press completes it and the next one clears it.
// With every skin tool chosen but the powder off, a press only adds the powder.
void SyncSheet::toggleGroup(ToolGroup group) {
    // Taken before the loop, because the loop edits the very set that isGroupOn() reads.
    const bool wasOn = isGroupOn(group);
    for (const auto tool : ui::toolcolumn::tools(group)) {
        if (wasOn)
            choices_.tools.erase(tool);
        else
            choices_.tools.insert(tool);
    }
    if (group == ToolGroup::skin) choices_.powder = !wasOn;
    refresh();
}

// Leaves the scope as it is. The look flag is set even when its row is absent.
void SyncSheet::setAll(bool on) {
    choices_.tools = on ? SyncChoices::allTools() : std::set<DavurodTool>{};
    choices_.taste = on;
    choices_.powder = on;
    choices_.look = on;
    refresh();
}

void SyncSheet::apply() {
    // Checked again because apply() is public and can be called without the button, whose disabled
    // state would otherwise prevent this.
    if (!canApply()) return;
    // Stores the look choice unmasked, so a sheet opened without looks does not erase it; only the
    // value passed to the workspace is combined with looksEnabled_.
    choices_.write(defaults_);
    workspace_.syncSettings(choices_.tools, choices_.taste, choices_.powder, choices_.look && looksEnabled_,
                            choices_.scope);
    // Must come last: accepting emits finished(), whose handler clears the workspace's request.
    accept();
}

// Brings every control in line with choices_. setChecked() emits toggled(), whose handlers call
// back into this method; the flag turns those nested calls into plain returns.
void SyncSheet::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    const auto& source = workspace_.editor().settings();
    for (const auto& [tool, row] : toolRows_) {
        row->setChecked(choices_.tools.count(tool) > 0);
        // The note tells whether the tool is switched off in the source photograph, which is
        // independent of the tick: a ticked row can carry it too.
        row->setNote(toolEnabled(source, tool) ? QString() : tr("выкл."));
    }
    powderRow_->setChecked(choices_.powder);
    powderRow_->setNote(source.powder.enabled ? QString() : tr("выкл."));
    tasteRow_->setChecked(choices_.taste);
    tasteRow_->setNote(tasteNote());
    if (lookRow_ != nullptr) {
        lookRow_->setChecked(choices_.look);
        lookRow_->setNote(source.look.id.empty() ? tr("нет") : QString());
    }
    for (const auto group : groups) {
        // The array holds plain widgets, but buildGroup() puts only GroupButton objects into it,
        // so the cast holds. Every group in the list has its button by now.
        auto* button = static_cast<QPushButton*>(groupButtons_[std::size_t(group)]);
        // The label names what a press will do, not the present state: a complete group offers to
        // clear itself.
        button->setText(isGroupOn(group) ? tr("ни одного") : tr("все"));
        button->updateGeometry();
    }
    scope_->setSelection(int(choices_.scope));
    apply_->setLabel(tr("Синхронизировать · %1").arg(targetCount()));
    apply_->setEnabled(canApply());
    // Reached on every path past the guard. An early return added above would leave the flag set,
    // and later changes would no longer show.
    refreshing_ = false;
}

void SyncSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ZRPalette::sheet());
}

}  // namespace zr::app
