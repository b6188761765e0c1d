/*
 * Floats a capsule over the canvas with the brush's mode and size, plus a shortcut hint until it
 * is dismissed. Signals from the model and the close button all end in `refresh`, which reads
 * everything anew from the model and the `coach_` preference, so it doesn't matter which of them
 * changed. The layout then sizes the widget, and painting draws the shadow and plate inside the
 * margin kept free for them.
 */
#include "ui/editor/BrushCanvasHUD.h"

#include <QHBoxLayout>
#include <QPainter>

#include <utility>

#include "ui/design/Metrics.h"
#include "ui/design/Shadow.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/editor/BrushPresentation.h"
#include "ui/editor/detail/EditorPaint.h"
#include "ui/design/ZRPlainButton.h"
#include "ui/editor/detail/SymbolLabel.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::editor {

using design::ZRFont;

BrushCanvasHUD::BrushCanvasHUD(workspace::WorkspaceModel& model, ViewPreference coach, QWidget* parent)
    : QWidget(parent), model_(model), coach_(std::move(coach)) {
    auto* row = new QHBoxLayout(this);
    // Holds the widget at its layout's size hint, so the capsule shrinks when the hint and button
    // go and follows the length of the texts.
    row->setSizeConstraint(QLayout::SetFixedSize);
    // `shadowRoom` is the outer part that `capsule` takes off again, and the rest is padding
    // inside the plate. Both places have to use the same value.
    row->setContentsMargins(shadowRoom + design::Space::pt12, shadowRoom + design::Space::pt7,
                            shadowRoom + design::Space::pt12, shadowRoom + design::Space::pt7);
    row->setSpacing(design::Space::pt9);
    symbol_ = new detail::SymbolLabel(QString(), QString(), design::TextStyle::accentHeading(), this);
    title_ = new detail::SymbolLabel(QString(), QString(), design::TextStyle::heading(), this);
    size_ = new detail::SymbolLabel(QString(), QString(), design::TextStyle::readout(), this);
    hint_ = new detail::SymbolLabel(QString(), tr("Alt — защитить · [ ] или Ctrl+прокрутка — размер · Esc — выйти"),
                                    design::TextStyle::detail(), this);
    close_ = new design::ZRPlainButton(QStringLiteral("xmark"), QString(), design::TextStyle::note(), this);
    close_->setHelp(tr("Закрыть"));
    connect(close_, &QAbstractButton::clicked, this, [this] {
        // True means the hint was dismissed. It is stored first because `refresh` reads it back to
        // hide the hint and this button.
        coach_.set(true);
        refresh();
    });
    for (QWidget* part : std::initializer_list<QWidget*>{symbol_, title_, size_, hint_, close_})
        row->addWidget(part, 0, Qt::AlignVCenter);

    using M = workspace::WorkspaceModel;
    for (auto signal : {&M::brushModeChanged, &M::brushSizeChanged})
        connect(&model_, signal, this, &BrushCanvasHUD::refresh);
    refresh();
}

void BrushCanvasHUD::refresh() {
    const auto mode = model_.brushMode();
    symbol_->setSymbol(brushModeSymbol(mode));
    title_->setText(brushModeTitle(mode));
    size_->setText(brushSizeText(model_.brushSize()));
    const bool hint = !coach_.value();
    hint_->setVisible(hint);
    close_->setVisible(hint);
    // Built from the labels, so it has to come after both texts are set.
    setAccessibleName(title_->text() + QStringLiteral(" · ") + size_->text());
}

QString BrushCanvasHUD::modeTitle() const { return title_->text(); }
QString BrushCanvasHUD::sizeText() const { return size_->text(); }
// `isHidden` reports the hint's own setting; `isVisible` would also be false whenever the HUD or a
// parent isn't on screen.
bool BrushCanvasHUD::hintShown() const { return !hint_->isHidden(); }

QRectF BrushCanvasHUD::capsule() const {
    return QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
}

void BrushCanvasHUD::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = capsule();
    // The shadow goes under the plate, so it comes first.
    design::paintShadow(painter, shape, shape.height() / 2, design::ZRPalette::floatShadow(), 10, QPointF(0, 4));
    detail::paintCapsule(painter, shape, design::ZRPalette::brushPlate(), design::ZRPalette::border());
}

}  // namespace zr::ui::editor
