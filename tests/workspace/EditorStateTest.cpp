/*
 * Checks the editor's settings, preset id, undo history and busy indicator on a clock that the
 * test moves by hand, so that delays are exact to the millisecond. setSettings gathers quick edits
 * into a group that becomes one step after a pause, while apply records its step at once. Undoing
 * or switching photographs closes an open group first, so a pending edit is not lost. Each
 * photograph has its own stacks, kept while another is on screen.
 */
#include "workspace/EditorState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SteppedClock.h"

namespace zr::workspace {
namespace {

using std::chrono::milliseconds;
using Settings = settings::DavurodSettings;

// The master value serves as a label for a whole state. The defaults have master 1.0, so a
// different number is needed to make a real edit.
Settings withMaster(double master) {
    Settings settings = Settings::defaults();
    settings.master = master;
    return settings;
}

// The clock is declared before the state built on it, so the state is destroyed first.
struct EditorStateTest : testing::Test {
    test::SteppedClock clock;
    EditorState state{clock};
    std::vector<std::pair<double, double>> edits;  // (before, after) masters told to onEdit

    void SetUp() override {
        state.setOnEdit(
            [this](const Settings& before, const Settings& after) { edits.emplace_back(before.master, after.master); });
    }
    // Undo and redo are counted together because the limit of 150 covers both stacks.
    std::size_t stackSizes() const { return state.history().undo.size() + state.history().redo.size(); }
};

// Edits come at 0, 200 and 400 ms, and each restarts the pause, so the group closes at 400 + 650 =
// 1050 ms. Its one step holds the state before the first edit, including the preset id that the
// edit cleared.
TEST_F(EditorStateTest, QuickEditsMakeOneStepClosedAfterThePause) {
    const Settings original = state.settings();
    state.setSettings(withMaster(0.2));
    EXPECT_TRUE(state.canUndo());  // at once, while the group is open
    clock.advance(milliseconds(200));
    state.setSettings(withMaster(0.3));
    clock.advance(milliseconds(200));
    state.setSettings(withMaster(0.4));
    clock.advance(milliseconds(649));
    EXPECT_TRUE(state.history().undo.empty());  // still open: 650 ms after the last edit
    clock.advance(milliseconds(1));
    ASSERT_EQ(state.history().undo.size(), 1u);
    EXPECT_EQ(state.history().undo.back().settings, original);
    EXPECT_EQ(state.history().undo.back().presetID, "auto");

    state.undo();
    EXPECT_EQ(state.settings(), original);
    EXPECT_EQ(state.presetID(), "auto");
    EXPECT_FALSE(state.canUndo());
    EXPECT_TRUE(state.canRedo());
    // No timer may stay behind, or it could close a group that no longer exists.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(EditorStateTest, OnlyRealEditsCountAndClearThePreset) {
    state.setSettings(state.settings());
    EXPECT_FALSE(state.canUndo());
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(state.presetID(), "auto");

    // An edit by hand clears the preset id, since the settings no longer match what the preset
    // gave.
    state.setSettings(withMaster(0.5));
    EXPECT_EQ(state.presetID(), std::nullopt);
    EXPECT_EQ(edits, (std::vector<std::pair<double, double>>{{1.0, 0.5}}));

    clock.advance(milliseconds(650));
    ASSERT_EQ(state.history().undo.size(), 1u);

    // Edits that cancel each other out leave no step once the group closes.
    state.setSettings(withMaster(0.8));
    // The group goes from 0.5 to 0.8 and back. Its start equals its end when it closes, so the
    // stack keeps the single step from before.
    state.setSettings(withMaster(0.5));
    clock.advance(milliseconds(650));
    EXPECT_EQ(state.history().undo.size(), 1u);
}

TEST_F(EditorStateTest, ApplyIsOneStepAndTheSameStateIsNone) {
    std::vector<std::string> order;
    // Listeners depend on the order: settings are announced before the preset id.
    QObject::connect(&state, &EditorState::settingsChanged, [&] { order.push_back("settings"); });
    QObject::connect(&state, &EditorState::presetIDChanged, [&] { order.push_back("preset"); });

    // "auto" is the initial preset, so this state equals the current one in both parts and nothing
    // is recorded or signalled.
    state.apply(state.settings(), std::string("auto"));
    EXPECT_FALSE(state.canUndo());
    EXPECT_TRUE(order.empty());

    state.apply(withMaster(0.7), std::string("natural"));
    EXPECT_EQ(order, (std::vector<std::string>{"settings", "preset"}));
    EXPECT_EQ(state.presetID(), "natural");
    EXPECT_EQ(edits, (std::vector<std::pair<double, double>>{{1.0, 0.7}}));
    ASSERT_EQ(state.history().undo.size(), 1u);

    // A new preset id alone is a step too, and tells onEdit nothing.
    state.apply(withMaster(0.7), std::string("studio"));
    EXPECT_EQ(state.history().undo.size(), 2u);
    EXPECT_EQ(edits.size(), 1u);
    state.undo();
    EXPECT_EQ(state.presetID(), "natural");
}

// The undo goes from 0.3 straight to 1.0, without stopping at 0.2, because the open group is
// closed into one step first. Unlike a switch of photographs, undo is reported to onEdit.
TEST_F(EditorStateTest, UndoDuringAGroupUndoesTheGroupAndLaterEditsDropRedo) {
    state.setSettings(withMaster(0.2));
    state.setSettings(withMaster(0.3));
    state.undo();
    EXPECT_EQ(state.settings().master, 1.0);
    EXPECT_TRUE(state.canRedo());
    EXPECT_EQ(edits.back(), (std::pair<double, double>{0.3, 1.0}));

    state.redo();
    EXPECT_EQ(state.settings().master, 0.3);
    state.undo();
    state.setSettings(withMaster(0.9));
    EXPECT_TRUE(state.canRedo());  // until the group closes
    clock.advance(milliseconds(650));
    EXPECT_FALSE(state.canRedo());
    EXPECT_TRUE(state.history().redo.empty());
}

TEST_F(EditorStateTest, HistoryKeepsTheNewest150Steps) {
    // The 151 steps hold the states 1.0, 0.001, … 0.150. The limit drops the oldest, 1.0, so
    // undoing everything ends at 0.001 and redoing everything returns to 0.151.
    for (int step = 1; step <= 151; ++step) state.apply(withMaster(step / 1000.0), std::nullopt);
    EXPECT_EQ(state.history().undo.size(), 150u);
    int undone = 0;
    while (state.canUndo()) {
        state.undo();
        ++undone;
        // Undo moves a step to the redo stack, so the total must not grow on the way.
        ASSERT_LE(stackSizes(), 150u);
    }
    EXPECT_EQ(undone, 150);
    EXPECT_DOUBLE_EQ(state.settings().master, 0.001);  // the state before the oldest kept step
    for (int i = 0; i < 150; ++i) state.redo();
    EXPECT_DOUBLE_EQ(state.settings().master, 0.151);
    EXPECT_LE(stackSizes(), 150u);

    // Steps for a photograph off screen are trimmed alike.
    const QUuid other = QUuid::createUuid();
    // Pushes the states 0.000 to 0.150; the first is dropped, which leaves 0.001 at the front.
    for (int step = 0; step < 151; ++step) state.pushUndoForPhoto(withMaster(step / 1000.0), std::nullopt, other);
    EXPECT_EQ(state.keptHistory(other).undo.size(), 150u);
    EXPECT_DOUBLE_EQ(state.keptHistory(other).undo.front().settings.master, 0.001);
}

TEST_F(EditorStateTest, EachPhotoGetsItsStacksBack) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // The last two arguments are the photograph coming in and the one going out; nullopt means
    // that none was on screen.
    state.switchPhoto(withMaster(0.1), std::string("natural"), a, std::nullopt);
    state.apply(withMaster(0.2), std::nullopt);
    state.apply(withMaster(0.3), std::nullopt);
    state.undo();
    // A copy with one undo step (0.1) and one redo step. The pending edit adds the state 0.2 when
    // A is left, hence the size + 1 and the return to 0.2 below.
    const EditorState::History historyOfA = state.history();
    state.setSettings(withMaster(0.25));  // pending when leaving: belongs to A
    edits.clear();

    state.switchPhoto(withMaster(0.6), std::nullopt, b, a);
    EXPECT_TRUE(edits.empty());  // showing a photograph is no edit
    EXPECT_FALSE(state.canUndo());
    EXPECT_FALSE(state.canRedo());
    EXPECT_EQ(state.settings().master, 0.6);
    state.apply(withMaster(0.7), std::nullopt);

    state.switchPhoto(withMaster(0.25), std::nullopt, a, b);
    ASSERT_EQ(state.history().undo.size(), historyOfA.undo.size() + 1);
    EXPECT_TRUE(state.history().redo.empty());  // the pending edit emptied A's redo
    state.undo();
    EXPECT_EQ(state.settings().master, 0.2);

    state.switchPhoto(withMaster(0.7), std::nullopt, b, a);
    EXPECT_EQ(state.history().undo.size(), 1u);
    state.pushUndoForPhoto(withMaster(0.9), std::nullopt, a);
    EXPECT_EQ(state.history().undo.size(), 1u);  // the photograph on screen is untouched

    state.forgetHistories({a});
    // Passing nullopt as the outgoing photograph, after A was forgotten, brings A back with empty
    // stacks.
    state.switchPhoto(withMaster(0.1), std::nullopt, a, std::nullopt);
    EXPECT_FALSE(state.canUndo());
    EXPECT_TRUE(state.history().undo.empty());
}

// The indicator appears 280 ms after the first begin and goes with the last end. Work that ends at
// 279 ms does not show it, so short tasks cause no flicker.
TEST_F(EditorStateTest, BusyShowsOnlyAfterItsDelay) {
    int busyChanges = 0;
    QObject::connect(&state, &EditorState::isBusyChanged, [&] { ++busyChanges; });

    state.beginBusy();
    clock.advance(milliseconds(279));
    state.endBusy();
    clock.advance(milliseconds(1000));
    EXPECT_EQ(busyChanges, 0);

    state.beginBusy();
    state.beginBusy();
    clock.advance(milliseconds(279));
    EXPECT_FALSE(state.isBusy());
    clock.advance(milliseconds(1));
    EXPECT_TRUE(state.isBusy());
    state.endBusy();
    EXPECT_TRUE(state.isBusy());  // nested work keeps it
    state.endBusy();
    EXPECT_FALSE(state.isBusy());
    // One change for showing and one for hiding; the nested begin and end add none.
    EXPECT_EQ(busyChanges, 2);

    // An unmatched end keeps the count at 0: the next begin shows the indicator again.
    state.endBusy();
    state.endBusy();
    state.beginBusy();
    clock.advance(milliseconds(280));
    EXPECT_TRUE(state.isBusy());
    state.endBusy();
    EXPECT_FALSE(state.isBusy());
}

TEST(EditorStateLifetimeTest, PendingTimersEndWithTheState) {
    test::SteppedClock clock;
    {
        EditorState state(clock);
        state.setSettings(withMaster(0.3));
        state.beginBusy();
        // One timer closes the edit group and the other delays the busy indicator.
        EXPECT_EQ(clock.activeTimerCount(), 2);
    }
    // Goes past both delays, 280 and 650 ms, so a timer left running would fire here.
    clock.advance(milliseconds(1000));  // nothing fires into the destroyed state
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

}  // namespace
}  // namespace zr::workspace
