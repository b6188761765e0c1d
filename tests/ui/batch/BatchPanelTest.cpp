// The settings panel through every phase of a run: the command bar, the lock, the progress
// card, the settings source and its preset picker, the destination with its folder, suffix and
// skip rows, and the export options.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "BatchViewFixture.h"
#include "ui/batch/BatchCommandBar.h"
#include "ui/batch/BatchDestinationCard.h"
#include "ui/batch/BatchProgressCard.h"
#include "ui/batch/BatchSettingsPanel.h"
#include "ui/batch/BatchSourceCard.h"
#include "ui/batch/BatchSymbolLabel.h"
#include "ui/batch/ExportOptionsCard.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRProgressBar.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSwitch.h"
#include "ui/design/ZRSymbolButton.h"
#include "ui/presets/ZRChoiceRow.h"

namespace zr::ui::batch::test {
namespace {

using Phase = zr::batch::BatchController::Phase;
using Source = settings::BatchDavurodSource;
using Destination = zr::batch::BatchDestination;
using engine::ExportFormat;

// The accessors look each card up through view at the moment of the call and store nothing, so a
// test that calls makeView again inside a loop goes on with the widgets of the current view. They
// dereference view, so makeView has to come first.
class BatchPanelTest : public BatchViewFixture {
protected:
    BatchSettingsPanel& panel() { return *view->panel(); }
    BatchCommandBar& bar() { return *panel().commandBar(); }
    BatchProgressCard& progress() { return *panel().progressCard(); }
    BatchSourceCard& source() { return *panel().sourceCard(); }
    BatchDestinationCard& destination() { return *panel().destinationCard(); }
    ExportOptionsCard& exports() { return *panel().exportCard(); }

    // The visible buttons of the command bar, by their texts.
    QStringList commands() {
        // The texts come out in the fixed order start, pause, resume, stop, whatever the layout,
        // so an expected list has to be written in that order too. The start button is read by
        // label(), the other three by text().
        QStringList shown;
        if (bar().startButton()->isVisible()) shown << bar().startButton()->label();
        for (auto* button : {bar().pauseButton(), bar().resumeButton(), bar().stopButton()})
            if (button->isVisible()) shown << button->text();
        return shown;
    }
    // Aims at the centre of the main row's rectangle, not at the centre of the whole widget.
    void clickRow(presets::ZRChoiceRow* row) { click(row, row->mainRowRect().center()); }
    // Gives the stored options as JSON text for substring searches. The searches count on the
    // compact form: "skipExisting":true is looked for with no space after the colon.
    std::string savedOptions() { return defaults.value(zr::batch::BatchOptions::defaultsKey).value().dump(); }
};

TEST_F(BatchPanelTest, TheCommandBarFollowsThePhase) {
    // One lane, so that the photographs are worked off one after another. It is set before
    // makeView and the start.
    engine.plan = 1;
    makeView(3);
    struct Step {
        const char* name;
        std::function<void()> act;
        Phase phase;
        QStringList shown;
    };
    const QString start = "Обработать 3 фото";
    // The steps form one continuous story: each act begins in the phase the step before it left
    // behind, so they can't be reordered or run singly. Resume, for example, can be clicked just
    // because the previous step paused.
    const Step steps[] = {
        {"idle", [] {}, Phase::idle, {start}},
        {"running", [&] { click(bar().startButton()); }, Phase::running, {"Пауза", "Остановить…"}},
        {"paused", [&] { click(bar().pauseButton()); }, Phase::paused, {"Продолжить", "Остановить…"}},
        {"running again", [&] { click(bar().resumeButton()); }, Phase::running, {"Пауза", "Остановить…"}},
        {"finished", [&] { runLanesToEnd(); }, Phase::finished, {start}},
        {"running once more", [&] { click(bar().startButton()); }, Phase::running, {"Пауза", "Остановить…"}},
        {"cancelled",
         [&] {
             // Cancelling on the controller goes round the question that the stop button asks. The
             // phase is compared after the lanes have been run out, since work already begun has
             // to come to its end first.
             controller->cancel();
             runLanesToEnd();
         },
         Phase::cancelled,
         {start}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(controller->phase(), step.phase) << step.name;
        EXPECT_EQ(commands(), step.shown) << step.name;
    }
}

// The keyboard stays on the command bar as its buttons take each other's place.
TEST_F(BatchPanelTest, TheFocusStaysOnTheButtonThatTakesThePressedOnesPlace) {
    engine.plan = 1;
    makeView(3);
    // Qt reports no focus widget while the application has no active window, so the window is
    // activated before any focus is set or read.
    view->activateWindow();
    bar().startButton()->setFocus(Qt::TabFocusReason);
    settle();
    const struct {
        const char* name;
        std::function<void()> act;
        // These pointers are taken once, before the first step, so the test also relies on the
        // same button objects living through the whole run.
        QWidget* focused;
    } steps[] = {
        {"started", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); }, bar().pauseButton()},
        {"paused", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); }, bar().resumeButton()},
        {"resumed", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); }, bar().pauseButton()},
        {"finished", [&] { runLanesToEnd(); }, bar().startButton()},
    };
    for (const auto& step : steps) {
        step.act();
        settle();
        EXPECT_EQ(QApplication::focusWidget(), step.focused)
            << step.name << ": " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
}

// Tab goes through every control of the panel, the scrolled settings and the start button, and
// comes back round without leaving the focus on nothing; a control taking the focus from
// elsewhere is scrolled into view.
TEST_F(BatchPanelTest, TabReachesEveryPanelControlAndTheStartButtonAndComesBack) {
    makeView(3, {1080, 680});
    BatchSettingsPanel* panel = view->panel();
    view->activateWindow();
    // The walk begins on the view itself, so that the first Tab enters the order from outside and
    // the first stop is found, not assumed.
    view->setFocus(Qt::OtherFocusReason);
    settle();
    std::vector<QWidget*> stops;
    // The bound ends the walk if Tab never returns to the first stop, for instance when it is
    // caught in a smaller circle. The focus is then not on the first stop and the check after the
    // loop fails.
    for (int step = 0; step < 300; ++step) {
        QWidget* from = QApplication::focusWidget();
        // The fallback to the view can matter on the first step alone, because later steps have
        // already asserted that something holds the focus.
        QTest::keyClick(from ? from : view.get(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr) << "step " << step;
        ASSERT_TRUE(now->isVisible()) << "step " << step << " " << now->metaObject()->className();
        if (!stops.empty() && stops.front() == now) break;
        stops.push_back(now);
    }
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(QApplication::focusWidget(), stops.front()) << "Tab comes back round";
    // The expected controls are gathered from the widget tree, so a control added to the panel
    // later is covered without touching this test. Hidden and disabled widgets are left out
    // because Tab skips them, and those with a focus proxy because the proxy takes the focus in
    // their place.
    std::vector<QWidget*> expected;
    for (QWidget* child : panel->findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled() && !child->focusProxy())
            expected.push_back(child);
    // Makes sure the filter above did not drop the start button, which would let the loop below
    // pass without looking for it. The button has to be enabled for this, hence a view with
    // photographs.
    EXPECT_NE(std::find(expected.begin(), expected.end(), panel->commandBar()->startButton()), expected.end());
    for (QWidget* control : expected)
        EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end())
            << control->metaObject()->className() << " " << control->accessibleName().toStdString();

    // The lowest control of the scrolled settings, focused from elsewhere, comes into view.
    view->resize(1080, 420);
    settle();
    QScrollArea* scroll = panel->scrollArea();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->verticalScrollBar()->setValue(0);
    // Positions are compared in the coordinates of the scrolled content, which do not change with
    // the scroll position. The ancestor test keeps out controls that lie outside that content.
    QWidget* lowest = nullptr;
    for (QWidget* control : expected)
        if (scroll->widget()->isAncestorOf(control) &&
            (!lowest || control->mapTo(scroll->widget(), QPoint()).y() > lowest->mapTo(scroll->widget(), QPoint()).y()))
            lowest = control;
    ASSERT_NE(lowest, nullptr);
    // QScrollArea scrolls by itself when Tab moves the focus inside it. Setting the focus with
    // another reason tests the panel's handling of focus that arrives by a different way.
    lowest->setFocus(Qt::OtherFocusReason);
    settle();
    const QRect shown = scroll->viewport()->rect();
    // Both rectangles are in viewport coordinates, and the whole control has to fit: one that is
    // cut off at the lower edge fails.
    const QRect place(lowest->mapTo(scroll->viewport(), QPoint()), lowest->size());
    EXPECT_TRUE(shown.contains(place)) << "scrolled to " << scroll->verticalScrollBar()->value();
}

TEST_F(BatchPanelTest, WithNoPhotosTheStartButtonCountsNoneAndIsDisabled) {
    makeView(0);
    EXPECT_EQ(bar().startButton()->label(), "Обработать 0 фото");
    // The label and the phase are checked separately, since a button may show a count of zero and
    // still start a run.
    clickLocked(bar().startButton());
    EXPECT_EQ(controller->phase(), Phase::idle);
}

TEST_F(BatchPanelTest, StoppingOnlyAsksAndTheRunGoesOnUntilConfirmed) {
    makeView(4);
    click(bar().startButton());
    click(bar().stopButton());
    ASSERT_TRUE(questions.anyOpen());
    EXPECT_EQ(questions.last().question.title, "Остановить обработку?");
    EXPECT_EQ(controller->phase(), Phase::running);
    // A photograph is finished while the question is still open, which shows that asking neither
    // pauses nor cancels the run.
    runLaneItem();
    EXPECT_EQ(controller->phase(), Phase::running);
    questions.answer(questions.button("Остановить"));
    // Confirming requests the stop; the lanes are then run out before the phase is expected to be
    // cancelled.
    runLanesToEnd();
    EXPECT_EQ(controller->phase(), Phase::cancelled);
}

TEST_F(BatchPanelTest, ReplacingOriginalsAsksBeforeTheStart) {
    makeView(2);
    clickRow(destination().replaceRow());
    click(bar().startButton());
    ASSERT_TRUE(questions.anyOpen());
    EXPECT_EQ(questions.last().question.title, "Перезаписать оригиналы?");
    // The question comes before the run, so the phase is still idle here and changes once the
    // answer is given.
    EXPECT_EQ(controller->phase(), Phase::idle);
    questions.answer(questions.button("Перезаписать"));
    EXPECT_EQ(controller->phase(), Phase::running);
}

TEST_F(BatchPanelTest, WhileARunGoesTheSettingsAreLockedUnderTheNote) {
    makeView(3);
    EXPECT_FALSE(panel().lockNote()->isVisible());
    // Both are copies, not references, so they keep the state from before the run and the
    // comparisons below can notice a change.
    const auto before = controller->options();
    const auto exportBefore = model->exportOptions();
    // Each pass makes a run of its own and cancels it at the end. The paused phase can be reached
    // through a running one only, so both passes begin with start().
    for (const auto& phase : {Phase::running, Phase::paused}) {
        controller->start();
        if (phase == Phase::paused) controller->pause();
        ASSERT_EQ(controller->phase(), phase);
        EXPECT_TRUE(panel().lockNote()->isVisible());
        clickLocked(source().automaticRow(), source().automaticRow()->mainRowRect().center());
        clickLocked(destination().folderRow(), destination().folderRow()->mainRowRect().center());
        // The field is typed into directly, whether or not it has the focus; a letter that got
        // through would show up as a changed suffix in the options.
        QTest::keyClicks(destination().suffixField(), "x");
        clickLocked(destination().skipSwitch());
        clickLocked(exports().metadataSwitch());
        EXPECT_EQ(controller->options(), before);
        EXPECT_EQ(model->exportOptions(), exportBefore);
        for (QWidget* group : {static_cast<QWidget*>(&source()), static_cast<QWidget*>(&destination()),
                               static_cast<QWidget*>(&exports())})
            EXPECT_FALSE(group->isEnabled());
        // The progress card and the command bar stay alive.
        EXPECT_TRUE(progress().isEnabled());
        EXPECT_TRUE(bar().stopButton()->isEnabled());
        controller->cancel();
        runLanesToEnd();
        EXPECT_FALSE(panel().lockNote()->isVisible());
        EXPECT_TRUE(source().isEnabled());
        // Clears the model's confirmation, so that the second pass does not begin with one left by
        // the run just ended.
        model->setConfirmation(std::nullopt);
    }
}

TEST_F(BatchPanelTest, TheProgressCardThroughARun) {
    // With one lane the photographs end in order, so the second runLaneItem() is the one that
    // meets the failing p1.png.
    engine.plan = 1;
    makeView(4);
    // An exception thrown by the export stands for a failed photograph; the run is expected to
    // count it and go on.
    engine.outcomes["p1.png"] = []() -> engine::ExportResult { throw std::runtime_error("broken"); };
    EXPECT_EQ(progress().phaseLabel()->text(), "Готов к запуску");
    // The bar's value is optional, and an empty one does not equal 0.0, so this also checks that
    // the idle bar holds a real zero.
    EXPECT_EQ(progress().bar()->value(), 0.0);
    EXPECT_EQ(progress().countLabel()->text(), "0 из 0");
    EXPECT_FALSE(progress().remainingLabel()->isVisible());
    EXPECT_FALSE(progress().failuresLabel()->isVisible());

    controller->start();
    EXPECT_EQ(progress().phaseLabel()->text(), "Обработка · потоков 1");
    clock.advance(std::chrono::seconds(30));
    runLaneItem();
    EXPECT_EQ(progress().countLabel()->text(), "1 из 4");
    EXPECT_NEAR(*progress().bar()->value(), 1.0 / 4, 1e-9);
    // One finished photograph is too little to estimate from, a failed one tells nothing.
    EXPECT_FALSE(progress().remainingLabel()->isVisible());
    EXPECT_FALSE(progress().failuresLabel()->isVisible());
    runLaneItem();
    EXPECT_TRUE(progress().failuresLabel()->isVisible());
    EXPECT_EQ(progress().failuresLabel()->text(), "Ошибок: 1");
    EXPECT_FALSE(progress().remainingLabel()->isVisible());
    // By now p0 and p2 have taken 30 s each and p1 failed without the clock moving. One photograph
    // is left, so 60 s over two good ones gives 30 s; dividing by all three finished ones would
    // give 20 s.
    clock.advance(std::chrono::seconds(30));
    runLaneItem();
    ASSERT_TRUE(progress().remainingLabel()->isVisible());
    EXPECT_EQ(progress().remainingLabel()->text(), "осталось ≈ 30 с");
    controller->pause();
    EXPECT_EQ(progress().phaseLabel()->text(), "Пауза");
    // A pause changes the title but keeps the estimate on show; it goes away when the run ends.
    EXPECT_TRUE(progress().remainingLabel()->isVisible());
    controller->resume();
    runLanesToEnd();
    EXPECT_EQ(progress().phaseLabel()->text(), "Завершено");
    // The count includes the failed photograph: three good ones and one failure make 4 of 4.
    EXPECT_EQ(progress().countLabel()->text(), "4 из 4");
    EXPECT_FALSE(progress().remainingLabel()->isVisible());
    EXPECT_TRUE(progress().failuresLabel()->isVisible());
}

TEST_F(BatchPanelTest, TheRunningTitleShowsOneWorkerOnceTheGateThrottles) {
    engine.plan = 3;
    makeView(6);
    controller->start();
    EXPECT_EQ(progress().phaseLabel()->text(), "Обработка · потоков 3");
    // Throttling is followed by a finished lane item before the title is read again, and the title
    // then falls from three workers to one.
    gate.throttle();
    runLaneItem();
    EXPECT_EQ(progress().phaseLabel()->text(), "Обработка · потоков 1");
}

TEST_F(BatchPanelTest, SourceRowsSetTheSourceAndSaveAtOnce) {
    makeView(2);
    EXPECT_TRUE(source().perPhotoRow()->isSelected());
    EXPECT_FALSE(source().presetPicker()->isVisible());
    clickRow(source().automaticRow());
    EXPECT_EQ(controller->options().source, Source::automatic());
    // The quotes are part of the search, so it matches the whole JSON string and not a longer word
    // that contains these letters.
    EXPECT_NE(savedOptions().find("\"auto\""), std::string::npos);
    EXPECT_TRUE(source().automaticRow()->isSelected());
    EXPECT_FALSE(source().perPhotoRow()->isSelected());
    clickRow(source().perPhotoRow());
    EXPECT_EQ(controller->options().source, Source::perPhoto());
    EXPECT_NE(savedOptions().find("perPhoto"), std::string::npos);
}

// The order of preference is the preset for new photographs, then the first of the user's own,
// then "natural". The first case has both a new-photo preset and own presets, so it shows which of
// them wins.
TEST_F(BatchPanelTest, OnePresetForAllTakesTheBestCandidateAndKeepsAChoice) {
    struct Case {
        const char* name;
        std::optional<std::string> newPhotos;  // a built-in id, or none for automatic
        int userPresets;
        std::string expected;  // "user0" names the first user preset
    };
    const Case cases[] = {
        {"new-photo preset", "delicate", 2, "delicate"},
        {"first own preset", std::nullopt, 2, "user0"},
        {"nothing else", std::nullopt, 0, "natural"},
    };
    for (const Case& c : cases) {
        makeView(1);
        for (int i = 0; i < c.userPresets; ++i)
            presets.create(settings::DavurodSettings::defaults(), "Мой " + std::to_string(i), std::nullopt);
        model->reloadUserPresets();
        // A case without a preset is turned into the automatic ID, for which newPhotoPreset() is
        // expected to be empty; this is checked below before the click.
        model->setNewPhotoPresetID(c.newPhotos.value_or(std::string(settings::automaticPresetID)));
        // The options are kept in the defaults from case to case.
        auto fresh = controller->options();
        // Clicking the row keeps a preset that is already chosen, as the end of this test shows.
        // Without going back to the per-photo source, the second case would still find "delicate"
        // from the first.
        fresh.source = Source::perPhoto();
        controller->setOptions(fresh);
        ASSERT_EQ(model->newPhotoPreset().has_value(), c.newPhotos.has_value()) << c.name;
        clickRow(source().presetRow());
        // The IDs of user presets are known only once they have been created, so the placeholder
        // is replaced here by the first one in the model's list.
        const std::string expected = c.expected == "user0" ? model->userPresets().front().id : c.expected;
        EXPECT_EQ(controller->options().source, Source::preset(expected)) << c.name;
        EXPECT_TRUE(source().presetPicker()->isVisible()) << c.name;
        EXPECT_EQ(source().presetPicker()->currentData().toString().toStdString(), expected) << c.name;
        // The presets are removed from the store while the loop walks the model's own list, which
        // is reloaded after the loop. The next case then counts its user presets from zero.
        for (const auto& preset : model->userPresets()) presets.remove(preset);
        model->reloadUserPresets();
    }
    // A chosen preset stays when the row is clicked again.
    makeView(1);
    auto options = controller->options();
    options.source = Source::preset("beauty");
    controller->setOptions(options);
    clickRow(source().presetRow());
    EXPECT_EQ(controller->options().source, Source::preset("beauty"));
}

TEST_F(BatchPanelTest, ThePickerListsOwnPresetsADividerThenTheBuiltIns) {
    makeView(1);
    clickRow(source().presetRow());
    // The built-in IDs are taken from the model, so the test checks their order in the picker
    // without fixing which presets exist.
    std::vector<std::string> builtIns;
    for (const auto& preset : model->builtInPresets()) builtIns.push_back(preset.id);
    // Without presets of the user's own there is no divider either: the list is exactly the
    // built-ins.
    EXPECT_EQ(source().pickerIDs(), builtIns);

    presets.create(settings::DavurodSettings::defaults(), "Студия", std::nullopt);
    model->reloadUserPresets();
    // The divider appears in pickerIDs() as an empty string between the two groups.
    std::vector<std::string> expected{model->userPresets()[0].id, ""};
    expected.insert(expected.end(), builtIns.begin(), builtIns.end());
    EXPECT_EQ(source().pickerIDs(), expected);
    // Choosing an entry sets that preset.
    const int studio = source().presetPicker()->findData(QString::fromStdString(expected[0]));
    source().presetPicker()->setCurrentIndex(studio);
    // Qt emits activated for a user's choice but not for setCurrentIndex(), so the signal is sent
    // by hand to stand for the choice.
    emit source().presetPicker()->activated(studio);
    EXPECT_EQ(controller->options().source, Source::preset(expected[0]));
}

TEST_F(BatchPanelTest, ARunKeepsItsDeletedPresetFirstUntilItEnds) {
    makeView(3);
    presets.create(settings::DavurodSettings::defaults(), "Моя свадьба", std::nullopt);
    model->reloadUserPresets();
    const auto wedding = model->userPresets()[0];
    auto options = controller->options();
    options.source = Source::preset(wedding.id);
    controller->setOptions(options);
    controller->start();
    // The preset is deleted while the run that uses it is still going, which makes the options and
    // the run's source differ.
    model->deletePreset(wedding);
    ASSERT_TRUE(model->userPresets().empty());
    // The options fell back, the run did not: the rows show the run's source.
    EXPECT_EQ(controller->options().source, Source::perPhoto());
    EXPECT_TRUE(source().presetRow()->isSelected());
    ASSERT_FALSE(source().pickerIDs().empty());
    // The model no longer has this preset, so the entry in the picker has to come from the run,
    // name included.
    EXPECT_EQ(source().pickerIDs().front(), wedding.id);
    EXPECT_EQ(source().presetPicker()->itemText(0), "Моя свадьба");
    EXPECT_EQ(source().presetPicker()->currentIndex(), 0);
    controller->cancel();
    runLanesToEnd();
    // The options now hold the per-photo source. A second run, started and cancelled, has to leave
    // that row selected with no trace of the deleted preset.
    controller->start();
    controller->cancel();
    runLanesToEnd();
    EXPECT_TRUE(source().perPhotoRow()->isSelected());
}

TEST_F(BatchPanelTest, DestinationRowsAndTheirExtraRows) {
    makeView(1);
    struct Case {
        // The rows belong to the current view, so the table of cases is built after makeView.
        presets::ZRChoiceRow* row;
        Destination destination;
        bool folderRow;
        bool keepRows;
    };
    const Case cases[] = {
        {destination().folderRow(), Destination::folder, true, true},
        {destination().replaceRow(), Destination::replaceOriginal, false, false},
        {destination().besideRow(), Destination::besideOriginal, false, true},
    };
    for (const Case& c : cases) {
        clickRow(c.row);
        EXPECT_EQ(controller->options().destination, c.destination);
        EXPECT_EQ(destination().chooseButton()->isVisible(), c.folderRow);
        EXPECT_EQ(destination().keepRows()->isVisible(), c.keepRows);
        // The notes on replacing take the place of the keep rows: exactly one of the two is
        // visible for each destination.
        EXPECT_EQ(destination().replaceNotes()->isVisible(), !c.keepRows);
        EXPECT_NE(savedOptions().find(std::string(zr::batch::rawValue(c.destination))), std::string::npos);
    }
    // Choosing the folder row asks nothing.
    EXPECT_TRUE(dialogs.folderTitles.empty());
}

TEST_F(BatchPanelTest, TheFolderRowNamesTheFoldersLastComponent) {
    const struct {
        std::optional<std::string> path;
        QString shown;
    } cases[] = {
        {std::nullopt, "Папка не выбрана"}, {"", "Папка не выбрана"},   {"/home/anna/Съёмка 12", "Съёмка 12"},
        {"/home/anna/Готовые/", "Готовые"}, {"/gone/for/good", "good"}, {"/", "/"},
    };
    // No view is needed, as the name is worked out from the path alone. A missing and an empty
    // path give the same text, a trailing slash is ignored, and the root, which has no last
    // component, is shown as "/".
    for (const auto& c : cases) EXPECT_EQ(BatchDestinationCard::folderName(c.path), c.shown);
}

TEST_F(BatchPanelTest, ChooseSetsTheFolderAndACancelledPanelChangesNothing) {
    makeView(2);
    clickRow(destination().folderRow());
    // Answers are queued before the click that opens the dialog; an empty one stands for a
    // cancelled dialog.
    dialogs.folderAnswers.push_back(std::nullopt);
    click(destination().chooseButton());
    ASSERT_EQ(dialogs.folderTitles.size(), 1u);
    EXPECT_FALSE(controller->options().folderPath);
    EXPECT_EQ(destination().folderLabel()->accessibleName(), "Папка не выбрана");

    // Leaves the folder destination and comes back, so the choice is also made after a change of
    // rows and not just straight after a cancelled dialog.
    clickRow(destination().besideRow());
    const auto chosen = folder.path() / "Готовые";
    std::filesystem::create_directories(chosen);
    dialogs.folderAnswers.push_back(chosen);
    clickRow(destination().folderRow());
    click(destination().chooseButton());
    EXPECT_EQ(controller->options().destination, Destination::folder);
    EXPECT_EQ(controller->options().folderPath, chosen.string());
    EXPECT_EQ(destination().folderLabel()->accessibleName(), "Готовые");
}

TEST_F(BatchPanelTest, StartingIntoAFolderWithoutOneAsksAndStartsOnceChosen) {
    makeView(2);
    clickRow(destination().folderRow());
    // No answer is queued, so the dialog yields no folder and the run must not begin.
    click(bar().startButton());
    ASSERT_EQ(dialogs.folderTitles.size(), 1u);
    EXPECT_EQ(controller->phase(), Phase::idle);
    const auto chosen = folder.path() / "out";
    std::filesystem::create_directories(chosen);
    dialogs.folderAnswers.push_back(chosen);
    // One click does both: it stores the chosen folder in the options and then starts the run,
    // with no second press needed.
    click(bar().startButton());
    EXPECT_EQ(controller->options().folderPath, chosen.string());
    EXPECT_EQ(controller->phase(), Phase::running);
}

TEST_F(BatchPanelTest, EveryEditOfTheSuffixIsSavedAndTheSkipSwitchToo) {
    makeView(1);
    QLineEdit* suffix = destination().suffixField();
    EXPECT_EQ(suffix->text(), " Zorvika");
    // With the whole text selected the typed letters replace the default suffix instead of being
    // added to it.
    suffix->selectAll();
    QTest::keyClicks(suffix, "_v2");
    EXPECT_EQ(controller->options().suffix, "_v2");
    EXPECT_NE(savedOptions().find("\"_v2\""), std::string::npos);
    QTest::keyClick(suffix, Qt::Key_Backspace);
    EXPECT_EQ(controller->options().suffix, "_v");
    EXPECT_EQ(suffix->cursorPosition(), 2);
    suffix->selectAll();
    QTest::keyClick(suffix, Qt::Key_Delete);
    // An empty suffix is kept as it is and does not fall back to the default.
    EXPECT_EQ(controller->options().suffix, "");

    EXPECT_FALSE(controller->options().skipExisting);
    click(destination().skipSwitch());
    EXPECT_TRUE(controller->options().skipExisting);
    EXPECT_NE(savedOptions().find("\"skipExisting\":true"), std::string::npos);
}

// Each picker is named by its row's label, which it is labelled by, not by the entry it shows
// ("Как у исходника" three times); the entry leads its description.
TEST_F(BatchPanelTest, ExportPickersAreNamedAndLabelledByTheirRows) {
    makeView(1);
    const struct {
        QComboBox* picker;
        const char* label;
    } cases[] = {{exports().formatPicker(), "Формат"},
                 {exports().depthPicker(), "Глубина цвета"},
                 {exports().colorSpacePicker(), "Цветовой профиль"}};
    for (const auto& c : cases) {
        // Reads the picker through Qt's accessibility interface, the same way assistive software
        // does, so the test sees the name that is actually spoken.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(c.picker);
        ASSERT_NE(spoken, nullptr) << c.label;
        EXPECT_EQ(spoken->role(), QAccessible::ComboBox);
        EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromUtf8(c.label));
        const auto labels = spoken->relations(QAccessible::Label);
        // Exactly one label is expected; a second relation would leave it unclear which text names
        // the picker.
        ASSERT_EQ(labels.size(), 1) << c.label;
        EXPECT_EQ(labels.first().first->text(QAccessible::Name), QString::fromUtf8(c.label));
        EXPECT_TRUE(spoken->text(QAccessible::Description).startsWith(c.picker->currentText())) << c.label;
    }
}

TEST_F(BatchPanelTest, ExportControlsFollowTheFormatAndKeepHiddenValues) {
    makeView(1);
    struct Case {
        ExportFormat format;
        bool depth;
        bool quality;
    };
    // The original format shows both controls; of the others, JPEG and HEIC have the quality
    // slider and TIFF and PNG the bit depth.
    const Case cases[] = {{ExportFormat::original, true, true},
                          {ExportFormat::jpeg, false, true},
                          {ExportFormat::tiff, true, false},
                          {ExportFormat::png, true, false},
                          {ExportFormat::heic, false, true}};
    QComboBox* format = exports().formatPicker();
    EXPECT_EQ(format->count(), 5);
    for (const Case& c : cases) {
        // Entries are found by the enum value kept as their data, so the test does not depend on
        // their order in the list.
        const int index = format->findData(int(c.format));
        format->setCurrentIndex(index);
        emit format->activated(index);
        EXPECT_EQ(model->exportOptions().format, c.format);
        EXPECT_EQ(exports().depthLine()->isVisible(), c.depth) << int(c.format);
        EXPECT_EQ(exports().qualitySlider()->isVisible(), c.quality) << int(c.format);
    }
    // The loop went through TIFF and PNG, where the slider is hidden, and the quality came out
    // unchanged. It is stored as a fraction and shown as a percentage: 0.95 reads "95".
    EXPECT_EQ(model->exportOptions().jpegQuality, 0.95);
    EXPECT_EQ(exports().qualitySlider()->displayText(), "95");
    // Typed beyond its ends, the slider stops at 50 and 100.
    for (const auto& [typed, stored] : {std::pair{"30", 0.5}, std::pair{"120", 1.0}}) {
        exports().qualitySlider()->commitText(QString::fromLatin1(typed));
        EXPECT_DOUBLE_EQ(model->exportOptions().jpegQuality, stored) << typed;
    }
    exports().qualitySlider()->commitText("90");
    EXPECT_DOUBLE_EQ(model->exportOptions().jpegQuality, 0.9);
    EXPECT_EQ(exports().qualitySlider()->displayText(), "90");

    QComboBox* depth = exports().depthPicker();
    const int sixteen = depth->findData(int(engine::ExportBitDepth::sixteen));
    // The format is still HEIC, whose depth line is hidden, yet the choice is stored. The current
    // index is not set here, so the entry is told by the signal's argument.
    emit depth->activated(sixteen);
    QComboBox* profile = exports().colorSpacePicker();
    emit profile->activated(profile->findData(int(engine::ExportColorSpace::displayP3)));
    click(exports().metadataSwitch());
    const auto& stored = model->exportOptions();
    EXPECT_EQ(stored.bitDepth, engine::ExportBitDepth::sixteen);
    EXPECT_EQ(stored.colorSpace, engine::ExportColorSpace::displayP3);
    EXPECT_FALSE(stored.keepMetadata);
    // The quality set earlier survives the changes of depth, profile and metadata, so each control
    // writes its own value and leaves the others alone.
    EXPECT_DOUBLE_EQ(stored.jpegQuality, 0.9);
}

TEST_F(BatchPanelTest, TheAutomaticNewPhotoPresetIsNamedInTheInterfaceLanguage) {
    // Installed before the view is made, so that its texts are built in English from the start.
    design::installTranslations(design::InterfaceLanguage::english);
    makeView(1);
    model->setNewPhotoPresetID(std::string(settings::automaticPresetID));
    EXPECT_EQ(model->newPhotoPresetName(), "Auto");
    EXPECT_TRUE(source().perPhotoRow()->detail()->endsWith("“Auto”"))
        << source().perPhotoRow()->detail()->toStdString();
    // Translations apply to the whole application and the other tests compare Russian texts, so
    // Russian is put back. The name follows at once without a new view, which shows that it is
    // looked up when asked for.
    design::installTranslations(design::InterfaceLanguage::russian);
    EXPECT_EQ(model->newPhotoPresetName(), "Авто");
}

}  // namespace
}  // namespace zr::ui::batch::test
