/*
 * Keeps a constant table of looks and answers questions about it. all() builds the table on its
 * first call, and find and available walk it in order, so its order is also theirs. Key and
 * version tie a look to both its identifier and its table file, and the file check goes through
 * resourceURL. The lookups return copies, so callers cannot alter the table.
 */
#include "looks/BuiltInLook.h"

namespace zr::looks {

// The version is part of the identifier: key "clean" with version 1 gives "builtin.clean.1".
// Raising a version therefore changes the id, and find stops matching ids stored with the old
// number.
std::string BuiltInLook::id() const { return "builtin." + key + "." + std::to_string(version); }

const std::vector<BuiltInLook>& BuiltInLook::all() {
    using Tint = LookRecipe::Tint;
    using Band = LookRecipe::HueBand;
    // Initialised once, even with concurrent first calls, and kept until the program ends, so the
    // returned reference stays valid. Recipe values are positional; moving one gives it another
    // meaning.
    static const std::vector<BuiltInLook> looks = {
        {"clean",
         1,
         "Clean Colour",
         {0.06,
          1.0,
          0,
          0,
          1.02,
          Tint{0, 0},
          Tint{0, 0},
          {Band{115, 30, 0, 0.96}, Band{215, 28, 0, 1.06}},
          1.0,
          0,
          std::nullopt}},
        {"airy",
         1,
         "Airy Pastel",
         {-0.15,
          0.88,
          0.03,
          0,
          0.92,
          Tint{0, 0},
          Tint{40, 0.006},
          {Band{110, 32, 6, 0.82}, Band{215, 30, 0, 0.9}},
          1.0,
          0.5,
          std::nullopt}},
        {"warm",
         1,
         "Warm Portrait",
         {0.05,
          0.98,
          0.01,
          0,
          1.02,
          Tint{30, 0.006},
          Tint{45, 0.014},
          {Band{220, 30, 0, 0.9}, Band{120, 30, -4, 0.94}},
          0.5,
          0,
          std::nullopt}},
        {"mint",
         1,
         "Mint Pastel",
         {-0.1,
          0.92,
          0.025,
          0,
          0.92,
          Tint{175, 0.008},
          Tint{35, 0.004},
          {Band{100, 28, 18, 0.8}, Band{175, 30, 0, 0.9}, Band{225, 28, -6, 0.88}},
          1.0,
          1.0,
          std::nullopt}},
        {"matte",
         1,
         "Moody Matte",
         {0.12,
          1.04,
          0.07,
          0.03,
          0.9,
          Tint{200, 0.01},
          Tint{40, 0.006},
          {Band{115, 30, 8, 0.75}, Band{220, 30, 0, 0.85}},
          0.9,
          0.7,
          std::nullopt}},
        {"mono",
         1,
         "Editorial B&W",
         {0.18, 1.0, 0.015, 0.01, 1.0, Tint{0, 0}, Tint{0, 0}, {}, 0, 0, std::array<double, 3>{0.36, 0.52, 0.12}}},
    };
    return looks;
}

std::string BuiltInLook::displayName(const BuiltInLook& look) {
    static const std::pair<const char*, const char*> names[] = {
        {"clean", "Чистый цвет"},   {"airy", "Воздушная пастель"}, {"warm", "Тёплый портрет"},
        {"mint", "Мятная пастель"}, {"matte", "Матовый муд"},      {"mono", "Редакционный Ч/Б"},
    };
    for (const auto& [key, name] : names) {
        if (look.key == key) return name;
    }
    // Reached when the key has no entry above, so a look added to all() alone still gets a name.
    return look.englishName;
}

std::optional<BuiltInLook> BuiltInLook::find(std::string_view id) {
    for (const auto& look : all()) {
        if (look.id() == id) return look;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> BuiltInLook::resourceURL(const BuiltInLook& look,
                                                              const std::filesystem::path& resources) {
    // Same key and version as in id(), without the prefix: "mint" version 1 gives
    // Looks/mint.1.cube.
    const auto file = resources / "Looks" / (look.key + "." + std::to_string(look.version) + ".cube");
    std::error_code error;
    // The error_code overload reports failure as false instead of throwing, so an unreadable path
    // counts as absent, as does a directory.
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return file;
}

std::vector<BuiltInLook> BuiltInLook::available(const std::filesystem::path& resources) {
    std::vector<BuiltInLook> found;
    for (const auto& look : all()) {
        if (resourceURL(look, resources)) found.push_back(look);
    }
    return found;
}

}  // namespace zr::looks
