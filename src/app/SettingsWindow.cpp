/*
 * Builds the settings window as a row of tabs whose pages are made on demand. The constructor
 * gives each tab an empty place of fixed size and stores a maker for it; page() runs the maker the
 * first time that tab is wanted and puts the result into the place. Makers, pages and symbols are
 * parallel lists indexed by tab, so they have to grow together and in tab order.
 */
#include "app/SettingsWindow.h"

#include <QAccessible>
#include <QKeySequence>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/PresetSettings.h"
#include "app/UpdateSettings.h"
#include "ui/design/Accessibility.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::app {

SettingsWindow::SettingsWindow(const Services& services, QWidget* parent) : QWidget(parent, Qt::Window) {
    // A dialog to screen readers, closed by Escape and Ctrl+W like one.
    ui::design::setAccessibleRole(this, QAccessible::Dialog);
    setWindowTitle(tr("Настройки"));
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::design::ZRPalette::sheet());
    palette.setColor(QPalette::Base, ui::design::ZRPalette::sheet());
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Ties the window to its layout's size hint, so the person cannot resize it and the fixed
    // places below decide its size.
    column->setSizeConstraint(QLayout::SetFixedSize);
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName(windowTitle());
    tabs_->setDocumentMode(true);
    tabs_->setUsesScrollButtons(false);
    tabs_->setIconSize(QSize(16, 16));

    struct Tab {
        std::function<QWidget*()> make;
        QString title;
        QString symbol;
    };
    // Each maker captures its own copy of `services`, because it may run long after the
    // constructor's argument is gone. The copy's reference members still point at the same
    // workspace, defaults, updates and questions, which must outlive the window.
    const Tab tabs[] = {
        {[services] {
             return new GeneralSettings({services.workspace, services.defaults, services.processor, services.relaunch});
         },
         tr("Основные"), QStringLiteral("gearshape")},
        {[services] { return new PresetSettings(services.workspace, services.questions); }, tr("Пресеты"),
         QStringLiteral("square.stack.3d.up")},
        {[services] { return new PluginSettings(services.pluginStatuses, services.installPlugin); }, tr("Плагины"),
         QStringLiteral("puzzlepiece.extension")},
        {[services] { return new UpdateSettings(services.updates, services.version, services.build); },
         tr("Обновления"), QStringLiteral("arrow.down.circle")},
    };
    for (const auto& tab : tabs) {
        // Every page is exactly the content's size below the tab bar, its blocks at the top.
        auto* place = new QWidget;
        // An unmade page takes the same room as a made one, so switching tabs does not change the
        // window's size.
        place->setFixedSize(contentWidth, contentHeight);
        auto* fill = new QVBoxLayout(place);
        fill->setContentsMargins(0, 0, 0, 0);
        tabs_->addTab(place,
                      QIcon(ui::design::ZRSymbol::pixmap(tab.symbol, 16, ui::design::ZRPalette::textPrimary(),
                                                         devicePixelRatioF())),
                      tab.title);
        symbols_ << tab.symbol;
        makers_.push_back(tab.make);
        // Null marks a page not made yet.
        pages_.push_back(nullptr);
    }
    // Connected only after the loop, as adding the first tab already makes it current and would
    // signal before its maker is stored. That first page is therefore made by the direct call
    // below.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { page(index); });
    page(tabs_->currentIndex());
    column->addWidget(tabs_, 0, Qt::AlignCenter);
}

// An index outside the tabs, such as the -1 a tab widget reports when it has none, gives null.
// Repeated calls return the same page, so its state survives a change of tab.
QWidget* SettingsWindow::page(int index) {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    if (!pages_[std::size_t(index)]) {
        QWidget* made = makers_[std::size_t(index)]();
        // Adding it to the layout makes the place its parent, which deletes it with the window;
        // `pages_` only points at it.
        tabs_->widget(index)->layout()->addWidget(made);
        pages_[std::size_t(index)] = made;
    }
    return pages_[std::size_t(index)];
}

}  // namespace zr::app
