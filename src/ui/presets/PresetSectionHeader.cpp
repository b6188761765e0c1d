/*
 * Lays a section title and its count at the left of a full-width row. The constructor and later
 * callers both go through setCount(), which alone decides whether the count is shown, and
 * countText() reads that state back from the label.
 */
#include "ui/presets/PresetSectionHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include "ui/design/Metrics.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::presets {

PresetSectionHeader::PresetSectionHeader(const QString& title, std::optional<int> count, QWidget* parent)
    : QWidget(parent), eyebrow_(new design::ZREyebrow(title, this)), count_(new QLabel(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(design::Space::pt8, design::Space::pt10, design::Space::pt8, design::Space::pt4);
    layout->setSpacing(design::Space::pt6);
    layout->addWidget(eyebrow_);
    count_->setFont(design::ZRFont::micro());
    QPalette palette = count_->palette();
    palette.setColor(QPalette::WindowText, design::ZRPalette::textTertiary());
    count_->setPalette(palette);
    layout->addWidget(count_);
    layout->addStretch(1);
    setCount(count);
}

void PresetSectionHeader::setCount(std::optional<int> count) {
    // No value, 0 and negative numbers hide the label; 1 and above are written in the default
    // locale's number format.
    const bool shown = count && *count >= 1;
    count_->setText(shown ? QLocale().toString(*count) : QString());
    count_->setVisible(shown);
}

QString PresetSectionHeader::title() const { return eyebrow_->text(); }
// isVisibleTo() asks whether the label would show along with its header, so the answer holds
// before the header is on screen.
QString PresetSectionHeader::countText() const { return count_->isVisibleTo(this) ? count_->text() : QString(); }

}  // namespace zr::ui::presets
