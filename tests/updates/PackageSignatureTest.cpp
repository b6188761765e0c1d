/*
 * Checks the hashing and signing side of updates against known values and freshly made keys.
 * Package bytes become a SHA-256 digest, the digest joins a build and a package type in a
 * SignedRelease, and TestSigningKey signs that. A table then varies the release, the signature or
 * the public key and states the SignatureCheck each variation must give.
 */
#include <gtest/gtest.h>

#include <string>

#include "updates/PackageSignature.h"
#include "updates/TestSigningKey.h"

namespace zr::updates {
namespace {

Sha256Digest digestOf(const QByteArray& bytes) {
    Sha256Stream hash;
    hash.add(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return hash.finish();
}

TEST(PackageDigest, MatchesTheKnownValueHoweverTheBytesAreSplit) {
    // FIPS 180-2's example "abc".
    const Sha256Digest abc = digestOf("abc");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(abc.data()), 32).toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256Stream split;
    split.add("a", 1);
    // A zero-length add in mid-stream must leave the running hash as it was.
    split.add("", 0);
    split.add("bc", 2);
    EXPECT_EQ(split.finish(), abc);
    // It starts afresh after a digest.
    split.add("abc", 3);
    EXPECT_EQ(split.finish(), abc);
}

TEST(PackageSignatureCheck, AcceptsOnlyTheSignatureOfThisReleaseByThisKey) {
    const test::TestSigningKey key;
    const test::TestSigningKey otherKey;
    const std::string deb = "application/vnd.debian.binary-package";
    const SignedRelease release{"200", deb, digestOf("package bytes")};
    const std::string signature = key.sign(release);
    std::string wrapped = signature;
    wrapped.insert(20, "\n  ");
    // Edits a copy, so release itself still matches signature in the cases that use it unchanged.
    auto changed = [&](auto change) {
        SignedRelease other = release;
        change(other);
        return other;
    };

    struct Case {
        const char* name;
        SignedRelease release;
        std::string signature;
        std::string publicKey;
        SignatureCheck expected;
    };
    // The two failures are distinct: undecodable is about the signature text itself, while
    // rejected covers a well-formed signature that does not match and also an unusable public key.
    // The "too short" case keeps 40 base64 characters, which decode to 30 bytes instead of 64. The
    // build with a line break is signed in that altered form, so its rejection cannot be put down
    // to a signature made for other content.
    const std::vector<Case> cases = {
        {"signed by the key", release, signature, key.publicKey(), SignatureCheck::valid},
        {"wrapped over lines", release, wrapped, key.publicKey(), SignatureCheck::valid},
        {"another file", changed([](auto& r) { r.digest = digestOf("package bytez"); }), signature, key.publicKey(),
         SignatureCheck::rejected},
        // An older package replayed under a newer build, or relabelled, fails.
        {"another build", changed([](auto& r) { r.build = "201"; }), signature, key.publicKey(),
         SignatureCheck::rejected},
        {"another type", changed([](auto& r) { r.packageType = "application/x-rpm"; }), signature, key.publicKey(),
         SignatureCheck::rejected},
        {"a build posing as more fields", changed([](auto& r) { r.build = "200\ntype x"; }),
         key.sign(changed([](auto& r) { r.build = "200\ntype x"; })), key.publicKey(), SignatureCheck::rejected},
        {"another key", release, otherKey.sign(release), key.publicKey(), SignatureCheck::rejected},
        {"a key that does not decode", release, signature, "not base64!", SignatureCheck::rejected},
        {"a key of the wrong size", release, signature, "c2hvcnQ=", SignatureCheck::rejected},
        {"no signature", release, "", key.publicKey(), SignatureCheck::undecodable},
        {"blanks only", release, " \n", key.publicKey(), SignatureCheck::undecodable},
        {"not base64", release, "####", key.publicKey(), SignatureCheck::undecodable},
        {"too short", release, signature.substr(0, 40), key.publicKey(), SignatureCheck::undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkPackageSignature(c.release, c.signature, c.publicKey), c.expected);
    }
    // Pins the signed text byte for byte, with its field order and final line break, because a
    // signature made over one layout does not verify over another.
    EXPECT_EQ(signedReleaseMessage(release), "zorvika-davurod-release\nbuild 200\ntype " + deb + "\nsha256 " +
                                                 platform::hexText(release.digest) + "\n");
    EXPECT_TRUE(isUsablePublicKey(key.publicKey()));
    EXPECT_FALSE(isUsablePublicKey("c2hvcnQ="));
    EXPECT_FALSE(isUsablePublicKey(""));
}

}  // namespace
}  // namespace zr::updates
