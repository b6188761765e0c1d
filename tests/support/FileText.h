#pragma once
// Whole-file text for tests that check what was written.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zr::test {

inline std::string readFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the parent folders as needed.
inline void writeFileText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace zr::test
