/*
 * Edits the part of the batch options that says where results go and how they are named. Every
 * control writes to the controller and none keeps a value of its own: a handler copies the current
 * options, changes one field and sets the whole back. The controller's optionsChanged then calls
 * refresh(), which brings the controls in line with the options. Because refresh() itself changes
 * controls, the handlers are set up so that such a change does not come back as a new edit.
 */
#include "ui/batch/BatchDestinationCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <filesystem>

#include "batch/BatchController.h"
#include "ui/batch/BatchSymbolLabel.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRElidedLabel.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSwitch.h"
#include "ui/presets/ZRChoiceRow.h"

namespace zr::ui::batch {
namespace {

using Destination = zr::batch::BatchDestination;

// A line of the card: the title at the left, the control at the right.
QWidget* line(const QString& title, QWidget* control) {
    // The row starts without a parent and belongs to whoever adds it to a layout; adding the label
    // and the control to the row's own layout makes them its children.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(design::styledLabel(title, design::TextStyle::fieldLabel()));
    layout->addStretch(1);
    layout->addWidget(control);
    return row;
}

}  // namespace

QString BatchDestinationCard::folderName(const std::optional<std::string>& folderPath) {
    // A missing path and an empty string count alike as no choice.
    if (!folderPath || folderPath->empty()) return tr("Папка не выбрана");
    std::filesystem::path path(*folderPath);
    // Taken as a folder: "/a/b/" names b.
    if (path.filename().empty() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    // For "/a/b/" the step above has turned the path into "/a/b", so this gives "b". The root "/"
    // is left as it is and has no file name, so the whole path is shown instead of an empty label.
    const std::string name = path.filename().string();
    return QString::fromStdString(name.empty() ? path.string() : name);
}

// The widgets are created without a parent here and get one when they are put into the layouts and
// rows below, so a new one must be placed somewhere to be freed with the card.
BatchDestinationCard::BatchDestinationCard(zr::batch::BatchController& batch, QWidget* parent)
    : design::ZRCard(nullptr, parent), batch_(batch),
      beside_(new presets::ZRChoiceRow(tr("Рядом с оригиналом"), tr("Копия с припиской к имени в той же папке"),
                                       design::ZRPalette::accent())),
      folder_(new presets::ZRChoiceRow(tr("В выбранную папку"), tr("Все готовые фото — в одну папку"),
                                       design::ZRPalette::accent())),
      replace_(new presets::ZRChoiceRow(tr("Заменить оригиналы"), tr("Исходные файлы перезаписываются"),
                                        design::ZRPalette::warning())),
      folderName_(new design::ZRElidedLabel({}, Qt::ElideMiddle)), choose_(new design::ZRButton(tr("Выбрать…"))),
      keepRows_(new QWidget), suffix_(new QLineEdit), skip_(new design::ZRSwitch(true, tr("Пропускать уже готовые"))),
      replaceNotes_(new QWidget) {
    contentLayout()->setSpacing(design::Space::pt12);
    addContent(new design::ZREyebrow(tr("Куда сохранить")));
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::Space::pt6);
    column->addWidget(beside_);
    column->addWidget(folder_);
    column->addWidget(replace_);
    addContent(rows);

    auto* folderLine = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderLine);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderName_->setFont(design::ZRFont::callout());
    QPalette palette = folderName_->palette();
    palette.setColor(QPalette::WindowText, design::ZRPalette::textPrimary());
    folderName_->setPalette(palette);
    // Ignored keeps a long folder name from widening the card: the label takes what the button
    // leaves, through its stretch of 1, and elides the rest.
    folderName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderLayout->addWidget(folderName_, 1);
    folderLayout->addWidget(choose_);
    folder_->setAccessory(folderLine);

    suffix_->setFixedWidth(120);
    suffix_->setAccessibleName(tr("Добавить к имени"));
    // Suffix and skip switch share one container so that refresh() can hide both at once when
    // originals are replaced.
    auto* keep = new QVBoxLayout(keepRows_);
    keep->setContentsMargins(0, 0, 0, 0);
    keep->setSpacing(design::Space::pt12);
    keep->addWidget(line(tr("Добавить к имени"), suffix_));
    keep->addWidget(line(tr("Пропускать уже готовые"), skip_));
    addContent(keepRows_);

    auto* notes = new QVBoxLayout(replaceNotes_);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(design::Space::pt12);
    notes->addWidget(new BatchSymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                          tr("Оригиналы будут перезаписаны без возможности вернуть"),
                                          design::ZRPalette::warning()));
    auto* kept = design::styledLabel(tr("Глубина цвета, профиль и метаданные сохранятся как в исходнике. RAW, DNG, "
                                        "PSD и WebP не перезаписываются — рядом появится копия TIFF"),
                                     design::TextStyle::note());
    kept->setWordWrap(true);
    notes->addWidget(kept);
    addContent(replaceNotes_);

    // setOptions takes the complete set, so the copy carries over the suffix, the folder and the
    // other fields unchanged. The rows are not selected here; that follows in refresh().
    const auto setDestination = [this](Destination destination) {
        auto options = batch_.options();
        options.destination = destination;
        batch_.setOptions(options);
    };
    connect(beside_, &presets::ZRChoiceRow::activated, this,
            [setDestination] { setDestination(Destination::besideOriginal); });
    connect(folder_, &presets::ZRChoiceRow::activated, this, [setDestination] { setDestination(Destination::folder); });
    connect(replace_, &presets::ZRChoiceRow::activated, this,
            [setDestination] { setDestination(Destination::replaceOriginal); });
    connect(choose_, &QPushButton::clicked, this, [this] { batch_.chooseFolder(); });
    // textEdited, unlike textChanged, is not sent for setText, so the text written by refresh()
    // does not return here as an edit.
    connect(suffix_, &QLineEdit::textEdited, this, [this](const QString& text) {
        auto options = batch_.options();
        options.suffix = text.toStdString();
        batch_.setOptions(options);
    });
    connect(skip_, &QAbstractButton::toggled, this, [this](bool on) {
        // toggled is also sent when refresh() calls setChecked. The options then already hold the
        // new value, and returning here ends the round instead of setting them again.
        if (on == batch_.options().skipExisting) return;
        auto options = batch_.options();
        options.skipExisting = on;
        batch_.setOptions(options);
    });
    connect(&batch_, &zr::batch::BatchController::optionsChanged, this, &BatchDestinationCard::refresh);
    refresh();
}

// Takes everything from the options, so it serves the first fill as well as later changes,
// whichever control or other code made them.
void BatchDestinationCard::refresh() {
    const auto& options = batch_.options();
    beside_->setSelected(options.destination == Destination::besideOriginal);
    folder_->setSelected(options.destination == Destination::folder);
    replace_->setSelected(options.destination == Destination::replaceOriginal);
    folderName_->setFullText(folderName(options.folderPath));
    // Never rewritten while it already says the same: the caret stays where the person types.
    const QString suffix = QString::fromStdString(options.suffix);
    if (suffix_->text() != suffix) suffix_->setText(suffix);
    skip_->setChecked(options.skipExisting);
    // One of the two blocks is visible at a time. Hiding keepRows_ does not reset the suffix or
    // the skip flag: they stay in the options and show again when another destination is chosen.
    const bool replacing = options.destination == Destination::replaceOriginal;
    keepRows_->setVisible(!replacing);
    replaceNotes_->setVisible(replacing);
}

}  // namespace zr::ui::batch
