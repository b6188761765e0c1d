#pragma once
// The core's error messages in the interface language. The core writes them in Russian with
// file names, sizes and system causes built in; here the image input and output errors are
// built again from their parts through the catalogue, and any other message is looked up
// whole (one the catalogue does not know stays as the core wrote it).
#include <exception>
#include <string>

namespace zr::engine {
class ImageIOError;
}

namespace zr::workspace {

std::string localizedErrorMessage(const std::exception_ptr& error);
std::string localizedErrorMessage(const std::exception& error);
std::string localizedImageIOMessage(const engine::ImageIOError& error);
// A system error's cause as the core words it ("на диске нет места").
std::string localizedSystemCause(const std::string& cause);

}  // namespace zr::workspace
