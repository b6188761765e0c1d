/*
 * Checks the texts of image file errors: each case has a message that names the file, and the
 * loading cases add a reason and a suggestion. The last two are optional values, so a caller must
 * check for them before use. Equality and the describeError form also take in the values a case
 * carries, such as the measured size.
 */
#include <gtest/gtest.h>

#include "platform/DescribeError.h"
#include "engine/ImageIOError.h"

namespace zr::engine {
namespace {

using platform::describeError;

TEST(ImageIOError, TooSmallTexts) {
    // One short side is enough: 900 is well above the minimum of 16, but 12 is not. The message
    // names the file, while the reason repeats the size without the name.
    auto error = ImageIOError::tooSmall("a.jpg", 12, 900);
    EXPECT_EQ(error.errorDescription(), "Фото «a.jpg» слишком маленькое: 12×900 пикс. Нужно не меньше 16×16 пикс.");
    EXPECT_EQ(error.failureReason(), "Фото всего 12×900 пикс., а нужно не меньше 16×16 пикс.");
    EXPECT_EQ(error.recoverySuggestion(), "Добавьте исходник в полном размере");
    EXPECT_STREQ(error.what(), error.errorDescription().c_str());
}

TEST(ImageIOError, ReasonsOnlyForLoadingCases) {
    struct Row {
        ImageIOError error;
        std::string message;
        bool explained;
    };
    // The explained flag stands for both optional texts, which are present or absent together. The
    // four saving cases have the message alone.
    std::vector<Row> rows = {
        {ImageIOError::unreadable("x.jpg"), "Не удалось открыть «x.jpg»", true},
        {ImageIOError::missing("x.jpg"), "Файл «x.jpg» не найден", true},
        {ImageIOError::unsupported("x.jpg"), "Формат файла «x.jpg» не поддерживается", true},
        {ImageIOError::tooLarge("x.jpg"), "Фото «x.jpg» слишком большое для обработки", true},
        {ImageIOError::writeFailed("x.jpg"), "Не удалось сохранить «x.jpg»", false},
        {ImageIOError::formatMismatch("x.jpg"), "Нельзя сохранить «x.jpg» в другом формате — файл не изменён", false},
        {ImageIOError::notReplaceable("x.jpg"),
         "«x.jpg» нельзя перезаписать: на место сохраняются только JPEG, TIFF, PNG и HEIC", false},
        {ImageIOError::corruptRender("x.jpg"),
         "«x.jpg» не сохранён: процессор вернул искажённое изображение. Повторите сохранение", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.errorDescription(), row.message);
        EXPECT_EQ(row.error.failureReason().has_value(), row.explained) << row.message;
        EXPECT_EQ(row.error.recoverySuggestion().has_value(), row.explained) << row.message;
    }
    // This reason states the limit of 400 megapixels and does not mention the file, so any name
    // would do here.
    EXPECT_EQ(ImageIOError::tooLarge("x").failureReason(),
              "В фото больше 400 мегапикселей — столько не помещается в память для обработки");
}

TEST(ImageIOError, EqualityAndDescription) {
    EXPECT_EQ(ImageIOError::tooSmall("a", 1, 2), ImageIOError::tooSmall("a", 1, 2));
    // Width and height are compared each in its own place, so 1×2 and 2×1 are different errors
    // although the area is the same.
    EXPECT_FALSE(ImageIOError::tooSmall("a", 1, 2) == ImageIOError::tooSmall("a", 2, 1));
    EXPECT_FALSE(ImageIOError::missing("a") == ImageIOError::unreadable("a"));
    // The native part lists the carried values in the order of the factory's parameters: name,
    // width, height.
    EXPECT_EQ(describeError(ImageIOError::tooSmall("a.jpg", 15, 4000)),
              "ZorvikaDavurod.ImageIOError#2 Фото «a.jpg» слишком маленькое: 15×4000 пикс. Нужно не меньше 16×16 пикс. "
              "native=tooSmall(\"a.jpg\", 15, 4000)");
}

}  // namespace
}  // namespace zr::engine
