/*
 * Lays out one preset in a fixed-height row and keeps the star in step with the workspace's choice
 * for new photos. Both menus are filled by fillMenu() just before they open, from the row's own
 * copy of the preset. Duplicating, exporting and choosing for new photos go straight to the
 * workspace; renaming and deleting leave the row as signals for its owner to handle.
 */
#include "app/detail/PresetSettingsRow.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/detail/SettingsText.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRSymbol.h"
#include "ui/presets/PresetDescription.h"
#include "ui/presets/PresetGlyph.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app::detail {

namespace {

// Cuts the text once, at 360 pixels, with the tooltip keeping all of it. The label is made empty
// first so that its font, already styled, does the measuring.
QLabel* elidedText(const QString& text, const ui::design::TextStyle& style, QWidget* parent) {
    auto* label = settingsText({}, style, parent);
    label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, 360));
    label->setToolTip(text);
    return label;
}

}  // namespace

// The parameter is moved into preset_, so the body reads only the member. The workspace is kept by
// reference and must outlive the row.
PresetSettingsRow::PresetSettingsRow(workspace::WorkspaceModel& workspace, settings::DavurodPreset preset,
                                     QWidget* parent)
    : QWidget(parent), workspace_(workspace), preset_(std::move(preset)) {
    setFixedHeight(rowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::design::Space::pt8, 0, ui::design::Space::pt8, 0);
    row->setSpacing(ui::design::Space::pt10);
    row->addWidget(new ui::presets::PresetGlyph(ui::presets::presetSymbol(preset_),
                                                ui::presets::presetMonogram(preset_), 28, false, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(ui::design::Space::pt2);
    texts->addWidget(elidedText(ui::presets::presetDisplayName(preset_), ui::design::TextStyle::rowTitle(), this));
    texts->addWidget(elidedText(ui::presets::presetDetail(preset_), ui::design::TextStyle::note(), this));
    row->addLayout(texts);
    row->addStretch(1);
    row->addSpacing(ui::design::Space::pt8);

    auto* star = new QLabel(this);
    star->setPixmap(ui::design::ZRSymbol::pixmap(QStringLiteral("star.fill"), 12, ui::design::ZRPalette::warning(),
                                                 devicePixelRatioF()));
    star->setToolTip(tr("Используется для новых фото"));
    star->setAccessibleName(star->toolTip());
    star->setVisible(workspace_.newPhotoPresetID() == preset_.id);
    star_ = star;
    row->addWidget(star);

    menuButton_ = new QToolButton(this);
    menuButton_->setFixedSize(24, 22);
    menuButton_->setAutoRaise(true);
    menuButton_->setIcon(QIcon(ui::design::ZRSymbol::pixmap(
        QStringLiteral("ellipsis"), 14, ui::design::ZRPalette::textSecondary(), devicePixelRatioF())));
    menuButton_->setToolTip(tr("Действия с пресетом"));
    menuButton_->setAccessibleName(menuButton_->toolTip());
    buttonMenu_ = new QMenu(this);
    // Built as the menu opens, so the toggle shows the current choice.
    connect(menuButton_, &QAbstractButton::clicked, this, [this] {
        fillMenu(*buttonMenu_);
        buttonMenu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
    });
    row->addWidget(menuButton_);
    // A choice made elsewhere, such as in another row, updates the star here as well.
    connect(&workspace_, &workspace::WorkspaceModel::newPhotoPresetIDChanged, this,
            [this] { star_->setVisible(workspace_.newPhotoPresetID() == preset_.id); });
}

// Asks for the star's own hidden flag: isVisible() would also be false while the page is not on
// screen.
bool PresetSettingsRow::showsStar() const { return !star_->isHidden(); }

void PresetSettingsRow::fillMenu(QMenu& menu) {
    // Clearing deletes the menu's old actions and their connections with them, so a refilled menu
    // does not list or run anything twice.
    menu.clear();
    connect(menu.addAction(tr("Переименовать…")), &QAction::triggered, this, [this] { emit renameRequested(preset_); });
    connect(menu.addAction(tr("Дублировать")), &QAction::triggered, this,
            [this] { workspace_.duplicatePreset(preset_); });
    auto* forNew = menu.addAction(tr("Использовать для новых фото"));
    forNew->setCheckable(true);
    forNew->setChecked(workspace_.newPhotoPresetID() == preset_.id);
    // `on` is the state after the click: ticking sets this preset, unticking goes back to the
    // automatic one.
    connect(forNew, &QAction::triggered, this, [this](bool on) {
        workspace_.setNewPhotoPreset(on ? preset_.id : std::string(settings::automaticPresetID));
    });
    connect(menu.addAction(tr("Экспортировать…")), &QAction::triggered, this,
            [this] { workspace_.exportPreset(preset_); });
    menu.addSeparator();
    connect(menu.addAction(tr("Удалить…")), &QAction::triggered, this, [this] { emit deleteRequested(preset_); });
}

void PresetSettingsRow::contextMenuEvent(QContextMenuEvent* event) {
    // The previous right-click menu goes only now, so contextMenu() can still be asked after it
    // closes; on the first click this deletes null, which does nothing.
    delete contextMenu_;
    contextMenu_ = new QMenu(this);
    fillMenu(*contextMenu_);
    contextMenu_->popup(event->globalPos());
    event->accept();
}

}  // namespace zr::app::detail
