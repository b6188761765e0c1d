// Process entry: a command-line verb, or the windowed application.
#include <cstdio>
#include <string_view>

#include "settings/AppVersion.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (argc >= 2 && std::string_view(argv[1]) == "version") {
        std::printf("Zorvika Davurod AI %s (%s)\n", zr::settings::appVersion().c_str(), zr::settings::appBuild().c_str());
        std::fflush(stdout);
        return 0;
    }
    std::fprintf(stderr, "Zorvika Davurod AI: the windowed application is not available in this build; try \"version\".\n");
    return 2;
}
