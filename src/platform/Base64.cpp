/*
 * Converts bytes to Base64 text and back, three bytes to four characters. Both directions rest on
 * one alphabet: encodeBase64 indexes it, and decodeBase64 uses a reverse table built from it at
 * compile time.
 */
#include "platform/Base64.h"

#include <array>
#include <cstdint>

namespace zr::platform {
namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Lies outside the values 0 to 63, so it can mark characters that are not in the alphabet, '='
// among them.
constexpr std::uint8_t notBase64 = 0xFF;

constexpr std::array<std::uint8_t, 256> makeBase64Values() {
    std::array<std::uint8_t, 256> values{};
    for (auto& value : values) value = notBase64;
    for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(base64Alphabet[i])] = i;
    return values;
}

constexpr std::array<std::uint8_t, 256> base64Values = makeBase64Values();

}  // namespace

std::string encodeBase64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need 2 groups, 8 characters.
    out.reserve(4 * ((bytes.size() + 2) / 3));
    std::size_t i = 0;
    // Without the unsigned char step, a byte above 0x7F could sign-extend and spoil the rest of
    // the group.
    const auto byteAt = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t group = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
        out += base64Alphabet[group >> 18 & 63];
        out += base64Alphabet[group >> 12 & 63];
        out += base64Alphabet[group >> 6 & 63];
        out += base64Alphabet[group & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: "M" alone becomes "TQ==".
        std::uint32_t group = byteAt(i) << 16 | (rest == 2 ? byteAt(i + 1) << 8 : 0);
        out += base64Alphabet[group >> 18 & 63];
        out += base64Alphabet[group >> 12 & 63];
        out += rest == 2 ? base64Alphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Text that is not empty has at least four characters here, so the index is in range.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t dataEnd = text.size() - padding;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < dataEnd; ++i) {
        std::uint8_t value = base64Values[static_cast<unsigned char>(text[i])];
        // Also catches misplaced padding, since only the last one or two '=' are outside the loop:
        // "A===" fails at its second character.
        if (value == notBase64) return std::nullopt;
        group = group << 6 | value;
        if (i % 4 == 3) {
            out += static_cast<char>(group >> 16 & 0xFF);
            out += static_cast<char>(group >> 8 & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
        }
    }
    // The last group: two characters give one byte, three give two.
    std::size_t tail = dataEnd % 4;
    if (tail == 1) return std::nullopt;
    if (tail == 2) {
        // Two characters carry 12 bits, the upper 8 being the byte: "TQ" gives 1232, and 1232 >> 4
        // is 77, "M".
        out += static_cast<char>(group >> 4 & 0xFF);
    } else if (tail == 3) {
        // Three characters carry 18 bits; the upper 16 are the two bytes.
        out += static_cast<char>(group >> 10 & 0xFF);
        out += static_cast<char>(group >> 2 & 0xFF);
    }
    return out;
}

}  // namespace zr::platform
