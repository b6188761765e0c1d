#pragma once
// Whole-file text for tests that check what was written.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zr::test {

inline std::string readFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the parent folders as needed. Throws when the bytes did not all reach the file (a full
// disk), so a test reports its set-up failing instead of judging a truncated fixture.
inline void writeFileText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("could not write the test file " + file.string());
}

}  // namespace zr::test
