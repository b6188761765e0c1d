#pragma once

#include "platform/imaging/RenderLog.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace zr::imaging::detail {

// The receiver installed with setPassLog, held for one render (null when none is).
std::shared_ptr<const std::function<void(const PassRecord&)>> currentPassLog();

// The materialised images heldImagesReport() lists, keyed by their memory.
void trackHeldImage(const void* key, const char* node, int width, int height, std::string_view format,
                    std::size_t bytes);
void untrackHeldImage(const void* key);

}  // namespace zr::imaging::detail
