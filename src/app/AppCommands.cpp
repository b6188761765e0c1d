/*
 * Fills the menu bar once, in the constructor: an item gets an object name, perhaps a shortcut,
 * and a function that calls the workspace model or one of the optional callbacks in the services.
 * Items are found again by name through actions_, which refresh uses to set enabled states and the
 * titles that change. The preset items come and go with the user's presets, so rebuildPresets
 * empties both submenus, fills them anew and ends in refresh. The model's signals drive both
 * methods, so no state is kept here that could drift from the model. The model has to outlive this
 * object, as the items' functions refer to it.
 */
#include "app/AppCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QUrlQuery>

#include "app/detail/TextForwarding.h"
#include "desktop/DesktopOpener.h"
#include "settings/DavurodPreset.h"

namespace zr::app {
namespace {

using detail::TextAction;

// Presets with a digit shortcut: indexes 0 to 8 get Alt+1 to Alt+9. A larger number would run past
// the digit keys, since the key is counted up from Qt::Key_1.
constexpr int presetKeys = 9;

}  // namespace

// The workspace pointer is dereferenced in the initializer list, so it must not be null. It is
// read from services_, not from the parameter, which has already been moved from; this relies on
// services_ being declared before workspace_.
AppCommands::AppCommands(QMenuBar& bar, AppCommandServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), workspace_(*services_.workspace) {
    // Capturing w by reference binds the lambdas to the model itself, not to this local name, so
    // they stay valid after the constructor returns.
    workspace::WorkspaceModel& w = workspace_;

    QMenu* file = bar.addMenu(tr("Файл"));
    file->setObjectName(QStringLiteral("fileMenu"));
    add(*file, QStringLiteral("addPhotos"), tr("Добавить фото…"), QKeySequence(Qt::CTRL | Qt::Key_O),
        [&w] { w.showAddPhotosPanel(); });
    file->addSeparator();
    add(*file, QStringLiteral("save"), tr("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S),
        [&w] { w.saveSelectedPhoto(); });
    add(*file, QStringLiteral("export"), tr("Экспорт…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [&w] { w.showExportPanel(); });
    add(*file, QStringLiteral("reveal"), tr("Показать в файловом менеджере"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [&w] { w.revealSelectedPhoto(); });
    file->addSeparator();
    add(*file, QStringLiteral("closeWindow"), tr("Закрыть окно"), QKeySequence(Qt::CTRL | Qt::Key_W),
        [this] { closeWindow(); });
    file->addSeparator();
    add(*file, QStringLiteral("quit"), tr("Выход"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        // The callbacks in the services are optional, and calling an empty std::function throws,
        // so each is tested before its call.
        if (services_.quit) services_.quit();
    });

    QMenu* edit = bar.addMenu(tr("Правка"));
    edit->setObjectName(QStringLiteral("editMenu"));
    add(*edit, QStringLiteral("undo"), tr("Отменить правку"), QKeySequence(Qt::CTRL | Qt::Key_Z), [&w] {
        // The edit to the photo is undone only when no text field took the command, so Ctrl+Z
        // while typing does not change the photo.
        if (!detail::forwardToFocusedText(TextAction::undo)) w.editor().undo();
    });
    add(*edit, QStringLiteral("redo"), tr("Повторить правку"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [&w] {
        if (!detail::forwardToFocusedText(TextAction::redo)) w.editor().redo();
    });
    edit->addSeparator();
    add(*edit, QStringLiteral("settings"), tr("Настройки…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        if (services_.openSettings) services_.openSettings();
    });

    QMenu* retouch = bar.addMenu(tr("Ретушь"));
    retouch->setObjectName(QStringLiteral("retouchMenu"));
    add(*retouch, QStringLiteral("auto"), tr("Авто"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
        [&w] { w.runAutoSettings(); });
    // Both submenus stay empty here; rebuildPresets at the end of the constructor fills them.
    presets_ = retouch->addMenu(tr("Пресеты"));
    presets_->setObjectName(QStringLiteral("presetsMenu"));
    newPhotoPreset_ = retouch->addMenu(tr("Новые фото открывать с"));
    newPhotoPreset_->setObjectName(QStringLiteral("newPhotoPresetMenu"));
    retouch->addSeparator();
    add(*retouch, QStringLiteral("savePreset"), tr("Сохранить настройки как пресет…"),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [&w] { w.requestSavePreset(false); });
    add(*retouch, QStringLiteral("presetForNewPhotos"), tr("Использовать эти настройки для новых фото…"), {},
        [&w] { w.requestSavePreset(true); });
    retouch->addSeparator();
    add(*retouch, QStringLiteral("copySettings"), tr("Скопировать настройки"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [&w] {
            if (!detail::forwardToFocusedText(TextAction::copy)) w.copySettings();
        });
    add(*retouch, QStringLiteral("pasteSettings"), tr("Вставить настройки"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [&w] {
            // Ctrl+Shift+V is the usual key for pasting without formatting, so a focused text
            // field gets that kind of paste and the photo's settings are pasted only otherwise.
            if (!detail::forwardToFocusedText(TextAction::pastePlainText)) w.pasteSettings();
        });
    add(*retouch, QStringLiteral("sync"), tr("Синхронизировать настройки…"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [&w] { w.requestSync(); });
    add(*retouch, QStringLiteral("reset"), tr("Сбросить настройки…"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace), [&w] { w.requestResetAll(); });
    retouch->addSeparator();
    add(*retouch, QStringLiteral("processAll"), tr("Обработать все фото…"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), [this, &w] {
            // The mode changes first, so the batch view is already chosen when the start asks its
            // question or begins.
            w.setMode(workspace::WorkspaceMode::batch);
            if (services_.startBatch) services_.startBatch();
        });

    QMenu* view = bar.addMenu(tr("Вид"));
    view->setObjectName(QStringLiteral("viewMenu"));
    add(*view, QStringLiteral("fit"), tr("Вписать в окно"), QKeySequence(Qt::CTRL | Qt::Key_0),
        [&w] { w.canvas().fit(); });
    add(*view, QStringLiteral("actualSize"), tr("Масштаб 100%"), QKeySequence(Qt::CTRL | Qt::Key_1),
        [&w] { w.canvas().actualSize(); });
    QAction* zoomIn = add(*view, QStringLiteral("zoomIn"), tr("Увеличить"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                          [&w] { w.canvas().zoomIn(); });
    // setShortcuts replaces the single key given to add, so Ctrl+Plus is listed again. Ctrl+Equal
    // is there for layouts where plus is Shift and the equals key, so zooming in works without
    // Shift.
    zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    add(*view, QStringLiteral("zoomOut"), tr("Уменьшить"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
        [&w] { w.canvas().zoomOut(); });
    view->addSeparator();
    // This item and the next two get no title here, because it depends on the model's state; the
    // refresh at the end of the constructor sets it before the menu can be seen.
    add(*view, QStringLiteral("split"), {}, QKeySequence(Qt::CTRL | Qt::Key_Y),
        [&w] { w.setCompareSplit(!w.compareSplit()); });
    add(*view, QStringLiteral("original"), {}, QKeySequence(Qt::CTRL | Qt::Key_Backslash),
        [&w] { w.setShowOriginal(!w.showOriginal()); });
    add(*view, QStringLiteral("decisionMap"), {}, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
        [&w] { w.toggleDecisionMap(); });
    view->addSeparator();
    add(*view, QStringLiteral("nextPhoto"), tr("Следующее фото"), QKeySequence(Qt::CTRL | Qt::Key_Right),
        [&w] { w.stepSelection(1); });
    add(*view, QStringLiteral("previousPhoto"), tr("Предыдущее фото"), QKeySequence(Qt::CTRL | Qt::Key_Left),
        [&w] { w.stepSelection(-1); });

    QMenu* help = bar.addMenu(tr("Справка"));
    help->setObjectName(QStringLiteral("helpMenu"));
    add(*help, QStringLiteral("feedback"), tr("Отправить отзыв или сообщить об ошибке…"), {}, [this] {
        if (services_.openFeedback) services_.openFeedback(false);
    });
    add(*help, QStringLiteral("problem"), tr("Сообщить о проблеме…"), {}, [this] {
        if (services_.openFeedback) services_.openFeedback(true);
    });
    add(*help, QStringLiteral("supportChat"), tr("Написать в Telegram…"), {}, [this] { openSupportChat(); });
    help->addSeparator();
    if (services_.checkForUpdates)
        add(*help, QStringLiteral("checkForUpdates"), tr("Проверить обновления…"), {}, [this] {
            // Whether this item exists is decided once, when the menus are built. Settings works
            // the other way: its item is always there, and refresh disables it when it has no
            // callback.
            if (services_.checkForUpdates) services_.checkForUpdates();
        });
    add(*help, QStringLiteral("about"), tr("О программе Zorvika Davurod AI"), {}, [this] {
        if (services_.showAbout) services_.showAbout();
    });

    // As on Linux desktops: F10 opens the first menu, Alt+F the file menu (the titles carry no
    // mnemonics, so the key stays Alt+F in either language).
    const auto opens = [&bar](const QKeySequence& key, QMenu* menu) {
        // The bar is both the shortcut's parent and the connection's context, so neither outlives
        // the bar and the menus captured here.
        auto* shortcut = new QShortcut(key, &bar);
        connect(shortcut, &QShortcut::activated, &bar, [&bar, menu] {
            if (!bar.isVisible() || menu->isVisible()) return;
            // A menu closed from elsewhere may leave it current in the bar, which then would not open it again.
            bar.setActiveAction(nullptr);
            // Making a menu's action current in the bar is what opens the menu.
            bar.setActiveAction(menu->menuAction());
        });
    };
    opens(QKeySequence(Qt::Key_F10), file);
    opens(QKeySequence(Qt::ALT | Qt::Key_F), file);

    using W = workspace::WorkspaceModel;
    // The braced list needs pointers of one type, so a signal with other parameters needs a
    // connect of its own.
    for (auto signal : {&W::sessionChanged, &W::isAutoRunningChanged, &W::photosChanged, &W::selectedIDChanged,
                        &W::copiedSettingsChanged, &W::compareSplitChanged, &W::showOriginalChanged,
                        &W::decisionMapChanged, &W::newPhotoPresetIDChanged})
        connect(&w, signal, this, &AppCommands::refresh);
    connect(&w, &W::userPresetsChanged, this, &AppCommands::rebuildPresets);
    // The first fill also runs refresh, which uses several items without a null check, so the
    // items it names must all have been added above.
    rebuildPresets();
}

AppCommands::~AppCommands() = default;

// The menu owns the new action, while actions_ only watches it through a QPointer. Since this
// object is the connection's context, the action does nothing once AppCommands is gone. A name
// used twice leaves the later action in the map, so names must be unique unless replacing is
// meant, as with the import item.
QAction* AppCommands::add(QMenu& menu, const QString& name, const QString& title, const QKeySequence& key,
                          std::function<void()> act) {
    QAction* action = menu.addAction(title);
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, [act = std::move(act)] { act(); });
    actions_[name] = action;
    return action;
}

// Gives null both for an unknown name and for an action its menu has deleted, because the QPointer
// clears itself.
QAction* AppCommands::action(const QString& name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second.data();
}

// Reads everything from the model anew instead of tracking what changed, so it may be called at
// any time and any number of times once the constructor has filled the menus.
void AppCommands::refresh() {
    workspace::WorkspaceModel& w = workspace_;
    const auto selected = w.selectedPhoto();
    const bool session = w.session().has_value();
    const auto enable = [this](const char* name, bool on) {
        if (QAction* item = action(QString::fromLatin1(name))) item->setEnabled(on);
    };
    enable("save", session);
    enable("export", session);
    enable("reveal", selected.has_value());
    enable("settings", static_cast<bool>(services_.openSettings));
    enable("auto", session && !w.isAutoRunning());
    enable("savePreset", selected.has_value());
    enable("presetForNewPhotos", selected.has_value());
    // A selected photo's settings can come from the open session or from those stored with it;
    // with neither there is nothing to copy.
    enable("copySettings", selected && (session || selected->settings));
    enable("pasteSettings", w.copiedSettings() && selected);
    enable("sync", w.canApplyToOthers());
    enable("reset", selected.has_value());
    // A missing batchBusy callback counts as no batch running. The batch's phase is not among the
    // model's signals, so the owner has to call refresh when it changes.
    enable("processAll", !w.photos().empty() && !(services_.batchBusy && services_.batchBusy()));

    // These titles name what the next click does, not the present state: with the split shown, the
    // item offers to remove it.
    action(QStringLiteral("split"))
        ->setText(w.compareSplit() ? tr("Убрать шторку «до/после»") : tr("Шторка «до/после»"));
    action(QStringLiteral("original"))->setText(w.showOriginal() ? tr("Показать результат") : tr("Показать оригинал"));
    action(QStringLiteral("decisionMap"))
        ->setText(w.decisionMap() ? tr("Скрыть карту решений ИИ") : tr("Показать карту решений ИИ"));

    // The prefix test passes over the separators and the import item, which stays enabled without
    // a photo.
    for (QAction* item : presets_->actions())
        if (item->objectName().startsWith(QStringLiteral("preset."))) item->setEnabled(selected.has_value());
    // There is no group before the first rebuild, hence the empty list. setChecked emits toggled
    // but not triggered, so marking the model's choice here does not write it back to the model.
    for (QAction* choice : newPhotoChoices_ ? newPhotoChoices_->actions() : QList<QAction*>())
        choice->setChecked(choice->data().toString().toStdString() == w.newPhotoPresetID());
}

void AppCommands::rebuildPresets() {
    workspace::WorkspaceModel& w = workspace_;
    // Drops the old presets' entries, or deleted presets would leave dead names in the map. The
    // dot in the prefix matters: "presetForNewPhotos" begins with "preset" too and must stay.
    for (auto it = actions_.begin(); it != actions_.end();)
        it = it->first.startsWith(QStringLiteral("preset.")) ? actions_.erase(it) : std::next(it);
    // Clearing deletes the actions these menus own, the import item included.
    presets_->clear();
    newPhotoPreset_->clear();
    // Null on the first run, where delete does nothing. Later the old group would otherwise stay
    // until this object ends, as it is its parent.
    delete newPhotoChoices_;
    newPhotoChoices_ = new QActionGroup(this);
    newPhotoChoices_->setExclusive(true);

    // A copy with the user's presets first, so they get the low digits. With two of them, Alt+1
    // and Alt+2 are the user's, Alt+3 is the first built-in one, and the separator follows index
    // 1.
    std::vector<settings::DavurodPreset> all = w.userPresets();
    const std::size_t users = all.size();
    all.insert(all.end(), w.builtInPresets().begin(), w.builtInPresets().end());

    const auto addChoice = [this, &w](const QString& title, const std::string& id) {
        QAction* choice = newPhotoPreset_->addAction(title);
        choice->setCheckable(true);
        // The id is kept as the action's data because refresh compares it with the model's choice;
        // the title may be translated or repeated.
        choice->setData(QString::fromStdString(id));
        newPhotoChoices_->addAction(choice);
        connect(choice, &QAction::triggered, this, [&w, id] { w.setNewPhotoPresetID(id); });
    };
    // The automatic choice is not in the preset list, so it is added by hand, under an id of its
    // own.
    addChoice(tr("Авто — подбор под каждое фото"), std::string(settings::automaticPresetID));
    newPhotoPreset_->addSeparator();

    for (std::size_t index = 0; index < all.size(); ++index) {
        const settings::DavurodPreset& preset = all[index];
        // The user's names as written; the built-in ones in the interface language.
        const QString title = QString::fromStdString(workspace::WorkspaceModel::shownPresetName(preset));
        QAction* item = presets_->addAction(title);
        item->setObjectName(QStringLiteral("preset.") + QString::fromStdString(preset.id));
        if (index < std::size_t(presetKeys)) item->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + int(index))));
        // The id is copied into the lambda, since the list it comes from ends with this method.
        connect(item, &QAction::triggered, this, [&w, id = preset.id] { w.applyPreset(id); });
        actions_[item->objectName()] = item;
        if (users > 0 && index + 1 == users) presets_->addSeparator();
        addChoice(title, preset.id);
    }
    presets_->addSeparator();
    add(*presets_, QStringLiteral("importPresets"), tr("Импортировать пресеты…"), {},
        [&w] { w.showImportPresetsPanel(); });
    // New actions start enabled and unchecked, so their states must be set after each rebuild.
    refresh();
}

// Closes the active window if it is not the main one; with the main window active, or none at all,
// it asks to quit. Without a mainWindow callback, any active window counts as another window and
// is just closed.
void AppCommands::closeWindow() {
    QWidget* active = QApplication::activeWindow();
    QWidget* main = services_.mainWindow ? services_.mainWindow() : nullptr;
    if (active && active != main) {
        active->close();
        return;
    }
    if (services_.quit) services_.quit();
}

// Replaces any "text" item already in the address and keeps its other items; an empty text returns
// the address unchanged.
QUrl AppCommands::withText(const QUrl& address, const QString& text) {
    QUrl result = address;
    if (text.isEmpty()) return result;
    QUrlQuery query(result);
    query.removeAllQueryItems(QStringLiteral("text"));
    // Encoded beforehand because QUrlQuery leaves a plus sign as it is, and many receivers read
    // that as a space: "1+1" is sent as "1%2B1".
    query.addQueryItem(QStringLiteral("text"), QString::fromUtf8(QUrl::toPercentEncoding(text)));
    result.setQuery(query);
    return result;
}

// Tries the messenger's link, then the web address, then posts a warning notice. Each step starts
// only when the one before it is refused or has no address.
void AppCommands::openSupportChat() {
    QString text;
    if (services_.supportMessage)
        if (const auto message = services_.supportMessage()) text = QString::fromStdString(*message);
    if (!services_.opener) return;
    // The desktop's answers come later; neither address taken is told in a notice.
    desktop::DesktopOpener* opener = services_.opener;
    // An answer may arrive after this object is gone, so the notice goes through a QPointer that
    // is null by then. The web step captures copies and no this for the same reason.
    const auto failed = [self = QPointer<AppCommands>(this)] {
        if (self)
            self->workspace_.postNotice(tr("Не удалось открыть чат поддержки").toStdString(),
                                        workspace::Notice::Tone::warning);
    };
    const auto openWeb = [opener, failed, web = services_.supportWeb, text] {
        if (web.isEmpty()) {
            failed();
            return;
        }
        opener->open(withText(web, text), [failed](bool taken) {
            if (!taken) failed();
        });
    };
    if (services_.supportChat.isEmpty()) {
        openWeb();
        return;
    }
    opener->open(withText(services_.supportChat, text), [openWeb](bool taken) {
        if (!taken) openWeb();
    });
}

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_AppCommands.cpp"
