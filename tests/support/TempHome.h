#pragma once
// Points HOME and the XDG folders at a fresh temporary folder for the life of a test, so
// nothing a test writes reaches the real user's files.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zr::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh empty temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file under tests/fixtures.
std::filesystem::path fixturePath(const std::string& name);

}  // namespace zr::test
