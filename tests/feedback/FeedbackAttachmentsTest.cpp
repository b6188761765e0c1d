/*
 * Checks how pictures, files, pasted data and the current photo become attachments, and which
 * message the form shows when something is refused. Small helpers write real files into the
 * fixture's folder or build pictures that compress well or badly, and the tests then compare
 * names, types, sizes and errors. One limit runs through several tests: six attachments, after
 * which the count message appears. The byte budget is met by shrinking pictures, while an
 * oversized text file is refused.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>
#include <fstream>
#include <random>

#include "CentreFixture.h"
#include "engine/export/ImageEncoder.h"
#include "feedback/FeedbackAttachments.h"
#include "platform/Files.h"

namespace zr::feedback::test {
namespace {

const std::string tooMany = "Можно приложить не больше 6 файлов";

// A picture of noise, which JPEG cannot squeeze.
engine::RenderedImage noisePicture(int width, int height) {
    auto image = greyPicture(width, height);
    // Writing through the cast is allowed because greyPicture allocated the buffer as non-const,
    // and nobody else holds it yet.
    auto* pixels = const_cast<std::uint8_t*>(image.pixels.get());
    // The fixed seed gives the same noise on every run, so file sizes do not vary between runs.
    // The loop below leaves alpha alone to keep the picture opaque.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < image.rowBytes * height; ++i)
        if (i % 4 != 3) pixels[i] = static_cast<std::uint8_t>(random());
    return image;
}

void writePng(const std::filesystem::path& file, const engine::RenderedImage& image) {
    engine::EncodeRequest request;
    request.format = engine::ExportFormat::png;
    request.tagged = false;
    platform::writeFileAtomically(file, [&](platform::FileSink& sink) { engine::encodeImage(image, sink, request); });
}

void writeText(const std::filesystem::path& file, std::size_t bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns. Zero bytes still create a file, an empty one.
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

// The frame size of a baseline or progressive JPEG.
std::pair<int, int> jpegSize(const std::string& bytes) {
    // Starts after the two-byte start marker and walks from segment to segment until it meets a
    // frame header. The bound keeps the furthest read, at i + 8, inside the data.
    for (std::size_t i = 2; i + 9 < bytes.size();) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        const auto length = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            const int height =
                (static_cast<unsigned char>(bytes[i + 5]) << 8) | static_cast<unsigned char>(bytes[i + 6]);
            const int width =
                (static_cast<unsigned char>(bytes[i + 7]) << 8) | static_cast<unsigned char>(bytes[i + 8]);
            return {width, height};
        }
        // The stored length counts its own two bytes but not the two of the marker. A first
        // segment at 2 with length 16 therefore leads to the next one at 20.
        i += 2 + static_cast<std::size_t>(length);
    }
    return {0, 0};
}

std::vector<std::string> names(const FeedbackCenter& centre) {
    std::vector<std::string> result;
    for (const auto& attachment : centre.attachments()) result.push_back(attachment.name);
    return result;
}

TEST(JpegBudgetTest, ShrinksByFourFifthsUntilTheFileFits) {
    struct Case {
        const char* name;
        engine::RenderedImage image;
        std::size_t budget;
        int maxSide;
        std::optional<std::pair<int, int>> size;
    };
    // The first picture shows the cap: 3000 becomes 2048, and 2000 × 2048 / 3000 = 1365.3 is cut
    // to 1365. The small one must not be enlarged, and the last has a budget so low that no size
    // on the way down meets it.
    const std::vector<Case> cases = {
        {"fits at once, capped by maxSide", greyPicture(3000, 2000), 921600, 2048, std::pair{2048, 1365}},
        {"noise shrinks", noisePicture(1000, 500), 60000, 2048, std::nullopt},
        {"small picture at its own size", greyPicture(200, 150), 921600, 2048, std::pair{200, 150}},
        {"never fits", noisePicture(600, 600), 100, 2048, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = encodeJPEGWithinBudget(c.image, c.budget, c.maxSide);
        // Picked by name, because an absent size also marks the noise case, where a result is
        // expected but its exact size is left open.
        if (std::string(c.name) == "never fits") {
            EXPECT_FALSE(bytes);
            continue;
        }
        ASSERT_TRUE(bytes);
        EXPECT_LE(bytes->size(), c.budget);
        const auto size = jpegSize(*bytes);
        if (c.size) {
            EXPECT_EQ(size, *c.size);
        } else {
            // One of the ladder's sides: 1000, 800, 640, 512, 409, 327, 261.
            const std::vector<int> sides = {1000, 800, 640, 512, 409, 327, 261};
            EXPECT_NE(std::find(sides.begin(), sides.end(), size.first), sides.end()) << size.first;
            // The list includes the starting side, so this makes sure that at least one shrinking
            // step took place.
            EXPECT_LT(size.first, 1000);
        }
    }
}

TEST(FeedbackAttachmentsTest, FilesBecomeAttachmentsOrTheRightMessage) {
    CentreFixture f;
    const auto dir = f.folder;
    writePng(dir / "noise.png", noisePicture(1000, 700));
    // Guards the setup: the noise file must be far over the budget, so that accepting it proves
    // pictures are re-encoded and not judged by the size of their file. Its 700,000 pixels carry
    // 2,100,000 bytes of noise.
    ASSERT_GT(std::filesystem::file_size(dir / "noise.png"), 2'000'000u);
    writePng(dir / "small.png", greyPicture(200, 150));
    writeText(dir / "big.txt", 2'000'000);
    writeText(dir / "notes.txt", 600'000);
    writeText(dir / "dump.zrxq", 10);
    writeText(dir / "empty.txt", 0);

    struct Case {
        std::string file;
        std::optional<std::string> name;  // nothing: refused
        std::string type;
        std::optional<std::string> error;
    };
    // The unknown extension falls back to the general binary type, and an empty file gets the same
    // message as a missing one.
    const std::vector<Case> cases = {
        {"noise.png", "noise.jpg", "image/jpeg", std::nullopt},
        {"small.png", "small.jpg", "image/jpeg", std::nullopt},
        {"notes.txt", "notes.txt", "text/plain", std::nullopt},
        {"dump.zrxq", "dump.zrxq", "application/octet-stream", std::nullopt},
        {"big.txt", std::nullopt, "", "Файл «big.txt» больше 900 КБ — уменьшите его или отправьте ссылку в тексте"},
        {"empty.txt", std::nullopt, "", "Не удалось прочитать файл «empty.txt»"},
        {"missing.jpg", std::nullopt, "", "Не удалось прочитать файл «missing.jpg»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Clears the attachments and the message of the previous case, so each file meets an empty
        // form.
        f.centre->reset();
        // A refused file still counts as taken: only the count limit says no.
        EXPECT_TRUE(f.centre->attachFile(dir / c.file));
        // Both sides are optional, so a case without an error also requires that no message is
        // set.
        EXPECT_EQ(f.centre->attachmentError(), c.error);
        if (!c.name) {
            EXPECT_TRUE(f.centre->attachments().empty());
            continue;
        }
        ASSERT_EQ(f.centre->attachments().size(), 1u);
        const auto& attachment = f.centre->attachments().front();
        EXPECT_EQ(attachment.name, *c.name);
        EXPECT_EQ(attachment.type, c.type);
        EXPECT_LE(attachment.data.size(), attachmentByteBudget);
        // The length of a UUID in its usual text form, 32 digits and 4 hyphens.
        EXPECT_EQ(attachment.id.size(), 36u);
        if (c.type == "text/plain") {
            // Text is taken whole; unlike a picture it is not made smaller to fit.
            EXPECT_EQ(attachment.data.size(), 600'000u);
        }
    }
}

TEST(FeedbackAttachmentsTest, ChoosingEightFilesAttachesSixAndReadsNoMore) {
    CentreFixture f;
    // The dialogs reach the centre through attach, so this has to come before chooseFiles.
    f.attach();
    std::vector<std::filesystem::path> chosen;
    for (int i = 1; i <= 7; ++i) {
        chosen.push_back(f.folder / (std::to_string(i) + ".txt"));
        writeText(chosen.back(), 10);
    }
    // Read, it would report itself as unreadable instead of the count message.
    chosen.push_back(f.folder / "8-missing.txt");
    // Queued beforehand, because the results are checked as soon as chooseFiles returns.
    f.dialogs.openAnswers.push_back(chosen);
    f.centre->chooseFiles();
    EXPECT_EQ(names(*f.centre), (std::vector<std::string>{"1.txt", "2.txt", "3.txt", "4.txt", "5.txt", "6.txt"}));
    EXPECT_EQ(f.centre->attachmentError(), tooMany);
    ASSERT_EQ(f.dialogs.openRequests.size(), 1u);
    EXPECT_TRUE(f.dialogs.openRequests[0].allowsMany);
    EXPECT_FALSE(f.dialogs.openRequests[0].allowsFolders);
}

// Chosen files read elsewhere join the form as it is when they come back: filled meanwhile, it
// takes as many as it has room for and gives the count message.
TEST(FeedbackAttachmentsTest, ChosenFilesReadElsewhereMeetTheFormAsItIsThen) {
    CentreFixture f;
    f.attach();
    std::vector<std::filesystem::path> chosen;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        chosen.push_back(f.folder / name);
        writeText(chosen.back(), 10);
    }
    f.dialogs.openAnswers.push_back(chosen);
    FeedbackCenter::ItemsWork held;
    // The runner only stores the work, standing in for a background lane. Nothing has joined the
    // form until held is called and its result is passed to addPreparedItems.
    f.centre->chooseFiles([&held](FeedbackCenter::ItemsWork work) { held = std::move(work); });
    ASSERT_TRUE(held);
    EXPECT_TRUE(names(*f.centre).empty());
    // Five files attached meanwhile leave room for one, so of the three chosen only a.txt gets in
    // and the other two cause the count message.
    for (int i = 1; i <= 5; ++i) {
        writeText(f.folder / (std::to_string(i) + ".log"), 10);
        f.centre->attachFile(f.folder / (std::to_string(i) + ".log"));
    }
    f.centre->addPreparedItems(held());
    EXPECT_EQ(names(*f.centre).size(), 6u);
    EXPECT_EQ(names(*f.centre).back(), "a.txt");
    EXPECT_EQ(f.centre->attachmentError(), tooMany);
}

TEST(FeedbackAttachmentsTest, PasteAndDrop) {
    CentreFixture f;
    writeText(f.folder / "a.txt", 10);
    writeText(f.folder / "b.txt", 10);
    QMimeData drop;
    // The missing file sits in the middle to show that it does not stop the one after it, and that
    // its message survives the later success.
    drop.setUrls({QUrl::fromLocalFile(QString::fromStdString((f.folder / "a.txt").string())),
                  QUrl::fromLocalFile(QString::fromStdString((f.folder / "gone.txt").string())),
                  QUrl::fromLocalFile(QString::fromStdString((f.folder / "b.txt").string()))});
    EXPECT_TRUE(f.centre->acceptItems(drop));
    EXPECT_EQ(names(*f.centre), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(f.centre->attachmentError(), "Не удалось прочитать файл «gone.txt»");

    writePng(f.folder / "pasted.png", greyPicture(300, 200));
    const auto png = platform::readFile(f.folder / "pasted.png", 10'000'000).bytes;
    QMimeData pasted;
    pasted.setData("image/png", QByteArray::fromStdString(png));
    EXPECT_TRUE(f.centre->acceptItems(pasted));
    // Pasted data has no file name, so a general one is used, with the extension of the JPEG it
    // was turned into. The earlier message is gone after this success.
    EXPECT_EQ(names(*f.centre).back(), "image.jpg");
    EXPECT_FALSE(f.centre->attachmentError());

    QMimeData garbage;
    garbage.setData("image/png", "not a picture");
    // True means that the data was of a kind the form takes, even though it could not be decoded.
    // Plain text below gives false, which leaves it to the caller.
    EXPECT_TRUE(f.centre->acceptItems(garbage));
    EXPECT_EQ(f.centre->attachmentError(), "Не удалось прочитать файл «image»");

    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(f.centre->acceptItems(text));
}

TEST(FeedbackAttachmentsTest, TheCurrentPhotoBeforeAndAfter) {
    CentreFixture f;
    f.attach();
    f.centre->addCurrentPhoto();  // no photo: nothing, not even a cleared message
    EXPECT_TRUE(f.centre->attachments().empty());

    f.workspace->photo = ReportPhoto{"portrait.tif", 6000, 4000, 1, true, std::nullopt};
    f.workspace->picture = [](bool before) { return greyPicture(2048, 1365, before ? 90 : 160); };
    f.centre->addCurrentPhoto();
    EXPECT_EQ(names(*f.centre), (std::vector<std::string>{"portrait-до.jpg", "portrait-после.jpg"}));
    for (const auto& attachment : f.centre->attachments()) EXPECT_EQ(attachment.type, "image/jpeg");
    ASSERT_EQ(f.workspace->renders.size(), 2u);
    // The longer side is brought down to 2048, so 6000 by 4000 is asked for at a scale of about
    // 0.341. The picture before the edits is rendered first.
    EXPECT_EQ(f.workspace->renders[0], (std::pair{true, 2048.0 / 6000.0}));
    EXPECT_EQ(f.workspace->renders[1], (std::pair{false, 2048.0 / 6000.0}));

    f.centre->reset();
    // Five attachments leave one place: the picture before the edits takes it, and the one after
    // meets the limit.
    for (int i = 0; i < 5; ++i) f.centre->addAttachment(attachment(std::to_string(i), "x"));
    f.workspace->photo->width = 1500;
    f.workspace->photo->height = 1000;
    f.centre->addCurrentPhoto();
    EXPECT_EQ(names(*f.centre).back(), "portrait-до.jpg");
    EXPECT_EQ(f.centre->attachments().size(), 6u);
    EXPECT_EQ(f.centre->attachmentError(), tooMany);
    // A longer side of 1500 is already under 2048, so the scale stays at 1 and the photo is not
    // enlarged.
    EXPECT_EQ(f.workspace->renders.back().second, 1.0);

    f.centre->reset();
    // A rendering without a picture is reported under the photo's own file name, and nothing is
    // attached.
    f.workspace->picture = [](bool) { return std::nullopt; };
    f.centre->addCurrentPhoto();
    EXPECT_TRUE(f.centre->attachments().empty());
    EXPECT_EQ(f.centre->attachmentError(), "Не удалось прочитать файл «portrait.tif»");
}

}  // namespace
}  // namespace zr::feedback::test
