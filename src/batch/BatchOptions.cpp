/*
 * Stores the batch options as JSON and reads them back, and applies their rules for file name
 * suffixes and existing targets. Reading is lenient: missing or unparsable text gives the
 * defaults, and a field of the wrong type loses only itself.
 */
#include "batch/BatchOptions.h"

#include <cstdint>
#include <system_error>

namespace zr::batch {

// These texts are what gets stored. Renaming one makes options saved under the old text fall back
// to the default destination.
std::string_view rawValue(BatchDestination destination) {
    switch (destination) {
        case BatchDestination::besideOriginal:
            return "besideOriginal";
        case BatchDestination::folder:
            return "folder";
        case BatchDestination::replaceOriginal:
            return "replaceOriginal";
    }
    return "besideOriginal";
}

std::optional<BatchDestination> batchDestinationFromRaw(std::string_view raw) {
    // A new destination must be added to this list as well, or its stored text will not be
    // recognised.
    for (auto destination :
         {BatchDestination::besideOriginal, BatchDestination::folder, BatchDestination::replaceOriginal})
        if (rawValue(destination) == raw) return destination;
    return std::nullopt;
}

platform::ordered_json BatchOptions::toJson() const {
    platform::ordered_json json = platform::ordered_json::object();
    json["destination"] = std::string(rawValue(destination));
    if (folderPath) json["folderPath"] = *folderPath;
    json["suffix"] = suffix;
    json["source"] = source.encode();
    json["skipExisting"] = skipExisting;
    json["parallel"] = parallel;
    return json;
}

std::optional<BatchOptions> BatchOptions::fromJson(const platform::ordered_json& value) {
    if (!value.is_object()) return std::nullopt;
    // Starts from the defaults, so each field below replaces its value only when the stored one is
    // usable.
    BatchOptions options;
    // A present, non-null value of the key; null counts as missing.
    const auto field = [&](const char* key) -> const platform::ordered_json* {
        const auto found = value.find(key);
        if (found == value.end() || found->is_null()) return nullptr;
        return &*found;
    };
    if (const auto* v = field("destination"); v && v->is_string())
        options.destination = batchDestinationFromRaw(v->get<std::string>()).value_or(options.destination);
    if (const auto* v = field("folderPath"); v && v->is_string()) options.folderPath = v->get<std::string>();
    if (const auto* v = field("suffix"); v && v->is_string()) options.suffix = v->get<std::string>();
    if (const auto* v = field("source"); v && v->is_string())
        options.source = settings::BatchDavurodSource::fromRawText(v->get<std::string>());
    if (const auto* v = field("skipExisting"); v && v->is_boolean()) options.skipExisting = v->get<bool>();
    if (const auto* v = field("parallel"); v && v->is_number_integer()) {
        const auto parallel = v->get<long long>();
        // A number outside int is dropped, not wrapped: 3000000000 leaves the default in place.
        if (parallel >= INT32_MIN && parallel <= INT32_MAX) options.parallel = static_cast<int>(parallel);
    }
    return options;
}

BatchOptions BatchOptions::fromStoredText(const std::optional<std::string>& text) {
    if (!text) return {};
    try {
        return fromJson(platform::parseJson(*text)).value_or(BatchOptions{});
    } catch (const nlohmann::json::parse_error&) {
        return {};
    }
}

// Works byte by byte: "_a/b" becomes "_a-b" and a tab disappears. Bytes from 0x80 up pass
// unchanged, so Cyrillic and other UTF-8 letters survive.
std::string BatchOptions::fileNameSuffix() const {
    std::string cleaned;
    cleaned.reserve(suffix.size());
    for (char c : suffix) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == ':') {
            cleaned.push_back('-');
        } else if (byte >= 0x20 && byte != 0x7F) {
            cleaned.push_back(c);
        }
    }
    return cleaned;
}

bool BatchOptions::shouldSkip(const std::filesystem::path& target) const {
    // When originals are replaced the target is the source itself, which exists, so skipping would
    // leave nothing to process.
    if (!skipExisting || destination == BatchDestination::replaceOriginal) return false;
    std::error_code error;
    // The link itself is examined, not what it points to, so a dangling link also counts as
    // existing. A failed lookup is reported in `error` instead of being thrown.
    return std::filesystem::exists(std::filesystem::symlink_status(target, error));
}

}  // namespace zr::batch
