/*
 * Takes thread-bound state from the thread that hands work over to the one that runs it. capture
 * reads the registered kinds on the first thread, bind applies the values on the second, and
 * destroying the returned Binding undoes them.
 */
#include "platform/CarriedContext.h"

#include <mutex>

namespace zr::platform {
namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::shared_ptr<const CarriedContext::Kind>> kinds;
};

Registry& registry() {
    // Never released: lanes may capture while the process ends.
    static Registry* made = new Registry;
    return *made;
}

}  // namespace

void CarriedContext::registerKind(Capture capture, Bind bind) {
    auto kind = std::make_shared<const Kind>(Kind{std::move(capture), std::move(bind)});
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.kinds.push_back(std::move(kind));
}

CarriedContext CarriedContext::capture() {
    std::vector<std::shared_ptr<const Kind>> kinds;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        kinds = r.kinds;
    }
    // Read outside the lock: a capture may take locks of its own.
    CarriedContext context;
    context.values_.reserve(kinds.size());
    for (const auto& kind : kinds) context.values_.emplace_back(kind, kind->capture());
    return context;
}

CarriedContext::Binding CarriedContext::bind() const {
    Binding binding;
    binding.undo_.reserve(values_.size());
    // If a later bind throws, the destructor of binding undoes the ones already made.
    for (const auto& [kind, value] : values_) binding.undo_.push_back(kind->bind(value));
    return binding;
}

// Pops from the back because a vector's own destruction promises no such order. A moved-from
// Binding has an empty list and undoes nothing.
CarriedContext::Binding::~Binding() {
    while (!undo_.empty()) undo_.pop_back();
}

}  // namespace zr::platform
