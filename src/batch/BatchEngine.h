#pragma once
// What the batch asks of the retouch core: running a job, probing whether a source can be
// written back over itself, the run's memory plan and the judgement of failures. The process
// passes the engine's; tests pass a fake whose jobs they script.
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/BatchJob.h"
#include "engine/export/ExportFormat.h"
#include "session/BatchWeight.h"

namespace zr::batch {

class BatchEngine {
public:
    virtual ~BatchEngine() = default;

    // Whether the engine exists; without it every photograph fails with unavailableReason().
    virtual bool isAvailable() const = 0;
    // Why the engine could not be made; never empty.
    virtual std::string unavailableReason() const = 0;

    // Called on a worker's lane.
    virtual engine::ExportResult runJob(const BatchJob& job) = 0;
    // The format the file can be written back in over itself; none when it cannot. Called on a
    // worker's lane.
    virtual std::optional<engine::ExportFormat> inPlaceFormat(const std::filesystem::path& file) = 0;

    virtual void clearCaches() = 0;
    // A failure after which the run goes on one job at a time.
    virtual bool isMemoryFailure(const std::exception_ptr& error) = 0;

    virtual session::BatchWeight heaviestWeight(const std::vector<std::filesystem::path>& files) = 0;
    virtual int parallelism(bool throttled, int parallelOption, session::BatchWeight heaviest) = 0;
};

// The engine's batch: its jobs, memory and failures. A null engine is unavailable, with the
// kept creation error as the reason (a fixed text when none was kept).
class DavurodBatchEngine final : public BatchEngine {
public:
    DavurodBatchEngine(std::shared_ptr<engine::DavurodEngine> engine, std::string creationError);

    bool isAvailable() const override { return engine_ != nullptr; }
    std::string unavailableReason() const override;
    engine::ExportResult runJob(const BatchJob& job) override { return job.run(engine_); }
    std::optional<engine::ExportFormat> inPlaceFormat(const std::filesystem::path& file) override;
    void clearCaches() override;
    bool isMemoryFailure(const std::exception_ptr& error) override;
    session::BatchWeight heaviestWeight(const std::vector<std::filesystem::path>& files) override;
    int parallelism(bool throttled, int parallelOption, session::BatchWeight heaviest) override;

private:
    std::shared_ptr<engine::DavurodEngine> engine_;
    std::string creationError_;
};

}  // namespace zr::batch
