// The feedback sheet over the real centre on fakes: every control through its widget.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "SheetRig.h"
#include "support/ManualLane.h"
#include "support/WidgetProbe.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRProgressBar.h"
#include "ui/feedback/FeedbackSheetPresenter.h"
#include "ui/feedback/detail/AttachmentTile.h"
#include "ui/feedback/detail/FlowChips.h"
#include "ui/design/ZRPlainButton.h"

namespace zr::ui::feedback {
namespace {

using test::SheetRig;
using zr::feedback::FeedbackPhase;

// The symbols from the first star to the fifth, so that a test can compare the whole row at once
// and catch a wrong star next to the clicked one.
QStringList starSymbols(const FeedbackSheet& sheet) {
    QStringList symbols;
    for (auto* star : sheet.stars()) symbols << star->symbol();
    return symbols;
}

TEST(FeedbackSheet, ClickingTheSetStarClearsTheRatingAndAnotherStarSetsIt) {
    SheetRig rig;
    EXPECT_EQ(rig.sheet->stars()[2]->accessibleName(), "Оценка 3 из 5");
    // Stars are indexed from zero, so index 2 sets a rating of 3 and fills the first three.
    ASSERT_TRUE(zr::test::clicked(rig.sheet->stars()[2]));
    EXPECT_EQ(rig.centre().rating(), 3);
    EXPECT_EQ(starSymbols(*rig.sheet), (QStringList{"star.fill", "star.fill", "star.fill", "star", "star"}));
    EXPECT_EQ(rig.sheet->stars()[0]->color(), design::ZRPalette::warning());
    ASSERT_TRUE(zr::test::clicked(rig.sheet->stars()[2]));
    // A second click on the star that is set leaves no rating at all, which is not the same as a
    // rating of 2 or 0.
    EXPECT_EQ(rig.centre().rating(), std::nullopt);
    EXPECT_EQ(starSymbols(*rig.sheet), (QStringList{"star", "star", "star", "star", "star"}));
    ASSERT_TRUE(zr::test::clicked(rig.sheet->stars()[3]));
    EXPECT_EQ(rig.centre().rating(), 4);
    EXPECT_EQ(starSymbols(*rig.sheet).count("star.fill"), 4);
}

// A chip's choice shows in two ways that have to agree: the button kind, which a person sees, and
// the checked state, which other code and assistive tools can read.
TEST(FeedbackSheet, ChipsToggleTheirTagAndShowTheChoice) {
    SheetRig rig;
    auto* chip = rig.sheet->chips()->chips()[1];  // plastic
    EXPECT_EQ(chip->text(), "Мыло / пластик");
    ASSERT_TRUE(zr::test::clicked(chip));
    EXPECT_TRUE(rig.centre().tags().contains(zr::feedback::FeedbackTag::plastic));
    EXPECT_EQ(chip->buttonStyle().kind, design::ZRButtonKind::primary);
    EXPECT_TRUE(chip->isChecked());
    ASSERT_TRUE(zr::test::clicked(chip));
    EXPECT_TRUE(rig.centre().tags().empty());
    EXPECT_EQ(chip->buttonStyle().kind, design::ZRButtonKind::secondary);
    EXPECT_FALSE(chip->isChecked());
}

TEST(FeedbackSheet, AnEmptyFormDoesNotSendAndAnyOneAnswerEnablesSending) {
    // Each row fills in one part of the form and nothing else, so each is shown to be enough by
    // itself. An ASSERT inside a row's lambda leaves just that lambda, and the checks after the
    // call still run.
    const std::vector<std::pair<const char*, std::function<void(SheetRig&)>>> answers = {
        {"star", [](SheetRig& rig) { ASSERT_TRUE(zr::test::clicked(rig.sheet->stars()[0])); }},
        {"chip", [](SheetRig& rig) { ASSERT_TRUE(zr::test::clicked(rig.sheet->chips()->chips()[8])); }},
        {"character", [](SheetRig& rig) { QTest::keyClicks(rig.sheet->messageEditor(), "  x"); }},
        {"attachment",
         [](SheetRig& rig) {
             rig.centre().addAttachment(zr::feedback::test::attachment("a.txt", "text", "text/plain"));
         }},
    };
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        SheetRig rig;
        // Spaces and a line break are typed first: a message of white space alone counts as empty,
        // so neither the button nor the shortcut may send it.
        QTest::keyClicks(rig.sheet->messageEditor(), "   ");
        QTest::keyClick(rig.sheet->messageEditor(), Qt::Key_Return);
        EXPECT_FALSE(rig.sheet->sendButton()->isEnabled());
        // The shortcut is tried from the message field, where a plain Return makes a new line and
        // Ctrl+Return is meant to send.
        rig.sheet->messageEditor()->setFocus();
        QTest::keyClick(rig.sheet->messageEditor(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(rig.centre().phase().kind, FeedbackPhase::Kind::editing);
        answer(rig);
        EXPECT_TRUE(rig.sheet->sendButton()->isEnabled());
        rig.sheet->messageEditor()->setFocus();
        QTest::keyClick(rig.sheet->messageEditor(), Qt::Key_Return, Qt::ControlModifier);
        // The phase can be caught at sending because the request waits on the lane, which this
        // test never runs.
        EXPECT_EQ(rig.centre().phase().kind, FeedbackPhase::Kind::sending);
    }
}

// A failure's text is shown as it reads, whatever it holds: markup in it is neither applied
// nor able to pull anything into the label.
TEST(FeedbackSheet, AFailureTextIsShownAsPlainText) {
    SheetRig rig;
    ASSERT_TRUE(zr::test::clicked(rig.sheet->stars()[4]));
    const std::string hostile = "<b>bold</b> & <img src=\"file:///etc/passwd\">\nsecond line";
    // A send makes three attempts before it gives up, so three failures have to be scripted for
    // the phase to become failed.
    for (int i = 0; i < 3; ++i) rig.fixture.script().fail(hostile);
    ASSERT_TRUE(zr::test::clicked(rig.sheet->sendButton()));
    rig.fixture.runLane();
    ASSERT_EQ(rig.centre().phase().kind, FeedbackPhase::Kind::failed);
    // The label holds rich text because of its warning symbol. Reading that text back through a
    // document gives what a person sees, so markup that was escaped properly comes out as its
    // literal characters.
    QTextDocument shown;
    shown.setHtml(rig.sheet->failureLabel()->text());
    const QString plain = shown.toPlainText();
    EXPECT_TRUE(plain.contains("Не удалось отправить: <b>bold</b> & <img src=\"file:///etc/passwd\">")) << plain.toStdString();
    EXPECT_TRUE(plain.contains("second line")) << plain.toStdString();
    // Only the warning symbol is an image.
    EXPECT_EQ(rig.sheet->failureLabel()->text().count("<img"), 1);
}

// One sheet is taken through editing, sending, failed, sending again and sent. The order matters,
// because each phase must also undo what the one before it showed.
TEST(FeedbackSheet, EachPhaseShowsItsStatusAndButtons) {
    SheetRig rig;
    // An empty form cannot be sent, so a rating is given first.
    ASSERT_TRUE(zr::test::clicked(rig.sheet->stars()[4]));
    EXPECT_TRUE(rig.sheet->saveButton()->isHidden());
    EXPECT_TRUE(rig.sheet->progressBar()->isHidden());
    EXPECT_TRUE(rig.sheet->failureLabel()->isHidden());
    EXPECT_EQ(rig.sheet->sendButton()->text(), "Отправить");

    // Used up by the three attempts of the first send. The answers queued later therefore go to
    // the retry.
    for (int i = 0; i < 3; ++i) rig.fixture.script().noAnswer();
    ASSERT_TRUE(zr::test::clicked(rig.sheet->sendButton()));
    EXPECT_EQ(rig.centre().phase().kind, FeedbackPhase::Kind::sending);
    // The lane has not run yet, so the sheet can be inspected in the middle of sending: the bar is
    // shown and the button is disabled against a second send.
    EXPECT_FALSE(rig.sheet->progressBar()->isHidden());
    EXPECT_EQ(rig.sheet->progressBar()->barHeight(), 4);
    EXPECT_FALSE(rig.sheet->sendButton()->isEnabled());
    EXPECT_FALSE(rig.sheet->showsThanks());

    rig.fixture.runLane();
    ASSERT_EQ(rig.centre().phase().kind, FeedbackPhase::Kind::failed);
    EXPECT_TRUE(rig.sheet->progressBar()->isHidden());
    EXPECT_FALSE(rig.sheet->failureLabel()->isHidden());
    EXPECT_TRUE(rig.sheet->failureLabel()->accessibleName().startsWith("Не удалось отправить: "));
    EXPECT_FALSE(rig.sheet->saveButton()->isHidden());
    // A failure keeps the form, so the same button is enabled again under a new label, and saving
    // to a file becomes possible.
    EXPECT_EQ(rig.sheet->sendButton()->text(), "Повторить");
    EXPECT_TRUE(rig.sheet->sendButton()->isEnabled());
    // "Сохранить в файл" stands left of "Отмена", which stands left of the send button.
    EXPECT_LT(rig.sheet->saveButton()->x(), rig.sheet->cancelButton()->x());
    EXPECT_LT(rig.sheet->cancelButton()->x(), rig.sheet->sendButton()->x());

    // With no attachments the send is complete after two answers: the reply with the identifiers
    // and one plain success.
    rig.fixture.script().answer(200, R"({"id":"E1","upload":"T1"})");
    rig.fixture.script().answer(200);
    ASSERT_TRUE(zr::test::clicked(rig.sheet->sendButton()));
    rig.fixture.runLane();
    ASSERT_EQ(rig.centre().phase().kind, FeedbackPhase::Kind::sent);
    EXPECT_TRUE(rig.sheet->showsThanks());
    // As the default button it is what the Return key sent to the sheet below will press.
    EXPECT_TRUE(rig.sheet->closeButton()->isDefault());

    // "Закрыть" after a send ends the presentation and clears the form.
    QTest::keyClick(rig.sheet.get(), Qt::Key_Return);
    EXPECT_FALSE(rig.centre().isPresented());
    EXPECT_EQ(rig.centre().rating(), std::nullopt);
    EXPECT_EQ(rig.centre().phase().kind, FeedbackPhase::Kind::editing);
}

TEST(FeedbackSheet, SaveToFileGoesThroughTheSavePanel) {
    SheetRig rig;
    QTest::keyClicks(rig.sheet->messageEditor(), "Blurry eyes");
    // The save button is hidden until a send has failed, so the test has to get there first.
    for (int i = 0; i < 3; ++i) rig.fixture.script().noAnswer();
    ASSERT_TRUE(zr::test::clicked(rig.sheet->sendButton()));
    rig.fixture.runLane();
    ASSERT_FALSE(rig.sheet->saveButton()->isHidden());
    ASSERT_TRUE(zr::test::clicked(rig.sheet->saveButton()));
    // The request for the panel is counted after pending events are processed, so it need not be
    // made within the click itself.
    zr::test::processPendingEvents();
    EXPECT_EQ(rig.fixture.dialogs.saveRequests.size(), 1u);
}

TEST(FeedbackSheet, TilesShowPicturesOrTheDocSymbolAndRemoveByIdentity) {
    SheetRig rig;
    EXPECT_EQ(rig.sheet->counter()->text(), "0/6");
    EXPECT_TRUE(rig.sheet->tiles().empty());
    // The last argument tells the items apart. Two of them share the name face.jpg on purpose, for
    // the removal below.
    rig.centre().addAttachment(test::item("report.pdf", "%PDF-1.4", "application/pdf", 1));
    rig.centre().addAttachment(test::item("face.jpg", test::jpegBytes(200, 100), "image/jpeg", 2));
    rig.centre().addAttachment(test::item("face.jpg", test::jpegBytes(100, 100), "image/jpeg", 3));
    // Image data that does not decode is a document too.
    rig.centre().addAttachment(test::item("broken.jpg", "not a picture", "image/jpeg", 4));
    // Previews are decoded on the lane, so until it has run the pictures would look like documents
    // too.
    rig.settle();
    auto tiles = rig.sheet->tiles();
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(rig.sheet->counter()->text(), "4/6");
    EXPECT_FALSE(tiles[0]->showsPicture());
    EXPECT_TRUE(tiles[1]->showsPicture());
    EXPECT_FALSE(tiles[3]->showsPicture());
    EXPECT_EQ(tiles[1]->toolTip(), "face.jpg");
    EXPECT_EQ(tiles[1]->removeButton()->accessibleName(), "Убрать face.jpg");

    // The 2:1 picture is cropped to the square: red on the left, blue on the right, no margin.
    const QImage wide = zr::test::grabbed(*tiles[1]);
    // The bounds are loose because JPEG does not keep colours exactly. Had the picture been fitted
    // instead of cropped, the tile would show margins above and below it.
    EXPECT_GT(zr::test::colorAt(wide, {10, 40}).red(), 180);
    EXPECT_GT(zr::test::colorAt(wide, {54, 40}).blue(), 180);
    // The document tile: the grey field with the grey symbol in the middle.
    const QImage doc = zr::test::grabbed(*tiles[0]);
    EXPECT_NEAR(zr::test::colorAt(doc, {4, 60}).redF(), 0.205, 0.02);

    // Index 2 is the second face.jpg. Its name cannot tell it from the first, so its id is noted
    // before the removal.
    const auto secondId = rig.centre().attachments()[2].id;
    ASSERT_TRUE(zr::test::clicked(rig.sheet->tiles()[2]->removeButton()));
    ASSERT_EQ(rig.centre().attachments().size(), 3u);
    // The remaining face.jpg proves little by itself, as either could have stayed. The loop over
    // the ids shows that the clicked one went.
    EXPECT_EQ(rig.centre().attachments()[1].name, "face.jpg");
    for (const auto& attachment : rig.centre().attachments()) EXPECT_NE(attachment.id, secondId);
    EXPECT_EQ(rig.sheet->tiles().size(), 3u);

    // Three left and three added make the full count of six.
    for (int i = 0; i < 3; ++i) rig.centre().addAttachment(zr::feedback::test::attachment("n.txt", "x", "text/plain"));
    EXPECT_EQ(rig.sheet->counter()->text(), "6/6");
}

TEST(FeedbackSheet, PicturesAreDecodedStraightToTwiceTheTileNeverWhole) {
    struct Row {
        const char* what;
        QByteArray bytes;
        // The shorter side is brought down to 128 and the other follows: 1000 x 500 becomes 256 x
        // 128, and 300 x 600 becomes 128 x 256. A picture of 20 x 20 is not enlarged.
        QSize expected;  // empty: not a picture
    };
    const Row rows[] = {
        {"wide, reduced to cover the square", QByteArray::fromStdString(test::jpegBytes(1000, 500)), {256, 128}},
        {"tall, reduced to cover the square", QByteArray::fromStdString(test::jpegBytes(300, 600)), {128, 256}},
        {"smaller than the tile, kept", test::pngBytes(), {20, 20}},
        {"not a picture", QByteArrayLiteral("not a picture"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QImage preview = FeedbackSheet::decodedPreview(row.bytes);
        // A null image is the sign for data that is no picture. QSize made by {} counts as empty,
        // which is how the last row asks for it.
        EXPECT_EQ(preview.isNull(), row.expected.isEmpty());
        if (!row.expected.isEmpty()) {
            EXPECT_EQ(preview.size(), row.expected);
        }
    }
}

// As with the canvas: the main thread never decodes a picture; the tile shows it once the lane has.
TEST(FeedbackSheet, AnAttachedPictureIsDecodedOnTheLaneOnly) {
    // The rig's lane holds its work until the test runs it, so the state between request and
    // result can be checked.
    SheetRig rig;
    auto& fixture = rig.fixture;
    auto& lane = rig.lane;
    auto& sheet = *rig.sheet;
    fixture.centre->addAttachment(test::item("face.jpg", test::jpegBytes(400, 200), "image/jpeg", 1));
    fixture.centre->addAttachment(test::item("notes.pdf", "%PDF-1.4", "application/pdf", 2));
    zr::test::processPendingEvents();
    ASSERT_EQ(sheet.tiles().size(), 2u);
    EXPECT_FALSE(sheet.tiles()[0]->showsPicture());
    // One decode waits, for the picture only; the sheet refreshing meanwhile asks for no other.
    EXPECT_EQ(lane.waitingCount(), 1u);
    fixture.centre->addAttachment(test::item("more.txt", "x", "text/plain", 3));
    zr::test::processPendingEvents();
    EXPECT_EQ(lane.waitingCount(), 1u);

    lane.runAll();
    // The finished preview reaches the sheet through the event loop, so running the lane alone
    // would not change the tile.
    zr::test::processPendingEvents();
    ASSERT_EQ(sheet.tiles().size(), 3u);
    EXPECT_TRUE(sheet.tiles()[0]->showsPicture());
    EXPECT_FALSE(sheet.tiles()[1]->showsPicture());
    EXPECT_EQ(lane.waitingCount(), 0u);
}

// A picture removed while it is decoded: its late preview is dropped, nothing is shown for it.
TEST(FeedbackSheet, APictureRemovedBeforeItsDecodeEndsLeavesNoTile) {
    SheetRig rig;
    auto& fixture = rig.fixture;
    auto& lane = rig.lane;
    auto& sheet = *rig.sheet;
    fixture.centre->addAttachment(test::item("face.jpg", test::jpegBytes(400, 200), "image/jpeg", 1));
    zr::test::processPendingEvents();
    // Removed while its decode still waits on the lane. The work runs all the same, and its result
    // has to be matched against an attachment that no longer exists.
    fixture.centre->removeAttachment(fixture.centre->attachments()[0].id);
    zr::test::processPendingEvents();
    lane.runAll();
    zr::test::processPendingEvents();
    EXPECT_TRUE(sheet.tiles().empty());
}

// A chosen or dropped picture file and pasted image data are read, decoded and encoded on the
// lane only: nothing joins the form until the lane has run, then the picture does.
TEST(FeedbackSheet, ChosenDroppedAndPastedPicturesAreReadOnTheLaneOnly) {
    enum class Way { chosen, dropped, pasted };
    struct Case {
        const char* what;
        Way way;
        // The name expected on the attachment. Pasted data comes without a file name, so it gets
        // image.jpg.
        std::string name;
    };
    for (const Case& c :
         {Case{"a chosen file", Way::chosen, "face.jpg"}, Case{"a dropped file", Way::dropped, "face.jpg"},
          Case{"pasted image data", Way::pasted, "image.jpg"}}) {
        SCOPED_TRACE(c.what);
        SheetRig rig;
        const std::string bytes = test::jpegBytes(400, 200);
        const auto file = rig.fixture.folder / "face.jpg";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the sheet reads it.
        std::ofstream(file, std::ios::binary) << bytes;
        if (c.way == Way::chosen) {
            // The fake panel's answer is queued before the click, since the click is what asks for
            // it.
            rig.fixture.dialogs.openAnswers.push_back({file});
            ASSERT_TRUE(zr::test::clicked(rig.sheet->addFilesButton()));
        } else if (c.way == Way::dropped) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
            QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            // A drop follows a drag that entered first, so both events are sent in that order.
            QApplication::sendEvent(rig.sheet.get(), &enter);
            QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(rig.sheet.get(), &drop);
            EXPECT_TRUE(drop.isAccepted());
        } else {
            // The clipboard takes ownership of the data, hence new without a delete. The dropped
            // data stays the test's own and can live on the stack.
            auto* data = new QMimeData;
            data->setData("image/jpeg", QByteArray::fromStdString(bytes));
            QApplication::clipboard()->setMimeData(data);
            // Sent to the sheet itself, because a paste in the message field belongs to the field.
            QTest::keyClick(rig.sheet.get(), Qt::Key_V, Qt::ControlModifier);
        }
        zr::test::processPendingEvents();
        EXPECT_TRUE(rig.fixture.centre->attachments().empty());
        // One piece of work waits and the form is still empty, so neither reading nor encoding has
        // been done during the event. The bytes cannot have been attached unprocessed either.
        EXPECT_EQ(rig.lane.waitingCount(), 1u);

        rig.lane.runAll();
        zr::test::processPendingEvents();
        ASSERT_EQ(rig.fixture.centre->attachments().size(), 1u);
        EXPECT_EQ(rig.fixture.centre->attachments()[0].name, c.name);
        EXPECT_EQ(rig.sheet->tiles().size(), 1u);
    }
}

// The current photo is rendered and encoded on the lane only: after the click the main thread has
// rendered nothing, the tiles come once the lane has run, and a second click meanwhile adds no copy.
TEST(FeedbackSheet, TheCurrentPhotoIsRenderedAndEncodedOnTheLaneOnly) {
    SheetRig rig;
    auto& workspace = *rig.fixture.workspace;
    workspace.photo = zr::feedback::ReportPhoto{"portrait.tif", 600, 400, 1, true, std::nullopt};
    // Two greys, 90 before and 160 after, so the two renderings are different pictures.
    workspace.picture = [](bool before) { return zr::feedback::test::greyPicture(600, 400, before ? 90 : 160); };
    // The sheet is not told when the fake workspace changes, so it is asked to look again.
    rig.sheet->refreshPhotoButton();

    ASSERT_TRUE(zr::test::clicked(rig.sheet->attachPhotoButton()));
    zr::test::processPendingEvents();
    EXPECT_TRUE(workspace.renders.empty());
    EXPECT_TRUE(rig.fixture.centre->attachments().empty());
    EXPECT_EQ(rig.lane.waitingCount(), 1u);
    // The button stays disabled while the work waits, which is what keeps a second click from
    // adding the photo twice.
    EXPECT_FALSE(rig.sheet->attachPhotoButton()->isEnabled());

    rig.lane.runAll();
    zr::test::processPendingEvents();
    // One piece of work on the lane makes both renderings, before and after, and each becomes an
    // attachment.
    EXPECT_EQ(workspace.renders.size(), 2u);
    ASSERT_EQ(rig.fixture.centre->attachments().size(), 2u);
    // The original extension gives way to .jpg, as the rendering is encoded anew, and the suffix
    // marks the picture after editing.
    EXPECT_EQ(rig.fixture.centre->attachments()[1].name, "portrait-после.jpg");
    EXPECT_EQ(rig.sheet->tiles().size(), 2u);
    EXPECT_TRUE(rig.sheet->attachPhotoButton()->isEnabled());
}

// Closed before the lane runs: nothing is rendered for it and nothing is attached afterwards.
TEST(FeedbackSheet, ASheetClosedBeforeThePhotoIsRenderedLeavesNothingBehind) {
    SheetRig rig;
    auto& workspace = *rig.fixture.workspace;
    workspace.photo = zr::feedback::ReportPhoto{"portrait.tif", 600, 400, 1, true, std::nullopt};
    workspace.picture = [](bool before) { return zr::feedback::test::greyPicture(600, 400, before ? 90 : 160); };
    rig.sheet->refreshPhotoButton();
    ASSERT_TRUE(zr::test::clicked(rig.sheet->attachPhotoButton()));
    zr::test::processPendingEvents();

    // The sheet goes while its work still waits. The lane belongs to the rig and lives on, so the
    // work does run and must notice that nobody wants its result.
    rig.sheet.reset();
    rig.lane.runAll();
    zr::test::processPendingEvents();
    EXPECT_TRUE(workspace.renders.empty());
    EXPECT_TRUE(rig.fixture.centre->attachments().empty());
    // Closing the sheet is no failure, so no error may be left for the next time the form opens.
    EXPECT_FALSE(rig.fixture.centre->attachmentError());
}

TEST(FeedbackSheet, TheCurrentPhotoButtonFollowsTheOpenSession) {
    SheetRig rig;
    EXPECT_TRUE(rig.sheet->attachPhotoButton()->isEnabled());
    // Changing the fake's flag sends no signal. The button follows once refreshPhotoButton() is
    // called.
    rig.fixture.workspace->sessionOpen = false;
    rig.sheet->refreshPhotoButton();
    EXPECT_FALSE(rig.sheet->attachPhotoButton()->isEnabled());

    // A centre whose workspace is gone cannot attach a photo either.
    zr::feedback::test::CentreFixture alone;
    FeedbackSheet sheet(*alone.centre, rig.lane);
    EXPECT_FALSE(sheet.attachPhotoButton()->isEnabled());
}

// Both ways in end in the same list of attachments. The counts of 1, 1 and 2 show that the paste
// in the message field adds nothing and the one outside it does.
TEST(FeedbackSheet, AddFilesUsesTheOpenPanelAndAPasteOutsideTheFieldsAttaches) {
    SheetRig rig;
    const auto file = rig.fixture.folder / "notes.txt";
    std::ofstream(file) << "what I saw";
    rig.fixture.dialogs.openAnswers.push_back({file});
    ASSERT_TRUE(zr::test::clicked(rig.sheet->addFilesButton()));
    rig.settle();
    ASSERT_EQ(rig.centre().attachments().size(), 1u);
    EXPECT_EQ(rig.centre().attachments()[0].name, "notes.txt");

    auto* data = new QMimeData;
    data->setData("image/png", test::pngBytes());
    QApplication::clipboard()->setMimeData(data);
    // In the message field a paste is the field's own.
    rig.sheet->messageEditor()->setFocus();
    // The clipboard holds image data and no text, and the field has the focus. The sheet must
    // leave the key to the field even though it could use the picture.
    QTest::keyClick(rig.sheet->messageEditor(), Qt::Key_V, Qt::ControlModifier);
    rig.settle();
    EXPECT_EQ(rig.centre().attachments().size(), 1u);
    // The focus moves to a button, which has no use for a paste, so the same key now reaches the
    // sheet.
    rig.sheet->addFilesButton()->setFocus();
    QTest::keyClick(rig.sheet->addFilesButton(), Qt::Key_V, Qt::ControlModifier);
    rig.settle();
    EXPECT_EQ(rig.centre().attachments().size(), 2u);
}

TEST(FeedbackSheet, ADragTurnsTheBorderAndHintTealAndTheDropAttaches) {
    SheetRig rig;
    const auto file = rig.fixture.folder / "note.txt";
    std::ofstream(file) << "x";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    const QPoint inside(100, 100);
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.sheet.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(rig.sheet->isDropTargeted());
    EXPECT_EQ(rig.sheet->dropHint()->palette().color(QPalette::WindowText), design::ZRPalette::accent());
    const QImage hovered = zr::test::grabbed(*rig.sheet);
    // Sampled at the middle of the top edge, 7 down, on the border line. Teal means strong green
    // and blue; once the drag has left, green at the same point falls below 60.
    const QColor border = zr::test::colorAt(hovered, {rig.sheet->width() / 2.0, 7});
    EXPECT_GT(border.green(), 150);
    EXPECT_GT(border.blue(), 150);

    // A drag may leave without dropping, and then both border and hint must return to their
    // resting colours.
    QDragLeaveEvent leave;
    QApplication::sendEvent(rig.sheet.get(), &leave);
    EXPECT_FALSE(rig.sheet->isDropTargeted());
    EXPECT_EQ(rig.sheet->dropHint()->palette().color(QPalette::WindowText), design::whiteLevel(0.45));
    const QImage calm = zr::test::grabbed(*rig.sheet);
    EXPECT_LT(zr::test::colorAt(calm, {rig.sheet->width() / 2.0, 7}).green(), 60);

    // The drag enters again, as leaving ended the first one, and this time it ends in a drop.
    QApplication::sendEvent(rig.sheet.get(), &enter);
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.sheet.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // No leave event comes after a drop, so the drop has to clear the highlight itself.
    EXPECT_FALSE(rig.sheet->isDropTargeted());
    // The file is read on the lane, so the attachment appears after settling and not with the
    // drop.
    rig.settle();
    EXPECT_EQ(rig.centre().attachments().size(), 1u);
}

// The form's contents live in the centre and not in the sheet, so each opening can build a new
// sheet that shows what was entered before. The presenter creates and removes it as the centre's
// presented state changes.
TEST(FeedbackSheet, ThePresenterFollowsTheCentreAndEscapeKeepsTheForm) {
    zr::feedback::test::CentreFixture fixture;
    fixture.attach();
    QWidget window;
    window.resize(900, 700);
    window.show();
    // Declared before the presenter, which uses it, so it is destroyed after it.
    zr::test::ManualLane lane;
    FeedbackSheetPresenter presenter(*fixture.centre, &window, lane);
    EXPECT_EQ(presenter.sheet(), nullptr);
    fixture.centre->open(false);
    // The sheet exists as soon as open() returns, with no events processed in between. Closing is
    // different: the pointer is checked after pending events have run.
    ASSERT_NE(presenter.sheet(), nullptr);
    EXPECT_EQ(presenter.sheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(presenter.sheet()->width(), FeedbackSheet::sheetWidth);
    QTest::keyClicks(presenter.sheet()->messageEditor(), "Skin too smooth");
    fixture.centre->addAttachment(zr::feedback::test::attachment("a.pdf", "%PDF", "application/pdf"));

    // Escape is pressed inside the message field, so the key has to pass through the field to the
    // sheet.
    QTest::keyClick(presenter.sheet()->messageEditor(), Qt::Key_Escape);
    zr::test::processPendingEvents();
    EXPECT_FALSE(fixture.centre->isPresented());
    EXPECT_EQ(presenter.sheet(), nullptr);

    fixture.centre->open(false);
    ASSERT_NE(presenter.sheet(), nullptr);
    // Typed text and attachment both come back, although the sheet they were entered in is gone.
    EXPECT_EQ(presenter.sheet()->messageEditor()->toPlainText(), "Skin too smooth");
    EXPECT_EQ(presenter.sheet()->tiles().size(), 1u);

    // "Отмена" keeps the form as well; the centre closing the presentation closes the sheet.
    ASSERT_TRUE(zr::test::clicked(presenter.sheet()->cancelButton()));
    zr::test::processPendingEvents();
    EXPECT_FALSE(fixture.centre->isPresented());
    EXPECT_EQ(fixture.centre->message(), "Skin too smooth");
    fixture.centre->open(false);
    // The third way to close starts at the centre, with no key or button involved, and the
    // presenter has to follow it.
    fixture.centre->setPresented(false);
    zr::test::processPendingEvents();
    EXPECT_EQ(presenter.sheet(), nullptr);
}

}  // namespace
}  // namespace zr::ui::feedback
