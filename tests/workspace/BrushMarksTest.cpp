/*
 * Checks how one brush dab changes a list of heal spots, first through applyBrushDab alone and
 * then through the workspace model. Spots store their centre as fractions of width and height and
 * their radius as a fraction of the longer side, while dabs and marks are in image pixels, so the
 * tests convert between the two. The model tests add what surrounds a dab: undo grouping,
 * switching healing on, dropping the preset, and doing nothing without an open session.
 */
#include "workspace/BrushMarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/WorkspaceModelFixture.h"

namespace zr::workspace {
namespace {

using settings::BrushMode;
using settings::HealSpot;

constexpr double brushW = 1000;
constexpr double brushH = 500;  // the long side is 1000: a spot radius of 0.01 is 10 px

// Divides the radius by the width because that is the longer side here; with a taller image this
// helper would be wrong. spotAt(100, 100, 10, false) gives x 0.1, y 0.2 and radius 0.01.
HealSpot spotAt(double x, double y, double radiusPx, bool protect) {
    return {x / brushW, y / brushH, radiusPx / brushW, protect, std::nullopt};
}

// The expected lists are in order: surviving spots keep their places and a new one goes to the
// end. Rows with an ignored outcome also show that bad input leaves the list as it was.
TEST(BrushDab, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        std::string name;
        std::vector<HealSpot> before;
        BrushDab dab;
        DabOutcome outcome;
        std::vector<HealSpot> after;
    };
    const HealSpot removal = spotAt(100, 100, 10, false);
    const HealSpot guard = spotAt(100, 100, 10, true);
    const std::vector<Row> rows = {
        {"right and bottom edges are inside",
         {},
         {BrushMode::remove, brushW, brushH, 10},
         DabOutcome::changed,
         {spotAt(brushW, brushH, 10, false)}},
        {"one pixel beyond the right edge", {}, {BrushMode::remove, brushW + 1, 10, 10}, DabOutcome::ignored, {}},
        {"one pixel beyond the bottom edge", {}, {BrushMode::remove, 10, brushH + 1, 10}, DabOutcome::ignored, {}},
        {"left of the image", {}, {BrushMode::remove, -1, 10, 10}, DabOutcome::ignored, {}},
        {"0.4 px counts as 1 px",
         {},
         {BrushMode::remove, 10, 10, 0.4},
         DabOutcome::changed,
         {spotAt(10, 10, 1, false)}},
        {"radius not a number", {}, {BrushMode::remove, 10, 10, nan}, DabOutcome::ignored, {}},
        {"radius infinite", {}, {BrushMode::protect, 10, 10, inf}, DabOutcome::ignored, {}},
        {"point not a number", {}, {BrushMode::remove, nan, 10, 10}, DabOutcome::ignored, {}},
        {"point infinite", {removal}, {BrushMode::erase, 10, inf, 10}, DabOutcome::ignored, {removal}},
        // Protect: a removal spot within 0.9 × (10 + 10) = 18 px goes, one at 19 px stays.
        {"protect replaces close removal marks, keeps far ones and protect marks",
         {spotAt(100, 100, 10, false), spotAt(117, 100, 10, false), spotAt(119, 100, 10, false),
          spotAt(150, 100, 10, true)},
         {BrushMode::protect, 100, 100, 10},
         DabOutcome::changed,
         {spotAt(119, 100, 10, false), spotAt(150, 100, 10, true), spotAt(100, 100, 10, true)}},
        {"remove over a protect mark keeps it and adds beside it",
         {guard},
         {BrushMode::remove, 100, 100, 10},
         DabOutcome::changed,
         {guard, spotAt(100, 100, 10, false)}},
        // Collapse: within 0.35 × (20 + 20) = 14 px of the last spot of the same kind.
        {"a dab 2 px along a stroke collapses",
         {spotAt(100, 100, 20, false)},
         {BrushMode::remove, 102, 100, 20},
         DabOutcome::unchanged,
         {spotAt(100, 100, 20, false)}},
        {"a dab 15 px along a stroke is added",
         {spotAt(100, 100, 20, false)},
         {BrushMode::remove, 115, 100, 20},
         DabOutcome::changed,
         {spotAt(100, 100, 20, false), spotAt(115, 100, 20, false)}},
        {"a protect dab right on a removal dab replaces it",
         {spotAt(300, 300, 20, false)},
         {BrushMode::protect, 300, 300, 20},
         DabOutcome::changed,
         {spotAt(300, 300, 20, true)}},
        {"a protect dab 2 px after a protect dab collapses",
         {spotAt(300, 300, 20, true)},
         {BrushMode::protect, 302, 300, 20},
         DabOutcome::unchanged,
         {spotAt(300, 300, 20, true)}},
        {"erase takes both kinds it touches and adds nothing",
         {spotAt(100, 100, 10, false), spotAt(115, 100, 10, true), spotAt(200, 100, 10, false)},
         {BrushMode::erase, 100, 100, 10},
         DabOutcome::changed,
         {spotAt(200, 100, 10, false)}},
        {"erase touching nothing",
         {spotAt(200, 100, 10, false)},
         {BrushMode::erase, 100, 100, 10},
         DabOutcome::unchanged,
         {spotAt(200, 100, 10, false)}},
    };
    for (const Row& row : rows) {
        // Works on a copy, because applyBrushDab edits the list in place and the row stays const.
        std::vector<HealSpot> spots = row.before;
        EXPECT_EQ(applyBrushDab(spots, row.dab, brushW, brushH), row.outcome) << row.name;
        // Must stop the test on a mismatch: the loop below indexes row.after by the size of spots
        // and would read past its end.
        ASSERT_EQ(spots.size(), row.after.size()) << row.name;
        for (std::size_t i = 0; i < spots.size(); ++i) {
            // The tolerance absorbs rounding from the division by the image size; 1e-12 of a 1000
            // px side is a billionth of a pixel.
            EXPECT_NEAR(spots[i].x, row.after[i].x, 1e-12) << row.name << " spot " << i;
            EXPECT_NEAR(spots[i].y, row.after[i].y, 1e-12) << row.name << " spot " << i;
            EXPECT_NEAR(spots[i].radius, row.after[i].radius, 1e-12) << row.name << " spot " << i;
            EXPECT_EQ(spots[i].protect, row.after[i].protect) << row.name << " spot " << i;
            // Brush spots carry no origin, which sets them apart from spots made by flipping a
            // decision on the map.
            EXPECT_FALSE(spots[i].origin.has_value()) << row.name;
        }
    }
}

TEST(BrushDab, NoImageIgnoresEveryDab) {
    std::vector<HealSpot> spots;
    // With edges counted as inside, the point (0, 0) lies within even a zero-width image, so the
    // size itself has to be checked. Dividing by that width would otherwise store a value that is
    // not a number.
    EXPECT_EQ(applyBrushDab(spots, {BrushMode::remove, 0, 0, 5}, 0, 100), DabOutcome::ignored);
    EXPECT_EQ(applyBrushDab(spots, {BrushMode::remove, 0, 0, 5}, 100, std::nan("")), DabOutcome::ignored);
    EXPECT_TRUE(spots.empty());
}

TEST(BrushDab, The601stMarkDropsTheFirst) {
    std::vector<HealSpot> spots;
    // Fills the list to its limit with a grid of 40 columns, 25 px apart, and rows 30 px apart.
    // The last spot, i = 599, lands at (975, 420), about 72 px from the dab below. Spots of radius
    // 2 collapse only within 0.35 × (2 + 2) = 1.4 px, so the dab is added.
    for (int i = 0; i < 600; ++i) spots.push_back(spotAt(i % 40 * 25, i / 40 * 30, 2, false));
    // Taken as a copy before the call, since dropping the first spot shifts the others down and a
    // reference would then show a different spot.
    const HealSpot second = spots[1];
    ASSERT_EQ(applyBrushDab(spots, {BrushMode::remove, 990, 490, 2}, brushW, brushH), DabOutcome::changed);
    ASSERT_EQ(spots.size(), maxBrushSpots);
    EXPECT_EQ(spots.front(), second);
    EXPECT_NEAR(spots.back().x, 0.99, 1e-12);
}

TEST(BrushDab, MarksInImagePixels) {
    // Both coordinates scale by their own side but the radius by the longer one: 0.5 × 6000 =
    // 3000, 0.25 × 4000 = 1000 and 0.01 × 6000 = 60.
    const std::vector<HealSpot> spots = {{0.5, 0.25, 0.01, false, std::nullopt}, {0, 1, 0.02, true, std::nullopt}};
    const std::vector<BrushMark> expected = {{3000, 1000, 60, false}, {0, 4000, 120, true}};
    EXPECT_EQ(brushMarksInImage(spots, 6000, 4000), expected);
}

// Opens one photograph in a 1000 × 500 session before each test. The size is set before the
// photograph is added, and the final assertion keeps a test body from running when no session
// opened.
class WorkspaceBrush : public test::WorkspaceModelFixture {
protected:
    void SetUp() override {
        sessionWidth = brushW;
        sessionHeight = brushH;
        make();
        addAndSettle({photoFile("a.png")}, PhotoItem::Origin::added, true);
        ASSERT_TRUE(model->session());
    }
};

TEST_F(WorkspaceBrush, OneStrokeIsOneUndoStepAndSwitchesHealingOn) {
    auto off = model->editor().settings();
    off.heal.enabled = false;
    // This apply is a step of its own, so the steps are counted after it.
    model->editor().apply(off, std::nullopt);
    const std::size_t stepsBefore = model->editor().history().undo.size();

    // The dabs lie 20 px apart, beyond the collapse distance of 0.35 × (10 + 10) = 7 px, so all
    // ten remain. The clock does not move between them, which keeps them in one undo group.
    for (int i = 0; i < 10; ++i) model->applyBrushMark(BrushMode::remove, 100 + 20.0 * i, 100, 10);
    // Lets the group close; until then the stroke is not yet in the undo stack and the count below
    // would be one short.
    clock.advance(EditorState::groupPause * 2);

    EXPECT_TRUE(model->editor().settings().heal.enabled);
    EXPECT_EQ(model->editor().settings().heal.spots.size(), 10u);
    EXPECT_EQ(model->editor().history().undo.size(), stepsBefore + 1);
    EXPECT_EQ(model->editor().presetID(), std::nullopt);
    // A single undo must take back both the spots and the healing switch, as the two changed in
    // the same step.
    model->editor().undo();
    EXPECT_TRUE(model->editor().settings().heal.spots.empty());
    EXPECT_FALSE(model->editor().settings().heal.enabled);
}

TEST_F(WorkspaceBrush, IgnoredDabsChangeNothingNotEvenHealing) {
    auto off = model->editor().settings();
    off.heal.enabled = false;
    // The preset is set so that a lost one would show: an edit that goes through clears the preset
    // id, even when the settings look alike.
    model->editor().apply(off, std::string("natural"));
    const auto before = model->editor().settings();
    model->applyBrushMark(BrushMode::remove, brushW + 1, 10, 10);
    model->applyBrushMark(BrushMode::remove, 10, 10, std::numeric_limits<double>::infinity());
    model->applyBrushMark(BrushMode::protect, std::nan(""), 10, 10);
    EXPECT_EQ(model->editor().settings(), before);
    EXPECT_EQ(model->editor().presetID(), std::optional<std::string>("natural"));
}

TEST_F(WorkspaceBrush, ClearingMarksIsOneStepOnlyWhenThereAreMarks) {
    model->clearBrushMarks();
    EXPECT_EQ(model->editor().history().undo.size(), 0u);

    model->applyBrushMark(BrushMode::remove, 100, 100, 10);
    model->applyBrushMark(BrushMode::protect, 300, 100, 10);
    // Closes the group of the two dabs first, so that the step counted after clearing belongs to
    // the clearing alone.
    clock.advance(EditorState::groupPause * 2);
    const std::size_t steps = model->editor().history().undo.size();
    model->clearBrushMarks();
    EXPECT_TRUE(model->editor().settings().heal.spots.empty());
    EXPECT_EQ(model->editor().history().undo.size(), steps + 1);
    EXPECT_TRUE(model->brushMarksInImage().empty());
}

TEST_F(WorkspaceBrush, WithoutAnOpenSessionDabsAndMarksAreNothing) {
    // Dropping the selection closes the session, which leaves a dab with no image size to be
    // measured against.
    model->clearSelection();
    model->applyBrushMark(BrushMode::remove, 100, 100, 10);
    EXPECT_TRUE(model->editor().settings().heal.spots.empty());
    EXPECT_TRUE(model->brushMarksInImage().empty());
}

TEST_F(WorkspaceBrush, AClickOnTheMapMarksHalfTheBrushSize) {
    // The brush size is a diameter: 36 px gives a mark of radius 18.
    model->setBrushSize(36);
    model->addRemovalMark(500, 250);
    const auto marks = model->brushMarksInImage();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], (BrushMark{500, 250, 18, false}));
}

}  // namespace
}  // namespace zr::workspace
