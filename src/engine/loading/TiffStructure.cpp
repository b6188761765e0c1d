/*
 * Walks the directories of a TIFF or BigTIFF without decoding pixels, reading through a byte
 * source that may be memory or a file. The constructor settles byte order, offset size and the
 * first directory's offset, and everything later depends on these. readDirectory turns a directory
 * into entries whose value offsets are already absolute in the source, and the typed getters fetch
 * the values from there when asked. Damaged or missing data gives an empty result, not an
 * exception.
 */
#include "engine/loading/TiffStructure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace zr::engine {
namespace {

// Directories of real files hold a few hundred entries at most.
constexpr std::uint16_t kMaxEntries = 1024;

// Bytes per value of a TIFF field type. Zero marks an unknown type, which readDirectory skips
// before it divides by the size.
std::size_t typeSize(std::uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
        case 3:
        case 8:
            return 2;  // SHORT, SSHORT
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;  // LONG, SLONG, FLOAT, IFD
        case 5:
        case 10:
        case 12:
            return 8;  // RATIONAL, SRATIONAL, DOUBLE
        case 16:
        case 17:
        case 18:
            return 8;  // LONG8, SLONG8, IFD8 (BigTIFF)
        default:
            return 0;
    }
}

}  // namespace

std::size_t MemoryByteSource::readAt(std::uint64_t offset, void* out, std::size_t count) const {
    // An empty read may come with no buffer at all (the data of an empty vector).
    if (count == 0 || offset >= bytes_.size()) return 0;
    // Comparing with what is left avoids computing offset + count, which could overflow. For 10
    // bytes, a read of 4 at offset 8 returns 2.
    std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
    std::memcpy(out, bytes_.data() + offset, n);
    return n;
}

FileByteSource::FileByteSource(const std::filesystem::path& path) {
    // Non-blocking, so that a named pipe at the path is refused rather than waited on.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A negative descriptor marks a source that could not be opened; readAt then returns 0 for
    // each request.
    if (fd_ < 0) return;
    struct stat info {};
    // The check is made on the open descriptor, not the path, so it concerns the very file that
    // will be read. Directories, pipes and devices are refused.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // The size is taken once, at opening; reads that start at or beyond it return nothing.
    size_ = static_cast<std::uint64_t>(info.st_size);
}

FileByteSource::~FileByteSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FileByteSource::readAt(std::uint64_t offset, void* out, std::size_t count) const {
    if (fd_ < 0 || offset >= size_) return 0;
    std::size_t done = 0;
    auto* bytes = static_cast<std::uint8_t*>(out);
    // pread may deliver less than asked, so it is repeated until the request is met. End of file
    // or an error ends the loop, and the caller sees a short count. It does not move the
    // descriptor's file position, so reads do not depend on each other.
    while (done < count) {
        ssize_t n = ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

TiffStructure::TiffStructure(const ByteSource& source, std::uint64_t base) : source_(source), base_(base) {
    std::uint8_t header[16];
    // Each early return leaves the structure not valid, and readDirectory then gives no entries.
    // Offsets in the file count from base_, so a TIFF embedded in another file can be read in
    // place.
    if (!source_.readExactly(base_, header, 8)) return;
    if (header[0] == 'I' && header[1] == 'I') {
        little_ = true;
    } else if (header[0] == 'M' && header[1] == 'M') {
        little_ = false;
    } else {
        return;
    }
    // The byte order must be known before this line, as u16 and u32 depend on it. The bytes 49 49
    // 2A 00 08 00 00 00 give magic 42 and a first directory at 8. Magic numbers other than 43 are
    // read with the classic layout.
    magic_ = u16(header + 2);
    first_ = u32(header + 4);
    if (magic_ == 43) {
        // BigTIFF: the size of offsets (8), a reserved 0, then the first offset in 8 bytes.
        if (u16(header + 4) != 8 || u16(header + 6) != 0 || !source_.readExactly(base_ + 8, header + 8, 8)) return;
        big_ = true;
        first_ = u64(header + 8);
    }
    valid_ = true;
}

std::uint16_t TiffStructure::u16(const std::uint8_t* p) const {
    // The bytes 12 34 give 0x3412 in little-endian order and 0x1234 in big-endian.
    return little_ ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
}

std::uint64_t TiffStructure::u64(const std::uint8_t* p) const {
    // Each half is already in the right order, so only the halves' places depend on the byte
    // order.
    const std::uint64_t a = u32(p), b = u32(p + 4);
    return little_ ? (b << 32 | a) : (a << 32 | b);
}

std::uint32_t TiffStructure::u32(const std::uint8_t* p) const {
    // The bytes are widened before shifting, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return little_
               ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
               : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

TiffStructure::Directory TiffStructure::readDirectory(std::uint64_t offset, std::uint64_t* next) const {
    // Zero means that no directory follows. It is set first so that each early return leaves it
    // defined.
    if (next != nullptr) *next = 0;
    Directory entries;
    // The first 8 bytes are the header, so no directory can start there.
    if (!valid_ || offset < 8 || offset > source_.size()) return entries;
    // Classic: a 2-byte count, 12-byte entries with 4-byte values, a 4-byte next offset.
    // BigTIFF: an 8-byte count, 20-byte entries with 8-byte values, an 8-byte next offset.
    const std::size_t countSize = big_ ? 8 : 2;
    const std::size_t entrySize = big_ ? 20 : 12;
    const std::size_t inlineSize = big_ ? 8 : 4;
    std::uint8_t countBytes[8];
    if (!source_.readExactly(base_ + offset, countBytes, countSize)) return entries;
    const std::uint64_t count = big_ ? u64(countBytes) : u16(countBytes);
    // The limit bounds the buffer below: at most 1024 * 20 + 8 = 20488 bytes, whatever the file
    // claims.
    if (count == 0 || count > kMaxEntries) return entries;
    std::vector<std::uint8_t> raw(std::size_t(count) * entrySize + inlineSize);
    const std::uint64_t start = base_ + offset + countSize;
    std::size_t got = source_.readAt(start, raw.data(), raw.size());
    // The entries must be complete, but the next offset after them may be cut off; the directory
    // is then still returned, with *next left at 0.
    if (got < std::size_t(count) * entrySize) return entries;
    entries.reserve(std::size_t(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + i * entrySize;
        Entry entry;
        entry.tag = u16(p);
        entry.type = u16(p + 2);
        entry.count = big_ ? u64(p + 4) : u32(p + 4);
        const std::size_t size = typeSize(entry.type);
        if (size == 0) continue;
        // Values that fit the entry's value field sit in the entry itself.
        const bool inlined = entry.count <= inlineSize / size;
        const std::uint64_t field = start + i * entrySize + (big_ ? 12 : 8);
        // Either way the result is a position in the source, with base_ included, so the getters
        // read both kinds alike.
        entry.valueOffset = inlined ? field : base_ + (big_ ? u64(p + 12) : u32(p + 8));
        entries.push_back(entry);
    }
    if (next != nullptr && got >= raw.size()) {
        const std::uint8_t* p = raw.data() + std::size_t(count) * entrySize;
        *next = big_ ? u64(p) : u32(p);
    }
    return entries;
}

// The first entry wins when a tag is repeated. The pointer leads into the directory and is valid
// only as long as that is neither changed nor destroyed.
const TiffStructure::Entry* TiffStructure::find(const Directory& directory, std::uint16_t tag) {
    for (const Entry& entry : directory) {
        if (entry.tag == tag) return &entry;
    }
    return nullptr;
}

std::vector<std::uint64_t> TiffStructure::integers(const Entry& entry, std::size_t limit) const {
    std::vector<std::uint64_t> values;
    std::size_t size = typeSize(entry.type);
    // Accepts the unsigned types and the two directory offset types; signed, real and text values
    // give an empty result.
    if (entry.type != 1 && entry.type != 3 && entry.type != 4 && entry.type != 13 && entry.type != 16 &&
        entry.type != 18) {
        return values;
    }
    // The caller's limit bounds the memory, not the count in the file: a claimed million values
    // with a limit of 16 reads 16.
    std::size_t count = std::size_t(std::min<std::uint64_t>(entry.count, limit));
    std::vector<std::uint8_t> raw(count * size);
    // If the bytes cannot be read in full, no values are returned, not a partial list.
    if (count == 0 || !source_.readExactly(entry.valueOffset, raw.data(), raw.size())) return values;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + i * size;
        values.push_back(size == 1 ? p[0] : size == 2 ? u16(p) : size == 4 ? u32(p) : u64(p));
    }
    return values;
}

std::optional<std::uint64_t> TiffStructure::integer(const Directory& directory, std::uint16_t tag) const {
    const Entry* entry = find(directory, tag);
    if (entry == nullptr) return std::nullopt;
    auto values = integers(*entry, 1);
    if (values.empty()) return std::nullopt;
    return values.front();
}

std::optional<std::string> TiffStructure::text(const Directory& directory, std::uint16_t tag) const {
    const Entry* entry = find(directory, tag);
    // The cap of 64 KiB keeps a false count from causing a large allocation.
    if (entry == nullptr || entry->type != 2 || entry->count > 65536) return std::nullopt;
    std::string value(entry->count, '\0');
    if (!source_.readExactly(entry->valueOffset, value.data(), value.size())) return std::nullopt;
    // The text ends at its first NUL, if it has one, and trailing spaces are then removed: "AB  "
    // followed by two NULs becomes "AB".
    if (auto end = value.find('\0'); end != std::string::npos) value.resize(end);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

std::optional<double> TiffStructure::rational(const Directory& directory, std::uint16_t tag) const {
    const Entry* entry = find(directory, tag);
    if (entry == nullptr || (entry->type != 5 && entry->type != 10) || entry->count < 1) return std::nullopt;
    std::uint8_t raw[8];
    if (!source_.readExactly(entry->valueOffset, raw, 8)) return std::nullopt;
    std::uint32_t numerator = u32(raw);
    std::uint32_t denominator = u32(raw + 4);
    if (denominator == 0) return std::nullopt;
    // The same bits are read as signed for SRATIONAL: a numerator of 0xFFFFFFFF is -1, so with
    // denominator 2 the result is -0.5.
    if (entry->type == 10) return double(std::int32_t(numerator)) / double(std::int32_t(denominator));
    return double(numerator) / double(denominator);
}

}  // namespace zr::engine
