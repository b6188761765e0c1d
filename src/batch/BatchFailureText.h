#pragma once
// What a batch cell says of a photograph that failed: the error's message and, when the loader
// could not use the file, its reason, as the editor's failure card gives them.
#include <exception>
#include <string>

namespace zr::batch {

std::string batchFailureText(const std::exception_ptr& error);

}  // namespace zr::batch
