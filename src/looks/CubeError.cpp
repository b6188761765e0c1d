/*
 * Turns a parse failure into a short Russian message and stores the details beside it. The text is
 * composed once, during construction, from the same numbers the accessors return later.
 */
#include "looks/CubeError.h"

namespace zr::looks {
namespace {

std::string describe(CubeError::Kind kind, long long line, long long size, long long expected, long long found) {
    using Kind = CubeError::Kind;
    switch (kind) {
        case Kind::notCube:
        case Kind::notANumber:
        case Kind::domainInverted:
        case Kind::extraRows:
            return "ошибка в строке " + std::to_string(line);
        case Kind::sizeOutOfRange:
            return "размер таблицы " + std::to_string(size) + " не поддерживается";
        case Kind::missingRows:
            return "строк в таблице: " + std::to_string(found) + " из " + std::to_string(expected);
        case Kind::tooLarge:
            return "файл слишком большой";
        case Kind::cancelled:
            // Leaves the switch for the final return, which also covers a value outside the
            // enumeration.
            break;
    }
    return "импорт отменён";
}

}  // namespace

CubeError::CubeError(Kind kind, long long line, long long size, long long expected, long long found,
                     std::uint64_t bytes)
    : std::runtime_error(describe(kind, line, size, expected, found)), kind_(kind), line_(line), size_(size),
      expected_(expected), found_(found), bytes_(bytes) {}

}  // namespace zr::looks
