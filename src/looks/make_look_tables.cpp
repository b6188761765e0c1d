// Writes the built-in looks' tables into the folder given as the only argument.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "looks/BuiltInLook.h"
#include "looks/LookTableGenerator.h"
#include "platform/Files.h"

// Creates the folder if needed and writes one table per built-in look. Returns 2 for a wrong
// argument count and 1 when an exception stops the run; tables written before that stay in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Looks folder>\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        for (const auto& look : zr::looks::BuiltInLook::all()) {
            // Key "warm" with version 2 gives warm.2.cube, so a new version does not overwrite the
            // old file.
            const auto file = folder / (look.key + "." + std::to_string(look.version) + ".cube");
            zr::platform::writeFileAtomically(file, zr::looks::builtInLookCube(look));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
