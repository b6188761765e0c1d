// The what's-new card over user defaults in a temporary home.
#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "settings/AppVersion.h"
#include "support/EventLoop.h"
#include "support/SteppedMotion.h"
#include "support/TempHome.h"
#include "support/WidgetProbe.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRIconButton.h"
#include "ui/updates/WhatsNewCard.h"
#include "ui/updates/WhatsNewSection.h"
#include "ui/updates/WhatsNewState.h"
#include "support/WidgetProbe.h"

namespace zr::ui::updates {
namespace {

// Each test starts with nothing stored, in a home of its own. The members are built in declaration
// order and depend on it: the file path needs the home, the defaults need the path, and the state
// needs the defaults.
class WhatsNew : public testing::Test {
protected:
    zr::test::TempHome home;
    std::filesystem::path file = home.root() / "defaults.json";
    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(file);
    std::unique_ptr<WhatsNewState> state = std::make_unique<WhatsNewState>(*defaults);

    // The defaults and the state as the next start reads them.
    void restart() {
        // The state was built on the old defaults object, so it goes first; replacing the defaults
        // underneath it would leave it referring to a destroyed store.
        state.reset();
        defaults = std::make_unique<platform::UserDefaults>(file);
        state = std::make_unique<WhatsNewState>(*defaults);
    }
};

TEST(WhatsNewVersion, IsTheProgramsOwnVersion) {
    // One version for the card, `version`, the settings, the User-Agent and the update checks.
    EXPECT_EQ(settings::appVersion(), "1.2");
    EXPECT_EQ(std::string(WhatsNewSection::version), settings::appVersion());
}

TEST_F(WhatsNew, DrawnUntilClosedThenNotAgainAlsoAfterARestart) {
    QWidget column;
    // The parent owns the card and stands on the stack, so both are gone before the fixture's
    // state is.
    auto* card = new WhatsNewCard(*state, &column);
    column.show();
    zr::test::processPendingEvents();
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(card->title(), "Что нового в 1.2");
    EXPECT_EQ(card->itemTexts().size(), 1);
    // These counts follow the card's built-in sections, so a change to that text has to change
    // them too.
    EXPECT_EQ(card->changeTexts().size(), 4);
    ASSERT_TRUE(zr::test::clicked(card->closeButton()));
    EXPECT_TRUE(card->isHidden());
    // What is stored is the version, not a yes or no, which lets a later version show its card
    // again.
    EXPECT_EQ(defaults->string("whatsNew.shownVersion"), "1.2");

    restart();
    QWidget later;
    auto* again = new WhatsNewCard(*state, &later);
    later.show();
    // Showing a parent also shows its children unless they were explicitly hidden, so a card still
    // hidden here has hidden itself.
    EXPECT_TRUE(again->isHidden());
}

TEST_F(WhatsNew, ClosingFadesTheCardOutWhileWhatStandsBelowMovesUp) {
    using namespace std::chrono_literals;
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new WhatsNewCard(*state, &column);
    auto* below = new QWidget(&column);
    below->setFixedHeight(20);
    layout->addWidget(card);
    layout->addWidget(below);
    layout->addStretch(1);
    column.resize(500, 700);
    column.show();
    zr::test::processPendingEvents();
    const int belowWithCard = below->y();
    // Without real height above it, the comparisons with half this position below would prove
    // nothing.
    ASSERT_GT(belowWithCard, 40);

    // Set up before the click, so that the closing runs on time the test moves by hand.
    zr::test::SteppedMotion animations;
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_EQ(defaults->string("whatsNew.shownVersion"), "1.2") << "stored at once";
    EXPECT_FALSE(card->isHidden()) << "still fading";
    animations.advance(90ms);
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(card->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // After 90 ms the fade has to be past its middle but not finished; the wide range leaves room
    // for the easing curve.
    EXPECT_GT(effect->opacity(), 0.1);
    EXPECT_LT(effect->opacity(), 0.5);
    EXPECT_GT(below->y(), 0);
    EXPECT_LT(below->y(), belowWithCard / 2) << "the room goes with the fade, not at its end";
    zr::test::saveScreenshot(zr::test::grabbed(column), QStringLiteral("whats-new-card-closing"));
    animations.advance(100ms);
    EXPECT_TRUE(card->isHidden());
    // By 190 ms the effect is taken off again. A hidden widget gets no room in a layout and the
    // margins are zero, so the widget below lands at exactly 0.
    EXPECT_EQ(card->graphicsEffect(), nullptr);
    EXPECT_EQ(below->y(), 0);
}

TEST_F(WhatsNew, ClosingOneCardHidesTheOtherOnTheSameState) {
    QWidget column;
    auto* empty = new WhatsNewCard(*state, &column);
    auto* inspector = new WhatsNewCard(*state, &column);
    column.show();
    // Only one card is clicked; the other can learn of it only through the state they share.
    ASSERT_TRUE(zr::test::clicked(inspector->closeButton()));
    EXPECT_TRUE(empty->isHidden());
    EXPECT_TRUE(inspector->isHidden());
}

TEST_F(WhatsNew, AnotherStoredVersionDrawsTheCardAgain) {
    for (const char* stored : {"1.1", "", "1.2.1"}) {
        // The state already exists when the value changes, so each new card has to go by what is
        // stored now. The match is exact: 1.2.1 is higher than 1.2 and begins with it, yet the
        // card is drawn.
        defaults->setString("whatsNew.shownVersion", stored);
        QWidget column;
        auto* card = new WhatsNewCard(*state, &column);
        column.show();
        EXPECT_FALSE(card->isHidden()) << stored;
    }
}

TEST_F(WhatsNew, EmptySectionsAddNothingAndTheChangesHeadingNeedsAChange) {
    using Track = WhatsNewSection::Track;
    const struct {
        std::vector<WhatsNewSection> sections;
        bool drawn;
        bool heading;
    } cases[] = {
        {{{Track::comfort, {}, {}}, {Track::hosts, {}, {}}}, false, false},
        {{{Track::looks, {"Раздел «Цвет и лук»"}, {}}, {Track::tuning, {}, {}}}, true, false},
        {{{Track::comfort, {}, {"Одиночные родинки"}}}, true, true},
    };
    for (const auto& c : cases) {
        QWidget column;
        auto* card = new WhatsNewCard(*state, c.sections, &column);
        column.show();
        EXPECT_EQ(!card->isHidden(), c.drawn);
        // Without changes the heading is not created at all, rather than created and hidden.
        EXPECT_EQ(card->changesHeading() != nullptr, c.heading);
        if (card->changesHeading()) {
            EXPECT_EQ(card->changesHeading()->text(), "Изменилось");
        }
    }
}

TEST_F(WhatsNew, IsOneAccessibleElementNamedByItsTitle) {
    // The card is never shown here; its accessible name must not depend on that.
    WhatsNewCard card(*state);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "Что нового в 1.2");
}

}  // namespace
}  // namespace zr::ui::updates
