// Both .cube readers stay within twice the file's size plus the table, under a real address
// space limit set in a child process; a file the limit cannot hold fails as the look file's
// failure.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "looks/CubeFile.h"
#include "looks/LookCubeReader.h"
#include "support/TempHome.h"

namespace zr::looks {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceIsReal = false;  // the sanitizer reserves terabytes of shadow
#else
constexpr bool kAddressSpaceIsReal = true;
#endif

// What a child reports through its exit status.
enum Outcome { expected = 0, outOfMemory = 1, otherFailure = 2, unexpectedSuccess = 3 };

// The address space the process has mapped now, in bytes.
std::size_t mappedBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return std::size_t(pages) * std::size_t(::sysconf(_SC_PAGESIZE));
}

// Runs the body in a child whose address space may grow by `allowance` bytes at most.
Outcome underAddressLimit(std::size_t allowance, const std::function<Outcome()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return otherFailure;
    if (child == 0) {
        // Large blocks mapped afresh, and free memory given back first: otherwise a block freed
        // by an earlier test could serve the reader without the address space growing.
        ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
        ::malloc_trim(0);
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = mappedBytes() + allowance;
        ::setrlimit(RLIMIT_AS, &limit);
        Outcome outcome = otherFailure;
        try {
            outcome = body();
        } catch (const std::bad_alloc&) {
            outcome = outOfMemory;
        } catch (...) {
            outcome = otherFailure;
        }
        ::_exit(outcome);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return otherFailure;
    return Outcome(WEXITSTATUS(status));
}

std::string identityTable(int n) {
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                text += std::to_string(double(i) / (n - 1)) + " " + std::to_string(double(j) / (n - 1)) + " " +
                        std::to_string(double(k) / (n - 1)) + "\n";
    return text;
}

void writeFile(const fs::path& file, const std::string& head, std::size_t blankLines) {
    std::ofstream out(file, std::ios::binary);
    out << head;
    const std::string block(1 << 16, '\n');
    for (std::size_t left = blankLines; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        out.write(block.data(), std::streamsize(n));
        left -= n;
    }
}

constexpr std::size_t kBlankLines = 24u << 20;
// Room beyond the file and the table for the reader's own small allocations.
constexpr std::size_t kSlack = 8u << 20;

TEST(CubeReadingMemory, EitherReaderNeedsAtMostTwiceTheFilePlusTheTable) {
    if (!kAddressSpaceIsReal) GTEST_SKIP() << "address space limits do not hold under the sanitizer";
    test::TempDir folder;
    const fs::path blank = folder.path() / "blank.cube";
    const fs::path padded = folder.path() / "padded.cube";
    writeFile(blank, "", kBlankLines);
    writeFile(padded, identityTable(33), kBlankLines);
    const std::size_t table = 3 * sizeof(float) * 33 * 33 * 33;

    struct Case {
        const char* name;
        fs::path file;
        std::function<Outcome(const fs::path&)> read;
    };
    const auto strict = [](bool valid) {
        return [valid](const fs::path& file) {
            try {
                const LookCube cube = readLookCube(file);
                return valid && cube.size == 33 ? expected : unexpectedSuccess;
            } catch (const LookCubeError& error) {
                return !valid && error.kind() == LookCubeError::Kind::noTable ? expected : otherFailure;
            }
        };
    };
    const auto lenient = [](bool valid) {
        return [valid](const fs::path& file) {
            try {
                const CubeParse cube = CubeFile::load(file);
                return valid && cube.size == 33 ? expected : unexpectedSuccess;
            } catch (const CubeError& error) {
                return !valid && error.kind() == CubeError::Kind::notCube ? expected : otherFailure;
            }
        };
    };
    const Case cases[] = {
        {"strict reader, blank lines", blank, strict(false)},
        {"strict reader, a table and blank lines", padded, strict(true)},
        {"lenient reader, blank lines", blank, lenient(false)},
        {"lenient reader, a table and blank lines", padded, lenient(true)},
    };
    for (const Case& c : cases) {
        const std::size_t allowance = 2 * fs::file_size(c.file) + table + kSlack;
        EXPECT_EQ(underAddressLimit(allowance, [&] { return c.read(c.file); }), expected) << c.name;
    }
}

TEST(CubeReadingMemory, AFileBeyondTheMemoryAtHandFailsNamingTheLookFile) {
    if (!kAddressSpaceIsReal) GTEST_SKIP() << "address space limits do not hold under the sanitizer";
    test::TempDir folder;
    const fs::path file = folder.path() / "Teal and orange.cube";
    writeFile(file, identityTable(2), kBlankLines);
    const Outcome outcome = underAddressLimit(fs::file_size(file) / 2, [&] {
        try {
            readLookCube(file);
            return unexpectedSuccess;
        } catch (const LookCubeError& error) {
            const bool named = std::string(error.what()).find("Teal and orange.cube") != std::string::npos;
            return error.kind() == LookCubeError::Kind::tooLarge && named ? expected : otherFailure;
        }
    });
    EXPECT_EQ(outcome, expected);
}

TEST(CubeReadingMemory, AFailureNamesTheLookFile) {
    test::TempDir folder;
    const fs::path file = folder.path() / "broken.cube";
    writeFile(file, "LUT_3D_SIZE 2\n0 0 0\n", 0);
    try {
        readLookCube(file);
        ADD_FAILURE() << "accepted";
    } catch (const LookCubeError& error) {
        EXPECT_EQ(error.kind(), LookCubeError::Kind::countMismatch);
        EXPECT_EQ(std::string(error.what()), "LUT «broken.cube»: строк в таблице: 1 из 8");
    }
}

}  // namespace
}  // namespace zr::looks
