#pragma once

#include "platform/ErrorIdentity.h"
#include "platform/imaging/Kernel.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zr::kernels {

// One kernel function: its exact "zr_" name, kind, parameter codes and body (the body of its
// kind; the other stays empty); the switchable feature it belongs to (the feature's raw value,
// "tolerated", or empty for a kernel the program cannot do without); and, for a general kernel,
// the region rule its body reads by (empty when every caller names the region).
struct KernelEntry {
    std::string name;
    imaging::KernelKind kind = imaging::KernelKind::Color;
    std::string parameters;
    imaging::ColorBody color;
    imaging::GeneralBody general;
    std::string feature = {};
    imaging::RegionRule region = {};
    // Colour kernels: per image argument, the channels the body reads (all for those not listed).
    std::vector<imaging::ChannelSet> reads = {};
};

// A kernel could not be made: no function of that name, or not of the kind asked for. Stands
// for the error a kernel library reports.
class KernelBuildError : public std::runtime_error, public platform::ErrorIdentity {
public:
    using std::runtime_error::runtime_error;

    // The name the engine's diagnostics lines have always shown for it.
    static constexpr const char* domain = "zr::kernels::KernelBuildError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return 1; }
    std::string userMessage() const override { return what(); }
};

// Where kernels are made from, by name. The program uses KernelRegistry::builtIn(); tests
// pass sources of their own (test doubles for the kernels not under test).
class KernelSource {
public:
    virtual ~KernelSource() = default;
    // The function of that exact name, or null.
    virtual const KernelEntry* find(std::string_view name) const = 0;

    // A new kernel object of the function, made as `kind`. Throws KernelBuildError when the
    // function is missing or of the other kind. Every call makes a distinct object.
    std::shared_ptr<const imaging::Kernel> make(std::string_view name, imaging::KernelKind kind,
                                                imaging::ApplyGate gate = {}) const;
};

// A table of kernel functions registered by name.
class KernelRegistry : public KernelSource {
public:
    // Adds a function. Throws std::invalid_argument for a name that is not "zr_" followed by
    // lower-case words, parameter codes other than "i1234", a missing body, a region rule on a
    // colour kernel, or a name registered before.
    void add(KernelEntry entry);
    const KernelEntry* find(std::string_view name) const override;
    std::size_t size() const { return entries_.size(); }
    // Every entry, in the order added.
    std::vector<const KernelEntry*> entries() const;

    // The program's kernels: each registered once, beside its body, by its family.
    static const KernelRegistry& builtIn();

private:
    std::map<std::string, KernelEntry, std::less<>> entries_;
    std::vector<std::string> order_;
};

}  // namespace zr::kernels
