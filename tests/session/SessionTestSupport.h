#pragma once
// What the session tests share: a look resolver with one table, an automatic-settings fake,
// small pictures and the files of a temporary folder.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/loading/LoadedImage.h"
#include "looks/ColorLUT.h"
#include "looks/LookLibrary.h"
#include "platform/imaging/Image.h"
#include "session/AutoSettingsProvider.h"
#include "session/DavurodSession.h"

namespace zr::session::test {

// Resolves "test.warm" (a colour table) and "test.mono" (a black-and-white one); every other id
// is missing. Counts its calls.
class FakeLooks final : public looks::LookResolving {
public:
    looks::LookResolution resolve(const looks::LookSettings& look) override {
        ++calls;
        if (look.id == "test.warm") return looks::LookResolution::ready({look.id, "Warm", table(false), false});
        if (look.id == "test.mono") return looks::LookResolution::ready({look.id, "Mono", table(true), true});
        return looks::LookResolution::missing(look.name.empty() ? look.id : look.name);
    }
    std::atomic<int> calls{0};

private:
    // A 2-point table: warm, or every entry grey.
    static std::shared_ptr<const looks::ColorLUT> table(bool mono) {
        std::vector<float> values;
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int r = 0; r < 2; ++r) {
                    if (mono) {
                        const float y = 0.3f * r + 0.6f * g + 0.1f * b;
                        values.insert(values.end(), {y, y, y});
                    } else {
                        values.insert(values.end(), {0.1f + 0.9f * r, 0.05f + 0.9f * g, 0.8f * b});
                    }
                }
        return looks::ColorLUT::make(2, looks::LUTSpace::sRGB, std::move(values), mono);
    }
};

// Automatic settings of its own making, counting its calls.
class FakeAutoSettings final : public AutoSettingsProvider {
public:
    settings::DavurodSettings autoSettings(DavurodSession&) override {
        ++calls;
        settings::DavurodSettings result = settings::DavurodSettings::defaults();
        result.master = 0.42;
        return result;
    }
    std::atomic<int> calls{0};
};

// A picture of one colour, or a soft ramp, of the given size; no file behind it.
inline engine::LoadedImage picture(double width, double height, float r = 0.6f, float g = 0.45f, float b = 0.35f) {
    engine::LoadedImage loaded;
    loaded.image = imaging::Image::constant(r, g, b, 1).cropped(imaging::Rect(0, 0, width, height));
    loaded.pixelSize = {width, height};
    return loaded;
}

inline looks::LookSettings lookOf(const std::string& id, double amount, double protect = 0.7) {
    looks::LookSettings look;
    look.id = id;
    look.name = id;
    look.amount = amount;
    look.protect = protect;
    return look;
}

// Settings that change nothing: every tool and the powder off, no look.
inline settings::DavurodSettings noEffect() {
    settings::DavurodSettings settings = settings::DavurodSettings::makeAllOff();
    settings.powder.enabled = false;
    settings.look = looks::LookSettings{};
    return settings;
}

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::filesystem::file_time_type modified(const std::filesystem::path& path) {
    return std::filesystem::last_write_time(path);
}

// A fresh folder under the system's temporary folder, removed with the value.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("zr-session-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) result.push_back(entry.path().filename());
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    std::filesystem::path path_;
};

}  // namespace zr::session::test
