#pragma once
// Why the strict .cube reader refused a file; the message names the line where it applies.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/ErrorIdentity.h"

namespace zr::looks {

class LookCubeError : public std::runtime_error, public platform::ErrorIdentity {
public:
    enum class Kind { unsupported, badLine, sizeOutOfRange, countMismatch, unreadable, tooLarge, noTable };

    // A well-formed line asking for what the strict reader does not do (other domains, 1D tables).
    static LookCubeError unsupported(long long line) { return {Kind::unsupported, line, 0, 0, 0}; }
    // A malformed or misplaced line.
    static LookCubeError badLine(long long line) { return {Kind::badLine, line, 0, 0, 0}; }
    static LookCubeError sizeOutOfRange(long long size) { return {Kind::sizeOutOfRange, 0, size, 0, 0}; }
    // Entries expected (size³) and rows read.
    static LookCubeError countMismatch(long long expected, long long found) {
        return {Kind::countMismatch, 0, 0, expected, found};
    }
    static LookCubeError unreadable() { return {Kind::unreadable, 0, 0, 0, 0}; }
    static LookCubeError tooLarge() { return {Kind::tooLarge, 0, 0, 0, 0}; }
    static LookCubeError noTable() { return {Kind::noTable, 0, 0, 0, 0}; }

    // The same failure with a message that names the look file it came from.
    LookCubeError inFile(const std::filesystem::path& file) const;

    Kind kind() const { return kind_; }
    // The look file's name; empty for text read from memory.
    const std::string& fileName() const { return fileName_; }
    long long line() const { return line_; }
    long long size() const { return size_; }
    long long expected() const { return expected_; }
    long long found() const { return found_; }
    std::string errorDescription() const { return what(); }

    static constexpr const char* domain = "ZorvikaDavurod.LookCubeError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return static_cast<long long>(kind_); }
    std::string userMessage() const override { return what(); }

    friend bool operator==(const LookCubeError& a, const LookCubeError& b) {
        return a.kind_ == b.kind_ && a.line_ == b.line_ && a.size_ == b.size_ && a.expected_ == b.expected_ &&
               a.found_ == b.found_;
    }

private:
    LookCubeError(Kind kind, long long line, long long size, long long expected, long long found,
                  std::string fileName = {});
    Kind kind_;
    long long line_;
    long long size_;
    long long expected_;
    long long found_;
    std::string fileName_;
};

}  // namespace zr::looks
