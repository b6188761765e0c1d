#pragma once
// The user's choices for a batch run: where results go, the suffix of their names, where each
// photograph's settings come from, whether existing results are skipped and how many
// photographs run at once. Stored as JSON in the user defaults and read back leniently.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"
#include "settings/BatchDavurodSource.h"

namespace zr::batch {

enum class BatchDestination { besideOriginal, folder, replaceOriginal };
std::string_view rawValue(BatchDestination destination);
std::optional<BatchDestination> batchDestinationFromRaw(std::string_view raw);

struct BatchOptions {
    static constexpr const char* defaultsKey = "batchOptions";
    static constexpr const char* defaultSuffix = " Zorvika";

    BatchDestination destination = BatchDestination::besideOriginal;
    std::optional<std::string> folderPath;
    std::string suffix = defaultSuffix;
    settings::BatchDavurodSource source = settings::BatchDavurodSource::perPhoto();
    bool skipExisting = false;
    int parallel = 0;  // 0 or less: automatic

    friend bool operator==(const BatchOptions&, const BatchOptions&) = default;

    // Keys in the order destination, folderPath (only when present), suffix, source,
    // skipExisting, parallel.
    platform::ordered_json toJson() const;
    // Field by field: a missing, null or undecodable value takes its default and the others
    // are still read. Nothing when the value is no object.
    static std::optional<BatchOptions> fromJson(const platform::ordered_json& value);
    // The stored text decoded, or the defaults when it is missing or unreadable.
    static BatchOptions fromStoredText(const std::optional<std::string>& text);

    // The suffix as it may appear in a file name: "/" and ":" become "-", control characters
    // (NUL included) are dropped.
    std::string fileNameSuffix() const;

    // Whether a photograph whose result goes to `target` is skipped: only with skipExisting,
    // never when originals are replaced, and only when something exists there.
    bool shouldSkip(const std::filesystem::path& target) const;
};

}  // namespace zr::batch
