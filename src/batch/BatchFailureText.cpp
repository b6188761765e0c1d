#include "batch/BatchFailureText.h"

#include "engine/ImageIOError.h"
#include "platform/DescribeError.h"

namespace zr::batch {

std::string batchFailureText(const std::exception_ptr& error) {
    std::string text = platform::userMessage(error);
    try {
        std::rethrow_exception(error);
    } catch (const engine::ImageIOError& loading) {
        // Only where the message leaves out why; the others already name it (size, format).
        using Kind = engine::ImageIOError::Kind;
        if (loading.kind() != Kind::unreadable && loading.kind() != Kind::missing) return text;
        if (const auto reason = loading.failureReason()) text += ". " + *reason;
    } catch (...) {
    }
    return text;
}

}  // namespace zr::batch
