/*
 * Creates uniquely named folders under the system's temporary folder, and for TempHome redirects
 * the user's environment variables into one of them. The constructor records the former values
 * before it overwrites them; the destructor puts them back, then deletes the tree. The environment
 * belongs to the whole process, so the lives of two TempHome objects must nest.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <stdexcept>

namespace zr::test {
namespace {

std::filesystem::path makeTempDir() {
    // mkdtemp writes the folder's final name over the six X's, so it needs a buffer it may change.
    std::string pattern = (std::filesystem::temp_directory_path() / "zr-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

const char* const userStateVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                          "XDG_RUNTIME_DIR"};

}  // namespace

TempHome::TempHome() : root_(makeTempDir()) {
    for (const char* name : userStateVariables) {
        const char* old = std::getenv(name);
        // An unset variable is kept as nullopt, so that it ends unset again and not set to
        // nothing.
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / ".cache").c_str(), 1);
    std::filesystem::create_directories(root_ / "run");
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
}

TempHome::~TempHome() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

TempDir::TempDir() : path_(makeTempDir()) {}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path fixturePath(const std::string& name) { return std::filesystem::path(ZR_TEST_FIXTURES) / name; }

}  // namespace zr::test
