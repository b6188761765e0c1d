// The archive's JSON form. Written by hand in one pass (an archive of thousands of photographs
// is saved every few seconds); read through the platform's depth-limited parser.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/Base64.h"
#include "platform/Json.h"
#include "settings/SettingsDecodeError.h"
#include "workspace/WorkspaceArchive.h"

namespace zr::workspace {
namespace {

using platform::ordered_json;

// ---- Writing.

bool isValidUtf8Text(std::string_view text) {
    // Walks the text one code point at a time. The JSON writer below copies bytes above 0x7F as
    // they are, so ill-formed text has to be caught before it gets there.
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t point = 0;
        char32_t smallest = 0;
        // The lead byte's high bits give the length of the sequence, its low bits start the code
        // point, and `smallest` is the lowest value that needs that length. A stray continuation
        // byte such as 0x80 matches none of the three and fails.
        if ((lead & 0xE0) == 0xC0) {
            length = 2, point = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, point = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, point = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before the loop would read past
        // it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts with 0x03, and 0x03 << 6 | 0x29
            // gives 0xE9.
            point = point << 6 | (next & 0x3F);
        }
        // Refuses overlong forms, values past the Unicode range and surrogates. C0 AF comes to
        // 0x2F, which is below 0x80, so it does not pass as a second spelling of "/".
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// A JSON string as the platform's writer gives it: UTF-8 as it is, "/" escaped.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Plain bytes are copied a run at a time: `plainStart` marks where the run began, and a byte
    // that needs escaping ends it. For a/b, "a" and the escaped slash go out inside the loop and
    // "b" after it.
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Read as unsigned, the bytes of multi-byte characters (0x80 and up) stay above 0x20 and
        // pass through. As a signed char they would be negative and be taken for control
        // characters.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
        out.append(text, plainStart, i - plainStart);
        plainStart = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Only control characters below 0x20 without a short escape get here, so two hex
                // digits after the zeros are enough: 0x1F ends in 1f.
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
                break;
        }
    }
    out.append(text, plainStart, text.size() - plainStart);
    out += '"';
}

// Base64 text as a JSON string, its "/" escaped, written straight into `out`.
void appendBase64String(std::string& out, std::string_view bytes) {
    const std::string text = platform::encodeBase64(bytes);
    out += '"';
    std::size_t plainStart = 0;
    // "/" is the only character of the Base64 alphabet that is escaped, so searching for it takes
    // the place of the byte-by-byte scan in appendJsonString.
    for (std::size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1)) {
        out.append(text, plainStart, slash - plainStart);
        out += "\\/";
        plainStart = slash + 1;
    }
    out.append(text, plainStart, text.size() - plainStart);
    out += '"';
}

// The key is written without escaping, so it must be a plain literal with no quote, backslash or
// control character.
void appendKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

// Brings its own leading comma, so another member must already stand before it in the object. Text
// that is not valid UTF-8 is left out like an absent value, so that it cannot make the whole
// document unreadable.
void appendOptionalText(std::string& out, const char* key, const std::optional<std::string>& text) {
    if (!text || !isValidUtf8Text(*text)) return;
    out += ',';
    appendKey(out, key);
    appendJsonString(out, *text);
}

// Gives values that go through the platform's writer the same compact layout and escaped slashes
// as the parts written by hand.
platform::JsonWriteOptions archiveLayout() {
    platform::JsonWriteOptions options;
    options.layout = platform::JsonLayout::compact;
    options.escapeSlashes = true;
    return options;
}

// The first member, "path" or "pathBytes", is written in either case, which is why each later one
// can start with a comma. A JsonWriteError from the adoption is not caught here: it ends the whole
// encode.
void appendPhoto(std::string& out, const WorkspaceArchive::Photo& photo) {
    out += '{';
    // A name that is not UTF-8 goes as its bytes, without "path": a reader that knows only
    // "path" keeps the entry unread and writes it back as it was.
    if (isValidUtf8Text(photo.path)) {
        appendKey(out, "path");
        appendJsonString(out, photo.path);
    } else {
        appendKey(out, "pathBytes");
        appendBase64String(out, photo.path);
    }
    out += ',';
    appendKey(out, "origin");
    appendJsonString(out, PhotoItem::rawValue(photo.origin));
    if (photo.settingsData) {
        out += ',';
        appendKey(out, "settingsData");
        appendBase64String(out, *photo.settingsData);
    }
    appendOptionalText(out, "presetID", photo.presetID);
    appendOptionalText(out, "presetBaseID", photo.presetBaseID);
    // Base settings go out only when there is a base ID, as decodePhoto looks at them only once it
    // has read one.
    if (photo.presetBaseID && photo.presetBaseSettingsData) {
        out += ',';
        appendKey(out, "presetBaseSettingsData");
        appendBase64String(out, *photo.presetBaseSettingsData);
    }
    out += ',';
    appendKey(out, "isEdited");
    out += photo.isEdited ? "true" : "false";
    out += ',';
    appendKey(out, "isSaved");
    out += photo.isSaved ? "true" : "false";
    if (photo.pendingAdoption) {
        out += ',';
        appendKey(out, "pendingAdoption");
        out += platform::writeJson(photo.pendingAdoption->encode(), archiveLayout());
    }
    appendOptionalText(out, "syncOrigin", photo.syncOrigin);
    appendOptionalText(out, "host", photo.host);
    appendOptionalText(out, "hostBundleID", photo.hostBundleID);
    out += '}';
}

// ---- Reading. Absent and null are the same for optional keys, as the platform's decoder has it.

struct ArchiveDecodeFailure {};

// The pointer is into the parsed document and must not outlive it.
const ordered_json* member(const ordered_json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// What this throw costs depends on the caller: inside decodePhoto it gives up one entry, at the
// top level of decode the whole archive.
const ordered_json& required(const ordered_json& object, const char* key) {
    const ordered_json* value = member(object, key);
    if (value == nullptr) throw ArchiveDecodeFailure{};
    return *value;
}

// A whole number of 64 bits; an integral float counts, a fraction does not.
std::int64_t integerValue(const ordered_json& value) {
    // Unsigned values are tested first because is_number_integer holds for them too. Without the
    // bound, 9223372036854775808 would come out as a negative number.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw ArchiveDecodeFailure{};
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double number = value.get<double>();
        // The limit of 9.2e18 stays a little under 2^63 (about 9.223e18), since casting a double
        // outside the 64-bit range is undefined. 3.0 gives 3, while 3.5 differs from its truncated
        // value and is refused.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -9.2e18 && number <= 9.2e18) {
            return static_cast<std::int64_t>(number);
        }
    }
    throw ArchiveDecodeFailure{};
}

// Returns a reference into the parsed document to spare a copy, so a caller that keeps the text
// must copy it.
const std::string& textValue(const ordered_json& value) {
    if (!value.is_string()) throw ArchiveDecodeFailure{};
    return value.get_ref<const std::string&>();
}

bool boolValue(const ordered_json& value) {
    if (!value.is_boolean()) throw ArchiveDecodeFailure{};
    return value.get<bool>();
}

// Fields a reader accepts but does not need: a value of the wrong kind counts as absent.
std::optional<std::string> lenientText(const ordered_json& object, const char* key) {
    const ordered_json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Reads one entry of the "photos" array and throws when a needed member is absent or of the wrong
// kind; decode then keeps the entry's JSON instead. "path" wins when both spellings of the name
// are there.
WorkspaceArchive::Photo decodePhoto(const ordered_json& object) {
    if (!object.is_object()) throw ArchiveDecodeFailure{};
    WorkspaceArchive::Photo photo;
    if (const ordered_json* path = member(object, "path")) {
        photo.path = textValue(*path);
    } else {
        // Broken Base64 and an empty name both fail the entry, since no file could be found by
        // either.
        std::optional<std::string> bytes = platform::decodeBase64(textValue(required(object, "pathBytes")));
        if (!bytes || bytes->empty()) throw ArchiveDecodeFailure{};
        photo.path = std::move(*bytes);
    }
    auto origin = PhotoItem::originFromRaw(textValue(required(object, "origin")));
    if (!origin) throw ArchiveDecodeFailure{};
    photo.origin = *origin;
    if (const ordered_json* data = member(object, "settingsData")) {
        // Settings that do not decode fail the whole entry on purpose of keeping them: decode
        // holds on to the raw JSON and encode writes it back. Carrying on without them would drop
        // them from the file at the next save.
        photo.settingsData = platform::decodeBase64(textValue(*data));
        if (!photo.settingsData) throw ArchiveDecodeFailure{};
    }
    if (const ordered_json* preset = member(object, "presetID")) photo.presetID = textValue(*preset);
    photo.isEdited = boolValue(required(object, "isEdited"));
    photo.isSaved = boolValue(required(object, "isSaved"));
    // A JSON exception must not leave this block, or decode would count the whole entry as
    // unreadable.
    if (const ordered_json* adoption = member(object, "pendingAdoption")) {
        // An adoption that cannot be read counts as none; the photograph stays.
        try {
            photo.pendingAdoption = settings::SettingsAdoption::initFromDecoder(*adoption);
        } catch (const settings::SettingsDecodeError&) {
        } catch (const nlohmann::json::exception&) {
        }
    }
    // Written by later versions only: a value that cannot be read counts as absent.
    photo.presetBaseID = lenientText(object, "presetBaseID");
    // An ID without a settings member is kept alone. When the member is there but is not text, or
    // not valid Base64, the ID is dropped as well.
    if (photo.presetBaseID && member(object, "presetBaseSettingsData")) {
        // Base settings that cannot be read leave no base rather than a wrong one.
        if (const auto baseData = lenientText(object, "presetBaseSettingsData"))
            photo.presetBaseSettingsData = platform::decodeBase64(*baseData);
        if (!photo.presetBaseSettingsData) photo.presetBaseID.reset();
    }
    photo.syncOrigin = lenientText(object, "syncOrigin");
    photo.host = lenientText(object, "host");
    photo.hostBundleID = lenientText(object, "hostBundleID");
    return photo;
}

}  // namespace

// Settings the JSON writer refuses give nullopt and no exception, so a caller must be ready for an
// absent result.
std::optional<std::string> WorkspaceArchive::Photo::encodeSettings(const settings::DavurodSettings& settings) {
    try {
        return settings.encodeText();
    } catch (const platform::JsonWriteError&) {
        return std::nullopt;
    }
}

// Puts three lists into one "photos" array: the photographs, then those whose files are missing,
// then the entries that could not be read. A write error anywhere gives nullopt, so a caller never
// sees half a document.
std::optional<std::string> WorkspaceArchive::encode() const {
    // JSON has no number for NaN or infinity.
    if (!std::isfinite(savedAt)) return std::nullopt;
    try {
        std::string out;
        std::size_t expected = 256;
        for (const auto& photo : photos) {
            // An estimate that spares regrowth, not a limit. Base64 turns 3 bytes into 4, and the
            // factor of 3/2 leaves room for escaped slashes: 300 bytes of settings become 400
            // characters, with 450 set aside.
            expected += 160 + photo.path.size() + (photo.settingsData ? photo.settingsData->size() * 3 / 2 : 0);
        }
        out.reserve(expected);
        out += '{';
        appendKey(out, "version");
        out += std::to_string(version);
        out += ',';
        appendKey(out, "savedAt");
        out += platform::writeJson(ordered_json(savedAt), archiveLayout());
        out += ',';
        appendKey(out, "photos");
        out += '[';
        std::optional<std::int64_t> writtenSelection;
        std::int64_t written = 0;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            // The selection is stored as a position in the written array. The other two lists come
            // after the photographs, so they do not shift it.
            if (selectedIndex && *selectedIndex == static_cast<std::int64_t>(i)) writtenSelection = written;
            if (written > 0) out += ',';
            appendPhoto(out, photos[i]);
            ++written;
        }
        for (const Photo& photo : missingPhotos) {
            if (written > 0) out += ',';
            appendPhoto(out, photo);
            ++written;
        }
        for (const std::string& entry : undecodedPhotos) {
            if (written > 0) out += ',';
            // Already JSON text, as decode dumped it, so it goes in without quotes or escaping;
            // either would turn the object into a string.
            out += entry;
            ++written;
        }
        out += ']';
        // A selection of a photograph left out is no selection; one out of range stays as it is.
        if (selectedIndex && (*selectedIndex < 0 || *selectedIndex >= static_cast<std::int64_t>(photos.size()))) {
            writtenSelection = selectedIndex;
        }
        if (writtenSelection) {
            out += ',';
            appendKey(out, "selectedIndex");
            out += std::to_string(*writtenSelection);
        }
        if (shootLook) {
            out += ',';
            appendKey(out, "shootLook");
            // Sanitized on the way out as well as in decode, so both directions hold the look to
            // the same rules.
            out += platform::writeJson(shootLook->sanitize().toJson(), archiveLayout());
        }
        out += '}';
        return out;
    } catch (const platform::JsonWriteError&) {
        return std::nullopt;
    }
}

// Judges the form only: the version is read but not compared, which is left to load and
// setAsideIfUnusable. Bad top-level members fail the archive, while a bad photograph entry costs
// only itself.
std::optional<WorkspaceArchive> WorkspaceArchive::decode(std::string_view text) {
    try {
        ordered_json document = platform::parseJson(text);
        if (!document.is_object()) return std::nullopt;
        WorkspaceArchive archive;
        archive.version = integerValue(required(document, "version"));
        const ordered_json& savedAt = required(document, "savedAt");
        if (!savedAt.is_number()) return std::nullopt;
        archive.savedAt = savedAt.get<double>();
        const ordered_json& photos = required(document, "photos");
        if (!photos.is_array()) return std::nullopt;
        archive.photos.reserve(photos.size());
        // Where each entry of the file landed among the decoded photographs.
        std::vector<std::optional<std::int64_t>> positions;
        for (const auto& photo : photos) {
            try {
                // decodePhoto finishes the entry before it is added, so a throw leaves `photos` as
                // it was. Each path through this loop adds exactly one element to `positions`,
                // which keeps it in step with the file's array.
                archive.photos.push_back(decodePhoto(photo));
                positions.push_back(static_cast<std::int64_t>(archive.photos.size() - 1));
            } catch (const ArchiveDecodeFailure&) {
                // This entry alone is not read; it goes back into the file as it was.
                archive.undecodedPhotos.push_back(photo.dump());
                positions.push_back(std::nullopt);
            } catch (const nlohmann::json::exception&) {
                archive.undecodedPhotos.push_back(photo.dump());
                positions.push_back(std::nullopt);
            }
        }
        if (const ordered_json* selected = member(document, "selectedIndex")) {
            // With three entries of which the second is unreadable, `positions` is [0, none, 1]: a
            // stored 2 becomes 1, and a stored 1 becomes none. An index out of range is kept here,
            // and load then drops it.
            archive.selectedIndex = integerValue(*selected);
            // The selection follows its entry; one that could not be read is no selection.
            if (*archive.selectedIndex >= 0 && *archive.selectedIndex < static_cast<std::int64_t>(positions.size()))
                archive.selectedIndex = positions[static_cast<std::size_t>(*archive.selectedIndex)];
        }
        // A look that is not an object is passed over, whereas a "selectedIndex" of the wrong kind
        // fails the archive.
        if (const ordered_json* look = member(document, "shootLook"); look != nullptr && look->is_object()) {
            archive.shootLook = looks::LookSettings::fromJson(*look).sanitize();
        }
        return archive;
    } catch (const ArchiveDecodeFailure&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        // Not JSON, nested beyond the parser's limit, or a value of the wrong kind.
        return std::nullopt;
    }
}

}  // namespace zr::workspace
