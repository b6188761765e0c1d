#pragma once
// The text button every panel, card and sheet uses: four kinds, two sizes, optionally as wide as
// its layout allows, optionally with a symbol before its text (the text stays its spoken name).
// Hover and press move 0…1 progresses, so fills, shadow and scale blend.
//
// A primary button casts a shadow beyond its body. Qt clips a widget's painting to its own
// rectangle, so the widget is larger than the body by `shadowMargins()` (the same above and
// below, so a layout that centres a row of buttons keeps their bodies on one line); the body,
// 28 or 40 pt high, is `bodyRect()`. The other kinds have no margins.
#include <QMargins>
#include <QPushButton>
#include <QRectF>

#include "ui/design/PaintCache.h"

namespace zr::ui::design {

class ZRMotion;

enum class ZRButtonKind { primary, secondary, ghost, destructive };

struct ZRButtonStyle {
    ZRButtonKind kind = ZRButtonKind::secondary;
    bool large = false;
    bool fullWidth = false;

    bool operator==(const ZRButtonStyle&) const = default;
};

class ZRButton : public QPushButton {
    Q_OBJECT
public:
    explicit ZRButton(const QString& text, ZRButtonStyle style = {}, QWidget* parent = nullptr);

    ZRButtonStyle buttonStyle() const { return style_; }
    void setButtonStyle(ZRButtonStyle style);
    // A symbol of resources/icons drawn in the label's colour before the text; empty: none.
    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    bool isHovering() const { return hovering_; }

    // Where the rounded body lies inside the widget.
    QRectF bodyRect() const;
    // The room kept around the body of a style for its shadow.
    static QMargins shadowMargins(ZRButtonStyle style);
    // Body height and corner radius of a style.
    static double bodyHeight(ZRButtonStyle style) { return style.large ? 40 : 28; }
    static double cornerRadius(ZRButtonStyle style) { return style.large ? 10 : 7; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void applyStyle();
    void setHovering(bool hovering);
    void followDown();

    ZRButtonStyle style_;
    QString symbol_;
    bool hovering_ = false;
    bool focusRing_ = false;
    ZRMotion* hover_;
    ZRMotion* press_;
    PaintCache look_;
};

}  // namespace zr::ui::design
