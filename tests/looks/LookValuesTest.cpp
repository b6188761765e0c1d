/*
 * Checks how the looks switch is read from bundle values, what the look errors say, and that
 * recipes compare by their contents.
 */
#include <gtest/gtest.h>

#include "looks/LookError.h"
#include "looks/LookRecipe.h"
#include "looks/LooksSwitch.h"

namespace zr::looks {
namespace {

TEST(LooksSwitch, BundleValues) {
    using nlohmann::json;
    // Text is trimmed and compared without regard to case, so "  Off\n" switches looks off. A
    // missing key or an unknown word leaves them on, and the text "0" switches off while the
    // number 0 does not.
    const std::pair<json, bool> cases[] = {
        {json::object(), true},
        {json{{"ZRLooks", false}}, false},
        {json{{"ZRLooks", true}}, true},
        {json{{"ZRLooks", "  Off\n"}}, false},
        {json{{"ZRLooks", "NO"}}, false},
        {json{{"ZRLooks", "0"}}, false},
        {json{{"ZRLooks", "false"}}, false},
        {json{{"ZRLooks", "yes"}}, true},
        {json{{"ZRLooks", "maybe"}}, true},
        {json{{"ZRLooks", 0}}, true},
    };
    for (const auto& [values, on] : cases) EXPECT_EQ(looksEnabled(platform::BundleInfo(values)), on) << values.dump();
    EXPECT_TRUE(looksEnabled()) << "the build's Info.json switches looks on";
}

TEST(LookError, Messages) {
    EXPECT_EQ(LookError::missing("Film").errorDescription(), "Не сохранено: не найден LUT «Film»");
    EXPECT_EQ(LookError::unavailable().errorDescription(),
              "Процессор этого компьютера не выполняет лук — сохранить фото с ним не получится");
    EXPECT_EQ(LookError::missing("a"), LookError::missing("a"));
    EXPECT_FALSE(LookError::missing("a") == LookError::missing("b"));
}

TEST(LookRecipe, EqualityFieldByField) {
    LookRecipe a;
    a.bands = {{115, 30, 0, 0.96}};
    LookRecipe b = a;
    EXPECT_EQ(a, b);
    b.monoMix = std::array<double, 3>{0.36, 0.52, 0.12};
    EXPECT_NE(a, b);
    // Making the mixes equal again leaves the hue shift below as the sole difference.
    a.monoMix = b.monoMix;
    EXPECT_EQ(a, b);
    b.bands[0].hueShift = 1;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zr::looks
