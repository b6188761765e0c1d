/*
 * Shows files through a D-Bus call to the desktop's file manager, and opens paths by running
 * xdg-open. A reveal that finds no bus, or gets an error reply, falls back to
 * `openContainingFolder`, which goes through `open` and so through `launch_`. Launch failures
 * therefore meet in one place: the callback in `open` logs them and calls `failed_`. The bus reply
 * and the end of a program started by `startProgram` arrive through Qt signals, so both need a
 * running event loop.
 */
#include "desktop/FreedesktopFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <memory>
#include <utility>

#include "platform/SystemLog.h"

namespace zr::desktop {
namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString fileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");

QString localText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

FreedesktopFileManager::FreedesktopFileManager(Launcher launch, QObject* parent)
    : QObject(parent), launch_(std::move(launch)) {
    // An empty launcher is replaced here, so `open` can call `launch_` without testing it.
    if (!launch_) launch_ = &FreedesktopFileManager::startProgram;
}

void FreedesktopFileManager::startProgram(const QString& program, const QStringList& arguments, Ended ended) {
    // No parent: the application's end neither waits for it nor stops it.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Both handlers below share this one callback; whichever reports first empties it, so `ended`
    // is called at most once.
    auto report = std::make_shared<Ended>(std::move(ended));
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (!*report) return;
                         const Ended tell = std::exchange(*report, nullptr);
                         if (status != QProcess::NormalExit) {
                             tell("it crashed");
                         } else if (code != 0) {
                             tell("it ended with status " + std::to_string(code));
                         } else {
                             tell(std::nullopt);
                         }
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        // A crash also raises this signal but is followed by `finished`, which reports it; a
        // failed start has no `finished` to wait for.
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        if (!*report) return;
        std::exchange(*report, nullptr)("it could not be started");
    });
    process->start();
}

void FreedesktopFileManager::reveal(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(files.front());
        return;
    }
    QStringList uris;
    for (const auto& file : files) uris << QUrl::fromLocalFile(localText(file)).toString(QUrl::FullyEncoded);
    QDBusMessage call =
        QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerInterface, "ShowItems");
    call << uris << QString();
    // The watcher is a child of this object, which is also the connection's context, so the lambda
    // does not run once the object is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, first = files.front()](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<> reply = *finished;
                if (!reply.isError()) return;
                platform::systemLog("file manager: ShowItems failed, opening the folder: " +
                                    reply.error().message().toStdString());
                openContainingFolder(first);
            });
}

void FreedesktopFileManager::open(const std::filesystem::path& file) {
    // The program may outlive this object, so the guarded pointer is tested before `failed_`; the
    // log line is written either way.
    launch_(QStringLiteral("xdg-open"), {localText(file)},
            [self = QPointer<FreedesktopFileManager>(this)](std::optional<std::string> failure) {
                if (!failure) return;
                platform::systemLog("file manager: xdg-open failed: " + *failure);
                if (self && self->failed_) self->failed_();
            });
}

void FreedesktopFileManager::openContainingFolder(const std::filesystem::path& item) {
    // A folder is what the person asked to see; a file is shown by the folder holding it.
    std::error_code error;
    // For the file `/a/b.jpg` this opens `/a`; for the folder `/a/c` it opens `/a/c` itself.
    // Passing `error` keeps `is_directory` from throwing, and a path that cannot be examined
    // counts as a file.
    open(std::filesystem::is_directory(item, error) ? item : item.parent_path());
}

}  // namespace zr::desktop

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_FreedesktopFileManager.cpp"
