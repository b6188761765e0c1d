#pragma once
// Facts about the machine the process runs on: memory, its cgroup limit, the processor and the
// kernel.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zr::platform {

// The machine's physical memory in bytes, read once per process.
std::uint64_t physicalMemory();

// The "model name" of /proc/cpuinfo's text; nothing when it has none.
std::optional<std::string> cpuModelName(const std::string& cpuinfo);

// This machine's processor model name, "PC" when it cannot be read.
std::string processorName();

// The tightest memory limit of this process's cgroup and its ancestors (v2 memory.max, v1
// memory.limit_in_bytes); nothing when unlimited or unknown. The paths are parameters so
// tests can point them at a made-up tree.
std::optional<std::uint64_t> cgroupMemoryLimit(const std::filesystem::path& procSelfCgroup = "/proc/self/cgroup",
                                               const std::filesystem::path& cgroupRoot = "/sys/fs/cgroup");

// The running kernel's release (uname -r).
std::string kernelRelease();

}  // namespace zr::platform
