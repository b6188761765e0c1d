#pragma once
// The menu bar: "Файл", "Правка", "Ретушь", "Вид", "Справка". Every item calls one operation
// of the workspace, its canvas, the batch, the update manager, the feedback centre or the
// window; the menus hold no state. Titles and enabled states follow the workspace's changed
// signals (and `refresh`, which the owner calls when the batch's phase changes); a disabled
// item's shortcut does nothing. Undo, redo, copy and paste act on a focused text field first.
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "workspace/WorkspaceModel.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace zr::desktop {
class DesktopOpener;
}

namespace zr::app {

struct AppCommandServices {
    workspace::WorkspaceModel* workspace = nullptr;  // required
    // Whether a batch runs or is paused, and its start (asks first when it replaces originals).
    std::function<bool()> batchBusy;
    std::function<void()> startBatch;
    std::function<void()> checkForUpdates;
    // The feedback form, for a problem report or not.
    std::function<void(bool problem)> openFeedback;
    // The support chat's opening text; none: the chat opens empty.
    std::function<std::optional<std::string>()> supportMessage;
    desktop::DesktopOpener* opener = nullptr;
    // The messenger's link and its web address, each taking the message as "text".
    QUrl supportChat;
    QUrl supportWeb;
    // "Закрыть окно" on the main window and "Выход": both the quit request.
    std::function<void()> quit;
    std::function<void()> showAbout;
    // "Настройки…"; none: the item stays disabled.
    std::function<void()> openSettings;
    // The main window: Ctrl+W on another window closes only that one.
    std::function<QWidget*()> mainWindow;
};

class AppCommands final : public QObject {
    Q_OBJECT
public:
    AppCommands(QMenuBar& bar, AppCommandServices services, QObject* parent = nullptr);
    ~AppCommands() override;

    // Titles and enabled states from the workspace as it stands.
    void refresh();

    // The item of a menu by its object name ("save", "auto", "preset.<id>", …), for tests.
    QAction* action(const QString& name) const;
    QMenu* presetsMenu() const { return presets_; }
    QMenu* newPhotoPresetMenu() const { return newPhotoPreset_; }

    // The support chat's address for a message: the messenger's link when the desktop takes
    // it, else its web address.
    static QUrl withText(const QUrl& address, const QString& text);

private:
    QAction* add(QMenu& menu, const QString& name, const QString& title, const QKeySequence& key,
                 std::function<void()> act);
    void rebuildPresets();
    void closeWindow();
    void openSupportChat();

    AppCommandServices services_;
    workspace::WorkspaceModel& workspace_;
    std::map<QString, QPointer<QAction>> actions_;
    QMenu* presets_ = nullptr;
    QMenu* newPhotoPreset_ = nullptr;
    QActionGroup* newPhotoChoices_ = nullptr;
};

}  // namespace zr::app
