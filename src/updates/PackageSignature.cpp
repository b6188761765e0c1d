/*
 * Verifies that a package's digest was signed for one particular build and package type.
 * checkPackageSignature() rebuilds the signed text, decodes signature and key from base64, and has
 * OpenSSL check them against each other. A bad field, a bad key or a mismatch gives rejected; only
 * a signature that cannot be read is told apart as undecodable.
 */
#include "updates/PackageSignature.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <new>
#include <optional>

namespace zr::updates {
namespace {

// Strict decoding would stop at a line break, so white space is dropped first. Text with nothing
// else in it counts as a failure, not as zero bytes.
std::optional<QByteArray> decodeBase64(std::string_view text) {
    QByteArray compact;
    compact.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.append(c);
    if (compact.isEmpty()) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

struct PublicKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool isUsablePublicKey(std::string_view publicKey) {
    auto key = decodeBase64(publicKey);
    return key && key->size() == 32;
}

// Signer and checker must agree on these exact bytes, final line feed included; changing a label
// or the order voids existing signatures.
std::string signedReleaseMessage(const SignedRelease& release) {
    return "zorvika-davurod-release\nbuild " + release.build + "\ntype " + release.packageType + "\nsha256 " +
           platform::hexText(release.digest) + "\n";
}

SignatureCheck checkPackageSignature(const SignedRelease& release, std::string_view signature,
                                     std::string_view publicKey) {
    // A build or type with a line break could pose as another field.
    if (release.build.find('\n') != std::string::npos || release.packageType.find('\n') != std::string::npos)
        return SignatureCheck::rejected;
    const std::string message = signedReleaseMessage(release);
    auto signatureBytes = decodeBase64(signature);
    // Tested before the key, so a missing signature is undecodable even when the key is bad too.
    if (!signatureBytes || signatureBytes->size() != 64) return SignatureCheck::undecodable;
    auto keyBytes = decodeBase64(publicKey);
    if (!keyBytes || keyBytes->size() != 32) return SignatureCheck::rejected;
    std::unique_ptr<EVP_PKEY, PublicKeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(keyBytes->constData()), 32));
    if (!key) return SignatureCheck::rejected;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    // Running out of memory says nothing about the signature, so it is thrown rather than returned
    // as a verdict.
    if (!context) throw std::bad_alloc();
    // Ed25519 takes the message whole and no separate digest.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return SignatureCheck::rejected;
    const int verdict =
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signatureBytes->constData()),
                         static_cast<std::size_t>(signatureBytes->size()),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size());
    // OpenSSL answers 0 for a mismatch and possibly a negative number for other errors, so a test
    // for nonzero would accept those.
    return verdict == 1 ? SignatureCheck::valid : SignatureCheck::rejected;
}

}  // namespace zr::updates
