// Adding photographs: probing off the main thread, insertion in call order, notices.
#include <gtest/gtest.h>

#include "support/WorkspaceModelFixture.h"

namespace zr::workspace {
namespace {

// Makes a model with the fixture's usual services before each test; a test that needs other
// services calls make again. Probes wait until a test runs them, so their order of finishing is
// the test's choice.
class WorkspaceAdding : public test::WorkspaceModelFixture {
protected:
    void SetUp() override { make(); }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& photo : model->photos()) result.push_back(photo.url.filename().string());
        return result;
    }
};

// Each call queues one probe, and its photos join the list only after those of the calls before
// it. Finishing the second probe first must leave the list empty; finishing the first then lets
// both in, a and b before c.
TEST_F(WorkspaceAdding, AdditionsInsertInCallOrderWhenALaterProbeEndsFirst) {
    model->addPhotos({photoFile("first/a.png"), photoFile("first/b.png")}, PhotoItem::Origin::added, false);
    model->addPhotos({photoFile("second/c.png")}, PhotoItem::Origin::added, false);
    ASSERT_EQ(probes.waitingCount(), 2u);
    // Index 1 is the second call's probe. Once it has run, the first call's is still waiting at
    // index 0.
    probes.runAt(1);
    // Lets pending events be handled before the check; otherwise the list could be empty merely
    // because the result had not arrived yet.
    zr::test::processPendingEvents();
    EXPECT_TRUE(model->photos().empty());  // the second waits for the first
    probes.runAt(0);
    zr::test::processPendingEvents();
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    ASSERT_TRUE(model->addTask());
    EXPECT_TRUE(model->addTask()->isFinished());
}

TEST_F(WorkspaceAdding, OneAdditionWritesTheListOnceAndSelectsTheFirstNew) {
    addAndSettle({photoFile("a.png")});
    // The counter is connected after a.png has been added and the dirty mark is cleared, so both
    // report on the second addition alone. Three files must then give one write, not three.
    int writes = 0;
    QObject::connect(model.get(), &WorkspaceModel::photosChanged, [&] { ++writes; });
    model->setArchiveDirty(false);
    addAndSettle({photoFile("new/x.png"), photoFile("new/y.png"), photoFile("new/z.png")}, PhotoItem::Origin::added,
                 true);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(model->archiveDirty());
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "x.png", "y.png", "z.png"}));
    // The list already held a.png at index 0, so the first new photo is at index 1.
    EXPECT_EQ(model->selectedID(), model->photos()[1].id);
    ASSERT_TRUE(model->notice());
    // The notice counts the photos this addition brought, three, not the four now listed.
    EXPECT_EQ(model->notice()->text, "Добавлено фото: 3");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::info);
}

TEST_F(WorkspaceAdding, NoticesOfAdditions) {
    std::filesystem::create_directories(folder.path() / "empty");
    std::ofstream(folder.path() / "empty" / "notes.txt") << "not a photograph";
    addAndSettle({folder.path() / "empty"});
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "В выбранном нет поддерживаемых фото");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    EXPECT_TRUE(model->photos().empty());

    // Moves the clock on by a notice's lifetime so that the earlier warning is gone; left
    // standing, it would make the next check fail although the single photo gave no notice.
    clock.advance(WorkspaceModel::noticeLifetime);
    addAndSettle({photoFile("one.png")}, PhotoItem::Origin::added, true);
    EXPECT_EQ(model->notice(), std::nullopt);  // one photograph needs no words
    EXPECT_EQ(model->photos().size(), 1u);
}

TEST_F(WorkspaceAdding, TheSameFileTwiceInOneAdditionIsOnePhoto) {
    const auto file = photoFile("dir/a.png");
    // The same file arrives three ways: by its own path, through its folder, and by a path with a
    // "." in it. One entry must remain, under the path that came first.
    addAndSettle({file, folder.path() / "dir", folder.path() / "dir" / "." / "a.png"});
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png"}));
    EXPECT_EQ(model->photos()[0].url, file);  // kept as the expansion gave it
}

TEST_F(WorkspaceAdding, EditingInPlaceUpgradesButNeverDowngrades) {
    const auto file = photoFile("a.png");
    addAndSettle({file});
    ASSERT_EQ(model->photos()[0].origin, PhotoItem::Origin::added);
    // The file is already listed, so this request adds no entry: it raises the origin of the
    // existing one and selects it.
    addAndSettle({file}, PhotoItem::Origin::editInPlace, true);
    ASSERT_EQ(model->photos().size(), 1u);
    EXPECT_EQ(model->photos()[0].origin, PhotoItem::Origin::editInPlace);
    EXPECT_EQ(model->selectedID(), model->photos()[0].id);

    // Sent again while selected: opened once more, not from the cache.
    opens.clear();
    // A request for the weaker origin leaves editInPlace as it is. The opens were cleared just
    // before, so the single one counted belongs to this request, though the photo was already
    // selected.
    addAndSettle({file}, PhotoItem::Origin::added, true);
    EXPECT_EQ(model->photos()[0].origin, PhotoItem::Origin::editInPlace);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].snapshot, nullptr);
}

TEST_F(WorkspaceAdding, UnwritableFilesJoinAsAdded) {
    auto s = services();
    // Reports one file as not writable whatever its real permissions are. Both files ask for
    // editing in place, and locked.png falls back to added because its original could not be
    // overwritten.
    s.isWritable = [](const std::filesystem::path& path) { return path.filename() != "locked.png"; };
    make(s);
    addAndSettle({photoFile("locked.png"), photoFile("free.png")}, PhotoItem::Origin::editInPlace);
    ASSERT_EQ(model->photos().size(), 2u);
    EXPECT_EQ(model->photos()[0].origin, PhotoItem::Origin::added);
    EXPECT_EQ(model->photos()[1].origin, PhotoItem::Origin::editInPlace);
}

TEST_F(WorkspaceAdding, AnEmptyListStartsNothing) {
    // Nothing is queued and no task is made, even though selecting was asked for, so callers must
    // expect addTask to be null after an empty request.
    model->addPhotos({}, PhotoItem::Origin::added, true);
    EXPECT_EQ(probes.waitingCount(), 0u);
    EXPECT_FALSE(model->addTask());
}

}  // namespace
}  // namespace zr::workspace

namespace zr::workspace {
namespace {

// The key has no braces and its letters are upper case, so the literal identifier gives
// 00112233-4455-6677-8899-AABBCCDDEEFF. The null identifier has a key too, made by the same rule.
TEST(WorkspacePhotoKey, IsTheUpperCaseTextOfTheIdentifier) {
    for (const QUuid& id : {QUuid(), QUuid::createUuid(), QUuid("{00112233-4455-6677-8899-aabbccddeeff}")})
        EXPECT_EQ(photoKey(id), id.toString(QUuid::WithoutBraces).toUpper().toStdString());
}

}  // namespace
}  // namespace zr::workspace
