/*
 * Shows a placeholder card with a symbol tile, a title, an explanation and, where allowed, a save
 * button. The widget does not save anything: the button's click is passed on as saveRequested for
 * the owner to handle. The card's background is painted by the widget itself under its child
 * labels, so the layout margins and the painted rectangle have to agree.
 */
#include "ui/presets/PresetEmptyCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbolTile.h"

namespace zr::ui::presets {
namespace {

using design::ZRPalette;

// The card is padded 4 left and right inside the widget; the tile sits 12 in from the card.
constexpr double outer = 4;
// Also the margin above and below the content, where there is no outer inset.
constexpr double inner = 12;
constexpr double tile = 30;

}  // namespace

PresetEmptyCard::PresetEmptyCard(bool canSave, QWidget* parent)
    : QWidget(parent),
      save_(new design::ZRButton(tr("Сохранить мои настройки"), {design::ZRButtonKind::secondary, false, false}, this)) {
    auto* column = new QVBoxLayout(this);
    // The side margins are 4 + 12 = 16 because they count from the widget's edge, while the card
    // is painted 4 further in.
    column->setContentsMargins(int(outer + inner), int(inner), int(outer + inner), int(inner));
    column->setSpacing(design::Space::pt10);
    auto* row = new QHBoxLayout;
    row->setSpacing(design::Space::pt10);
    // The gradient's rectangle repeats the 13 * 1.2 = 15.6 passed just before it, so the two
    // figures should change together. Top alignment keeps the tile beside the title when the text
    // wraps onto more lines.
    row->addWidget(new design::ZRSymbolTile(QStringLiteral("bookmark"),
                                            {int(tile), 8, design::withOpacity(ZRPalette::accent(), 0.1), 13 * 1.2,
                                             ZRPalette::accentGradient(QRectF(0, 0, 13 * 1.2, 13 * 1.2))},
                                            this),
                   0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::Space::pt3);
    auto* title = design::styledLabel(tr("Здесь появятся ваши пресеты"), design::TextStyle::emptyTitle(), this);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* body = design::styledLabel(
        tr("Настройте фото по вкусу и сохраните — дальше такие же настройки применятся в один клик"),
        design::TextStyle::detail(), this);
    body->setWordWrap(true);
    texts->addWidget(body);
    // The stretch gives the texts all the width the tile leaves, and word wrap lets them fold when
    // that is little.
    row->addLayout(texts, 1);
    column->addLayout(row);
    auto* buttonRow = new QHBoxLayout;
    // The indent is the tile's 30 plus the 10 gap beside it, which lines the button up with the
    // left edge of the texts.
    buttonRow->setContentsMargins(design::Space::pt40, 0, 0, 0);
    buttonRow->addWidget(save_);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    connect(save_, &QAbstractButton::clicked, this, &PresetEmptyCard::saveRequested);
    setCanSave(canSave);
}

// Hiding the button also frees its space in the layout, so the card gets shorter. The button has a
// parent from its creation, so showing it here can't open it as a window of its own.
void PresetEmptyCard::setCanSave(bool canSave) { save_->setVisible(canSave); }

void PresetEmptyCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    design::CardBody body;
    body.radius = design::Radius::pt10;
    body.fill = design::ZRPalette::faintFill();
    body.edge = design::ZRPalette::border();
    // Inset on the sides only: in a widget 300 wide the card runs from 4 to 296 and takes the full
    // height.
    design::paintCardBody(painter, QRectF(rect()).adjusted(outer, 0, -outer, 0), body);
}

}  // namespace zr::ui::presets
