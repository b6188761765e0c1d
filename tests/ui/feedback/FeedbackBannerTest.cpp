// The invitation banner over the real centre on fakes and a stepped clock.
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

#include "feedback/CentreFixture.h"
#include "support/BannerSlide.h"
#include "support/EventLoop.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRIconButton.h"
#include "ui/feedback/FeedbackBanner.h"
#include "support/WidgetProbe.h"

namespace zr::ui::feedback {
namespace {

using namespace std::chrono_literals;
using zr::feedback::test::CentreFixture;

// Twenty minutes of editing with input every 15 s.
void workTwentyMinutes(CentreFixture& fixture) {
    // Input comes at 0, 15, 30 s and so on. With 81 rounds the last input falls at 80 * 15 = 1200
    // s, exactly twenty minutes after the first, and the clock stops at 1215 s.
    for (int i = 0; i < 81; ++i) {
        fixture.input.input();
        fixture.clock.advance(15s);
    }
}

// The stored value is in seconds since the epoch, as is the fixture's clock, so the difference
// over 86400 is in days. A snooze must have been stored already, since the value is dereferenced
// unchecked.
double snoozedDays(CentreFixture& fixture) {
    const double until = fixture.defaults->value("feedback.snoozedUntil")->get<double>();
    const double now = std::chrono::duration<double>(fixture.now.time_since_epoch()).count();
    return (until - now) / 86400;
}

TEST(FeedbackBanner, TwentyMinutesOfInputInviteButNotWhileInactiveOrUnderADialog) {
    struct Case {
        const char* name;
        bool active;
        bool modal;
        bool invited;
    };
    // Each of the last two cases changes one condition of the first, so a missing invitation has a
    // single cause.
    for (const Case& c : {Case{"active", true, false, true}, Case{"inactive", false, false, false},
                          Case{"dialog", true, true, false}}) {
        SCOPED_TRACE(c.name);
        CentreFixture fixture;
        // The two functions refer to the loop's case, which outlives the fixture built inside the
        // same pass.
        fixture.centre->attach(fixture.workspace,
                               {&fixture.input, &fixture.dialogs, [&] { return c.active; }, [&] { return c.modal; }});
        QWidget column;
        auto* banner = new FeedbackBanner(
            *fixture.centre, [] { return true; }, &column);
        column.show();
        workTwentyMinutes(fixture);
        EXPECT_EQ(fixture.centre->showBanner(), c.invited);
        EXPECT_EQ(!banner->isHidden(), c.invited);
    }
}

TEST(FeedbackBanner, ShownOnlyInTheEditorAndEachAnswerHidesIt) {
    CentreFixture fixture;
    fixture.attach();
    // The banner reads this through its function, so changing the variable alone does nothing
    // visible. refresh() makes it look again.
    bool editor = false;
    QWidget column;
    column.resize(900, 42);
    auto* banner = new FeedbackBanner(
        *fixture.centre, [&] { return editor; }, &column);
    column.show();
    workTwentyMinutes(fixture);
    ASSERT_TRUE(fixture.centre->showBanner());
    // The centre's wish to invite and the editor being open are separate conditions. Here the
    // first holds and the second does not.
    EXPECT_TRUE(banner->isHidden());
    editor = true;
    banner->refresh();
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->height(), FeedbackBanner::bannerHeight);
    EXPECT_EQ(banner->accessibleName(), "Помогите нам улучшить продукт");

    // A count is planted so that the zero below proves that "later" resets it. It would be zero
    // without any reset otherwise.
    fixture.defaults->set("feedback.exports", platform::ordered_json(5));
    ASSERT_TRUE(zr::test::clicked(banner->laterButton()));
    EXPECT_TRUE(banner->isHidden());
    // The tolerance of 1e-6 days is just under a tenth of a second.
    EXPECT_NEAR(snoozedDays(fixture), 2, 1e-6);
    EXPECT_EQ(fixture.defaults->value("feedback.exports")->get<long long>(), 0);

    // Three exports bring the banner back although the two days have not passed. The longer snooze
    // after closing does not yield to them, as the five exports further down show.
    fixture.centre->noteExport();
    fixture.centre->noteExport();
    fixture.centre->noteExport();
    ASSERT_TRUE(fixture.centre->showBanner());
    EXPECT_FALSE(banner->isHidden());
    ASSERT_TRUE(zr::test::clicked(banner->closeButton()));
    EXPECT_TRUE(banner->isHidden());
    EXPECT_NEAR(snoozedDays(fixture), 14, 1e-6);
    // Saved photos do not bring it back during the fourteen days.
    for (int i = 0; i < 5; ++i) fixture.centre->noteExport();
    EXPECT_FALSE(fixture.centre->showBanner());
}

// With animations on, the strip slides open while it fades in.
TEST(FeedbackBanner, SlidesInWhileFadingIn) {
    CentreFixture fixture;
    fixture.attach();
    bool editor = false;
    auto* banner = new FeedbackBanner(*fixture.centre, [&] { return editor; });
    // The invitation falls due while the editor is closed, so the banner is still hidden. The
    // function passed below is then the one thing that opens it.
    workTwentyMinutes(fixture);
    ASSERT_TRUE(fixture.centre->showBanner());
    zr::test::expectSlidesIn(banner, FeedbackBanner::bannerHeight, [&] {
        editor = true;
        banner->refresh();
    });
}

TEST(FeedbackBanner, GivingFeedbackOpensAnEmptyFormAfterASendAndTheSameFormOtherwise) {
    CentreFixture fixture;
    fixture.attach();
    QWidget column;
    auto* banner = new FeedbackBanner(
        *fixture.centre, [] { return true; }, &column);
    column.show();

    // A draft from before the banner was pressed. Opening from the banner must keep it, as nothing
    // has been sent yet.
    fixture.centre->setMessage("Eyes look odd");
    // The banner is clicked only once it is due and shown.
    workTwentyMinutes(fixture);
    ASSERT_TRUE(fixture.centre->showBanner());
    ASSERT_TRUE(zr::test::clicked(banner->giveButton()));
    EXPECT_TRUE(fixture.centre->isPresented());
    EXPECT_FALSE(fixture.centre->showBanner());
    EXPECT_EQ(fixture.centre->message(), "Eyes look odd");

    fixture.centre->setPresented(false);
    // One send takes two answers here: the first carries the identifiers, the second a bare
    // success. They are queued beforehand because runLane() works through the whole send.
    fixture.script().answer(200, R"({"id":"E1","upload":"T1"})");
    fixture.script().answer(200);
    fixture.centre->send();
    fixture.runLane();
    ASSERT_EQ(fixture.centre->phase().kind, zr::feedback::FeedbackPhase::Kind::sent);
    // After a send the banner stays away, so there is no button to click; the form opened the
    // way the banner opens it starts empty.
    workTwentyMinutes(fixture);
    EXPECT_TRUE(banner->isHidden());
    fixture.centre->open(false);
    EXPECT_TRUE(fixture.centre->isPresented());
    // Opening after a finished send starts afresh: the message is cleared and the phase goes from
    // sent back to editing.
    EXPECT_EQ(fixture.centre->message(), "");
    EXPECT_EQ(fixture.centre->phase().kind, zr::feedback::FeedbackPhase::Kind::editing);
}

TEST(FeedbackBanner, ANarrowWindowKeepsTheMessageOnOneLineElided) {
    CentreFixture fixture;
    fixture.attach();
    QWidget column;
    auto* banner = new FeedbackBanner(
        *fixture.centre, [] { return true; }, &column);
    // Three exports make the invitation due at once, without twenty minutes of input.
    fixture.centre->noteExport();
    fixture.centre->noteExport();
    fixture.centre->noteExport();
    column.show();
    // The column has no layout, so the banner is given its width by hand: 1000 fits the whole
    // message, 420 does not.
    banner->setGeometry(0, 0, 1000, FeedbackBanner::bannerHeight);
    zr::test::processPendingEvents();
    EXPECT_EQ(banner->shownMessage(), FeedbackBanner::message());
    banner->setGeometry(0, 0, 420, FeedbackBanner::bannerHeight);
    zr::test::processPendingEvents();
    // U+2026 is the ellipsis character. The text must also be shorter than the original, and the
    // unchanged height shows that it did not wrap.
    EXPECT_TRUE(banner->shownMessage().endsWith(QChar(0x2026)));
    EXPECT_LT(banner->shownMessage().size(), FeedbackBanner::message().size());
    EXPECT_EQ(banner->height(), FeedbackBanner::bannerHeight);
}

}  // namespace
}  // namespace zr::ui::feedback
