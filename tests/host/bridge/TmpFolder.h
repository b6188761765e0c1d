#pragma once
// A fresh folder under /tmp itself (not $TMPDIR, which may lie outside the bridge's allowed
// folders), removed with everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zr::host::bridge::test {

class TmpFolder {
public:
    explicit TmpFolder(const std::filesystem::path& parent = "/tmp") {
        std::string pattern = (parent / "zr-bridge-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
    }
    ~TmpFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TmpFolder(const TmpFolder&) = delete;
    TmpFolder& operator=(const TmpFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes a small file and returns its path.
    std::filesystem::path file(const std::string& name, const std::string& contents = "bytes") const {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name) << contents;
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

}  // namespace zr::host::bridge::test
