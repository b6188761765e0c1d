#pragma once
// The update feed: an RSS document, newest release first. Each release is an <item> whose
// build stands as bare digits in <zr:version> of our namespace, with <zr:shortVersionString>,
// an <enclosure url length type> and <zr:signature> (base64 of the Ed25519 signature of the
// release's build, package type and SHA-256, signedReleaseMessage); optionally <zr:minimumSystemVersion> (the C
// library's version) and <zr:architecture> (the machine as uname names it). An item without enclosure is information
// only and names its page in <link>.
#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/UpdateFramework.h"

namespace zr::updates {

inline constexpr char updateFeedNamespace[] = "https://zorvika.net/xmlns/update-feed";

// The releases of the feed in its order. Items without a build, or whose download cannot be
// used (an address that is not https, no length, a package type we cannot name), are left
// out. Nothing when the body is not a well-formed RSS document.
std::optional<std::vector<UpdateItem>> parseUpdateFeed(const QByteArray& body);

// The file-name extension of a package type; nothing for a type we do not hand over.
std::optional<std::string> packageExtension(std::string_view mediaType);

// What the feed poll reads: the build of the first <zr:version> element whose whole content is
// one or more ASCII digits. Nothing for a body that is not UTF-8, without such an element, or
// with a number beyond a signed 64-bit integer.
std::optional<std::int64_t> newestFeedBuild(const QByteArray& body);

// The machine a release must suit.
struct SystemFacts {
    std::string libcVersion;
    std::string machine;
    // This machine: gnu_get_libc_version() and uname's machine.
    static SystemFacts current();
};

// Why the release cannot run here: UpdateError::reasonSystemTooOld or
// reasonHardwareUnsupported; nothing when it can.
std::optional<int> unmetRequirement(const UpdateItem& item, const SystemFacts& system);

}  // namespace zr::updates
