// Pictures of the window's chrome in Russian and English: the header at its three widths, the
// toast in its three tones, the drop overlay in both wordings and the synchronisation sheet; each
// also probes the chrome's own colour where nothing else is drawn.
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/DropOverlay.h"
#include "app/HeaderBar.h"
#include "app/NoticeToast.h"
#include "app/SyncSheet.h"
#include "desktop/LocalizedText.h"
#include "support/WidgetProbe.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/design/InterfaceLanguage.h"
#include "workspace/ErrorTexts.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app::test {
namespace {

using workspace::Notice;

// Runs each picture test once per interface language. The language() suffix goes into the
// screenshot names, so the Russian and the English run write different files.
class ChromePictures : public workspace::test::WorkspaceModelFixture,
                       public testing::WithParamInterface<ui::design::InterfaceLanguage> {
protected:
    void SetUp() override {
        // The language goes in before make(), so that whatever the fixture builds already finds
        // the translations of this run.
        ui::design::installTranslations(GetParam());
        make();
    }
    // The translations are not tied to the fixture object, so Russian is put back by hand;
    // otherwise tests that run after the English case would start in English.
    void TearDown() override { ui::design::installTranslations(ui::design::InterfaceLanguage::russian); }
    QString language() const { return GetParam() == ui::design::InterfaceLanguage::english ? "en" : "ru"; }
};

TEST_P(ChromePictures, HeaderAtItsThreeWidths) {
    addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png")},
                 workspace::PhotoItem::Origin::editInPlace);
    model->selectPhoto(model->photos()[0].id);
    model->setBrushActive(true);
    HeaderBar bar(*model, {});
    for (int variant = 1; variant <= 3; ++variant) {
        // Each width is the one the bar itself names as ideal for a variant; the bar gets only the
        // width and has to arrive at that variant by itself.
        const int width = variant == 3 ? bar.idealWidth(3) : bar.idealWidth(variant);
        bar.resize(width, HeaderBar::barHeight);
        const QImage image = zr::test::grabbed(bar);
        // Read after the picture is taken, because Qt may hold back the resize event of a widget
        // that has not been shown.
        EXPECT_EQ(bar.variant(), variant);
        // Beside the last button, the bar's own gradient: 0.128 at the top to 0.106 at the bottom.
        EXPECT_NEAR(zr::test::colorAt(image, {width - 3.0, 1}).redF(), 0.128, 0.01);
        // The last pixel row. The two probes accept 0.118 to 0.138 at the top and 0.096 to 0.116
        // here; the ranges do not meet, so a bar filled with one flat colour cannot pass both.
        EXPECT_NEAR(zr::test::colorAt(image, {width - 3.0, HeaderBar::barHeight - 1.0}).redF(), 0.106, 0.01);
        zr::test::saveScreenshot(image, QStringLiteral("header-%1-%2").arg(variant).arg(language()));
    }
}

TEST_P(ChromePictures, ToastInItsThreeTones) {
    // Notices as the workspace words them, in the interface language.
    const struct {
        Notice::Tone tone;
        const char* name;
        // Complete text with its arguments filled in: the success notice ends in 12 in Russian,
        // and the warning takes a file name, a folder and a cause that is localised on its own.
        QString text;
    } shots[] = {{Notice::Tone::info, "info", desktop::localizedText(workspace::WorkspaceModel::dropWaitText)},
                 {Notice::Tone::success, "success",
                  desktop::localizedText("Настройки синхронизированы: фото %lld", {12LL})},
                 {Notice::Tone::warning, "warning",
                  desktop::localizedText("Не удалось сохранить «%@» в папке «%@»: %@",
                                         {QStringLiteral("portrait.jpg"), QStringLiteral("/media/card/DCIM/100CANON"),
                                          QString::fromStdString(workspace::localizedSystemCause("нет прав на запись"))})}};
    for (const auto& shot : shots) {
        NoticeToast toast(Notice{QUuid::createUuid(), shot.text.toStdString(), shot.tone}, 420);
        const QImage image = zr::test::grabbed(toast);
        const QRectF capsule = toast.capsuleRect();
        // Eight pixels in from the right end at half height, where a rounded end is at its widest.
        // All tones share the expected value, so a capsule whose fill changed with the tone would
        // fail.
        EXPECT_NEAR(zr::test::colorAt(image, {capsule.right() - 8, capsule.center().y()}).redF(), 0.165, 0.01);
        zr::test::saveScreenshot(image, QStringLiteral("toast-%1-%2").arg(shot.name, language()));
    }
}

TEST_P(ChromePictures, DropOverlayInBothWordings) {
    for (const bool batch : {false, true}) {
        QWidget stage;
        stage.setAutoFillBackground(true);
        QPalette palette = stage.palette();
        // A known grey in place of the photographs makes the dimming computable: 128 × 0.58 is
        // about 74, and with a tolerance of 3 an overlay that dims nothing fails.
        palette.setColor(QPalette::Window, QColor(128, 128, 128));
        stage.setPalette(palette);
        stage.resize(1000, 640);
        // The stage is the parent and deletes the overlay when it goes out of scope at the end of
        // each pass.
        auto* overlay = new DropOverlay(batch, &stage);
        overlay->resize(stage.size());
        // A fixed pulse keeps the picture independent of the moment it is taken.
        overlay->setPulse(0.5);
        const QImage image = zr::test::grabbed(stage);
        // The content shows through the dimming: 128 × 0.58.
        EXPECT_NEAR(zr::test::colorAt(image, {60, 60}).red(), 128 * 0.58, 3);
        zr::test::saveScreenshot(image, QStringLiteral("drop-overlay-%1-%2").arg(batch ? "batch" : "open", language()));
    }
}

TEST_P(ChromePictures, SyncSheet) {
    auto source = settings::DavurodSettings::defaults();
    source.master = 1.2;
    source.skinTone.enabled = false;
    source.look.id.clear();
    model->editor().setSettings(source);
    // Stored before the sheet is presented, since the sheet is handed these defaults when it is
    // made.
    defaults.set("syncTools", platform::ordered_json{"heal", "dodgeBurn", "teeth"});
    QWidget window;
    window.resize(900, 800);
    window.show();
    for (const bool looks : {true, false}) {
        // The long Cyrillic file name shows how the sheet copes with a name that may not fit its
        // width.
        workspace::SyncRequest request{{}, "IMG_2041-очень-длинное-имя-исходного-портрета-из-студии.jpg", 23, 7};
        auto* sheet = SyncSheet::present(*model, request, defaults, looks, &window);
        const QImage image = zr::test::grabbed(*sheet);
        EXPECT_NEAR(zr::test::colorAt(image, {3, 3}).redF(), 0.124, 0.01);
        zr::test::saveScreenshot(image,
                                 QStringLiteral("sync-sheet-%1-%2").arg(looks ? "looks" : "no-looks", language()));
        // Dismissed before the next pass presents another sheet on the same window.
        sheet->reject();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ChromePictures,
                         testing::Values(ui::design::InterfaceLanguage::russian,
                                         ui::design::InterfaceLanguage::english),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // suffixes, and each must be unique within the suite.
                             return info.param == ui::design::InterfaceLanguage::english ? "English" : "Russian";
                         });

}  // namespace
}  // namespace zr::app::test
