#pragma once
// The settings' plug-in page: one card per host with whether the host and our plug-in are
// there, and a button to install or reinstall it (never for Capture One, which needs none). One
// installation at a time; its message shows below the cards, with fresh statuses.
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "host/plugins/PluginHost.h"

class QLabel;
class QVBoxLayout;

namespace zr::ui::design {
class ZRButton;
}

namespace zr::app {

class PluginSettings : public QWidget {
    Q_OBJECT
public:
    using Statuses = std::function<std::vector<host::plugins::PluginStatus>()>;
    // Installs for a host and calls back on the main thread with the message to show.
    using Install = std::function<void(host::plugins::PluginHost, std::function<void(QString)>)>;

    PluginSettings(Statuses statuses, Install install, QWidget* parent = nullptr);

    struct RowView {
        host::plugins::PluginHost host;
        QString symbol;
        QColor tint;
        QString name;
        QString detail;
        ui::design::ZRButton* button = nullptr;  // none when the row has no button
    };
    const std::vector<RowView>& rowViews() const { return views_; }
    std::optional<host::plugins::PluginHost> working() const { return working_; }
    // The last installation's message; null before one.
    QLabel* messageLabel() const { return message_; }

    static QString hostName(host::plugins::PluginHost host);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void install(host::plugins::PluginHost host);

    Statuses statuses_;
    Install install_;
    std::vector<host::plugins::PluginStatus> current_;
    std::optional<host::plugins::PluginHost> working_;
    QWidget* rows_;
    QVBoxLayout* rowLayout_;
    QLabel* message_;
    std::vector<RowView> views_;
};

}  // namespace zr::app
