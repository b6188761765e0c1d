// The preset bar over the workspace: what it derives from each preset state, its two forms of
// actions, the gallery it opens, and what screen readers hear.
#include <QAccessible>
#include <QTest>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "GalleryFixture.h"
#include "ui/presets/PresetBar.h"
#include "ui/presets/PresetGalleryPresenter.h"
#include "ui/presets/PresetPickerCard.h"
#include "ui/presets/PresetPopover.h"
#include "ui/design/ZRSymbolButton.h"
#include "support/WidgetProbe.h"
#include "workspace/WorkspaceArchive.h"

namespace zr::ui::presets::test {
namespace {

using workspace::PresetState;
using Kind = PresetState::Kind;

// Settings are the defaults for each preset made here, so the cases below differ by id, name and
// origin alone.
settings::DavurodPreset presetOf(std::string id, std::string name, bool builtIn) {
    settings::DavurodPreset preset;
    preset.id = std::move(id);
    preset.name = std::move(name);
    preset.isBuiltIn = builtIn;
    preset.settings = settings::DavurodSettings::defaults();
    return preset;
}

// The bar's content is computed by a static function from a preset state and the id of the
// new-photo preset, so the whole table runs without a model, a window or a fixture.
TEST(PresetBarContent, EveryStateHasItsTitleStatusGlyphAndActions) {
    const auto natural = presetOf("natural", "Естественный", true);
    const auto mine = presetOf("u1", "мягкий свет", false);
    const struct {
        const char* name;
        // The fields are, in order, the kind, the preset, the modified flag and the name of the
        // photograph the settings were synced from.
        PresetState state;
        // Matters when it equals the id of the preset in use: "u1" adds "для новых фото" to the
        // status of the unmodified user preset. Once that preset is modified, the same id leaves
        // no trace, because the edit message takes the status line.
        std::string newPhoto;
        QString title;
        QString status;
        std::optional<QString> symbol;
        // User presets show a letter and no symbol here, "мягкий свет" giving "М"; built-in
        // presets and Auto show a symbol and no letter. Settings without a preset have neither.
        std::optional<QString> monogram;
        // True for custom settings alone. A user preset that is gone shares their title but is not
        // muted.
        bool muted;
        // The synced status is the one elided in the middle, because it ends in a file name whose
        // last characters tell photographs apart.
        Qt::TextElideMode truncation;
        // An update needs both an edit and a preset to write to. "user modified" has both; "user
        // gone" is modified and shows the same status, but has no preset and so no target.
        bool update;
    } cases[] = {
        {"auto",
         {Kind::automatic, std::nullopt, false, std::nullopt},
         "auto",
         "Авто",
         "Подобрано под это фото",
         "wand.and.stars",
         std::nullopt,
         false,
         Qt::ElideRight,
         false},
        {"auto modified",
         {Kind::automatic, std::nullopt, true, std::nullopt},
         "auto",
         "Авто",
         "Изменено после «Авто»",
         "wand.and.stars",
         std::nullopt,
         false,
         Qt::ElideRight,
         false},
        {"auto synced",
         {Kind::automatic, std::nullopt, false, "IMG_0042.jpg"},
         "auto",
         "Авто",
         "Синхронизировано с «IMG_0042.jpg»",
         "wand.and.stars",
         std::nullopt,
         false,
         Qt::ElideMiddle,
         false},
        {"built-in",
         {Kind::builtIn, natural, false, std::nullopt},
         "auto",
         "Естественный",
         "Золотая середина на каждый день",
         "leaf",
         std::nullopt,
         false,
         Qt::ElideRight,
         false},
        {"built-in modified",
         {Kind::builtIn, natural, true, std::nullopt},
         "auto",
         "Естественный",
         "Изменено · встроенный пресет",
         "leaf",
         std::nullopt,
         false,
         Qt::ElideRight,
         false},
        {"user",
         {Kind::user, mine, false, std::nullopt},
         "auto",
         "мягкий свет",
         "Мой пресет",
         std::nullopt,
         "М",
         false,
         Qt::ElideRight,
         false},
        {"user for new photos",
         {Kind::user, mine, false, std::nullopt},
         "u1",
         "мягкий свет",
         "Мой пресет · для новых фото",
         std::nullopt,
         "М",
         false,
         Qt::ElideRight,
         false},
        {"user modified",
         {Kind::user, mine, true, std::nullopt},
         "u1",
         "мягкий свет",
         "Изменено — можно обновить пресет",
         std::nullopt,
         "М",
         false,
         Qt::ElideRight,
         true},
        {"user gone",
         {Kind::user, std::nullopt, true, std::nullopt},
         "auto",
         "Свои настройки",
         "Изменено — можно обновить пресет",
         std::nullopt,
         std::nullopt,
         false,
         Qt::ElideRight,
         false},
        {"custom",
         {Kind::custom, std::nullopt, false, std::nullopt},
         "auto",
         "Свои настройки",
         "Ещё не сохранены как пресет",
         std::nullopt,
         std::nullopt,
         true,
         Qt::ElideRight,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = PresetBar::contentOf(c.state, c.newPhoto);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.status, c.status);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.monogram, c.monogram);
        EXPECT_EQ(content.muted, c.muted);
        // Compared with the input flag instead of a table column: the content has to pass it
        // through unchanged for each kind.
        EXPECT_EQ(content.modified, c.state.modified);
        EXPECT_EQ(content.truncation, c.truncation);
        EXPECT_EQ(content.updateTarget.has_value(), c.update);
    }
}

// The bar is created by show() and not in set-up, so a test can open a photograph, add presets or
// apply one first and then check what the bar derives at construction. The bar belongs to the
// window, and both are gone before the base fixture tears down.
class PresetBarTest : public GalleryFixture {
protected:
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PresetBar* bar = nullptr;

    // Meant to be called once per window: a second call would put another bar over the first and
    // redirect the pointer. The events are drained so that visibility, widths and clicks work on a
    // laid-out widget.
    void show() {
        bar = new PresetBar(*model, window.get());
        bar->setGeometry(10, 10, 316, bar->sizeHint().height());
        window->resize(340, 200);
        window->show();
        zr::test::processPendingEvents();
    }
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        // This deletes the bar too; the raw pointer must not be used afterwards.
        window.reset();
        GalleryFixture::TearDown();
    }
};

TEST_F(PresetBarTest, AHandEditOfAUserPresetOffersUpdatingIt) {
    selectPhoto();
    const auto preset = userPreset("Мягко", 0.3);
    // Applied before the bar exists, so the first expectations check its initial state, and the
    // later ones check that it follows changes.
    model->applyPreset(preset.id);
    show();
    EXPECT_EQ(bar->card()->content().subtitle, "Мой пресет");
    EXPECT_TRUE(bar->saveButton()->isVisible());
    EXPECT_FALSE(bar->updateButton()->isVisible());
    // Making the preset the one for new photos changes the status but leaves the settings
    // unmodified, so no update is offered yet.
    model->setNewPhotoPreset(preset.id);
    EXPECT_EQ(bar->card()->content().subtitle, "Мой пресет · для новых фото");

    // This is a copy; nothing changes until setSettings hands it back. The new teeth amount then
    // makes the settings differ from the preset, which switches the bar to its modified form.
    auto s = model->editor().settings();
    s.teeth.amount = 0.12;
    model->editor().setSettings(s);
    EXPECT_EQ(bar->card()->content().subtitle, "Изменено — можно обновить пресет");
    EXPECT_TRUE(bar->card()->content().modified);
    // The two forms exclude each other: the single save button gives way to the update and
    // new-preset pair.
    EXPECT_FALSE(bar->saveButton()->isVisible());
    ASSERT_TRUE(bar->updateButton()->isVisible());
    EXPECT_TRUE(bar->newPresetButton()->isVisible());
    EXPECT_EQ(bar->updateButton()->toolTip(), "Записать текущие настройки в «Мягко»");
    EXPECT_EQ(bar->newPresetButton()->toolTip(), "Сохранить текущие настройки как новый пресет (Ctrl+Alt+S)");
    // The two buttons share the row.
    EXPECT_NEAR(bar->updateButton()->width(), bar->newPresetButton()->width(), 1);

    ASSERT_TRUE(zr::test::clicked(bar->updateButton()));
    // Updating the preset in use goes straight through: the stored preset takes the edited 0.12
    // and a notice confirms it, with no confirmation pending.
    EXPECT_FALSE(model->confirmation()) << "no question for the preset in use";
    EXPECT_DOUBLE_EQ(model->userPresets().at(0).settings.teeth.amount, 0.12);
    EXPECT_EQ(model->notice()->text, "Пресет «Мягко» обновлён");
}

TEST_F(PresetBarTest, SavingAsksForASheetOnlyWhileNoneIsShown) {
    selectPhoto();
    show();
    EXPECT_EQ(bar->saveButton()->toolTip(), "Сохранить текущие настройки как пресет (Ctrl+Alt+S)");
    workspace::PresetSheet rename;
    rename.kind = workspace::PresetSheet::Kind::rename;
    rename.preset = userPreset("Мягко");
    // With a rename sheet already set, the click must leave it exactly as it was; replacing it
    // would drop the rename in progress.
    model->setPresetSheet(rename);
    ASSERT_TRUE(zr::test::clicked(bar->saveButton()));
    EXPECT_EQ(model->presetSheet(), rename);
    // Clearing the sheet lifts the block, so the same click now produces a save sheet, and one
    // that is not meant for new photos.
    model->setPresetSheet(std::nullopt);
    ASSERT_TRUE(zr::test::clicked(bar->saveButton()));
    ASSERT_TRUE(model->presetSheet());
    EXPECT_EQ(model->presetSheet()->identifier(), "save");
    EXPECT_FALSE(model->presetSheet()->forNewPhotos);
}

TEST_F(PresetBarTest, TheCardOpensTheGalleryAndAChoiceClosesIt) {
    selectPhoto();
    userPreset("Мягко");
    show();
    ASSERT_TRUE(zr::test::clicked(bar->card()));
    zr::test::processPendingEvents();
    // Fatal, since the gallery and its popover are dereferenced below.
    ASSERT_TRUE(bar->gallery()->isOpen());
    EXPECT_TRUE(bar->card()->isOpen());
    ASSERT_NE(bar->gallery()->gallery(), nullptr);
    // The bar opens the gallery in apply mode, so a choice goes to the open photograph and not to
    // the new-photo setting.
    EXPECT_EQ(bar->gallery()->gallery()->mode(), PresetGalleryMode::apply);
    // Below the card, its window named by its title rather than after the main window's.
    EXPECT_GE(bar->gallery()->popover()->geometry().top(), bar->card()->mapToGlobal(QPoint(0, 0)).y());
    // Asked through the accessibility interface, the way a screen reader would get it, instead of
    // reading a widget property.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->gallery()->popover())->text(QAccessible::Name), "Пресеты");
    // Choosing closes the popup and resets the card's open look, and the editor and the card's
    // symbol both move to the new preset.
    bar->gallery()->gallery()->choose("beauty");
    zr::test::processPendingEvents();
    EXPECT_FALSE(bar->gallery()->isOpen());
    EXPECT_FALSE(bar->card()->isOpen());
    EXPECT_EQ(model->editor().presetID(), std::optional<std::string>("beauty"));
    EXPECT_EQ(bar->card()->content().symbol, std::optional<QString>("sparkles"));
    // An outside click closes it too.
    ASSERT_TRUE(zr::test::clicked(bar->card()));
    // Also shows that the card can open the gallery again after a choice has closed it.
    ASSERT_TRUE(bar->gallery()->isOpen());
    QTest::keyClick(bar->gallery()->popover(), Qt::Key_Escape);
    EXPECT_FALSE(bar->gallery()->isOpen());
    EXPECT_FALSE(bar->card()->isOpen());
}

TEST_F(PresetBarTest, ScreenReadersHearThePresetAndItsStatus) {
    selectPhoto();
    show();
    // Fetched once and reused after the preset changes, so the interface has to compute its texts
    // on each query and not keep those from its creation.
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(bar->card());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->role(), QAccessible::Button);
    EXPECT_EQ(card->text(QAccessible::Name), "Пресет: Авто");
    EXPECT_EQ(card->text(QAccessible::Value), "Подобрано под это фото");
    // The Linux bridge drops value texts: the status leads the description.
    EXPECT_EQ(card->text(QAccessible::Description),
              "Подобрано под это фото. Выбрать пресет — все инструменты настроятся сразу");
    // The card announces that it opens something, and that it is closed at the moment.
    EXPECT_TRUE(card->state().expandable);
    EXPECT_FALSE(card->state().expanded);
    // Name and value both have to follow: the title goes into the name, the status line into the
    // value.
    model->applyPreset("natural");
    EXPECT_EQ(card->text(QAccessible::Name), "Пресет: Естественный");
    EXPECT_EQ(card->text(QAccessible::Value), "Золотая середина на каждый день");
}

TEST_F(PresetBarTest, ASyncedSourceIsShortenedInTheMiddle) {
    selectPhoto();
    show();
    // A made-up state, because no photograph in the test has been synced; the file name is long
    // enough not to fit the card.
    PresetState state{Kind::automatic, std::nullopt, false,
                      "очень-длинное-имя-исходного-файла-с-подробностями-съёмки-IMG_0042.jpg"};
    auto content = PresetBar::contentOf(state, "auto");
    PresetPickerCard::Content card;
    card.title = content.title;
    card.subtitle = content.status;
    card.subtitleTruncation = content.truncation;
    // The content goes straight to the card, which already has its width from the 316 wide bar.
    // Eliding depends on that width, so the bar has to be shown first.
    bar->card()->setContent(card);
    const QString shown = bar->card()->shownSubtitle();
    // The full status differs from what is displayed, yet both ends survive: the words that
    // explain it and the final digits with the extension.
    EXPECT_NE(shown, content.status);
    EXPECT_TRUE(shown.startsWith("Синхронизировано с")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("0042.jpg»")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

// After a restart the bar names the preset a resumed photograph started from, as it did before.
TEST_F(PresetBarTest, AResumedPhotographShowsThePresetItStartedFrom) {
    const struct {
        const char* preset;
        // The first edit must change the value whatever the preset holds: a master above 0.5
        // becomes 0.2, any other becomes 0.9. The second adds a healing spot, which belongs to the
        // photograph and does not count as modifying the preset.
        std::function<void(settings::DavurodSettings&)> handEdit;
        QString title;
        bool modified;
    } cases[] = {
        {"beauty", [](auto& s) { s.master = s.master > 0.5 ? 0.2 : 0.9; }, "Бьюти", true},
        {"men", [](auto& s) { s.heal.spots.push_back({0.3, 0.3, 0.01, true, std::nullopt}); }, "Мужской", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        // Each pass starts without the archive of the one before. Removing a file that does not
        // exist is not an error, so the first pass needs no special case.
        std::filesystem::remove(home.root() / "app" / workspace::WorkspaceArchive::fileName);
        // The old window goes before the model, because its bar was built from that model. The
        // same order is kept at the restart below.
        window = std::make_unique<QWidget>();
        model.reset();
        makeWithPorts();
        selectPhoto();
        model->applyPreset(c.preset);
        auto edited = model->editor().settings();
        c.handEdit(edited);
        model->editor().setSettings(edited);
        // Written explicitly, so the edited work is on disk before the model is destroyed.
        model->writeArchive();

        // Replacing the window and the model plays the part of a restart: the photograph's state
        // has to come back from the archive.
        window = std::make_unique<QWidget>();
        model.reset();
        makeWithPorts();
        model->resumePreviousWork();
        settleProbes();
        // Shown after the resumed work has settled, so the bar derives its content from the
        // restored state.
        show();
        EXPECT_EQ(bar->card()->content().title, c.title);
        EXPECT_EQ(bar->card()->content().modified, c.modified);
        // This is the status of custom settings; seeing it would mean the link to the starting
        // preset was lost.
        EXPECT_NE(bar->card()->content().subtitle, "Ещё не сохранены как пресет");
    }
}

}  // namespace
}  // namespace zr::ui::presets::test
