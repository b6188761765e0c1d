#include "engine/Kernels.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/DavurodEngine.h"
#include "engine/routes/DegradableFeature.h"
#include "platform/DescribeError.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "kernels/KernelSignature.h"

namespace zr::engine {
namespace {

using imaging::KernelKind;

template <KernelKind Kind>
KernelField<Kind> asField(std::shared_ptr<const imaging::Kernel> kernel) {
    if constexpr (Kind == KernelKind::Color) {
        auto color = std::dynamic_pointer_cast<const imaging::ColorKernel>(kernel);
        if (!color) throw EngineError::kernelMissing(kernel->name());
        return color;
    } else {
        return kernel;
    }
}

// The views point at string literals from the macro list, so they stay valid for the whole run.
// The two functions capture nothing and reach the field through the Kernels they are given.
struct Slot {
    std::string_view field;
    std::string_view function;
    KernelKind kind;
    void (*assign)(Kernels&, std::shared_ptr<const imaging::Kernel>);
    std::shared_ptr<const imaging::Kernel> (*read)(const Kernels&);
};

// Field order, except that zr_heal_seam is built directly after zr_field_close.
const std::vector<Slot>& slotsInBuildOrder() {
    static const std::vector<Slot> slots = [] {
        std::vector<Slot> list = {
#define ZR_KERNEL_SLOT(field, function, kind)                                                                         \
    {#field, function, KernelKind::kind,                                                                              \
     [](Kernels& k, std::shared_ptr<const imaging::Kernel> v) { k.field = asField<KernelKind::kind>(std::move(v)); }, \
     [](const Kernels& k) -> std::shared_ptr<const imaging::Kernel> { return k.field; }},
            ZR_ENGINE_KERNELS(ZR_KERNEL_SLOT)
#undef ZR_KERNEL_SLOT
        };
        auto byName = [&list](std::string_view name) {
            return std::find_if(list.begin(), list.end(), [name](const Slot& s) { return s.function == name; });
        };
        // Copied before the erase, and the neighbour is looked up again afterwards, because
        // erasing invalidates iterators behind the removed element. Both names must stay in the
        // field list.
        Slot seam = *byName("zr_heal_seam");
        list.erase(byName("zr_heal_seam"));
        list.insert(byName("zr_field_close") + 1, seam);
        return list;
    }();
    return slots;
}

}  // namespace

std::shared_ptr<const imaging::Kernel> loadKernelFromLibrary(std::string_view function,
                                                             const kernels::KernelSource& source, KernelKind kind,
                                                             const std::shared_ptr<EngineFaults>& faults) {
    if (!faults) return source.make(function, kind);
    // Throws the same type as a real build failure, so a planted fault takes the same path through
    // init.
    if (faults->buildFails(function)) {
        throw kernels::KernelBuildError("kernel " + std::string(function) + " does not build (planted fault)");
    }
    // The predicate holds its own share of the faults, so they live as long as it does.
    return source.make(function, kind,
                       [faults](const imaging::Kernel& kernel) { return !faults->applyFails(kernel.name()); });
}

void Kernels::checkFieldsAgainstRegistrations() {
    const auto& slots = slotsInBuildOrder();
    const auto& rows = kernels::KernelSignature::table();
    // The count catches a registered kernel that has no slot, which the loop over the slots below
    // cannot see; the loop catches wrong names, fields and kinds.
    const auto withField = std::count_if(rows.begin(), rows.end(), [](const auto& row) { return !row.field.empty(); });
    if (std::size_t(withField) != slots.size())
        throw std::logic_error(std::to_string(withField) + " registered kernels want an engine field, the engine has " +
                               std::to_string(slots.size()));
    for (const auto& slot : slots) {
        const auto row = kernels::KernelSignature::find(slot.function);
        if (!row || row->field != slot.field || row->general != (slot.kind == KernelKind::General))
            throw std::logic_error("engine field " + std::string(slot.field) + " does not match the registration of " +
                                   std::string(slot.function));
    }
}

Kernels Kernels::init(const kernels::KernelSource* source, std::shared_ptr<EngineFaults> faults) {
    // The static runs the check once per process. If it throws, the static stays uninitialised and
    // the next call checks again.
    static const bool fieldsChecked = (checkFieldsAgainstRegistrations(), true);
    (void)fieldsChecked;
    if (source == nullptr) throw EngineError::kernelLibraryMissing();
    Kernels result;
    try {
        result.standIn =
            asField<KernelKind::Color>(loadKernelFromLibrary("zr_channel", *source, KernelKind::Color, faults));
    } catch (...) {
        throw EngineError::kernelMissing("zr_channel");
    }
    for (const auto& slot : slotsInBuildOrder()) {
        std::shared_ptr<const imaging::Kernel> kernel;
        try {
            kernel = loadKernelFromLibrary(slot.function, *source, slot.kind, faults);
        } catch (...) {
            // A core kernel has no substitute and stops the whole build; any other is noted in
            // unavailable and replaced, and the loop goes on.
            if (isCoreKernel(slot.function)) throw EngineError::kernelMissing(std::string(slot.function));
            result.unavailable.insert(std::string(slot.function));
            logLine("kernel unavailable " + std::string(slot.function) + " " +
                    platform::describeError(std::current_exception()));
            kernel = result.standIn;
        }
        // Outside the try block, so a kernel of the wrong type for a colour field ends init even
        // when it is not a core one.
        slot.assign(result, std::move(kernel));
    }
    return result;
}

std::shared_ptr<const imaging::Kernel> Kernels::byName(std::string_view function) const {
    for (const auto& slot : slotsInBuildOrder()) {
        if (slot.function == function) return slot.read(*this);
    }
    return nullptr;
}

const std::vector<std::string_view>& Kernels::buildOrder() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const auto& slot : slotsInBuildOrder()) list.push_back(slot.function);
        return list;
    }();
    return names;
}

}  // namespace zr::engine
