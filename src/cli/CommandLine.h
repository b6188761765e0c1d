#pragma once
// The process entry: the windowed application or one command-line verb.
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandLineRequest.h"
#include "cli/EditRun.h"
#include "cli/PrintLine.h"

namespace zr::session {
class Runtime;
}

namespace zr::cli {

// Runs the windowed application on the arguments (program path first) and returns the
// process's exit code once it has ended.
using ApplicationEntry = std::function<int(const std::vector<std::string>&)>;

// What --help and -h print, one line each.
std::vector<std::string> usageLines();

// The verb's exit code; the first grammar problem ends every verb but version with 64; asked for
// help, the usage is printed and the code is 0 whatever else the arguments hold.
int runCommandLine(const CommandLineRequest& request, EditServices& edit, const PrintLine& print,
                   session::Runtime& runtime);

// Reads the arguments (program path first): --help or -h first prints the usage, without a
// display; with no verb, hands them to the application; otherwise installs the interface
// language for the verb's texts (`installLanguage`, when given) and runs the verb on the
// runtime with standard output line-buffered. Returns the exit
// code once standard output is flushed.
int runProcessEntry(const std::vector<std::string>& arguments, session::Runtime& runtime,
                    const ApplicationEntry& application, const std::function<void()>& installLanguage = {});

}  // namespace zr::cli
