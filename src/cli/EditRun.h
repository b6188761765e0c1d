#pragma once
// The edit verb: hand one photograph to the windowed application and wait until it is saved,
// cancelled or fails there, delivering the session again when the application went away.
#include <filesystem>

#include "cli/CommandLineRequest.h"
#include "cli/EditServices.h"
#include "cli/PrintLine.h"

namespace zr::cli {

inline constexpr const char* editSessionURLPrefix = "zorvika-retouch://session/";
inline constexpr double editPollInterval = 0.25;  // seconds

// Exit codes: 0 saved, 1 error, 3 cancelled, 5 timed out, 64 usage. Prints exactly one line.
int runEdit(const CommandLineRequest& request, EditServices& services, const PrintLine& print);

}  // namespace zr::cli
