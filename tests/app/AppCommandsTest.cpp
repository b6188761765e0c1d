// The menu bar over the workspace's states: titles and enabled states, the preset rows and their
// keys, the forwarding of undo and paste to a focused text field, and Ctrl+W on another window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QUrlQuery>

#include <cstddef>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/AppCommands.h"
#include "support/EventLoop.h"
#include "support/WorkspaceModelFixture.h"

namespace zr::app {
namespace {

// Builds the application's menu commands on a real main window and checks them against the
// fixture's workspace model. The outside services are replaced by a flag, counters and an opener
// that records what it is asked to open. A test makes the model first and then builds the
// commands, because they receive a plain pointer to it. It then triggers actions by name or sends
// keys, and reads the outcome from the model, the counters, the opener or the widgets.
class AppCommandsTest : public workspace::test::WorkspaceModelFixture {
protected:
    QMainWindow window;
    // Declared after the window so that it is destroyed before the menu bar it was built on. A
    // test that builds twice resets it and clears the bar in between.
    std::unique_ptr<AppCommands> commands;
    // Read through a callback. Setting it notifies nobody, so a test that changes it after build()
    // calls refresh().
    bool busy = false;
    int quits = 0;
    int batchStarts = 0;
    zr::test::FakeDesktopOpener opener;

    // Needs make() to have run. The callbacks capture the fixture, so a test can change the flag
    // or read the counters after the build. Without an argument checkForUpdates stays an empty
    // function, which stands for a build that offers no update check.
    void build(std::function<void()> checkForUpdates = {}) {
        AppCommandServices services;
        services.checkForUpdates = std::move(checkForUpdates);
        services.workspace = model.get();
        services.batchBusy = [this] { return busy; };
        services.startBatch = [this] { ++batchStarts; };
        services.quit = [this] { ++quits; };
        services.mainWindow = [this]() -> QWidget* { return &window; };
        services.opener = &opener;
        services.supportChat = QUrl(QStringLiteral("tg://resolve?domain=zorvika"));
        services.supportWeb = QUrl(QStringLiteral("https://t.me/zorvika"));
        // The space, the ampersand and the Cyrillic letters are there for the escaping: a raw
        // ampersand in the web address would end the text after "версия 1 ".
        services.supportMessage = [] { return std::optional<std::string>("версия 1 & всё"); };
        commands = std::make_unique<AppCommands>(*window.menuBar(), std::move(services));
    }

    // Adds two photographs so that the selected first one has another beside it. Pending events
    // run before returning, so the caller sees the menu after the selection has been dealt with.
    void selectWithSession() {
        addAndSettle({photoFile("a.png"), photoFile("b.png")});
        model->selectPhoto(model->photos()[0].id);
        zr::test::processPendingEvents();
    }

    // Each listed name must belong to an existing action, since the result is used without a null
    // check. That is why "checkForUpdates", which some builds lack, is not in the list.
    std::map<std::string, bool> enabled() const {
        std::map<std::string, bool> states;
        for (const char* name :
             {"addPhotos", "save", "export", "reveal", "closeWindow", "quit", "undo", "settings", "auto", "savePreset",
              "copySettings", "pasteSettings", "sync", "reset", "processAll", "fit", "about"})
            states[name] = commands->action(QString::fromLatin1(name))->isEnabled();
        return states;
    }
};

// Each case gets a fresh model and menu, and the whole map of states is compared, so an item
// wrongly enabled or disabled fails even if the case doesn't mention it.
TEST_F(AppCommandsTest, EnabledStatesFollowTheWorkspace) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::map<std::string, bool> expected;  // only the items that differ from "always"
    };
    const Case cases[] = {
        {"empty workspace",
         [] {},
         {{"save", false},
          {"export", false},
          {"reveal", false},
          {"auto", false},
          {"savePreset", false},
          {"copySettings", false},
          {"pasteSettings", false},
          {"sync", false},
          {"reset", false},
          {"processAll", false}}},
        {"a photo in the editor", [this] { selectWithSession(); }, {{"pasteSettings", false}}},
        {"selected but not opened",
         [this] {
             // A session of zero size leaves the photo selected with nothing in the editor. What
             // needs the editor is then off, while "reveal", "savePreset" and "reset" are still
             // expected on.
             sessionHeight = sessionWidth = 0;
             selectWithSession();
         },
         {{"save", false}, {"export", false}, {"auto", false}, {"copySettings", false}, {"pasteSettings", false}}},
        {"automatic settings running",
         [this] {
             selectWithSession();
             model->setIsAutoRunning(true);
         },
         {{"auto", false}, {"pasteSettings", false}}},
        {"settings copied",
         [this] {
             selectWithSession();
             // The one case where "pasteSettings" is expected on, hence its empty list of
             // exceptions.
             model->copySettings();
         },
         {}},
        {"a batch running",
         [this] {
             selectWithSession();
             busy = true;
             // The busy flag sends no signal, so the menu has to be told to read it again.
             commands->refresh();
         },
         {{"pasteSettings", false}, {"processAll", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left the flag set or the session size at zero, so all three
        // are restored before the model is made.
        busy = false;
        sessionWidth = 600;
        sessionHeight = 400;
        make();
        build();
        c.arrange();
        std::map<std::string, bool> expected;
        // Only the names are taken from the current states. Every item starts as expected on, and
        // the exceptions are laid over that.
        for (const auto& [name, on] : enabled()) expected[name] = true;
        expected["settings"] = false;  // no settings window is given
        for (const auto& [name, on] : c.expected) expected[name] = on;
        // "sync" needs other photographs with a selection: only the selected cases have them.
        if (!c.expected.count("sync")) expected["sync"] = model->canApplyToOthers();
        EXPECT_EQ(enabled(), expected);
        // The commands go before the model they point to, and the bar is emptied so that the next
        // build doesn't add to the old menus.
        commands.reset();
        window.menuBar()->clear();
        model.reset();
    }
}

TEST_F(AppCommandsTest, F10AndAltFOpenTheFileMenuAsOnLinuxDesktops) {
    make();
    build();
    window.resize(800, 500);
    window.show();
    window.activateWindow();
    // The keys below are meant for an active window, so nothing is sent until it is one.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return window.isActiveWindow(); }, std::chrono::seconds(2)));
    QMenu* file = window.menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"));
    ASSERT_NE(file, nullptr);
    // Each once more after the other: a menu closed from elsewhere opens again.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_F10), QKeyCombination(Qt::AltModifier, Qt::Key_F),
                                      QKeyCombination(Qt::Key_F10)}) {
        QTest::keyClick(&window, key.key(), key.keyboardModifiers());
        EXPECT_TRUE(zr::test::processEventsUntil([&] { return file->isVisible(); }, std::chrono::seconds(2)))
            << QKeySequence(key).toString().toStdString();
        // The bar must also mark the File title as current; a menu merely popped up on its own
        // would not do.
        EXPECT_EQ(window.menuBar()->activeAction(), file->menuAction());
        // Closed directly on the menu and not through the bar, which must still be able to open it
        // on the next round.
        file->close();
        EXPECT_TRUE(zr::test::processEventsUntil([&] { return window.isActiveWindow(); }, std::chrono::seconds(2)));
    }
}

TEST_F(AppCommandsTest, OnlyABuildWithAnUpdateFeedOffersTheCheck) {
    make();
    build();
    EXPECT_EQ(commands->action("checkForUpdates"), nullptr) << "the system updates this build";
    commands.reset();
    window.menuBar()->clear();
    int checks = 0;
    build([&] { ++checks; });
    QAction* check = commands->action("checkForUpdates");
    ASSERT_NE(check, nullptr);
    check->trigger();
    EXPECT_EQ(checks, 1);
}

// The flags are set on the model and not through the menu, so the titles can only be right if the
// commands listen to the model.
TEST_F(AppCommandsTest, ViewTitlesFollowTheFlagsWhoeverSetsThem) {
    make();
    build();
    const auto title = [&](const char* name) { return commands->action(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(title("split"), QStringLiteral("Шторка «до/после»"));
    EXPECT_EQ(title("original"), QStringLiteral("Показать оригинал"));
    EXPECT_EQ(title("decisionMap"), QStringLiteral("Показать карту решений ИИ"));
    model->setCompareSplit(true);
    model->setShowOriginal(true);
    model->setDecisionMap(true);
    EXPECT_EQ(title("split"), QStringLiteral("Убрать шторку «до/после»"));
    EXPECT_EQ(title("original"), QStringLiteral("Показать результат"));
    EXPECT_EQ(title("decisionMap"), QStringLiteral("Скрыть карту решений ИИ"));
    // The menu's own item toggles the flag back.
    commands->action(QStringLiteral("split"))->trigger();
    EXPECT_FALSE(model->compareSplit());
    EXPECT_EQ(title("split"), QStringLiteral("Шторка «до/после»"));
}

// User presets fill the list up to twelve rows, so nine rows have keys and three have none,
// however many presets are built in.
TEST_F(AppCommandsTest, TheFirstNinePresetsHaveAltKeysAndADividerFollowsTheUserPresets) {
    make();
    const std::size_t builtIns = model->builtInPresets().size();
    // Keeps the unsigned subtraction below from wrapping and guarantees at least one user preset
    // for the divider to follow.
    ASSERT_LT(builtIns, 12u);
    std::vector<settings::DavurodPreset> users;
    for (std::size_t i = 0; i < 12 - builtIns; ++i)
        users.push_back({"user-" + std::to_string(i), "Мой " + std::to_string(i), {}, false, {}, {}});
    model->setUserPresets(users);
    build();
    selectWithSession();

    std::vector<QString> keys;
    int presetRows = 0;
    // Stays at -1 until the first separator, then holds the number of preset rows above it. With 8
    // built-in presets there would be 4 user presets, and the value must be 4.
    int dividerAfter = -1;
    for (QAction* item : commands->presetsMenu()->actions()) {
        if (item->isSeparator()) {
            if (dividerAfter < 0) dividerAfter = presetRows;
            continue;
        }
        if (!item->objectName().startsWith(QStringLiteral("preset."))) continue;
        ++presetRows;
        EXPECT_TRUE(item->isEnabled());
        keys.push_back(item->shortcut().toString(QKeySequence::PortableText));
    }
    ASSERT_EQ(presetRows, 12);
    // Rows 0 to 8 carry Alt+1 to Alt+9; rows 9 to 11 have an empty shortcut.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(keys[i], i < 9 ? QStringLiteral("Alt+%1").arg(i + 1) : QString()) << i;
    EXPECT_EQ(dividerAfter, int(users.size()));
    // The new-photo picker checks the workspace's choice and sets it.
    QAction* second = commands->newPhotoPresetMenu()->actions().at(3);
    // The action's data holds the preset's identifier, which is what the model must store after
    // the trigger.
    second->trigger();
    EXPECT_EQ(model->newPhotoPresetID(), second->data().toString().toStdString());
    EXPECT_TRUE(second->isChecked());
}

TEST_F(AppCommandsTest, UndoAndPasteActOnAFocusedFieldAndLeaveThePhotoAlone) {
    make();
    build();
    selectWithSession();
    // With settings copied, a paste sent to the wrong place would really reach the photo and be
    // noticed.
    model->copySettings();
    auto* field = new QLineEdit;
    // The window takes ownership of the field, so it isn't deleted here.
    window.setCentralWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    const auto settingsBefore = model->editor().settings();

    // The three letters were typed in one run, so a single undo empties the field, and the redo
    // below brings all of them back.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    QGuiApplication::clipboard()->setText(QStringLiteral("-x"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("abc-x"));
    // The menu items themselves, chosen while the field has the focus, forward too.
    commands->action(QStringLiteral("undo"))->trigger();
    // Only a change is asked for; how much one undo takes back is left to the field.
    EXPECT_NE(field->text(), QStringLiteral("abc-x"));
    EXPECT_EQ(model->editor().settings(), settingsBefore);
    ASSERT_TRUE(model->notice());
    // A notice is already standing at this point, so its wording decides: the word used for pasted
    // settings must not be in it.
    EXPECT_EQ(model->notice()->text.find("вставлены"), std::string::npos);

    // Without a focused field the same item pastes the settings onto the photo.
    field->clearFocus();
    window.setFocus();
    commands->action(QStringLiteral("pasteSettings"))->trigger();
    ASSERT_TRUE(model->notice());
    EXPECT_NE(model->notice()->text.find("вставлены"), std::string::npos);
}

TEST_F(AppCommandsTest, CloseWindowClosesAnotherWindowOnlyAndOnTheMainWindowAsksToQuit) {
    make();
    build();
    window.show();
    QWidget other;
    other.show();
    other.activateWindow();
    // The command goes by the active window, so the test waits for the activation before
    // triggering it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    commands->action(QStringLiteral("closeWindow"))->trigger();
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(quits, 0);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    commands->action(QStringLiteral("closeWindow"))->trigger();
    commands->action(QStringLiteral("quit"))->trigger();
    // One request comes from closing the main window and one from the quit item.
    EXPECT_EQ(quits, 2);
}

TEST_F(AppCommandsTest, ProcessAllSwitchesToTheBatchAndTheSupportChatCarriesTheReport) {
    make();
    build();
    addAndSettle({photoFile("a.png")});
    commands->action(QStringLiteral("processAll"))->trigger();
    EXPECT_EQ(model->mode(), workspace::WorkspaceMode::batch);
    EXPECT_EQ(batchStarts, 1);

    // With every address refused, one trigger goes through both: first the messenger's link, then
    // the web page.
    opener.accepts = false;
    commands->action(QStringLiteral("supportChat"))->trigger();
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[0].scheme(), QStringLiteral("tg"));
    EXPECT_EQ(opener.opened[1].host(), QStringLiteral("t.me"));
    const QUrlQuery query(opener.opened[1]);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), QStringLiteral("версия 1 & всё"));
}

// The desktop answers later (a handler may hang for seconds): the menu item returns at once, the
// web address is tried only once the messenger's link is refused, and a refusal of both is told.
TEST_F(AppCommandsTest, TheSupportChatWaitsForNoHandlerAndTellsWhenNoneTakesIt) {
    make();
    build();
    struct Case {
        const char* name;
        bool chatTaken;
        bool webTaken;
        // How many addresses must have been tried by the end of the case: one if the messenger
        // accepts, otherwise two.
        std::size_t opened;
        bool told;
    };
    const Case cases[] = {
        {"the messenger takes it", true, true, 1, false},
        {"the web address takes it", false, true, 2, false},
        // Last: the notice stays.
        {"neither takes it", false, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener.opened.clear();
        // The opener now keeps each answer callback in its held list, and the test answers when it
        // chooses. The trigger has to return with the question still open.
        opener.holds = true;
        commands->action(QStringLiteral("supportChat"))->trigger();
        ASSERT_EQ(opener.held.size(), 1u);
        EXPECT_FALSE(model->notice());
        // The list is emptied before the callback runs, because a refusal makes the commands open
        // the next address at once, which adds a new callback to the same list.
        std::exchange(opener.held, {}).front()(c.chatTaken);
        if (!c.chatTaken) {
            ASSERT_EQ(opener.held.size(), 1u);
            EXPECT_EQ(opener.opened.back().host(), QStringLiteral("t.me"));
            EXPECT_FALSE(model->notice());
            std::exchange(opener.held, {}).front()(c.webTaken);
        }
        EXPECT_EQ(opener.opened.size(), c.opened);
        EXPECT_TRUE(opener.held.empty());
        EXPECT_EQ(model->notice().has_value(), c.told);
        if (c.told && model->notice()) {
            EXPECT_EQ(model->notice()->text, "Не удалось открыть чат поддержки");
            EXPECT_EQ(model->notice()->tone, workspace::Notice::Tone::warning);
        }
    }
}

}  // namespace
}  // namespace zr::app
