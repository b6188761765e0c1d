// Process entry: a command-line verb, or the windowed application.
#include <string>
#include <vector>

#include "app/ApplicationInstance.h"
#include "cli/CommandLine.h"
#include "platform/UserDefaults.h"
#include "session/Runtime.h"
#include "ui/design/InterfaceLanguage.h"

int main(int argc, char** argv) {
    // Ends before the statics do, in its own order: model loads finished, lanes closed, caches cleared.
    zr::session::Runtime runtime;
    return zr::cli::runProcessEntry(std::vector<std::string>(argv, argv + argc), runtime, zr::app::runApplication, [] {
        zr::ui::design::installCommandLineLanguage(zr::platform::UserDefaults::standard());
    });
}
