// The canvas's overlays over a real photograph, in Russian and English: the brush circle in its
// three modes with the marks' outlines, the decision map with its legend and a tag, and the map
// beside the split line. With ZR_SCREENSHOTS set the frames are written for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <memory>

#include "CanvasInputFixture.h"
#include "platform/color/ColorSpace.h"
#include "support/TempHome.h"
#include "support/WidgetProbe.h"
#include "ui/design/InterfaceLanguage.h"

namespace zr::ui::canvas::test {
namespace {

using Kind = corrections::HealDecision::Kind;
using Outcome = corrections::HealDecision::Outcome;
using design::InterfaceLanguage;

// Loads the portrait fixture, reports its size in image pixels through the reference and returns
// it in the working colour space.
imaging::Image portraitImage(engine::LoadedImage::Size& size) {
    // The conversion to RGBA8888 gives the bytes the layout declared below. The QImage sits in a
    // shared pointer that is passed to fromMemory along with its raw bits, so the pixels can
    // outlive this function.
    auto held = std::make_shared<QImage>(
        QImage(QString::fromStdString(zr::test::fixturePath("portraits/grace_hopper.jpg").string()))
            .convertToFormat(QImage::Format_RGBA8888));
    size = {double(held->width()), double(held->height())};
    const imaging::Image image =
        imaging::Image::fromMemory(held->constBits(), held->width(), held->height(), std::size_t(held->bytesPerLine()),
                                   {imaging::SampleType::U8, imaging::ChannelLayout::RGBA}, held);
    return image.colorMatched(color::ColorSpace::sRGB()->toWorkingSpace());
}

// Each test runs once per language; the parameter picks the translations, the expected texts and
// the file name's language part.
class CanvasOverlayShots : public CanvasInputFixture, public testing::WithParamInterface<InterfaceLanguage> {
protected:
    // The translations go in before a test builds its view. TearDown puts Russian back whatever
    // the parameter was, so an English run does not leak into the tests after it.
    void SetUp() override { ASSERT_TRUE(design::installTranslations(GetParam())); }
    void TearDown() override { design::installTranslations(InterfaceLanguage::russian); }
    bool english() const { return GetParam() == InterfaceLanguage::english; }

    // Brings the view to rest, then grabs and saves it. A round repaints, runs the queued tile
    // work, delivers its results through the event loop and moves the clock past the zoom's rest,
    // after which further tiles may be asked for. The cap of 100 rounds keeps a view that never
    // settles from hanging the test.
    QImage shoot(const QString& name) {
        for (int round = 0; round < 100; ++round) {
            view->repaint();
            // Checked after the repaint, because the pass itself can queue new work.
            if (lane.waitingCount() == 0 && !view->rendering()) break;
            lane.runAll();
            zr::test::processPendingEvents();
            clock.advance(CanvasRasterView::zoomRestDelay);
        }
        const QImage image = zr::test::grabbed(*view);
        // Name, language and pixel ratio all go into the file name, so runs in another language or
        // density do not overwrite each other's frames.
        const QString suffix = view->devicePixelRatioF() > 1 ? QStringLiteral("@2x") : QStringLiteral("@1x");
        zr::test::saveScreenshot(image, QStringLiteral("canvas-") + name + (english() ? "-en" : "-ru") + suffix);
        return image;
    }

    // The photograph (517 × 606) with marks and decisions on the face.
    void makePortrait() {
        // The size is filled in before make builds the view. Both sides of the split get the same
        // photograph, so a split frame differs only by its overlays.
        const imaging::Image photo = portraitImage(source.size);
        source.retouched = photo;
        source.original = photo;
        make(900, 640);
    }
};

TEST_P(CanvasOverlayShots, TheBrushInItsThreeModesOverItsMarks) {
    makePortrait();
    marks = {{230, 400, 14, false}, {280, 390, 10, false}, {300, 330, 12, true}, {210, 330, 9, true}};
    view->setBrushDiameter(60);
    view->setBrushActive(true);
    const QPointF at(450, 300);
    for (const auto& [mode, name] :
         {std::pair{settings::BrushMode::remove, "remove"}, std::pair{settings::BrushMode::protect, "protect"},
          std::pair{settings::BrushMode::erase, "erase"}}) {
        view->setBrushMode(mode);
        hover(at);
        shoot(QStringLiteral("brush-") + name);
        const auto& cursor = view->brushOverlay().cursor();
        ASSERT_TRUE(cursor.has_value());
        // Comparing two booleans covers both runs: in English the label must begin with one of
        // these words, in Russian it must not.
        EXPECT_EQ(cursor->text.startsWith(QStringLiteral("Remove")) || cursor->text.startsWith("Protect") ||
                      cursor->text.startsWith("Eraser"),
                  english())
            << cursor->text.toStdString();
    }
    // Near the top the label goes below the circle.
    hover({450, 12});
    shoot(QStringLiteral("brush-top"));
}

TEST_P(CanvasOverlayShots, TheDecisionMapWithItsLegendAndATag) {
    source.mapOn = true;
    source.markers = {
        marker(Kind::blemish, Outcome::healed, 230, 400, 6),    marker(Kind::redness, Outcome::healed, 290, 380, 9),
        marker(Kind::manual, Outcome::healed, 250, 300, 7),     marker(Kind::mole, Outcome::kept, 300, 330, 4),
        marker(Kind::freckle, Outcome::kept, 215, 360, 2),      marker(Kind::freckle, Outcome::kept, 225, 350, 2),
        marker(Kind::pigment, Outcome::protected_, 200, 320, 8)};
    makePortrait();
    const DecisionMapOverlay& map = view->decisionOverlay();
    // The marker at index 3 is taken below as the mole, the fourth in the source list, so the
    // counts have to agree first.
    ASSERT_EQ(map.placed().size(), source.markers.size());
    const QPointF mole = map.placed()[3].center;
    hover(mole);
    ASSERT_TRUE(view->hoveredDecision().has_value());
    shoot(QStringLiteral("map"));
    // The two healed marks, blemish and redness, make "Removed 2"; the healed manual one is
    // counted apart, as "My edits 1".
    EXPECT_EQ(map.legend().texts().first(), english() ? QStringLiteral("Removed 2") : QStringLiteral("Убрано 2"));
    EXPECT_TRUE(map.legend().texts().contains(english() ? QStringLiteral("My edits 1") : QStringLiteral("Мои правки 1")));
    EXPECT_EQ(map.tag().sentence().startsWith(QStringLiteral("Mole")), english());

    // The split: only the retouched side keeps its markers; the strip of the line shows.
    view->setSplitEnabled(true);
    // Half of a 900 point wide view puts the line at x = 450, the number the checks below use.
    view->setSplitFraction(0.5);
    hover(mole);
    shoot(QStringLiteral("map-split"));
    // A marker may be centred left of the line as long as its circle, with 2 points to spare,
    // reaches it: with a placed radius of 10, a centre at x = 438 still passes.
    for (const DecisionMapOverlay::Placed& placed : map.placed()) EXPECT_GE(placed.center.x(), 450 - placed.radius - 2);
    // The pointer is still over the mole, which lies right of the line, so the marker's hand
    // cursor shows; on the line itself the resize cursor takes over.
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    hover({450, 300});
    EXPECT_EQ(view->cursor().shape(), Qt::SizeHorCursor);

    // The brush hides the legend's hint.
    view->setSplitEnabled(false);
    view->setBrushActive(true);
    hover({450, 300});
    shoot(QStringLiteral("map-brush"));
    EXPECT_FALSE(map.legend().interactive());
}

INSTANTIATE_TEST_SUITE_P(Languages, CanvasOverlayShots,
                         testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english),
                         [](const testing::TestParamInfo<InterfaceLanguage>& info) {
                             // GoogleTest appends this to the test's name, so it has to be unique
                             // per parameter and free of spaces and punctuation.
                             return info.param == InterfaceLanguage::english ? std::string("English")
                                                                             : std::string("Russian");
                         });

}  // namespace
}  // namespace zr::ui::canvas::test
