// Pictures of the column with a photograph (groups open and closed), the welcome card, both
// preset sheets, the name-conflict question and every confirmation, in Russian and English;
// each checks a painted token where nothing else is drawn.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "ColumnFixture.h"
#include "support/WidgetProbe.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/presets/ConfirmationHost.h"
#include "ui/presets/MessageBoxQuestions.h"
#include "ui/presets/PresetNameForm.h"
#include "ui/presets/PresetSaveSheet.h"
#include "ui/presets/PresetSheetsHost.h"

namespace zr::ui::toolcolumn::test {
namespace {

using toolcolumn::ToolColumnSection;
using workspace::Confirmation;

// Runs each test once per interface language. The tests drive the model, let the interface settle,
// then save a picture; the shoot helpers also fail on any label whose text is cut off.
class ToolColumnScreenshots : public ColumnFixture, public testing::WithParamInterface<design::InterfaceLanguage> {
protected:
    void SetUp() override {
        ColumnFixture::SetUp();
        recordQuestions = false;
        design::installTranslations(GetParam());
    }
    // A failed ASSERT leaves the test early and may leave a sheet with a question on top of it, so
    // modals are closed one by one before the base fixture is torn down. Russian is put back last,
    // so that an English run does not pass its language on to the next test.
    void TearDown() override {
        while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        ColumnFixture::TearDown();
        design::installTranslations(design::InterfaceLanguage::russian);
    }
    // Language and pixel ratio are part of the name, so runs do not overwrite each other:
    // "welcome" in English at ratio 2 becomes inspector-welcome-en-x2.
    QString name(const QString& what) const {
        return QStringLiteral("inspector-%1-%2-x%3")
            .arg(what, GetParam() == design::InterfaceLanguage::english ? "en" : "ru")
            .arg(qApp->devicePixelRatio());
    }
    // The picture is saved before the check, so it is there to look at when a label is reported as
    // clipped.
    void shoot(QWidget& widget, const QString& what) {
        zr::test::saveScreenshot(zr::test::grabbed(widget), name(what));
        expectWhole(widget, what);
    }
    // A message box paints no background of its own: its window's is taken with it.
    void shootBox(QWidget& box, const QString& what) {
        zr::test::saveScreenshot(box.grab().toImage(), name(what));
        expectWhole(box, what);
    }
    // ADD_FAILURE does not stop the test, so one run lists every clipped label and still takes the
    // remaining pictures.
    static void expectWhole(QWidget& widget, const QString& what) {
        for (const std::string& cut : zr::test::clippedLabels(widget))
            ADD_FAILURE() << what.toStdString() << ": " << cut;
    }
};

TEST_P(ToolColumnScreenshots, TheColumnWithAPhotoAndTheWelcomeCard) {
    // The column is built before any photo is added, since the welcome card is what it shows
    // without one.
    column();
    const QImage welcome = zr::test::grabbed(*view);
    // The panel's own fill beside the welcome card's text.
    EXPECT_LT(zr::test::meanLuminance(welcome, {2, 2, 8, 8}), 60);
    zr::test::saveScreenshot(welcome, name("welcome"));

    photos(3);
    auto s = model->editor().settings();
    // The shape group has no tool on by default and would stay closed; volume opens it for the
    // picture.
    s.volume.enabled = true;
    s.teeth.amount = 0.3;
    model->editor().apply(s, std::nullopt);
    model->setMaskTool(settings::DavurodTool::dodgeBurn);
    settle();
    const QImage open = zr::test::grabbed(*view);
    // The footer's grey at its bottom-left corner, inside the padding.
    const QColor footer = zr::test::colorAt(open, {3, view->height() - 3.0});
    // About 24 to 33 on a scale of 255.
    EXPECT_NEAR(footer.redF(), 0.112, 0.02);
    zr::test::saveScreenshot(open, name("column-open"));

    for (const auto section : ToolColumnRules::sections()) view->setSectionOpen(section, false);
    settle();
    shoot(*view, "column-closed");
}

TEST_P(ToolColumnScreenshots, SheetsAndTheNameConflict) {
    photos(1);
    column();
    model->reloadUserPresets();
    presets.create(settings::DavurodSettings::defaults(), "Мягкий свет");
    // The preset was created directly in the store, so the model has to reload before it can
    // notice the name conflict or offer the preset for renaming.
    model->reloadUserPresets();
    auto& sheets = presets::PresetSheetsHost::of(window.get(), *model, &presets::MessageBoxQuestions::shared());
    model->requestSavePreset(true);
    settle();
    auto* save = qobject_cast<presets::PresetSaveSheet*>(sheets.sheet());
    ASSERT_NE(save, nullptr);
    shoot(*save, "save-sheet");
    // Differs from the stored name only in the case of its first letter, which must still count as
    // a conflict.
    save->form()->field()->setText("мягкий свет");
    settle();
    const QImage warned = zr::test::grabbed(*save);
    // The field's border takes the warning colour.
    const QPointF edge = QPointF(save->form()->fieldFrame()->mapTo(save, QPoint(0, 0))) + QPointF(40, 0.5);
    const QColor border = zr::test::colorAt(warned, edge);
    EXPECT_GT(border.red(), border.blue() + 40) << "warm, not the accent";
    zr::test::saveScreenshot(warned, name("save-sheet-conflict"));
    save->save();
    settle();
    QMessageBox* alert = nullptr;
    // The question is a window of its own, not a child found through the sheet, so it is searched
    // for among the visible top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) alert = box;
    ASSERT_NE(alert, nullptr);
    shootBox(*alert, "save-conflict-question");
    // The question is refused first and the sheet after it, which keeps the stored preset and
    // leaves no sheet open when the rename sheet is requested.
    alert->reject();
    settle();
    save->reject();
    settle();

    workspace::PresetSheet rename;
    rename.kind = workspace::PresetSheet::Kind::rename;
    // front() needs a non-empty list; the preset created above provides it.
    rename.preset = model->userPresets().front();
    model->setPresetSheet(rename);
    settle();
    ASSERT_NE(sheets.sheet(), nullptr);
    shoot(*sheets.sheet(), "rename-sheet");
}

TEST_P(ToolColumnScreenshots, EveryConfirmation) {
    photos(2);
    column();
    auto& host = presets::ConfirmationHost::of(window.get(), *model, &presets::MessageBoxQuestions::shared());
    settings::DavurodPreset preset;
    preset.id = "p";
    preset.name = "Мягкий свет";
    const std::pair<const char*, Confirmation> cases[] = {
        {"delete-preset", Confirmation::deletePreset(preset)},
        {"overwrite-preset", Confirmation::overwritePreset(preset)},
        {"remove-photo", Confirmation::removePhotos({ids()[0]}, "IMG_0042.jpg")},
        {"remove-photos", Confirmation::removePhotos({ids()[0], ids()[1]}, std::nullopt)},
        {"clear-list", Confirmation::clearList(2, 1)},
        {"replace-originals", Confirmation::replaceOriginals(2)},
        {"reset-all", Confirmation::of(Confirmation::Kind::resetAll)},
        {"stop-batch", Confirmation::of(Confirmation::Kind::stopBatch)},
    };
    // Each question is refused before the next is set. The ASSERTs guard the dereferences after
    // them, and refusing must also clear the model's confirmation, or the next round would start
    // with an old one pending.
    for (const auto& [what, value] : cases) {
        model->setConfirmation(value);
        settle();
        ASSERT_NE(host.asked(), nullptr) << what;
        QMessageBox* box = presets::MessageBoxQuestions::boxOf(*host.asked());
        ASSERT_NE(box, nullptr) << what;
        shootBox(*box, QStringLiteral("confirm-%1").arg(what));
        box->reject();
        settle();
        EXPECT_FALSE(model->confirmation()) << what;
    }
    // Covers the removal and clear-list cases: had refusing one of them acted as consent, fewer
    // than two photos would be left.
    EXPECT_EQ(model->photos().size(), 2u) << "nothing was confirmed";
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolColumnScreenshots,
                         testing::Values(design::InterfaceLanguage::russian, design::InterfaceLanguage::english),
                         [](const auto& info) {
                             // Becomes the suffix of the test name, where gtest accepts only
                             // letters, digits and underscores.
                             return info.param == design::InterfaceLanguage::english ? "English" : "Russian";
                         });

}  // namespace
}  // namespace zr::ui::toolcolumn::test
