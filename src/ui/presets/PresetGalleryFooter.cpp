/*
 * Lays out the strip under the preset list, with a legend for the star on the left and the import
 * button on the right. It holds no state and does no importing: a click is passed on as
 * importRequested(), which the gallery handles.
 */
#include "ui/presets/PresetGalleryFooter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/design/Metrics.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::presets {
namespace {

// Draws the legend's star, scaled to the widget's fixed square.
class StarMark : public QWidget {
public:
    explicit StarMark(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        design::ZRSymbol::paint(painter, QRectF(rect()), QStringLiteral("star.fill"), design::ZRPalette::warning());
    }
};

}  // namespace

PresetGalleryFooter::PresetGalleryFooter(bool showsLegend, QWidget* parent)
    : QWidget(parent), legend_(new QWidget(this)),
      import_(new design::ZRButton(tr("Импорт…"), {design::ZRButtonKind::ghost, false, false}, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::Space::pt10, design::Space::pt8, design::Space::pt10, design::Space::pt8);
    row->setSpacing(design::Space::pt8);
    auto* legendRow = new QHBoxLayout(legend_);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(design::Space::pt5);
    legendRow->addWidget(new StarMark(legend_));
    auto* text = new QLabel(tr("— пресет для новых фото"), legend_);
    text->setFont(design::ZRFont::caption());
    // Changes a copy of the label's palette, so the other colours stay as they were.
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, design::ZRPalette::textTertiary());
    text->setPalette(palette);
    legendRow->addWidget(text);
    // A hidden legend takes no room in the row.
    legend_->setVisible(showsLegend);
    row->addWidget(legend_);
    // The stretch keeps the button at the right edge even without the legend; the spacing after it
    // remains as a gap when the stretch shrinks to nothing.
    row->addStretch(1);
    row->addSpacing(design::Space::pt8);
    import_->setToolTip(tr("Импортировать пресеты из файлов .zrpreset"));
    row->addWidget(import_);
    connect(import_, &QAbstractButton::clicked, this, &PresetGalleryFooter::importRequested);
}

}  // namespace zr::ui::presets
