#pragma once

#include "platform/imaging/RenderLog.h"

#include <functional>
#include <memory>

namespace zr::imaging::detail {

// The receiver installed with setPassLog, held for one render (null when none is).
std::shared_ptr<const std::function<void(const PassRecord&)>> currentPassLog();

}  // namespace zr::imaging::detail
