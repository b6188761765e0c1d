/*
 * Reads .cube text into a colour table and writes such tables back as text. load reads a file and
 * hands its bytes to parse, which runs two stages: rawParse checks the syntax and collects header
 * and rows in a RawCube, and bake turns that into one 3D table. A plain 3D table of up to 65
 * entries per axis over the unit domain passes unchanged; other input is resampled to 65. Bad
 * content surfaces as CubeError, while write reports unusable arguments by returning nothing.
 */
#include "looks/CubeFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "looks/ColorLUT.h"
#include "looks/CubeText.h"
#include "platform/Files.h"
#include "platform/Unicode.h"

namespace zr::looks {
namespace {

// Well below the float maximum of about 3.4e38, so the narrowing cast is in range and the
// difference of two entries during interpolation stays finite.
constexpr double kLargestValue = 1e37;
// 65 points make 64 intervals, so the grid inputs i / 64 are exact in binary floating point.
constexpr int kBakedSize = 65;

using Triple = std::array<float, 3>;

// What the text said, before any resampling. Unset sizes and ranges mean the keyword did not
// occur, and the table holds rows in file order, so with both sizes present the 1D rows come
// first.
struct RawCube {
    std::optional<std::string> title;
    std::optional<int> size1D;
    std::optional<int> size3D;
    Triple domainMin{0, 0, 0}, domainMax{1, 1, 1};
    long long domainLine = 0;  // 0: no DOMAIN line read
    std::optional<std::pair<float, float>> inputRange1D, inputRange3D;
    long long inputRange1DLine = 0, inputRange3DLine = 0;
    std::vector<float> table;
    std::vector<std::string> ignored;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a number at text[i] in the accepted syntax (sign, digits with an optional
// fraction, optional exponent), or npos.
std::size_t numberEnd(std::string_view text, std::size_t i) {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Counts digits on both sides of the point together, so ".5" and "5." are accepted while "."
    // and "+" are not.
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::string_view::npos;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) ++i, ++exponentDigits;
        // An "e" without digits spoils the whole number: "1e" is refused rather than read as 1
        // with text left over.
        if (exponentDigits == 0) return std::string_view::npos;
    }
    return i;
}

// The number starting at text[i]; i moves past it. Nothing when the syntax does not hold.
std::optional<double> readNumber(std::string_view text, std::size_t& i) {
    const std::size_t end = numberEnd(text, i);
    if (end == std::string_view::npos) return std::nullopt;
    auto value = parseDoubleField(text.substr(i, end - i));
    // Moves on even if the conversion gave nothing; callers must test the value, not the position.
    i = end;
    return value;
}

// The numbers after a keyword: at most three, each followed by a blank, "#" or the end.
std::vector<double> keywordNumbers(std::string_view rest, long long line) {
    std::vector<double> numbers;
    std::size_t i = 0;
    while (true) {
        while (i < rest.size() && isBlank(rest[i])) ++i;
        if (i == rest.size() || rest[i] == '#') return numbers;
        auto value = readNumber(rest, i);
        // A fourth number is an error here; whether one, two or three are right is left to the
        // caller.
        if (!value || numbers.size() == 3) throw CubeError::notANumber(line);
        // Catches text glued to a number, such as "33x".
        if (i < rest.size() && !isBlank(rest[i]) && rest[i] != '#') throw CubeError::notANumber(line);
        numbers.push_back(*value);
    }
}

// Exactly three numbers separated by blanks, then optionally blanks and a comment.
Triple rowNumbers(std::string_view text, long long line) {
    Triple row{};
    std::size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            // The blank is required, so "0.1-0.2 0.3" is refused although a sign could start the
            // next number.
            if (i == text.size() || !isBlank(text[i])) throw CubeError::notANumber(line);
            while (i < text.size() && isBlank(text[i])) ++i;
        }
        auto value = readNumber(text, i);
        // The negated comparison also refuses NaN, and the limit must hold before the cast to
        // float.
        if (!value || !(std::fabs(*value) <= kLargestValue)) throw CubeError::notANumber(line);
        row[k] = static_cast<float>(*value);
    }
    if (i == text.size()) return row;
    // A comment needs a blank before it on a row: "0 0 0#x" fails, while after a keyword's numbers
    // "#" may follow directly.
    if (!isBlank(text[i])) throw CubeError::notANumber(line);
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && text[i] != '#') throw CubeError::notANumber(line);
    return row;
}

int sizeValue(const std::vector<double>& numbers, long long line) {
    // "33.0" counts as a whole number, "33.5" does not.
    if (numbers.size() != 1 || numbers[0] != std::round(numbers[0])) throw CubeError::notANumber(line);
    // Converting a double beyond the int range is undefined, so huge values are cut first. 1e12
    // becomes 1e9, which the caller's range check still refuses.
    return static_cast<int>(std::clamp(numbers[0], -1e9, 1e9));
}

// Decides whether an unknown word may be skipped as a foreign keyword: at least two characters, a
// capital first, then capitals, digits or underscores.
bool tolerated(std::string_view keyword) {
    if (keyword.size() < 2 || keyword[0] < 'A' || keyword[0] > 'Z') return false;
    for (char c : keyword) {
        if (!((c >= 'A' && c <= 'Z') || isDigit(c) || c == '_')) return false;
    }
    // These look like keywords but are spellings of non-finite numbers, so a row starting with one
    // is an error and not silently ignored.
    return keyword != "NAN" && keyword != "INF" && keyword != "INFINITY";
}

void validateDomains(const RawCube& raw) {
    if (raw.domainLine != 0) {
        for (int c = 0; c < 3; ++c) {
            // Written as a negated "less than" so that equal bounds, which would make bake divide
            // by zero, and NaN both fail.
            if (!(raw.domainMin[c] < raw.domainMax[c])) throw CubeError::domainInverted(raw.domainLine);
        }
    }
    if (raw.inputRange1D && !(raw.inputRange1D->second > raw.inputRange1D->first))
        throw CubeError::domainInverted(raw.inputRange1DLine);
    if (raw.inputRange3D && !(raw.inputRange3D->second > raw.inputRange3D->first))
        throw CubeError::domainInverted(raw.inputRange3DLine);
}

long long expectedRows(const RawCube& raw) {
    // The 1D and 3D rows share one table: sizes 1024 and 33 call for 1024 + 35937 = 36961 rows.
    long long rows = raw.size1D.value_or(0);
    if (raw.size3D) rows += static_cast<long long>(*raw.size3D) * *raw.size3D * *raw.size3D;
    return rows;
}

RawCube rawParse(std::string_view bytes, std::size_t totalBytes, const CubeFile::Progress& progress,
                 const CubeFile::IsCancelled& isCancelled) {
    // A UTF-8 byte order mark would otherwise stick to the first keyword and make it unknown.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (bytes.empty()) throw CubeError::notCube(1);

    RawCube raw;
    long long line = 0;
    long long rowsRead = 0;
    long long expected = 0;
    std::size_t reserved = 0;
    bool rowsStarted = false;
    std::size_t position = 0;
    // "<=" lets a final line break be followed by one empty last line, so "A" plus LF counts as
    // two lines.
    while (position <= bytes.size()) {
        // Each of LF, CR and CR LF ends a line.
        std::size_t end = position;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        std::string_view text = bytes.substr(position, end - position);
        const bool last = end >= bytes.size();
        position = end + 1;
        if (!last && bytes[end] == '\r' && position < bytes.size() && bytes[position] == '\n') ++position;
        ++line;
        // Looking every 65536 lines keeps callbacks cheap. Reading covers the first 0.9 of the
        // progress; parse reports 1 after baking.
        if (line % 65536 == 0) {
            if (isCancelled && isCancelled()) throw CubeError::cancelled();
            if (progress)
                progress(0.9 * double(std::min(position, bytes.size())) / double(std::max<std::size_t>(totalBytes, 1)));
        }

        std::size_t i = 0;
        while (i < text.size() && isBlank(text[i])) ++i;
        text.remove_prefix(i);
        if (text.empty() || text[0] == '#') {
            if (last) break;
            continue;
        }

        const char first = text[0];
        if (isDigit(first) || first == '+' || first == '-' || first == '.') {
            // The first row closes the header: a size must be known by now, and the domains are
            // checked before any row is stored.
            if (!rowsStarted) {
                if (!raw.size1D && !raw.size3D) throw CubeError::notCube(line);
                validateDomains(raw);
                expected = expectedRows(raw);
                // The shortest row, "0 0 0" with a line break, takes 6 bytes, so the file length
                // limits how many rows can exist. A 60-byte file declaring size 256 reserves 12
                // rows, not 16777216.
                reserved =
                    static_cast<std::size_t>(std::min<long long>(expected, static_cast<long long>(totalBytes / 6 + 2)));
                raw.table.reserve(3 * reserved);
                rowsStarted = true;
            }
            // Tested before the row is parsed, so a surplus line is reported as extra even if its
            // numbers are malformed.
            if (rowsRead == expected) throw CubeError::extraRows(line, expected);
            // Keeps the table from growing past its reservation.
            if (static_cast<std::size_t>(rowsRead) >= reserved) throw CubeError::notANumber(line);
            const Triple row = rowNumbers(text, line);
            raw.table.insert(raw.table.end(), row.begin(), row.end());
            ++rowsRead;
        } else {
            std::size_t k = 0;
            while (k < text.size() && !isBlank(text[k]) && text[k] != '#') ++k;
            std::string keyword = repairedUtf8(text.substr(0, k));
            // Known keywords match in any case, but the tolerance test and the ignored list use
            // the spelling in the file, so an unknown lower-case word is refused.
            const std::string written = keyword;
            std::transform(keyword.begin(), keyword.end(), keyword.begin(),
                           [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - 32 : c); });
            const std::string_view rest = text.substr(k);
            // Once rows have begun, any keyword is an error, even a known one such as TITLE.
            if (rowsStarted) throw CubeError::notANumber(line);
            if (keyword == "TITLE") {
                std::size_t t = 0;
                while (t < rest.size() && isBlank(rest[t])) ++t;
                std::string_view value = rest.substr(t);
                if (!value.empty() && value[0] == '"') {
                    value.remove_prefix(1);
                    // Inside quotes "#" belongs to the title. Without a closing quote find returns
                    // npos and the rest of the line is taken.
                    value = value.substr(0, value.find('"'));
                } else {
                    value = value.substr(0, value.find('#'));
                }
                raw.title = platform::trimWhitespaceAndNewlines(repairedUtf8(value));
            } else if (keyword == "LUT_3D_SIZE" || keyword == "LUT_1D_SIZE") {
                const int size = sizeValue(keywordNumbers(rest, line), line);
                const bool threeD = keyword == "LUT_3D_SIZE";
                // The upper limits are per kind; 3D sizes from 66 to 256 are read here and reduced
                // to 65 by bake. A repeated size line replaces the earlier one.
                if (size < 2 || size > (threeD ? 256 : 65536)) throw CubeError::sizeOutOfRange(line, size);
                (threeD ? raw.size3D : raw.size1D) = size;
            } else if (keyword == "DOMAIN_MIN" || keyword == "DOMAIN_MAX") {
                const auto numbers = keywordNumbers(rest, line);
                if (numbers.size() != 3) throw CubeError::notANumber(line);
                Triple& target = keyword == "DOMAIN_MIN" ? raw.domainMin : raw.domainMax;
                for (int c = 0; c < 3; ++c) target[c] = static_cast<float>(numbers[c]);
                // Both keywords share this number, so an inverted domain is reported at whichever
                // line came last. A bound that is not given keeps its default.
                raw.domainLine = line;
            } else if (keyword == "LUT_1D_INPUT_RANGE" || keyword == "LUT_3D_INPUT_RANGE") {
                const auto numbers = keywordNumbers(rest, line);
                if (numbers.size() != 2) throw CubeError::notANumber(line);
                const std::pair<float, float> range{static_cast<float>(numbers[0]), static_cast<float>(numbers[1])};
                if (keyword == "LUT_1D_INPUT_RANGE")
                    raw.inputRange1D = range, raw.inputRange1DLine = line;
                else
                    raw.inputRange3D = range, raw.inputRange3DLine = line;
            } else if (tolerated(written)) {
                // Lists a repeated keyword once and stops at 16 entries; further ones are still
                // skipped without error.
                if (std::find(raw.ignored.begin(), raw.ignored.end(), written) == raw.ignored.end() &&
                    raw.ignored.size() < 16)
                    raw.ignored.push_back(written);
            } else {
                // Before any size line an unreadable word means the text is not a .cube at all;
                // afterwards it is a fault in one line.
                if (!raw.size1D && !raw.size3D) throw CubeError::notCube(line);
                throw CubeError::notANumber(line);
            }
        }
        if (last) break;
    }

    const long long lastLine = std::max<long long>(line, 1);
    if (!raw.size1D && !raw.size3D) throw CubeError::notCube(lastLine);
    // Needed again for a file without rows, where the first-row check did not run; an inverted
    // domain is then reported ahead of the missing rows.
    validateDomains(raw);
    // Surplus rows were refused in the loop, so a mismatch here means too few.
    if (rowsRead != expectedRows(raw)) throw CubeError::missingRows(lastLine, expectedRows(raw), rowsRead);
    return raw;
}

CubeParse bake(RawCube& raw) {
    CubeParse out;
    out.title = raw.title;
    out.ignoredKeywords = raw.ignored;
    const int size1D = raw.size1D.value_or(0);
    const int size3D = raw.size3D.value_or(0);
    // Both sizes together mean a 1D curve applied ahead of the 3D table.
    out.kind = raw.size1D && raw.size3D ? CubeKind::shaper : (raw.size1D ? CubeKind::table1D : CubeKind::table3D);
    out.sourceSize = out.kind == CubeKind::table1D ? size1D : size3D;
    if (out.kind == CubeKind::shaper) out.shaperSize = size1D;

    const float* table1D = raw.table.data();
    const std::size_t count1D = 3 * std::size_t(size1D);
    // For a pure 1D file both ends are begin(), giving an empty vector; otherwise the 1D rows at
    // the front are left out.
    const std::vector<float> table3D(
        raw.table.begin() + static_cast<std::ptrdiff_t>(out.kind == CubeKind::table1D ? 0 : count1D),
        out.kind == CubeKind::table1D ? raw.table.begin() : raw.table.end());
    // For a shaper only the 3D part is examined, so 1D values outside 0...1 do not set the flag.
    const auto& ranged = out.kind == CubeKind::table1D ? raw.table : table3D;
    out.outOfRange = std::any_of(ranged.begin(), ranged.end(), [](float v) { return v < 0.0f || v > 1.0f; });

    // DOMAIN lines describe the input of the first stage. With a shaper that is the curve, and the
    // 3D part keeps 0...1 unless it has its own range line; an input range line wins over DOMAIN.
    Triple min1 = raw.domainMin, max1 = raw.domainMax;
    if (raw.inputRange1D) min1.fill(raw.inputRange1D->first), max1.fill(raw.inputRange1D->second);
    Triple min3{0, 0, 0}, max3{1, 1, 1};
    if (raw.inputRange3D)
        min3.fill(raw.inputRange3D->first), max3.fill(raw.inputRange3D->second);
    else if (out.kind == CubeKind::table3D)
        min3 = raw.domainMin, max3 = raw.domainMax;

    const bool unitDomain = min3 == Triple{0, 0, 0} && max3 == Triple{1, 1, 1};
    // Copying keeps the entries exactly as read; the resampling below would interpolate them.
    if (out.kind == CubeKind::table3D && unitDomain && size3D <= 65) {
        out.size = size3D;
        out.values = table3D;
        return out;
    }

    out.size = kBakedSize;
    out.baked = true;
    out.values.resize(3 * std::size_t(kBakedSize) * kBakedSize * kBakedSize);
    float* write = out.values.data();
    // Blue is outermost and red innermost, so writing in sequence gives the red-fastest order that
    // sampleLookTable expects.
    for (int k = 0; k < kBakedSize; ++k) {
        for (int j = 0; j < kBakedSize; ++j) {
            for (int i = 0; i < kBakedSize; ++i) {
                Triple colour{float(i) / 64.0f, float(j) / 64.0f, float(k) / 64.0f};
                if (size1D > 0) {
                    for (int c = 0; c < 3; ++c) {
                        const float x = std::clamp((colour[c] - min1[c]) / (max1[c] - min1[c]), 0.0f, 1.0f);
                        float p = x * float(size1D - 1);
                        if (std::isnan(p)) p = 0;
                        // Keeps index + 1 inside the curve: with 1024 entries x = 1 gives p =
                        // 1023, index 1022 and fraction 1, which is the last entry.
                        const int index = std::min(static_cast<int>(p), size1D - 2);
                        const float low = table1D[3 * index + c], high = table1D[3 * (index + 1) + c];
                        colour[c] = low + (high - low) * (p - float(index));
                    }
                }
                if (size3D > 0) {
                    // No clamping is needed here because sampleLookTable limits its input to
                    // 0...1.
                    for (int c = 0; c < 3; ++c) colour[c] = (colour[c] - min3[c]) / (max3[c] - min3[c]);
                    colour = sampleLookTable(table3D, size3D, colour);
                }
                write[0] = colour[0], write[1] = colour[1], write[2] = colour[2];
                write += 3;
            }
        }
    }
    return out;
}

// Printable ASCII only, single spaces, no spaces at the ends.
std::string cleaned(std::string_view text) {
    const std::string ascii = transliteratedToASCII(text);
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < ascii.size();) {
        const unsigned char c = static_cast<unsigned char>(ascii[i]);
        // One character per scalar: skip a multi-byte sequence whole.
        std::size_t length = c < 0x80 ? 1 : (c >= 0xF0 ? 4 : (c >= 0xE0 ? 3 : 2));
        const bool printable = length == 1 && c >= 0x20 && c <= 0x7E;
        i += length;
        if (!printable || c == ' ') {
            // The space is only remembered and written ahead of the next printable character, so
            // runs collapse and none appears at the ends.
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += static_cast<char>(c);
    }
    return out;
}

void appendNumber(std::string& out, float value) {
    // Stays 0 for zero, negative and NaN input, since none of them is greater than 0; values from
    // 1 upward become exactly 1.
    long long micro = 0;
    if (value > 0) micro = value >= 1 ? 1'000'000 : std::llround(double(value) * 1e6);
    char text[48];
    // Formatting integers keeps the decimal point independent of the locale: 0.25 becomes 250000
    // and prints as "0.250000".
    std::snprintf(text, sizeof text, "%lld.%06lld", micro / 1'000'000, micro % 1'000'000);
    out += text;
}

}  // namespace

std::string_view rawValue(CubeKind kind) {
    switch (kind) {
        case CubeKind::table3D:
            return "table3D";
        case CubeKind::table1D:
            return "table1D";
        case CubeKind::shaper:
            break;
    }
    return "shaper";
}

CubeParse CubeFile::parse(std::string_view bytes, const Progress& progress, const IsCancelled& isCancelled) {
    // The limit is checked first, so oversized input costs no parsing, and cancellation is polled
    // before and after the reading stage.
    if (bytes.size() > maxBytes) throw CubeError::tooLarge(bytes.size());
    if (bytes.empty()) throw CubeError::notCube(1);
    if (isCancelled && isCancelled()) throw CubeError::cancelled();
    RawCube raw = rawParse(bytes, bytes.size(), progress, isCancelled);
    if (isCancelled && isCancelled()) throw CubeError::cancelled();
    CubeParse result = bake(raw);
    if (progress) progress(1.0);
    return result;
}

CubeParse CubeFile::load(const std::filesystem::path& file, const Progress& progress, const IsCancelled& isCancelled) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Refuses by size before reading. A failed size query is not reported here; the read below
    // decides the outcome.
    if (!error && size > maxBytes) throw CubeError::tooLarge(size);
    const auto read = platform::readFile(file, maxBytes);
    switch (read.status) {
        case platform::ReadStatus::ok:
            break;
        case platform::ReadStatus::tooLarge:
            // The read can hit the limit although the earlier size was within it, for example if
            // the file grew; maxBytes + 1 then stands for the unknown true length.
            throw CubeError::tooLarge(size > maxBytes ? size : maxBytes + 1);
        case platform::ReadStatus::missing:
            throw std::filesystem::filesystem_error("cannot read the file", file,
                                                    std::make_error_code(std::errc::no_such_file_or_directory));
        case platform::ReadStatus::unreadable:
            throw std::filesystem::filesystem_error("cannot read the file", file,
                                                    std::make_error_code(std::errc::io_error));
    }
    return parse(read.bytes, progress, isCancelled);
}

std::optional<std::string> CubeFile::write(int size, const std::vector<float>& values, std::string_view title,
                                           const std::vector<std::string>& comments) {
    if (size < 2 || size > 256) return std::nullopt;
    if (values.size() != 3 * std::size_t(size) * size * size) return std::nullopt;
    std::string out;
    // A row takes 27 bytes: three numbers of 8 characters, two spaces and a line break.
    out.reserve(values.size() / 3 * 27 + 1024);
    for (const auto& comment : comments) {
        std::size_t start = 0;
        // Splits a comment at line breaks so that each piece gets its own "# "; otherwise the
        // second piece would be read as a keyword or row. CR LF yields an empty comment line in
        // between.
        while (true) {
            const std::size_t end = comment.find_first_of("\r\n", start);
            const std::string line =
                cleaned(std::string_view(comment).substr(start, end == std::string::npos ? end : end - start));
            out += "# " + line.substr(0, 248) + "\n";
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    std::string heading = cleaned(title);
    // The parser ends a title at the first double quote, so inner ones become apostrophes.
    std::replace(heading.begin(), heading.end(), '"', '\'');
    // 242 characters plus the keyword and quotes make a line of 250, the same limit as for
    // comments.
    if (!heading.empty()) out += "TITLE \"" + heading.substr(0, 242) + "\"\n";
    out += "LUT_3D_SIZE " + std::to_string(size) + "\n";
    // States the unit domain, so parse takes a written table of size 65 or less without
    // resampling.
    out += "DOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n";
    for (std::size_t i = 0; i < values.size(); i += 3) {
        appendNumber(out, values[i]);
        out += ' ';
        appendNumber(out, values[i + 1]);
        out += ' ';
        appendNumber(out, values[i + 2]);
        out += '\n';
    }
    return out;
}

}  // namespace zr::looks
