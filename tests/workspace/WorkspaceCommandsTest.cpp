// The menu commands on the selected photograph and what confirming a question carries out.
#include <gtest/gtest.h>

#include <functional>

#include "PresetsFixture.h"

namespace zr::workspace {
namespace {

using settings::DavurodSettings;
using QuestionKind = Confirmation::Kind;

// Three photographs with the first one selected, the starting point of the tests below. Index 0 is
// the one the commands act on; 1 and 2 are the others that a sync or an apply can reach.
class WorkspaceCommands : public test::PresetsFixture {
protected:
    void SetUp() override {
        makeWithPorts();
        // The adding has to settle before ids() is read on the next line, or there would be no
        // first photograph to select.
        addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png")});
        model->selectPhoto(ids()[0]);
    }
};

TEST_F(WorkspaceCommands, CopyThenPasteKeepsTheTargetsMarksAsOneUndoStep) {
    // The first number of tuned() drives what a paste carries over, the second the marks that
    // belong to one photograph.
    model->editor().apply(tuned(0.3, 0.1), std::string("natural"));
    model->copySettings();
    EXPECT_EQ(model->copiedSettings(), settings::withoutPhotoMarks(tuned(0.3, 0.1)));
    EXPECT_EQ(noticeText(), "Настройки скопированы · Ctrl+Shift+V вставит их на другое фото");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::info);

    model->selectPhoto(ids()[1]);
    model->editor().apply(tuned(0.8, 0.7), std::nullopt);
    // Counted after the target's own edit, so the difference below measures the paste alone.
    const auto undoBefore = model->editor().history().undo.size();
    model->pasteSettings();
    // 0.3 comes from the copied photograph, 0.7 stays from the target, which held tuned(0.8, 0.7).
    auto expected = tuned(0.3, 0.7);
    EXPECT_EQ(model->editor().settings(), expected);
    EXPECT_EQ(model->editor().presetID(), "natural");
    EXPECT_EQ(model->editor().history().undo.size(), undoBefore + 1);
    EXPECT_EQ(noticeText(), "Настройки вставлены");
    model->editor().undo();
    EXPECT_EQ(model->editor().settings(), tuned(0.8, 0.7));
}

TEST_F(WorkspaceCommands, CommandsWithoutTheirPreconditionDoNothing) {
    // Kept to show further down that the refused commands put up no notice of their own.
    const auto shown = model->notice();
    const auto settingsBefore = model->editor().settings();
    model->pasteSettings();  // nothing copied
    EXPECT_EQ(model->editor().settings(), settingsBefore);
    EXPECT_EQ(model->editor().history().undo.size(), 0u);

    model->closeSession();  // no session and no stored settings: nothing to copy
    model->copySettings();
    EXPECT_FALSE(model->copiedSettings());
    EXPECT_EQ(model->notice(), shown);

    model->editor().apply(DavurodSettings::defaults(), std::nullopt);
    model->requestResetAll();  // already at the defaults
    EXPECT_FALSE(model->confirmation());
    // Now the settings differ from the defaults, so the same request does raise the question.
    model->editor().apply(tuned(0.4), std::nullopt);
    model->requestResetAll();
    EXPECT_EQ(model->confirmation(), Confirmation::of(QuestionKind::resetAll));
}

TEST_F(WorkspaceCommands, SyncRequestCountsTheOthersAndTheUntouched) {
    setPhoto(1, tuned(0.5), std::nullopt, true);
    setPhoto(2, tuned(0.5), std::nullopt, true);
    // Photograph 2 is edited too, but its edits count as received from elsewhere. That leaves
    // photograph 1 as the one edited by hand: 2 others, 1 of them untouched.
    model->noteSynced(ids()[2], "x.png");
    model->requestSync();
    ASSERT_TRUE(model->syncRequest());
    EXPECT_EQ(model->syncRequest()->sourceName, "a.png");
    EXPECT_EQ(model->syncRequest()->others, 2);
    EXPECT_EQ(model->syncRequest()->untouched, 1);
    const QUuid first = model->syncRequest()->id;
    // Asking again gives a fresh id even though the counts are the same, so the two requests can
    // be told apart.
    model->requestSync();
    EXPECT_NE(model->syncRequest()->id, first);
}

TEST_F(WorkspaceCommands, SavePresetSheetOnlyWhenNoneIsShown) {
    model->requestSavePreset(true);
    ASSERT_TRUE(model->presetSheet());
    EXPECT_EQ(model->presetSheet()->identifier(), "save");
    EXPECT_TRUE(model->presetSheet()->forNewPhotos);
    // The flag differs on purpose: if this request replaced the shown sheet, forNewPhotos would
    // turn false.
    model->requestSavePreset(false);
    EXPECT_TRUE(model->presetSheet()->forNewPhotos);
}

TEST_F(WorkspaceCommands, RevealShowsTheSelectedFileAndTellsWhenTheDesktopCouldNot) {
    model->revealSelectedPhoto();
    EXPECT_EQ(fileManager.revealed, (std::vector<std::vector<std::filesystem::path>>{{photo(0).url}}));
    // The desktop's answer comes later, on the main thread.
    ASSERT_TRUE(fileManager.failed);
    // Calls the failure callback that the model handed to the fake file manager, standing in for
    // the desktop's late answer.
    fileManager.failed();
    EXPECT_EQ(noticeText(), "Не удалось открыть файловый менеджер");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
}

// Every case: the question is cleared before its action runs, and the value given decides.
TEST_F(WorkspaceCommands, ConfirmClearsFirstAndCarriesOutTheGivenValue) {
    // Made directly in the store, so the model has to reload before it lists the preset. It is the
    // sole user preset, which is why the delete case can expect an empty list.
    const auto doomed = presets.create(tuned(0.3), "Doomed");
    model->reloadUserPresets();
    // Holds the length of the service log at the moment the question disappears. Had the action
    // run first, its entry would already be in the log and the number would exceed logBefore.
    std::size_t logWhenCleared = 0;
    QObject::connect(model.get(), &WorkspaceModel::confirmationChanged, [&] {
        if (!model->confirmation()) logWhenCleared = log.size();
    });
    // The cases share one model and run in order. Removing c.png leaves two photographs, so apply
    // to all still has one to reach, and clearing the list comes last because it leaves nothing to
    // work on. The given values are functions so that ids() is read at the case's own turn.
    const struct {
        const char* label;
        std::function<void()> prepare;
        std::function<Confirmation()> given;
        std::function<void()> check;
    } cases[] = {
        {"replace originals", [] {}, [] { return Confirmation::replaceOriginals(3); },
         [&] { EXPECT_EQ(log.back(), "batch started over originals"); }},
        {"stop a running batch", [&] { batch.busy = true; }, [] { return Confirmation::of(QuestionKind::stopBatch); },
         [&] { EXPECT_EQ(log.back(), "batch cancelled"); }},
        {"stop a batch that already ended", [&] { batch.busy = false; },
         [] { return Confirmation::of(QuestionKind::stopBatch); }, [] {}},
        {"reset", [&] { model->editor().apply(tuned(0.4), std::nullopt); },
         [] { return Confirmation::of(QuestionKind::resetAll); },
         [&] {
             EXPECT_EQ(model->editor().settings(), DavurodSettings::defaults());
             EXPECT_EQ(model->editor().presetID(), "natural");
         }},
        {"delete preset", [] {}, [&] { return Confirmation::deletePreset(doomed); },
         [&] { EXPECT_TRUE(model->userPresets().empty()); }},
        {"remove photographs", [] {}, [&] { return Confirmation::removePhotos({ids()[2]}, "c.png"); },
         [&] { EXPECT_EQ(model->photos().size(), 2u); }},
        {"apply to all", [] {}, [] { return Confirmation::applyToAll(0, 1); },
         [&] { EXPECT_EQ(noticeText(), "Настройки применены ко всем фото"); }},
        {"clear the list", [] {}, [] { return Confirmation::clearList(2, 0); },
         [&] { EXPECT_TRUE(model->photos().empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.prepare();
        // Another question is shown: the dialog's value still decides.
        model->setConfirmation(Confirmation::of(QuestionKind::resetAll));
        // Taken after prepare and setConfirmation, so that what is logged from here on comes from
        // confirm.
        const std::size_t logBefore = log.size();
        model->confirm(c.given());
        EXPECT_FALSE(model->confirmation());
        EXPECT_EQ(logWhenCleared, logBefore) << "cleared before anything else";
        c.check();
        // The label doubles as the key for this extra check, so the two strings have to stay
        // equal. With the batch no longer busy, confirming must not log a cancellation.
        if (std::string(c.label) == "stop a batch that already ended") {
            EXPECT_EQ(log.size(), logBefore);
        }
    }
}

TEST_F(WorkspaceCommands, ConfirmingTheShownQuestionItself) {
    model->editor().apply(tuned(0.4), std::nullopt);
    model->requestResetAll();
    ASSERT_TRUE(model->confirmation());
    // The argument is taken from the very question that confirm clears before acting; the reset
    // still has to be carried out.
    model->confirm(*model->confirmation());
    EXPECT_FALSE(model->confirmation());
    EXPECT_EQ(model->editor().settings(), DavurodSettings::defaults());
}

}  // namespace
}  // namespace zr::workspace
