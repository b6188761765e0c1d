// The settings window and its four pages over a workspace model, an update manager and plug-in
// statuses on fakes.
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "SettingsRig.h"
#include "app/GeneralSettings.h"
#include "app/PluginSettings.h"
#include "app/PresetSettings.h"
#include "app/SettingsOpener.h"
#include "app/SettingsSection.h"
#include "app/UpdateSettings.h"
#include "app/detail/CentredFrame.h"
#include "app/detail/PresetSettingsRow.h"
#include "support/WidgetProbe.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSegmented.h"
#include "ui/presets/PresetRenameSheet.h"

namespace zr::app {
namespace {

using host::plugins::PluginHost;
using host::plugins::PluginStatus;

// Drives the settings window as a user would, through clicks, combo box signals and menu actions,
// then reads the outcome from the fixture's fakes: the workspace model, stored defaults, recorded
// questions, installs and counters. It also works the other way, changing the model or the plug-in
// statuses and checking that the widgets follow. Windows are built from services(), so what a page
// reads at construction has to be in place before that call. Pending events are processed between
// many changes and checks, because pages may rebuild or lay out later. The last tests cover where
// the opener places the window and how long the window lives.
class SettingsWindowTest : public test::SettingsRig {};

template <class Page>
Page* page(SettingsWindow& window) {
    // Picks the page by its type, so a test doesn't depend on tab order. The current tab stays as
    // it is, so the page returned may be hidden; null means that no tab holds this type.
    for (int i = 0; i < window.tabs()->count(); ++i)
        if (auto* found = qobject_cast<Page*>(window.page(i))) return found;
    return nullptr;
}

// The page brought to the front, as a person would before clicking in it.
template <class Page>
Page* openPage(SettingsWindow& window) {
    window.show();
    for (int i = 0; i < window.tabs()->count(); ++i) {
        if (auto* found = qobject_cast<Page*>(window.page(i))) {
            window.tabs()->setCurrentIndex(i);
            // The tab switch has to settle before the caller clicks, since a simulated click needs
            // a visible widget with its final geometry.
            zr::test::processPendingEvents();
            return found;
        }
    }
    return nullptr;
}

// A separator keeps its place as a dash, so positions in this list match the indices the tests use
// on actions(): in the preset menu the separator is 4 and deletion is 5.
QStringList menuTexts(QMenu& menu) {
    QStringList texts;
    for (auto* action : menu.actions()) texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

TEST_F(SettingsWindowTest, TabsInOrderWithTitlesSymbolsAndAFixedTopAlignedContent) {
    SettingsWindow window(services());
    window.show();
    zr::test::processPendingEvents();
    QStringList titles;
    for (int i = 0; i < window.tabs()->count(); ++i) titles << window.tabs()->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Основные", "Пресеты", "Плагины", "Обновления"}));
    EXPECT_EQ(window.tabSymbols(),
              (QStringList{"gearshape", "square.stack.3d.up", "puzzlepiece.extension", "arrow.down.circle"}));
    EXPECT_FALSE(window.isModal());
    for (int i = 0; i < window.tabs()->count(); ++i) {
        SCOPED_TRACE(i);
        // Each page is made current before it is measured, because a page that has not been shown
        // may not have its final layout.
        window.tabs()->setCurrentIndex(i);
        zr::test::processPendingEvents();
        EXPECT_EQ(window.tabs()->widget(i)->size(), QSize(SettingsWindow::contentWidth, SettingsWindow::contentHeight));
        auto* shown = window.page(i);
        EXPECT_EQ(shown->size(), QSize(SettingsWindow::contentWidth, SettingsWindow::contentHeight));
        // The first block sits 24 points from the top, whatever the page's height.
        auto children = shown->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Starting from the page height makes this a plain minimum search. A page without a
        // visible child would keep the full height and fail the check instead of passing by
        // accident.
        int top = shown->height();
        for (auto* child : children)
            if (!child->isHidden()) top = std::min(top, child->y());
        EXPECT_EQ(top, 24);
    }
    // A section: the eyebrow, then its content 10 points below.
    auto* general = page<GeneralSettings>(window);
    window.tabs()->setCurrentIndex(0);
    zr::test::processPendingEvents();
    auto* section = qobject_cast<SettingsSection*>(general->languagePicker()->parentWidget());
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->heading()->text(), "Язык");
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A heading at y 0
    // with height 14 has bottom 13, so a picker at y 24 gives 24 - 13 - 1 = 10.
    EXPECT_EQ(general->languagePicker()->y() - section->heading()->geometry().bottom() - 1, SettingsSection::spacing);
    EXPECT_EQ(general->languagePicker()->x(), 0);
}

TEST_F(SettingsWindowTest, ChangingTheLanguageStoresItAndOffersARestartOpeningAloneDoesNot) {
    // Stored before the window exists, so the picker has to start from the saved choice and not
    // from its first item.
    defaults.setString(GeneralSettings::languageKey, "en");
    {
        SettingsWindow window(services());
        window.show();
        auto* general = page<GeneralSettings>(window);
        EXPECT_EQ(general->languagePicker()->currentText(), "English");
        // isHidden() asks about the row's own flag, whereas isVisible() would also depend on the
        // window and the current tab.
        EXPECT_TRUE(general->relaunchRow()->isHidden());
        QStringList items;
        for (int i = 0; i < 3; ++i) items << general->languagePicker()->itemText(i);
        EXPECT_EQ(items, (QStringList{"Как в системе", "Русский", "English"}));

        general->languagePicker()->setCurrentIndex(0);
        // QComboBox sends activated() only for a choice made by the user. setCurrentIndex() alone
        // would change the picker without storing anything, so the signal is emitted by hand.
        emit general->languagePicker()->activated(0);
        EXPECT_EQ(defaults.string(GeneralSettings::languageKey), "system");
        EXPECT_FALSE(general->relaunchRow()->isHidden());
        // Back to the first choice: the notice stays.
        general->languagePicker()->setCurrentIndex(2);
        emit general->languagePicker()->activated(2);
        EXPECT_EQ(defaults.string(GeneralSettings::languageKey), "en");
        EXPECT_FALSE(general->relaunchRow()->isHidden());
        ASSERT_TRUE(zr::test::clicked(general->relaunchButton()));
        EXPECT_EQ(relaunches, 1);
    }
    // The defaults now hold "en" again, as at the start. A new window over them shows no notice,
    // so the notice belongs to one window's lifetime and is not stored.
    SettingsWindow again(services());
    again.show();
    EXPECT_TRUE(page<GeneralSettings>(again)->relaunchRow()->isHidden());
}

TEST_F(SettingsWindowTest, TheBackdropPickerHasFourSegmentsInOrderAndSetsTheWorkspace) {
    SettingsWindow window(services());
    window.show();
    auto* general = page<GeneralSettings>(window);
    auto* picker = general->backdropPicker();
    EXPECT_EQ(picker->width(), 380);
    QStringList titles;
    for (const auto& option : picker->options()) titles << option.second;
    EXPECT_EQ(titles, (QStringList{"Чёрный", "Тёмно-серый", "Серый", "Светло-серый"}));
    // Stands in for a click on a segment and checks the way from picker to workspace. The next
    // step changes the model directly and checks the way back.
    emit picker->selectionWritten(int(workspace::CanvasBackdrop::light));
    EXPECT_EQ(model->canvasBackdrop(), workspace::CanvasBackdrop::light);
    model->setCanvasBackdrop(workspace::CanvasBackdrop::black);
    EXPECT_EQ(picker->selection().toInt(), int(workspace::CanvasBackdrop::black));
    EXPECT_EQ(general->processorLine()->text(), "Test CPU 9000");
}

TEST_F(SettingsWindowTest, PresetListHeightsEmptyNoteAndStar) {
    SettingsWindow window(services());
    window.show();
    window.tabs()->setCurrentIndex(1);
    auto* presets = page<PresetSettings>(window);
    // The list and the note replace each other: the accessor of the absent one returns null, so
    // callers have to test for null and not for hidden.
    EXPECT_EQ(presets->list(), nullptr);
    ASSERT_NE(presets->emptyNote(), nullptr);
    EXPECT_FALSE(presets->importButton()->isHidden());
    EXPECT_EQ(presets->importButton()->symbol(), "square.and.arrow.down.on.square");
    EXPECT_FALSE(presets->revealButton()->isHidden());

    // Rows of 44 with gaps of 2 inside an inset of 4: four rows fit whole, five scroll.
    const std::vector<std::pair<int, int>> heights = {{1, 52}, {4, 190}, {5, 200}, {7, 200}};
    // Carried over between cases, since they share one model: the passes add 1, 3, 1 and 2 presets
    // to reach 1, 4, 5 and 7.
    int made = 0;
    for (const auto& [count, height] : heights) {
        SCOPED_TRACE(count);
        while (made < count) model->savePreset("Preset " + std::to_string(++made), false);
        zr::test::processPendingEvents();
        // The accessor is asked again on every pass, as a change in the presets may replace the
        // list widget.
        ASSERT_NE(presets->list(), nullptr);
        EXPECT_EQ(presets->emptyNote(), nullptr);
        // One row needs 44 + 2 * 4 = 52. Four need 4 * 44 + 3 * 2 + 8 = 190. Five would need 220 +
        // 8 + 8 = 236, so the height stops at 200 and the scroll bar gets a range.
        EXPECT_EQ(presets->list()->height(), height);
        EXPECT_EQ(presets->rows().size(), std::size_t(count));
        EXPECT_EQ(presets->list()->verticalScrollBar()->maximum() > 0, count >= 5);
    }
    auto rows = presets->rows();
    for (auto* row : rows) EXPECT_FALSE(row->showsStar());
    // The rows fetched before this change are read after it without fetching them again, so the
    // star has to change on the existing row widgets.
    model->setNewPhotoPreset(rows[2]->preset().id);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->showsStar(), i == 2) << i;
}

TEST_F(SettingsWindowTest, TheRowMenuAndContextMenuGiveTheSameActions) {
    SettingsWindow window(services());
    window.show();
    model->savePreset("Soft", false);
    model->savePreset("Wedding", false);
    auto* presets = openPage<PresetSettings>(window);
    auto* row = presets->rows()[1];

    QMenu buttonMenu;
    // Filling a menu owned by the test gives access to the actions without opening a popup.
    row->fillMenu(buttonMenu);
    const QStringList expected{"Переименовать…",  "Дублировать", "Использовать для новых фото",
                               "Экспортировать…", "—",           "Удалить…"};
    EXPECT_EQ(menuTexts(buttonMenu), expected);
    ASSERT_TRUE(zr::test::clicked(row->menuButton()));
    // The click has already returned while the menu is showing, so the row has to open it without
    // blocking; a menu run with exec() would hold the test here.
    EXPECT_TRUE(row->buttonMenu()->isVisible());
    EXPECT_EQ(menuTexts(*row->buttonMenu()), expected);
    // An open popup takes mouse and keyboard input, so it is closed before the next event is sent.
    row->buttonMenu()->close();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(row, &rightClick);
    ASSERT_NE(row->contextMenu(), nullptr);
    EXPECT_EQ(menuTexts(*row->contextMenu()), expected);
    row->contextMenu()->close();

    // The toggle switches new photos to the preset and back to Auto.
    auto* toggle = buttonMenu.actions()[2];
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_EQ(model->newPhotoPresetID(), row->preset().id);
    // A checkable action flips its own mark when triggered, so the first menu proves nothing. A
    // newly filled one shows that the mark comes from the workspace.
    QMenu again;
    presets->rows()[1]->fillMenu(again);
    EXPECT_TRUE(again.actions()[2]->isChecked());
    again.actions()[2]->trigger();
    EXPECT_EQ(model->newPhotoPresetID(), "auto");

    // Duplicate goes to the workspace.
    again.actions()[1]->trigger();
    zr::test::processPendingEvents();
    EXPECT_EQ(model->userPresets().size(), 3u);
}

TEST_F(SettingsWindowTest, DeletingAsksFirstWithCancelAsTheDefaultAndRenameOpensTheSheet) {
    SettingsWindow window(services());
    window.show();
    model->savePreset("Wedding", false);
    zr::test::processPendingEvents();
    auto* presets = page<PresetSettings>(window);
    QMenu menu;
    presets->rows()[0]->fillMenu(menu);
    // Index 5 is the delete action, as the separator counts as 4. Triggering it only records a
    // question; the preset stays until that is answered.
    menu.actions()[5]->trigger();
    ASSERT_FALSE(questions.records.empty());
    const auto& question = questions.last().question;
    EXPECT_EQ(question.title, "Удалить пресет «Wedding»?");
    EXPECT_EQ(question.message, "Это действие нельзя отменить. Фото, к которым он уже применён, не изменятся");
    // Return and Escape both lead to cancelling, so a stray key can't delete a preset. The
    // destructive button comes first but is not the default.
    EXPECT_EQ(question.buttons[question.defaultButton].text, "Отмена");
    EXPECT_EQ(question.buttons[question.escapeButton].text, "Отмена");
    EXPECT_EQ(question.buttons[0].role, ui::presets::Question::Button::Role::destructive);
    questions.answer(question.defaultButton);
    zr::test::processPendingEvents();
    EXPECT_EQ(model->userPresets().size(), 1u);

    presets->rows()[0]->fillMenu(menu);
    menu.actions()[5]->trigger();
    // The button is found by its text, so this step doesn't depend on the order of the buttons.
    questions.answer(questions.button("Удалить"));
    zr::test::processPendingEvents();
    EXPECT_TRUE(model->userPresets().empty());
    EXPECT_NE(presets->emptyNote(), nullptr);

    model->savePreset("Soft", false);
    zr::test::processPendingEvents();
    // A new menu, because the earlier one was filled by the row of the preset that has just been
    // deleted.
    QMenu renameMenu;
    presets->rows()[0]->fillMenu(renameMenu);
    renameMenu.actions()[0]->trigger();
    ASSERT_NE(presets->renameSheet(), nullptr);
    // Window modality blocks the settings window the sheet belongs to, while unrelated windows
    // stay usable.
    EXPECT_EQ(presets->renameSheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(presets->renameSheet()->parentWidget(), &window);
    EXPECT_EQ(presets->renameSheet()->preset().name, "Soft");
}

TEST_F(SettingsWindowTest, PluginRowsShowTheirStatusAndOneInstallationAtATime) {
    // The two flags are hostInstalled and pluginInstalled. The rows cover a missing host, a host
    // without its plug-in and a host with it.
    statuses = {{PluginHost::photoshop, false, false, "Photoshop не найден"},
                {PluginHost::lightroom, true, false, "Плагин не установлен"},
                {PluginHost::captureOne, true, true, "Готово"}};
    SettingsWindow window(services());
    window.show();
    window.tabs()->setCurrentIndex(2);
    zr::test::processPendingEvents();
    auto* plugins = page<PluginSettings>(window);
    struct Expected {
        QString symbol;
        QString name;
        QString button;  // empty: none
    };
    // A missing host gets no button. Capture One has none even with both flags set, whereas
    // Photoshop offers a reinstall in that same state further down.
    const std::vector<Expected> expected = {{"minus.circle", "Adobe Photoshop", ""},
                                            {"circle.dashed", "Lightroom Classic", "Установить"},
                                            {"checkmark.circle.fill", "Capture One", ""}};
    auto views = plugins->rowViews();
    ASSERT_EQ(views.size(), 3u);
    for (std::size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(views[i].symbol, expected[i].symbol);
        EXPECT_EQ(views[i].name, expected[i].name);
        // A missing button is read as a null QString, which compares equal to the empty text in
        // the table.
        EXPECT_EQ(views[i].button ? views[i].button->text() : QString(), expected[i].button);
    }
    EXPECT_EQ(views[1].button->buttonStyle().kind, ui::design::ZRButtonKind::primary);

    statuses[0].hostInstalled = true;
    statuses[0].pluginInstalled = true;
    window.tabs()->setCurrentIndex(0);
    window.tabs()->setCurrentIndex(2);  // shown again: read again
    zr::test::processPendingEvents();
    // The views are a snapshot: the old entry for Photoshop still holds a null button, so they
    // have to be fetched again after the page rereads.
    views = plugins->rowViews();
    ASSERT_NE(views[0].button, nullptr);
    EXPECT_EQ(views[0].button->text(), "Переустановить");
    EXPECT_EQ(views[0].button->buttonStyle().kind, ui::design::ZRButtonKind::secondary);
    EXPECT_EQ(views[0].tint, ui::design::ZRPalette::success());

    ASSERT_TRUE(zr::test::clicked(views[1].button));
    // The fake only records the host and the completion callback, so the installation stays under
    // way until the test calls the callback.
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].first, PluginHost::lightroom);
    for (const auto& view : plugins->rowViews()) {
        if (view.button) {
            EXPECT_FALSE(view.button->isEnabled());
        }
    }
    // Set before the callback runs, because the page rereads the statuses on completion and has to
    // find the plug-in there.
    statuses[1].pluginInstalled = true;
    // Kept so the check can demand exactly one more read, whatever number the earlier tab switches
    // caused.
    const int reads = statusReads;
    installs[0].second("Плагин для Lightroom Classic установлен");
    EXPECT_EQ(statusReads, reads + 1);
    EXPECT_EQ(plugins->messageLabel()->text(), "Плагин для Lightroom Classic установлен");
    EXPECT_FALSE(plugins->messageLabel()->isHidden());
    EXPECT_EQ(plugins->rowViews()[1].symbol, "checkmark.circle.fill");
    for (const auto& view : plugins->rowViews()) {
        if (view.button) {
            EXPECT_TRUE(view.button->isEnabled());
        }
    }
}

TEST_F(SettingsWindowTest, TheVersionLineAndTheCheckButton) {
    struct Case {
        std::string version, build;
        QString line;
    };
    // An empty version or build is shown as 0, each independently of the other, so the line never
    // has a gap or empty brackets.
    for (const auto& c :
         {Case{"1.5", "100", "Zorvika Davurod AI 1.5 (100)"}, Case{"", "100", "Zorvika Davurod AI 0 (100)"},
          Case{"1.5", "", "Zorvika Davurod AI 1.5 (0)"}}) {
        SettingsWindow window(services(c.version, c.build));
        EXPECT_EQ(page<UpdateSettings>(window)->versionLine()->text(), c.line);
    }
    SettingsWindow window(services());
    // Compared as a difference, so checks counted before the click don't matter.
    const int checks = updates.framework->userChecks;
    ASSERT_TRUE(zr::test::clicked(openPage<UpdateSettings>(window)->checkButton()));
    EXPECT_EQ(updates.framework->userChecks, checks + 1);
    EXPECT_TRUE(page<UpdateSettings>(window)->explanation()->text().contains("каждые полчаса"));
}

TEST_F(SettingsWindowTest, ABuildWithoutAFeedSaysTheSystemUpdatesItAndOffersNoCheck) {
    // Declared before the window, which receives a raw pointer to its manager; the manager
    // therefore outlives the window.
    zr::test::UpdateRig systemUpdated({.withFramework = false, .build = "100", .builtInFeed = {}});
    SettingsWindow window(services("1.2", "1", systemUpdated.manager.get()));
    window.show();
    window.tabs()->setCurrentIndex(3);
    zr::test::processPendingEvents();
    auto* updatesPage = page<UpdateSettings>(window);
    EXPECT_EQ(updatesPage->checkButton(), nullptr);
    EXPECT_EQ(updatesPage->explanation()->text(),
              "Обновления этой сборки приходят с системой: новые версии ставит её менеджер пакетов");
    // Looks for buttons of any purpose, so a check button that exists but isn't returned by the
    // accessor would also fail.
    EXPECT_TRUE(updatesPage->findChildren<ui::design::ZRButton*>().isEmpty());
}

TEST(CentredFrame, SitsOverTheAnchorAndStaysOnTheScreen) {
    struct Case {
        const char* name;
        QRect anchor;
        QSize size;
        QRect screen;
        QPoint topLeft;
    };
    // Centring gives 100 + (1000 - 560) / 2 = 320 for the first case. The second expects -199 and
    // not -200, matching QRect's integer centre: (-300 + 99) / 2 truncates to -100, less 99. With
    // a screen that x is clamped to 0. Past the bottom right, 1720 and 870 are limited to 1920 -
    // 560 = 1360 and 1080 - 460 = 620. A frame larger than the screen takes the screen's top left
    // corner.
    const Case cases[] = {
        {"centred", {100, 100, 1000, 700}, {560, 460}, {0, 0, 1920, 1080}, {320, 220}},
        {"no screen known", {-300, 0, 400, 300}, {200, 100}, {}, {-199, 100}},
        {"anchor off the left edge", {-300, 0, 400, 300}, {200, 100}, {0, 0, 1920, 1080}, {0, 100}},
        {"anchor past the bottom right", {1700, 900, 600, 400}, {560, 460}, {0, 0, 1920, 1080}, {1360, 620}},
        {"larger than the screen", {0, 0, 300, 200}, {800, 600}, {10, 20, 400, 300}, {10, 20}},
        {"second screen", {2000, 100, 1000, 700}, {560, 460}, {1920, 0, 1920, 1080}, {2220, 220}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::centredFrame(c.anchor, c.size, c.screen).topLeft(), c.topLeft) << c.name;
}

TEST_F(SettingsWindowTest, TheFirstWindowOpensCentredOverTheMainWindowAndTheNextWhereItWasLeft) {
    QWidget main;
    main.setGeometry(60, 40, 700, 520);
    main.show();
    zr::test::processPendingEvents();
    SettingsOpener opener(services(), [&main] { return &main; });
    opener.open();
    zr::test::processPendingEvents();
    SettingsWindow* first = opener.window();
    ASSERT_NE(first, nullptr);
    // A window of the main window's, which the window manager keeps over it.
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->parentWidget(), &main);
    const QRect frame = first->frameGeometry();
    const QRect screen = main.screen()->availableGeometry();
    if (frame.width() <= screen.width() && frame.height() <= screen.height()) {
        EXPECT_NEAR(frame.center().x(), main.frameGeometry().center().x(), 2);
        EXPECT_NEAR(frame.center().y(), main.frameGeometry().center().y(), 2);
    } else {
        // A screen smaller than the window (the offscreen one at scale 2) keeps its corner.
        EXPECT_EQ(frame.topLeft(), screen.topLeft());
    }

    first->move(12, 30);
    zr::test::processPendingEvents();
    // Read back instead of assuming 12 and 30, since the platform may adjust a requested position.
    const QPoint left = first->pos();
    first->close();
    zr::test::processPendingEvents();
    // Processing events by hand doesn't run deferred deletions at this level, so they are flushed
    // here; otherwise the closed window could still exist when the opener is asked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the main window elsewhere, centring again would give a different place, so the last
    // check can tell a remembered position from a recomputed one.
    main.move(200, 10);
    opener.open();
    zr::test::processPendingEvents();
    ASSERT_NE(opener.window(), nullptr);
    EXPECT_EQ(opener.window()->pos(), left);
}

TEST_F(SettingsWindowTest, TheOpenerRaisesTheOpenWindowAndAClosedOneStartsAfresh) {
    SettingsOpener opener(services());
    opener.open();
    // A QPointer turns null when its widget is destroyed, which lets the test check later that
    // closing really deletes the window.
    QPointer<SettingsWindow> first = opener.window();
    ASSERT_NE(first, nullptr);
    first->tabs()->setCurrentIndex(3);
    auto* general = page<GeneralSettings>(*first);
    // Brings up the restart notice in this window; without it the final check for a hidden notice
    // would pass even if the old window were reused.
    emit general->languagePicker()->activated(1);
    opener.open();
    EXPECT_EQ(opener.window(), first.data());
    first->close();
    zr::test::processPendingEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(first, nullptr);
    opener.open();
    ASSERT_NE(opener.window(), nullptr);
    EXPECT_TRUE(page<GeneralSettings>(*opener.window())->relaunchRow()->isHidden());
}

}  // namespace
}  // namespace zr::app
