#pragma once
// The one running instance of the application: it listens for later starts, announces itself
// in the PID file, takes arguments (its own and those handed over) and ends in order.
#include <QObject>

#include <filesystem>
#include <string>
#include <vector>

#include "app/InstanceServer.h"
#include "app/PidFile.h"
#include "app/QuitSteps.h"
#include "desktop/Clock.h"
#include "desktop/Window.h"

namespace zr::app {

class ApplicationInstance : public QObject {
    Q_OBJECT
public:
    // The caller holds the instance lock for the instance's whole life.
    ApplicationInstance(desktop::Window& window, desktop::Clock& clock, std::filesystem::path socketFile,
                        std::filesystem::path pidFile, QObject* parent = nullptr);
    ~ApplicationInstance() override;

    // From the running event loop: listens, writes the PID file, then takes the start's own
    // arguments as it takes a later start's. Returns an empty text, or why it cannot run.
    std::string start(const std::vector<std::string>& arguments);

    // Steps of the services, run on quit before the instance's own end (PID file, socket).
    QuitSteps& quitSteps() { return quitSteps_; }
    // Runs the quit steps, removes the PID file and the socket, and ends the event loop.
    // Later calls do nothing.
    void quit();

signals:
    // A later start's launcher token, before its arguments are taken.
    void activationTokenReceived(const QByteArray& token);
    // Arguments of a start that were not empty, as their bytes; a bare start shows the window
    // instead.
    void argumentsReceived(const std::vector<std::string>& arguments);

private:
    void take(const std::vector<std::string>& arguments);
    void end();

    desktop::Window& window_;
    InstanceServer server_;
    std::filesystem::path socketFile_;
    PidFile pidFile_;
    QuitSteps quitSteps_;
    bool ended_ = false;
};

// The process with no verb: the running instance, or a start that hands its arguments
// (`arguments` holds the program path first) to the instance already running and ends with 0.
// Returns the process's exit code once the application has ended.
int runApplication(const std::vector<std::string>& arguments);

}  // namespace zr::app
