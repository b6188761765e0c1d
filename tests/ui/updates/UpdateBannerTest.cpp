// The update banner over the real update manager on a fake framework: every phase as one table
// of icon, title, bar and buttons, and what each button calls.
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "support/BannerSlide.h"
#include "support/EventLoop.h"
#include "support/WidgetProbe.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRProgressBar.h"
#include "ui/updates/UpdateBanner.h"
#include "ui/design/ZRSpinner.h"
#include "updates/UpdateRig.h"

namespace zr::ui::updates {
namespace {

using namespace std::chrono_literals;
using zr::test::UpdateRig;
using zr::updates::UpdateError;

UpdateError failure(int code) { return UpdateError(UpdateError::Domain::updater, code, QStringLiteral("x")); }

// The functions from here to failed() each take a fresh rig to one phase. The counters passed
// along record which callback a button later sets off.
void checking(UpdateRig& rig) { rig.driver().showUserInitiatedUpdateCheck(rig.counter(rig.cancels)); }
void available(UpdateRig& rig) { rig.offer(); }
// The framework downloads by itself: no progress, no cancel.
void backgroundDownload(UpdateRig& rig, std::uint64_t length) {
    // The framework accepts no check of its own here; the download is then reported through the
    // delegate, as one it started itself. A length of 0 stands for an unknown size and gives a bar
    // without a value.
    rig.framework->canCheck = false;
    rig.manager->checkForUpdates();
    rig.delegate().willDownloadUpdate(zr::test::releaseItem("200", length), QUrl());
}
// One of four million bytes has arrived, which gives the 0.25 and the "1,0 МБ из 4,0 МБ" of the
// table. The last report, a second later, adds no bytes and so leaves the share as it is.
void liveDownload(UpdateRig& rig) {
    rig.offer();
    rig.manager->install();
    rig.driver().showDownloadInitiated(rig.counter(rig.cancels));
    rig.driver().showDownloadExpectedLength(4'000'000);
    rig.driver().showDownloadReceivedData(1'000'000);
    rig.clock.advance(1s);
    rig.driver().showDownloadReceivedData(0);
}
void preparing(UpdateRig& rig) { rig.driver().showExtractionStarted(); }
void preparingWithFraction(UpdateRig& rig) {
    rig.driver().showExtractionStarted();
    rig.driver().showExtractionProgress(0.25);
}
// The offer comes first because it brings the version that the title of the ready phase names.
void ready(UpdateRig& rig) {
    rig.offer();
    rig.driver().showReadyToInstallAndRelaunch(rig.reply());
}
void installing(UpdateRig& rig) { rig.driver().showInstallingUpdate(false, rig.counter(rig.retries)); }
// Installing turns into the stalled phase by the passing of time alone: 16 seconds without an end
// are enough for the banner to offer a retry.
void stalled(UpdateRig& rig) {
    installing(rig);
    rig.clock.advance(16s);
}
void upToDate(UpdateRig& rig) {
    rig.driver().showUpdateNotFound(failure(UpdateError::noUpdateFound), rig.counter(rig.acknowledgements));
}
void failed(UpdateRig& rig) {
    rig.driver().showUpdaterError(failure(UpdateError::serverAnswerFailed), rig.counter(rig.acknowledgements));
}

// A moving bar is shown but has no value, for work of unknown length; none means that the bar is
// hidden.
enum class Bar { none, moving, value };

struct Row {
    const char* name;
    std::function<void(UpdateRig&)> bring;
    QString title;  // empty: the phase's own message
    QString symbol;
    Bar bar;
    // Compared only when the bar is Bar::value; the zeros in the other rows are fillers.
    double value;
    bool spinner;
    QStringList buttons;
};

// Serves two tests: the first compares all the columns, while the screenshots use only the name
// and the way to the phase.
std::vector<Row> rows() {
    return {
        {"checking", checking, "Проверяем обновления…", "arrow.down.circle.fill", Bar::none, 0, true, {}},
        {"available",
         available,
         "Доступна новая версия Zorvika Davurod AI 2.0",
         "arrow.down.circle.fill",
         Bar::none,
         0,
         false,
         {"Позже", "Обновить"}},
        {"background download, no length",
         [](UpdateRig& rig) { backgroundDownload(rig, 0); },
         "Загружаем версию 2.0…",
         "arrow.down.circle.fill",
         Bar::moving,
         0,
         false,
         {}},
        {"background download of known length",
         [](UpdateRig& rig) { backgroundDownload(rig, 6'000'000); },
         // Qt's own word for bytes.
         QString("Загружаем версию 2.0 — %1 из 6,0 МБ")
             .arg(QLocale(QLocale::Russian).formattedDataSize(0, 1, QLocale::DataSizeSIFormat)),
         "arrow.down.circle.fill",
         Bar::value,
         0,
         false,
         {}},
        {"live download",
         liveDownload,
         "Загружаем версию 2.0 — 1,0 МБ из 4,0 МБ",
         "arrow.down.circle.fill",
         Bar::value,
         0.25,
         false,
         {"Отменить"}},
        {"preparing", preparing, "Готовим установку…", "arrow.down.circle.fill", Bar::none, 0, false, {}},
        {"preparing with a fraction",
         preparingWithFraction,
         "Готовим установку…",
         "arrow.down.circle.fill",
         Bar::value,
         0.25,
         false,
         {}},
        {"ready",
         ready,
         "Версия 2.0 готова — перезапустите программу",
         "arrow.down.circle.fill",
         Bar::none,
         0,
         false,
         {"Позже", "Перезапустить"}},
        {"installing", installing, "Устанавливаем обновление…", "arrow.down.circle.fill", Bar::none, 0, true, {}},
        {"installing, stalled",
         stalled,
         "Завершите работу программы, чтобы установить обновление",
         "arrow.down.circle.fill",
         Bar::none,
         0,
         false,
         {"Повторить"}},
        {"up to date", upToDate, {}, "checkmark.seal.fill", Bar::none, 0, false, {"Закрыть"}},
        {"failed", failed, {}, "exclamationmark.triangle.fill", Bar::none, 0, false, {"Закрыть", "Повторить"}},
    };
}

class UpdateBannerTest : public testing::Test {
protected:
    // Sizes in the titles follow the default locale: the Russian one writes "1,0 МБ" with a comma.
    // The setting holds for the whole process, so TearDown puts the C locale back for the tests
    // that follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(UpdateBannerTest, EachPhaseShowsItsIconTitleBarAndButtons) {
    for (const auto& row : rows()) {
        SCOPED_TRACE(row.name);
        // A new rig for each row keeps the phases apart. The column is declared after it and so
        // destroyed first, taking the banner along while the manager still exists.
        UpdateRig rig;
        QWidget column;
        column.resize(900, 60);
        auto* banner = new UpdateBanner(*rig.manager, &column);
        column.show();
        EXPECT_TRUE(banner->isHidden());
        row.bring(rig);
        zr::test::processPendingEvents();
        // Stops at a banner that never appeared, since the checks below would then only repeat the
        // same failure.
        ASSERT_FALSE(banner->isHidden());
        EXPECT_EQ(banner->height(), UpdateBanner::bannerHeight);
        QString title = row.title;
        // An empty title in the table means that the phase carries its own message. It is read
        // from the phase, so the wording is not repeated here.
        if (title.isEmpty()) {
            if (const auto* done = std::get_if<zr::updates::phase::UpToDate>(&rig.phase())) title = done->message;
            if (const auto* fault = std::get_if<zr::updates::phase::Failed>(&rig.phase())) title = fault->message;
        }
        EXPECT_EQ(banner->title(), title);
        EXPECT_EQ(banner->iconSymbol(), row.symbol);
        EXPECT_EQ(!banner->progressBar()->isHidden(), row.bar != Bar::none);
        if (row.bar == Bar::moving) {
            // Having no value is different from a value of 0: the background download of known
            // length starts at 0 and must show an actual zero.
            EXPECT_EQ(banner->progressBar()->value(), std::nullopt);
        }
        if (row.bar == Bar::value) {
            // A missing value becomes -1, which is far from every expected share, so it fails as a
            // comparison instead of throwing.
            EXPECT_NEAR(banner->progressBar()->value().value_or(-1), row.value, 1e-9);
        }
        EXPECT_EQ(!banner->spinner()->isHidden(), row.spinner);
        QStringList buttons;
        for (auto* button : banner->buttons()) buttons << button->text();
        EXPECT_EQ(buttons, row.buttons);
    }
}

// With animations on, the banner slides open while it fades in.
TEST_F(UpdateBannerTest, SlidesInWhileFadingIn) {
    UpdateRig rig;
    // The check is used as the trigger because a single call brings the hidden banner up.
    zr::test::expectSlidesIn(new UpdateBanner(*rig.manager), UpdateBanner::bannerHeight, [&] { checking(rig); });
}

TEST_F(UpdateBannerTest, ButtonsCallTheirOperation) {
    {
        SCOPED_TRACE("a failure's retry starts a new check");
        UpdateRig rig;
        UpdateBanner banner(*rig.manager);
        failed(rig);
        // The count is kept before the click, so only the check started by the button is measured.
        const int checks = rig.framework->userChecks;
        // The last button of the failed phase is "Повторить", after "Закрыть". The stalled phase
        // has a button of the same name that must do something else, as the next block shows.
        ASSERT_TRUE(zr::test::clicked(banner.buttons().last()));
        EXPECT_EQ(rig.framework->userChecks, checks + 1);
        EXPECT_EQ(rig.retries, 0);
    }
    {
        SCOPED_TRACE("a stalled installation's retry installs again");
        UpdateRig rig;
        UpdateBanner banner(*rig.manager);
        stalled(rig);
        const int checks = rig.framework->userChecks;
        ASSERT_TRUE(zr::test::clicked(banner.buttons().last()));
        // Here the retry goes to the callback handed over with the installation, and the number of
        // checks stays as it was.
        EXPECT_EQ(rig.retries, 1);
        EXPECT_EQ(rig.framework->userChecks, checks);
    }
    {
        SCOPED_TRACE("cancel during a live download");
        UpdateRig rig;
        UpdateBanner banner(*rig.manager);
        liveDownload(rig);
        ASSERT_TRUE(zr::test::clicked(banner.buttons().first()));
        // The button reaches the cancel callback given when the download started, and the banner
        // closes without any further word from the framework.
        EXPECT_EQ(rig.cancels, 1);
        EXPECT_TRUE(banner.isHidden());
    }
    {
        SCOPED_TRACE("later puts the offer off and closes the banner");
        UpdateRig rig;
        QWidget column;
        auto* banner = new UpdateBanner(*rig.manager, &column);
        column.show();
        available(rig);
        ASSERT_TRUE(zr::test::clicked(banner->buttons().first()));
        EXPECT_TRUE(banner->isHidden());
        // The whole list is compared, so the offer must be answered exactly once, and by
        // dismissing it.
        EXPECT_EQ(rig.answers, (std::vector<zr::updates::UpdateChoice>{zr::updates::UpdateChoice::dismiss}));
    }
    {
        SCOPED_TRACE("close acknowledges a message");
        UpdateRig rig;
        UpdateBanner banner(*rig.manager);
        upToDate(rig);
        ASSERT_TRUE(zr::test::clicked(banner.buttons().first()));
        EXPECT_EQ(rig.acknowledgements, 1);
        // Closing also takes the manager back to idle, so the message does not remain as its
        // current phase.
        EXPECT_TRUE(std::holds_alternative<zr::updates::phase::Idle>(rig.phase()));
    }
}

// Runs once for each interface language. It does not derive from the fixture above, so it sets and
// restores the locale itself.
class UpdateBannerScreenshots : public testing::TestWithParam<design::InterfaceLanguage> {};

TEST_P(UpdateBannerScreenshots, EveryPhase) {
    // The language and the locale are set before any banner is made, so that its texts and sizes
    // are built in the language under test.
    design::installTranslations(GetParam());
    const bool english = GetParam() == design::InterfaceLanguage::english;
    QLocale::setDefault(english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                : QLocale(QLocale::Russian, QLocale::Russia));
    for (const auto& row : rows()) {
        UpdateRig rig;
        QWidget column;
        column.setAutoFillBackground(true);
        QPalette palette = column.palette();
        // A plain dark ground behind the banner: 0.098 of 255 is about 25 for each channel.
        palette.setColor(QPalette::Window, QColor::fromRgbF(0.098f, 0.098f, 0.098f));
        column.setPalette(palette);
        column.resize(900, UpdateBanner::bannerHeight);
        auto* banner = new UpdateBanner(*rig.manager, &column);
        column.show();
        row.bring(rig);
        // The column has no layout, so the banner is stretched over it by hand before the picture
        // is taken.
        banner->setGeometry(0, 0, 900, UpdateBanner::bannerHeight);
        zr::test::processPendingEvents();
        const QImage image = zr::test::grabbed(column);
        // Only the presence of something drawn is checked; the picture itself is saved for people
        // to look at.
        EXPECT_TRUE(zr::test::hasInk(image)) << row.name;
        // Makes the row's name fit for a file: "background download, no length" becomes
        // "background-download-no-length". The comma goes first, or its space would leave a stray
        // comma before the dash.
        QString name = QString::fromUtf8(row.name).replace(QStringLiteral(", "), QStringLiteral("-")).replace(' ', '-');
        zr::test::saveScreenshot(image, QString("update-banner-%1-%2@%3x")
                                            .arg(name, english ? "en" : "ru")
                                            .arg(qRound(column.devicePixelRatioF())));
    }
    // Both settings reach beyond this test, so Russian texts and the C locale are put back for
    // whatever runs next.
    design::installTranslations(design::InterfaceLanguage::russian);
    QLocale::setDefault(QLocale::c());
}

INSTANTIATE_TEST_SUITE_P(Languages, UpdateBannerScreenshots,
                         testing::Values(design::InterfaceLanguage::russian, design::InterfaceLanguage::english),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so plain words are used.
                             return info.param == design::InterfaceLanguage::english ? "English" : "Russian";
                         });

}  // namespace
}  // namespace zr::ui::updates
