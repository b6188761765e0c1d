// A drop's data turned into files: local file URLs kept, other schemes missing, image data
// stored under a name that no file has.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "support/FileText.h"
#include "support/TempHome.h"
#include "workspace/DropImport.h"

namespace zr::workspace {
namespace {

// The import folder does not exist and need not: with URLs present no image data is written. The
// two local paths keep their order and the web link adds one to missing.
TEST(DropImport, FileUrlsAreKeptAndOtherSchemesMissing) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/photos/a.jpg"), QUrl("https://example.org/b.jpg"),
                  QUrl::fromLocalFile("/photos/c.zrpreset")});
    const DropDelivery delivery = storeDroppedItems(readDroppedItems(data), "/nowhere");
    EXPECT_EQ(delivery.urls, (std::vector<std::filesystem::path>{"/photos/a.jpg", "/photos/c.zrpreset"}));
    EXPECT_EQ(delivery.missing, 1);
    EXPECT_FALSE(delivery.timedOut);
}

// As soon as a drop has URLs, they alone decide: one local file is enough, and a web link is
// refused even when its image bytes come along. Image data counts only when there are no URLs.
TEST(DropImport, OnlyLocalFilesOrUnnamedImageDataAreAccepted) {
    struct Case {
        const char* name;
        QList<QUrl> urls;
        const char* format;  // extra data besides the URLs, or nullptr
        bool accepted;
    };
    const Case cases[] = {
        {"a local photo", {QUrl::fromLocalFile("/photos/a.jpg")}, nullptr, true},
        {"a folder", {QUrl::fromLocalFile("/photos/shoot/")}, nullptr, true},
        {"a web link and a local file",
         {QUrl("https://example.org/b.jpg"), QUrl::fromLocalFile("/a.jpg")},
         nullptr,
         true},
        {"only a web link", {QUrl("https://example.org/b.jpg")}, nullptr, false},
        {"a web link with its image", {QUrl("https://example.org/b.jpg")}, "image/png", false},
        {"image data alone", {}, "image/jpeg", true},
        {"plain text", {}, "text/plain", false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        // Rows without URLs leave the URL format out altogether instead of setting an empty list.
        if (!c.urls.isEmpty()) data.setUrls(c.urls);
        if (c.format) data.setData(c.format, QByteArray("bytes"));
        EXPECT_EQ(canAcceptDrop(data), c.accepted) << c.name;
    }
}

// The extension follows the data type, with .jpg for an image type that is not recognised.
// Numbering starts at 2 and runs separately for each extension, so a taken "Фото.jpg" does not
// stop "Фото.png" from being used.
TEST(DropImport, ImageDataIsStoredUnderTheNextFreeName) {
    zr::test::TempDir folder;
    const auto imports = folder.path() / "Импорт";
    struct Case {
        const char* type;
        std::string expected;
    };
    // "Фото.jpg" stands there already: image data never replaces a file.
    std::filesystem::create_directories(imports);
    zr::test::writeFileText(imports / "Фото.jpg", "earlier");
    const Case cases[] = {
        {"image/x-zr-unnamed", "Фото 2.jpg"},
        {"image/x-zr-unnamed", "Фото 3.jpg"},
        {"image/png", "Фото.png"},
        {"image/png", "Фото 2.png"},
    };
    // The rows depend on their order, because files from earlier rows stay in the folder: the
    // second row gets "Фото 3.jpg" since the first has just taken "Фото 2.jpg".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        QMimeData data;
        data.setData(c.type, QByteArray("pixels"));
        const DropDelivery delivery = storeDroppedItems(readDroppedItems(data), imports);
        // Stops before urls[0] is read when nothing was stored.
        ASSERT_EQ(delivery.urls.size(), 1u);
        EXPECT_EQ(delivery.urls[0], imports / c.expected);
        EXPECT_EQ(zr::test::readFileText(delivery.urls[0]), "pixels");
        EXPECT_EQ(delivery.missing, 0);
    }
    // Read again after all the drops, to show that the file which was there first kept its
    // content.
    EXPECT_EQ(zr::test::readFileText(imports / "Фото.jpg"), "earlier");
}

TEST(DropImport, DataThatCannotBeStoredCountsAsMissing) {
    zr::test::TempDir folder;
    // A plain file stands where a parent folder is needed, so creating the import folder must
    // fail. This does not rely on permissions, which a privileged user would bypass.
    const auto notAFolder = folder.path() / "file";
    zr::test::writeFileText(notAFolder, "x");
    QMimeData data;
    data.setData("image/png", QByteArray("pixels"));
    const DropDelivery delivery = storeDroppedItems(readDroppedItems(data), notAFolder / "Импорт");
    EXPECT_TRUE(delivery.urls.empty());
    // A failed write is reported through the missing count and the message for the user, not by an
    // exception that would end the test.
    EXPECT_EQ(delivery.missing, 1);
    EXPECT_EQ(delivery.problemText(),
              "Программа, из которой перетащили фото, не смогла передать файл. Сохраните фото на диск и перетащите его "
              "из файлового менеджера");
}

// Compares the last two parts of the path; the folder above them is left unchecked.
TEST(DropImport, TheImportFolderLiesInPictures) {
    zr::test::TempHome home;
    const auto folder = dropImportFolder();
    EXPECT_EQ(folder.filename(), "Импорт");
    EXPECT_EQ(folder.parent_path().filename(), "Zorvika Davurod AI");
}

}  // namespace
}  // namespace zr::workspace
