// Pictures of the sheet in each phase and of the banner, in Russian and English, for a person to
// look at (ZR_SCREENSHOTS); each must hold ink.
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "SheetRig.h"
#include "support/LanguageScreenshot.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/feedback/FeedbackBanner.h"
#include "ui/design/ZRPlainButton.h"
#include "support/WidgetProbe.h"

namespace zr::ui::feedback {
namespace {

class FeedbackScreenshots : public testing::TestWithParam<design::InterfaceLanguage> {
protected:
    void SetUp() override { design::installTranslations(GetParam()); }
    void TearDown() override { design::installTranslations(design::InterfaceLanguage::russian); }
    void shoot(QWidget& widget, const QString& what) {
        zr::test::shootInLanguage(widget, "feedback", what, GetParam());
    }
};

TEST_P(FeedbackScreenshots, TheBannerAndTheSheetInEachPhase) {
    {
        // A centre of its own: the one behind the open sheet does not invite.
        zr::feedback::test::CentreFixture invited;
        invited.attach();
        // Over the window's dark background, as in the main view.
        QWidget column;
        column.setAutoFillBackground(true);
        QPalette palette = column.palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(0.098f, 0.098f, 0.098f));
        column.setPalette(palette);
        column.resize(1000, FeedbackBanner::bannerHeight);
        auto* banner = new FeedbackBanner(
            *invited.centre, [] { return true; }, &column);
        for (int i = 0; i < 3; ++i) invited.centre->noteExport();
        column.show();
        banner->setGeometry(0, 0, 1000, FeedbackBanner::bannerHeight);
        ASSERT_FALSE(banner->isHidden());
        shoot(column, "banner");
    }

    test::SheetRig rig;
    ASSERT_TRUE(zr::test::clicked(rig.sheet->stars()[3]));
    QTest::keyClicks(rig.sheet->messageEditor(), "Left eye lost its catchlight");
    rig.centre().addAttachment(test::item("portrait.jpg", test::jpegBytes(160, 120), "image/jpeg", 1));
    rig.centre().addAttachment(test::item("log.pdf", "%PDF", "application/pdf", 2));
    rig.settle();
    shoot(*rig.sheet, "sheet-editing");

    for (int i = 0; i < 3; ++i) rig.fixture.script().noAnswer();
    rig.centre().send();
    shoot(*rig.sheet, "sheet-sending");
    rig.fixture.runLane();
    shoot(*rig.sheet, "sheet-failed");
    rig.fixture.script().answer(200, R"({"id":"E1","upload":"T1"})");
    for (int i = 0; i < 3; ++i) rig.fixture.script().answer(200);
    rig.centre().send();
    rig.fixture.runLane();
    shoot(*rig.sheet, "sheet-sent");
}

INSTANTIATE_TEST_SUITE_P(Languages, FeedbackScreenshots,
                         testing::Values(design::InterfaceLanguage::russian, design::InterfaceLanguage::english),
                         zr::test::languageName);

}  // namespace
}  // namespace zr::ui::feedback
