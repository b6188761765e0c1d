/*
 * Carries one parse failure as a kind plus the numbers that belong to it. The static factories are
 * the way to create one, since the constructor is private, and each fills the fields its kind uses
 * and leaves the rest at zero. Callers can show the message, read the fields or use the domain and
 * code pair.
 */
#pragma once
// Why the tolerant .cube parser refused a file.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/ErrorIdentity.h"

namespace zr::looks {

class CubeError : public std::runtime_error, public platform::ErrorIdentity {
public:
    // The position in this list is the value errorCode returns, from 0 for notCube to 7 for
    // cancelled. Inserting or reordering entries changes existing codes, so new kinds belong at
    // the end.
    enum class Kind {
        notCube,
        sizeOutOfRange,
        notANumber,
        domainInverted,
        missingRows,
        extraRows,
        tooLarge,
        cancelled
    };

    static CubeError notCube(long long line) { return {Kind::notCube, line, 0, 0, 0, 0}; }
    static CubeError sizeOutOfRange(long long line, long long size) {
        return {Kind::sizeOutOfRange, line, size, 0, 0, 0};
    }
    static CubeError notANumber(long long line) { return {Kind::notANumber, line, 0, 0, 0, 0}; }
    static CubeError domainInverted(long long line) { return {Kind::domainInverted, line, 0, 0, 0, 0}; }
    // Rows (triplets) expected and found.
    static CubeError missingRows(long long line, long long expected, long long found) {
        return {Kind::missingRows, line, 0, expected, found, 0};
    }
    static CubeError extraRows(long long line, long long expected) {
        return {Kind::extraRows, line, 0, expected, 0, 0};
    }
    // Concerns the file as a whole, so line stays 0; parser lines count from 1.
    static CubeError tooLarge(std::uint64_t bytes) { return {Kind::tooLarge, 0, 0, 0, 0, bytes}; }
    static CubeError cancelled() { return {Kind::cancelled, 0, 0, 0, 0, 0}; }

    Kind kind() const { return kind_; }
    long long line() const { return line_; }
    long long size() const { return size_; }
    long long expected() const { return expected_; }
    long long found() const { return found_; }
    std::uint64_t bytes() const { return bytes_; }
    std::string errorDescription() const { return what(); }

    static constexpr const char* domain = "ZorvikaDavurod.CubeError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return static_cast<long long>(kind_); }
    std::string userMessage() const override { return what(); }

    // Compares kind and numbers but not the message, which is derived from them.
    friend bool operator==(const CubeError& a, const CubeError& b) {
        return a.kind_ == b.kind_ && a.line_ == b.line_ && a.size_ == b.size_ && a.expected_ == b.expected_ &&
               a.found_ == b.found_ && a.bytes_ == b.bytes_;
    }

private:
    CubeError(Kind kind, long long line, long long size, long long expected, long long found, std::uint64_t bytes);
    Kind kind_;
    long long line_;
    long long size_;
    long long expected_;
    long long found_;
    std::uint64_t bytes_;
};

}  // namespace zr::looks
