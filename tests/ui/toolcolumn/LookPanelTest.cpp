// The look panel over the editor, a look library in a temporary folder and the fake file
// chooser: opening, choosing, remembered strengths, reset, imports by chooser and by drop. The
// workspace imports on its probe lane and the panel lists on its own; both are manual lanes.
#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <fstream>
#include <mutex>

#include "ToolColumnFixture.h"
#include "looks/BuiltInLook.h"
#include "looks/LookLibrary.h"
#include "looks/LookTableGenerator.h"
#include "platform/Files.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRSlider.h"
#include "ui/toolcolumn/LookChoiceBuild.h"
#include "support/ManualLane.h"
#include "support/WidgetProbe.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/toolcolumn/LookPanelView.h"
#include "ui/toolcolumn/PowderCardView.h"
#include "ui/toolcolumn/QuickControlsView.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "ui/toolcolumn/ToolCardView.h"

namespace zr::ui::toolcolumn {
namespace {

namespace fs = std::filesystem;
using looks::LookChoice;
using looks::LookSettings;
using settings::DavurodSettings;

// Drives the look panel against a real look library in temporary folders, with .cube files written
// by the tests themselves. An import travels through two manual lanes: the workspace's lane reads
// and stores the files, then the panel's own lane lists the looks again, and only after that is
// the imported look chosen. Nothing on a lane moves until a test runs it, so a test can either
// stop between the stages or let settle() carry everything through. Choices and strengths are read
// back from the editor's settings and its undo history. A parameterized suite takes screenshots in
// two languages, and the last test checks the building of the look list without widgets.
std::string tableText(int n, float warmth, const std::string& title = "") {
    // Without a title line the imported look takes its name from the file, as Mint.cube does by
    // becoming "Mint".
    std::string text = title.empty() ? "" : "TITLE \"" + title + "\"\n";
    text += "LUT_3D_SIZE " + std::to_string(n) + "\n";
    // Red is the innermost loop and changes fastest, which is the order of rows in a .cube table.
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                char row[96];
                // Warmth raises red alone and is capped at 1: with n = 3 and warmth 0.1 the red
                // steps 0, 0.5 and 1 become 0.1, 0.6 and 1. Different warmths therefore make
                // different tables. n has to be at least 2, or the division is by zero.
                std::snprintf(row, sizeof row, "%.6f %.6f %.6f\n", std::min(1.0, i / double(n - 1) + warmth),
                              j / double(n - 1), k / double(n - 1));
                text += row;
            }
    return text;
}

// A catalogue with fixed built-in entries and the library's own looks.
class ListedCatalog final : public looks::LookCatalog {
public:
    // Keeps only a reference, so the library has to outlive the catalogue; the fixture declares
    // the library first for that reason.
    explicit ListedCatalog(looks::LookLibrary& library) : library_(library) {}
    // Entries placed here replace the built-in list; while it is empty, the library's real
    // built-in looks are returned.
    std::vector<LookChoice> builtIn;
    int listings = 0;  // each one reads the look store on disk
    std::vector<LookChoice> listBuiltIn() override {
        return builtIn.empty() ? looks::LibraryLookCatalog(library_).listBuiltIn() : builtIn;
    }
    std::vector<LookChoice> listMine() override {
        // Only the listing of the user's own looks is counted, so the tests can tell a reread of
        // the store from a mere redraw of the panel.
        ++listings;
        return looks::LibraryLookCatalog(library_).listMine();
    }

private:
    looks::LookLibrary& library_;
};

// The order of the members matters: the library is built from the resource folder and the store,
// and the catalogue from the library, so each has to be declared after what it uses.
class LookPanel : public test::ToolColumnFixture {
protected:
    zr::test::TempDir resources;
    zr::test::TempDir drops;
    // Shared with the library, so a test can look through it at what an import really stored, or
    // add a look without going through the panel.
    std::shared_ptr<looks::LookStore> store = std::make_shared<looks::LookStore>(home.root() / "Looks");
    looks::LookLibrary library{resources.path(), store};
    ListedCatalog catalog{library};
    zr::test::FakeFileDialogs dialogs;
    // The panel's listing lane. It is separate from the workspace's probe lane, so a test can run
    // the import and still hold back the listing.
    zr::test::ManualLane lists;
    // Null until open() or open_() has run, so the helpers that use it, such as row() and drop(),
    // may be called only afterwards.
    LookPanelView* panel = nullptr;

    void SetUp() override {
        fs::create_directories(resources.path() / "Looks");
        for (const auto& look : looks::BuiltInLook::all()) {
            // Only two built-in looks get a table file. The file clean.1.cube belongs to the look
            // the tests know as builtin.clean.1.
            if (look.key == "clean" || look.key == "warm") {
                platform::writeFileAtomically(resources.path() / "Looks" / (look.key + ".1.cube"),
                                              looks::builtInLookCube(look));
            }
        }
        // The fake chooser and the library have to be in the services before make(s), because the
        // model is made from them.
        auto s = services();
        s.dialogs = &dialogs;
        s.looks = &library;
        make(s);
        addAndSettle({photoFile("a.png")}, workspace::PhotoItem::Origin::added, true);
        // The tests change and read the settings of an open photo. A failure here ends the set-up,
        // and the test body is not run.
        ASSERT_TRUE(model->session());
        ToolColumnFixture::SetUpColumn();
    }
    // Makes the panel and shows the column; it does not unfold the section, which depends on the
    // stored key and on whether a look is chosen. The first list is already there afterwards,
    // without running the listing lane.
    void open() {
        panel = place(new LookPanelView(*model, catalog, defaults, lists));
        showColumn();
    }
    // The same panel without showing the column, for a test that has already shown it.
    void open_() {
        panel = place(new LookPanelView(*model, catalog, defaults, lists));
        zr::test::processPendingEvents();
    }
    // Runs the imports and the listings they ask for, and what they hand back.
    void settle() {
        // Events are processed after each lane because finished work is handed back through them:
        // the import's result is what queues the listing. The loop repeats until both lanes are
        // empty, so work queued by a result is run as well.
        while (probes.waitingCount() > 0 || lists.waitingCount() > 0) {
            probes.runAll();
            zr::test::processPendingEvents();
            lists.runAll();
            zr::test::processPendingEvents();
        }
    }
    // Writes a table of 3 steps a side, 27 rows. The stream is a temporary that closes at the end
    // of its statement, so the file is complete when the path is returned.
    fs::path cube(const std::string& name, float warmth, const std::string& title = "") {
        const fs::path file = drops.path() / name;
        std::ofstream(file, std::ios::binary) << tableText(3, warmth, title);
        return file;
    }
    // Finds a row by its accessible name and gives null if there is none. Listing makes the rows
    // anew, so look a row up again after settle() instead of keeping the pointer.
    QAbstractButton* row(const QString& name) {
        for (auto* candidate : panel->rows())
            if (candidate->accessibleName() == name) return candidate;
        return nullptr;
    }
    // Gives the current look of the open photo; a test that wants to compare with an earlier state
    // takes a copy first.
    const LookSettings& look() { return now().look; }
    std::size_t undoSteps() { return editor().history().undo.size(); }
    // Plays a drag in its two stages: the drop is sent only if the card accepted the entering
    // files. False therefore means that one of the two was refused, and true says nothing yet
    // about the import, which still waits on its lane.
    bool drop(const std::vector<fs::path>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        data.setUrls(urls);
        QWidget* card = panel->card();
        const QPoint at = card->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &dropped);
        return dropped.isAccepted();
    }
};

TEST_F(LookPanel, ClosedWithoutALookOpenWithOne) {
    open();
    // With no look chosen and nothing stored under the key, the section starts closed.
    EXPECT_FALSE(panel->isOpen());
    EXPECT_FALSE(panel->card()->isVisible());
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(panel->header());
    EXPECT_EQ(header->text(QAccessible::Name), "Цвет и лук");
    EXPECT_EQ(header->text(QAccessible::Value), "выкл");
    // The click both unfolds the card and stores the wish, so the key is checked together with the
    // visible result.
    ASSERT_TRUE(zr::test::clicked(panel->header()));
    EXPECT_EQ(defaults.boolean(LookPanelView::sectionOpenKey), std::optional<bool>(true));
    EXPECT_TRUE(panel->card()->isVisible());
    ASSERT_TRUE(zr::test::clicked(panel->header()));
    EXPECT_FALSE(panel->card()->isVisible());

    // A chosen look keeps the group open; the header click then stores false.
    panel->choose({"builtin.warm.1", "Тёплый портрет", LookChoice::Kind::builtIn});
    EXPECT_TRUE(panel->card()->isVisible());
    EXPECT_EQ(header->text(QAccessible::Value), "Тёплый портрет · 100%");
    ASSERT_TRUE(zr::test::clicked(panel->header()));
    EXPECT_EQ(defaults.boolean(LookPanelView::sectionOpenKey), std::optional<bool>(false));
    EXPECT_TRUE(panel->card()->isVisible());
    zr::test::processPendingEvents();
    // The stored wish is already false at this point, so the chosen look was the one thing holding
    // the card open, and removing it closes the group.
    ASSERT_TRUE(zr::test::clicked(row("Без лука")));
    EXPECT_TRUE(look().id.empty());
    EXPECT_FALSE(panel->card()->isVisible()) << "no look and no wish to keep it open: the group closes";
}

TEST_F(LookPanel, ChoosingTakesRememberedThenCurrentStrengths) {
    defaults.setBool(LookPanelView::sectionOpenKey, true);
    open();
    ASSERT_NE(row("Чистый цвет"), nullptr);
    const std::size_t steps = undoSteps();
    ASSERT_TRUE(zr::test::clicked(row("Чистый цвет")));
    EXPECT_EQ(look().id, "builtin.clean.1");
    // With no earlier look to borrow from, the strengths are the defaults, 1 for the amount and
    // 0.7 for the protection.
    EXPECT_EQ(look().amount, 1);
    EXPECT_EQ(look().protect, 0.7);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(panel->strengthSlider()->isVisible());

    // Moves the strengths off their defaults, so the following choices show whether they are
    // carried over or reset.
    given([](DavurodSettings& s) {
        s.look.amount = 0.4;
        s.look.protect = 0.2;
        s.look.model = 3;
    });
    const std::size_t before = undoSteps();
    ASSERT_TRUE(zr::test::clicked(row("Чистый цвет")));
    EXPECT_EQ(undoSteps(), before) << "choosing the chosen entry adds no step";
    // Changing from one look to another replaces the id and keeps 0.4, 0.2 and model 3.
    ASSERT_TRUE(zr::test::clicked(row("Тёплый портрет")));
    EXPECT_EQ(look().id, "builtin.warm.1");
    EXPECT_EQ(look().amount, 0.4);
    EXPECT_EQ(look().protect, 0.2);
    EXPECT_EQ(look().model, 3);

    ASSERT_TRUE(zr::test::clicked(row("Без лука")));
    // Choosing no look clears the strengths too, so the 0.4 found after the next choice cannot
    // come from the current settings and has to be remembered by the panel.
    EXPECT_EQ(look(), LookSettings::defaults());
    EXPECT_FALSE(panel->strengthSlider()->isVisible());
    ASSERT_TRUE(zr::test::clicked(row("Чистый цвет")));
    EXPECT_EQ(look().amount, 0.4) << "the look before lends its strengths";
    EXPECT_EQ(look().model, 3);

    QAccessibleInterface* selected = QAccessible::queryAccessibleInterface(row("Чистый цвет"));
    EXPECT_EQ(selected->role(), QAccessible::RadioButton);
    EXPECT_TRUE(selected->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row("Без лука"))->state().selected);
}

TEST_F(LookPanel, ResetOnlyOffTheDefaultStrengthsInOneStep) {
    open();
    panel->choose({"builtin.warm.1", "Тёплый портрет", LookChoice::Kind::builtIn});
    // A freshly chosen look stands at the default strengths, so there is nothing to reset.
    EXPECT_FALSE(panel->resetButton()->isEnabled());
    // Typed in percent: 150 gives an amount of 1.5, so this slider reaches above full strength.
    panel->strengthSlider()->commitText("150");
    EXPECT_EQ(look().amount, 1.5);
    given([](DavurodSettings& s) {
        s.look.grain = 0.3;
        s.look.model = 2;
    });
    ASSERT_TRUE(panel->resetButton()->isEnabled());
    pause();
    // A copy taken before the reset, needed both for the parts that survive it and for the
    // comparison after undo.
    const LookSettings before = look();
    const std::size_t steps = undoSteps();
    ASSERT_TRUE(zr::test::clicked(panel->resetButton()));
    // Everything returns to the defaults except the look's id and name and the model, which stays
    // at 2; the amount of 1.5 and the grain of 0.3 are dropped.
    LookSettings expected = LookSettings::defaults();
    expected.id = before.id;
    expected.name = before.name;
    expected.model = 2;
    EXPECT_EQ(look(), expected);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(announcements, std::vector<QString>{"«Лук»: настройки по умолчанию · Ctrl+Z — вернуть"});
    // One undo has to bring back amount and grain together, which shows that the reset was a
    // single step.
    editor().undo();
    EXPECT_EQ(look(), before);
}

TEST_F(LookPanel, StrengthAtNoneReadsOffAndDimsTheCard) {
    open();
    panel->choose({"builtin.warm.1", "Тёплый портрет", LookChoice::Kind::builtIn});
    // At zero the look stays chosen and only reads as off, so the slider has to remain visible for
    // the strength to be raised again.
    panel->strengthSlider()->propose(0);
    EXPECT_EQ(panel->strengthSlider()->displayText(), "выкл");
    EXPECT_EQ(panel->header()->property("accessibleValue").toString(), "выкл");
    EXPECT_TRUE(panel->strengthSlider()->isVisible());
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(panel->protectionSlider());
    EXPECT_EQ(slider->text(QAccessible::Name), "Лук, защита кожи");
}

TEST_F(LookPanel, DropImportsTheCubesAndChoosesTheLast) {
    defaults.setBool(LookPanelView::sectionOpenKey, true);
    open();
    EXPECT_NE(row("Без лука"), nullptr);
    // The text file does not exist yet at this point, so the refusal rests on the name alone.
    EXPECT_FALSE(drop({drops.path() / "notes.txt"})) << "a drop without .cube files goes to the window";
    const auto first = cube("Mint.cube", 0.1f);
    // An upper-case extension is accepted as well, and the title inside the file wins over the
    // file name, so this look is listed as "Вечер" and not as "Dusk".
    const auto second = cube("Dusk.CUBE", 0.3f, "Вечер");
    std::ofstream(drops.path() / "notes.txt") << "hello";
    // A mixed drop is accepted as long as it holds .cube files; the text file between them is
    // passed over without stopping the import.
    EXPECT_TRUE(drop({first, drops.path() / "notes.txt", second}));
    settle();
    ASSERT_EQ(panel->list().mine.size(), 2u);
    EXPECT_EQ(panel->list().mine[0].name, "Mint");
    EXPECT_EQ(panel->list().mine[1].name, "Вечер");
    // Of several imported files the last one is chosen, here the second entry of the list.
    EXPECT_EQ(look().id, panel->list().mine[1].id);
    EXPECT_EQ(look().name, "Вечер");
    EXPECT_NE(row("Вечер"), nullptr);

    // The same table again: chosen, not listed twice.
    EXPECT_TRUE(panel->importCubes(std::vector<fs::path>{first}));
    settle();
    EXPECT_EQ(panel->list().mine.size(), 2u);
    // The repeated import leads back to the first entry, so the choice moves from the second look
    // to the first while the list stays at two.
    EXPECT_EQ(look().id, panel->list().mine[0].id);

    // A row holding the keyboard focus as the list is made anew hands it to its successor.
    panel->window()->activateWindow();
    zr::test::processPendingEvents();
    row("Без лука")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row("Без лука")->hasFocus());
    // Warmth 0.2 differs from the two earlier tables, so this is a new look and the list really is
    // made anew.
    EXPECT_TRUE(panel->importCubes(std::vector<fs::path>{cube("Fog.cube", 0.2f)}));
    settle();
    ASSERT_EQ(panel->list().mine.size(), 3u);
    ASSERT_NE(row("Без лука"), nullptr);
    EXPECT_TRUE(row("Без лука")->hasFocus());
}

// A drop only hands the files to the workspace's lane: nothing is read or stored until it runs,
// and the look is chosen once the panel's own lane has listed it.
TEST_F(LookPanel, ADropImportsOnTheWorkspacesLaneAndChoosesOnceListed) {
    defaults.setBool(LookPanelView::sectionOpenKey, true);
    open();
    const auto mint = cube("Mint.cube", 0.1f);
    EXPECT_TRUE(drop({mint}));
    // The whole drop is one waiting job, no listing has been asked for, and the store's index is
    // still empty.
    EXPECT_EQ(probes.waitingCount(), 1u);
    EXPECT_EQ(lists.waitingCount(), 0u);
    EXPECT_TRUE(store->loadIndex().empty());

    // Runs the import and hands back its result but leaves the listing waiting: the look is then
    // in the store, while the panel neither shows nor chooses it.
    probes.runAll();
    zr::test::processPendingEvents();
    EXPECT_EQ(store->loadIndex().size(), 1u);
    EXPECT_EQ(lists.waitingCount(), 1u);
    EXPECT_TRUE(panel->list().mine.empty());
    EXPECT_TRUE(look().id.empty()) << "not chosen before it is listed";

    lists.runAll();
    zr::test::processPendingEvents();
    ASSERT_EQ(panel->list().mine.size(), 1u);
    EXPECT_EQ(look().id, panel->list().mine[0].id);
    EXPECT_NE(row("Mint"), nullptr);
    EXPECT_FALSE(panel->list().missing.has_value());
}

// Opening the section lists the looks again on the lane only: a look another window added shows
// once the lane has run.
TEST_F(LookPanel, OpeningListsTheLooksOnTheLaneOnly) {
    // A lane of its own, so the count below holds nothing but what this panel asks for.
    zr::test::ManualLane lane;
    panel = place(new LookPanelView(*model, catalog, defaults, lane));
    showColumn();
    ASSERT_FALSE(panel->isOpen());
    // Goes straight into the store, past the panel and the workspace, so neither is told of the
    // new look.
    store->importCube(cube("Mint.cube", 0.1f), looks::LUTSpace::sRGB, std::nullopt, std::chrono::system_clock::now());
    {
        // The library's cached looks are dropped while its lock is held. The inner block ends the
        // hold before the header is clicked, so later work that needs the lock is not kept
        // waiting.
        std::lock_guard<std::mutex> hold(library.lock());
        library.invalidateUserLooks();
    }
    // Taken after the panel's first listing, so the difference later comes from opening the
    // section alone.
    const int listed = catalog.listings;
    ASSERT_TRUE(zr::test::clicked(panel->header()));
    zr::test::processPendingEvents();
    EXPECT_TRUE(panel->isOpen());
    // The click has only queued the listing; the count goes up by exactly one when the lane runs.
    EXPECT_EQ(catalog.listings, listed);
    EXPECT_EQ(lane.waitingCount(), 1u);
    EXPECT_EQ(row("Mint"), nullptr);

    lane.runAll();
    zr::test::processPendingEvents();
    EXPECT_EQ(catalog.listings, listed + 1);
    EXPECT_NE(row("Mint"), nullptr);
}

// Slider steps and choices read the listed looks kept by the panel; only an import (and opening
// the section) lists the store again.
TEST_F(LookPanel, ASliderStepDoesNotListTheLookStore) {
    defaults.setBool(LookPanelView::sectionOpenKey, true);
    open();
    panel->choose({"builtin.warm.1", "Тёплый портрет", LookChoice::Kind::builtIn});
    const int listed = catalog.listings;
    // Four steps on two sliders make eight changes, and the listing count has to stay where it was
    // after all of them.
    for (const double step : {0.2, 0.4, 0.6, 0.8}) {
        panel->strengthSlider()->propose(step);
        panel->protectionSlider()->propose(step);
    }
    zr::test::processPendingEvents();
    EXPECT_EQ(catalog.listings, listed);
    EXPECT_NE(row("Тёплый портрет"), nullptr);

    EXPECT_TRUE(panel->importCubes(std::vector<fs::path>{cube("Mint.cube", 0.1f)}));
    settle();
    // Asks only for more listings than before, leaving open how many an import needs.
    EXPECT_GT(catalog.listings, listed);
    EXPECT_NE(row("Mint"), nullptr);
}

TEST_F(LookPanel, FailedFilesGiveOneNoticeEach) {
    defaults.setBool(LookPanelView::sectionOpenKey, true);
    open();
    // Announces 2 steps a side, which calls for 8 rows of three numbers, but holds a single row of
    // two. The other file is entirely empty, so the two fail in different ways.
    std::ofstream(drops.path() / "bad.cube") << "LUT_3D_SIZE 2\n0 0\n";
    std::ofstream(drops.path() / "empty.cube") << "";
    std::vector<std::string> notices;
    // Each notice is collected as it appears, because the model gives only the current one and the
    // second file's notice takes the place of the first.
    QObject::connect(model.get(), &workspace::WorkspaceModel::noticeChanged, [&] {
        if (model->notice()) notices.push_back(model->notice()->text);
    });
    EXPECT_TRUE(drop({drops.path() / "bad.cube", drops.path() / "empty.cube"}));
    settle();
    ASSERT_EQ(notices.size(), 2u);
    // rfind with position 0 is a test for the beginning of the text; the reason after the colon is
    // left open.
    EXPECT_EQ(notices[0].rfind("Не удалось добавить «bad.cube»: ", 0), 0u) << notices[0];
    EXPECT_EQ(notices[1].rfind("Не удалось добавить «empty.cube»: ", 0), 0u) << notices[1];
    EXPECT_EQ(model->notice()->tone, workspace::Notice::Tone::warning);
    EXPECT_TRUE(look().id.empty());
}

TEST_F(LookPanel, ImportChooserAsksForCubeFiles) {
    defaults.setBool(LookPanelView::sectionOpenKey, true);
    open();
    // One answer is queued for the first click. The second click finds none left, which stands for
    // a cancelled chooser.
    dialogs.openAnswers.push_back({cube("One.cube", 0.2f)});
    ASSERT_TRUE(zr::test::clicked(panel->importButton()));
    settle();
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    const auto& request = dialogs.openRequests[0];
    EXPECT_EQ(request.title, "Импорт .cube…");
    EXPECT_EQ(request.prompt, "Добавить");
    // The extension is given without its dot.
    EXPECT_EQ(request.extensions, std::vector<QString>{"cube"});
    EXPECT_TRUE(request.allowsMany);
    EXPECT_FALSE(request.allowsFolders);
    EXPECT_EQ(look().name, "One");
    // Cancelled: nothing happens.
    ASSERT_TRUE(zr::test::clicked(panel->importButton()));
    EXPECT_EQ(probes.waitingCount(), 0u);
    EXPECT_EQ(panel->list().mine.size(), 1u);
}

TEST_F(LookPanel, AnotherPhotosLookBecomesTheRememberedOne) {
    addAndSettle({photoFile("b.png")});
    open();
    const QUuid first = *model->selectedID();
    const auto photos = ids();
    ASSERT_EQ(photos.size(), 2u);
    // Takes whichever photo is not the selected one, so the test does not depend on the order of
    // the list.
    const QUuid second = photos[0] == first ? photos[1] : photos[0];
    model->selectPhoto(second);
    ASSERT_TRUE(model->session());
    given([](DavurodSettings& s) {
        s.look.id = "builtin.warm.1";
        s.look.name = "Тёплый портрет";
        s.look.amount = 0.35;
    });
    model->selectPhoto(first);
    ASSERT_TRUE(model->session());
    // The first photo's look is put back to the defaults, so the 0.35 checked next can only come
    // from the look given to the second photo.
    given([](DavurodSettings& s) { s.look = LookSettings::defaults(); });
    EXPECT_EQ(panel->remembered().amount, 0.35);
    panel->choose({"builtin.clean.1", "Чистый цвет", LookChoice::Kind::builtIn});
    EXPECT_EQ(look().id, "builtin.clean.1");
    EXPECT_EQ(look().amount, 0.35);
}

TEST_F(LookPanel, MissingLookIsListedDisabledWithAWarning) {
    // Set before the panel is made, with an id that no stored look has, so the very first listing
    // already has to report it as missing.
    given([](DavurodSettings& s) {
        s.look.id = "user.0123456789abcdef";
        s.look.name = "Старый";
    });
    open();
    ASSERT_TRUE(panel->list().missing.has_value());
    QAbstractButton* missing = row("Старый");
    ASSERT_NE(missing, nullptr);
    // The row still shows as checked because it is the photo's look, but it is disabled because it
    // cannot be chosen.
    EXPECT_FALSE(missing->isEnabled());
    EXPECT_TRUE(missing->isChecked());
    const auto labels = panel->card()->findChildren<QLabel*>();
    bool warned = false;
    for (auto* label : labels)
        warned |= label->text() == "LUT «Старый» не найден на этом компьютере — лук не применяется";
    EXPECT_TRUE(warned);
}

TEST_F(LookPanel, WithoutAnOpenPhotoChoosingAndResettingChangeNothingButImportsList) {
    defaults.setBool(LookPanelView::sectionOpenKey, true);
    open();
    // From here there is no open session to write to, so choosing leaves the settings alone. The
    // import still stores and lists its look, because that does not need a photo, but the look is
    // not chosen.
    model->closeSession();
    panel->choose({"builtin.warm.1", "Тёплый портрет", LookChoice::Kind::builtIn});
    EXPECT_TRUE(look().id.empty());
    EXPECT_TRUE(panel->importCubes(std::vector<fs::path>{cube("Late.cube", 0.4f)}));
    settle();
    EXPECT_EQ(panel->list().mine.size(), 1u);
    EXPECT_TRUE(look().id.empty());
}

// Every card off, on, open and with a note, the desk dimmed and not, and the look panel with
// built-in, own and missing looks, in both languages.
class ToolColumnScreenshots : public LookPanel, public testing::WithParamInterface<design::InterfaceLanguage> {
protected:
    void SetUp() override {
        // The language is installed before the base set-up, so texts translated while the model
        // and widgets are made come out in it.
        design::installTranslations(GetParam());
        LookPanel::SetUp();
    }
    void TearDown() override {
        LookPanel::TearDown();
        // Translations belong to the whole application, so Russian is put back for the tests that
        // compare Russian texts.
        design::installTranslations(design::InterfaceLanguage::russian);
    }
    QString name(const QString& what) const {
        const QString language = GetParam() == design::InterfaceLanguage::english ? "en" : "ru";
        // For example, the desk in Russian at a device ratio of 1 gives inspector-desk-ru@1x; the
        // ratio is rounded to a whole number.
        return QString("inspector-%1-%2@%3x").arg(what, language).arg(qRound(area.devicePixelRatioF()));
    }
    void shoot(QWidget* widget, const QString& what) {
        // Pending layout and paint work is finished first, so the picture shows the state just
        // set. A picture without ink fails the test but is still saved under its name.
        zr::test::processPendingEvents();
        const QImage image = zr::test::grabbed(*widget);
        EXPECT_TRUE(zr::test::hasInk(image)) << what.toStdString();
        zr::test::saveScreenshot(image, name(what));
    }
};

TEST_P(ToolColumnScreenshots, CardsDeskAndLooks) {
    // Holds the open state of the cards, which reach it by reference, so it is declared before
    // them and they are deleted before it goes. A tool not yet entered reads as false, that is
    // closed.
    std::map<settings::DavurodTool, bool> open;
    auto* desk = place(new QuickControlsView(editor()));
    auto* powder = place(new PowderCardView(editor()));
    std::vector<ToolCardView*> cards;
    for (auto tool : settings::allCases<settings::DavurodTool>()) {
        cards.push_back(place(new ToolCardView(
            tool, editor(),
            {[&open, tool] { return open[tool]; }, [&open, tool](bool value) { open[tool] = value; }})));
        cards.back()->setOffersMask(true);
    }
    showColumn();
    // Tall enough to give the cards room when all of them are unfolded for the pictures below.
    area.resize(340, 3000);
    shoot(column, "column-defaults");
    given([](DavurodSettings& s) {
        s.volume.enabled = s.backdrop.enabled = s.fabric.enabled = true;
        s.powder.enabled = true;
        s.master = 1.2;
        s.mix.skin = 0.7;
    });
    cards[1]->setMaskActive(true);
    // The translation context is named in full because the text belongs to the column view, not to
    // this test.
    cards[2]->setNote(QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "лиц не найдено"));
    cards[8]->setNote(QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "лиц не найдено"));
    for (auto* card : cards) {
        // The card does not watch the map; it reads the new state when refreshed.
        open[card->tool()] = true;
        card->refresh();
    }
    shoot(column, "column-all-on-expanded");
    for (auto* card : cards)
        shoot(card, QString("card-%1-open").arg(QString::fromLatin1(settings::rawValue(card->tool()))));
    shoot(powder, "powder-on");
    shoot(desk, "desk");
    given([](DavurodSettings& s) {
        s = DavurodSettings::makeAllOff();
        s.master = 0.8;
    });
    shoot(desk, "desk-dimmed");
    cards[9]->setNote(QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "лиц не найдено"));
    shoot(cards[9], "card-fabric-off-note");
    shoot(powder, "powder-off");
    // The cards, desk and powder are removed so that the look panel has the column to itself.
    delete desk;
    delete powder;
    for (auto* card : cards) delete card;

    defaults.setBool(LookPanelView::sectionOpenKey, true);
    open_();
    panel->importCubes(std::vector<fs::path>{cube("Kodak-ish.cube", 0.1f), cube("Film.cube", 0.2f, "Плёнка 400")});
    settle();
    shoot(panel, "looks-own-chosen");
    // Replaces the look just imported by an id that is in neither list, which brings up the
    // missing row and its warning.
    given([](DavurodSettings& s) {
        s.look.id = "user.0123456789abcdef";
        s.look.name = "Старый LUT";
    });
    shoot(panel, "looks-missing");
    panel->choose({"", "", LookChoice::Kind::none});
    shoot(panel, "looks-none");
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolColumnScreenshots,
                         testing::Values(design::InterfaceLanguage::russian, design::InterfaceLanguage::english),
                         [](const auto& info) {
                             // The text becomes the ending of the test's name, where only letters,
                             // digits and underscores are allowed.
                             return info.param == design::InterfaceLanguage::english ? "English" : "Russian";
                         });

TEST(LookChoiceListBuild, ListsValidIdsOnceAndTheMissingLook) {
    struct Catalog final : looks::LookCatalog {
        std::vector<LookChoice> listBuiltIn() override {
            // Each entry tries one rule. Blanks and the line break in the name shrink to single
            // spaces, a repeated id keeps its first entry, an id with a capital letter or of the
            // user kind is left out, and an empty name is replaced by the id.
            return {{"builtin.clean.1", "  Чистый\nцвет ", LookChoice::Kind::builtIn},
                    {"builtin.clean.1", "Again", LookChoice::Kind::builtIn},
                    {"builtin.Bad.1", "Bad", LookChoice::Kind::builtIn},
                    {"user.0123456789abcdef", "Wrong list", LookChoice::Kind::builtIn},
                    {"builtin.mono.1", "", LookChoice::Kind::builtIn}};
        }
        std::vector<LookChoice> listMine() override {
            return {{"user.0123456789abcdef", "Mine", LookChoice::Kind::mine},
                    {"user.0123456789abcdef", "Twice", LookChoice::Kind::mine}};
        }
    } catalog;
    LookSettings look;
    // An id in neither list and without a name, so the missing entry has to show the id itself as
    // its name.
    look.id = "user.fedcba9876543210";
    const auto list = buildLookChoiceList(catalog, look);
    EXPECT_EQ(list.builtIn, (std::vector<LookChoice>{{"builtin.clean.1", "Чистый цвет", LookChoice::Kind::builtIn},
                                                     {"builtin.mono.1", "builtin.mono.1", LookChoice::Kind::builtIn}}));
    EXPECT_EQ(list.mine, (std::vector<LookChoice>{{"user.0123456789abcdef", "Mine", LookChoice::Kind::mine}}));
    EXPECT_EQ(list.missing, (LookChoice{"user.fedcba9876543210", "user.fedcba9876543210", LookChoice::Kind::missing}));
    // As soon as the chosen id is among the listed ones, no missing entry is added.
    look.id = "builtin.clean.1";
    EXPECT_FALSE(buildLookChoiceList(catalog, look).missing.has_value());
}

}  // namespace
}  // namespace zr::ui::toolcolumn
