/*
 * Words each failure in Russian from its kind and numbers, and rebuilds a failure with the file's
 * name in front.
 */
#include "looks/LookCubeError.h"

namespace zr::looks {
namespace {

std::string describe(LookCubeError::Kind kind, long long line, long long size, long long expected, long long found) {
    using Kind = LookCubeError::Kind;
    // noTable leaves the switch for the final return, so every path yields a message.
    switch (kind) {
        case Kind::unsupported:
        case Kind::badLine:
            return "ошибка в строке " + std::to_string(line);
        case Kind::sizeOutOfRange:
            return "размер таблицы " + std::to_string(size) + " не поддерживается";
        case Kind::countMismatch:
            return "строк в таблице: " + std::to_string(found) + " из " + std::to_string(expected);
        case Kind::unreadable:
            return "файл не читается как .cube";
        case Kind::tooLarge:
            return "файл слишком большой";
        case Kind::noTable:
            break;
    }
    return "в файле нет таблицы LUT";
}

}  // namespace

// The base class is initialised before the members, so the message has already read fileName when
// it is moved into its field.
LookCubeError::LookCubeError(Kind kind, long long line, long long size, long long expected, long long found,
                             std::string fileName)
    : std::runtime_error(fileName.empty() ? describe(kind, line, size, expected, found)
                                          : "LUT «" + fileName + "»: " + describe(kind, line, size, expected, found)),
      kind_(kind), line_(line), size_(size), expected_(expected), found_(found), fileName_(std::move(fileName)) {}

// Only the last path component is shown. The copy compares equal to the original, since equality
// ignores the file name.
LookCubeError LookCubeError::inFile(const std::filesystem::path& file) const {
    return {kind_, line_, size_, expected_, found_, file.filename().string()};
}

}  // namespace zr::looks
