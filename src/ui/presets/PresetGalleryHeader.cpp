#include "ui/presets/PresetGalleryHeader.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/design/TextStyle.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::presets {

namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = design::styledLabel(text, {font, color}, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

PresetGalleryHeader::PresetGalleryHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(label(title, design::ZRFont::titleMedium(), design::ZRPalette::textPrimary(), this)),
      subtitle_(label(subtitle, design::ZRFont::caption(), design::ZRPalette::textTertiary(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(title_);
    subtitle_->setWordWrap(true);
    subtitle_->setVisible(!subtitle.isEmpty());
    layout->addWidget(subtitle_);
}

QString PresetGalleryHeader::title() const { return title_->text(); }
QString PresetGalleryHeader::subtitle() const { return subtitle_->text(); }

}  // namespace zr::ui::presets
