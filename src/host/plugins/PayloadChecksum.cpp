#include "host/plugins/PayloadChecksum.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

namespace zr::host::plugins {
namespace {

// One SHA-256 fed piece by piece; OpenSSL fails here only when it cannot allocate.
class Digest {
public:
    Digest() : context_(EVP_MD_CTX_new()) {
        if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) fail();
    }
    ~Digest() { EVP_MD_CTX_free(context_); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(const void* data, std::size_t size) {
        if (size != 0 && EVP_DigestUpdate(context_, data, size) != 1) fail();
    }
    // Feeds the file's bytes; false when it cannot be opened or read to its end.
    bool updateWithFile(const std::filesystem::path& file) {
        // Non-blocking, so that a named pipe put in a file's place cannot hang the caller.
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return false;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return false;
        }
        std::array<unsigned char, 1 << 16> buffer;
        bool ok = true;
        for (;;) {
            ssize_t count = ::read(fd, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) ok = false;
            if (count <= 0) break;
            update(buffer.data(), static_cast<std::size_t>(count));
        }
        ::close(fd);
        return ok;
    }
    std::string hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1) fail();
        std::string text;
        text.reserve(length * 2);
        char pair[3];
        for (unsigned int i = 0; i < length; ++i) {
            std::snprintf(pair, sizeof pair, "%02x", digest[i]);
            text += pair;
        }
        return text;
    }

private:
    [[noreturn]] void fail() {
        EVP_MD_CTX_free(context_);
        context_ = nullptr;
        throw std::bad_alloc();
    }
    EVP_MD_CTX* context_;
};

bool isHiddenName(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

}  // namespace

std::optional<std::vector<std::string>> regularFilesBelow(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    if (error) return std::nullopt;
    const std::string base = folder.lexically_normal().string();
    const std::string prefix = base.ends_with('/') ? base : base + "/";
    std::vector<std::string> files;
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) return std::nullopt;
        const fs::directory_entry& entry = *walk;
        if (isHiddenName(entry.path())) {
            // A hidden folder is skipped with everything below it.
            walk.disable_recursion_pending();
            continue;
        }
        std::error_code statusError;
        const fs::file_status status = entry.symlink_status(statusError);
        if (statusError || !fs::is_regular_file(status)) continue;
        const std::string path = entry.path().lexically_normal().string();
        if (path.starts_with(prefix)) files.push_back(path.substr(prefix.size()));
    }
    if (error) return std::nullopt;
    // std::string orders by unsigned bytes.
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> payloadChecksum(const std::filesystem::path& folder) {
    const auto files = regularFilesBelow(folder);
    if (!files || files->empty()) return std::nullopt;
    Digest digest;
    for (const std::string& relative : *files) {
        digest.update(relative.data(), relative.size());
        if (!digest.updateWithFile(folder / relative)) return std::nullopt;
    }
    return digest.hex();
}

std::string sha256Hex(std::string_view bytes) {
    Digest digest;
    digest.update(bytes.data(), bytes.size());
    return digest.hex();
}

std::optional<std::string> fileSha256Hex(const std::filesystem::path& file) {
    Digest digest;
    if (!digest.updateWithFile(file)) return std::nullopt;
    return digest.hex();
}

std::string trimmedText(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace zr::host::plugins
