/*
 * Builds a whole ZIP archive in memory. One pass over the entries appends each local header with
 * its name and data to the output and, in parallel, the matching central header to a second
 * string. That directory is then appended, followed by the end record that says where it starts.
 * Sizes are checked before they are written, because put16 and put32 silently drop higher bits.
 */
#include "feedback/ZipWriter.h"

#include <limits>

#include <zlib.h>

namespace zr::feedback {
namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr std::uint32_t centralHeaderSignature = 0x02014B50;
constexpr std::uint32_t endRecordSignature = 0x06054B50;
constexpr std::uint16_t zipVersion = 20;
constexpr std::uint16_t utf8NameFlag = 0x0800;
constexpr std::uint64_t max32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t max16 = std::numeric_limits<std::uint16_t>::max();

void put16(std::string& out, std::uint64_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low byte first, as ZIP requires: 0x04034B50 is written as the bytes 50 4B 03 04.
void put32(std::string& out, std::uint64_t value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

// The fields the local and the central header share, from "version needed" to "extra length".
void putCommonFields(std::string& out, std::uint32_t crc, std::uint64_t size, std::size_t nameSize) {
    put16(out, zipVersion);
    put16(out, utf8NameFlag);
    put16(out, 0);  // stored
    put16(out, 0);  // time
    put16(out, 0);  // date
    put32(out, crc);
    // Compressed and uncompressed size are the same because entries are stored without
    // compression.
    put32(out, size);
    put32(out, size);
    put16(out, nameSize);
    put16(out, 0);  // extra field length
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
    // Calling zlib with a null buffer returns the initial checksum, which is also the result for
    // no bytes.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    // zlib takes a 32-bit length per call.
    while (left > 0) {
        // Pieces of at most 1 GiB fit zlib's length type; 2.5 GiB take three calls, each
        // continuing from the checksum so far.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = ::crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string writeZipArchive(const std::vector<ZipEntry>& entries) {
    if (entries.size() > max16) throw FeedbackArchiveError();
    // The exact final size: 22 bytes for the end record, then per entry 30 for the local header,
    // 46 for the central one, the name twice and the data once. One entry with a 5-byte name and
    // 10 bytes of data gives 118.
    std::size_t total = 22;
    for (const ZipEntry& entry : entries) total += 30 + 46 + 2 * entry.name.size() + entry.data.size();
    std::string output;
    output.reserve(total);
    std::string central;
    for (const ZipEntry& entry : entries) {
        // The output size is checked here too, since it becomes this entry's 32-bit offset.
        if (entry.name.size() > max16 || entry.data.size() > max32 || output.size() > max32)
            throw FeedbackArchiveError();
        const std::uint32_t crc = crc32(entry.data);
        // Taken before the local header is appended, because the central directory must point at
        // that header's first byte.
        const std::uint64_t offset = output.size();

        put32(output, localHeaderSignature);
        putCommonFields(output, crc, entry.data.size(), entry.name.size());
        output += entry.name;
        output += entry.data;

        put32(central, centralHeaderSignature);
        put16(central, zipVersion);  // made by
        putCommonFields(central, crc, entry.data.size(), entry.name.size());
        put16(central, 0);  // comment length
        put16(central, 0);  // disk number start
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += entry.name;
    }
    // Repeated after the loop, since the last entry may have pushed the directory's own offset or
    // size past 32 bits.
    if (central.size() > max32 || output.size() > max32) throw FeedbackArchiveError();
    const std::uint64_t centralOffset = output.size();
    const std::uint64_t centralSize = central.size();
    output += central;
    put32(output, endRecordSignature);
    // Both disk numbers are 0 for an archive in one piece; the entry count follows twice, for this
    // disk and for the whole archive.
    put16(output, 0);
    put16(output, 0);
    put16(output, entries.size());
    put16(output, entries.size());
    put32(output, centralSize);
    put32(output, centralOffset);
    put16(output, 0);
    return output;
}

}  // namespace zr::feedback
