// The texts the core and the application layer hand to the views, in each interface language:
// English with no Cyrillic letter left, Russian as the texts are written.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "app/AppCommands.h"
#include "batch/BatchController.h"
#include "batch/BatchFailureText.h"
#include "batch/DurationText.h"
#include "engine/ImageIOError.h"
#include "host/PluginInstallation.h"
#include "host/plugins/PluginTestRoots.h"
#include "looks/BuiltInLook.h"
#include "support/LanguageScreenshot.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/toolcolumn/LookChoiceBuild.h"
#include "workspace/ErrorTexts.h"

namespace zr::app {
namespace {

using ui::design::InterfaceLanguage;
using workspace::WorkspaceModel;

// Each std::string is read as UTF-8, so Cyrillic letters and curly quotes survive the change to
// QString.
QStringList listed(const std::vector<std::string>& texts) {
    QStringList result;
    for (const auto& text : texts) result << QString::fromStdString(text);
    return result;
}

// What the installer reports on computers that between them give every status line it writes.
std::vector<host::plugins::PluginStatus> installerStatuses() {
    // The computers are added in a fixed order, and the English test reads one status by its index
    // (statuses[3]), so a computer put in earlier would shift that index.
    std::vector<host::plugins::PluginStatus> statuses;
    const auto add = [&statuses](const std::vector<host::plugins::PluginStatus>& more) {
        statuses.insert(statuses.end(), more.begin(), more.end());
    };
    // A computer with nothing added gives the statuses for absent host programs.
    zr::test::PluginTestRoots empty;
    add(empty.installer("1.0").pluginStatuses());

    // Two Photoshop folders with different flags, plus a Lightroom folder, give a status that has
    // to carry counts: the English check expects "(1 of 2)" among these lines.
    zr::test::PluginTestRoots both;
    both.addPhotoshop("Adobe Photoshop 2024", true);
    both.addPhotoshop("Adobe Photoshop 2025", false);
    std::filesystem::create_directories(both.roots().applications /
                                        "Adobe Lightroom Classic/Adobe Lightroom Classic.app");
    add(both.installer("1.0").pluginStatuses());

    // The installer comes first here because its own methods name the folders to create. The
    // folders must exist before pluginStatuses() is called, and the panel folder is for 0.5 while
    // the installer is at 1.0, so the panel found is an older one.
    zr::test::PluginTestRoots installed;
    auto installer = installed.installer("1.0");
    std::filesystem::create_directories(installer.installedPanelFolder("0.5"));
    std::filesystem::create_directories(installer.installedLightroomFolder());
    installed.addPhotoshop("Adobe Photoshop 2025", false);
    add(installer.pluginStatuses());
    return statuses;
}

// The order matters to the tests that index into the collected texts: tooSmall is third, and the
// list takes positions 0 to 5 wherever other errors are added after it. Each entry must also have
// both a failure reason and a recovery suggestion, since the test dereferences the two.
std::vector<engine::ImageIOError> loadingFailures() {
    return {engine::ImageIOError::unreadable("a.png"),       engine::ImageIOError::missing("a.png"),
            engine::ImageIOError::tooSmall("a.png", 10, 12), engine::ImageIOError::unsupported("a.png"),
            engine::ImageIOError::tooLarge("a.png"),         engine::ImageIOError::tooLargeForMemory("a.png")};
}

// The model fixture supplies the test base, so WithParamInterface only adds GetParam(), and each
// TEST_P of this class runs once for each language.
class LanguageTexts : public workspace::test::WorkspaceModelFixture,
                      public testing::WithParamInterface<InterfaceLanguage> {
protected:
    // The window is declared before the commands, so the commands are destroyed first, while the
    // menu bar they were built on still exists.
    QMainWindow window;
    std::unique_ptr<AppCommands> commands;

    void SetUp() override {
        // The translations go in before the model is made, so a text the model builds during its
        // construction is already in the language under test. If they can't be installed, the
        // fatal assertion keeps the test body from running in the wrong language.
        ASSERT_TRUE(ui::design::installTranslations(GetParam()));
        make();
    }
    // Installed translations serve the whole process, so Russian is put back for the tests that
    // run after this one.
    void TearDown() override { ui::design::installTranslations(InterfaceLanguage::russian); }
    bool english() const { return GetParam() == InterfaceLanguage::english; }

    void buildMenus() {
        // Only what the menus need is filled in: the batch is never busy, and starting a batch or
        // quitting does nothing. The workspace is a raw pointer into the fixture's model, which
        // therefore has to outlive the commands.
        AppCommandServices services;
        services.workspace = model.get();
        services.batchBusy = [] { return false; };
        services.startBatch = [] {};
        services.quit = [] {};
        services.mainWindow = [this]() -> QWidget* { return &window; };
        commands = std::make_unique<AppCommands>(*window.menuBar(), std::move(services));
    }

    // What the Retouch menu shows for each built-in preset, in the presets' order.
    QStringList builtInPresetRows() {
        // Rows are looked up by the action id, "preset." followed by the preset's id, and not by
        // walking the menu, so other menu entries can't disturb the comparison with the preset
        // names.
        QStringList rows;
        for (const auto& preset : model->builtInPresets())
            rows << commands->action(QStringLiteral("preset.") + QString::fromStdString(preset.id))->text();
        return rows;
    }
};

// Builds pairs of lists, the texts as shown and the Russian texts they start from, and checks them
// in one table. The Russian run demands exact equality; the English run demands texts that are
// neither empty nor Cyrillic, then compares a few of them word for word.
TEST_P(LanguageTexts, TextsFromTheCoreAndTheApplicationLayerComeInTheInterfaceLanguage) {
    buildMenus();
    std::vector<std::string> builtInNames;
    for (const auto& preset : model->builtInPresets()) builtInNames.push_back(preset.name);
    QStringList lookNames;
    QStringList russianLookNames;
    for (const auto& look : looks::BuiltInLook::all()) {
        const std::string name = looks::BuiltInLook::displayName(look);
        // The view's own function makes the shown name from the id, the Russian name and the
        // built-in kind, while the plain Russian name goes to the other list at the same position.
        lookNames << ui::toolcolumn::shownLookName({look.id(), name, looks::LookChoice::Kind::builtIn});
        russianLookNames << QString::fromStdString(name);
    }
    QStringList failureTexts;
    QStringList russianFailureTexts;
    for (const auto& failure : loadingFailures()) {
        const auto shown = WorkspaceModel::loadingFailureTexts(failure);
        // Stops the test here if a failure has no texts, before the optional is dereferenced
        // below.
        ASSERT_TRUE(shown) << failure.caseDescription();
        // Each failure adds two entries, reason then advice, so failure number k, counted from 0,
        // has its reason at 2k and its advice at 2k + 1. The Russian list is filled in the same
        // order.
        failureTexts << QString::fromStdString(shown->reason) << QString::fromStdString(shown->advice);
        russianFailureTexts << QString::fromStdString(*failure.failureReason())
                            << QString::fromStdString(*failure.recoverySuggestion());
    }
    // Every input and output error, as notices and batch cells say it; Russian as the core words it.
    QStringList errorTexts;
    QStringList russianErrorTexts;
    // The loading failures take positions 0 to 5 and the others follow in the order written: the
    // plain write failure is 6, ENOSPC 7, EROFS 8 and the number 1234 is 9. New errors belong at
    // the end, or the indexes checked below must move with them.
    std::vector<engine::ImageIOError> errors = loadingFailures();
    for (const auto& more :
         {engine::ImageIOError::writeFailed("a.png"), engine::ImageIOError::writeFailed("/tmp/out/a.png", ENOSPC),
          engine::ImageIOError::writeFailed("/tmp/out/a.png", EROFS),
          engine::ImageIOError::writeFailed("/tmp/out/a.png", 1234), engine::ImageIOError::formatMismatch("a.png"),
          engine::ImageIOError::notReplaceable("a.png"), engine::ImageIOError::corruptRender("a.png")})
        errors.push_back(more);
    for (const auto& error : errors) {
        // The message function takes an exception pointer, as a catch block would hand it over, so
        // each error is wrapped without being thrown.
        errorTexts << QString::fromStdString(workspace::localizedErrorMessage(std::make_exception_ptr(error)));
        russianErrorTexts << QString::fromStdString(error.userMessage());
    }
    const engine::ImageIOError gone = engine::ImageIOError::missing("a.png");
    // A batch cell says more than a notice: the message, a full stop and a space, then the reason.
    // The Russian text is put together by hand here to pin that form.
    errorTexts << QString::fromStdString(batch::batchFailureText(std::make_exception_ptr(gone)));
    russianErrorTexts << QString::fromStdString(gone.userMessage() + ". " + *gone.failureReason());
    QStringList statuses;
    QStringList russianStatuses;
    // The shown side passes through shownPluginStatuses(), the Russian side keeps the installer's
    // own details. installerStatuses() runs once for each side with fresh folders, so the two
    // lists match only while the details don't depend on where those folders lie.
    for (const auto& status : host::shownPluginStatuses(installerStatuses()))
        statuses << QString::fromStdString(status.detail);
    for (const auto& status : installerStatuses()) russianStatuses << QString::fromStdString(status.detail);

    struct Row {
        const char* what;
        QStringList shown;
        QStringList russian;  // empty: only English is checked
    };
    // The durations are worked out by hand: 125 s is 2 × 60 + 5, so 2 min 5 s, and 5400 s is 90
    // min, so 1 h 30 min. A missing duration becomes an empty string, which fails in both
    // languages. For the plurals the Russian source text is itself the lookup key, so rewording
    // the button means changing the key here too.
    const std::vector<Row> rows = {
        {"built-in preset names", listed([&] {
             std::vector<std::string> shown;
             for (const auto& preset : model->builtInPresets())
                 shown.push_back(WorkspaceModel::shownPresetName(preset));
             return shown;
         }()),
         listed(builtInNames)},
        {"the Retouch menu's presets", builtInPresetRows(), listed(builtInNames)},
        {"look names", lookNames, russianLookNames},
        {"plug-in statuses", statuses, russianStatuses},
        {"loading failures", failureTexts, russianFailureTexts},
        {"input and output errors", errorTexts, russianErrorTexts},
        {"a duration",
         {batch::durationText(125, batch::DurationUnits::minutesSeconds).value_or(QString()),
          batch::durationText(5400, batch::DurationUnits::hoursMinutes).value_or(QString())},
         {QStringLiteral("2 мин 5 с"), QStringLiteral("1 ч 30 мин")}},
        {"a plural the application layer fills",
         {zr::batch::BatchController::notificationText(1, 1, 0, std::nullopt).second,
          zr::batch::BatchController::notificationText(2, 3, 0, std::nullopt).second},
         {QStringLiteral("Обработано 1 из 1 фото"), QStringLiteral("Обработано 2 из 3 фото")}},
        {"a plural",
         {QCoreApplication::translate("zr::ui::batch::BatchCommandBar", "Обработать %n фото", nullptr, 1),
          QCoreApplication::translate("zr::ui::batch::BatchCommandBar", "Обработать %n фото", nullptr, 3)},
         {QStringLiteral("Обработать 1 фото"), QStringLiteral("Обработать 3 фото")}},
    };
    // The range is the Unicode Cyrillic block, U+0400 to U+04FF, so one letter left untranslated
    // is enough to fail a text.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An empty list would pass the English loop without a single check, so it is refused
        // first.
        ASSERT_FALSE(row.shown.isEmpty());
        if (english()) {
            for (const QString& text : row.shown) {
                EXPECT_FALSE(text.isEmpty());
                EXPECT_FALSE(text.contains(cyrillic)) << text.toStdString();
            }
        } else {
            // Joining with line breaks compares number, order and wording in one step, and a
            // failure prints the whole list as readable text.
            EXPECT_EQ(row.shown.join(QLatin1Char('\n')).toStdString(),
                      row.russian.join(QLatin1Char('\n')).toStdString());
        }
    }
    if (english()) {
        // The counts stay in their places and the plural follows them.
        EXPECT_EQ(statuses[3].toStdString(), "Panel not installed · scripts: “File → Scripts” (1 of 2)");
        // Index 4 is the reason of the third failure, tooSmall: two entries for each of the two
        // failures before it. Its 10 and 12 must come out in that order around the × sign.
        EXPECT_EQ(failureTexts[4].toStdString(), "The photo is only 10×12 px; at least 16×16 px is needed");
        EXPECT_EQ(lookNames.front().toStdString(), "Clean Colour");
        EXPECT_EQ(zr::batch::BatchController::notificationText(1, 1, 0, std::nullopt).second.toStdString(),
                  "Processed 1 of 1 photo");
        EXPECT_EQ(zr::batch::BatchController::notificationText(2, 3, 0, std::nullopt).second.toStdString(),
                  "Processed 2 of 3 photos");
        // Index 7 is the ENOSPC failure. The path "/tmp/out/a.png" is split into file name and
        // folder, and the error number becomes words.
        EXPECT_EQ(errorTexts[7].toStdString(), "Couldn’t save “a.png” in the folder “/tmp/out”: the disk is full");
        // Index 9 is the failure with 1234, a number with no wording of its own, so the number
        // itself is shown.
        EXPECT_EQ(errorTexts[9].toStdString(), "Couldn’t save “a.png” in the folder “/tmp/out”: system error 1234");
        // The fourth argument both replaces %n and picks the plural form: 1 gives "photo" in
        // English, where the Russian word stays the same for 1 and 3.
        EXPECT_EQ(QCoreApplication::translate("zr::ui::batch::BatchCommandBar", "Обработать %n фото", nullptr, 1)
                      .toStdString(),
                  "Process 1 photo");
    }
}

// Covers texts put together from a template and a name or a number, where a translated template
// could still carry a Russian name, or the other way round.
TEST_P(LanguageTexts, NoticesAndTheProposedPresetNameComeWhollyInTheInterfaceLanguage) {
    // The proposed name is built from the preset applied to the selected photo, so a photo has to
    // be added, settled and selected before applyPreset().
    addAndSettle({photoFile("a.png")});
    model->selectPhoto(model->photos()[0].id);
    zr::test::processPendingEvents();
    model->applyPreset("natural");
    const std::string proposal = model->suggestedPresetName();

    settings::PresetImportResult imported;
    // "Evening" is a name a person gave, so it must stay as it is in both languages; only the
    // words and the quotation marks around it change.
    imported.imported.push_back(presets.create(model->editor().settings(), "Evening", std::nullopt));
    model->reportPresetImport(imported);
    ASSERT_TRUE(model->notice());
    // The text is copied out because the next report puts another notice in its place.
    const std::string importNotice = model->notice()->text;

    settings::PresetImportResult unreadable;
    // Nothing imported and two files failed: the notice gives the number 2, not the file names.
    unreadable.failed = {"one.zrpreset", "two.zrpreset"};
    model->reportPresetImport(unreadable);
    ASSERT_TRUE(model->notice());
    const std::string failureNotice = model->notice()->text;

    // The id is not the shown name: "delicate" reads "Subtle" in English and "Деликатный" in
    // Russian.
    model->setNewPhotoPresetID("delicate");
    const std::string newPhotoPreset = model->newPhotoPresetName();

    if (english()) {
        EXPECT_EQ(proposal, "Natural — my version");
        EXPECT_EQ(importNotice, "Preset “Evening” added to “My presets”");
        EXPECT_EQ(failureNotice, "Couldn’t read presets: 2");
        EXPECT_EQ(newPhotoPreset, "Subtle");
    } else {
        EXPECT_EQ(proposal, "Естественный — моя версия");
        EXPECT_EQ(importNotice, "Пресет «Evening» добавлен в «Мои пресеты»");
        EXPECT_EQ(failureNotice, "Не удалось прочитать пресеты: 2");
        EXPECT_EQ(newPhotoPreset, "Деликатный");
    }
}

// languageName turns the parameter into the end of the test's name, so a failure tells which
// language it happened in.
INSTANTIATE_TEST_SUITE_P(BothLanguages, LanguageTexts,
                         testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english),
                         zr::test::languageName);

}  // namespace
}  // namespace zr::app
