/*
 * Checks the map that shows what healing decided about each spot: decisions stored as fractions of
 * the photograph become markers in image pixels, are tallied, and can be clicked to reverse them.
 * The free functions come first, then the workspace model, which yields markers only while the map
 * is on, a session is open and corrections exist. The switch outlives a session, whereas the
 * corrections and their tally end with it. A click edits the heal settings, so it follows the same
 * undo and preset rules as other edits.
 */
#include "workspace/DecisionMap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/WorkspaceModelFixture.h"
#include "support/PlacedDecision.h"

namespace zr::workspace {
namespace {

using corrections::HealDecision;

// Puts the outcome before the kind, the reverse of placedDecision, so that the kind can default to
// blemish.
HealDecision decisionAt(double x, double y, double radius, HealDecision::Outcome outcome,
                        HealDecision::Kind kind = HealDecision::Kind::blemish) {
    return corrections::test::placedDecision(x, y, radius, kind, outcome);
}

corrections::WorkCorrections correctionsWith(std::vector<HealDecision> decisions) {
    corrections::WorkCorrections built;
    built.decisions = std::move(decisions);
    return built;
}

// The two rows swap width and height. The centre follows, from (2000, 750) to (1500, 1000), but
// the radius stays 0.01 × 4000 = 40 because the longer side is the same.
TEST(DecisionMarkers, CentreByImageSizeRadiusByLongerSide) {
    const auto decision = decisionAt(0.5, 0.25, 0.01, HealDecision::Outcome::healed);
    struct Row {
        std::string name;
        double width, height;
        DecisionMarker::Point center;
        double radius;
    };
    const std::vector<Row> rows = {
        {"landscape", 4000, 3000, {2000, 750}, 40},
        {"portrait", 3000, 4000, {1500, 1000}, 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<DecisionMarker> expected = {{decision, row.center, row.radius}};
        EXPECT_EQ(decisionMarkersInImage({decision}, row.width, row.height), expected);
    }
}

TEST(DecisionCounts, KeptMarksCountByKind) {
    using Outcome = HealDecision::Outcome;
    using Kind = HealDecision::Kind;
    // Seven markers go in and the five expected counts add up to seven: 2 + 2 + 1 + 1 + 1. Centre
    // and radius stay at zero, as the tally goes by outcome and kind.
    std::vector<DecisionMarker> markers;
    for (const auto& [outcome, kind] : std::vector<std::pair<Outcome, Kind>>{
             {Outcome::healed, Kind::blemish},
             {Outcome::healed, Kind::freckle},
             {Outcome::healed, Kind::manual},
             {Outcome::kept, Kind::freckle},
             {Outcome::kept, Kind::mole},
             {Outcome::kept, Kind::pigment},
             {Outcome::protected_, Kind::mole},
         })
        markers.push_back({decisionAt(0.5, 0.5, 0.01, outcome, kind), {}, 0});
    EXPECT_EQ(countDecisions(markers), (DecisionCounts{2, 2, 1, 1, 1}));
    EXPECT_EQ(countDecisions({}), DecisionCounts{});
}

constexpr double mapW = 4000;
constexpr double mapH = 3000;

// Opens one photograph in a 4000 × 3000 session, where the healed decision is centred on (2000,
// 750) with a radius of 40 px.
class WorkspaceDecisionMap : public test::WorkspaceModelFixture {
protected:
    const HealDecision healed = decisionAt(0.5, 0.25, 0.01, HealDecision::Outcome::healed);
    const HealDecision kept = decisionAt(0.2, 0.6, 0.005, HealDecision::Outcome::kept, HealDecision::Kind::mole);

    void SetUp() override {
        sessionWidth = mapW;
        sessionHeight = mapH;
        make();
        addAndSettle({photoFile("a.png")}, PhotoItem::Origin::added, true);
        ASSERT_TRUE(model->session());
    }
};

TEST_F(WorkspaceDecisionMap, MarkersOnlyWhileTheMapIsOnWithSessionAndCorrections) {
    EXPECT_FALSE(model->canShowDecisionMap());
    // The switch can be turned on without corrections, so decisionMap() and canShowDecisionMap()
    // differ here: the first is the user's choice, the second says whether there is something to
    // show.
    model->toggleDecisionMap();
    EXPECT_TRUE(model->decisionMap());
    // Switched on before the corrections exist: nothing to draw yet.
    EXPECT_FALSE(model->canShowDecisionMap());
    EXPECT_TRUE(model->decisionMarkers().empty());

    model->setCorrections(correctionsWith({healed, kept}));
    // Has to hold before the markers are read, since without it the list would be empty and the
    // checks below would say nothing about placement.
    ASSERT_TRUE(model->canShowDecisionMap());
    const auto markers = model->decisionMarkers();
    ASSERT_EQ(markers.size(), 2u);
    // Markers come in the order of the decisions. The second one is centred on 0.2 × 4000 = 800
    // and 0.6 × 3000 = 1800.
    EXPECT_EQ(markers[0], (DecisionMarker{healed, {2000, 750}, 40}));
    EXPECT_EQ(markers[1].decision, kept);
    EXPECT_EQ(markers[1].center, (DecisionMarker::Point{800, 1800}));

    model->toggleDecisionMap();
    EXPECT_FALSE(model->canShowDecisionMap());
    EXPECT_TRUE(model->decisionMarkers().empty());
}

TEST_F(WorkspaceDecisionMap, ClosingTheSessionDropsItsCorrections) {
    model->setDecisionMap(true);
    model->setCorrections(correctionsWith({healed}));
    // Corrections describe one photograph, so they must go with its session; kept on, they would
    // put markers on the next picture.
    model->clearSelection();
    EXPECT_FALSE(model->session());
    EXPECT_FALSE(model->corrections());
    EXPECT_FALSE(model->canShowDecisionMap());
    EXPECT_TRUE(model->decisionMarkers().empty());
    // The map stays switched on for the next photograph.
    EXPECT_TRUE(model->decisionMap());
}

TEST_F(WorkspaceDecisionMap, FlippingAHealedMarkKeepsItAsOneUndoStep) {
    auto start = model->editor().settings();
    // Healing starts switched off and a preset is set, so that the flip has both to change: it
    // must turn healing on and clear the preset.
    start.heal.enabled = false;
    model->editor().apply(start, std::string("natural"));
    const std::size_t steps = model->editor().history().undo.size();
    // Read after the apply above, so that a build caused by the setup is not counted as the
    // flip's.
    const int buildsBefore = builds;

    model->toggleDecision(decisionMarkersInImage({healed}, mapW, mapH).front());

    const auto& heal = model->editor().settings().heal;
    EXPECT_TRUE(heal.enabled);
    // Keeping a healed mark means adding a protect spot at its place. The flip origin records that
    // it came from the map and not from the brush.
    ASSERT_EQ(heal.spots.size(), 1u);
    EXPECT_TRUE(heal.spots[0].protect);
    EXPECT_EQ(heal.spots[0].origin, settings::SpotOrigin::flip);
    EXPECT_EQ(model->editor().history().undo.size(), steps + 1);
    EXPECT_EQ(model->editor().presetID(), std::nullopt);
    // The flip changes the healing switch and the spot list together, yet leads to one build, not
    // two.
    EXPECT_EQ(builds, buildsBefore + 1);

    model->editor().undo();
    EXPECT_TRUE(model->editor().settings().heal.spots.empty());
    EXPECT_FALSE(model->editor().settings().heal.enabled);
}

TEST_F(WorkspaceDecisionMap, AFlipThatChangesNothingAddsNoUndoStep) {
    // Nothing protected lies near the decision: reversing its protection removes no spot.
    model->editor().apply(model->editor().settings(), std::string("natural"));
    // A precondition: were healing off, turning it on would itself be a change and the flip would
    // no longer be an empty one.
    ASSERT_TRUE(model->editor().settings().heal.enabled);
    const auto before = model->editor().settings();
    const std::size_t steps = model->editor().history().undo.size();

    const auto protectedMark = decisionAt(0.5, 0.5, 0.01, HealDecision::Outcome::protected_);
    model->toggleDecision(decisionMarkersInImage({protectedMark}, mapW, mapH).front());

    // Settings, undo stack and preset are all compared, because recording an empty flip as an edit
    // could leave the settings equal and still add a step or clear the preset.
    EXPECT_EQ(model->editor().settings(), before);
    EXPECT_EQ(model->editor().history().undo.size(), steps);
    EXPECT_EQ(model->editor().presetID(), std::optional<std::string>("natural"));
}

TEST_F(WorkspaceDecisionMap, WithoutASessionAClickChangesNothing) {
    model->clearSelection();
    const auto before = model->editor().settings();
    // The marker is built directly, since the model offers none without a session; this covers a
    // click that arrives after the photograph was closed.
    model->toggleDecision(decisionMarkersInImage({healed}, mapW, mapH).front());
    EXPECT_EQ(model->editor().settings(), before);
}

// The signal follows the tally, not the corrections. The first corrections raise it from empty,
// the same decisions in another order leave it alone, and closing the session returns it to empty,
// which makes two signals in all.
TEST_F(WorkspaceDecisionMap, CountsArePublishedOnlyWhenTheyChange) {
    int published = 0;
    QObject::connect(model.get(), &WorkspaceModel::decisionCountsChanged, [&] { ++published; });
    model->setCorrections(correctionsWith({healed, kept}));
    EXPECT_EQ(model->decisionCounts(), (DecisionCounts{1, 1, 0, 0}));
    EXPECT_EQ(published, 1);
    // Other corrections with the same tally wake no one.
    model->setCorrections(correctionsWith({kept, healed}));
    EXPECT_EQ(published, 1);
    model->closeSession();
    EXPECT_EQ(model->decisionCounts(), DecisionCounts{});
    EXPECT_EQ(published, 2);
}

}  // namespace
}  // namespace zr::workspace
