#pragma once
// What one drop on the window delivered: the files, in the order they came, and what did not
// arrive. Values only.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zr::workspace {

struct DropDelivery {
    std::vector<std::filesystem::path> urls;
    int missing = 0;        // items that did not arrive (could not be read or stored)
    bool timedOut = false;  // the drop ran out of time before every item arrived

    friend bool operator==(const DropDelivery&, const DropDelivery&) = default;

    // What the person is told about the missing items; none when nothing is missing.
    std::optional<std::string> problemText() const;
};

}  // namespace zr::workspace
