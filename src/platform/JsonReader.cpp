/*
 * Parses JSON text by recursive descent with a single cursor that moves forward over the bytes.
 * The first byte of a value selects the method that reads it, and that method leaves the cursor
 * just past what it read; arrays and objects call back for their contents with a depth one higher.
 * Object members are collected in a buffer for their depth and moved into the tree when the object
 * closes, which is when repeated keys are merged. Errors leave as exceptions, so no partial tree
 * is returned.
 */
#include "platform/JsonReader.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace zr::platform {
namespace {

using Json = nlohmann::ordered_json;
using Member = std::pair<std::string, Json>;
// The vector under the ordered map: its own emplace searches every member first.
using Members = Json::object_t::Container;

// Below this many keys repeated keys are searched pair by pair; above, found by sorting.
constexpr std::size_t kSearchedKeys = 16;

// strtod takes its decimal separator from the locale, so a process set to one that uses a comma
// would stop at the point in 1.5. This locale is made on first use and kept for the life of the
// process.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Bytes that stand for themselves inside a string: printable ASCII but the quote and backslash.
constexpr std::array<bool, 256> plainBytes = [] {
    std::array<bool, 256> plain{};
    // Byte 0x7F counts as plain too, since JSON bars only the control bytes below 0x20.
    for (int c = 0x20; c < 0x80; ++c) plain[std::size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

// Takes a char of any value, where std::isdigit is undefined for negative ones, and does not
// depend on the locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Reader {
public:
    Reader(std::string_view text, int maxDepth)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth) {}

    Json document() {
        if (end_ - p_ >= 1 && static_cast<unsigned char>(*p_) == 0xEF) {
            // The mark is optional, but a first byte of 0xEF can start nothing else here, so an
            // incomplete mark is an error.
            if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
                fail("invalid byte order mark");
            p_ += 3;
        }
        Json root = value(0);
        skipSpace();
        // The library ends its input at a NUL byte outside strings: what follows is not read.
        if (p_ != end_ && *p_ != '\0') fail("unexpected content after the value");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        // The position is the one-based offset of the cursor. In [1 2] the cursor stands on the 2,
        // at index 3, when the comma is missed, so byte 4 is reported.
        throw nlohmann::json::parse_error::create(101, std::size_t(p_ - begin_) + 1, "syntax error: " + what, nullptr);
    }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // depth is the number of containers already open around this value. Leading blanks are skipped
    // here; trailing ones are left to the caller.
    Json value(int depth) {
        skipSpace();
        if (p_ == end_) fail("unexpected end of input");
        switch (*p_) {
            case '{':
                return object(depth);
            case '[':
                return array(depth);
            case '"':
                // string expects the cursor past the opening quote.
                ++p_;
                return Json(string());
            case 't':
                literal("true");
                return Json(true);
            case 'f':
                literal("false");
                return Json(false);
            case 'n':
                literal("null");
                return Json(nullptr);
            default:
                if (*p_ == '-' || isDigit(*p_)) return number();
                fail("unexpected character");
        }
    }

    void literal(std::string_view word) {
        // The length is compared first so that the view never reaches past the end. Only the word
        // itself is checked: for truex the x is left for the caller to reject.
        if (std::size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) fail("invalid literal");
        p_ += word.size();
    }

    // Checked before the bracket is consumed and before any deeper call, so maxDepth_ also bounds
    // the recursion. With a limit of 2, [[1]] opens at depths 0 and 1, and a third bracket arrives
    // with depth 2 and throws.
    void open(int depth) {
        // depth: the containers already open around this one.
        if (depth >= maxDepth_) {
            throw nlohmann::json::parse_error::create(
                101, 0, "nested deeper than " + std::to_string(maxDepth_) + " levels", nullptr);
        }
        ++p_;
    }

    Json array(int depth) {
        open(depth);
        Json result = Json::array();
        auto& elements = result.get_ref<Json::array_t&>();
        skipSpace();
        // An empty array is recognised only here. After a comma the loop demands a value, so the
        // bracket in [1,] fails as an unexpected character.
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return result;
        }
        for (;;) {
            elements.push_back(value(depth + 1));
            skipSpace();
            if (p_ == end_) fail("unexpected end of input");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != ']') fail("expected ',' or ']'");
            ++p_;
            return result;
        }
    }

    Json object(int depth) {
        open(depth);
        Json result = Json::object();
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return result;
        }
        // Members wait in a buffer kept per depth: moving a finished member into the map's
        // vector is cheap, growing that vector (whose keys are const, so copied) is not.
        if (staging_.size() <= std::size_t(depth)) staging_.resize(std::size_t(depth) + 1);
        // Two objects of the same depth are never open at once, so siblings take turns with one
        // buffer and reuse its capacity.
        const std::size_t first = staging_[std::size_t(depth)].size();
        for (;;) {
            skipSpace();
            if (p_ == end_ || *p_ != '"') fail("expected a key");
            ++p_;
            std::string key = string();
            skipSpace();
            if (p_ == end_ || *p_ != ':') fail("expected ':'");
            ++p_;
            Json member = value(depth + 1);
            // Looked up again on each pass: reading the member's value may have grown staging_ for
            // a deeper object, which would leave a reference taken before it dangling.
            staging_[std::size_t(depth)].emplace_back(std::move(key), std::move(member));
            skipSpace();
            if (p_ == end_) fail("unexpected end of input");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != '}') fail("expected ',' or '}'");
            ++p_;
            break;
        }
        std::vector<Member>& staged = staging_[std::size_t(depth)];
        settle(staged, first, result.get_ref<Json::object_t&>());
        // Discards the moved-out members but keeps the buffer's capacity for the next object at
        // this depth.
        staged.resize(first);
        return result;
    }

    // Moves the staged members from `first` on into the object; a repeated key keeps its first
    // place and takes its last value, as nlohmann's parser does.
    void settle(std::vector<Member>& staged, std::size_t first, Members& members) {
        const std::size_t n = staged.size() - first;
        // The scratch vectors are shared by all depths. That works because settle runs after the
        // nested values are complete and never calls back into the reader.
        dropped_.assign(n, false);
        if (n <= kSearchedKeys) {
            for (std::size_t i = 1; i < n; ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    // For keys a, b, a the third member finds the first at j = 0, hands over its
                    // value and is dropped, leaving a with the last value, then b. A dropped j
                    // needs no look, as its earlier twin has already been compared.
                    if (!dropped_[j] && staged[first + j].first == staged[first + i].first) {
                        staged[first + j].second = std::move(staged[first + i].second);
                        dropped_[i] = true;
                        break;
                    }
                }
            }
        } else {
            order_.resize(n);
            for (std::size_t i = 0; i < n; ++i) order_[i] = i;
            std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
                const int c = staged[first + a].first.compare(staged[first + b].first);
                // Ties are broken by position, because std::sort does not keep equal elements in
                // order and the last value must win.
                return c != 0 ? c < 0 : a < b;
            });
            // Runs of equal keys, in position order: the run's first place takes the later values.
            std::size_t head = order_[0];
            for (std::size_t k = 1; k < n; ++k) {
                const std::size_t later = order_[k];
                if (staged[first + head].first != staged[first + later].first) {
                    head = later;
                    continue;
                }
                // If one key stands at positions 3, 9 and 17, head stays 3 and takes the value of
                // 9, then that of 17; both later positions are dropped.
                staged[first + head].second = std::move(staged[first + later].second);
                dropped_[later] = true;
            }
        }
        // Reserved in one go because growing this vector would copy the keys. Repeated keys leave
        // a little room unused.
        members.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!dropped_[i])
                members.emplace_back(std::move(staged[first + i].first), std::move(staged[first + i].second));
        }
    }

    // Starts after the opening quote and ends past the closing one. Runs of plain bytes are
    // appended in one piece; each byte that stops a run is either the closing quote, an escape, a
    // multibyte lead or an error.
    std::string string() {
        std::string out;
        for (;;) {
            const char* start = p_;
            while (p_ < end_ && plainBytes[static_cast<unsigned char>(*p_)]) ++p_;
            out.append(start, p_);
            if (p_ == end_) fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c == '\\') {
                escape(out);
            } else if (c < 0x20) {
                fail("control character in a string");
            } else {
                multibyte(out);
            }
        }
    }

    // Reads exactly four digits of either case, so the result is at most 0xFFFF. For 00e9 the
    // value goes 0, 0, 14, then 14 * 16 + 9 = 233.
    int hex4() {
        if (end_ - p_ < 4) fail("incomplete \\u escape");
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                fail("invalid \\u escape");
            value = value * 16 + digit;
        }
        return value;
    }

    // Called with the cursor on the backslash; appends the decoded character as UTF-8.
    void escape(std::string& out) {
        ++p_;
        if (p_ == end_) fail("unterminated string");
        const char c = *p_++;
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return;
            case 'b':
                out += '\b';
                return;
            case 'f':
                out += '\f';
                return;
            case 'n':
                out += '\n';
                return;
            case 'r':
                out += '\r';
                return;
            case 't':
                out += '\t';
                return;
            case 'u':
                break;
            default:
                fail("invalid escape");
        }
        std::uint32_t code = std::uint32_t(hex4());
        if (code >= 0xDC00 && code <= 0xDFFF) fail("a low surrogate without a high one");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') fail("a high surrogate without a low one");
            p_ += 2;
            const std::uint32_t low = std::uint32_t(hex4());
            if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate without a low one");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // One UTF-8 sequence of two to four bytes, well formed (no overlong forms, surrogates or
    // values past U+10FFFF), copied as it is.
    void multibyte(std::string& out) {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const unsigned char lead = byte(0);
        std::ptrdiff_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        // 0xC0 and 0xC1 could only start overlong forms, bytes from 0xF5 on lie past the last code
        // point, and 0x80 to 0xBF cannot lead, so all of these fall through to the error.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The second byte settles the special cases: after 0xE0 a smaller one would be
            // overlong, and after 0xED a larger one would encode a surrogate. The four-byte leads
            // 0xF0 and 0xF4 are narrowed likewise.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            fail("invalid UTF-8");
        }
        // Must come before any byte past the lead is read, as the text may end inside the
        // sequence.
        if (end_ - p_ < length) fail("invalid UTF-8");
        if (byte(1) < low || byte(1) > high) fail("invalid UTF-8");
        for (std::ptrdiff_t i = 2; i < length; ++i)
            if (byte(i) < 0x80 || byte(i) > 0xBF) fail("invalid UTF-8");
        out.append(p_, std::size_t(length));
        p_ += length;
    }

    Json number() {
        const char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ == end_ || !isDigit(*p_)) fail("invalid number");
        // A leading zero stands alone: 01 ends after the 0, and the caller then rejects the 1.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        bool integral = true;
        if (p_ < end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) fail("invalid number");
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) fail("invalid number");
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        // Integers as the library keeps them: unsigned without a sign, signed with one, and a
        // double once they do not fit.
        if (integral) {
            if (*start == '-') {
                std::int64_t value = 0;
                const auto read = std::from_chars(start, p_, value);
                // from_chars reports a value out of range through ec, and the number then falls
                // through to the double below. -0 is read here as the integer 0, while -0.0
                // becomes a double and keeps its sign.
                if (read.ec == std::errc() && read.ptr == p_) return Json(Json::number_integer_t(value));
            } else {
                std::uint64_t value = 0;
                const auto read = std::from_chars(start, p_, value);
                // 18446744073709551615 still fits; one more does not and becomes a double.
                if (read.ec == std::errc() && read.ptr == p_) return Json(Json::number_unsigned_t(value));
            }
        }
        // strtod_l needs a terminated string, which the text view does not promise, so the token
        // is copied.
        const std::string token(start, p_);
        const double value = strtod_l(token.c_str(), nullptr, cLocale());
        // 1e400 overflows to infinity and is refused; a number too small for a double, such as
        // 1e-400, is accepted as zero.
        if (!std::isfinite(value)) {
            throw nlohmann::json::out_of_range::create(406, "number overflow parsing '" + token + "'", nullptr);
        }
        return Json(Json::number_float_t(value));
    }

    const char* const begin_;
    // Stays between begin_ and end_; reading at end_ is not allowed, so it is compared with end_
    // before each dereference.
    const char* p_;
    const char* const end_;
    const int maxDepth_;
    std::vector<std::vector<Member>> staging_;  // by depth
    std::vector<std::size_t> order_;
    std::vector<bool> dropped_;
};

}  // namespace

// Each call has its own Reader, so calls share only the locale. The returned tree owns its strings
// and does not refer to the text.
nlohmann::ordered_json readJsonText(std::string_view text, int maxDepth) { return Reader(text, maxDepth).document(); }

}  // namespace zr::platform
