/*
 * Shows the workspace's export options in pickers, a slider and a switch, and writes the user's
 * choices back. The widgets hold no options of their own: a change copies the workspace's current
 * options, alters one field and stores the whole. The workspace's exportOptionsChanged signal then
 * leads to refresh, which brings the controls in line with the stored values and shows those that
 * suit the format. Changes made elsewhere arrive by the same path, so refresh must not cause
 * another write.
 */
#include "ui/batch/ExportOptionsCard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "engine/export/ExportOptions.h"
#include "ui/design/Metrics.h"
#include "ui/design/NumberText.h"
#include "ui/design/ZRComboBox.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSwitch.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::batch {
namespace {

using engine::ExportBitDepth;
using engine::ExportColorSpace;
using engine::ExportFormat;

constexpr int pickerWidth = 150;

// The layout reparents the label and the control to the row, so the row owns both. Only a
// ZRComboBox is given the label; for the metadata switch the cast yields null and the step is
// skipped.
QWidget* line(const QString& title, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(title);
    text->setTextFormat(Qt::PlainText);
    text->setFont(design::ZRFont::label());
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, design::ZRPalette::textSecondary());
    text->setPalette(palette);
    layout->addWidget(text);
    layout->addStretch(1);
    layout->addWidget(control);
    if (auto* combo = qobject_cast<design::ZRComboBox*>(control)) combo->setLabel(text);
    return row;
}

// A picker whose entries carry their value's number; its row's label names it.
design::ZRComboBox* picker(std::initializer_list<std::pair<QString, int>> entries) {
    auto* combo = new design::ZRComboBox;
    for (const auto& [text, value] : entries) combo->addItem(text, value);
    return combo;
}

// Moves the picker without its signals, so listeners don't take a refresh for a choice. A value
// with no entry makes findData return -1, which leaves the picker with nothing selected.
void select(QComboBox* combo, int value) {
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(combo->findData(value));
}

}  // namespace

// The text is rounded to a whole percent while the stored value keeps its fraction: 0.876 becomes
// 87.6 and reads "88".
QString ExportOptionsCard::qualityText(double quality) {
    // Halves away from zero.
    return QString::number(std::lround(quality * 100));
}

std::optional<double> ExportOptionsCard::parseQuality(const QString& typed) {
    // Read as a percentage: the number read, when finite, over 100.
    return design::parsePercentText(typed);
}

// depthLine_ is built around depth_, so depth_ must stay declared before it in the class. quality_
// starts as null because its setup, with functions that capture this object, is put together in
// the body.
ExportOptionsCard::ExportOptionsCard(workspace::WorkspaceModel& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace), format_(picker({{tr("Как у исходника"), int(ExportFormat::original)},
                                                              {QStringLiteral("JPEG"), int(ExportFormat::jpeg)},
                                                              {QStringLiteral("TIFF"), int(ExportFormat::tiff)},
                                                              {QStringLiteral("PNG"), int(ExportFormat::png)},
                                                              {QStringLiteral("HEIC"), int(ExportFormat::heic)}})),
      depth_(picker({{tr("Как у исходника"), int(ExportBitDepth::automatic)},
                     {tr("8 бит"), int(ExportBitDepth::eight)},
                     {tr("16 бит"), int(ExportBitDepth::sixteen)}})),
      depthLine_(line(tr("Глубина цвета"), depth_)), quality_(nullptr),
      colorSpace_(picker({{tr("Как у исходника"), int(ExportColorSpace::original)},
                          {QStringLiteral("sRGB"), int(ExportColorSpace::sRGB)},
                          {QStringLiteral("Display P3"), int(ExportColorSpace::displayP3)},
                          {QStringLiteral("Adobe RGB"), int(ExportColorSpace::adobeRGB)}})),
      metadata_(new design::ZRSwitch(true, tr("Сохранять метаданные"))) {
    design::ZRSlider::Setup quality;
    quality.title = tr("Качество JPEG / HEIC");
    quality.value.get = [this] { return workspace_.exportOptions().jpegQuality; };
    quality.value.set = [this](double value) {
        // The workspace takes its options as a whole, so the other fields are carried over from a
        // fresh copy.
        auto options = workspace_.exportOptions();
        options.jpegQuality = value;
        workspace_.setExportOptions(options);
    };
    quality.lo = engine::ExportChoices::sliderQuality.lowest;
    quality.hi = engine::ExportChoices::sliderQuality.highest;
    quality.defaultValue = engine::ExportOptions::defaultJpegQuality;
    quality.display = &ExportOptionsCard::qualityText;
    quality.parse = &ExportOptionsCard::parseQuality;
    quality_ = new design::ZRSlider(std::move(quality));

    depth_->setFixedWidth(pickerWidth);
    colorSpace_->setFixedWidth(pickerWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::Space::pt12);
    auto* formatTitle = new design::ZREyebrow(tr("Формат"));
    static_cast<design::ZRComboBox*>(format_)->setLabel(formatTitle);  // made by `picker`
    column->addWidget(formatTitle);
    column->addWidget(format_);
    column->addWidget(depthLine_);
    column->addWidget(quality_);
    column->addWidget(line(tr("Цветовой профиль"), colorSpace_));
    column->addWidget(line(tr("Сохранять метаданные"), metadata_));

    // Stores only a real difference, which is what ends the loop between the switch and the
    // workspace. If metadata is turned off elsewhere, refresh calls setChecked(false), toggled
    // lands here, the changed copy equals the stored options and nothing is written. The
    // connections below capture this lambda by value, as it is a local of the constructor.
    const auto edit = [this](auto change) {
        auto options = workspace_.exportOptions();
        change(options);
        if (options != workspace_.exportOptions()) workspace_.setExportOptions(options);
    };
    // activated comes from the user's choice and not from setCurrentIndex, so refresh can't
    // trigger it. It also comes when the current entry is picked again, which `edit` then drops.
    connect(format_, &QComboBox::activated, this, [this, edit](int index) {
        edit([&](engine::ExportOptions& o) { o.format = ExportFormat(format_->itemData(index).toInt()); });
    });
    connect(depth_, &QComboBox::activated, this, [this, edit](int index) {
        edit([&](engine::ExportOptions& o) { o.bitDepth = ExportBitDepth(depth_->itemData(index).toInt()); });
    });
    connect(colorSpace_, &QComboBox::activated, this, [this, edit](int index) {
        edit([&](engine::ExportOptions& o) { o.colorSpace = ExportColorSpace(colorSpace_->itemData(index).toInt()); });
    });
    // Unlike activated, toggled is also emitted when code changes the state, so this handler does
    // run during refresh.
    connect(metadata_, &QAbstractButton::toggled, this,
            [edit](bool on) { edit([&](engine::ExportOptions& o) { o.keepMetadata = on; }); });
    connect(&workspace_, &workspace::WorkspaceModel::exportOptionsChanged, this, &ExportOptionsCard::refresh);
    // Runs once by hand, since no signal announces the options already stored. The switch was
    // created on, so stored options without metadata toggle it here, and `edit` finds nothing to
    // write.
    refresh();
}

void ExportOptionsCard::refresh() {
    const auto& options = workspace_.exportOptions();
    select(format_, int(options.format));
    select(depth_, int(options.bitDepth));
    select(colorSpace_, int(options.colorSpace));
    // The switch's own toggle writes nothing when the value is already stored.
    metadata_->setChecked(options.keepMetadata);
    const auto format = options.format;
    // The two conditions overlap only for the original's format, which may turn out to need either
    // control: JPEG shows the quality without the depth, TIFF the depth without the quality, and
    // `original` shows both.
    depthLine_->setVisible(format == ExportFormat::original || format == ExportFormat::tiff ||
                           format == ExportFormat::png);
    quality_->setVisible(format == ExportFormat::original || format == ExportFormat::jpeg ||
                         format == ExportFormat::heic);
    // The slider reads its value through the getter given in the constructor, so it is told to
    // catch up when the options change from outside.
    quality_->refresh();
}

}  // namespace zr::ui::batch
