// The save and rename sheets as the window's host shows them: blank and cleaned names, the live
// conflict warning and its question, keeping both, replacing, renaming, and how sheets close,
// replace each other and clear the workspace's request.
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "GalleryFixture.h"
#include "RecordingQuestions.h"
#include "support/SteppedMotion.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRSwitch.h"
#include "ui/presets/PresetNameForm.h"
#include "ui/presets/PresetRenameSheet.h"
#include "ui/presets/PresetSaveSheet.h"
#include "ui/presets/PresetSheetsHost.h"
#include "support/WidgetProbe.h"

namespace zr::ui::presets::test {
namespace {

using workspace::PresetSheet;

// Drives the sheets from both ends: requests go in through the model, as the workspace makes them,
// and the host answers by showing a sheet over the window. Questions land in the recorder, so a
// test decides the answer itself and no modal loop blocks it.
class PresetSheets : public GalleryFixture {
protected:
    QWidget window;
    RecordingQuestions questions;
    std::unique_ptr<PresetSheetsHost> host;

    void SetUp() override {
        GalleryFixture::SetUp();
        window.resize(900, 700);
        window.show();
        selectPhoto();
        host = std::make_unique<PresetSheetsHost>(&window, *model, questions);
    }
    void TearDown() override {
        // The host was built on a reference to the model, so it goes before the base fixture is
        // torn down.
        host.reset();
        GalleryFixture::TearDown();
    }
    // Returns null when no sheet is shown or the one shown is of another kind, which is why
    // callers assert before using it. Events are run between the request and the cast, so that the
    // host has settled on its sheet.
    PresetSaveSheet* saveSheet(bool forNewPhotos = false) {
        model->requestSavePreset(forNewPhotos);
        zr::test::processPendingEvents();
        return qobject_cast<PresetSaveSheet*>(host->sheet());
    }
    // Writes the request straight into the model, with the preset to rename inside it. Unlike
    // saveSheet() it can be used while another sheet is up, and then replaces it.
    PresetRenameSheet* renameSheet(const settings::DavurodPreset& preset) {
        PresetSheet sheet;
        sheet.kind = PresetSheet::Kind::rename;
        sheet.preset = preset;
        model->setPresetSheet(sheet);
        zr::test::processPendingEvents();
        return qobject_cast<PresetRenameSheet*>(host->sheet());
    }
    // Sets the whole text at once instead of key by key, so that line breaks and tabs can reach
    // the form as they would from a paste.
    static void type(PresetNameForm* form, const QString& text) { form->field()->setText(text); }
    static void pressReturn(PresetNameForm* form) { QTest::keyClick(form->field(), Qt::Key_Return); }
    // Sorted, so that comparisons do not hang on the order the model lists presets in. Duplicates
    // stay in, which lets a test count how often a name was saved.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& preset : model->userPresets()) result.push_back(preset.name);
        std::sort(result.begin(), result.end());
        return result;
    }
};

TEST_F(PresetSheets, BlankNamesKeepSaveDisabledAndReturnIdle) {
    PresetSaveSheet* sheet = saveSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The suggestion alone would be a valid name, so each blank below has to replace it to disable
    // the button.
    EXPECT_EQ(sheet->form()->field()->text(), "Мой стиль") << "the suggested name of automatic settings";
    for (const QString blank : {"", "   ", " \n \n\t "}) {
        type(sheet->form(), blank);
        EXPECT_FALSE(sheet->form()->confirmButton()->isEnabled());
        pressReturn(sheet->form());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(model->userPresets().empty());
        // The request outlives the refused Return as well; were it cleared, the host would have no
        // reason to keep the sheet.
        EXPECT_TRUE(model->presetSheet());
    }
}

TEST_F(PresetSheets, NamesAreSavedCleanedAndOneReturnSavesOnce) {
    // 78 + 2 + 20 makes 100 characters, and the 80th is the second space. The cut therefore drops
    // all of the last letters and leaves two spaces hanging, which are trimmed to give 78.
    const QString hundred = QString(78, QChar(u'я')) + "  " + QString(20, QChar(u'ж'));
    const struct {
        QString typed;
        std::string saved;
    } cases[] = {
        {"Свадьба\nмягко", "Свадьба мягко"},
        {"  Студия\r\n", "Студия"},
        // Cut at 80, and the spaces the cut leaves at the end trimmed.
        {hundred, QString(78, QChar(u'я')).toStdString()},
        {QString(100, QChar(u'ш')), QString(80, QChar(u'ш')).toStdString()},
    };
    // Runs on across the cases because nothing is removed between them: the model holds 1, 2, 3
    // and then 4 presets. A Return that saved twice would break the count at once.
    int saved = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        PresetSaveSheet* sheet = saveSheet();
        ASSERT_NE(sheet, nullptr);
        type(sheet->form(), c.typed);
        pressReturn(sheet->form());
        zr::test::processPendingEvents();
        ASSERT_EQ(model->userPresets().size(), std::size_t(++saved));
        const auto all = names();
        EXPECT_EQ(std::count(all.begin(), all.end(), c.saved), 1);
        EXPECT_FALSE(model->presetSheet());
        EXPECT_EQ(host->sheet(), nullptr);
    }
}

// One sheet stays open while its text changes, so the warning is recomputed for each name. Names
// match regardless of letter case, of ё against е and й against и, of full-width against plain
// Latin letters and of spaces at the end. A name that is merely a prefix of another does not
// match, and built-in presets are not compared at all.
TEST_F(PresetSheets, FoldedNamesConflictAndBuiltInNamesDoNot) {
    userPreset("Ёлка Йод Studio");
    PresetSaveSheet* sheet = saveSheet();
    ASSERT_NE(sheet, nullptr);
    const struct {
        QString typed;
        bool warns;
    } cases[] = {
        {"Ёлка Йод Studio", true},
        {"ёлка йод studio", true},
        {"Елка Иод Studio", true},
        {"Ёлка Йод Ｓｔｕｄｉｏ", true},
        {"Ёлка Йод Studio ", true},
        {"Ёлка Йод Studi", false},
        {QString::fromStdString(model->builtInPresets().front().name), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(sheet->form(), c.typed);
        EXPECT_EQ(sheet->form()->warning().has_value(), c.warns);
        if (c.warns) {
            EXPECT_EQ(*sheet->form()->warning(), "Пресет с таким названием уже есть");
        }
        // A conflict does not disable saving: it asks.
        EXPECT_TRUE(sheet->form()->confirmButton()->isEnabled());
    }
}

// The warning's label while it fades; 1 at rest.
double warningOpacity(const PresetNameForm& form) {
    // At rest the label carries no effect, so none counts as fully opaque. A hidden label can read
    // 1 as well, so the tests check visibility beside it.
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(form.warningLabel()->graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

TEST_F(PresetSheets, TheWarningFadesInAndOutKeepingItsTextUntilGone) {
    using namespace std::chrono_literals;
    userPreset("Мягко");
    PresetSaveSheet* sheet = saveSheet();
    ASSERT_NE(sheet, nullptr);
    PresetNameForm* form = sheet->form();
    // Stands in before the first warning is raised, so that the fade moves by advance() and not by
    // real time. Each fade is looked at after 50 ms, when it must be partly done, and again after
    // 200 ms in all, when it must be over.
    zr::test::SteppedMotion animations;
    type(form, "Мягко");
    animations.advance(50ms);
    EXPECT_TRUE(form->warningLabel()->isVisible());
    EXPECT_GT(warningOpacity(*form), 0.3);
    EXPECT_LT(warningOpacity(*form), 0.9);
    animations.advance(150ms);
    // The effect has to be gone, not just at 1: a graphics effect left on a widget keeps sending
    // its painting through an offscreen pixmap.
    EXPECT_EQ(form->warningLabel()->graphicsEffect(), nullptr);
    EXPECT_EQ(warningOpacity(*form), 1.0);

    type(form, "Мягко 2");
    // The form's state changes at once and only the label lags behind it, so warning() can be
    // empty while the old text is still on screen.
    EXPECT_FALSE(form->warning());
    animations.advance(50ms);
    EXPECT_TRUE(form->warningLabel()->isVisible());
    EXPECT_GT(warningOpacity(*form), 0.1);
    EXPECT_LT(warningOpacity(*form), 0.7);
    const auto texts = form->warningLabel()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QLabel* label) {
        return label->text() == "Пресет с таким названием уже есть";
    })) << "the text stays while the label fades out";
    animations.advance(150ms);
    EXPECT_FALSE(form->warningLabel()->isVisible());
}

// The new preset keeps the spelling that was typed, «мягко», and gains a number, while the
// question quotes the existing preset as «Мягко». In the second round number 2 is already taken,
// both by the first round's save and by the extra preset, so the next free one is 3.
TEST_F(PresetSheets, KeepingBothTakesTheNextFreeNumber) {
    userPreset("Мягко");
    const struct {
        std::vector<std::string> extra;
        std::string made;
    } cases[] = {{{}, "мягко 2"}, {{"Мягко 2"}, "мягко 3"}};
    for (const auto& c : cases) {
        for (const auto& name : c.extra) userPreset(name);
        SCOPED_TRACE(c.made);
        PresetSaveSheet* sheet = saveSheet();
        ASSERT_NE(sheet, nullptr);
        type(sheet->form(), "мягко");
        pressReturn(sheet->form());
        ASSERT_TRUE(questions.anyOpen());
        const Question& q = questions.last().question;
        EXPECT_EQ(q.title, "Пресет «Мягко» уже есть");
        EXPECT_EQ(
            q.message,
            "Заменить его текущими настройками или сохранить оба? Прежние настройки пресета вернуть будет нельзя");
        ASSERT_EQ(q.buttons.size(), 3u);
        EXPECT_EQ(q.buttons[0].text, "Сохранить оба");
        EXPECT_EQ(q.buttons[1].text, "Заменить");
        EXPECT_EQ(q.buttons[1].role, Question::Button::Role::destructive);
        EXPECT_EQ(q.buttons[2].text, "Отмена");
        // Buttons are named by index: Return keeps both and so loses nothing, Escape cancels, and
        // the destructive button is neither of the two.
        EXPECT_EQ(q.defaultButton, 0);
        EXPECT_EQ(q.escapeButton, 2);
        // Taken just before the answer, since presets from the earlier round are still there;
        // keeping both must add exactly one.
        const auto count = model->userPresets().size();
        questions.answer(0);
        EXPECT_EQ(model->userPresets().size(), count + 1);
        const auto all = names();
        EXPECT_EQ(std::count(all.begin(), all.end(), c.made), 1);
        EXPECT_FALSE(model->presetSheet());
    }
}

TEST_F(PresetSheets, ReplacingKeepsThePresetAndTheSwitchDecidesNewPhotos) {
    for (const bool forNewPhotos : {false, true}) {
        SCOPED_TRACE(forNewPhotos);
        // Both rounds need the same start: no presets, and the new-photo choice back at "auto".
        // The presets are removed from the store, so the model has to reload before it sees them
        // gone.
        for (const auto& preset : model->userPresets()) presets.remove(preset);
        model->reloadUserPresets();
        model->setNewPhotoPresetID("auto");
        const auto existing = userPreset("Мягко", 0.3);
        auto s = model->editor().settings();
        // The editor's current settings are what a replaced preset must end up with, so this
        // amount is looked for in the preset afterwards.
        s.teeth.amount = 0.17;
        model->editor().setSettings(s);
        PresetSaveSheet* sheet = saveSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->form()->newPhotosSwitch()->setChecked(forNewPhotos);
        type(sheet->form(), "МЯГКО");
        pressReturn(sheet->form());
        questions.answer(questions.button("Заменить"));
        ASSERT_EQ(model->userPresets().size(), 1u);
        // Replacing overwrites the settings in place. The id stays, so whatever refers to the
        // preset still finds it, and the name stays «Мягко» although «МЯГКО» was typed.
        EXPECT_EQ(model->userPresets()[0].id, existing.id);
        EXPECT_EQ(model->userPresets()[0].name, "Мягко");
        EXPECT_DOUBLE_EQ(model->userPresets()[0].settings.teeth.amount, 0.17);
        // With the switch off the new-photo choice is left as it was, not cleared.
        EXPECT_EQ(model->newPhotoPresetID(), forNewPhotos ? existing.id : std::string("auto"));
        EXPECT_FALSE(model->presetSheet());
    }
}

TEST_F(PresetSheets, CancellingTheQuestionKeepsTheSheetTextAndWarning) {
    userPreset("Мягко");
    PresetSaveSheet* sheet = saveSheet();
    ASSERT_NE(sheet, nullptr);
    type(sheet->form(), "мягко");
    // 2 is the index of the cancel button, and the empty optional is a question dismissed with no
    // button. Both go through the same sheet, so the second round also shows that Return can ask
    // again after a cancel.
    for (const std::optional<int> answer : {std::optional<int>(2), std::optional<int>()}) {
        pressReturn(sheet->form());
        // The conflict is held while the question is open and dropped by the answer.
        ASSERT_TRUE(sheet->conflict());
        questions.answer(answer);
        EXPECT_FALSE(sheet->conflict());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->form()->field()->text(), "мягко");
        EXPECT_TRUE(sheet->form()->warning());
        EXPECT_EQ(model->userPresets().size(), 1u);
        EXPECT_TRUE(model->presetSheet());
    }
}

TEST_F(PresetSheets, SaveSheetForNewPhotosStartsWithTheSwitchOn) {
    PresetSaveSheet* sheet = saveSheet(true);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->form()->newPhotosSwitch()->isChecked());
    // The title follows how the sheet was requested, not the switch: it reads the same below after
    // the switch is turned off.
    EXPECT_EQ(sheet->windowTitle(), "Настройки для новых фото");
    // A click on the row beside the switch flips it, as the switch does.
    QWidget* row = sheet->form()->switchRow();
    ASSERT_TRUE(zr::test::clicked(row, QPoint(60, row->height() / 2)));
    EXPECT_FALSE(sheet->form()->newPhotosSwitch()->isChecked());
    EXPECT_EQ(sheet->windowTitle(), "Настройки для новых фото");
    ASSERT_TRUE(zr::test::clicked(sheet->form()->newPhotosSwitch()));
    EXPECT_TRUE(sheet->form()->newPhotosSwitch()->isChecked());
    type(sheet->form(), "Для всех");
    pressReturn(sheet->form());
    ASSERT_EQ(model->userPresets().size(), 1u);
    EXPECT_EQ(model->newPhotoPresetID(), model->userPresets()[0].id);
}

TEST_F(PresetSheets, RenamingComparesExactlyAndRefusesAnotherPresetsName) {
    const auto own = userPreset("Мягко");
    userPreset("Студия");
    // Created after both presets are made, so it counts just the reloads the sheet causes.
    QSignalSpy reloads(model.get(), &workspace::WorkspaceModel::userPresetsChanged);
    PresetRenameSheet* sheet = renameSheet(own);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->form()->switchRow(), nullptr);
    EXPECT_EQ(sheet->form()->newPhotosSwitch(), nullptr);
    EXPECT_EQ(sheet->form()->field()->text(), "Мягко");
    // Another preset's name: warned, and neither the button nor Return confirms.
    type(sheet->form(), "студия");
    EXPECT_TRUE(sheet->form()->warning());
    EXPECT_FALSE(sheet->form()->confirmButton()->isEnabled());
    // A taken name is refused outright here, where the save sheet would ask whether to replace.
    pressReturn(sheet->form());
    EXPECT_TRUE(sheet->isVisible());
    // The very same name closes without a rename.
    type(sheet->form(), "Мягко");
    EXPECT_FALSE(sheet->form()->warning());
    pressReturn(sheet->form());
    EXPECT_FALSE(model->presetSheet());
    EXPECT_EQ(reloads.count(), 0);
    // Its own name in another case is a rename.
    sheet = renameSheet(own);
    ASSERT_NE(sheet, nullptr);
    type(sheet->form(), "МЯГКО");
    EXPECT_FALSE(sheet->form()->warning());
    pressReturn(sheet->form());
    EXPECT_EQ(names(), (std::vector<std::string>{"МЯГКО", "Студия"}));
    EXPECT_FALSE(model->presetSheet());
}

TEST_F(PresetSheets, EscapeClosesAndTheNextRequestStartsAfresh) {
    PresetSaveSheet* sheet = saveSheet();
    ASSERT_NE(sheet, nullptr);
    type(sheet->form(), "Черновик");
    QTest::keyClick(sheet->form()->field(), Qt::Key_Escape);
    EXPECT_FALSE(model->presetSheet());
    // The request is cleared as soon as Escape is handled; the host's sheet is looked at after
    // events have run.
    zr::test::processPendingEvents();
    EXPECT_EQ(host->sheet(), nullptr);
    sheet = saveSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->form()->field()->text(), "Мой стиль");
    // A second save request while shown is refused by the workspace; another identity replaces.
    model->requestSavePreset(true);
    // The same pointer, so the sheet was neither rebuilt nor swapped for one with the switch on.
    EXPECT_EQ(host->sheet(), sheet);
    const auto preset = userPreset("Мягко");
    PresetRenameSheet* rename = renameSheet(preset);
    ASSERT_NE(rename, nullptr);
    // The save sheet goes away during the swap, and its going must not take the new request with
    // it.
    EXPECT_TRUE(model->presetSheet());
    EXPECT_EQ(model->presetSheet()->identifier(), "rename-" + preset.id);
    zr::test::processPendingEvents();
    EXPECT_TRUE(rename->isVisible());
    ASSERT_TRUE(zr::test::clicked(rename->form()->cancelButton()));
    EXPECT_FALSE(model->presetSheet());
}

}  // namespace
}  // namespace zr::ui::presets::test
