// The new-photo preset chooser as card and chip, and the plain picker: what each shows for Auto,
// user and built-in presets, the gallery the chooser opens, and what the picker writes.
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "GalleryFixture.h"
#include "ui/presets/NewPhotoChip.h"
#include "ui/presets/NewPhotoPresetChooser.h"
#include "ui/presets/NewPhotoPresetPicker.h"
#include "ui/presets/PresetGalleryPresenter.h"
#include "ui/presets/PresetPickerCard.h"
#include "support/WidgetProbe.h"

namespace zr::ui::presets::test {
namespace {

using Style = NewPhotoPresetChooser::Style;

// Both styles of the chooser and the picker are built from the fixture's model and placed in one
// shared window. Tests change the model and then read the widgets directly, so a widget has to
// follow the model without being recreated.
class Chooser : public GalleryFixture {
protected:
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    // Reparenting hands the widget to the window, which deletes it; the returned pointer is
    // borrowed and ends with window.reset(). Showing the window and draining events gives the
    // widget a real geometry before a test clicks it.
    template <class W>
    W* shown(W* widget) {
        widget->setParent(window.get());
        widget->setGeometry(10, 10, 300, widget->sizeHint().height());
        window->resize(340, 200);
        window->show();
        zr::test::processPendingEvents();
        return widget;
    }
    // Order matters: open popups are closed first, then the window goes with its widgets, and the
    // base fixture tears down last, so no widget built from the model outlives this step. Closing
    // one popup can make another the active one, hence the loop until none is left.
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        window.reset();
        GalleryFixture::TearDown();
    }
    std::string storedID() const { return defaults.string("newPhotoPreset").value_or("<none>"); }
};

TEST_F(Chooser, TheCardNamesAutoUserAndBuiltInPresets) {
    auto* chooser = shown(new NewPhotoPresetChooser(*model, Style::card));
    // Both user presets are added after the chooser exists, so it has to resolve names that were
    // unknown when it was built.
    const auto letters = userPreset("вечер");
    const auto dashes = userPreset("— — —");
    const struct {
        std::string id;
        QString title;
        QString subtitle;
        std::optional<QString> symbol;
        // The monogram comes from the name's first letter or digit: "вечер" gives "В", while "— —
        // —" has neither and gives none. The symbol is filled in for user presets as well.
        std::optional<QString> monogram;
    } cases[] = {
        {"auto", "Авто", "Подбирает настройки под каждое фото", "wand.and.stars", std::nullopt},
        {letters.id, "вечер", "Мой пресет", "wand.and.stars", "В"},
        {dashes.id, "— — —", "Мой пресет", "wand.and.stars", std::nullopt},
        {"studio", "Студия", "Чистый фон, объём и ровная одежда", "lightbulb", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        model->setNewPhotoPresetID(c.id);
        // Read in each pass after the id is set, with no event processing in between, so the card
        // has to update synchronously.
        const auto& content = chooser->card()->content();
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.subtitle, c.subtitle);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.monogram, c.monogram);
        EXPECT_FALSE(content.muted);
        EXPECT_FALSE(content.modified);
        EXPECT_EQ(chooser->button()->accessibleName(), "Новые фото: " + c.title);
        EXPECT_EQ(chooser->button()->toolTip(), "С каким пресетом открывать новые фото");
    }
    // A built-in preset's description as the subtitle.
    model->setNewPhotoPresetID("natural");
    EXPECT_EQ(chooser->card()->content().subtitle, "Золотая середина на каждый день");
    EXPECT_EQ(chooser->card()->content().symbol, std::optional<QString>("leaf"));
}

TEST_F(Chooser, TheChipReadsNewPhotosAndTheName) {
    auto* chooser = shown(new NewPhotoPresetChooser(*model, Style::chip));
    EXPECT_EQ(chooser->chip()->name(), "Авто");
    EXPECT_EQ(chooser->chip()->accessibleName(), "Новые фото: Авто");
    // No events are processed after this call either; the chip's name has to change within it.
    model->setNewPhotoPresetID("wedding");
    EXPECT_EQ(chooser->chip()->name(), "Свадьба");
}

TEST_F(Chooser, ItOpensTheGalleryForNewPhotos) {
    // An open photograph is needed for the last expectation: it starts on Auto and must still be
    // on Auto after a preset is chosen for new photos.
    selectPhoto();
    auto* chooser = shown(new NewPhotoPresetChooser(*model, Style::card));
    ASSERT_TRUE(zr::test::clicked(chooser->button()));
    zr::test::processPendingEvents();
    // A fatal check, because the lines below dereference the gallery inside the presenter.
    ASSERT_TRUE(chooser->gallery()->isOpen());
    EXPECT_TRUE(chooser->card()->isOpen());
    EXPECT_EQ(chooser->gallery()->gallery()->mode(), PresetGalleryMode::newPhotos);
    // One choice has to travel the whole way: the popup closes, the card drops its open look, the
    // model stores the id, the card takes the new symbol and a notice appears.
    chooser->gallery()->gallery()->choose("men");
    zr::test::processPendingEvents();
    EXPECT_FALSE(chooser->gallery()->isOpen());
    EXPECT_FALSE(chooser->card()->isOpen());
    EXPECT_EQ(model->newPhotoPresetID(), "men");
    EXPECT_EQ(chooser->card()->content().symbol, std::optional<QString>("person"));
    EXPECT_EQ(model->notice()->text, "Новые фото будут открываться с «Мужской»");
    EXPECT_EQ(model->editor().presetID(), std::optional<std::string>("auto")) << "the photograph keeps its settings";
}

TEST_F(Chooser, ThePickerSeparatesItsItemsAndWritesOnlyAChange) {
    auto* picker = shown(new NewPhotoPresetPicker(*model));
    // A separator is recognised by its empty id, so the count does not depend on how the row is
    // drawn.
    const auto separators = [&] {
        int count = 0;
        for (int i = 0; i < picker->count(); ++i)
            if (picker->idAt(i).empty()) ++count;
        return count;
    };
    EXPECT_EQ(picker->itemText(0), "Авто — подбор под каждое фото");
    EXPECT_EQ(separators(), 1);
    // Auto, one separator and the built-in presets; without user presets there is no second
    // separator.
    EXPECT_EQ(picker->count(), 1 + 1 + int(model->builtInPresets().size()));
    EXPECT_EQ(picker->currentIndex(), 0);

    const auto mine = userPreset("  Вечер  ");
    // The new preset adds its own group: Auto at 0, a separator at 1, the preset at 2, then
    // another separator before the built-in ones.
    EXPECT_EQ(separators(), 2);
    EXPECT_EQ(picker->itemText(2), QString::fromStdString(mine.name)) << "a user name verbatim";
    EXPECT_EQ(picker->idAt(2), mine.id);

    // Choosing the stored id writes nothing.
    defaults.remove("newPhotoPreset");
    picker->activated(0);
    EXPECT_EQ(storedID(), "<none>");
    picker->activated(2);
    EXPECT_EQ(model->newPhotoPresetID(), mine.id);
    EXPECT_EQ(storedID(), mine.id);
    // The gallery route does post a notice for the same kind of change; the picker route must not.
    EXPECT_FALSE(model->notice()) << "no notice on this path";
    // Changes made elsewhere show.
    model->setNewPhotoPresetID("beauty");
    EXPECT_EQ(picker->idAt(picker->currentIndex()), "beauty");
}

}  // namespace
}  // namespace zr::ui::presets::test
