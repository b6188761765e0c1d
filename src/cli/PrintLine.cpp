#include "cli/PrintLine.h"

#include <cstdio>

namespace zr::cli {

PrintLine standardOutputLines() {
    return [](const std::string& line) {
        std::string text = line + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
    };
}

}  // namespace zr::cli
