#pragma once
// The card on the empty workspace that offers to connect the host applications found on this
// computer whose plug-in is missing, and installs them all with one press, one after the other.
// Capture One needs no plug-in and is never offered. Its statuses are read when the card is
// placed; after a run it shows the messages that came back instead of the button.
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "host/plugins/PluginHost.h"

namespace zr::ui::design {
class ZRButton;
class ZRSpinner;
}  // namespace zr::ui::design

namespace zr::ui::editor {

namespace detail {
class SymbolLabel;
}  // namespace detail

class PluginOfferCard : public QWidget {
    Q_OBJECT
public:
    struct Installer {
        // Every host's state, read on the main thread.
        std::function<std::vector<host::plugins::PluginStatus>()> statuses;
        // Installs one host's plug-in and calls back on the main thread with its message, if any.
        std::function<void(host::plugins::PluginHost, std::function<void(std::optional<QString>)>)> install;
    };

    explicit PluginOfferCard(Installer installer, QWidget* parent = nullptr);

    // The card came on screen: its statuses are read now.
    void place();

    const std::vector<host::plugins::PluginStatus>& statuses() const { return statuses_; }
    std::vector<host::plugins::PluginHost> missingHosts() const;
    bool isWorking() const { return working_; }
    const std::optional<QString>& message() const { return message_; }
    QString title() const;
    design::ZRButton* connectButton() const { return connect_; }
    static QString hostName(host::plugins::PluginHost host);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    void installNext(std::vector<host::plugins::PluginHost> remaining, std::vector<QString> messages);
    void finish(const std::vector<QString>& messages);
    void refresh();

    Installer installer_;
    std::vector<host::plugins::PluginStatus> statuses_;
    bool working_ = false;
    std::optional<QString> message_;
    QWidget* icon_;
    detail::SymbolLabel* title_;
    design::ZRButton* connect_;
    design::ZRSpinner* spinner_;
};

}  // namespace zr::ui::editor
