#include "batch/BatchFailureText.h"

#include "engine/ImageIOError.h"
#include "workspace/ErrorTexts.h"
#include "workspace/WorkspaceModel.h"

namespace zr::batch {

std::string batchFailureText(const std::exception_ptr& error) {
    std::string text = workspace::localizedErrorMessage(error);
    try {
        std::rethrow_exception(error);
    } catch (const engine::ImageIOError& loading) {
        // Only where the message leaves out why; the others already name it (size, format).
        using Kind = engine::ImageIOError::Kind;
        if (loading.kind() != Kind::unreadable && loading.kind() != Kind::missing) return text;
        if (const auto reason = workspace::WorkspaceModel::loadingFailureTexts(loading)) text += ". " + reason->reason;
    } catch (...) {
    }
    return text;
}

}  // namespace zr::batch
