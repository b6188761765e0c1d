#pragma once

#include "platform/imaging/Kernel.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zr::kernels {

// One kernel function: its exact "zr_" name, kind, parameter codes and body (the body of its
// kind; the other stays empty).
struct KernelEntry {
    std::string name;
    imaging::KernelKind kind = imaging::KernelKind::Color;
    std::string parameters;
    imaging::ColorBody color;
    imaging::GeneralBody general;
};

// A kernel could not be made: no function of that name, or not of the kind asked for. Stands
// for the error a kernel library reports.
class KernelBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // lower-case words, parameter codes other than "i1234", a missing body, or a name
    // registered before.
    void add(KernelEntry entry);
    const KernelEntry* find(std::string_view name) const override;
    std::size_t size() const { return entries_.size(); }

    // The program's kernels: every body written so far, compiled in.
    static const KernelRegistry& builtIn();

private:
    std::map<std::string, KernelEntry, std::less<>> entries_;
};

} // namespace zr::kernels
