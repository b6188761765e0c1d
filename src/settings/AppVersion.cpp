/*
 * Reads version and build texts from the bundle information and compares dotted versions as
 * numbers. The comparison splits each text at its dots, turns the pieces into signed 64-bit
 * numbers and lets the first differing position decide. Malformed pieces become 0 instead of
 * failing.
 */
#include "settings/AppVersion.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace zr::settings {
namespace {

std::int64_t versionPiece(std::string_view piece) {
    // An optional sign, then decimal digits filling the whole piece.
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) return 0;
    std::uint64_t magnitude = 0;
    // Reading into an unsigned type accepts no sign, so "+-5" gives 0. So does "12b", where
    // reading stops before the end.
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
    if (error != std::errc{} || end != piece.data() + piece.size()) return 0;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        // The negative range reaches one further: 9223372036854775808 is valid only as INT64_MIN,
        // which no positive int64 can be negated into.
        if (magnitude > maxPositive + 1) return 0;
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    return magnitude > maxPositive ? 0 : static_cast<std::int64_t>(magnitude);
}

std::vector<std::int64_t> versionPieces(std::string_view text) {
    std::vector<std::int64_t> pieces;
    std::size_t start = 0;
    // For the last piece dot becomes the text's size, so start moves past it and the loop ends.
    while (start <= text.size()) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) dot = text.size();
        if (dot > start) pieces.push_back(versionPiece(text.substr(start, dot - start)));
        start = dot + 1;
    }
    return pieces;
}

}  // namespace

std::string appVersion(const platform::BundleInfo& info) {
    return info.string("CFBundleShortVersionString").value_or("0");
}
std::string appBuild(const platform::BundleInfo& info) { return info.string("CFBundleVersion").value_or("0"); }
std::string appVersion() { return appVersion(platform::BundleInfo::main()); }
std::string appBuild() { return appBuild(platform::BundleInfo::main()); }

bool isVersionOlder(std::string_view a, std::string_view b) {
    auto left = versionPieces(a);
    auto right = versionPieces(b);
    std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t x = i < left.size() ? left[i] : 0;
        std::int64_t y = i < right.size() ? right[i] : 0;
        // "1.9" is older than "1.10" because 9 < 10; text order would say otherwise.
        if (x != y) return x < y;
    }
    return false;
}

}  // namespace zr::settings
