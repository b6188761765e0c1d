// Pictures of every settings page, in Russian and English, for a person to look at
// (ZR_SCREENSHOTS); each must hold ink.
#include <QPainter>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "SettingsRig.h"
#include "app/SettingsOpener.h"
#include "host/PluginInstallation.h"
#include "support/WidgetProbe.h"
#include "ui/design/InterfaceLanguage.h"

namespace zr::app {
namespace {

class SettingsScreenshots : public test::SettingsRig,
                            public testing::WithParamInterface<ui::design::InterfaceLanguage> {
protected:
    void SetUp() override {
        ui::design::installTranslations(GetParam());
        test::SettingsRig::SetUp();
    }
    // The translation holds for the whole process, so Russian is put back for the tests that run
    // afterwards.
    void TearDown() override { ui::design::installTranslations(ui::design::InterfaceLanguage::russian); }
};

TEST_P(SettingsScreenshots, EveryPage) {
    // The installer's own texts, shown in the interface language as the program shows them.
    statuses = host::shownPluginStatuses(
        {{host::plugins::PluginHost::photoshop, false, false, "Photoshop не найден в папке «Программы»"},
         {host::plugins::PluginHost::lightroom, true, false, "Плагин не установлен"},
         {host::plugins::PluginHost::captureOne, true, true,
          "Плагин не нужен: «Изображение → Редактировать с помощью → Zorvika Davurod AI», затем «Готово — в "
          "Capture One» вернёт фото"}});
    // A Cyrillic and a Latin name, so the presets page has rows in both scripts.
    model->savePreset("Свадьба", true);
    model->savePreset("Soft skin", false);
    SettingsWindow window(services());
    window.show();
    const QString language = GetParam() == ui::design::InterfaceLanguage::english ? "en" : "ru";
    // Indexed by tab number, so it needs one name for each tab, in the tabs' order.
    const char* names[] = {"general", "presets", "plugins", "updates"};
    for (int i = 0; i < window.tabs()->count(); ++i) {
        // The page must be current and its pending layout done before the grab, or the picture
        // would show an earlier state.
        window.tabs()->setCurrentIndex(i);
        zr::test::processPendingEvents();
        const QImage image = zr::test::grabbed(window);
        EXPECT_TRUE(zr::test::hasInk(image)) << names[i];
        // Each cut label is reported without ending the test, so one run lists them all and still
        // saves every picture.
        for (const std::string& cut : zr::test::clippedLabels(*window.page(i)))
            ADD_FAILURE() << names[i] << ": " << cut;
        // The English updates page at a device ratio of 2 becomes settings-updates-en@2x.
        zr::test::saveScreenshot(
            image, QString("settings-%1-%2@%3x").arg(names[i], language).arg(qRound(window.devicePixelRatioF())));
    }
}

TEST_P(SettingsScreenshots, TheUpdatesPageOfABuildWithoutAFeedAndTheWindowOverTheMainWindow) {
    // Declared before the opener, whose services refer to this manager, so that it outlives them.
    zr::test::UpdateRig systemUpdated({.withFramework = false, .build = "1", .builtInFeed = {}});
    const QString language = GetParam() == ui::design::InterfaceLanguage::english ? "en" : "ru";
    // A stand-in main window in the sheet grey's darker neighbour, so the frame shows.
    QWidget main;
    main.setStyleSheet(QStringLiteral("background: #1a1a1a"));
    main.setGeometry(0, 0, 780, 580);
    main.show();
    zr::test::processPendingEvents();
    SettingsOpener opener(services("1.2", "1", systemUpdated.manager.get()), [&main] { return &main; });
    opener.open();
    SettingsWindow& window = *opener.window();
    // Tab 3 is the updates page, as in the list of names above.
    window.tabs()->setCurrentIndex(3);
    zr::test::processPendingEvents();
    const QImage page = zr::test::grabbed(window);
    EXPECT_TRUE(zr::test::hasInk(page));
    zr::test::saveScreenshot(
        page, QString("settings-updates-system-%1@%2x").arg(language).arg(qRound(window.devicePixelRatioF())));

    // Both windows as the screen would place them.
    QImage both = zr::test::grabbed(main);
    {
        QPainter painter(&both);
        // The picture starts at the main window's corner, so the settings window is drawn at the
        // difference of the two positions. The block ends the painter before the picture is saved.
        painter.drawImage(QPointF(window.geometry().topLeft() - main.geometry().topLeft()), page);
    }
    zr::test::saveScreenshot(
        both, QString("settings-over-main-%1@%2x").arg(language).arg(qRound(window.devicePixelRatioF())));
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsScreenshots,
                         testing::Values(ui::design::InterfaceLanguage::russian,
                                         ui::design::InterfaceLanguage::english),
                         [](const auto& info) {
                             // The suffix becomes part of the test's name, where only letters,
                             // digits and underscores may stand.
                             return info.param == ui::design::InterfaceLanguage::english ? "English" : "Russian";
                         });

}  // namespace
}  // namespace zr::app
