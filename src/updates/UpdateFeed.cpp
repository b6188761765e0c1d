/*
 * Reads the update feed in two ways and judges whether a release suits a machine.
 * parseUpdateFeed() walks the XML, gathers each item in a draft and lets finished() keep or drop
 * it at the closing tag, while newestFeedBuild() only searches the text for the first build
 * number. Both accept a build only as bare digits that fit a signed 64-bit integer.
 * unmetRequirement() compares an item's demands with a SystemFacts.
 */
#include "updates/UpdateFeed.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <gnu/libc-version.h>
#include <sys/utsname.h>

#include <charconv>

#include "settings/AppVersion.h"
#include "updates/UpdatePhase.h"
#include "updates/UpdateRequests.h"

namespace zr::updates {
namespace {

struct PackageType {
    std::string_view mediaType;
    std::string_view extension;
};

// The packages a Linux desktop knows how to open.
constexpr PackageType packageTypes[] = {
    {"application/vnd.debian.binary-package", ".deb"},
    {"application/x-debian-package", ".deb"},
    {"application/x-rpm", ".rpm"},
    {"application/vnd.flatpak", ".flatpak"},
    {"application/vnd.appimage", ".AppImage"},
    {"application/x-iso9660-appimage", ".AppImage"},
};

// from_chars would take a minus sign into a signed build, so the digits are checked first.
bool isBareDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Zero stands for no usable length, and the enclosure check refuses it. Thus "12 MB", "-5", an
// empty text and 18446744073709551616, one beyond the largest unsigned 64-bit value, all give 0.
std::uint64_t parseLength(const QString& text) {
    const std::string digits = text.trimmed().toStdString();
    if (!isBareDigits(digits)) return 0;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc{} && end == digits.data() + digits.size() ? value : 0;
}

// The two flags separate an information-only item, which is kept, from one whose download cannot
// be used, which is dropped.
struct ItemDraft {
    UpdateItem item;
    bool hasEnclosure = false;
    bool enclosureUsable = false;
};

std::optional<UpdateItem> finished(ItemDraft draft) {
    if (!isBareDigits(draft.item.versionText)) return std::nullopt;
    // The build must fit the number the rest of the program compares.
    std::int64_t build = 0;
    const std::string& digits = draft.item.versionText;
    // 9223372036854775807 is the largest build that passes; one more sets the error and drops the
    // item.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), build);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (draft.hasEnclosure && !draft.enclosureUsable) return std::nullopt;
    return std::move(draft.item);
}

}  // namespace

std::optional<std::string> packageExtension(std::string_view mediaType) {
    // The match is exact, case included. A new package type needs a row in packageTypes, or items
    // that offer it are left out of the feed.
    for (const PackageType& type : packageTypes)
        if (type.mediaType == mediaType) return std::string(type.extension);
    return std::nullopt;
}

std::optional<std::vector<UpdateItem>> parseUpdateFeed(const QByteArray& body) {
    QXmlStreamReader reader(body);
    const QString ours = QString::fromLatin1(updateFeedNamespace);
    std::vector<UpdateItem> items;
    std::optional<ItemDraft> draft;
    bool sawRss = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            const bool inOurs = reader.namespaceUri() == ours;
            const bool plain = reader.namespaceUri().isEmpty();
            // The root must be a plain rss element; any other, such as that of an HTML page, ends
            // the parse at once.
            if (!sawRss) {
                if (!(plain && name == QLatin1String("rss"))) return std::nullopt;
                sawRss = true;
                continue;
            }
            if (plain && name == QLatin1String("item")) {
                draft.emplace();
                continue;
            }
            // Elements of the channel itself are passed over, so its own link never becomes an
            // item's page.
            if (!draft) continue;
            UpdateItem& item = draft->item;
            if (inOurs && name == QLatin1String("version")) {
                // Not trimmed, unlike the fields below: a build with white space around it fails
                // the digit check, in line with newestFeedBuild(). readElementText() also raises
                // an error on a child element, which voids the whole feed.
                item.versionText = reader.readElementText().toStdString();
            } else if (inOurs && name == QLatin1String("shortVersionString")) {
                item.displayVersion = reader.readElementText().trimmed().toStdString();
            } else if (inOurs && name == QLatin1String("signature")) {
                item.signature = reader.readElementText().toStdString();
            } else if (inOurs && name == QLatin1String("minimumSystemVersion")) {
                item.minimumSystemVersion = reader.readElementText().trimmed().toStdString();
            } else if (inOurs && name == QLatin1String("architecture")) {
                item.architecture = reader.readElementText().trimmed().toStdString();
            } else if (plain && name == QLatin1String("link")) {
                const QUrl page(reader.readElementText().trimmed(), QUrl::StrictMode);
                // A refused address leaves infoPage unset but does not cost the item its place.
                if (isAllowedUpdateAddress(page)) item.infoPage = page;
            } else if (plain && name == QLatin1String("enclosure")) {
                draft->hasEnclosure = true;
                const auto attributes = reader.attributes();
                const QUrl address(attributes.value(QLatin1String("url")).toString().trimmed(), QUrl::StrictMode);
                item.contentLength = parseLength(attributes.value(QLatin1String("length")).toString());
                item.packageType = attributes.value(QLatin1String("type")).toString().trimmed().toStdString();
                draft->enclosureUsable = isAllowedUpdateAddress(address) && item.contentLength > 0 &&
                                         packageExtension(item.packageType).has_value();
                if (draft->enclosureUsable) item.download = address;
            }
        } else if (reader.isEndElement() && draft && reader.name() == QLatin1String("item") &&
                   reader.namespaceUri().isEmpty()) {
            if (auto item = finished(std::move(*draft))) items.push_back(std::move(*item));
            // Without the reset, elements between two items would still be written into the old
            // draft.
            draft.reset();
        }
    }
    // atEnd() is also true after an error, so a feed cut off halfway arrives here with items
    // already gathered; they are discarded rather than passed on as a full list. A sound feed
    // without usable items gives an empty list instead.
    if (reader.hasError() || !sawRss) return std::nullopt;
    return items;
}

std::optional<std::int64_t> newestFeedBuild(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work only when the result becomes a QString, so hasError() has to come
    // after this line.
    const QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    // The tag is matched literally, prefix included, so an element with an attribute or inner
    // white space is skipped and the search goes on. A number too large ends in nothing, without a
    // look at later elements.
    static const QRegularExpression element(QStringLiteral("<zr:version>([0-9]+)</zr:version>"));
    const QRegularExpressionMatch match = element.match(text);
    if (!match.hasMatch() || match.lastCapturedIndex() < 1) return std::nullopt;
    const std::string digits = match.captured(1).trimmed().toStdString();
    std::int64_t build = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), build);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return build;
}

SystemFacts SystemFacts::current() {
    SystemFacts facts;
    facts.libcVersion = gnu_get_libc_version();
    utsname names{};
    // If uname fails, machine stays empty and a release that names an architecture counts as
    // unsupported.
    if (uname(&names) == 0) facts.machine = names.machine;
    return facts;
}

// An empty requirement counts as met. The C library is tested first, so a release that fails both
// tests is reported as reasonSystemTooOld. Architectures compare as exact text: amd64 does not
// match x86_64.
std::optional<int> unmetRequirement(const UpdateItem& item, const SystemFacts& system) {
    if (!item.minimumSystemVersion.empty() && settings::isVersionOlder(system.libcVersion, item.minimumSystemVersion))
        return UpdateError::reasonSystemTooOld;
    if (!item.architecture.empty() && item.architecture != system.machine)
        return UpdateError::reasonHardwareUnsupported;
    return std::nullopt;
}

}  // namespace zr::updates
