// The window's dialogs: the batch question answered by keys and clicks, the add and export
// panels' requests on fake file choosers, Qt's file dialogs as the requests make them, the about
// dialog; the batch screen the window places; and pictures of the empty window and each open
// menu in both languages.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/AboutDialog.h"
#include "app/ApplicationShell.h"
#include "app/HeaderBar.h"
#include "app/MainWindow.h"
#include "app/MessageBoxQuitQuestion.h"
#include "app/QtFileDialogs.h"
#include "ui/design/ZRSymbolButton.h"
#include "engine/loading/LoadedImage.h"
#include "session/Runtime.h"
#include "support/BatchControllerFixture.h"
#include "support/WidgetProbe.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/batch/BatchView.h"
#include "ui/canvas/CanvasView.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/design/ZRIconButton.h"
#include "ui/editor/EditorView.h"
#include "ui/editor/EmptyWorkspaceView.h"
#include "ui/editor/PluginOfferCard.h"
#include "ui/toolcolumn/ToolColumnView.h"
#include "ui/updates/WhatsNewCard.h"

namespace zr::app {
namespace {

TEST(BatchQuestion, ReturnAndEscapeKeepProcessingOnlyTheStopButtonQuits) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool quits;
    };
    const Case cases[] = {
        {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"keep processing",
         [](QMessageBox& box) { box.findChild<QPushButton*>(QStringLiteral("keepProcessing"))->click(); }, false},
        {"stop and quit", [](QMessageBox& box) { box.findChild<QPushButton*>(QStringLiteral("stopAndQuit"))->click(); },
         true},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.show();
        MessageBoxQuitQuestion question(&window);
        std::vector<bool> answers;
        question.askDuringBatch([&](bool stop) { answers.push_back(stop); });
        QMessageBox* box = question.openBox();
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), QStringLiteral("Идёт пакетная обработка"));
        c.answer(*box);
        zr::test::processPendingEvents();
        EXPECT_EQ(answers, std::vector<bool>{c.quits}) << c.name;
    }
}

class PanelsTest : public workspace::test::WorkspaceModelFixture {
protected:
    zr::test::FakeFileDialogs dialogs;
    std::optional<engine::LoadedImage> source;

    void makeWithDialogs() {
        auto s = services();
        s.dialogs = &dialogs;
        s.openSource = [this](const workspace::OpenSession&) { return source ? &*source : nullptr; };
        make(std::move(s));
    }
};

TEST_F(PanelsTest, TheAddPanelAsksForImagesAndFoldersAndACancelAddsNothing) {
    makeWithDialogs();
    model->showAddPhotosPanel();
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    const desktop::OpenFilesRequest& request = dialogs.openRequests.front();
    EXPECT_EQ(request.title, QStringLiteral("Добавить фото"));
    EXPECT_EQ(request.prompt, QStringLiteral("Добавить"));
    EXPECT_TRUE(request.allowsMany);
    EXPECT_TRUE(request.allowsFolders);
    std::vector<QString> expected;
    for (const std::string& extension : engine::LoadedImage::imageExtensions())
        expected.push_back(QString::fromStdString(extension));
    EXPECT_EQ(request.extensions, expected);
    probes.runAll();
    EXPECT_TRUE(model->photos().empty());

    const auto a = photoFile("a.png");
    const auto b = photoFile("b.png");
    dialogs.openAnswers.push_back({a, b});
    model->showAddPhotosPanel();
    probes.runAll();
    zr::test::processPendingEvents();
    ASSERT_EQ(model->photos().size(), 2u);
    EXPECT_EQ(model->photos()[0].origin, workspace::PhotoItem::Origin::added);
    EXPECT_EQ(model->selectedPhoto()->url, a);
}

TEST_F(PanelsTest, TheExportPanelOffersOnlyTheResolvedTypeBehindASavePrompt) {
    makeWithDialogs();
    const auto file = photoFile("portrait.png");
    source = engine::LoadedImage::load(file);
    addAndSettle({file});
    model->selectPhoto(model->photos()[0].id);
    model->showExportPanel();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    const desktop::SaveFileRequest& request = dialogs.saveRequests.front();
    EXPECT_EQ(request.prompt, QStringLiteral("Сохранить"));
    ASSERT_EQ(request.extensions.size(), 1u);
    EXPECT_TRUE(request.suggestedName.endsWith(QStringLiteral(".") + request.extensions.front()))
        << request.suggestedName.toStdString();
}

TEST(QtFileDialogsTest, RequestsBecomeWindowModalDialogsWithTheirPromptAndTypes) {
    QWidget window;
    QtFileDialogs dialogs(&window);
    desktop::SaveFileRequest save{QStringLiteral("Экспорт фото"),
                                  "/tmp",
                                  QStringLiteral("a Zorvika.jpg"),
                                  {QStringLiteral("jpg")},
                                  QStringLiteral("Сохранить")};
    std::unique_ptr<QFileDialog> saving(dialogs.makeSaveDialog(save));
    EXPECT_EQ(saving->windowModality(), Qt::WindowModal);
    EXPECT_EQ(saving->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(saving->labelText(QFileDialog::Accept), QStringLiteral("Сохранить"));
    // A name typed without an extension gets the one type.
    EXPECT_EQ(saving->defaultSuffix(), QStringLiteral("jpg"));
    EXPECT_EQ(saving->nameFilters(), QStringList{QStringLiteral("*.jpg")});

    desktop::OpenFilesRequest both{QStringLiteral("Добавить фото"),
                                   {QStringLiteral("jpg"), QStringLiteral("png")},
                                   true,
                                   true,
                                   QStringLiteral("Добавить")};
    std::unique_ptr<QFileDialog> adding(dialogs.makeOpenDialog(both));
    EXPECT_TRUE(adding->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(adding->labelText(QFileDialog::Accept), QStringLiteral("Добавить"));
    const auto views = adding->findChildren<QListView*>(QStringLiteral("listView"));
    ASSERT_FALSE(views.isEmpty());
    EXPECT_EQ(views.front()->selectionMode(), QAbstractItemView::ExtendedSelection);

    desktop::OpenFilesRequest presets{QStringLiteral("Импорт пресетов"), {QStringLiteral("zrpreset")}, true, false, {}};
    std::unique_ptr<QFileDialog> importing(dialogs.makeOpenDialog(presets));
    EXPECT_EQ(importing->fileMode(), QFileDialog::ExistingFiles);
}

TEST(About, ShowsTheVersionAndBuild) {
    AboutDialog about(QStringLiteral("1.4.0"), QStringLiteral("140"));
    about.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(about.versionText(), QStringLiteral("Версия 1.4.0 (140)"));
}

// The whole window with one menu open, drawn under its title (the offscreen screen may be
// smaller than the window, and would push the menu elsewhere).
QImage withMenu(MainWindow& window, QMenu& menu) {
    QImage picture = zr::test::grabbed(window);
    QPainter painter(&picture);
    QMenuBar* bar = window.menuBar();
    const QPoint at = bar->mapTo(&window, bar->actionGeometry(menu.menuAction()).bottomLeft());
    painter.drawImage(QRect(at, menu.size()), zr::test::grabbed(menu));
    return picture;
}

// The window assembled on a fixture's workspace, shown at its smallest size.
struct ShownShell {
    MainWindow window;
    ApplicationShell shell;

    ShownShell(platform::UserDefaults& defaults, workspace::WorkspaceModel& model, desktop::Clock& clock,
               std::function<std::optional<std::string>(const std::filesystem::path&)> hostLabel = {})
        : window(defaults), shell({window,
                                   model,
                                   clock,
                                   {},
                                   QStringLiteral("1.0"),
                                   QStringLiteral("1"),
                                   nullptr,
                                   nullptr,
                                   std::move(hostLabel)}) {
        window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
        window.show();
        zr::test::processPendingEvents();
    }
};

class ShellEditor : public workspace::test::WorkspaceModelFixture {};

// The editor the window places offers the program's looks: without the runtime's catalogue its
// column would have no look panel.
TEST_F(ShellEditor, TheToolColumnOffersTheRuntimesLooks) {
    session::Runtime runtime;
    make();
    ShownShell shown(defaults, *model, clock);
    auto* editor =
        dynamic_cast<ui::editor::EditorView*>(shown.shell.mainView().modeView(workspace::WorkspaceMode::editor));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->inspector(), nullptr);
    EXPECT_NE(editor->inspector()->lookPanel(), nullptr);
}

// A photograph sent for editing by a host names it on the header's button.
TEST_F(ShellEditor, TheHeaderNamesTheHostAPhotoCameFrom) {
    make();
    addAndSettle({photoFile("a.png"), photoFile("b.png")});
    const std::filesystem::path fromHost = model->photos()[1].url;
    ShownShell shown(defaults, *model, clock, [&](const std::filesystem::path& photo) -> std::optional<std::string> {
        if (photo == fromHost) return "Photoshop";
        return std::nullopt;
    });
    auto* header = qobject_cast<HeaderBar*>(shown.shell.mainView().header());
    ASSERT_NE(header, nullptr);
    model->selectPhoto(model->photos()[1].id);
    zr::test::processPendingEvents();
    EXPECT_EQ(header->saveButton()->label(), "Готово — в Photoshop");
    model->selectPhoto(model->photos()[0].id);
    zr::test::processPendingEvents();
    EXPECT_NE(header->saveButton()->label(), "Готово — в Photoshop");
}

// Tab from the first control goes through every control of the editor's inspector and comes back
// round, never leaving the focus on nothing.
// Each stop shows that it holds the focus: its picture with the focus differs from without.
class KeyboardWalk : public workspace::test::WorkspaceModelFixture {
protected:
    struct Stop {
        QPointer<QWidget> widget;
        QImage focused;
    };
    // The control as the window shows it: a control whose parent paints for it, and rings laid
    // over it, count.
    static QImage shownArea(QWidget& control) {
        QWidget& window = *control.window();
        const QImage whole = zr::test::grabbed(window);
        const double ratio = whole.devicePixelRatio();
        const QRect area(control.mapTo(&window, QPoint(0, 0)), control.size());
        return whole.copy(QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect());
    }
    // Tabs round the window once from its first stop; fails on a step that leaves no focus.
    std::vector<Stop> walk(MainWindow& window) {
        window.activateWindow();
        window.setFocus(Qt::OtherFocusReason);
        zr::test::processPendingEvents();
        std::vector<Stop> stops;
        for (int step = 0; step < 400; ++step) {
            QWidget* from = QApplication::focusWidget();
            QTest::keyClick(from ? from : &window, Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            EXPECT_NE(now, nullptr) << "step " << step;
            if (!now) break;
            EXPECT_EQ(now->window(), &window) << "step " << step;
            EXPECT_TRUE(now->isVisible()) << "step " << step << " " << now->metaObject()->className();
            if (!stops.empty() && stops.front().widget == now) return stops;
            stops.push_back({now, shownArea(*now)});
        }
        ADD_FAILURE() << "Tab never came back to the first stop";
        return stops;
    }
    // Every control under `area` that Tab should reach.
    static std::vector<QWidget*> tabStopsUnder(QWidget* area) {
        std::vector<QWidget*> found;
        for (QWidget* child : area->findChildren<QWidget*>())
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled() &&
                !child->focusProxy())
                found.push_back(child);
        return found;
    }
    static bool reached(const std::vector<Stop>& stops, const QWidget* widget) {
        return std::any_of(stops.begin(), stops.end(), [&](const Stop& stop) { return stop.widget == widget; });
    }
    // With the focus gone elsewhere each stop looks otherwise (a text field's caret counts).
    static void expectRings(const std::vector<Stop>& stops) {
        for (const Stop& stop : stops) {
            if (!stop.widget || !stop.widget->isVisible() || stop.widget->hasFocus()) continue;
            const QImage unfocused = shownArea(*stop.widget);
            EXPECT_NE(unfocused, stop.focused) << "no focus ring on " << stop.widget->metaObject()->className() << " "
                                               << stop.widget->accessibleName().toStdString();
        }
    }
};

TEST_F(KeyboardWalk, TabReachesEveryInspectorControlAndComesBack) {
    make();
    addAndSettle({photoFile("a.png"), photoFile("b.png")});
    model->selectPhoto(model->photos()[0].id);
    ShownShell shown(defaults, *model, clock);
    zr::test::processPendingEvents();
    auto* editor =
        dynamic_cast<ui::editor::EditorView*>(shown.shell.mainView().modeView(workspace::WorkspaceMode::editor));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->inspector(), nullptr);
    const auto stops = walk(shown.window);
    const auto inspector = tabStopsUnder(editor->inspector());
    ASSERT_FALSE(inspector.empty());
    for (QWidget* control : inspector)
        EXPECT_TRUE(reached(stops, control)) << control->metaObject()->className() << " "
                                             << control->accessibleName().toStdString();
    expectRings(stops);

}

// A photo just shown holds the keyboard; Tab leaves the canvas, goes round every control and comes
// back to it (a canvas left out of the cycle is reachable only with the mouse).
TEST_F(KeyboardWalk, TabFromTheShownPhotoComesBackToIt) {
    make();
    ShownShell shown(defaults, *model, clock);
    zr::test::processPendingEvents();
    addAndSettle({photoFile("a.png"), photoFile("b.png")});
    model->selectPhoto(model->photos()[1].id);
    zr::test::processPendingEvents();
    auto* editor =
        dynamic_cast<ui::editor::EditorView*>(shown.shell.mainView().modeView(workspace::WorkspaceMode::editor));
    ASSERT_NE(editor, nullptr);
    QWidget* canvas = editor->canvasView();
    shown.window.activateWindow();
    zr::test::processPendingEvents();
    ASSERT_EQ(QApplication::focusWidget(), canvas);
    int step = 0;
    for (; step < 400; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == canvas) break;
        ASSERT_NE(QApplication::focusWidget(), nullptr) << "step " << step;
    }
    EXPECT_LT(step, 400) << "Tab never came back to the canvas";
    EXPECT_GT(step, 2);
}

// The empty window: forward Tab reaches the drop zone's button, the new-photo chip and the
// what's-new card, and comes back round; the walk fails on a stop the window does not show (the
// hidden canvas).
TEST_F(KeyboardWalk, TabReachesEveryControlOfTheEmptyWindow) {
    make();
    ShownShell shown(defaults, *model, clock);
    zr::test::processPendingEvents();
    auto* editor =
        dynamic_cast<ui::editor::EditorView*>(shown.shell.mainView().modeView(workspace::WorkspaceMode::editor));
    ASSERT_NE(editor, nullptr);
    auto* empty = editor->findChild<ui::editor::EmptyWorkspaceView*>();
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(empty->isVisible());
    const auto stops = walk(shown.window);
    const auto wanted = tabStopsUnder(empty);
    ASSERT_GE(wanted.size(), 2u);
    for (QWidget* control : wanted)
        EXPECT_TRUE(reached(stops, control)) << control->metaObject()->className() << " "
                                             << control->accessibleName().toStdString();
}

class ShellPictures : public workspace::test::WorkspaceModelFixture {};

TEST_F(ShellPictures, TheEmptyWindowAndEachOpenMenuInBothLanguages) {
    const QString scale = QString::number(qRound(qApp->devicePixelRatio()));
    for (const auto language : {ui::design::InterfaceLanguage::russian, ui::design::InterfaceLanguage::english}) {
        ui::design::installTranslations(language);
        const QString tag =
            language == ui::design::InterfaceLanguage::russian ? QStringLiteral("ru") : QStringLiteral("en");
        make();
        {
            ShownShell shown(defaults, *model, clock);
            MainWindow& window = shown.window;
            ApplicationShell& shell = shown.shell;
            const QImage empty = zr::test::grabbed(window);
            // The hairline under the header is darker than the header above it and the working
            // area below it.
            const auto probe = [&](int y) {
                return zr::test::colorAt(empty, shell.mainView().mapTo(&window, QPoint(8, y)));
            };
            const QColor hairline = probe(MainView::headerHeight);
            EXPECT_LT(hairline.redF(), probe(MainView::headerHeight - 2).redF() - 0.02) << tag.toStdString();
            EXPECT_LT(hairline.redF(), probe(MainView::headerHeight + 3).redF() - 0.02) << tag.toStdString();
            zr::test::saveScreenshot(empty, QStringLiteral("shell-window-%1-x%2").arg(tag, scale));
            // The first look at the smallest window, what's-new card and all, shows every text whole.
            for (const std::string& cut : zr::test::clippedLabels(window)) ADD_FAILURE() << tag.toStdString() << ": " << cut;

            QList<QMenu*> menus;
            for (QAction* top : window.menuBar()->actions())
                if (top->menu()) menus.push_back(top->menu());
            ASSERT_EQ(menus.size(), 5);
            for (QMenu* menu : menus) {
                window.menuBar()->setActiveAction(menu->menuAction());
                zr::test::processPendingEvents();
                ASSERT_TRUE(menu->isVisible()) << menu->objectName().toStdString();
                EXPECT_TRUE(zr::test::hasInk(zr::test::grabbed(*menu)));
                zr::test::saveScreenshot(withMenu(window, *menu),
                                         QStringLiteral("shell-%1-%2-x%3").arg(menu->objectName(), tag, scale));
                menu->hide();
            }
        }
        model.reset();
    }
    ui::design::installTranslations(ui::design::InterfaceLanguage::russian);
}

class ShellBatch : public batch::test::BatchControllerFixture {};

// The batch mode shows the batch screen; while the list is empty its body is the editor's empty
// workspace with the same what's-new card (one stored state) and plug-in offer.
TEST_F(ShellBatch, TheBatchModeShowsTheBatchScreenWithTheEditorsEmptyWorkspace) {
    platform::UserDefaults::standard().remove("whatsNew.shownVersion");
    makeWithPhotos(0);
    MainWindow window(defaults);
    ApplicationShell shell(
        {window, *model, clock, {}, QStringLiteral("1.0"), QStringLiteral("1"), controller.get(), nullptr, {}});
    window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
    window.show();
    zr::test::processPendingEvents();
    auto* screen = dynamic_cast<ui::batch::BatchView*>(shell.mainView().modeView(workspace::WorkspaceMode::batch));
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isVisible()) << "the editor first";
    model->setMode(workspace::WorkspaceMode::batch);
    zr::test::processPendingEvents();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(shell.mainView().modeView(workspace::WorkspaceMode::editor)->isVisible());

    auto* empty = qobject_cast<ui::editor::EmptyWorkspaceView*>(screen->emptyBody());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    auto* news = qobject_cast<ui::updates::WhatsNewCard*>(empty->whatsNewCard());
    ASSERT_NE(news, nullptr);
    EXPECT_TRUE(news->isVisible());
    ASSERT_NE(empty->offerCard(), nullptr);
    EXPECT_FALSE(empty->offerCard()->statuses().empty()) << "the offer reads the hosts' plug-in statuses";

    // Closed on the batch screen, the editor's card is closed too.
    news->closeButton()->click();
    model->setMode(workspace::WorkspaceMode::editor);
    zr::test::processPendingEvents();
    const auto cards =
        shell.mainView().modeView(workspace::WorkspaceMode::editor)->findChildren<ui::updates::WhatsNewCard*>();
    ASSERT_FALSE(cards.isEmpty());
    for (const auto* card : cards) EXPECT_FALSE(card->isVisible());
    platform::UserDefaults::standard().remove("whatsNew.shownVersion");
}

}  // namespace
}  // namespace zr::app
