/*
 * Builds the message at construction, so what() only returns stored text.
 */
#include "platform/imaging/Errors.h"

namespace zr::imaging {

AllocationError::AllocationError(std::size_t bytes)
    : bytes_(bytes), message_("cannot allocate " + std::to_string(bytes) + " bytes of pixel memory") {}

}  // namespace zr::imaging
