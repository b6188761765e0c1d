/*
 * Gives tests real Ed25519 signatures through OpenSSL's EVP interface. The constructor generates
 * the pair into key_, and the other methods only read it, so one object can sign any number of
 * releases. An OpenSSL failure is thrown as std::runtime_error, which stops a test from going on
 * with an empty key or signature.
 */
#pragma once
// An Ed25519 key pair made for one test, signing as the release process does: the signature
// of a release's build, package type and SHA-256, in base64.
#include <openssl/evp.h>

#include <QByteArray>

#include <memory>
#include <stdexcept>
#include <string>

#include "updates/PackageSignature.h"

namespace zr::test {

class TestSigningKey {
public:
    TestSigningKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY* made = nullptr;
        // These calls report success as 1 and failure as zero or a negative number, so a plain
        // non-zero test would miss some errors.
        if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
            throw std::runtime_error("Ed25519 key generation failed");
        key_.reset(made);
    }

    // The raw public key in base64, as the bundle names it.
    std::string publicKey() const {
        unsigned char raw[32];
        std::size_t size = sizeof raw;
        if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &size) != 1) throw std::runtime_error("no public key");
        return QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(size)).toBase64().toStdString();
    }

    // The text comes from signedReleaseMessage, so a change of layout goes unnoticed here;
    // PackageSignatureTest compares it with a literal.
    std::string sign(const updates::SignedRelease& release) const {
        const std::string message = updates::signedReleaseMessage(release);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char signature[64];
        std::size_t size = sizeof signature;
        // Ed25519 does its own hashing, so no digest is named, and the whole message is signed in
        // one call.
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size()) != 1)
            throw std::runtime_error("Ed25519 signing failed");
        return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(size))
            .toBase64()
            .toStdString();
    }

    std::string signRelease(const std::string& build, const std::string& packageType, const QByteArray& bytes) const {
        updates::Sha256Stream hash;
        hash.add(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // The braces fill SignedRelease by position: build, package type, digest.
        return sign({build, packageType, hash.finish()});
    }

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, KeyFree> key_;
};

}  // namespace zr::test
