/*
 * Checks how a processor name is picked out of cpuinfo-style text and how a memory limit is worked
 * out from a cgroup membership file and a directory laid out like the cgroup mount. The limit
 * cases build both in a temporary directory, so their results do not depend on the host.
 */
#include "platform/MachineFacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempHome.h"

namespace zr::platform {
namespace {

TEST(MachineFacts, CpuModelName) {
    EXPECT_EQ(cpuModelName("processor\t: 0\nvendor_id\t: X\nmodel name\t: Example CPU @ 3.0GHz\nflags\t\t: a\n"),
              "Example CPU @ 3.0GHz");
    EXPECT_FALSE(cpuModelName("processor\t: 0\nHardware\t: board\n"));
    // A name made only of blanks counts as no name, just like a missing key.
    EXPECT_FALSE(cpuModelName("model name\t:   \n"));
    EXPECT_FALSE(processorName().empty());
}

TEST(MachineFacts, CgroupLimits) {
    zr::test::TempDir dir;
    auto write = [&](const std::filesystem::path& relative, const std::string& text) {
        std::filesystem::create_directories((dir.path() / relative).parent_path());
        std::ofstream(dir.path() / relative) << text;
    };
    // v2: the tightest of the group and its ancestors; "max" is no limit.
    write("proc", "0::/app.slice/run.scope\n");
    write("fs/app.slice/run.scope/memory.max", "max\n");
    write("fs/app.slice/memory.max", "2147483648\n");
    write("fs/memory.max", "4294967296\n");
    // The group itself says max, so its parent's 2147483648 wins over the root's 4294967296.
    EXPECT_EQ(cgroupMemoryLimit(dir.path() / "proc", dir.path() / "fs"), 2147483648u);
    // v1: the memory controller's hierarchy; its "unlimited" value is no limit.
    write("proc1", "4:cpu,cpuacct:/x\n3:memory:/box\n");
    write("fs1/memory/box/memory.limit_in_bytes", "9223372036854771712\n");
    EXPECT_FALSE(cgroupMemoryLimit(dir.path() / "proc1", dir.path() / "fs1"));
    // The box group stays unlimited, so the limit found now comes from its ancestor.
    write("fs1/memory/memory.limit_in_bytes", "1073741824\n");
    EXPECT_EQ(cgroupMemoryLimit(dir.path() / "proc1", dir.path() / "fs1"), 1073741824u);
    EXPECT_FALSE(cgroupMemoryLimit(dir.path() / "missing", dir.path() / "fs"));
}

}  // namespace
}  // namespace zr::platform
