#pragma once
#include <string_view>

namespace zr::host {

// Whether a session identifier may name a session folder: 1 to 64 user-perceived characters,
// each a letter or a number of any script, or "-". Ids come from files and URLs, so this is
// checked before an id ever becomes part of a path.
bool isValidSessionID(std::string_view id);

}  // namespace zr::host
