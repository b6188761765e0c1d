// Pictures of every settings page, in Russian and English, for a person to look at
// (ZR_SCREENSHOTS); each must hold ink.
#include <QTabWidget>

#include <gtest/gtest.h>

#include "SettingsRig.h"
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
    void TearDown() override { ui::design::installTranslations(ui::design::InterfaceLanguage::russian); }
};

TEST_P(SettingsScreenshots, EveryPage) {
    statuses = {{host::plugins::PluginHost::photoshop, false, false, "Adobe Photoshop не найден"},
                {host::plugins::PluginHost::lightroom, true, false, "Плагин не установлен"},
                {host::plugins::PluginHost::captureOne, false, false, "Capture One не найден"}};
    model->savePreset("Свадьба", true);
    model->savePreset("Soft skin", false);
    SettingsWindow window(services());
    window.show();
    const QString language = GetParam() == ui::design::InterfaceLanguage::english ? "en" : "ru";
    const char* names[] = {"general", "presets", "plugins", "updates"};
    for (int i = 0; i < window.tabs()->count(); ++i) {
        window.tabs()->setCurrentIndex(i);
        zr::test::processPendingEvents();
        const QImage image = zr::test::grabbed(window);
        EXPECT_TRUE(zr::test::hasInk(image)) << names[i];
        zr::test::saveScreenshot(
            image, QString("settings-%1-%2@%3x").arg(names[i], language).arg(qRound(window.devicePixelRatioF())));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsScreenshots,
                         testing::Values(ui::design::InterfaceLanguage::russian,
                                         ui::design::InterfaceLanguage::english),
                         [](const auto& info) {
                             return info.param == ui::design::InterfaceLanguage::english ? "English" : "Russian";
                         });

}  // namespace
}  // namespace zr::app
