#pragma once
// The program's own six looks: key, version, names, recipe, and their .cube tables among the
// program's resources (Looks/<key>.<version>.cube).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "looks/LookRecipe.h"

namespace zr::looks {

struct BuiltInLook {
    std::string key;
    int version = 1;
    std::string englishName;
    LookRecipe recipe;

    // "builtin.<key>.<version>"
    std::string id() const;
    friend bool operator==(const BuiltInLook&, const BuiltInLook&) = default;

    // clean, airy, warm, mint, matte, mono: the order of the look chooser.
    static const std::vector<BuiltInLook>& all();
    // The Russian display name of the key; the English name for a key without one.
    static std::string displayName(const BuiltInLook& look);
    // Exact identifier match; nothing otherwise.
    static std::optional<BuiltInLook> find(std::string_view id);
    // <resources>/Looks/<key>.<version>.cube when that file exists.
    static std::optional<std::filesystem::path> resourceURL(const BuiltInLook& look,
                                                            const std::filesystem::path& resources);
    // The looks whose table file the resources hold, in table order.
    static std::vector<BuiltInLook> available(const std::filesystem::path& resources);
};

}  // namespace zr::looks
