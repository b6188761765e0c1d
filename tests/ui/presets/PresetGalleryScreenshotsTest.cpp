// Pictures of the gallery in both modes, with and without the user's presets and with no match,
// in Russian and in English; each also checks the panel's own grey where nothing else is drawn.
#include <QLineEdit>

#include <gtest/gtest.h>

#include "GalleryFixture.h"
#include "support/WidgetProbe.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/presets/PresetSearchField.h"

namespace zr::ui::presets::test {
namespace {

// One picture to take: name goes into the file name, and userPresets is how many presets of the
// user's must exist at that moment.
struct Shot {
    const char* name;
    PresetGalleryMode mode;
    int userPresets;
    const char* query;
};

class PresetGalleryScreenshots : public GalleryFixture, public testing::WithParamInterface<design::InterfaceLanguage> {
protected:
    void SetUp() override {
        GalleryFixture::SetUp();
        // Installed before the test opens a gallery, so its widgets are built with the language
        // under test.
        design::installTranslations(GetParam());
    }
    void TearDown() override {
        GalleryFixture::TearDown();
        // The default locale is shared by the whole process, so it is put back along with the
        // Russian texts, or later tests would run with what the last language left behind.
        design::installTranslations(design::InterfaceLanguage::russian);
        QLocale::setDefault(QLocale::c());
    }
};

TEST_P(PresetGalleryScreenshots, GalleryInItsStates) {
    const Shot shots[] = {
        {"apply-own", PresetGalleryMode::apply, 4, ""},
        {"apply-none", PresetGalleryMode::apply, 0, ""},
        {"apply-no-match", PresetGalleryMode::apply, 4, "zzz"},
        {"new-photos-own", PresetGalleryMode::newPhotos, 4, ""},
        {"new-photos-none", PresetGalleryMode::newPhotos, 0, ""},
    };
    selectPhoto();
    const QString language = GetParam() == design::InterfaceLanguage::english ? "en" : "ru";
    // Carries over from shot to shot, so the order of the table matters: the first shot creates
    // four presets, the second removes them and starts again from 0, the third creates four anew,
    // the fourth reuses them and the fifth removes them.
    int made = 0;
    for (const auto& shot : shots) {
        for (; made < shot.userPresets; ++made) {
            // Four names, so a shot can't ask for more than four presets. Indexes 1 and 3 have
            // volume enabled, index 2 has master at 1.25, and index 3 alone gets the extra text.
            const char* names[] = {"Портрет у окна", "#2 студия", "Свадьба — мягко", "élégance"};
            auto s = settings::DavurodSettings::defaults();
            s.volume.enabled = made % 2 == 1;
            s.master = made == 2 ? 1.25 : 1;
            presets.create(s, names[made],
                           made == 3 ? std::optional<std::string>("для вечерних съёмок") : std::nullopt);
        }
        if (shot.userPresets == 0) {
            for (const auto& preset : model->userPresets()) presets.remove(preset);
            made = 0;
        }
        // The presets were changed in the store directly, so the model has to reload before its
        // list is read: applying takes the entry at index 1.
        model->reloadUserPresets();
        if (shot.mode == PresetGalleryMode::apply && shot.userPresets > 0)
            model->applyPreset(model->userPresets()[1].id);
        open(shot.mode);
        gallery->searchField()->setText(shot.query);
        const QImage image = zr::test::grabbed(*gallery);
        // Right of the header's title, the panel's own grey.
        const QColor panel = zr::test::colorAt(image, {PresetGallery::panelWidth - 4.0, 4});
        EXPECT_NEAR(panel.redF(), 0.124, 0.01) << shot.name;
        zr::test::saveScreenshot(image, QString("preset-gallery-%1-%2").arg(shot.name, language));
        gallery.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PresetGalleryScreenshots,
                         testing::Values(design::InterfaceLanguage::russian, design::InterfaceLanguage::english),
                         [](const auto& info) {
                             // gtest builds the test's name from this, so it must be unique and
                             // free of spaces and punctuation.
                             return info.param == design::InterfaceLanguage::english ? "English" : "Russian";
                         });

}  // namespace
}  // namespace zr::ui::presets::test
