#include "cli/CommandLine.h"

#include <csignal>
#include <cstdio>

#include "cli/ProcessRun.h"
#include "settings/AppVersion.h"

namespace zr::cli {

int runCommandLine(const CommandLineRequest& request, EditServices& edit, const PrintLine& print,
                   session::Runtime& runtime) {
    using Verb = CommandLineRequest::Verb;
    if (!request.problems.empty() && request.verb != Verb::version) {
        print("ERROR usage: " + request.problems.front());
        return 64;
    }
    switch (request.verb) {
        case Verb::version:
            print("Zorvika Davurod AI " + settings::appVersion() + " (" + settings::appBuild() + ")");
            return 0;
        case Verb::process:
            return runImages(request, print, runtime);
        case Verb::edit:
            return runEdit(request, edit, print);
    }
    return 64;
}

int runProcessEntry(const std::vector<std::string>& arguments, session::Runtime& runtime,
                    const ApplicationEntry& application, const std::function<void()>& installLanguage) {
    // Before any output: one line per message reaches a reading host at once.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    PrintLine print = standardOutputLines();
    auto request = CommandLineRequest::fromArguments(arguments);
    int code = 1;
    if (!request) {
        code = application(arguments);
    } else {
        // A write past the file-size limit fails with EFBIG and is reported for its photograph,
        // instead of the signal ending the run without a word.
        std::signal(SIGXFSZ, SIG_IGN);
        if (installLanguage) installLanguage();
        EditServices edit = EditServices::system();
        code = runCommandLine(*request, edit, print, runtime);
    }
    std::fflush(stdout);
    return code;
}

}  // namespace zr::cli
