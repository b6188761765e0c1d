// Pictures of the batch screen: empty, before a run, running, paused, finished with failures and
// with side copies, in Russian and English. Each checks one probe of what it shows.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "BatchViewFixture.h"
#include "engine/ImageIOError.h"
#include "support/WidgetProbe.h"
#include "ui/batch/BatchSettingsPanel.h"
#include "ui/design/InterfaceLanguage.h"

namespace zr::ui::batch::test {
namespace {

using Phase = zr::batch::BatchController::Phase;

class BatchScreenshots : public BatchViewFixture, public testing::WithParamInterface<design::InterfaceLanguage> {
protected:
    void SetUp() override { design::installTranslations(GetParam()); }
    void TearDown() override { design::installTranslations(design::InterfaceLanguage::russian); }

    void shoot(const QString& name) {
        settle();
        const QImage image = zr::test::grabbed(*view);
        // Left of the panel, in the header bar: its grey.
        const QColor header = zr::test::colorAt(image, {view->width() - BatchSettingsPanel::panelWidth - 4.0, 4});
        EXPECT_NEAR(header.redF(), 0.112, 0.01) << name.toStdString();
        const QString language = GetParam() == design::InterfaceLanguage::english ? "en" : "ru";
        zr::test::saveScreenshot(image, QString("batch-%1-%2").arg(name, language));
        for (const std::string& cut : zr::test::clippedLabels(*view))
            ADD_FAILURE() << name.toStdString() << ": " << cut;
    }
};

TEST_P(BatchScreenshots, TheScreenInItsStates) {
    makeView(0);
    shoot("empty");

    engine.plan = 2;
    makeView(9);
    engine.outcomes["p3.png"] = []() -> engine::ExportResult {
        throw std::runtime_error("Не удалось прочитать файл: данные изображения повреждены в середине кадра");
    };
    // Files the loader cannot use, named with its reason.
    engine.outcomes["p5.png"] = []() -> engine::ExportResult { throw engine::ImageIOError::unreadable("p5.png"); };
    engine.outcomes["p6.png"] = []() -> engine::ExportResult { throw engine::ImageIOError::missing("p6.png"); };
    shoot("before-run");
    // The smallest window's batch screen, its settings scrolled to the end: the last row shows whole.
    view->resize(1080, 628);
    settle();
    QScrollBar* bar = view->panel()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    shoot("before-run-panel-end");
    view->resize(1100, 720);
    controller->start();
    clock.advance(std::chrono::seconds(20));
    runLaneItem();
    shoot("running");
    controller->pause();
    shoot("paused");
    controller->resume();
    for (int i = 0; i < 3; ++i) {
        clock.advance(std::chrono::seconds(20));
        runLaneItem();
    }
    // Unstarted photographs go back to waiting when the run is stopped; finish instead.
    runLanesToEnd();
    ASSERT_EQ(controller->phase(), Phase::finished);
    shoot("finished-failures");

    engine.inPlace = std::nullopt;
    engine.outcomes.clear();
    makeView(4);
    auto options = controller->options();
    options.destination = zr::batch::BatchDestination::replaceOriginal;
    controller->setOptions(options);
    controller->start();
    runLanesToEnd();
    shoot("side-copies");
}

INSTANTIATE_TEST_SUITE_P(Languages, BatchScreenshots,
                         testing::Values(design::InterfaceLanguage::russian, design::InterfaceLanguage::english),
                         [](const auto& info) {
                             return info.param == design::InterfaceLanguage::english ? "English" : "Russian";
                         });

}  // namespace
}  // namespace zr::ui::batch::test
