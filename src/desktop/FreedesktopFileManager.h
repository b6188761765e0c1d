#pragma once
// The file-manager port on a freedesktop desktop: items are shown selected by the file manager
// that owns org.freedesktop.FileManager1 on the session bus; where none answers (no bus, no
// such service, an error reply) their folder is opened with xdg-open instead. Nothing waits for
// a program on the main thread: its end is heard when it comes, and a failure is logged and told.
#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/FileManager.h"

namespace zr::desktop {

class FreedesktopFileManager final : public QObject, public FileManager {
    Q_OBJECT

public:
    // How a started program went, on the main thread: none when it ended with status 0, else
    // why not (it could not start, crashed or ended with another status).
    using Ended = std::function<void(std::optional<std::string> failure)>;
    // Starts a program and returns at once; `ended` is called once it ends (never while it runs).
    using Launcher = std::function<void(const QString& program, const QStringList& arguments, Ended ended)>;

    // Without a launcher, programs are started with startProgram.
    explicit FreedesktopFileManager(Launcher launch = {}, QObject* parent = nullptr);

    // Asynchronous: the answer of the bus, or the fallback, comes on the main thread.
    void reveal(const std::vector<std::filesystem::path>& files) override;
    void open(const std::filesystem::path& file) override;
    void setFailureHandler(std::function<void()> handler) override { failed_ = std::move(handler); }

    // The standard launcher: the program's input and output go nowhere; one still running when
    // the application ends is left to run.
    static void startProgram(const QString& program, const QStringList& arguments, Ended ended);

private:
    void openContainingFolder(const std::filesystem::path& item);

    Launcher launch_;
    std::function<void()> failed_;
};

}  // namespace zr::desktop
