// Process entry: a command-line verb, or the windowed application.
#include <string>
#include <vector>

#include "cli/CommandLine.h"

int main(int argc, char** argv) { return zr::cli::runProcessEntry(std::vector<std::string>(argv, argv + argc)); }
