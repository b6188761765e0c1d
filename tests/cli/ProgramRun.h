#pragma once
// Runs the program as a user does: a new process with the test's environment, its standard
// output and error captured in files of the given folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/FileText.h"

extern char** environ;

namespace zr::cli::test {

struct Outcome {
    std::string out;
    std::string err;
    int code = -1;  // the exit status, or -1 when the program did not exit normally
};

// The program at `executable` (a copy of the one built, placed elsewhere).
inline Outcome runProgramAt(const std::string& executable, const std::vector<std::string>& arguments,
                            const std::filesystem::path& folder) {
    const std::filesystem::path outFile = folder / "stdout", errFile = folder / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {executable};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failure = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (failure != 0) return outcome;
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = zr::test::readFileText(outFile);
    outcome.err = zr::test::readFileText(errFile);
    return outcome;
}

inline Outcome runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    return runProgramAt(ZR_CLI_EXECUTABLE, arguments, folder);
}

}  // namespace zr::cli::test
