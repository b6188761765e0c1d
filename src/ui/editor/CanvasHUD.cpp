/*
 * Lays out the zoom bar and ties it to the canvas controller. Buttons and menu entries send
 * commands to the controller; its fit and percentage signals call refresh(), which updates the
 * label and the fit button, so a click never changes the bar's look directly. The capsule, its
 * shadow and the separator are painted here, inside margins the layout keeps free.
 */
#include "ui/editor/CanvasHUD.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "ui/design/FocusRing.h"
#include "ui/design/Metrics.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/editor/detail/EditorPaint.h"
#include "workspace/CanvasController.h"

namespace zr::ui::editor {

using design::ZRIconButton;

CanvasHUD::CanvasHUD(workspace::CanvasController& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    auto* row = new QHBoxLayout(this);
    // The bar takes the layout's ideal size and follows it when the label's width changes, so its
    // owner should place it but not resize it.
    row->setSizeConstraint(QLayout::SetFixedSize);
    // The margins first leave the shadow's room, then 4 pt between the capsule's edge and the
    // buttons.
    row->setContentsMargins(shadowRoom + design::Space::pt4, shadowRoom + design::Space::pt4,
                            shadowRoom + design::Space::pt4, shadowRoom + design::Space::pt4);
    row->setSpacing(design::Space::pt2);
    out_ = new ZRIconButton(QStringLiteral("minus"), tr("Уменьшить (Ctrl+−)"), false, 26, this);
    connect(out_, &QAbstractButton::clicked, this, [this] { canvas_.zoomOut(); });
    row->addWidget(out_, 0, Qt::AlignVCenter);

    menuButton_ = new QToolButton(this);
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    design::FocusRingFrame::attach(menuButton_, 6);
    // Removes the frame and the menu arrow, so only the text is seen on the capsule.
    menuButton_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; }"
                       "QToolButton::menu-indicator { image: none; width: 0px; }"));
    menuButton_->setFont(design::ZRFont::monospacedDigits(11.5, QFont::Medium));
    QPalette palette = menuButton_->palette();
    palette.setColor(QPalette::ButtonText, design::ZRPalette::textPrimary());
    menuButton_->setPalette(palette);
    // Texts narrower than this share one width, so the bar does not jump between, say, 50% and
    // 100%.
    menuButton_->setMinimumWidth(58);
    menu_ = new QMenu(menuButton_);
    menuButton_->setMenu(menu_);
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);

    in_ = new ZRIconButton(QStringLiteral("plus"), tr("Увеличить (Ctrl++)"), false, 26, this);
    connect(in_, &QAbstractButton::clicked, this, [this] { canvas_.zoomIn(); });
    row->addWidget(in_, 0, Qt::AlignVCenter);

    // Holds the separator's place in the row; paintEvent() draws the line at its geometry.
    separator_ = new QWidget(this);
    separator_->setFixedSize(1, 16);
    row->addSpacing(design::Space::pt3);
    row->addWidget(separator_, 0, Qt::AlignVCenter);
    row->addSpacing(design::Space::pt3);

    fit_ = new ZRIconButton(QStringLiteral("plus.magnifyingglass"), QString(), false, 26, this);
    // The state is read at the moment of the click, so one connection serves both directions.
    connect(fit_, &QAbstractButton::clicked, this, [this] {
        if (canvas_.isFit())
            canvas_.actualSize();
        else
            canvas_.fit();
    });
    row->addWidget(fit_, 0, Qt::AlignVCenter);

    connect(&canvas_, &workspace::CanvasController::isFitChanged, this, &CanvasHUD::refresh);
    connect(&canvas_, &workspace::CanvasController::zoomPercentChanged, this, &CanvasHUD::refresh);
    fillMenu();
    refresh();
}

// clear() deletes the actions the menu owns, so filling it again replaces the entries instead of
// doubling them.
void CanvasHUD::fillMenu() {
    menu_->clear();
    menu_->addAction(tr("Вписать в окно"), this, [this] { canvas_.fit(); });
    menu_->addSeparator();
    // zoomTo() takes a scale, not a percentage: 0.5 for 50%, 4 for 400%.
    menu_->addAction(QStringLiteral("50%"), this, [this] { canvas_.zoomTo(0.5); });
    menu_->addAction(QStringLiteral("100%"), this, [this] { canvas_.actualSize(); });
    menu_->addAction(QStringLiteral("200%"), this, [this] { canvas_.zoomTo(2); });
    menu_->addAction(QStringLiteral("400%"), this, [this] { canvas_.zoomTo(4); });
}

// The menu button tells the present state, while the fit button shows what its next click will do:
// when fitted, it offers 100%.
void CanvasHUD::refresh() {
    const bool fitted = canvas_.isFit();
    menuButton_->setText(fitted ? tr("Вписать") : QStringLiteral("%1%").arg(canvas_.zoomPercent()));
    menuButton_->setAccessibleName(menuButton_->text());
    fit_->setSymbol(fitted ? QStringLiteral("plus.magnifyingglass")
                           : QStringLiteral("arrow.down.right.and.arrow.up.left"));
    fit_->setHelp(fitted ? tr("Масштаб 100% (Z)") : tr("Вписать в окно (Z)"));
}

// An action keeps the text it was created with, so a new language needs the menu filled again;
// refresh() then translates the label and the fit button's help.
void CanvasHUD::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        fillMenu();
        refresh();
    }
}

QRectF CanvasHUD::capsule() const { return QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom); }

void CanvasHUD::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = capsule();
    // Painting is clipped at the widget's edge, so the blur of 10 and the drop of 4 are matched to
    // shadowRoom, 10 + 4 = 14. The shadow comes first so that the plate covers its middle.
    design::paintShadow(painter, shape, shape.height() / 2, design::ZRPalette::floatShadow(), 10, QPointF(0, 4));
    detail::paintCapsule(painter, shape, design::ZRPalette::hudPlate(), design::ZRPalette::border());
    painter.fillRect(separator_->geometry(), design::ZRPalette::border());
}

}  // namespace zr::ui::editor
