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

std::size_t typeSize(std::uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;    // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                    // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;          // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

}  // namespace

std::size_t MemoryByteSource::readAt(std::uint64_t offset, void* out, std::size_t count) const {
    // An empty read may come with no buffer at all (the data of an empty vector).
    if (count == 0 || offset >= bytes_.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
    std::memcpy(out, bytes_.data() + offset, n);
    return n;
}

FileByteSource::FileByteSource(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
}

FileByteSource::~FileByteSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FileByteSource::readAt(std::uint64_t offset, void* out, std::size_t count) const {
    if (fd_ < 0 || offset >= size_) return 0;
    std::size_t done = 0;
    auto* bytes = static_cast<std::uint8_t*>(out);
    while (done < count) {
        ssize_t n = ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

TiffStructure::TiffStructure(const ByteSource& source, std::uint64_t base) : source_(source), base_(base) {
    std::uint8_t header[8];
    if (!source_.readExactly(base_, header, sizeof header)) return;
    if (header[0] == 'I' && header[1] == 'I') {
        little_ = true;
    } else if (header[0] == 'M' && header[1] == 'M') {
        little_ = false;
    } else {
        return;
    }
    magic_ = u16(header + 2);
    first_ = u32(header + 4);
    valid_ = true;
}

std::uint16_t TiffStructure::u16(const std::uint8_t* p) const {
    return little_ ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
}

std::uint32_t TiffStructure::u32(const std::uint8_t* p) const {
    return little_ ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                         std::uint32_t(p[3]) << 24
                   : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
                         std::uint32_t(p[3]);
}

TiffStructure::Directory TiffStructure::readDirectory(std::uint32_t offset, std::uint32_t* next) const {
    if (next != nullptr) *next = 0;
    Directory entries;
    if (!valid_ || offset < 8) return entries;
    std::uint8_t countBytes[2];
    if (!source_.readExactly(base_ + offset, countBytes, 2)) return entries;
    std::uint16_t count = u16(countBytes);
    if (count == 0 || count > kMaxEntries) return entries;
    std::vector<std::uint8_t> raw(std::size_t(count) * 12 + 4);
    std::size_t got = source_.readAt(base_ + offset + 2, raw.data(), raw.size());
    if (got < std::size_t(count) * 12) return entries;
    entries.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + std::size_t(i) * 12;
        Entry entry;
        entry.tag = u16(p);
        entry.type = u16(p + 2);
        entry.count = u32(p + 4);
        std::size_t bytes = typeSize(entry.type) * entry.count;
        if (typeSize(entry.type) == 0) continue;
        // Values of four bytes or less sit in the entry itself.
        entry.valueOffset = bytes <= 4 ? base_ + offset + 2 + std::size_t(i) * 12 + 8 : base_ + u32(p + 8);
        entries.push_back(entry);
    }
    if (next != nullptr && got >= raw.size()) *next = u32(raw.data() + std::size_t(count) * 12);
    return entries;
}

const TiffStructure::Entry* TiffStructure::find(const Directory& directory, std::uint16_t tag) {
    for (const Entry& entry : directory) {
        if (entry.tag == tag) return &entry;
    }
    return nullptr;
}

std::vector<std::uint32_t> TiffStructure::integers(const Entry& entry, std::size_t limit) const {
    std::vector<std::uint32_t> values;
    std::size_t size = typeSize(entry.type);
    if (entry.type != 1 && entry.type != 3 && entry.type != 4 && entry.type != 13) return values;
    std::size_t count = std::min<std::size_t>(entry.count, limit);
    std::vector<std::uint8_t> raw(count * size);
    if (!source_.readExactly(entry.valueOffset, raw.data(), raw.size())) return values;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + i * size;
        values.push_back(size == 1 ? p[0] : size == 2 ? u16(p) : u32(p));
    }
    return values;
}

std::optional<std::uint32_t> TiffStructure::integer(const Directory& directory, std::uint16_t tag) const {
    const Entry* entry = find(directory, tag);
    if (entry == nullptr) return std::nullopt;
    auto values = integers(*entry, 1);
    if (values.empty()) return std::nullopt;
    return values.front();
}

std::optional<std::string> TiffStructure::text(const Directory& directory, std::uint16_t tag) const {
    const Entry* entry = find(directory, tag);
    if (entry == nullptr || entry->type != 2 || entry->count > 65536) return std::nullopt;
    std::string value(entry->count, '\0');
    if (!source_.readExactly(entry->valueOffset, value.data(), value.size())) return std::nullopt;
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
    if (entry->type == 10) return double(std::int32_t(numerator)) / double(std::int32_t(denominator));
    return double(numerator) / double(denominator);
}

}  // namespace zr::engine
