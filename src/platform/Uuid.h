#pragma once
#include <string>

namespace zr::platform {

// A new random UUID in its canonical text form: 36 characters, upper-case hexadecimal.
std::string makeUUIDText();

}  // namespace zr::platform
