// Presets from the workspace: the preset bar's state, names, saving, overwriting, deleting,
// exporting and their notices, against a real preset folder.
#include <gtest/gtest.h>

#include <QString>

#include <fstream>
#include <functional>

#include "PresetsFixture.h"
#include "platform/TextCompare.h"
#include "support/FileText.h"

namespace zr::workspace {
namespace {

namespace fs = std::filesystem;
using settings::DavurodPreset;
using StateKind = PresetState::Kind;

// These tests drive the model's preset operations with a photo selected and a real folder of
// preset files behind them. An operation changes the folder, the model's list, the editor and the
// recorded base, and the tests compare these with each other and with the notice shown. When a
// test changes files directly, it calls reloadUserPresets() so that the model's list catches up.
class WorkspacePresets : public test::PresetsFixture {
protected:
    void SetUp() override {
        makeWithPorts();
        addAndSettle({photoFile("a.png"), photoFile("b.png")});
        model->selectPhoto(ids()[0]);
    }
    // Counts code points rather than bytes or UTF-16 units: 80 letters "ж" take 160 bytes in UTF-8
    // but count as 80.
    static long characters(const std::string& text) { return QString::fromStdString(text).toUcs4().size(); }
    // A preset file the store lists but cannot remove: a non-empty folder stands at its exact
    // file name, and the preset itself lives in a file whose extension differs in case.
    DavurodPreset undeletablePreset(const std::string& name) {
        DavurodPreset preset = userPreset(name);
        const fs::path exact = presets.directory() / (preset.id + ".zrpreset");
        // The file has to move away before a folder can take its exact name. The two names differ
        // only in case, so this needs a file system that tells them apart. The folder gets a child
        // because an empty one could simply be removed.
        fs::rename(exact, presets.directory() / (preset.id + ".ZRPRESET"));
        fs::create_directories(exact / "kept");
        model->reloadUserPresets();
        return preset;
    }
};

TEST_F(WorkspacePresets, StateFollowsEditsAgainstTheRecordedBase) {
    // As the opening does once the automatic settings are in.
    model->notePresetBase(std::string(settings::automaticPresetID));
    // The fields are the kind, the preset itself, whether the settings differ from it, and the
    // name of the photo they were synced from.
    EXPECT_EQ(model->presetState(), (PresetState{StateKind::automatic, std::nullopt, false, std::nullopt}));
    model->noteSynced(ids()[0], "source.png");
    EXPECT_EQ(model->presetState().syncedFrom, "source.png");

    auto slider = model->editor().settings();
    slider.heal.amount = 0.123;
    // A real change marks the state as edited and also drops the "source.png" note, as the empty
    // last field shows.
    model->editor().setSettings(slider);
    EXPECT_EQ(model->presetState(), (PresetState{StateKind::automatic, std::nullopt, true, std::nullopt}));

    const DavurodPreset mine = userPreset("Mine");
    model->applyPreset(mine.id);
    EXPECT_EQ(model->presetState(), (PresetState{StateKind::user, mine, false, std::nullopt}));
    auto marks = model->editor().settings();
    // A healing spot is a mark on this photograph. Adding one clears the editor's preset ID, but
    // marks are left out of the comparison with the base, so the state still reads as unedited
    // until master changes.
    marks.heal.spots.push_back({0.2, 0.2, 0.01, true, std::nullopt});
    model->editor().setSettings(marks);
    EXPECT_FALSE(model->editor().presetID());
    EXPECT_EQ(model->presetState(), (PresetState{StateKind::user, mine, false, std::nullopt})) << "marks alone";
    marks.master = 0.77;
    model->editor().setSettings(marks);
    EXPECT_EQ(model->presetState(), (PresetState{StateKind::user, mine, true, std::nullopt}));

    model->applyPreset("natural");
    EXPECT_EQ(model->presetState().kind, StateKind::builtIn);
    model->applyPreset(mine.id);
    // The preset disappears behind the model's back: its base names nothing any more.
    fs::remove(presets.directory() / (mine.id + ".zrpreset"));
    // The base still holds the removed preset's ID. After the reload nothing in the list matches
    // it, and the state falls back to its default.
    model->reloadUserPresets();
    EXPECT_EQ(model->presetState(), PresetState{});
}

TEST_F(WorkspacePresets, ApplyingKeepsThePhotographsMarksAsOneUndoStep) {
    const auto own = tuned(0.9, 0.25);
    model->editor().apply(own, std::nullopt);
    // Counted after the photo's own settings are applied, so the difference below is the preset's
    // step alone.
    const auto undoBefore = model->editor().history().undo.size();
    const DavurodPreset mine = userPreset("Mine", 0.4);
    model->applyPreset(mine.id);
    // Spots and faces stay the photograph's own, while the healing amount comes from the preset as
    // 0.4. All of it is undone in a single step.
    EXPECT_EQ(model->editor().settings().heal.spots, own.heal.spots);
    EXPECT_EQ(model->editor().settings().faces, own.faces);
    EXPECT_EQ(model->editor().settings().heal.amount, 0.4);
    EXPECT_EQ(model->editor().history().undo.size(), undoBefore + 1);
    // An unknown ID is ignored, and the preset applied before stays current.
    model->applyPreset("no-such-preset");
    EXPECT_EQ(model->editor().presetID(), mine.id);
}

TEST_F(WorkspacePresets, NamesFoldCaseDiacriticsAndWidth) {
    const DavurodPreset short_ = userPreset("Мой йогурт");
    const DavurodPreset latin = userPreset("Cafe");
    // Each case gives the typed name, the ID of a preset to leave out of the search, and the ID
    // that should be found. Both sides are folded before they are compared: "  МОИ ИОГУРТ\n" is
    // trimmed and lowered to "мои иогурт", which is also what "Мой йогурт" folds to.
    const struct {
        std::string typed;
        std::optional<std::string> ignoring;
        std::optional<std::string> conflict;
    } cases[] = {
        {"мой йогурт", std::nullopt, short_.id},
        {"  МОИ ИОГУРТ\n", std::nullopt, short_.id},  // й folds to и
        {"Café", std::nullopt, latin.id},
        {"ＣＡＦＥ", std::nullopt, latin.id},          // full width
        {"Cafe", latin.id, std::nullopt},              // the renamed preset itself
        {"Естественный", std::nullopt, std::nullopt},  // built-ins never conflict
        {"Cafes", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = model->conflictingPreset(c.typed, c.ignoring);
        // Only IDs are compared, and an empty result stands for no conflict.
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.conflict) << c.typed;
    }
    // ё folds to е in the same way, so "елка" finds "Ёлка".
    const DavurodPreset yo = userPreset("Ёлка");
    EXPECT_EQ(model->conflictingPreset("елка", std::nullopt)->id, yo.id);
}

TEST_F(WorkspacePresets, SuggestedNamesByKind) {
    EXPECT_EQ(model->suggestedPresetName(), "Мой стиль");
    userPreset("Мой стиль");
    // A suggestion that is already taken gets a number, starting at 2.
    EXPECT_EQ(model->suggestedPresetName(), "Мой стиль 2");

    model->applyPreset("natural");
    EXPECT_EQ(model->suggestedPresetName(), "Естественный — моя версия");
    // The stored name differs from the suggestion only in its first letter's case. It still counts
    // as taken, so the suggestion moves on to 2.
    userPreset("естественный — моя версия");
    EXPECT_EQ(model->suggestedPresetName(), "Естественный — моя версия 2");

    const DavurodPreset mine = userPreset("Вечер");
    model->applyPreset(mine.id);
    // A user preset's own name is taken by definition, so its suggestion begins at 2 and goes to 3
    // once that exists too.
    EXPECT_EQ(model->suggestedPresetName(), "Вечер 2");
    userPreset("Вечер 2");
    EXPECT_EQ(model->suggestedPresetName(), "Вечер 3");

    model->editor().apply(tuned(0.5), std::nullopt);
    // Deleting the folder leaves the base pointing at a preset that is gone, which is the case
    // where a general name is suggested.
    fs::remove_all(presets.directory());
    model->reloadUserPresets();
    EXPECT_EQ(model->suggestedPresetName(), "Мои настройки");
}

TEST_F(WorkspacePresets, CopiesOfLongNamesStayWithinEightyCharacters) {
    // Both names are exactly at the limit of 80 characters, in one byte per letter and in two.
    // Anything added for a copy has to be made room for by shortening the name, and a limit
    // counted in bytes would treat the two differently.
    const std::string longName(80, 'x');
    const std::string longCyrillic = std::string() + [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "ж";
        return s;
    }();
    for (const std::string& name : {longName, longCyrillic}) {
        for (bool builtIn : {false, true}) {
            // substr() counts bytes, so the Cyrillic label shows two whole letters and does not
            // cut one in half.
            SCOPED_TRACE(name.substr(0, 4) + (builtIn ? " built-in" : " user"));
            fs::remove_all(presets.directory());
            model->reloadUserPresets();
            // The source is built by hand and never stored, so the list holds the copies alone and
            // its size must be 4.
            DavurodPreset source;
            source.id = builtIn ? "natural" : "source";
            source.name = name;
            source.isBuiltIn = builtIn;
            // A crowded list: each copy must find a name no other holds.
            for (int i = 0; i < 4; ++i) model->duplicatePreset(source);
            // Names are folded before they enter the set. Two copies that differ only in case or
            // accents would collapse into one key and fail the count.
            std::set<std::string> keys;
            for (const auto& preset : model->userPresets()) {
                EXPECT_LE(characters(preset.name), 80) << preset.name;
                keys.insert(platform::foldForComparison(preset.name));
            }
            EXPECT_EQ(model->userPresets().size(), 4u);
            EXPECT_EQ(keys.size(), 4u) << "every copy has a name of its own";
        }
    }
}

TEST_F(WorkspacePresets, SavingStoresSettingsWithoutMarksAndTakesThePresetForNewPhotos) {
    model->editor().apply(tuned(0.6), std::nullopt);
    const auto shown = model->notice();
    // A name that is blank after trimming is refused quietly: no preset is stored and the notice
    // stays as it was.
    EXPECT_FALSE(model->savePreset(" \n ", false));
    EXPECT_EQ(model->notice(), shown);
    EXPECT_TRUE(model->userPresets().empty());

    // The second argument also makes the saved preset the one for new photos, both in the model
    // and in the defaults.
    const auto saved = model->savePreset("  Вечер\n", true);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "Вечер");
    EXPECT_EQ(QString::fromStdString(saved->id), QString::fromStdString(saved->id).toUpper());
    // fromString() gives a null UUID for text that is not one, so this checks the form of the ID,
    // and the line above checks that it is in capitals.
    EXPECT_FALSE(QUuid::fromString(QString::fromStdString(saved->id)).isNull());
    ASSERT_EQ(model->userPresets().size(), 1u);
    EXPECT_EQ(model->userPresets()[0].settings, settings::withoutPhotoMarks(tuned(0.6)));
    EXPECT_EQ(model->editor().presetID(), saved->id);
    EXPECT_EQ(model->newPhotoPresetID(), saved->id);
    EXPECT_EQ(defaults.string("newPhotoPreset"), saved->id);
    // Saving moves the base to the new preset, so the same settings now count as unedited.
    EXPECT_EQ(model->presetState(), (PresetState{StateKind::user, model->userPresets()[0], false, std::nullopt}));
}

TEST_F(WorkspacePresets, OverwritingAsksUnlessThePresetIsTheCurrentOne) {
    const DavurodPreset current = userPreset("Current", 0.3);
    const DavurodPreset other = userPreset("Other", 0.4);
    model->applyPreset(current.id);
    auto edited = model->editor().settings();
    edited.master = 0.2;
    model->editor().setSettings(edited);

    // The edited preset is the current one, so it is written at once. The next check reads 0.2
    // back from the folder, not from the model's list.
    model->requestUpdatePreset(current);
    EXPECT_FALSE(model->confirmation());
    EXPECT_EQ(presets.loadAll()[0].settings.master, 0.2);
    EXPECT_EQ(model->presetState(), (PresetState{StateKind::user, model->userPresets()[0], false, std::nullopt}));

    // A built-in preset cannot be overwritten, so the request does not even lead to a question.
    model->requestUpdatePreset(DavurodPreset::makeBuiltIns()[0]);
    EXPECT_FALSE(model->confirmation());

    model->requestUpdatePreset(other);
    ASSERT_TRUE(model->confirmation());
    EXPECT_EQ(*model->confirmation(), Confirmation::overwritePreset(other));
    // What is written is the editor's state when the person confirms.
    edited.master = 0.9;
    // Master is 0.2 when the question is asked and 0.9 when it is answered. 0.9 must be stored, so
    // the settings are read at confirmation and not kept with the question.
    model->editor().setSettings(edited);
    model->confirm(*model->confirmation());
    const auto stored = settings::DavurodPreset::findByID(other.id, presets.loadAll());
    EXPECT_EQ(stored->settings.master, 0.9);
    // Overwriting another preset also makes it the editor's current one.
    EXPECT_EQ(model->editor().presetID(), other.id);
}

TEST_F(WorkspacePresets, DeletingForgetsThePresetEverywhere) {
    const DavurodPreset doomed = userPreset("Doomed");
    // The preset is put to use for new photos, in the editor and as this photo's base, so that the
    // deletion has something to clear in each place.
    model->setNewPhotoPreset(doomed.id);
    model->applyPreset(doomed.id);
    ASSERT_TRUE(model->photoBases().contains(ids()[0]));

    model->requestDeletePreset(doomed);
    ASSERT_EQ(model->confirmation(), Confirmation::deletePreset(doomed));
    // Nothing is deleted by the request itself; the removal happens here. The batch is told as
    // well, which the log records.
    model->confirm(*model->confirmation());
    EXPECT_TRUE(model->userPresets().empty());
    EXPECT_FALSE(model->editor().presetID());
    EXPECT_FALSE(model->presetBase());
    EXPECT_FALSE(model->photoBases().contains(ids()[0]));
    EXPECT_EQ(model->newPhotoPresetID(), "auto");
    EXPECT_EQ(defaults.string("newPhotoPreset"), "auto");
    EXPECT_EQ(log, std::vector<std::string>{"batch forgot preset " + doomed.id});
    EXPECT_EQ(model->notice()->tone, Notice::Tone::info);
    EXPECT_EQ(noticeText(), "Пресет «Doomed» удалён");

    model->requestDeletePreset(DavurodPreset::makeBuiltIns()[0]);
    EXPECT_FALSE(model->confirmation());
}

TEST_F(WorkspacePresets, AFileThatCannotBeRemovedIsReportedAndNothingForgetsThePreset) {
    const DavurodPreset kept = undeletablePreset("Kept");
    model->setNewPhotoPreset(kept.id);
    model->applyPreset(kept.id);
    // Taken before the attempt, to show that a failed deletion leaves the base exactly as it was.
    const auto base = model->presetBase();

    // Called directly, without the question. The removal from disk has to succeed before the
    // editor, the photo bases, the choice for new photos or the batch let go of the preset;
    // otherwise they would lose one that is still listed.
    model->deletePreset(kept);
    EXPECT_EQ(noticeText(), "Не удалось удалить пресет");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    ASSERT_EQ(model->userPresets().size(), 1u);
    EXPECT_EQ(model->userPresets()[0].id, kept.id);
    EXPECT_EQ(model->editor().presetID(), kept.id);
    EXPECT_EQ(model->presetBase(), base);
    EXPECT_TRUE(model->photoBases().contains(ids()[0]));
    EXPECT_EQ(model->newPhotoPresetID(), kept.id);
    EXPECT_TRUE(log.empty()) << "the batch keeps its source";
}

TEST_F(WorkspacePresets, NewPhotoPresetFallsBackToAutomaticAndSameChoicePostsNothing) {
    const DavurodPreset mine = userPreset("Mine");
    model->setNewPhotoPreset(mine.id);
    EXPECT_EQ(noticeText(), "Новые фото будут открываться с «Mine»");
    // An unknown ID selects "auto" and is announced under that name. Choosing "auto" again then
    // changes nothing and leaves the notice alone.
    model->setNewPhotoPreset("missing");
    EXPECT_EQ(model->newPhotoPresetID(), "auto");
    EXPECT_EQ(noticeText(), "Новые фото будут открываться с «Авто»");
    const auto shown = model->notice();
    model->setNewPhotoPreset("auto");
    EXPECT_EQ(model->notice(), shown);
}

// Every preset operation's notice, success and failure. Failures are real: a file standing
// where the preset folder belongs, a preset the store does not hold, an empty name.
TEST_F(WorkspacePresets, NoticesOfEveryOperation) {
    using Tone = Notice::Tone;
    // With a plain file at the folder's path, no preset can be written beneath it, so saving and
    // duplicating really fail.
    const auto blockFolder = [this] {
        fs::remove_all(presets.directory());
        std::ofstream(presets.directory()) << "not a folder";
    };
    // prepare sets the scene and act performs the operation. Presets a case needs are created
    // inside act, because the folder is emptied before each case.
    const struct {
        const char* label;
        std::function<void()> prepare;
        std::function<void()> act;
        std::string text;
        Tone tone;
    } cases[] = {
        {"save", [] {}, [this] { model->savePreset("Новый", false); }, "Пресет «Новый» сохранён", Tone::success},
        {"save for new photos", [] {}, [this] { model->savePreset("Новый", true); },
         "Пресет «Новый» сохранён — новые фото откроются с ним", Tone::success},
        {"save fails", blockFolder, [this] { model->savePreset("Новый", false); }, "Не удалось сохранить пресет",
         Tone::warning},
        {"update", [] {}, [this] { model->updatePreset(userPreset("Старый")); }, "Пресет «Старый» обновлён",
         Tone::success},
        {"update fails", [] {},
         [this] {
             // The preset is still held here after its file is gone, so the update has nothing in
             // the store to replace.
             DavurodPreset missing = userPreset("Старый");
             fs::remove(presets.directory() / (missing.id + ".zrpreset"));
             model->updatePreset(missing);
         },
         "Не удалось обновить пресет", Tone::warning},
        {"rename fails", [] {}, [this] { model->renamePreset(userPreset("Старый"), "\n "); },
         "Не удалось переименовать пресет", Tone::warning},
        {"duplicate", [] {}, [this] { model->duplicatePreset(userPreset("Старый")); }, "Создан пресет «Старый копия»",
         Tone::success},
        {"duplicate built-in", [] {}, [this] { model->duplicatePreset(DavurodPreset::makeBuiltIns()[0]); },
         "Создан пресет «Естественный — моя версия»", Tone::success},
        {"duplicate fails", blockFolder, [this] { model->duplicatePreset(DavurodPreset::makeBuiltIns()[0]); },
         "Не удалось создать копию пресета", Tone::warning},
        {"delete", [] {}, [this] { model->deletePreset(userPreset("Старый")); }, "Пресет «Старый» удалён", Tone::info},
        {"delete fails", [] {}, [this] { model->deletePreset(undeletablePreset("Старый")); },
         "Не удалось удалить пресет", Tone::warning},
        {"export", [this] { dialogs.saveAnswers.push_back(folder.path() / "out.zrpreset"); },
         [this] { model->exportPreset(DavurodPreset::makeBuiltIns()[0]); }, "Пресет сохранён в файл «out.zrpreset»",
         Tone::success},
        {"export fails", [this] { dialogs.saveAnswers.push_back(folder.path() / "missing" / "out.zrpreset"); },
         [this] { model->exportPreset(DavurodPreset::makeBuiltIns()[0]); }, "Не удалось экспортировать пресет",
         Tone::warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // This also clears the plain file a blocked case puts here, which would keep the folder
        // from being created again.
        fs::remove_all(presets.directory());
        fs::create_directories(presets.directory());
        model->reloadUserPresets();
        c.prepare();
        // Taken after prepare, so that only a notice posted by the operation itself can satisfy
        // the check below.
        const auto before = model->notice();
        c.act();
        ASSERT_TRUE(model->notice());
        ASSERT_NE(model->notice(), before) << "a notice of its own";
        EXPECT_EQ(model->notice()->text, c.text);
        EXPECT_EQ(model->notice()->tone, c.tone);
        fs::remove_all(presets.directory());
    }
}

TEST_F(WorkspacePresets, RenamingReloadsAndPostsNothingOnSuccess) {
    const DavurodPreset mine = userPreset("Mine");
    const auto shown = model->notice();
    // The new name is trimmed, and the ID stays the same, so references to the preset survive a
    // rename.
    EXPECT_TRUE(model->renamePreset(mine, "  Yours "));
    EXPECT_EQ(model->userPresets().at(0).name, "Yours");
    EXPECT_EQ(model->userPresets().at(0).id, mine.id);
    EXPECT_EQ(model->notice(), shown);
    EXPECT_FALSE(model->renamePreset(DavurodPreset::makeBuiltIns()[0], "Mine"));
}

TEST_F(WorkspacePresets, ExportingWritesTheExchangeFileAndCancellingChangesNothing) {
    const DavurodPreset mine = userPreset("a/b:c");
    const auto shown = model->notice();
    // No answer has been queued, so the dialog counts as cancelled. The request is still recorded
    // and can be examined.
    model->exportPreset(mine);
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].title, "Экспорт пресета");
    // Slashes and colons do not belong in a file name, so "a/b:c" is suggested as "a-b-c".
    EXPECT_EQ(dialogs.saveRequests[0].suggestedName, "a-b-c.zrpreset");
    EXPECT_EQ(dialogs.saveRequests[0].extensions, std::vector<QString>{"zrpreset"});
    EXPECT_EQ(model->notice(), shown);
    EXPECT_FALSE(fs::exists(folder.path() / "a-b-c.zrpreset"));

    const fs::path target = folder.path() / "mine.zrpreset";
    dialogs.saveAnswers.push_back(target);
    model->exportPreset(mine);
    const auto read = DavurodPreset::initFromExchangeData(zr::test::readFileText(target), "x");
    ASSERT_TRUE(read);
    // The replaced characters concern only the file name. The name stored inside the file stays
    // "a/b:c".
    EXPECT_EQ(read->name, "a/b:c");
    EXPECT_EQ(read->settings, mine.settings);
}

TEST_F(WorkspacePresets, RevealMakesThePresetsFolderAndShowsIt) {
    // The folder is removed first, so the model has to create it before showing it. The file
    // manager must then be asked once, with that single path.
    fs::remove_all(presets.directory());
    model->revealPresetsFolder();
    EXPECT_TRUE(fs::is_directory(presets.directory()));
    EXPECT_EQ(fileManager.revealed, (std::vector<std::vector<fs::path>>{{presets.directory()}}));
}

}  // namespace
}  // namespace zr::workspace
