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
    split.add("", 0);
    split.add("bc", 2);
    EXPECT_EQ(split.finish(), abc);
    // It starts afresh after a digest.
    split.add("abc", 3);
    EXPECT_EQ(split.finish(), abc);
}

TEST(PackageSignatureCheck, AcceptsOnlyTheSignatureOfThisFileByThisKey) {
    const test::TestSigningKey key;
    const test::TestSigningKey otherKey;
    const QByteArray package("package bytes");
    const Sha256Digest digest = digestOf(package);
    const std::string signature = key.sign(digest);
    std::string wrapped = signature;
    wrapped.insert(20, "\n  ");

    struct Case {
        const char* name;
        Sha256Digest digest;
        std::string signature;
        std::string publicKey;
        SignatureCheck expected;
    };
    const std::vector<Case> cases = {
        {"signed by the key", digest, signature, key.publicKey(), SignatureCheck::valid},
        {"wrapped over lines", digest, wrapped, key.publicKey(), SignatureCheck::valid},
        {"another file", digestOf("package bytez"), signature, key.publicKey(), SignatureCheck::rejected},
        {"another key", digest, otherKey.sign(digest), key.publicKey(), SignatureCheck::rejected},
        {"a key that does not decode", digest, signature, "not base64!", SignatureCheck::rejected},
        {"a key of the wrong size", digest, signature, "c2hvcnQ=", SignatureCheck::rejected},
        {"no signature", digest, "", key.publicKey(), SignatureCheck::undecodable},
        {"blanks only", digest, " \n", key.publicKey(), SignatureCheck::undecodable},
        {"not base64", digest, "####", key.publicKey(), SignatureCheck::undecodable},
        {"too short", digest, signature.substr(0, 40), key.publicKey(), SignatureCheck::undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkPackageSignature(c.digest, c.signature, c.publicKey), c.expected);
    }
    EXPECT_TRUE(isUsablePublicKey(key.publicKey()));
    EXPECT_FALSE(isUsablePublicKey("c2hvcnQ="));
    EXPECT_FALSE(isUsablePublicKey(""));
}

}  // namespace
}  // namespace zr::updates
