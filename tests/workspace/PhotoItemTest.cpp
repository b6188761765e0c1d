/*
 * Pins down the value rules of a photo entry and of its open failure, without a workspace model,
 * lanes or sessions. Only the file-identity test touches the disk, in a temporary folder of its
 * own; the others build values in memory and compare the answers. Most tests walk a table of
 * inputs with expected results, so a new rule is usually one more row. The tables pair rows that
 * differ in a single input, which shows the condition a failing row belongs to.
 */
#include "workspace/PhotoItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::workspace {
namespace {

namespace fs = std::filesystem;

// Two paths are the same photograph when they name one file on disk or standardise to the same
// path. The folder "sub" is never created, so "sub/../target.jpg" matches only if the dots are
// removed from the text before the disk is asked.
TEST(PhotoItemTest, SameFileByIdentityOrExactPath) {
    test::TempDir dir;
    const fs::path folder = dir.path();
    // These are five separate files only where the file system tells letter case and composed
    // names apart. On one that folds case, the second write would land on the first file, and the
    // row that expects false would fail.
    for (const char* name : {"IMG.JPG", "img.jpg", "caf\xC3\xA9.jpg", "cafe\xCC\x81.jpg", "target.jpg"}) {
        test::writeFileText(folder / name, name);
    }
    // A symbolic link is a file of its own, while a hard link is a second name for the target's
    // own file. So the identity compared must be that of the link itself: following it would make
    // link.jpg equal target.jpg and fail that row.
    fs::create_symlink(folder / "target.jpg", folder / "link.jpg");
    fs::create_hard_link(folder / "target.jpg", folder / "hard.jpg");

    struct Case {
        fs::path photo;
        fs::path other;
        bool same;
    };
    const std::vector<Case> cases = {
        {folder / "target.jpg", folder / "target.jpg", true},
        {folder / "target.jpg", folder / "sub/../target.jpg", true},
        {folder / "target.jpg", folder / "./target.jpg", true},
        {folder / "target.jpg", folder / "hard.jpg", true},  // one file under two names
        {folder / "target.jpg", folder / "link.jpg", false},
        {folder / "link.jpg", folder / "link.jpg", true},
        // Letter case and Unicode composition name different files here.
        {folder / "IMG.JPG", folder / "img.jpg", false},
        {folder / "caf\xC3\xA9.jpg", folder / "cafe\xCC\x81.jpg", false},
        // Files that do not exist compare by their standardised paths.
        {"/a/b/../c.jpg", "/a/c.jpg", true},
        {"/a//c.jpg", "/a/./c.jpg", true},
        {"/a/C.jpg", "/a/c.jpg", false},
        {folder / "gone.jpg", folder / "sub/../gone.jpg", true},
        {folder / "gone.jpg", folder / "target.jpg", false},
    };
    for (const auto& c : cases) {
        PhotoItem item;
        item.url = c.photo;
        EXPECT_EQ(item.isSameFile(c.other), c.same) << c.photo << " vs " << c.other;
    }
}

// All-off settings on a saved photo count as no settings of its own; the same settings on an
// unsaved photo are kept. Settings that change something, such as master 0.4, pass through in both
// states, and absent settings stay absent.
TEST(PhotoItemTest, OwnSettingsDropAllOffOnceSaved) {
    const auto allOff = settings::DavurodSettings::makeAllOff();
    auto edited = settings::DavurodSettings::defaults();
    edited.master = 0.4;
    struct Case {
        bool saved;
        std::optional<settings::DavurodSettings> given;
        std::optional<settings::DavurodSettings> expected;
    };
    const std::vector<Case> cases = {
        {false, allOff, allOff}, {true, allOff, std::nullopt},       {true, edited, edited},
        {false, edited, edited}, {true, std::nullopt, std::nullopt}, {false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        PhotoItem item;
        item.isSaved = c.saved;
        EXPECT_EQ(item.ownSettings(c.given), c.expected) << "saved " << c.saved;
    }
}

TEST(PhotoItemTest, OpenFailureShowsOnlyForItsIdlePhoto) {
    const QUuid photo = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    OpenFailure failure{photo, "title", "reason", "advice", true, false};
    struct Case {
        std::optional<QUuid> selected;
        bool sessionOpen;
        bool opening;
        bool applies;
    };
    // The first row meets all the conditions: the failed photo is selected, no session is open and
    // none is being opened. Every other row breaks just one of them, so a dropped condition shows
    // up as one failing row.
    const Case cases[] = {
        {photo, false, false, true}, {other, false, false, false}, {std::nullopt, false, false, false},
        {photo, true, false, false}, {photo, false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure.appliesTo(c.selected, c.sessionOpen, c.opening), c.applies);
    }
    // With nothing selected a failure must not show, even when it carries an identifier that
    // belongs to no listed photo.
    OpenFailure nobodys{QUuid::createUuid(), "", "", "", false, false};
    EXPECT_FALSE(nobodys.appliesTo(std::nullopt, false, false));
}

// The match is on the exact text: a different case, an added underscore or a trailing space gives
// no origin rather than a near guess. The two spellings are checked in both directions, so what
// rawValue writes can be read back by originFromRaw.
TEST(PhotoItemTest, OriginRawValuesAreExact) {
    EXPECT_EQ(PhotoItem::originFromRaw("added"), PhotoItem::Origin::added);
    EXPECT_EQ(PhotoItem::originFromRaw("editInPlace"), PhotoItem::Origin::editInPlace);
    for (const char* raw : {"EditInPlace", "", "Added", "edit_in_place", "added "}) {
        EXPECT_FALSE(PhotoItem::originFromRaw(raw)) << raw;
    }
    EXPECT_EQ(PhotoItem::rawValue(PhotoItem::Origin::editInPlace), "editInPlace");
    EXPECT_EQ(PhotoItem::rawValue(PhotoItem::Origin::added), "added");
}

TEST(PhotoItemTest, StatusesCompareByCaseAndValue) {
    using Status = PhotoItem::Status;
    struct Case {
        Status a;
        Status b;
        bool equal;
    };
    // The rows with empty texts matter most: failed("") against skipped() and done("") against
    // idle() carry nothing to tell them apart except the case, so comparing the values alone would
    // wrongly call them equal.
    const std::vector<Case> cases = {
        {Status::idle(), Status::idle(), true},
        {Status::done("/a.jpg"), Status::done("/a.jpg"), true},
        {Status::done("/a.jpg"), Status::done("/b.jpg"), false},
        {Status::failed("x"), Status::failed("x"), true},
        {Status::failed("x"), Status::failed("y"), false},
        {Status::failed(""), Status::skipped(), false},
        {Status::queued(), Status::processing(), false},
        {Status::done(""), Status::idle(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal);
}

TEST(PhotoItemTest, ItemsCompareEveryField) {
    PhotoItem a;
    a.url = "/p/a.jpg";
    // A copy keeps the identifier, which is why it equals its source. Two separately made items
    // would differ by identifier alone and prove nothing about the other fields.
    PhotoItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.hasUnsavedEdits());
    b.faceCount = 0;
    EXPECT_NE(a, b);  // counted none differs from not counted
    // Starts again from the original, so the next inequality can come only from the settings and
    // not from the face count.
    b = a;
    b.settings = settings::DavurodSettings::defaults();
    EXPECT_NE(a, b);
    b = a;
    // Edits are unsaved while the photo is edited and not yet saved: setting isEdited turns the
    // answer on, and setting isSaved turns it off again though isEdited is still true.
    b.isEdited = true;
    EXPECT_TRUE(b.hasUnsavedEdits());
    b.isSaved = true;
    EXPECT_FALSE(b.hasUnsavedEdits());
    EXPECT_NE(PhotoItem().id, PhotoItem().id);  // every new entry is a new photograph
}

}  // namespace
}  // namespace zr::workspace
