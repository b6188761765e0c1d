#pragma once
// The JSON text reader behind parseJson: one pass over the bytes, building the ordered tree
// directly. It reads exactly what nlohmann's parser reads (a leading byte order mark, strict
// UTF-8, no comments) into the same tree, repeated keys included (first place, last value), and
// fails with nlohmann's exception types. Its cost grows with the text, never with the square
// of an object's key count as the ordered map's own insertion does.
#include <string_view>

#include <nlohmann/json.hpp>

namespace zr::platform {

// Throws nlohmann::json::parse_error (also for nesting deeper than maxDepth containers) and
// nlohmann::json::out_of_range for a number beyond a double.
nlohmann::ordered_json readJsonText(std::string_view text, int maxDepth);

}  // namespace zr::platform
