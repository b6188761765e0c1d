#pragma once
// The process entry: the windowed application or one command-line verb.
#include <string>
#include <vector>

#include "cli/CommandLineRequest.h"
#include "cli/EditRun.h"
#include "cli/PrintLine.h"

namespace zr::session {
class Runtime;
}

namespace zr::cli {

inline constexpr const char* windowedUnavailableLine =
    "ERROR the windowed application is not part of this build; use the verbs process, edit or version";

// The verb's exit code; the first grammar problem ends every verb but version with 64.
int runCommandLine(const CommandLineRequest& request, EditServices& edit, const PrintLine& print,
                   session::Runtime& runtime);

// Reads the arguments (program path first), runs the verb on the runtime with standard output
// line-buffered, and returns the exit code once standard output is flushed.
int runProcessEntry(const std::vector<std::string>& arguments, session::Runtime& runtime);

}  // namespace zr::cli
