/*
 * Decides what the process does with its arguments and turns the outcome into an exit code. The
 * entry function prepares standard output, then chooses between the usage text, the windowed
 * application and a parsed verb. A verb goes through the dispatcher, which settles help and usage
 * problems before any work starts. Output goes through one line printer, apart from what the
 * application writes itself.
 */
#include "cli/CommandLine.h"

#include <csignal>
#include <cstdio>

#include "cli/ProcessRun.h"
#include "settings/AppVersion.h"

namespace zr::cli {

namespace {

bool asksForHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

void printUsage(const PrintLine& print) {
    for (const std::string& line : usageLines()) print(line);
}

}  // namespace

std::vector<std::string> usageLines() {
    return {
        "usage: zorvika-davurod [photo or folder ...]",
        "       zorvika-davurod process [options] <photo or folder> ...",
        "       zorvika-davurod edit --input <file> --output <file> [--host <name>] [--return <application>]",
        "                            [--timeout <seconds>]",
        "       zorvika-davurod version",
        "",
        "Without a verb the window opens, with the photographs given.",
        "process retouches photographs and folders of them without a window:",
        "  -i, --input <path>      a photograph or folder (also given without the option)",
        "  -o, --output <path>     the folder, or for one photograph the file, to write to",
        "  --preset <name>         a preset by its name or identifier",
        "  --settings <JSON>       retouch settings as JSON",
        "  --format <format>       original, jpeg, tiff, png or heic",
        "  --bits <depth>          8, 16 or auto",
        "  --quality <number>      JPEG quality from 0.3 to 1",
        "  --suffix <text>         added to each written file's name",
        "  --overwrite             write the results over the photographs themselves",
        "edit hands one photograph to the running window and waits for it to be saved.",
        "  -h, --help              this text",
    };
}

int runCommandLine(const CommandLineRequest& request, EditServices& edit, const PrintLine& print,
                   session::Runtime& runtime) {
    using Verb = CommandLineRequest::Verb;
    // Tested before the problems, so "process --help --bits x" prints the usage and returns 0.
    if (request.help) {
        printUsage(print);
        return 0;
    }
    // Only the first problem is printed. The version verb uses none of the options, so a bad one
    // does not stop it. 64 is the conventional exit code for a usage error (EX_USAGE).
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
    // Reached only if the verb holds a value outside the enumeration; each named verb returns
    // above.
    return 64;
}

int runProcessEntry(const std::vector<std::string>& arguments, session::Runtime& runtime,
                    const ApplicationEntry& application, const std::function<void()>& installLanguage) {
    // Before any output: one line per message reaches a reading host at once.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    PrintLine print = standardOutputLines();
    // Empty when the first argument is no verb, which includes having no argument at all.
    auto request = CommandLineRequest::fromArguments(arguments);
    int code = 1;
    // Covers help given in place of a verb; after a verb, the parser records it in the request
    // instead. The size test comes first because arguments[1] may not exist.
    if (!request && arguments.size() >= 2 && asksForHelp(arguments[1])) {
        printUsage(print);
        code = 0;
    } else if (!request) {
        // The application gets the arguments unchanged, with the program path still first.
        code = application(arguments);
    } else {
        // A write past the file-size limit fails with EFBIG and is reported for its photograph,
        // instead of the signal ending the run without a word.
        std::signal(SIGXFSZ, SIG_IGN);
        // Comes before the services and the verb, so that texts made by them are already in the
        // interface language.
        if (installLanguage) installLanguage();
        EditServices edit = EditServices::system();
        code = runCommandLine(*request, edit, print, runtime);
    }
    // Line buffering can still hold an unfinished last line, which is pushed out before the code
    // is returned.
    std::fflush(stdout);
    return code;
}

}  // namespace zr::cli
