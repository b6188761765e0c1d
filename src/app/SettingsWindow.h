#pragma once
// The settings window: one top-level window, not modal, a tab view of four pages (general,
// presets, plug-ins, updates) at 560 × 430 on the sheet grey. It stores no tab; its pages' state
// lives as long as the window.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/GeneralSettings.h"
#include "app/PluginSettings.h"

class QTabWidget;

namespace zr::updates {
class UpdateManager;
}
namespace zr::ui::presets {
class QuestionPort;
}

namespace zr::app {

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 560;
    static constexpr int contentHeight = 430;

    struct Services {
        workspace::WorkspaceModel& workspace;
        updates::UpdateManager& updates;
        platform::UserDefaults& defaults;
        ui::presets::QuestionPort& questions;
        PluginSettings::Statuses pluginStatuses;
        PluginSettings::Install installPlugin;
        std::function<QString()> processor;
        std::function<void()> relaunch;
        std::string version;
        std::string build;
    };

    explicit SettingsWindow(const Services& services, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    // The page of tab `index`, made now if it was not yet: a page is made when its tab is first
    // shown, so opening the window builds only the page it shows.
    QWidget* page(int index);
    // The symbols of the tabs, in order.
    const QStringList& tabSymbols() const { return symbols_; }

private:
    QTabWidget* tabs_;
    QStringList symbols_;
    std::vector<std::function<QWidget*()>> makers_;
    std::vector<QWidget*> pages_;
};

}  // namespace zr::app
