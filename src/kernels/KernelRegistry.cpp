/*
 * Keeps the table of kernel functions and makes kernel objects from it. Each family's add function
 * goes through addColorKernel or addGeneralKernel, which fill a KernelEntry for
 * KernelRegistry::add to check and store. Later KernelSource::make looks the name up through the
 * virtual find, so it works the same for any other source. A bad registration throws
 * std::invalid_argument, a bad request KernelBuildError.
 */
#include "kernels/KernelRegistry.h"

#include "kernels/KernelFamilies.h"

#include <algorithm>

namespace zr::kernels {

namespace {

// Starting with previousUnderscore true treats the prefix's own underscore as the one before, so
// "zr__a" fails at its second underscore; "zr_a_" fails at the final test, and "zr_pack4" passes.
bool validName(std::string_view name) {
    if (name.size() <= 3 || name.substr(0, 3) != "zr_") return false;
    bool previousUnderscore = true;
    for (char c : name.substr(3)) {
        if (c == '_') {
            if (previousUnderscore) return false;
            previousUnderscore = true;
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            previousUnderscore = false;
        } else {
            return false;
        }
    }
    return !previousUnderscore;
}

}  // namespace

std::shared_ptr<const imaging::Kernel> KernelSource::make(std::string_view name, imaging::KernelKind kind,
                                                          imaging::ApplyGate gate) const {
    const KernelEntry* e = find(name);
    if (!e) throw KernelBuildError("no kernel function named " + std::string(name));
    // The kind is compared first because an entry holds only the body of its own kind; the other
    // is empty.
    if (e->kind != kind)
        throw KernelBuildError("kernel function " + std::string(name) + " is a " +
                               (e->kind == imaging::KernelKind::Color ? "colour" : "general") + " kernel");
    if (kind == imaging::KernelKind::Color)
        return imaging::ColorKernel::make(e->name, e->parameters, e->color, std::move(gate), e->reads);
    return imaging::GeneralKernel::make(e->name, e->parameters, e->general, std::move(gate), e->region);
}

// Every check runs before the tables change, so a refused entry leaves the registry as it was.
void KernelRegistry::add(KernelEntry entry) {
    if (!validName(entry.name)) throw std::invalid_argument("kernel name " + entry.name);
    if (entry.parameters.find_first_not_of("i1234") != std::string::npos)
        throw std::invalid_argument("parameter codes " + entry.parameters + " of " + entry.name);
    const bool hasBody = entry.kind == imaging::KernelKind::Color ? bool(entry.color) : bool(entry.general);
    if (!hasBody) throw std::invalid_argument("kernel " + entry.name + " has no body");
    if (entry.kind == imaging::KernelKind::Color && entry.region)
        throw std::invalid_argument("colour kernel " + entry.name + " has a region rule");
    const auto images = std::count(entry.parameters.begin(), entry.parameters.end(), 'i');
    // Fewer read sets than images are allowed, more are not: "ii1" has two images, so three sets
    // are refused.
    if (std::ssize(entry.reads) > images || (entry.kind == imaging::KernelKind::General && !entry.reads.empty()))
        throw std::invalid_argument("channels read by kernel " + entry.name + " do not fit its arguments");
    // Copied because the entry is moved away on the next line, while the error text and order_
    // still need the name.
    const std::string name = entry.name;
    if (!entries_.emplace(name, std::move(entry)).second)
        throw std::invalid_argument("kernel " + name + " registered twice");
    // Reached only after a successful insertion, so each name in order_ has its entry and
    // entries() never yields null.
    order_.push_back(name);
}

// The map sorts by name, so the order of registration comes from order_. The pointers lead into
// the map and stay valid when more kernels are added, as long as the registry lives.
std::vector<const KernelEntry*> KernelRegistry::entries() const {
    std::vector<const KernelEntry*> list;
    list.reserve(order_.size());
    for (const auto& name : order_) list.push_back(find(name));
    return list;
}

const KernelEntry* KernelRegistry::find(std::string_view name) const {
    // The map's std::less<> comparator lets a string_view be looked up without building a
    // std::string.
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

void addColorKernel(KernelRegistry& registry, const KernelDeclaration& declaration, imaging::ColorBody body) {
    // An empty list means that the body reads all channels of every image.
    addColorKernel(registry, declaration, {}, std::move(body));
}

void addColorKernel(KernelRegistry& registry, const KernelDeclaration& declaration,
                    std::vector<imaging::ChannelSet> reads, imaging::ColorBody body) {
    // Filled by position, so the values must follow the field order of KernelEntry; the two empty
    // braces are the general body and the region rule.
    registry.add({std::string(declaration.name),
                  imaging::KernelKind::Color,
                  std::string(declaration.parameters),
                  std::move(body),
                  {},
                  std::string(declaration.feature),
                  {},
                  std::move(reads)});
}

void addGeneralKernel(KernelRegistry& registry, const KernelDeclaration& declaration, imaging::RegionRule region,
                      imaging::GeneralBody body) {
    // The last field, reads, is left at its empty default, which add() demands of a general
    // kernel.
    registry.add({std::string(declaration.name),
                  imaging::KernelKind::General,
                  std::string(declaration.parameters),
                  {},
                  std::move(body),
                  std::string(declaration.feature),
                  std::move(region)});
}

// Built on the first call, once even when threads race for it. The order of the family calls is
// the order entries() reports, and a name used by two families throws from that first call.
const KernelRegistry& KernelRegistry::builtIn() {
    // Each kernel family adds its bodies here as they are written.
    static const KernelRegistry registry = [] {
        KernelRegistry r;
        addArithmeticKernels(r);
        addLabKernels(r);
        addFilterKernels(r);
        addAnalysisKernels(r);
        addFieldKernels(r);
        addStageKernels(r);
        addDitherKernels(r);
        addLookKernels(r);
        addHealKernels(r);
        addEvennessKernels(r);
        addSkinStageKernels(r);
        addToneKernels(r);
        addShapeKernels(r);
        addComposeKernels(r);
        addMeasureKernels(r);
        return r;
    }();
    return registry;
}

}  // namespace zr::kernels
