/*
 * Settles what a run works on: the settings that replace the automatic ones, and the list of
 * photographs. Each argument is checked, folders are expanded through supportedChildren, and every
 * candidate passes through ImageList, which drops files already taken. Sorting applies within one
 * folder; the arguments keep their order. Unusable settings are thrown, while missing or
 * unsupported arguments are collected, so one bad path does not stop the others.
 */
#include "cli/ProcessInputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "engine/loading/LoadedImage.h"
#include "platform/Json.h"
#include "platform/TextCompare.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;

// ASCII letters only, so the result does not depend on the locale.
std::string lowerCased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// By extension first; the content is looked at only for names without a known one.
bool isSupported(const fs::path& file) {
    std::string extension = file.extension().string();
    // The path's extension comes with its dot, the lists are searched without it: ".JPG" becomes
    // "jpg".
    if (!extension.empty()) extension.erase(0, 1);
    extension = lowerCased(extension);
    const auto& images = engine::LoadedImage::imageExtensions();
    const auto& raws = engine::LoadedImage::rawExtensions();
    if (std::find(images.begin(), images.end(), extension) != images.end()) return true;
    if (std::find(raws.begin(), raws.end(), extension) != raws.end()) return true;
    return engine::LoadedImage::isSupportedFile(file);
}

// The file on disk behind a path, links followed: device and inode.
using FileIdentity = std::pair<dev_t, ino_t>;

// Appends to the caller's vector, which must outlive this object. The set remembers identities,
// not paths, so "a.jpg" and a link to it count as one.
class ImageList {
public:
    explicit ImageList(std::vector<fs::path>& images) : images_(images) {}
    void add(const fs::path& url) {
        struct stat status {};
        // A file that vanished since it was listed is dropped here without being reported as
        // rejected.
        if (::stat(url.c_str(), &status) != 0) return;
        if (taken_.insert({status.st_dev, status.st_ino}).second) images_.push_back(url);
    }

private:
    std::vector<fs::path>& images_;
    std::set<FileIdentity> taken_;
};

std::vector<fs::path> supportedChildren(const fs::path& folder) {
    std::vector<fs::path> children;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A folder that cannot be opened gives the same empty list as one without photographs.
    if (error) return {};
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kindError;
        // Follows links, so a link to a photograph is taken; subfolders are left out, not
        // descended into.
        if (!entry.is_regular_file(kindError)) continue;
        if (isSupported(entry.path())) children.push_back(entry.path());
    }
    sortURLsByFileName(children);
    return children;
}

}  // namespace

std::optional<settings::DavurodSettings> resolveSettings(const CommandLineRequest& request,
                                                         const PresetListing& listPresets) {
    // When settings text is given, the preset name is not even looked at.
    if (request.settingsJSON) {
        // Anything but a JSON object that decodes as settings is refused, deep nesting too.
        try {
            if (!platform::parseJson(*request.settingsJSON).is_object())
                throw CommandLineRequest::Failure::invalidSettings();
            return settings::DavurodSettings::initFromPartialJSON(*request.settingsJSON);
        } catch (const CommandLineRequest::Failure&) {
            throw;
        } catch (const std::exception&) {
            // Parse and decode errors become the one failure type that callers handle.
            throw CommandLineRequest::Failure::invalidSettings();
        }
    }
    if (request.presetName && *request.presetName != "auto") {
        // The first match in list order wins, by id or name alike: an earlier preset's name beats
        // a later one's id.
        for (const auto& preset : listPresets())
            if (preset.id == *request.presetName || preset.name == *request.presetName) return preset.settings;
        throw CommandLineRequest::Failure::unknownPreset(*request.presetName);
    }
    return std::nullopt;
}

ProcessInputs collectInputs(const std::vector<fs::path>& inputs) {
    ProcessInputs found;
    ImageList images(found.images);
    for (const fs::path& input : inputs) {
        std::error_code error;
        const fs::file_status status = fs::status(input, error);
        // Follows links, so a link whose target is gone is rejected as missing.
        if (error || !fs::exists(status)) {
            found.rejected.push_back(input);
        } else if (fs::is_directory(status)) {
            for (const fs::path& child : supportedChildren(input)) images.add(child);
        } else if (fs::is_regular_file(status) && isSupported(input)) {
            images.add(input);
        } else {
            found.rejected.push_back(input);
        }
    }
    return found;
}

void sortURLsByFileName(std::vector<fs::path>& list) {
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(list.size());
    // Composed and decomposed spellings of "é" get the same key, and the stable sort then keeps
    // their order. The move is only a cast here: the path is taken inside emplace_back, after the
    // key was made from it.
    for (auto& url : list) keyed.emplace_back(platform::canonicalComposition(url.filename().string()), std::move(url));
    // UTF-8 bytes compare in code-point order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.clear();
    for (auto& [key, url] : keyed) list.push_back(std::move(url));
}

}  // namespace zr::cli
