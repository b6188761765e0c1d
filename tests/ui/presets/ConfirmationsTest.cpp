// Every question of the workspace as asked over the window: its texts and buttons, what
// confirming and refusing do, a new question replacing a pending one, and the real message box
// answering no to Return and Escape.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "GalleryFixture.h"
#include "RecordingQuestions.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/presets/ConfirmationHost.h"
#include "ui/presets/MessageBoxQuestions.h"

namespace zr::ui::presets::test {
namespace {

using workspace::Confirmation;
using Kind = Confirmation::Kind;
using Role = Question::Button::Role;

// Puts a window and a recorder of questions beside the gallery's workspace model. Tests that use
// the recorder answer by button index, so no real dialog opens in them.
class Confirmations : public GalleryFixture {
protected:
    QWidget window;
    RecordingQuestions questions;

    void SetUp() override {
        // The base sets the Russian locale and builds the workspace on its fakes, which the tests
        // then use through model.
        GalleryFixture::SetUp();
        window.resize(800, 600);
        window.show();
    }
    // The selected photograph with settings that differ from the defaults.
    void editedPhoto() {
        // The edit matters because a reset of untouched settings would look the same whether it
        // was confirmed or refused.
        selectPhoto();
        auto s = settings::DavurodSettings::defaults();
        s.heal.amount = 0.3;
        model->editor().apply(s, std::nullopt);
    }
};

TEST(ConfirmationQuestion, EveryCaseHasItsTextsAndButtons) {
    settings::DavurodPreset preset;
    preset.id = "p1";
    preset.name = "Свадьба";
    // Only the number of identifiers shows in the texts: one photo is named by its file, three are
    // counted.
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
    const struct {
        Confirmation value;
        // The preset that new photos open with. The two deletePreset cases differ only here: when
        // it equals the deleted preset's id, p1, the message warns that new photos will open with
        // the automatic preset instead.
        std::string newPhotoPreset;
        QString title;
        QString message;
        QString confirm;
        Role role;
        QString no;
    } cases[] = {
        {Confirmation::deletePreset(preset), "auto", "Удалить пресет «Свадьба»?",
         "Это действие нельзя отменить. Фото, к которым он уже применён, не изменятся", "Удалить", Role::destructive,
         "Отмена"},
        {Confirmation::deletePreset(preset), "p1", "Удалить пресет «Свадьба»?",
         "Это действие нельзя отменить. Новые фото будут открываться с «Авто»", "Удалить", Role::destructive, "Отмена"},
        {Confirmation::overwritePreset(preset), "auto", "Обновить пресет «Свадьба»?",
         "В пресет запишутся текущие настройки, прежние вернуть будет нельзя. Фото, уже обработанные с ним, не "
         "изменятся",
         "Обновить пресет", Role::plain, "Отмена"},
        {Confirmation::removePhotos({a}, "IMG_1.jpg"), "auto", "Убрать «IMG_1.jpg» из списка?",
         "Несохранённые правки будут потеряны. Файлы на диске не изменятся", "Убрать", Role::destructive, "Отмена"},
        {Confirmation::removePhotos({a, b, c}, std::nullopt), "auto", "Убрать 3 фото из списка?",
         "Несохранённые правки будут потеряны. Файлы на диске не изменятся", "Убрать", Role::destructive, "Отмена"},
        {Confirmation::clearList(2, 0), "auto", "Убрать все 2 фото из списка?",
         "Файлы на диске не изменятся, но настройки ретуши для этих фото будут сброшены", "Убрать все",
         Role::destructive, "Отмена"},
        {Confirmation::clearList(5, 2), "auto", "Убрать все 5 фото из списка?",
         "Несохранённые правки у 2 фото будут потеряны. Файлы на диске не изменятся", "Убрать все", Role::destructive,
         "Отмена"},
        {Confirmation::replaceOriginals(12), "auto", "Перезаписать оригиналы?",
         "Исходные файлы (12 фото) будут заменены отретушированными — вернуть их будет нельзя. RAW, DNG, PSD и "
         "WebP не перезаписываются: рядом появится копия TIFF",
         "Перезаписать", Role::destructive, "Отмена"},
        {Confirmation::of(Kind::resetAll), "auto", "Сбросить все настройки?",
         "Все инструменты этого фото вернутся к стандартным значениям, точки кисти будут убраны. Сочетание Ctrl+Z "
         "вернёт всё обратно",
         "Сбросить", Role::destructive, "Отмена"},
        {Confirmation::of(Kind::stopBatch), "auto", "Остановить обработку?",
         "Готовые фото сохранятся, остальные останутся необработанными", "Остановить", Role::destructive,
         "Продолжить обработку"},
    };
    for (const auto& c : cases) {
        // Names the failing case by its title, since all cases share the same checks.
        SCOPED_TRACE(c.title.toStdString());
        const Question q = ConfirmationHost::questionFor(c.value, c.newPhotoPreset);
        EXPECT_EQ(q.title, c.title);
        EXPECT_EQ(q.message, c.message);
        // Stops the test before the indexing below if a button is missing.
        ASSERT_EQ(q.buttons.size(), 2u);
        // Button 0 confirms and button 1 refuses. The tests that answer through the recorder rely
        // on the same order.
        EXPECT_EQ(q.buttons[0].text, c.confirm);
        EXPECT_EQ(q.buttons[0].role, c.role);
        EXPECT_EQ(q.buttons[1].text, c.no);
        EXPECT_EQ(q.buttons[1].role, Role::cancel);
        // Return and Escape both answer no.
        EXPECT_EQ(q.defaultButton, 1);
        EXPECT_EQ(q.escapeButton, 1);
    }
}

// Counts in English take the singular for one.
TEST(ConfirmationQuestion, EnglishCountsAgreeWithTheirNumber) {
    // The translation is installed for the whole process, so it has to be put back at the end for
    // the tests that expect Russian texts.
    design::installTranslations(design::InterfaceLanguage::english);
    // Title and message each agree with their own count. In clearList(3, 2) the title speaks of 3
    // photos and the message of the 2 with unsaved edits, while a list of one photo also loses the
    // word "all".
    const struct {
        Confirmation value;
        QString title;
        QString message;
    } cases[] = {
        {Confirmation::clearList(1, 1), "Remove 1 photo from the list?",
         "Unsaved edits of 1 photo will be lost. Files on disk will not change"},
        {Confirmation::clearList(3, 2), "Remove all 3 photos from the list?",
         "Unsaved edits of 2 photos will be lost. Files on disk will not change"},
        {Confirmation::replaceOriginals(1), "Overwrite the originals?",
         "The original file (1 photo) will be replaced by the retouched one — it cannot be brought back. RAW, DNG, "
         "PSD and WebP are not overwritten: a TIFF copy appears beside it"},
        {Confirmation::replaceOriginals(4), "Overwrite the originals?",
         "The original files (4 photos) will be replaced by the retouched ones — they cannot be brought back. RAW, "
         "DNG, PSD and WebP are not overwritten: a TIFF copy appears beside them"},
    };
    for (const auto& c : cases) {
        const Question q = ConfirmationHost::questionFor(c.value, "auto");
        EXPECT_EQ(q.title, c.title);
        EXPECT_EQ(q.message, c.message);
    }
    // The checks above are all EXPECT, which do not leave the test on failure, so this line is
    // reached even when a text is wrong.
    design::installTranslations(design::InterfaceLanguage::russian);
}

TEST_F(Confirmations, ConfirmingCarriesOutTheValueAsked) {
    editedPhoto();
    ConfirmationHost host(&window, *model, questions);
    model->requestResetAll();
    // The question is recorded before requestResetAll() returns, so no events have to be processed
    // first.
    ASSERT_EQ(questions.records.size(), 1u);
    EXPECT_EQ(questions.last().question.title, "Сбросить все настройки?");
    // Index 0 is the confirming button. The answer is carried out at once, and the checks below
    // read the result directly.
    questions.answer(0);
    EXPECT_FALSE(model->confirmation());
    EXPECT_EQ(model->editor().settings(), settings::DavurodSettings::defaults());
    // A reset also sets the photo's preset, to natural, and not just the values.
    EXPECT_EQ(model->editor().presetID(), std::optional<std::string>("natural"));
    EXPECT_FALSE(host.asking());
}

TEST_F(Confirmations, RefusingOrDismissingClearsTheQuestionAndChangesNothing) {
    editedPhoto();
    ConfirmationHost host(&window, *model, questions);
    const auto before = model->editor().settings();
    // The value 1 is the refusing button, and the empty optional is a question closed without any
    // button. Both must have the same effect.
    for (const std::optional<int> answer : {std::optional<int>(1), std::optional<int>()}) {
        model->requestResetAll();
        // The question has to be pending again on the second pass, which shows that a refusal does
        // not block asking the same thing later.
        ASSERT_TRUE(model->confirmation());
        questions.answer(answer);
        EXPECT_FALSE(model->confirmation());
        EXPECT_EQ(model->editor().settings(), before);
    }
    EXPECT_EQ(questions.records.size(), 2u);
}

TEST_F(Confirmations, DeletingTheNewPhotoPresetSaysNewPhotosOpenWithAuto) {
    selectPhoto();
    const auto preset = userPreset("Мягко");
    // Makes the preset the one new photos open with, which selects the longer warning in the
    // message.
    model->setNewPhotoPreset(preset.id);
    ConfirmationHost host(&window, *model, questions);
    model->requestDeletePreset(preset);
    EXPECT_EQ(questions.last().question.message, "Это действие нельзя отменить. Новые фото будут открываться с «Авто»");
    questions.answer(0);
    EXPECT_TRUE(model->userPresets().empty());
    // The setting must not go on naming a deleted preset, so it falls back to auto.
    EXPECT_EQ(model->newPhotoPresetID(), "auto");
}

TEST_F(Confirmations, UpdatingThePresetThePhotoUsesAsksNothing) {
    selectPhoto();
    const auto preset = userPreset("Мягко", 0.3);
    model->applyPreset(preset.id);
    auto s = model->editor().settings();
    s.teeth.amount = 0.11;
    // Changes one value on top of the applied preset, so that there is a difference to write into
    // it.
    model->editor().setSettings(s);
    ConfirmationHost host(&window, *model, questions);
    model->requestUpdatePreset(preset);
    // Updating the preset in use goes straight through: nothing is asked, nothing is left pending,
    // and the stored teeth amount is already 0.11.
    EXPECT_TRUE(questions.records.empty());
    EXPECT_FALSE(model->confirmation());
    EXPECT_DOUBLE_EQ(model->userPresets().at(0).settings.teeth.amount, 0.11);
}

TEST_F(Confirmations, ApplyToAllIsClearedWithoutActing) {
    selectPhoto();
    ConfirmationHost host(&window, *model, questions);
    // Kept for comparison, since clearing the request must leave the photo list as it was.
    const auto photos = model->photos();
    model->setConfirmation(Confirmation::applyToAll(1, 0));
    // The host drops this kind of confirmation while setConfirmation() is still running, so the
    // model already holds none here.
    EXPECT_FALSE(model->confirmation());
    EXPECT_TRUE(questions.records.empty());
    EXPECT_EQ(model->photos(), photos);
}

TEST_F(Confirmations, ANewQuestionReplacesThePendingOne) {
    editedPhoto();
    ConfirmationHost host(&window, *model, questions);
    model->requestResetAll();
    // The 2 is only text for the title. The fixture added a single photo, and confirming clears
    // whatever the list holds.
    model->setConfirmation(Confirmation::clearList(2, 0));
    ASSERT_EQ(questions.records.size(), 2u);
    // The first question is taken back rather than left open beside the second, so an answer can
    // only concern the newer one.
    EXPECT_TRUE(questions.records[0]->withdrawn);
    EXPECT_EQ(questions.last().question.title, "Убрать все 2 фото из списка?");
    questions.answer(0);
    EXPECT_TRUE(model->photos().empty());
}

TEST_F(Confirmations, OneHostPerWindow) {
    QWidget* child = new QWidget(&window);
    // A widget inside the window and the window itself must lead to the same host. Otherwise one
    // request would be asked twice.
    ConfirmationHost& first = ConfirmationHost::of(child, *model, &questions);
    ConfirmationHost& second = ConfirmationHost::of(&window, *model, &questions);
    EXPECT_EQ(&first, &second);
    editedPhoto();
    model->requestResetAll();
    EXPECT_EQ(questions.records.size(), 1u);
    // Refuses, so that no question is left pending when the test ends.
    questions.answer(1);
}

// Through real message boxes, opened without a modal loop of their own.
class RealBox : public Confirmations {
protected:
    // Runs pending events before looking, so that opening or closing the box has taken effect.
    // Gives null when the host has no question, and callers assert on that before using the box.
    QMessageBox* shownBox(ConfirmationHost& host) {
        zr::test::processPendingEvents();
        if (!host.asked()) return nullptr;
        return MessageBoxQuestions::boxOf(*host.asked());
    }
    static std::vector<QString> buttonTexts(QMessageBox& box) {
        std::vector<QString> texts;
        for (QAbstractButton* button : box.buttons()) texts.push_back(button->text());
        // The order of buttons in a message box depends on the platform's style, so the texts are
        // sorted before they are compared.
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};

TEST_F(RealBox, ReturnAndEscapeAnswerNo) {
    editedPhoto();
    ConfirmationHost host(&window, *model, MessageBoxQuestions::shared());
    const auto before = model->editor().settings();
    // Return and the keypad's Enter are different keys in Qt, so each is tried. Every pass asks
    // anew, because the answer before it cleared the question.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        model->requestResetAll();
        QMessageBox* box = shownBox(host);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        // Window modality blocks only the window the question belongs to, not the whole
        // application.
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), "Сбросить все настройки?");
        EXPECT_EQ(box->defaultButton()->text(), "Отмена");
        EXPECT_EQ(box->escapeButton()->text(), "Отмена");
        QTest::keyClick(box, key);
        EXPECT_FALSE(model->confirmation());
        EXPECT_EQ(model->editor().settings(), before);
    }
    // Return with the focus on the confirming button still answers no; a click confirms.
    model->requestResetAll();
    QMessageBox* box = shownBox(host);
    ASSERT_NE(box, nullptr);
    QAbstractButton* reset = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Сбросить") reset = button;
    ASSERT_NE(reset, nullptr);
    // Qt normally lets a focused push button of a dialog take Return for itself, which would
    // confirm here. This step checks that the box prevents it.
    reset->setFocus();
    QTest::keyClick(reset, Qt::Key_Return);
    EXPECT_EQ(model->editor().settings(), before);
    // The refusal by Return closed the question, so it is asked once more and a new box is
    // fetched.
    model->requestResetAll();
    box = shownBox(host);
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Сбросить") button->click();
    EXPECT_EQ(model->editor().settings(), settings::DavurodSettings::defaults());
}

TEST_F(RealBox, StoppingABatchOffersOnlyStopAndContinueAndReturnContinues) {
    selectPhoto();
    // Set by hand, so no batch really runs. A stop shows as this flag falling back to false.
    batch.busy = true;
    ConfirmationHost host(&window, *model, MessageBoxQuestions::shared());
    model->setConfirmation(Confirmation::of(Kind::stopBatch));
    QMessageBox* box = shownBox(host);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(buttonTexts(*box), (std::vector<QString>{"Остановить", "Продолжить обработку"}));
    // Return takes the refusing button, which here means that the batch goes on.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(batch.busy);
    // The flag alone could hide a cancel that was called without effect, so the log is checked as
    // well.
    EXPECT_EQ(std::count(log.begin(), log.end(), "batch cancelled"), 0);
    model->setConfirmation(Confirmation::of(Kind::stopBatch));
    box = shownBox(host);
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Остановить") button->click();
    EXPECT_FALSE(batch.busy);
}

TEST_F(RealBox, TheBoxShowsItsTitleWholeAndGivesTheFocusBack) {
    editedPhoto();
    // With two fields, and the focus on the second, the test can tell focus that was given back
    // from focus that merely fell to the first field.
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    second->move(0, 40);
    first->show();
    second->show();
    window.activateWindow();
    second->setFocus(Qt::TabFocusReason);
    // Lets the activation and the focus change settle before the box opens, since this is the
    // state that must come back afterwards.
    zr::test::processPendingEvents();
    ConfirmationHost host(&window, *model, MessageBoxQuestions::shared());
    model->requestResetAll();
    QMessageBox* box = shownBox(host);
    ASSERT_NE(box, nullptr);
    QFont titleFont = box->font();
    // Bold text is wider, so measuring with it gives a cautious estimate of the title's width.
    titleFont.setBold(true);
    // The title bar's text plus room for its buttons.
    EXPECT_GE(box->width(), QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + 140);
    // The box must be the active window for its closing to hand activation back to the window
    // below.
    box->activateWindow();
    QTest::keyClick(box, Qt::Key_Escape);
    zr::test::processPendingEvents();
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(RealBox, AQuestionClearedElsewhereClosesItsBox) {
    editedPhoto();
    ConfirmationHost host(&window, *model, MessageBoxQuestions::shared());
    model->requestResetAll();
    // QPointer turns null if the box is deleted, so the check below can accept a deleted box as
    // well as a hidden one.
    QPointer<QMessageBox> box = shownBox(host);
    ASSERT_TRUE(box);
    // Clears the question in the model without any answer, as another part of the program could.
    model->setConfirmation(std::nullopt);
    zr::test::processPendingEvents();
    EXPECT_TRUE(!box || !box->isVisible());
    // Closing the box this way must not count as confirming, so the edited settings remain.
    EXPECT_NE(model->editor().settings(), settings::DavurodSettings::defaults());
}

}  // namespace
}  // namespace zr::ui::presets::test
