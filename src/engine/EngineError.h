#pragma once
// The engine's failures, each with the text a user sees.
#include <exception>
#include <string>

#include "platform/PlatformError.h"

namespace zr::engine {

class EngineError : public std::exception, public platform::ErrorIdentity {
public:
    enum class Kind {
        kernelMissing,
        kernelFailed,
        metalUnavailable,
        kernelLibraryMissing,
        textureAllocation,
        renderFailed
    };

    // A kernel the engine cannot do without failed to build.
    static EngineError kernelMissing(std::string kernel) { return {Kind::kernelMissing, std::move(kernel)}; }
    // Applying a kernel produced no image.
    static EngineError kernelFailed(std::string kernel) { return {Kind::kernelFailed, std::move(kernel)}; }
    // No compute device to render on.
    static EngineError metalUnavailable() { return {Kind::metalUnavailable, {}}; }
    // The kernel library is missing or unreadable.
    static EngineError kernelLibraryMissing() { return {Kind::kernelLibraryMissing, {}}; }
    // A texture, or the memory for a render, cannot be allocated.
    static EngineError textureAllocation() { return {Kind::textureAllocation, {}}; }
    // A render target or rendered image cannot be made, or its size or input was unusable.
    static EngineError renderFailed() { return {Kind::renderFailed, {}}; }

    Kind kind() const { return kind_; }
    // The kernel's function name for kernelMissing and kernelFailed; empty otherwise.
    const std::string& kernel() const { return kernel_; }

    // The user text; always present.
    std::string errorDescription() const;
    const char* what() const noexcept override;

    bool operator==(const EngineError& other) const { return kind_ == other.kind_ && kernel_ == other.kernel_; }

    static constexpr const char* domain = "ZorvikaDavurod.EngineError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return static_cast<long long>(kind_); }
    std::string userMessage() const override { return errorDescription(); }
    std::string caseDescription() const override;

private:
    EngineError(Kind kind, std::string kernel);

    Kind kind_;
    std::string kernel_;
    std::string description_;
};

// Failures of the imaging layer in the engine's terms: memory exhaustion becomes
// textureAllocation, a render the layer refused (empty, infinite or oversized region) becomes
// renderFailed, a stopped render becomes platform::CancellationError; anything else is
// returned as it is.
std::exception_ptr toEngineError(std::exception_ptr error);

}  // namespace zr::engine
