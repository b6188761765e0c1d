#include "app/SettingsWindow.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/PresetSettings.h"
#include "app/UpdateSettings.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::app {

SettingsWindow::SettingsWindow(const Services& services, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(tr("Настройки"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::design::whiteLevel(0.124));
    palette.setColor(QPalette::Base, ui::design::whiteLevel(0.124));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSizeConstraint(QLayout::SetFixedSize);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    tabs_->setUsesScrollButtons(false);
    tabs_->setIconSize(QSize(16, 16));

    struct Tab {
        QWidget* page;
        QString title;
        QString symbol;
    };
    const Tab pages[] = {
        {new GeneralSettings({services.workspace, services.defaults, services.processor, services.relaunch}),
         tr("Основные"), QStringLiteral("gearshape")},
        {new PresetSettings(services.workspace, services.questions), tr("Пресеты"),
         QStringLiteral("square.stack.3d.up")},
        {new PluginSettings(services.pluginStatuses, services.installPlugin), tr("Плагины"),
         QStringLiteral("puzzlepiece.extension")},
        {new UpdateSettings(services.updates, services.version, services.build), tr("Обновления"),
         QStringLiteral("arrow.down.circle")},
    };
    for (const auto& tab : pages) {
        // Every page is exactly the content's size below the tab bar, its blocks at the top.
        tab.page->setFixedSize(contentWidth, contentHeight);
        tabs_->addTab(
            tab.page,
            QIcon(ui::design::ZRSymbol::pixmap(tab.symbol, 16, ui::design::whiteLevel(0.925), devicePixelRatioF())),
            tab.title);
        symbols_ << tab.symbol;
    }
    column->addWidget(tabs_, 0, Qt::AlignCenter);
}

}  // namespace zr::app
