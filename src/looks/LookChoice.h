#pragma once
// The entries of the look chooser and the rule that turns a chosen entry into a look setting.
#include <optional>
#include <string>
#include <vector>

#include "settings/look/LookSettings.h"

namespace zr::looks {

class LookLibrary;

struct LookChoice {
    enum class Kind { none, builtIn, mine, missing };
    std::string id;
    std::string name;
    Kind kind = Kind::none;
    friend bool operator==(const LookChoice&, const LookChoice&) = default;
};

struct LookChoiceList {
    std::vector<LookChoice> builtIn;
    std::vector<LookChoice> mine;
    std::optional<LookChoice> missing;
    friend bool operator==(const LookChoiceList&, const LookChoiceList&) = default;
};

// The chosen entry's look with the strengths of `current` (or of `remembered` when no look is
// set now), sanitised; the defaults for the none entry or an invalid id.
LookSettings applyChoice(const LookChoice& choice, const LookSettings& current, const LookSettings& remembered);

// Where the chooser gets its entries.
class LookCatalog {
public:
    virtual ~LookCatalog() = default;
    virtual std::vector<LookChoice> listBuiltIn() = 0;
    virtual std::vector<LookChoice> listMine() = 0;
};

class LibraryLookCatalog : public LookCatalog {
public:
    // The runtime makes one over its library; the library must outlive the catalog.
    explicit LibraryLookCatalog(LookLibrary& library) : library_(library) {}

    // The built-in looks whose table the library's resources hold, in table order.
    std::vector<LookChoice> listBuiltIn() override;
    // The visible user looks in index order.
    std::vector<LookChoice> listMine() override;

private:
    LookLibrary& library_;
};

}  // namespace zr::looks

template <>
struct std::hash<zr::looks::LookChoice> {
    std::size_t operator()(const zr::looks::LookChoice& choice) const noexcept {
        return std::hash<std::string>()(choice.id) ^ (std::hash<std::string>()(choice.name) << 1) ^
               (std::size_t(choice.kind) << 3);
    }
};
