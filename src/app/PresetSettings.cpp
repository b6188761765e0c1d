/*
 * Builds the settings page for presets: a picker for what new photos open with, and the user's own
 * presets with import, reveal, rename and delete. The workspace owns the data, and the page never
 * edits its list directly: its actions go to the workspace, and userPresetsChanged makes rebuild
 * replace the whole list. After a rebuild listPlace_ holds either the scrolling list or the empty
 * note, and the other pointer is null. Renaming opens a sheet and deleting asks through the
 * question port, so both finish later than the click that began them.
 */
#include "app/PresetSettings.h"

#include <QColor>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/SettingsSection.h"
#include "app/detail/PresetSettingsRow.h"
#include "app/detail/SettingsText.h"
#include "ui/design/CardBody.h"
#include "ui/design/FocusRing.h"
#include "ui/design/FocusReturn.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRPalette.h"
#include "ui/presets/NewPhotoPresetPicker.h"
#include "ui/presets/PresetRenameSheet.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app {

namespace {

using ui::design::ZRButton;
using ui::design::ZRButtonKind;

// The preset list: its inset, the gap between rows and the height past which it scrolls.
constexpr int listInset = 4;
constexpr int rowGap = 2;
constexpr int maxListHeight = 200;

// The grey 0.148 card behind the list and the empty note; the list's has a faint rim.
class SettingsCard : public QWidget {
public:
    SettingsCard(bool rim, QWidget* parent) : QWidget(parent), rim_(rim) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ui::design::CardBody body;
        body.radius = ui::design::Radius::pt10;
        body.fill = ui::design::ZRPalette::card();
        // With a rim the edge keeps the default of CardBody; without one it is made invisible.
        if (!rim_) body.edge = QColor(Qt::transparent);
        ui::design::paintCardBody(painter, QRectF(rect()), body);
    }

private:
    bool rim_;
};

}  // namespace

PresetSettings::PresetSettings(workspace::WorkspaceModel& workspace, ui::presets::QuestionPort& questions,
                               QWidget* parent)
    : QWidget(parent), workspace_(workspace), questions_(questions) {
    auto* column = detail::pageColumn(this, 20);
    auto* newPhotos = new SettingsSection(tr("Новые фото открывать с"), this);
    auto* picker = new ui::presets::NewPhotoPresetPicker(workspace_, newPhotos);
    // The section's heading doubles as the picker's label, so the two have to stay together.
    picker->setLabel(newPhotos->heading());
    newPhotos->addContent(picker);
    column->addWidget(newPhotos);

    auto* mine = new SettingsSection(tr("Мои пресеты"), this);
    // A lasting holder for the part that rebuild replaces, so the list or note returns to the same
    // place above the buttons.
    listPlace_ = new QWidget(mine);
    auto* place = new QVBoxLayout(listPlace_);
    place->setContentsMargins(0, 0, 0, 0);
    // 560 - 48 = 512, fixed so that the list and the empty note are equally wide whatever their
    // content.
    listPlace_->setFixedWidth(560 - 2 * 24);
    mine->addContent(listPlace_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(ui::design::Space::pt8);
    import_ = new ZRButton(tr("Импортировать…"), {ZRButtonKind::secondary}, mine);
    import_->setSymbol(QStringLiteral("square.and.arrow.down.on.square"));
    reveal_ = new ZRButton(tr("Показать папку в файловом менеджере"), {ZRButtonKind::ghost}, mine);
    connect(import_, &QAbstractButton::clicked, this, [this] { workspace_.showImportPresetsPanel(); });
    connect(reveal_, &QAbstractButton::clicked, this, [this] { workspace_.revealPresetsFolder(); });
    buttons->addWidget(import_);
    buttons->addWidget(reveal_);
    buttons->addStretch(1);
    mine->addContent(buttons);
    column->addWidget(mine);
    column->addStretch(1);

    connect(&workspace_, &workspace::WorkspaceModel::userPresetsChanged, this, &PresetSettings::rebuild);
    rebuild();
}

// The rename sheet is created with the window and not with this page, so the page has to delete it
// itself; deleting null does nothing when no sheet is open.
PresetSettings::~PresetSettings() { delete renaming_.data(); }

// Reads the rows back from the widgets instead of keeping a second list that rebuild would have to
// maintain. They are sorted by position, since the order of child objects need not be the order on
// screen; with the empty note showing there are none.
std::vector<detail::PresetSettingsRow*> PresetSettings::rows() const {
    if (!list_) return {};
    auto found = list_->widget()->findChildren<detail::PresetSettingsRow*>(Qt::FindDirectChildrenOnly);
    std::vector<detail::PresetSettingsRow*> rows(found.begin(), found.end());
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return rows;
}

void PresetSettings::rebuild() {
    // Deleting the card takes the scroll area, its content and the rows along, so pointers to rows
    // obtained earlier do not survive a rebuild.
    if (list_) delete list_->parentWidget();  // the card it sits on
    list_ = nullptr;
    delete empty_;
    empty_ = nullptr;
    const auto& presets = workspace_.userPresets();
    if (presets.empty()) {
        empty_ = new SettingsCard(false, listPlace_);
        auto* padding = new QVBoxLayout(empty_);
        padding->setContentsMargins(ui::design::margins(ui::design::Space::pt14));
        auto* note = detail::settingsText(tr("Пока пусто. Настройте фото в редакторе и нажмите «Сохранить мои "
                                             "настройки» — пресет появится здесь"),
                                          ui::design::TextStyle::note(), empty_);
        note->setWordWrap(true);
        padding->addWidget(note);
        listPlace_->layout()->addWidget(empty_);
        return;
    }
    auto* card = new SettingsCard(true, listPlace_);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    list_ = new QScrollArea(card);
    ui::design::FocusRingFrame::attach(list_, 0);
    list_->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which goes with the horizontal scroll bar
    // being switched off.
    list_->setWidgetResizable(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(listInset, listInset, listInset, listInset);
    rows->setSpacing(rowGap);
    for (const auto& preset : presets) {
        // The row belongs to content, and content to the scroll area from setWidget on, so nothing
        // here needs deleting by hand.
        auto* row = new detail::PresetSettingsRow(workspace_, preset, content);
        connect(row, &detail::PresetSettingsRow::renameRequested, this, &PresetSettings::rename);
        connect(row, &detail::PresetSettingsRow::deleteRequested, this, &PresetSettings::askDelete);
        rows->addWidget(row);
    }
    list_->setWidget(content);
    // The card shows through: setWidget turned the content's background on.
    content->setAutoFillBackground(false);
    cardLayout->addWidget(list_);
    // At least 1 here, since an empty list has returned above, so count - 1 cannot be negative.
    // Four presets need four row heights plus 3 * 2 for the gaps and 2 * 4 for the insets, that is
    // 14 more than the rows; past 200 the card stops growing and the list scrolls.
    const int count = static_cast<int>(presets.size());
    // The gaps between rows count too: four presets fit without a scroll bar.
    card->setFixedHeight(
        std::min(maxListHeight, detail::PresetSettingsRow::rowHeight * count + rowGap * (count - 1) + 2 * listInset));
    listPlace_->layout()->addWidget(card);
}

void PresetSettings::rename(const settings::DavurodPreset& preset) {
    // A sheet left from an earlier request goes first, so the page has at most one. Since a sheet
    // also deletes itself on closing, there may be nothing left to delete.
    delete renaming_.data();
    renaming_ = new ui::presets::PresetRenameSheet(workspace_, preset, window());
    renaming_->setAttribute(Qt::WA_DeleteOnClose);
    renaming_->setWindowModality(Qt::WindowModal);
    ui::design::returnFocusAfter(*renaming_, this);
    renaming_->open();
}

void PresetSettings::askDelete(const settings::DavurodPreset& preset) {
    ui::presets::Question question;
    question.title = tr("Удалить пресет «%1»?").arg(QString::fromStdString(preset.name));
    question.message = tr("Это действие нельзя отменить. Фото, к которым он уже применён, не изменятся");
    // The order matters: the answer is an index into this list, so 0 is delete and 1 is cancel,
    // and both the default and escape buttons below refer to it.
    question.buttons = {{tr("Удалить"), ui::presets::Question::Button::Role::destructive},
                        {tr("Отмена"), ui::presets::Question::Button::Role::cancel}};
    // Return and Escape both keep the preset.
    question.defaultButton = 1;
    question.escapeButton = 1;
    // The preset is captured as a copy, because the answer comes after this call and the reference
    // need not last that long. The returned question is kept in deleting_ until it has been
    // answered.
    deleting_ = questions_.ask(window(), question, [this, preset](std::optional<int> button) {
        // An answer without a button is an empty optional, which does not equal 0, so only an
        // explicit choice of the first button deletes. The list is not touched here; it follows
        // from userPresetsChanged.
        if (button == 0) workspace_.deletePreset(preset);
        // Let go of the question after its answer has returned.
        QMetaObject::invokeMethod(
            this, [this] { deleting_.reset(); }, Qt::QueuedConnection);
    });
}

}  // namespace zr::app
