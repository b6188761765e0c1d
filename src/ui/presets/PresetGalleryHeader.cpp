/*
 * Stacks a title label above a word-wrapped subtitle label and reads both texts back from those
 * labels, which hold the only copy.
 */
#include "ui/presets/PresetGalleryHeader.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::presets {

PresetGalleryHeader::PresetGalleryHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(design::styledLabel(title, design::TextStyle::galleryTitle(), this)),
      subtitle_(design::styledLabel(subtitle, design::TextStyle::note(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::Space::pt2);
    layout->addWidget(title_);
    subtitle_->setWordWrap(true);
    // A hidden widget takes no room in the layout, so an empty subtitle leaves neither a blank
    // line nor the spacing below the title.
    subtitle_->setVisible(!subtitle.isEmpty());
    layout->addWidget(subtitle_);
}

QString PresetGalleryHeader::title() const { return title_->text(); }
QString PresetGalleryHeader::subtitle() const { return subtitle_->text(); }

}  // namespace zr::ui::presets
