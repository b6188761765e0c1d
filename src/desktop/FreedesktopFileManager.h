#pragma once
// The file-manager port on a freedesktop desktop: items are shown selected by the file manager
// that owns org.freedesktop.FileManager1 on the session bus; where none answers (no bus, no
// such service, an error reply) their folder is opened with xdg-open instead.
#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <vector>

#include "desktop/FileManager.h"

namespace zr::desktop {

class FreedesktopFileManager final : public QObject, public FileManager {
    Q_OBJECT

public:
    // Starts a program detached; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    // Without a launcher, programs are started with QProcess::startDetached.
    explicit FreedesktopFileManager(Launcher launch = {}, QObject* parent = nullptr);

    // Asynchronous: the answer of the bus, or the fallback, comes on the main thread.
    void reveal(const std::vector<std::filesystem::path>& files) override;
    void open(const std::filesystem::path& file) override;

private:
    void openContainingFolder(const std::filesystem::path& item);

    Launcher launch_;
};

}  // namespace zr::desktop
