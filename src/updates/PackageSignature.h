#pragma once
// The checks a downloaded package passes before it is handed over: its SHA-256, taken as the
// bytes arrive, and the Ed25519 signature of that digest, bound to the release's build and
// package type, under the key the bundle names.
#include <string>
#include <string_view>

#include "platform/Sha256.h"

namespace zr::updates {

using Sha256Digest = platform::Sha256Digest;
using Sha256Stream = platform::Sha256Stream;

enum class SignatureCheck {
    valid,
    rejected,     // a signature that does not match: the file or the key is wrong
    undecodable,  // missing, not base64, or not 64 bytes
};

// What a release's signature covers: its build number and package type as the feed states
// them, and the package's SHA-256, so that neither an older package offered as a newer build
// nor a package under another type passes.
struct SignedRelease {
    std::string build;
    std::string packageType;
    Sha256Digest digest{};
};

// The bytes signed, as the release process writes them:
// "zorvika-davurod-release\nbuild <build>\ntype <type>\nsha256 <lower-case hex>\n".
std::string signedReleaseMessage(const SignedRelease& release);

// Checks base64 `signature` (white space allowed) over the release's message with the raw
// 32-byte Ed25519 public key `publicKey` given in base64. A key that does not decode rejects
// everything.
SignatureCheck checkPackageSignature(const SignedRelease& release, std::string_view signature,
                                     std::string_view publicKey);

// Whether base64 text decodes to a 32-byte Ed25519 public key.
bool isUsablePublicKey(std::string_view publicKey);

}  // namespace zr::updates
