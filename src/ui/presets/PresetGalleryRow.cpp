/*
 * Draws one preset row and turns pointer, keyboard and focus events into signals that carry the
 * preset's id. What is shown follows from the state, the hover flag and the focus flag; geometry()
 * turns these into rectangles, which placeChildren uses for the real child widgets and paintEvent
 * for everything painted. Whoever changes one of those inputs must therefore call placeChildren
 * and update. Rows are reused for different presets, so the id is read from the state at the
 * moment a signal is sent.
 */
#include "ui/presets/PresetGalleryRow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "ui/design/FocusRing.h"
#include "ui/design/Metrics.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/ZRBadge.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/presets/PresetGlyph.h"
#include "ui/presets/detail/PresetGalleryRowAccessible.h"

namespace zr::ui::presets {
namespace {

using design::ZRPalette;

constexpr double padding = 8;
constexpr double spacing = 10;
constexpr double nameLineHeight = 18;
constexpr double lineSpacing = 3;
constexpr double accessorySpacing = 3;
constexpr double markWidth = 16;
constexpr double radius = design::Radius::pt9;

QFont nameFont(bool strong) { return strong ? design::ZRFont::rowEmphasis() : design::ZRFont::rowMedium(); }
QFont detailFont() { return design::ZRFont::caption(); }
QFont shortcutFont() { return design::ZRFont::eyebrowMedium(); }

// The "…" button: a symbol in a 20 × 18 frame whose menu the row builds.
class ActionsButton : public QAbstractButton {
public:
    explicit ActionsButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(20, 18);
        setToolTip(PresetGalleryRow::tr("Действия с пресетом"));
        setAccessibleName(toolTip());
        // Tab reaches the button, but clicking it does not take the focus.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) design::paintFocusRing(painter, QRectF(rect()), 5);
        const double side = 14;
        design::ZRSymbol::paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                                QStringLiteral("ellipsis"), ZRPalette::textSecondary());
    }
};

}  // namespace

PresetGalleryRow::PresetGalleryRow(QWidget* parent)
    : QWidget(parent),
      star_(new design::ZRIconButton(QStringLiteral("star"), tr("Использовать для новых фото"), false, 20, this)),
      actions_(new ActionsButton(this)), badge_(new design::ZRBadge(tr("изменён"), ZRPalette::accent(), this)) {
    detail::installRowAccessibility();
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    star_->hide();
    actions_->hide();
    badge_->hide();
    // Focus events go to the buttons themselves, so the row must filter them to learn that the
    // focus is still within it.
    star_->installEventFilter(this);
    actions_->installEventFilter(this);
    connect(star_, &QAbstractButton::clicked, this, [this] { emit starClicked(state_.item.id); });
    // The member is a plain QWidget pointer because the button's class is local to this file,
    // hence the cast. The menu opens at the button's lower left corner.
    connect(static_cast<QAbstractButton*>(actions_), &QAbstractButton::clicked, this,
            [this] { openMenu(actions_->mapToGlobal(QPoint(0, actions_->height()))); });
}

void PresetGalleryRow::setState(State state) {
    // The list calls this on each scroll step, so an equal state returns before any repaint or
    // accessibility event.
    if (state == state_) return;
    // Both comparisons need the old state and so come before the move.
    const bool named = state.item.name != state_.item.name;
    const bool selected = state.checked != state_.checked;
    state_ = std::move(state);
    // Only the highlighted row is a Tab stop; the arrows move between rows.
    setFocusPolicy(state_.highlighted ? Qt::TabFocus : Qt::NoFocus);
    setAccessibleName(state_.item.name);
    setAccessibleDescription(state_.item.detail);
    // Sent after the new name is set, so a screen reader that asks in response gets the new one.
    if (named) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    if (selected) {
        QAccessible::State changed;
        // The flag marks which state changed, not its new value; it is set when the check goes
        // away too.
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Must follow the assignment of the state, since geometry() reads it.
    placeChildren();
    update();
}

// Space and the click both end here, so this one test covers a disabled item for both.
void PresetGalleryRow::choose() {
    if (state_.item.disabled) return;
    emit chosen(state_.item.id);
}

// Returns null when no builder is set. The menu is filled before popup(), which returns without
// waiting for a choice; the returned pointer is good only until the menu closes.
QMenu* PresetGalleryRow::openMenu(const QPoint& globalPosition) {
    if (!builder_) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    builder_(*menu, state_.item);
    menu->popup(globalPosition);
    return menu;
}

QSize PresetGalleryRow::sizeHint() const { return {300, rowHeight}; }

bool PresetGalleryRow::showsShortcut() const {
    return state_.item.shortcut.has_value() && (hovering_ || state_.highlighted);
}

// The badge takes the place of the check mark, so a modified preset shows the badge alone.
bool PresetGalleryRow::showsCheckMark() const { return state_.checked && !state_.modified; }

// Accessories get their full widths first and the name takes what is left; a part that is not
// shown keeps a null rectangle, which callers test for. At width 300, a checked, hovered row
// without shortcut or star has a group of 20 + 3 + 16 = 39: the actions button starts at 292 - 39
// = 253, the check at 276, and the name runs from 48 to 292 - 39 - 4 = 249.
PresetGalleryRow::Geometry PresetGalleryRow::geometry() const {
    Geometry g;
    const double textLeft = padding + glyphSize + spacing;
    const double right = width() - padding;
    const double detailHeight = QFontMetricsF(detailFont()).height();
    const double top = (height() - (nameLineHeight + lineSpacing + detailHeight)) / 2;
    // The accessory group at its natural size, from the right edge leftwards.
    std::vector<std::pair<QRectF*, double>> members;
    // The extra 6 leaves 3 on each side of the centred label.
    if (showsShortcut())
        members.push_back({&g.shortcut, QFontMetricsF(shortcutFont()).horizontalAdvance(*state_.item.shortcut) + 6});
    if (showsButtons()) {
        // A starred preset has the painted mark further on instead of this button, so the two
        // never appear together.
        if (state_.showsStar && !state_.starred) members.push_back({&g.starButton, 20});
        members.push_back({&g.actionsButton, 20});
    }
    if (state_.showsStar && state_.starred) members.push_back({&g.starMark, markWidth});
    if (state_.modified)
        members.push_back({&g.badge, double(badge_->sizeHint().width())});
    else if (state_.checked)
        members.push_back({&g.check, markWidth});
    double groupWidth = 0;
    for (const auto& member : members) groupWidth += member.second;
    // The test matters: size() is unsigned, and subtracting 1 from an empty group's size would
    // wrap to a huge number.
    if (!members.empty()) groupWidth += accessorySpacing * double(members.size() - 1);
    double x = right - groupWidth;
    for (const auto& [rect, w] : members) {
        *rect = QRectF(x, top, w, nameLineHeight);
        x += w + accessorySpacing;
    }
    const double nameRight = right - groupWidth - (members.empty() ? 0 : 4);
    // The name's width stops at 0 when the accessories need all the room. The detail line lies
    // below them and keeps the full width.
    g.name = QRectF(textLeft, top, std::max(0.0, nameRight - textLeft), nameLineHeight);
    g.detail = QRectF(textLeft, top + nameLineHeight + lineSpacing, std::max(0.0, right - textLeft), detailHeight);
    return g;
}

QRectF PresetGalleryRow::starMarkRect() const { return geometry().starMark; }
QRectF PresetGalleryRow::checkMarkRect() const { return geometry().check; }
QRectF PresetGalleryRow::nameRect() const { return geometry().name; }

// Must measure with the same font as paintEvent uses, heavier for a checked or modified preset, or
// the cut would not match the drawn width.
QString PresetGalleryRow::shownName() const {
    const QRectF name = geometry().name;
    return QFontMetricsF(nameFont(state_.checked || state_.modified))
        .elidedText(state_.item.name, Qt::ElideRight, name.width());
}

void PresetGalleryRow::placeChildren() {
    const Geometry g = geometry();
    const auto place = [this](QWidget* child, const QRectF& rect) {
        if (rect.isNull()) {
            // A button going away with the focus (the star once used) hands it to its row.
            const bool focused = child->hasFocus();
            // The focus is read before this call because hiding a widget takes the focus from it.
            child->hide();
            if (focused) setFocus(Qt::OtherFocusReason);
            return;
        }
        // The actions button has no size hint of its own and falls back to its fixed 20 × 18; the
        // child is then centred in its slot at its own size.
        const QSize size = child->sizeHint().isValid() ? child->sizeHint() : child->size();
        child->setGeometry(int(std::lround(rect.center().x() - size.width() / 2.0)),
                           int(std::lround(rect.center().y() - size.height() / 2.0)), size.width(), size.height());
        child->show();
    };
    place(star_, g.starButton);
    place(actions_, g.actionsButton);
    place(badge_, g.badge);
}

// The accessories are set from the right edge, so a new width moves them.
void PresetGalleryRow::resizeEvent(QResizeEvent*) { placeChildren(); }

void PresetGalleryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(rect());
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);
    if (state_.highlighted) painter.fillPath(shape, design::withOpacity(design::ZRPalette::control(), 0.85));

    const Geometry g = geometry();
    const QRectF glyph(padding, (height() - glyphSize) / 2, glyphSize, glyphSize);
    PresetGlyph::paint(painter, glyph, state_.item.symbol, state_.item.monogram, state_.item.disabled);

    // The pen dims a disabled item's name, while the font depends on the marks alone.
    painter.setFont(nameFont(state_.checked || state_.modified));
    painter.setPen(state_.item.disabled ? ZRPalette::textSecondary() : ZRPalette::textPrimary());
    painter.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, shownName());
    painter.setFont(detailFont());
    painter.setPen(ZRPalette::textTertiary());
    painter.drawText(g.detail, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(detailFont()).elidedText(state_.item.detail, Qt::ElideRight, g.detail.width()));
    // The label is drawn with the tertiary pen left over from the detail line, so the order of
    // these two matters.
    if (!g.shortcut.isNull()) {
        painter.setFont(shortcutFont());
        painter.drawText(g.shortcut, Qt::AlignCenter, *state_.item.shortcut);
    }
    if (!g.starMark.isNull()) {
        const double side = 10.5 * 1.15;
        design::ZRSymbol::paint(
            painter, QRectF(g.starMark.center().x() - side / 2, g.starMark.center().y() - side / 2, side, side),
            QStringLiteral("star.fill"), ZRPalette::warning());
    }
    if (!g.check.isNull()) {
        const double side = 11 * 1.15;
        design::ZRSymbol::paint(painter,
                                QRectF(g.check.center().x() - side / 2, g.check.center().y() - side / 2, side, side),
                                QStringLiteral("checkmark"), ZRPalette::accent());
    }
    // Tests the checked flag, not showsCheckMark(), so a modified preset that has lost its check
    // mark keeps its outline, stronger while highlighted.
    if (state_.checked) {
        design::strokeInside(painter, body, radius,
                             QPen(design::withOpacity(ZRPalette::accent(), state_.highlighted ? 0.5 : 0.32), 1));
    }
    if (hasFocus()) design::paintFocusRing(painter, body, radius);
}

void PresetGalleryRow::keyPressEvent(QKeyEvent* event) {
    // Space with a modifier is not taken and falls through to the base class.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        choose();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        openMenu(mapToGlobal(QPoint(0, height())));
        event->accept();
        return;
    }
    // The base class leaves the event ignored, so keys not used here, such as the arrows, pass on
    // to the parent.
    QWidget::keyPressEvent(event);
}

void PresetGalleryRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    followFocus();
}

void PresetGalleryRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    followFocus();
}

bool PresetGalleryRow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == star_ || watched == actions_) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        followFocus();
    // The filter only observes; the button still gets its focus event.
    return QWidget::eventFilter(watched, event);
}

// The focus has already moved when the old holder hears of it. Focus gone to another window (the
// actions menu) or to none (the window deactivated) keeps the buttons as they are.
void PresetGalleryRow::followFocus() {
    const QWidget* focus = QApplication::focusWidget();
    // Returning here leaves the focus flag unchanged, so the button that opened the menu does not
    // vanish under it.
    if (!focus || focus->window() != window()) {
        update();
        return;
    }
    const bool within = focus && (focus == this || isAncestorOf(focus));
    // The buttons move only when the focus enters or leaves the row as a whole. The repaint below
    // runs regardless, since the row's ring also changes when the focus passes between the row and
    // its button.
    if (within != focusWithin_) {
        focusWithin_ = within;
        placeChildren();
    }
    update();
}

void PresetGalleryRow::enterEvent(QEnterEvent* event) {
    if (!hovering_) {
        hovering_ = true;
        // Hovering brings in the buttons and the shortcut, which shortens the name, so placing and
        // repainting go together.
        placeChildren();
        update();
    }
    emit hoverChanged(state_.item.id, true);
    QWidget::enterEvent(event);
}

void PresetGalleryRow::leaveEvent(QEvent* event) {
    if (hovering_) {
        hovering_ = false;
        // Buttons stay if the focus is still within the row.
        placeChildren();
        update();
    }
    emit hoverChanged(state_.item.id, false);
    QWidget::leaveEvent(event);
}

void PresetGalleryRow::mousePressEvent(QMouseEvent* event) {
    // Pressing another button in the middle of a left click clears the flag and so cancels the
    // click.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void PresetGalleryRow::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs both press and release of the left button, with the release inside the row;
    // dragging out before letting go chooses nothing.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) choose();
    event->accept();
}

// A disabled item gets its menu too, since openMenu does not look at that flag.
void PresetGalleryRow::contextMenuEvent(QContextMenuEvent* event) {
    openMenu(event->globalPos());
    event->accept();
}

}  // namespace zr::ui::presets
