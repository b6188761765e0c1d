#pragma once
// A small ZIP writer: stored entries only, UTF-8 names, the standard CRC-32, no time stamps, no
// extra fields, comments or ZIP64 records.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorIdentity.h"

namespace zr::feedback {

struct ZipEntry {
    std::string name;  // UTF-8
    std::string_view data;
};

// A name, a size or an offset that does not fit its field.
class FeedbackArchiveError : public std::runtime_error, public platform::ErrorIdentity {
public:
    FeedbackArchiveError() : std::runtime_error("the archive does not fit the ZIP format") {}

    static constexpr const char* domain = "ZorvikaDavurod.FeedbackArchiveError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return 0; }
    // The localisation key is the text itself.
    std::string userMessage() const override { return "Не удалось сохранить файл"; }
    std::string caseDescription() const override { return "export"; }
};

// The CRC-32 of ZIP (reflected polynomial 0xEDB88320, initial value and final complement all
// ones); 0 for no bytes.
std::uint32_t crc32(std::string_view bytes);

// The archive of the entries, in their order. Throws FeedbackArchiveError.
std::string writeZipArchive(const std::vector<ZipEntry>& entries);

}  // namespace zr::feedback
