/*
 * Wraps an OpenSSL digest context as a reusable SHA-256 stream. The context is initialised on
 * construction and again after each successful finish, so add can be called at once in either
 * case.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <new>

namespace zr::platform {

struct Sha256Stream::Context {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> digest{EVP_MD_CTX_new()};
    void restart() {
        if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    }
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) { context_->restart(); }
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(const void* data, std::size_t size) {
    // An empty piece changes nothing and is skipped, so data may be null when size is 0.
    if (size != 0 && EVP_DigestUpdate(context_->digest.get(), data, size) != 1) throw std::bad_alloc();
}

Sha256Digest Sha256Stream::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->digest.get(), digest.data(), &length) != 1 || length != digest.size())
        throw std::bad_alloc();
    // A finalised context takes no more data until it is initialised again.
    context_->restart();
    return digest;
}

std::string hexText(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        // The high half comes first: 0xa7 gives "a", then "7".
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

}  // namespace zr::platform
