#pragma once
// One preset in the gallery: its glyph, name and detail line, its marks (check, "modified" badge,
// star), its shortcut label and, under the pointer, the star button and the actions button. A
// click chooses it unless it is disabled; what choosing, starring and the menu do is the
// gallery's. Always 48 pt high; a long name is cut before the accessories give way.
//
// From the keyboard the highlighted row is the list's one Tab stop (the arrows move the
// highlight); while it or one of its buttons holds the focus, its buttons show and Tab reaches
// them. Space chooses it, the menu key opens its actions.
#include <QWidget>

#include <functional>

#include "ui/presets/PresetGalleryItem.h"

class QMenu;

namespace zr::ui::design {
class ZRBadge;
class ZRIconButton;
}  // namespace zr::ui::design

namespace zr::ui::presets {

class PresetGalleryRow : public QWidget {
    Q_OBJECT
public:
    struct State {
        PresetGalleryItem item;
        bool checked = false;
        bool modified = false;
        bool starred = false;
        bool showsStar = false;
        bool highlighted = false;
        friend bool operator==(const State&, const State&) = default;
    };
    // Fills the actions menu of an item.
    using MenuBuilder = std::function<void(QMenu&, const PresetGalleryItem&)>;

    static constexpr int rowHeight = 48;
    static constexpr double glyphSize = 30;

    explicit PresetGalleryRow(QWidget* parent = nullptr);

    void setState(State state);
    const State& state() const { return state_; }
    void setMenuBuilder(MenuBuilder builder) { builder_ = std::move(builder); }
    bool isHovering() const { return hovering_; }
    // Whether the row or one of its buttons holds the keyboard focus.
    bool holdsFocus() const { return focusWithin_; }

    // Chooses the row, as a click does; nothing when its item is disabled.
    void choose();
    // Shows the actions menu at a global position; the menu deletes itself when it closes.
    QMenu* openMenu(const QPoint& globalPosition);

    // What is drawn, for tests and the accessible name.
    QString shownName() const;
    bool showsShortcut() const;
    bool showsCheckMark() const;
    design::ZRIconButton* starButton() const { return star_; }
    QWidget* actionsButton() const { return actions_; }
    design::ZRBadge* badge() const { return badge_; }
    QRectF starMarkRect() const;
    QRectF checkMarkRect() const;
    QRectF nameRect() const;

    QSize sizeHint() const override;

signals:
    void chosen(const std::string& id);
    void starClicked(const std::string& id);
    void hoverChanged(const std::string& id, bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Geometry {
        QRectF name;
        QRectF detail;
        QRectF shortcut;
        QRectF starButton;
        QRectF actionsButton;
        QRectF starMark;
        QRectF badge;
        QRectF check;
    };
    Geometry geometry() const;
    void placeChildren();
    void followFocus();
    bool showsButtons() const { return hovering_ || focusWithin_; }

    State state_;
    MenuBuilder builder_;
    bool hovering_ = false;
    bool pressed_ = false;
    bool focusWithin_ = false;
    design::ZRIconButton* star_;
    QWidget* actions_;
    design::ZRBadge* badge_;
};

}  // namespace zr::ui::presets
