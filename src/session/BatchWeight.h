#pragma once
// The memory arithmetic that heavy background work (a batch, the bridge's renders) shares: a
// job's weight read from its file's header, the bytes one job is expected to need, how many
// jobs the machine runs at once, and which failures mean that memory ran out.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <vector>

namespace zr::engine {
class DavurodEngine;
}

namespace zr::session {

struct BatchWeight {
    double pixels = 24'000'000;  // width x height of the source
    int bitDepth = 16;           // 8 or 16: the bits per channel the render carries

    friend bool operator==(const BatchWeight&, const BatchWeight&) = default;

    // What an unreadable or unmeasurable file weighs, and what a run starts with: heavy on
    // purpose, so that a file we cannot size never talks the machine into more parallel jobs.
    static BatchWeight fallback() { return {}; }
    // What an empty run weighs.
    static BatchWeight lightest() { return {1'000'000, 8}; }

    // The weight of an image file from its header alone; never decodes, never throws.
    static BatchWeight of(const std::filesystem::path& file);

    // Bytes one job of this weight is expected to need.
    double jobCost() const;
};

// The heaviest of the files by job cost (the first of equals); lightest() for none. Each file
// is opened once for its header.
BatchWeight heaviestWeight(const std::vector<std::filesystem::path>& files);

// Bytes heavy work may plan with: 0.6 x the smaller of the working set (at least 1) and the
// physical memory.
double memoryBudget(std::uint64_t recommendedWorkingSet, std::uint64_t physicalMemory);

// What the number of parallel jobs depends on.
struct ParallelismFacts {
    bool hasUnifiedMemory = true;
    std::uint64_t recommendedWorkingSet = 0;  // bytes
    std::uint64_t physicalMemory = 0;         // bytes
    bool throttled = false;                   // the batch memory gate's flag
    int parallelOption = 0;                   // the user's choice; 0 or less is automatic
    BatchWeight heaviest;                     // the run's heaviest job
};

// How many jobs run at once; never less than 1. One when memory is not shared, the gate is
// throttled or the budget does not cover 1.3 jobs; automatic means two; an explicit choice is
// honoured up to what the budget holds, but never cut below two.
int planParallelism(const ParallelismFacts& facts);

// planParallelism with the engine's device and memory; 1 without an engine.
int planParallelism(const engine::DavurodEngine* engine, bool throttled, int parallelOption, BatchWeight heaviest);

// Whether a failure means memory ran out: the engine's allocation and render failures, a
// corrupt render, std::bad_alloc, the command buffer's timeout and memory codes, ENOMEM, or
// any of these among the underlying errors of another error, searched four levels deep.
// Callers pass depth 0.
bool isMemoryPressureFailure(const std::exception& error, int depth = 0);
bool isMemoryPressureFailure(const std::exception_ptr& error, int depth = 0);

}  // namespace zr::session
