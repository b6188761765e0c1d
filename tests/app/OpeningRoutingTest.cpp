// What an opening request does to the workspace: presets imported, photographs and folders
// opened for editing in place in the editor, scheme URLs routed where they stand, the rest
// ignored; and the window brought forward once when something came.
#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "app/OpeningRouter.h"
#include "support/WorkspaceModelFixture.h"

namespace zr::app {
namespace {

using workspace::PhotoItem;
using workspace::WorkspaceMode;

// Feeds argument lists to a router joined to a real workspace model, with a fake session centre
// and a fake window noting what else the router asks for. Every case follows one path: the router
// takes the arguments, the queued probes and events run, and then the mode, photographs, notice,
// sessions and window count are compared. The router must have its workspace and be marked ready
// before it takes anything, or the arguments would only wait. Model and folder are made anew for
// each case, so nothing carries over.
class OpeningRouting : public workspace::test::WorkspaceModelFixture {
protected:
    std::filesystem::path preset(const std::string& name) {
        const auto file = folder.path() / name;
        // copy_file throws if the target exists, so a name can be used once until the folder is
        // emptied.
        std::filesystem::copy_file(std::filesystem::path(ZR_TEST_FIXTURES) / "../fuzz/readers-corpus/preset.zrpreset",
                                   file);
        return file;
    }
};

TEST_F(OpeningRouting, EachKindOfArgumentGoesWhereItBelongs) {
    struct Case {
        const char* name;
        // A function, not a list, because the files must be created inside the loop: the folder is
        // emptied after every case, so files made along with the table would be gone after the
        // first.
        std::function<std::vector<std::string>()> arguments;
        WorkspaceMode modeAfter;
        std::vector<std::string> photos;  // file names added, in order
        bool presetsImported;
        std::vector<std::string> sessions;
        int shown;
    };
    const auto path = [this](const std::string& name) { return photoFile(name).string(); };
    const auto presetPath = [this](const std::string& name) { return preset(name).string(); };
    // A name in Latin-1, as old cameras and archives write them: not UTF-8.
    const std::string latin1 = "caf\xe9.png";
    const Case cases[] = {
        {"a preset alone keeps the mode",
         [&] { return std::vector<std::string>{presetPath("look.ZRPRESET")}; },
         WorkspaceMode::batch,
         {},
         true,
         {},
         1},
        {"presets and photos",
         [&] {
             // The preset comes first, yet the mode still ends as editor: one photograph among the
             // arguments is enough for that.
             return std::vector<std::string>{presetPath("look.zrpreset"), path("a.png")};
         },
         WorkspaceMode::editor,
         {"a.png"},
         true,
         {},
         1},
        {"a file: URL with an escaped space and a plain path alike",
         [&] {
             // Full encoding turns the space into %20, so the router has to decode the URL to find
             // the file.
             const QString spaced = QString::fromStdString(path("my photo.png"));
             return std::vector<std::string>{QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded).toStdString(),
                                             path("b.png")};
         },
         WorkspaceMode::editor,
         {"my photo.png", "b.png"},
         false,
         {},
         1},
        {"a name that is not UTF-8, as a path and as a file: URL",
         [&] {
             // Both arguments name the same file, once by its raw byte E9 and once escaped as %E9,
             // and one photograph is expected: the escape must decode to that very byte, and the
             // repeated file is added once.
             const std::string named = path(latin1);
             return std::vector<std::string>{
                 named, "file://" + std::filesystem::path(named).parent_path().string() + "/caf%E9.png"};
         },
         WorkspaceMode::editor,
         {latin1},
         false,
         {},
         1},
        {"a session URL",
         [] { return std::vector<std::string>{"zorvika-retouch://session/abc"}; },
         WorkspaceMode::batch,
         {},
         false,
         {"abc"},
         0},
        {"a session URL without its id",
         [] { return std::vector<std::string>{"zorvika-retouch://session"}; },
         WorkspaceMode::batch,
         {},
         false,
         {},
         0},
        {"another route only shows the window",
         [] { return std::vector<std::string>{"zorvika-retouch://anything"}; },
         WorkspaceMode::batch,
         {},
         false,
         {},
         1},
        {"the scheme in capitals is not ours",
         [] { return std::vector<std::string>{"ZORVIKA-RETOUCH://session/abc"}; },
         WorkspaceMode::batch,
         {},
         false,
         {},
         0},
        {"an option and another scheme are ignored",
         [] {
             // The second argument ends like a photograph's name, but its scheme is neither file:
             // nor the program's own.
             return std::vector<std::string>{"--new-window", "https://example.org/a.jpg"};
         },
         WorkspaceMode::batch,
         {},
         false,
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        // Starting in batch makes a change to the editor visible, and shows too when the mode was
        // left alone.
        model->setMode(WorkspaceMode::batch);
        zr::test::FakeEditSessionCentre sessions;
        zr::test::FakeWindow window;
        OpeningRouter router(sessions, window);
        router.setWorkspace(model.get());
        router.markReady();
        router.take(c.arguments());
        // Two rounds, because handling the events of the first can queue further probes.
        probes.runAll();
        zr::test::processPendingEvents();
        probes.runAll();
        zr::test::processPendingEvents();

        EXPECT_EQ(model->mode(), c.modeAfter);
        std::vector<std::string> added;
        for (const PhotoItem& photo : model->photos()) {
            // The name is compared as raw bytes, so the one that is not UTF-8 must come through
            // unchanged.
            added.push_back(photo.url.filename().string());
            EXPECT_EQ(photo.origin, PhotoItem::Origin::editInPlace);
        }
        EXPECT_EQ(added, c.photos);
        if (!c.photos.empty()) {
            // Of several photographs opened together, the first one given is selected.
            ASSERT_TRUE(model->selectedPhoto());
            EXPECT_EQ(model->selectedPhoto()->url.filename().string(), c.photos.front());
        }
        // The import tells what it did, whether the preset was new or already there.
        const bool told = model->notice() && model->notice()->text.find("Пресет") != std::string::npos;
        // Compared both ways: a case without presets must not mention them in its notice.
        EXPECT_EQ(told, c.presetsImported);
        EXPECT_EQ(sessions.accepted, c.sessions);
        EXPECT_EQ(window.shown, c.shown);
        // The model goes before the files it was working with.
        model.reset();
        // Lets the next case use the same names again; remove_all takes the folder too, hence its
        // re-creation.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
    }
}

// A later start that could not hand over all it was given: what came opens, and the window names
// what did not, after the notice of what opened.
TEST_F(OpeningRouting, WhatALaterStartLeftBehindIsNamedInTheWindow) {
    make();
    zr::test::FakeEditSessionCentre sessions;
    zr::test::FakeWindow window;
    OpeningRouter router(sessions, window);
    router.setWorkspace(model.get());
    router.markReady();
    // Five were left behind but only two names are passed on, so the text ends its list with an
    // ellipsis. The byte E9 is not valid UTF-8 and is shown as the replacement character, EF BF
    // BD.
    router.take({photoFile("a.png").string(), photoFile("b.png").string(), "--not-handed-over=5",
                 "--not-handed-over-name=c.png", "--not-handed-over-name=caf\xe9.png"});
    const std::string named = "Список слишком длинный, не открыто: 5 (c.png, caf\xEF\xBF\xBD.png, …)";
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, named);
    EXPECT_EQ(model->notice()->tone, workspace::Notice::Tone::warning);
    // Until here no photograph has been probed, so the warning stands alone. The notice of the two
    // added photographs then takes its place, and the warning returns once that one's lifetime is
    // over.
    probes.runAll();
    zr::test::processPendingEvents();
    ASSERT_EQ(model->photos().size(), 2u);
    EXPECT_EQ(model->notice()->text, "Добавлено фото: 2");
    clock.advance(workspace::WorkspaceModel::noticeLifetime);
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, named);
    EXPECT_GE(window.shown, 1);
}

}  // namespace
}  // namespace zr::app
