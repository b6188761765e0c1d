/*
 * Tests how update feeds are read and which releases and addresses are accepted. Small RSS
 * documents built by feedOf and itemOf go through two readers: parseUpdateFeed, which returns full
 * items from a well-formed feed, and newestFeedBuild, which finds just a build number and also
 * accepts bare fragments. The remaining tests cover system requirements, address and redirect
 * rules, and package extensions, mostly as tables whose case name is traced on failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updates/UpdateFeed.h"
#include "updates/UpdateRequests.h"

namespace zr::updates {
namespace {

QByteArray feedOf(const std::string& items) {
    return QByteArray::fromStdString(
        R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:zr="https://zorvika.net/xmlns/update-feed"><channel><title>Zorvika Davurod AI</title>)" +
        items + "</channel></rss>");
}

// The build appears twice, so itemOf("12") has version 12 and display version 1.12. A caller
// replaces the enclosure as a whole, which lets a case drop or alter a single attribute, while
// extra adds elements after the signature.
std::string itemOf(
    const std::string& build, const std::string& extra = "",
    const std::string& enclosure =
        R"(<enclosure url="https://updates.zorvika.net/zd-1.deb" length="1234" type="application/vnd.debian.binary-package"/>)") {
    return "<item><title>Release</title><zr:version>" + build + "</zr:version><zr:shortVersionString>1." + build +
           "</zr:shortVersionString>" + enclosure + "<zr:signature>c2ln</zr:signature>" + extra + "</item>";
}

TEST(UpdateFeedParsing, ReadsReleasesInOrder) {
    // The second item has a link but no enclosure, and that makes it information only: it is kept
    // in the list although there is nothing to download.
    auto items = parseUpdateFeed(feedOf(
        itemOf("12",
               "<zr:minimumSystemVersion>2.36</zr:minimumSystemVersion><zr:architecture>x86_64</zr:architecture>") +
        "<item><zr:version>11</zr:version><zr:shortVersionString>1.11</zr:shortVersionString>"
        "<link>https://zorvika.net/news/11</link></item>"));
    // These two checks are ASSERTs because the lines below dereference the optional and index both
    // items.
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2u);
    const UpdateItem& newest = (*items)[0];
    EXPECT_EQ(newest.versionText, "12");
    EXPECT_EQ(newest.displayVersion, "1.12");
    EXPECT_EQ(newest.contentLength, 1234u);
    EXPECT_EQ(newest.download, QUrl("https://updates.zorvika.net/zd-1.deb"));
    EXPECT_EQ(newest.packageType, "application/vnd.debian.binary-package");
    EXPECT_EQ(newest.signature, "c2ln");
    EXPECT_EQ(newest.minimumSystemVersion, "2.36");
    EXPECT_EQ(newest.architecture, "x86_64");
    EXPECT_FALSE(newest.isInformationOnly());
    const UpdateItem& information = (*items)[1];
    EXPECT_TRUE(information.isInformationOnly());
    EXPECT_EQ(information.infoPage, QUrl("https://zorvika.net/news/11"));
}

TEST(UpdateFeedParsing, LeavesOutReleasesItCannotUse) {
    struct Case {
        const char* name;
        std::string item;
    };
    const std::string deb = R"(type="application/vnd.debian.binary-package")";
    // Each item is well-formed XML, so it is the value that rules it out. The build beyond 64 bits
    // has twenty nines, which is above even the unsigned limit of 18446744073709551615.
    const std::vector<Case> cases = {
        {"spaces around the build", itemOf(" 12 ")},
        {"no build", itemOf("")},
        {"a dotted build", itemOf("1.2")},
        {"a build beyond 64 bits", itemOf("99999999999999999999")},
        {"a plain http download",
         itemOf("12", "", R"(<enclosure url="http://updates.zorvika.net/a.deb" length="5" )" + deb + "/>")},
        {"a file address", itemOf("12", "", R"(<enclosure url="file:///tmp/a.deb" length="5" )" + deb + "/>")},
        {"no length", itemOf("12", "", R"(<enclosure url="https://u.example/a.deb" )" + deb + "/>")},
        {"a zero length", itemOf("12", "", R"(<enclosure url="https://u.example/a.deb" length="0" )" + deb + "/>")},
        {"a package type we do not hand over",
         itemOf("12", "", R"(<enclosure url="https://u.example/a.exe" length="5" type="application/x-msdownload"/>)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unusable item comes first and a good one follows, so the test also shows that one
        // bad release is skipped without losing the rest of the feed.
        auto items = parseUpdateFeed(feedOf(c.item + itemOf("11")));
        ASSERT_TRUE(items.has_value());
        ASSERT_EQ(items->size(), 1u);
        EXPECT_EQ((*items)[0].versionText, "11");
    }
}

TEST(UpdateFeedParsing, RefusesWhatIsNoFeed) {
    // A body that is no feed gives nullopt, unlike a feed whose unusable items are merely left
    // out. The HTML page is well-formed but has another root element, and the third body breaks
    // off with its elements still open.
    for (const char* body :
         {"", "<html><body>maintenance</body></html>", "<rss><channel><item>", "{\"version\": 12}"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(parseUpdateFeed(QByteArray(body)).has_value());
    }
}

TEST(UpdateFeedPoll, ReadsTheFirstBareBuild) {
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<std::int64_t> build;
    };
    // Position decides, not size: with 7 before 9 the answer is 7. An element with an attribute is
    // passed over and the search goes on to the next, here 5. The largest accepted value is 2^63 -
    // 1, and one more gives nullopt instead of wrapping round. Invalid UTF-8 spoils the whole
    // body, even when it comes after a readable build. Leading zeros do not mean octal, so 0012 is
    // 12.
    const std::vector<Case> cases = {
        {"the first of several", feedOf(itemOf("12") + itemOf("11")), 12},
        {"older builds after a newer one", "<zr:version>7</zr:version><zr:version>9</zr:version>", 7},
        {"attributes are not bare", "<zr:version a=\"1\">12</zr:version><zr:version>5</zr:version>", 5},
        {"spaces around the digits", "<zr:version> 12 </zr:version>", std::nullopt},
        {"another prefix", "<sparkle:version>12</sparkle:version>", std::nullopt},
        {"no version", feedOf(""), std::nullopt},
        {"the largest build", "<zr:version>9223372036854775807</zr:version>", INT64_MAX},
        {"an overflowing number", "<zr:version>9223372036854775808</zr:version>", std::nullopt},
        {"non-ASCII digits", "<zr:version>\xd9\xa1\xd9\xa2</zr:version>", std::nullopt},
        {"invalid UTF-8", "<zr:version>12</zr:version>\xff\xfe", std::nullopt},
        {"leading zeros", "<zr:version>0012</zr:version>", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(newestFeedBuild(c.body), c.build);
    }
}

TEST(UpdateFeedRequirements, NameWhyAReleaseCannotRun) {
    const SystemFacts machine{"2.36", "x86_64"};
    struct Case {
        const char* name;
        std::string minimum;
        std::string architecture;
        // No value means that the release can run on the machine.
        std::optional<int> reason;
    };
    // An empty minimum or architecture sets no condition. Versions compare part by part, so 2.36.1
    // is newer than the machine's 2.36 and is refused, while 2.36 itself is enough. When both
    // conditions fail, only the system reason is returned.
    const std::vector<Case> cases = {
        {"no requirements", "", "", std::nullopt},
        {"the same C library", "2.36", "", std::nullopt},
        {"an older C library required", "2.31", "x86_64", std::nullopt},
        {"a newer C library required", "2.38", "", UpdateError::reasonSystemTooOld},
        {"a longer version required", "2.36.1", "", UpdateError::reasonSystemTooOld},
        {"other hardware", "", "aarch64", UpdateError::reasonHardwareUnsupported},
        {"both: the system is named first", "3.0", "aarch64", UpdateError::reasonSystemTooOld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateItem item;
        item.minimumSystemVersion = c.minimum;
        item.architecture = c.architecture;
        EXPECT_EQ(unmetRequirement(item, machine), c.reason);
    }
    // The real values differ between machines, so the test can only ask that they are found.
    EXPECT_FALSE(SystemFacts::current().libcVersion.empty());
    EXPECT_FALSE(SystemFacts::current().machine.empty());
}

TEST(UpdateAddresses, HttpsOrLoopbackOnly) {
    struct Case {
        const char* address;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{{"https://updates.zorvika.net/feed.xml", true},
                                           {"HTTPS://updates.zorvika.net/feed.xml", true},
                                           {"http://updates.zorvika.net/feed.xml", false},
                                           {"http://127.0.0.1:8080/feed.xml", true},
                                           {"http://[::1]:8080/feed.xml", true},
                                           {"http://localhost:8080/feed.xml", false},
                                           {"http://127.0.0.2/feed.xml", false},
                                           {"ftp://updates.zorvika.net/feed.xml", false},
                                           {"file:///etc/passwd", false},
                                           {"", false}}) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isAllowedUpdateAddress(QUrl(c.address)), c.allowed);
    }
    // A redirect is judged by where it starts as well as where it leads. From https it may move to
    // another https host but not down to loopback http, even though that address would be allowed
    // as a starting point. From loopback it may cross between IPv4 and IPv6, but not leave for
    // plain http elsewhere.
    EXPECT_TRUE(isAllowedRedirect(QUrl("https://a.example/x"), QUrl("https://b.example/y")));
    EXPECT_FALSE(isAllowedRedirect(QUrl("https://a.example/x"), QUrl("http://127.0.0.1/y")));
    EXPECT_TRUE(isAllowedRedirect(QUrl("http://127.0.0.1/x"), QUrl("http://[::1]/y")));
    EXPECT_FALSE(isAllowedRedirect(QUrl("http://127.0.0.1/x"), QUrl("http://example.com/y")));
}

TEST(UpdatePackageTypes, HaveFixedExtensions) {
    EXPECT_EQ(packageExtension("application/vnd.debian.binary-package"), ".deb");
    EXPECT_EQ(packageExtension("application/x-rpm"), ".rpm");
    EXPECT_EQ(packageExtension("application/vnd.appimage"), ".AppImage");
    // An unlisted type gives no extension at all, so path-like text in a feed's type attribute
    // does not come back as part of a file name.
    EXPECT_EQ(packageExtension("application/octet-stream"), std::nullopt);
    EXPECT_EQ(packageExtension("../../x"), std::nullopt);
}

}  // namespace
}  // namespace zr::updates
