// The batch options as stored and read back, and the targets and settings plans of a run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "batch/BatchRun.h"
#include "support/WorkspaceModelFixture.h"

namespace zr::batch {
namespace {

using settings::BatchDavurodSource;

// A field that cannot be read falls back to its own default without spoiling its neighbours. Text
// that is cut short, or that holds an array instead of an object, gives the defaults as a whole,
// and so does having no stored text.
TEST(BatchOptionsTest, StoredOptionsAreReadFieldByField) {
    struct Case {
        const char* stored;
        BatchOptions expected;
    };
    BatchOptions suffixOnly;
    suffixOnly.suffix = "-done";
    BatchOptions full;
    full.destination = BatchDestination::folder;
    full.folderPath = "/tmp/out";
    // An empty suffix is a valid choice and must survive reading; it is not the same as a missing
    // one, which becomes the default.
    full.suffix = "";
    full.source = BatchDavurodSource::preset("natural");
    full.skipExisting = true;
    full.parallel = 3;
    // A null counts as an absent field, so only skipExisting, which has a real value in that case,
    // differs from the defaults.
    BatchOptions nulls;
    nulls.skipExisting = true;
    // Wrong types are not converted: the string "4" is no worker count and "yes" is no flag. The
    // number 1e30 is far beyond an integer's range, so it too must end as the default and not as
    // an overflowed count.
    const Case cases[] = {
        {R"({"destination":"elsewhere","parallel":"4"})", BatchOptions{}},
        {R"({"suffix":"-done"})", suffixOnly},
        {R"({"destination":"folder","folderPath":"/tmp/out","suffix":"","source":"preset:natural",)"
         R"("skipExisting":true,"parallel":3})",
         full},
        {R"({"destination":null,"folderPath":null,"suffix":null,"source":null,"skipExisting":true,"parallel":null})",
         nulls},
        {R"({"suffix":5,"skipExisting":"yes","parallel":1e30})", BatchOptions{}},
        {R"([1,2])", BatchOptions{}},
        {R"({"suffix":)", BatchOptions{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(BatchOptions::fromStoredText(std::string(c.stored)), c.expected);
    }
    EXPECT_EQ(BatchOptions::fromStoredText(std::nullopt), BatchOptions{});
}

// The text is compared character by character, so both the order of the keys and the presence of
// folderPath are fixed. The folder is written whenever it is set, even though the destination here
// is beside the original, and so a folder once chosen is not lost when another destination is
// used.
TEST(BatchOptionsTest, EncodingKeepsTheKeyOrderAndWritesTheFolderOnlyWhenSet) {
    BatchOptions options;
    EXPECT_EQ(platform::writeJson(options.toJson()),
              R"({"destination":"besideOriginal","suffix":" Zorvika","source":"perPhoto","skipExisting":false,)"
              R"("parallel":0})");
    options.folderPath = "/out";
    options.source = BatchDavurodSource::automatic();
    const auto text = platform::writeJson(options.toJson());
    EXPECT_EQ(text, R"({"destination":"besideOriginal","folderPath":"/out","suffix":" Zorvika","source":"auto",)"
                    R"("skipExisting":false,"parallel":0})");
    EXPECT_EQ(BatchOptions::fromStoredText(text), options);
}

class BatchTargetTest : public workspace::test::WorkspaceModelFixture {};

// Each case puts at most one standing file in a fresh folder, asks the run for a target, and
// checks its name, whether it is a side copy, whether it would be skipped, and the export options
// that go with it.
TEST_F(BatchTargetTest, TargetsOfARun) {
    struct Case {
        const char* name;
        const char* source;
        BatchDestination destination;
        // This is a std::string because one case holds a zero byte. That case passes its length of
        // 6 explicitly; read as a plain C string it would end after the first two characters.
        std::string suffix;
        engine::ExportFormat format;
        // It matters when originals are replaced: with a value the target is the source file
        // itself in that format, and without one the result goes to a TIFF side copy.
        std::optional<engine::ExportFormat> inPlace;
        const char* standing;  // a file already in the folder, "own:" when this program wrote it
        bool folderPath;
        const char* expected;  // the target's file name; empty: no target
        bool sideCopy;
        bool skipped;  // with skipExisting on
    };
    using engine::ExportFormat;
    // A foreign file of the wanted name is kept and the output gets a number, while this program's
    // own output keeps its name. Slashes and colons in a suffix become dashes, and control
    // characters are dropped. The side copy ignores both the run's suffix "-x" and its JPEG
    // format.
    const Case cases[] = {
        {"beside",
         "portrait.jpg",
         BatchDestination::besideOriginal,
         " Zorvika",
         ExportFormat::original,
         {},
         "",
         false,
         "portrait Zorvika.jpg",
         false,
         false},
        {"foreign file",
         "portrait.jpg",
         BatchDestination::besideOriginal,
         " Zorvika",
         ExportFormat::original,
         {},
         "portrait Zorvika.jpg",
         false,
         "portrait Zorvika 2.jpg",
         false,
         false},
        {"own output reused",
         "portrait.png",
         BatchDestination::besideOriginal,
         " Zorvika",
         ExportFormat::original,
         {},
         "own:portrait Zorvika.png",
         false,
         "portrait Zorvika.png",
         false,
         true},
        {"empty suffix",
         "portrait.jpg",
         BatchDestination::besideOriginal,
         "",
         ExportFormat::original,
         {},
         "",
         false,
         "portrait 2.jpg",
         false,
         false},
        {"slashes and colons",
         "portrait.jpg",
         BatchDestination::besideOriginal,
         "a/b:c",
         ExportFormat::original,
         {},
         "",
         false,
         "portraita-b-c.jpg",
         false,
         false},
        {"control characters",
         "portrait.jpg",
         BatchDestination::besideOriginal,
         std::string(" Z\0v\n\x7f", 6),
         ExportFormat::original,
         {},
         "",
         false,
         "portrait Zv.jpg",
         false,
         false},
        {"raw as tiff",
         "portrait.dng",
         BatchDestination::besideOriginal,
         " Zorvika",
         ExportFormat::original,
         {},
         "",
         false,
         "portrait Zorvika.tif",
         false,
         false},
        {"jpeg format",
         "portrait.png",
         BatchDestination::besideOriginal,
         " Zorvika",
         ExportFormat::jpeg,
         {},
         "",
         false,
         "portrait Zorvika.jpg",
         false,
         false},
        {"side copy",
         "portrait.webp",
         BatchDestination::replaceOriginal,
         "-x",
         ExportFormat::jpeg,
         {},
         "",
         false,
         "portrait Zorvika.tif",
         true,
         false},
        {"in place", "portrait.jpg", BatchDestination::replaceOriginal, " Zorvika", ExportFormat::png,
         ExportFormat::jpeg, "portrait.jpg", false, "portrait.jpg", false, false},
        {"folder",
         "portrait.jpg",
         BatchDestination::folder,
         " Zorvika",
         ExportFormat::original,
         {},
         "",
         true,
         "portrait Zorvika.jpg",
         false,
         false},
        {"folder without a path",
         "portrait.jpg",
         BatchDestination::folder,
         " Zorvika",
         ExportFormat::original,
         {},
         "",
         false,
         "",
         false,
         false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shoot = folder.path() / ("shoot" + std::to_string(round));
        // The counter grows only on this second use, so both folders of a case share one number.
        // Fresh folders keep a file left by one case from changing the names in the next.
        const auto out = folder.path() / ("out" + std::to_string(round++));
        std::filesystem::create_directories(shoot);
        std::filesystem::create_directories(out);
        std::string standing = c.standing;
        if (standing.starts_with("own:")) {
            const auto made = photoFile("made.png", true);
            // The file is made elsewhere and then moved under the wanted name, so it must be
            // recognised as the program's own after a rename. The substring skips the four
            // characters of "own:".
            std::filesystem::rename(made, shoot / standing.substr(4));
        } else if (!standing.empty()) {
            // The temporary stream closes at the end of the statement, so the file is complete on
            // disk before the target is asked for.
            std::ofstream(shoot / standing) << "foreign";
        }

        BatchRun run;
        run.options.destination = c.destination;
        run.options.suffix = c.suffix;
        run.options.skipExisting = true;
        if (c.folderPath) run.options.folderPath = out.string();
        run.exportOptions.format = c.format;
        run.exportOptions.jpegQuality = 0.7;
        run.exportOptions.keepMetadata = false;
        if (std::string(c.name) == "folder with an empty path") run.options.folderPath = "";
        const auto source = shoot / c.source;
        // The namer is told the sources of the run. In the empty-suffix case the source is not on
        // disk, yet the output still becomes "portrait 2.jpg", so the name of a source is avoided
        // because it is in this list.
        run.namer = engine::ExportNamer({source});

        const auto target = run.target(source, c.inPlace);
        // A folder destination without a path yields no target at all, and there is then nothing
        // to look into.
        if (std::string(c.expected).empty()) {
            EXPECT_FALSE(target);
            continue;
        }
        ASSERT_TRUE(target);
        EXPECT_EQ(target->destination, (c.folderPath ? out : shoot) / c.expected);
        EXPECT_EQ(target->sideCopy, c.sideCopy);
        // Skipping is switched on for every case, but being on disk is not enough: the in-place
        // case has a standing foreign file and is still not skipped. Only the program's own
        // earlier output is.
        EXPECT_EQ(run.options.shouldSkip(target->destination), c.skipped);
        // Replacing originals overrides the run's quality of 0.7 and its dropped metadata with
        // 0.95 and kept metadata, and this holds for the side copy too. The format also ignores
        // the run: the in-place case asks for PNG but stays JPEG.
        if (c.destination == BatchDestination::replaceOriginal) {
            EXPECT_EQ(target->exportOptions.jpegQuality, 0.95);
            EXPECT_TRUE(target->exportOptions.keepMetadata);
            EXPECT_EQ(target->exportOptions.format, c.inPlace.value_or(ExportFormat::tiff));
        } else {
            EXPECT_EQ(target->exportOptions.jpegQuality, 0.7);
            EXPECT_FALSE(target->exportOptions.keepMetadata);
        }
    }
}

// Both sources would become "portrait Zorvika.jpg". Nothing is written between the two calls, so
// the namer itself has to remember the names it gave out. The PNG is listed second but asked for
// first, and it gets the plain name.
TEST_F(BatchTargetTest, TwoSourcesOfOneNameGetNumberedOutputsInTheOrderAsked) {
    BatchRun run;
    run.exportOptions.format = engine::ExportFormat::jpeg;
    const auto jpeg = folder.path() / "portrait.jpg";
    const auto png = folder.path() / "portrait.png";
    run.namer = engine::ExportNamer({jpeg, png});
    EXPECT_EQ(run.target(png, std::nullopt)->destination, folder.path() / "portrait Zorvika.jpg");
    EXPECT_EQ(run.target(jpeg, std::nullopt)->destination, folder.path() / "portrait Zorvika 2.jpg");
}

// Each source of settings has its own master value, so the result shows which one won: 0.4 for the
// photograph's own, 0.8 for the new-photo preset and 1.3 for the taste. Per photograph, own
// settings come first, then the preset, then automatic ones built on the taste. The automatic
// source passes over both own settings and preset.
TEST(BatchPlanTest, SettingsOfEachPhotograph) {
    settings::DavurodSettings own = settings::DavurodSettings::defaults();
    own.master = 0.4;
    settings::DavurodPreset newPhotos;
    newPhotos.id = "fresh";
    newPhotos.settings = settings::DavurodSettings::defaults();
    newPhotos.settings.master = 0.8;
    settings::DavurodSettings taste = settings::DavurodSettings::defaults();
    taste.master = 1.3;

    BatchRun run;
    run.taste = taste;
    struct Case {
        const char* name;
        BatchDavurodSource source;
        std::optional<settings::DavurodSettings> photo;
        bool withNewPhotoPreset;
        double master;
        bool automatic, firstOpen, adoptsPending;
    };
    // firstOpen is true just where the photograph has no settings yet. adoptsPending needs more:
    // no settings and no preset, so that the photograph falls through to automatic ones.
    const Case cases[] = {
        {"own settings", BatchDavurodSource::perPhoto(), own, true, 0.4, false, false, false},
        {"automatic with taste", BatchDavurodSource::perPhoto(), std::nullopt, false, 1.3, true, true, true},
        {"new-photo preset", BatchDavurodSource::perPhoto(), std::nullopt, true, 0.8, false, true, false},
        {"automatic for all", BatchDavurodSource::automatic(), own, true, 1.3, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run.options.source = c.source;
        // The run is shared by the cases, so the preset is also set back to none; otherwise the
        // first case's preset would leak into the second, which expects 1.3 and not 0.8.
        run.newPhotos = c.withNewPhotoPreset ? std::optional(newPhotos) : std::nullopt;
        const BatchDavurod plan = run.davurod(c.photo);
        EXPECT_EQ(plan.settings.master, c.master);
        EXPECT_EQ(plan.automatic, c.automatic);
        EXPECT_EQ(plan.firstOpen, c.firstOpen);
        EXPECT_EQ(plan.adoptsPending, c.adoptsPending);
    }
}

}  // namespace
}  // namespace zr::batch
