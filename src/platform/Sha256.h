#pragma once
// SHA-256 over bytes given a piece at a time, for file checksums, package checks and cache keys.
#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace zr::platform {

using Sha256Digest = std::array<unsigned char, 32>;

// OpenSSL fails here only for want of memory, which becomes std::bad_alloc.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void add(const void* data, std::size_t size);
    // The digest of everything added; the stream starts afresh afterwards.
    Sha256Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Lower-case hexadecimal, two digits per byte.
std::string hexText(const Sha256Digest& digest);

}  // namespace zr::platform
