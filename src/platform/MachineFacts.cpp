/*
 * Gathers facts about memory, processor and kernel from system calls and from the text of proc and
 * cgroup files. That text passes through readFile, and a file that cannot be opened becomes an
 * absent value instead of an error. For the memory limit, cgroupMemoryLimit picks the hierarchies
 * named in the process's cgroup list, tightestUpTo climbs each of them, and limitIn reads one
 * number per folder; the smallest number found wins.
 */
#include "platform/MachineFacts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zr::platform {
namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A limit file's value; "max" and absurdly large values (v1's "no limit") mean unlimited.
std::optional<std::uint64_t> limitIn(const std::filesystem::path& file) {
    auto text = readFile(file);
    if (!text) return std::nullopt;
    auto value = trimmed(*text);
    if (value.empty() || value == "max") return std::nullopt;
    try {
        std::size_t used = 0;
        unsigned long long bytes = std::stoull(value, &used);
        // stoull stops at the first character that is no digit, so used must reach the end:
        // "12abc" uses 2 of 5 characters and is refused. A "-1" wraps round to the largest value
        // and so counts as no limit too.
        if (used != value.size() || bytes >= (1ull << 62)) return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The limit of a cgroup folder and every folder above it up to the root.
std::optional<std::uint64_t> tightestUpTo(const std::filesystem::path& root, std::filesystem::path group,
                                          const char* file) {
    std::optional<std::uint64_t> best;
    // Joining an absolute path would discard root, hence relative_path. For /a/b the folders tried
    // are a/b, a and then root itself, where the empty relative path ends the loop.
    for (;;) {
        if (auto limit = limitIn(root / group.relative_path() / file)) best = best ? std::min(*best, *limit) : *limit;
        if (group.relative_path().empty()) break;
        group = group.parent_path();
    }
    return best;
}

}  // namespace

std::optional<std::string> cpuModelName(const std::string& cpuinfo) {
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos || trimmed(line.substr(0, colon)) != "model name") continue;
        auto name = trimmed(line.substr(colon + 1));
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> cgroupMemoryLimit(const std::filesystem::path& procSelfCgroup,
                                               const std::filesystem::path& cgroupRoot) {
    auto text = readFile(procSelfCgroup);
    if (!text) return std::nullopt;
    std::optional<std::uint64_t> best;
    auto take = [&best](std::optional<std::uint64_t> limit) {
        if (limit) best = best ? std::min(*best, *limit) : *limit;
    };
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        // hierarchy-id:controllers:path
        auto first = line.find(':');
        // Only the first two colons split the line, so a group path with colons of its own stays
        // whole.
        auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        std::string controllers = line.substr(first + 1, second - first - 1);
        std::filesystem::path group = trimmed(line.substr(second + 1));
        // A v2 line looks like 0::/group. On a v1 line such as 4:cpu,memory:/group the added
        // commas make the search match memory as a whole list entry, not as part of a longer name.
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            take(tightestUpTo(cgroupRoot, group, "memory.max"));
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            take(tightestUpTo(cgroupRoot / "memory", group, "memory.limit_in_bytes"));
        }
    }
    return best;
}

std::uint64_t physicalMemory() {
    static const std::uint64_t bytes = [] {
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGE_SIZE);
        // sysconf gives -1 on failure, which ends as 0 here. Both factors are widened before they
        // are multiplied, so the product is not limited to the width of long.
        return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
    }();
    return bytes;
}

std::string kernelRelease() {
    utsname names{};
    if (uname(&names) != 0) return "unknown";
    return names.release;
}

std::string processorName() { return cpuModelName(readFile("/proc/cpuinfo").value_or("")).value_or("PC"); }

}  // namespace zr::platform
