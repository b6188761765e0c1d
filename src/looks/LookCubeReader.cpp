/*
 * Reads .cube text strictly into one 3D table, or throws a LookCubeError. readLookCube loads the
 * file under the size limit and hands the bytes to parseLookCube, which pulls lines from a
 * CubeLineCursor and treats each as a title, a keyword or a row. The header must come first: rows
 * need a size before them, and a title or keyword after the first row is an error. Line numbers
 * are attached during parsing, the file name on the way out.
 */
#include "looks/LookCubeReader.h"

#include <cmath>
#include <new>
#include <system_error>

#include "looks/CubeText.h"
#include "platform/Files.h"
#include "platform/Unicode.h"

namespace zr::looks {
namespace {

// The single-precision value nearest to 1e37: larger magnitudes are refused in rows.
constexpr float kLargestValue = 1e37f;
constexpr double kDomainTolerance = 0.000001;

// The fields are views into the line, so the text behind it must outlive them. Runs of blanks and
// tabs count as one separator and never give an empty field.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// An optional sign and decimal digits, nothing else; nothing on overflow.
std::optional<long long> parseInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Overflow is checked at both the multiplication and the addition, so an overlong number
        // is refused instead of wrapping into a plausible size.
        if (__builtin_mul_overflow(value, 10LL, &value) || __builtin_add_overflow(value, text[i] - '0', &value))
            return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

// Ends a line at LF, CR or CRLF. Text that ends in a line break yields one more, empty line:
// "a\r\nb\n" gives "a", "b" and "". Empty text gives a single empty line.
std::optional<std::string_view> CubeLineCursor::next() {
    if (done_) return std::nullopt;
    std::size_t end = position_;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    const std::string_view line = text_.substr(position_, end - position_);
    if (end == text_.size()) {
        done_ = true;
        return line;
    }
    // CRLF has to count as one break, or the line numbers in error messages would run at double
    // speed.
    if (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ++end;
    position_ = end + 1;
    return line;
}

std::vector<std::string_view> splitCubeLines(std::string_view text) {
    std::vector<std::string_view> lines;
    CubeLineCursor cursor(text);
    while (auto line = cursor.next()) lines.push_back(*line);
    return lines;
}

// Takes what stands between the first pair of quotes and drops the rest, so "Warm" v2 becomes
// Warm. Without an opening or a closing quote the trimmed text is kept whole.
std::string parseCubeTitle(std::string_view text) {
    const std::string trimmed = platform::trimWhitespace(text);
    if (trimmed.empty() || trimmed[0] != '"') return trimmed;
    const std::size_t close = trimmed.find('"', 1);
    if (close == std::string::npos) return trimmed;
    return trimmed.substr(1, close - 1);
}

LookCube parseLookCube(std::string_view bytes) {
    if (bytes.size() > maxLookCubeBytes) throw LookCubeError::tooLarge();
    // Left in place, the byte order mark would hide a TITLE on the first line, or make a first
    // keyword look like a row, since the mark is not a letter.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!isValidUtf8(bytes)) throw LookCubeError::unreadable();

    LookCube cube;
    bool rowsStarted = false;
    long long rows = 0;
    long long number = 0;
    // Line by line: listing the lines first would cost far more than the file itself.
    CubeLineCursor cursor(bytes);
    while (const auto next = cursor.next()) {
        std::string_view line = *next;
        ++number;
        // Tested before comments are cut, so a title may contain '#'. The word must start the
        // line; an indented TITLE falls through to the keywords and is ignored there. A later
        // title replaces an earlier one.
        if (line.substr(0, 5) == "TITLE") {
            if (line.size() == 5 || (line[5] != ' ' && line[5] != '\t') || rowsStarted)
                throw LookCubeError::badLine(number);
            cube.title = parseCubeTitle(line.substr(5));
            continue;
        }
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const auto fields = fieldsOf(line);
        if (fields.empty()) continue;

        // A field such as "nan" or "inf" also starts with a letter and so is handled as a keyword,
        // not as a number. Unknown keywords are skipped, but only before the first row.
        if (beginsWithLetter(fields[0])) {
            if (rowsStarted) throw LookCubeError::badLine(number);
            const std::string_view keyword = fields[0];
            if (keyword == "LUT_3D_SIZE") {
                if (fields.size() != 2) throw LookCubeError::badLine(number);
                const auto size = parseInteger(fields[1]);
                if (!size) throw LookCubeError::badLine(number);
                // Zero and negative sizes end here too, reported as out of range and not as a bad
                // line. The upper limit bounds the reserve below: 65 per axis is 274,625 entries,
                // or 823,875 floats.
                if (*size < 2 || *size > 65) throw LookCubeError::sizeOutOfRange(*size);
                cube.size = static_cast<int>(*size);
                cube.values.clear();
                cube.values.reserve(3 * std::size_t(cube.size) * cube.size * cube.size);
            } else if (keyword == "DOMAIN_MIN" || keyword == "DOMAIN_MAX") {
                if (fields.size() != 4) throw LookCubeError::badLine(number);
                const double target = keyword == "DOMAIN_MIN" ? 0.0 : 1.0;
                for (std::size_t f = 1; f < 4; ++f) {
                    const auto value = parseFloatField(fields[f]);
                    if (!value) throw LookCubeError::badLine(number);
                    // Written as a negated "less than" so that NaN, which fails every comparison,
                    // is refused. "DOMAIN_MAX 1 1 2" is well formed but unsupported; a field that
                    // doesn't parse is a bad line.
                    if (!(std::fabs(double(*value) - target) < kDomainTolerance))
                        throw LookCubeError::unsupported(number);
                }
            } else if (keyword == "LUT_3D_INPUT_RANGE") {
                if (fields.size() != 3) throw LookCubeError::badLine(number);
                const auto low = parseFloatField(fields[1]);
                const auto high = parseFloatField(fields[2]);
                if (!low || !high) throw LookCubeError::badLine(number);
                if (!(std::fabs(double(*low)) < kDomainTolerance) ||
                    !(std::fabs(double(*high) - 1.0) < kDomainTolerance))
                    throw LookCubeError::unsupported(number);
            } else if (keyword == "LUT_1D_SIZE" || keyword == "LUT_1D_INPUT_RANGE") {
                throw LookCubeError::unsupported(number);
            }
            continue;
        }

        // A row ahead of LUT_3D_SIZE has no table to go into.
        if (cube.size == 0 || fields.size() != 3) throw LookCubeError::badLine(number);
        float row[3];
        for (int f = 0; f < 3; ++f) {
            const auto value = parseFloatField(fields[f]);
            // The parser accepts "-inf" and turns "1e39" into infinity, so finiteness is checked
            // here. Values below 0 or above 1 are kept as they are.
            if (!value || !std::isfinite(*value) || std::fabs(*value) > kLargestValue)
                throw LookCubeError::badLine(number);
            row[f] = *value;
        }
        // Rows past the table are only counted: the file fails on its count anyway.
        if (cube.values.size() < 3 * std::size_t(cube.size) * cube.size * cube.size)
            cube.values.insert(cube.values.end(), row, row + 3);
        // Counts surplus rows as well: with size 2, a ninth row isn't stored, but the file fails
        // with 8 expected and 9 found.
        ++rows;
        rowsStarted = true;
    }
    if (cube.size == 0) throw LookCubeError::noTable();
    const long long entries = static_cast<long long>(cube.size) * cube.size * cube.size;
    // Catches both a short and an overfull table, so a returned cube holds exactly 3·size³ values.
    if (rows != entries) throw LookCubeError::countMismatch(entries, rows);
    return cube;
}

LookCube readLookCube(const std::filesystem::path& file) {
    try {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        // Refuses an oversized file before reading it. If the size can't be queried, the decision
        // is left to the read, which has the same limit.
        if (!error && size > maxLookCubeBytes) throw LookCubeError::tooLarge();
        const auto read = platform::readFile(file, maxLookCubeBytes);
        if (read.status == platform::ReadStatus::tooLarge) throw LookCubeError::tooLarge();
        if (read.status != platform::ReadStatus::ok) throw LookCubeError::unreadable();
        return parseLookCube(read.bytes);
    } catch (const LookCubeError& failure) {
        // Failures thrown inside the try block, parser errors included, pass through here and
        // leave with the file name added.
        throw failure.inFile(file);
    } catch (const std::bad_alloc&) {
        // Memory the look file asked for is the look file's failure, not the photograph's.
        throw LookCubeError::tooLarge().inFile(file);
    }
}

}  // namespace zr::looks
