#include "session/BatchWeight.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageIOError.h"
#include "engine/export/ImageFileProperties.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "platform/DescribeError.h"

namespace zr::session {
namespace {

// Bytes per source pixel that one job holds at 8 bits and at more than 8; measured on the
// renders of 24-megapixel portraits, plus what a job holds whatever its size.
constexpr std::array<double, 2> bytesPerPixelByDeepness = {280.0, 330.0};
constexpr double bytesPerJob = 350'000'000.0;

// A budget that does not cover this many jobs of the heaviest photograph runs one at a time.
constexpr double parallelHeadroom = 1.3;

// Command-buffer failures that mean memory ran short: timeout, out of memory, memoryless.
constexpr const char* commandBufferDomain = "MTLCommandBufferErrorDomain";
constexpr std::array<long long, 3> commandBufferMemoryCodes = {2, 8, 10};
constexpr const char* posixDomain = "NSPOSIXErrorDomain";
constexpr int deepestUnderlyingLevel = 4;

}  // namespace

BatchWeight BatchWeight::of(const std::filesystem::path& file) {
    try {
        // One descriptor, checked to be a regular file when opened (a named pipe is refused, not
        // waited on), serves every read: a name swapped meanwhile is never opened again.
        engine::FileByteSource source(file);
        if (!source.isOpen()) return fallback();
        std::optional<std::string> type = engine::sniffImageType(source);
        if (!type) return fallback();
        std::optional<engine::ImageHeader> header = engine::probeImageHeader(source, *type);
        if (!header || header->width <= 0 || header->height <= 0) return fallback();
        double pixels = static_cast<double>(header->width) * static_cast<double>(header->height);
        const std::filesystem::path opened =
            "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(source.descriptor());
        auto properties = engine::readImageFileProperties(opened, *type);
        int bits = 8;
        if (auto depth = properties.find(engine::imageproperty::depth);
            depth != properties.end() && depth->is_number() && depth->get<double>() > 8) {
            bits = 16;
        }
        return {pixels, bits};
    } catch (const std::exception&) {
        // A file that cannot be weighed counts as heavy, never as a failed job.
        return fallback();
    }
}

double BatchWeight::jobCost() const { return pixels * bytesPerPixelByDeepness[bitDepth > 8 ? 1 : 0] + bytesPerJob; }

BatchWeight heaviestWeight(const std::vector<std::filesystem::path>& files) {
    BatchWeight best = BatchWeight::lightest();
    for (const auto& file : files) {
        BatchWeight weight = BatchWeight::of(file);
        if (weight.jobCost() > best.jobCost()) best = weight;
    }
    return best;
}

double memoryBudget(std::uint64_t recommendedWorkingSet, std::uint64_t physicalMemory) {
    std::uint64_t workingSet = recommendedWorkingSet > 1 ? recommendedWorkingSet : 1;
    std::uint64_t smaller = workingSet < physicalMemory ? workingSet : physicalMemory;
    return 0.6 * static_cast<double>(smaller);
}

int planParallelism(const ParallelismFacts& facts) {
    if (!facts.hasUnifiedMemory || facts.throttled) return 1;
    double budget = memoryBudget(facts.recommendedWorkingSet, facts.physicalMemory);
    double cost = facts.heaviest.jobCost();
    // Written so that an unordered comparison (a NaN) also gives one job.
    if (!(budget >= parallelHeadroom * cost)) return 1;
    double jobs = budget / cost;
    int fitting = jobs >= 1'000'000 ? 1'000'000 : static_cast<int>(jobs);
    if (facts.parallelOption <= 0) return 2;
    return std::min(facts.parallelOption, std::max(fitting, 2));
}

int planParallelism(const engine::DavurodEngine* engine, bool throttled, int parallelOption, BatchWeight heaviest) {
    if (engine == nullptr) return 1;
    ParallelismFacts facts;
    facts.hasUnifiedMemory = engine->device().hasUnifiedMemory;
    facts.recommendedWorkingSet = engine->device().recommendedMaxWorkingSetSize;
    facts.physicalMemory = engine->physicalMemory();
    facts.throttled = throttled;
    facts.parallelOption = parallelOption;
    facts.heaviest = heaviest;
    return planParallelism(facts);
}

bool isMemoryPressureFailure(const std::exception& error, int depth) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return true;
    // The program's own kinds are judged by their case alone, also when they arrive in the
    // platform's shape; what they wrap is not searched.
    platform::ErrorFacts facts = platform::bridgeError(error);
    if (facts.domain == engine::EngineError::domain) {
        return facts.code == static_cast<long long>(engine::EngineError::Kind::textureAllocation) ||
               facts.code == static_cast<long long>(engine::EngineError::Kind::renderFailed);
    }
    if (facts.domain == engine::ImageIOError::domain) {
        return facts.code == static_cast<long long>(engine::ImageIOError::Kind::corruptRender);
    }
    if (facts.domain == commandBufferDomain) {
        for (long long code : commandBufferMemoryCodes) {
            if (facts.code == code) return true;
        }
        return false;
    }
    if (facts.domain == posixDomain && facts.code == ENOMEM) return true;
    if (depth >= deepestUnderlyingLevel) return false;
    for (const auto& underlying : facts.multipleUnderlying) {
        if (underlying && isMemoryPressureFailure(underlying, depth + 1)) return true;
    }
    return facts.underlying && isMemoryPressureFailure(facts.underlying, depth + 1);
}

bool isMemoryPressureFailure(const std::exception_ptr& error, int depth) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return isMemoryPressureFailure(caught, depth);
    } catch (...) {
        // Not one of ours nor the platform's: nothing says it was memory.
    }
    return false;
}

}  // namespace zr::session
