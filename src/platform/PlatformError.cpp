/*
 * Settles the user text once, at construction, so that what() can hand out a stored string.
 */
#include "platform/PlatformError.h"

namespace zr::platform {

PlatformError::PlatformError(std::string domain, long long code, std::map<std::string, std::string> userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {
    if (auto found = userInfo_.find(localizedDescriptionKey); found != userInfo_.end()) {
        description_ = found->second;
    } else {
        // Reads domain_, because the domain parameter has already been moved from.
        description_ = "The operation couldn’t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
    }
}

}  // namespace zr::platform
