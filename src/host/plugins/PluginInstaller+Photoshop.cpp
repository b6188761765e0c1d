/*
 * Finds Photoshop folders, installs the panel and the scripts, and tells whether the panel is
 * outdated. The panel goes through the installer agent first; when that is unavailable or its
 * result does not match the payload, the files are copied and Photoshop's registry is edited
 * directly. Either way a checksum marker is written last, and panelNeedsRefresh compares it with
 * the payload on a later run. Scripts are copied straight into the folders this user may write,
 * and a shell command is prepared when some folder needs an administrator.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "host/plugins/PayloadChecksum.h"
#include "host/plugins/PluginInstallError.h"
#include "host/plugins/PluginInstaller.h"
#include "host/plugins/detail/FolderListing.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "settings/AppVersion.h"

// Passed to posix_spawn, so the agent runs with this process's environment.
extern char** environ;

namespace zr::host::plugins {
namespace {

namespace fs = std::filesystem;

// A registry larger than this is not Photoshop's list of plug-ins.
constexpr std::size_t registryByteLimit = 64u << 20;

// What a finished wait saw of the agent.
struct AgentWait {
    // False means the time limit passed with the agent still running.
    bool ended = false;
    // The raw waitpid status, to be read with the W... macros, or -1 when waitpid failed and the
    // outcome is unknown.
    int status = 0;
};

// Polls instead of blocking, because waitpid has no time limit of its own. A child that has ended
// is reaped by the same call, so its pid must not be used afterwards.
AgentWait waitForAgent(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return {true, status};
        // With an error such as ECHILD there is no child left to wait for, so this counts as ended
        // with an unknown status.
        if (done < 0 && errno != EINTR) return {true, -1};
        // Tested after waitpid, so even a limit of zero looks at the agent once.
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A path as one word of a POSIX shell: in single quotes, each inner quote written '\''.
std::string shellQuoted(std::string_view path) {
    // For example, it's becomes 'it'\''s': the quote closes, an escaped quote follows, and a new
    // quoted part opens.
    std::string quoted = "'";
    for (char c : path) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += "'";
    return quoted;
}

// A text inside a double-quoted AppleScript literal.
std::string appleScriptEscaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        // One pass over the original text, so a backslash added here is not escaped again: a"b
        // becomes a\"b, and a\b becomes a\\b.
        if (c == '\\') escaped += '\\';
        if (c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// An empty array passes too, since all_of is true when there are no items.
bool isArrayOfObjects(const platform::ordered_json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const platform::ordered_json& item) { return item.is_object(); });
}

// The registry as Photoshop left it: an object whose "plugins", when present, lists objects.
std::optional<platform::ordered_json> acceptedRegistry(std::string_view bytes) {
    platform::ordered_json registry;
    try {
        registry = platform::parseJson(bytes);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!registry.is_object()) return std::nullopt;
    // A missing "plugins" key is accepted; installPanelByCopy adds it when it writes the registry.
    if (auto plugins = registry.find("plugins"); plugins != registry.end() && !isArrayOfObjects(*plugins))
        return std::nullopt;
    return registry;
}

}  // namespace

// A folder counts only when it holds Presets/Scripts, which is where the scripts have to go.
std::vector<fs::path> PluginInstaller::photoshopFolders() const {
    std::vector<std::string> names;
    for (std::string& name : detail::namesIn(roots_.applications)) {
        std::error_code error;
        if (name.starts_with("Adobe Photoshop") && fs::exists(roots_.applications / name / "Presets/Scripts", error))
            names.push_back(std::move(name));
    }
    // Sorted so that the result, and the command built from it, do not depend on the order of the
    // folder listing.
    std::sort(names.begin(), names.end());
    std::vector<fs::path> folders;
    for (const std::string& name : names) folders.push_back(roots_.applications / name);
    return folders;
}

bool PluginInstaller::photoshopScriptsPresent(std::string_view script, const fs::path& photoshopFolder) {
    std::error_code error;
    return fs::exists(photoshopFolder / "Presets/Scripts" / std::string(script), error);
}

bool PluginInstaller::hasAllScripts(const fs::path& photoshopFolder) {
    for (std::string_view script : photoshopScriptNames)
        if (!photoshopScriptsPresent(script, photoshopFolder)) return false;
    return true;
}

// The version is whatever follows the prefix in the folder's name; no file inside is read. With
// several panel folders present the highest version wins.
std::optional<std::string> PluginInstaller::installedPanelVersion() const {
    std::optional<std::string> highest;
    for (const std::string& name : detail::namesIn(externalPluginsFolder())) {
        if (!name.starts_with(panelFolderPrefix)) continue;
        std::string version = name.substr(panelFolderPrefix.size());
        if (!highest || !settings::isVersionOlder(version, *highest)) highest = std::move(version);
    }
    return highest;
}

// Prefers the hash of the package file and falls back to the payload folder. The marker is written
// and compared through this one method, so both sides use the same kind of checksum as long as the
// payload stays the same.
std::optional<std::string> PluginInstaller::panelPayloadChecksum() const {
    if (auto package = fileSha256Hex(panelPackage())) return package;
    return payloadChecksum(panelPayloadFolder());
}

void PluginInstaller::writePanelChecksumMarker() const {
    const auto checksum = panelPayloadChecksum();
    // Without a checksum there is nothing to record, and a marker from before stays as it is.
    if (!checksum) return;
    std::error_code ignored;
    fs::create_directories(externalPluginsFolder(), ignored);
    try {
        platform::writeFileAtomically(panelChecksumMarker(), *checksum);
    } catch (const fs::filesystem_error&) {
        // The next launch finds the checksum missing and installs again.
    }
}

bool PluginInstaller::panelNeedsRefresh() const {
    const auto installed = installedPanelVersion();
    if (!installed) return false;
    const auto marker = detail::readSmallText(panelChecksumMarker());
    // Any difference counts, not only an older version, so going back to an earlier application
    // version also replaces the panel.
    if (*installed != appVersion_) return true;
    const auto recorded = marker ? std::optional<std::string>(trimmedText(*marker)) : std::nullopt;
    return recorded != panelPayloadChecksum();
}

// Gives the exit code only when the agent ended by itself in time. A failed start, death by a
// signal and a timeout all give nullopt. After the time limit it sends SIGTERM, waits again, and
// then sends SIGKILL.
std::optional<int> PluginInstaller::runInstallerAgent(const std::vector<std::string>& arguments) const {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    // The agent gets /dev/null for input, output and errors, so it can neither read this process's
    // input nor mix text into its output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = roots_.installerAgent.string();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so `words` must not change or go away before
    // the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    // The argument array has to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, and `pid` is meaningful only when that is zero.
    if (started != 0) return std::nullopt;

    if (AgentWait wait = waitForAgent(pid, agentLimits_.run); wait.ended) {
        // The sign test comes first because -1 is waitForAgent's own mark and not a status the
        // macros can read.
        if (wait.status >= 0 && WIFEXITED(wait.status)) return WEXITSTATUS(wait.status);
        return std::nullopt;
    }
    ::kill(pid, SIGTERM);
    if (waitForAgent(pid, agentLimits_.afterTerminate).ended) return std::nullopt;
    ::kill(pid, SIGKILL);
    if (!waitForAgent(pid, agentLimits_.afterKill).ended) {
        // Killed but not yet gone: reap it whenever it ends, or it stays a zombie for good.
        std::thread([pid] {
            int status = 0;
            // Blocks until the process is gone; a wait interrupted by a signal is simply repeated.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return std::nullopt;
}

// Checks the agent's work byte for byte, since its exit code alone does not show which files it
// put in place.
bool PluginInstaller::installedPanelMatchesPayload() const {
    const auto version = installedPanelVersion();
    if (!version) return false;
    const auto files = regularFilesBelow(panelPayloadFolder());
    // With no payload files to compare, nothing can be confirmed, so the caller goes on to copy.
    if (!files || files->empty()) return false;
    const fs::path installed = installedPanelFolder(*version);
    for (const std::string& relative : *files) {
        // The agent may rewrite the manifest; the rest must be the payload's bytes.
        if (relative == "manifest.json") continue;
        // A file above the 64 MiB limit does not read as ok and therefore counts as a mismatch.
        const platform::FileRead payload = platform::readFile(panelPayloadFolder() / relative, registryByteLimit);
        const platform::FileRead copy = platform::readFile(installed / relative, registryByteLimit);
        if (payload.status != platform::ReadStatus::ok || copy.status != platform::ReadStatus::ok) return false;
        if (payload.bytes != copy.bytes) return false;
    }
    return true;
}

// Reads and judges the registry before touching any plug-in folder, so an unusable registry stops
// the installation with the installed panel intact. The registry is written last, once the folder
// it names is complete.
void PluginInstaller::installPanelByCopy() const {
    const fs::path registryPath = registryFile();
    const fs::path registryFolder = registryPath.parent_path();
    fs::create_directories(registryFolder);

    // The starting point when Photoshop has no registry file yet.
    platform::ordered_json registry = {{"plugins", platform::ordered_json::array()}};
    platform::FileRead read = platform::readFile(registryPath, registryByteLimit);
    switch (read.status) {
        case platform::ReadStatus::missing:
            break;
        case platform::ReadStatus::ok:
            if (auto accepted = acceptedRegistry(read.bytes)) {
                registry = std::move(*accepted);
                break;
            } else {
                // The name comes from the content: the same damaged registry met on every launch
                // gives the same name, so it is copied once rather than each time.
                const std::string backupName = "PS.json.broken-" + sha256Hex(read.bytes).substr(0, 12);
                std::error_code error;
                if (!fs::exists(registryFolder / backupName, error) && !error) {
                    try {
                        platform::writeFileAtomically(registryFolder / backupName, read.bytes);
                    } catch (const fs::filesystem_error&) {
                        // The message still names the copy; the registry itself stays untouched.
                    }
                }
                throw PluginInstallError::registryUnreadable(backupName);
            }
        case platform::ReadStatus::unreadable:
        case platform::ReadStatus::tooLarge:
            // Starting a new registry over one that exists would lose every other plug-in.
            throw fs::filesystem_error(
                "cannot read Photoshop's list of plug-ins", registryPath,
                std::make_error_code(read.status == platform::ReadStatus::tooLarge ? std::errc::file_too_large
                                                                                   : std::errc::io_error));
    }

    const fs::path external = externalPluginsFolder();
    fs::create_directories(external);
    const std::string newName = std::string(panelFolderPrefix) + appVersion_;
    // Folders of other versions must go because installedPanelVersion reports the highest one:
    // with 1.3 left beside a new 1.2, the panel would look outdated again.
    for (const std::string& name : detail::namesIn(external)) {
        if (!name.starts_with(panelFolderPrefix) || name == newName) continue;
        std::error_code ignored;
        fs::remove_all(external / name, ignored);
    }
    const fs::path newFolder = external / newName;
    // Clears an earlier copy of the same version, so files no longer in the payload do not linger.
    // Unlike above, a failure here ends the installation.
    fs::remove_all(newFolder);
    detail::copyFolder(panelPayloadFolder(), newFolder);

    platform::ordered_json plugins = platform::ordered_json::array();
    // False when an accepted registry has no "plugins" key; the list then starts empty.
    if (auto found = registry.find("plugins"); found != registry.end() && isArrayOfObjects(*found)) {
        for (const platform::ordered_json& entry : *found) {
            const auto id = entry.find("pluginId");
            // Drops this panel's earlier entry so that it is not listed twice. The other entries
            // are kept in their order, including those without a text "pluginId".
            if (id != entry.end() && id->is_string() && id->get<std::string>() == panelPluginId) continue;
            plugins.push_back(entry);
        }
    }
    // The folder name in "path" must be the one the files were just copied to, so both use
    // newName.
    plugins.push_back({{"hostMinVersion", "23.3.0"},
                       {"name", "Zorvika Davurod AI"},
                       {"path", "$localPlugins/External/" + newName},
                       {"pluginId", std::string(panelPluginId)},
                       {"status", "enabled"},
                       {"type", "uxp"},
                       {"versionString", appVersion_}});
    // Replaces this one key; whatever else Photoshop keeps at the top level is written back.
    registry["plugins"] = std::move(plugins);
    // Converting from ordered_json to plain json puts the keys of every object in alphabetical
    // order.
    const nlohmann::json sorted(registry);
    platform::writeFileAtomically(
        registryPath, platform::writeJson(sorted, {.layout = platform::JsonLayout::compact, .escapeSlashes = true}));
}

// The agent needs both an executable program and the package; otherwise the copy is made at once.
void PluginInstaller::installPhotoshopPanel() const {
    std::error_code error;
    if (::access(roots_.installerAgent.c_str(), X_OK) == 0 && fs::exists(panelPackage(), error)) {
        const auto status = runInstallerAgent({"--install", panelPackage().string()});
        // Exit code 0 is not enough: the highest installed version must be this application's and
        // the files must equal the payload.
        if (status == 0 && installedPanelVersion() == appVersion_ && installedPanelMatchesPayload()) {
            writePanelChecksumMarker();
            return;
        }
    }
    installPanelByCopy();
    // Reached only when the copy did not throw, so a failed installation does not record the new
    // checksum.
    writePanelChecksumMarker();
}

void PluginInstaller::copyPhotoshopScripts(const fs::path& scriptsFolder) const {
    for (std::string_view script : photoshopScriptNames) {
        const fs::path destination = scriptsFolder / std::string(script);
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone is removed too.
        // The removal is needed because copy_file refuses a destination that exists.
        if (fs::exists(fs::symlink_status(destination, error))) fs::remove(destination);
        fs::copy_file(scriptsPayloadFolder() / std::string(script), destination);
    }
}

// Nullopt means no Photoshop folder was found, an empty text means no administrator is needed, and
// any other text is the command to run as one.
std::optional<std::string> PluginInstaller::scriptsCopyCommand() const {
    const auto folders = photoshopFolders();
    if (folders.empty()) return std::nullopt;
    bool administratorNeeded = false;
    for (const fs::path& folder : folders) {
        const fs::path scripts = folder / "Presets/Scripts";
        if (!platform::mayWrite(scripts)) {
            administratorNeeded = true;
            continue;
        }
        try {
            copyPhotoshopScripts(scripts);
        } catch (const fs::filesystem_error&) {
            // The command below copies again into every folder.
        }
    }
    if (!administratorNeeded) return std::string();
    std::string command;
    // Covers every folder, not just the protected ones. Two folders give two copies per script,
    // joined by " && " so that the first failure stops the rest.
    for (const fs::path& folder : folders) {
        for (std::string_view script : photoshopScriptNames) {
            if (!command.empty()) command += " && ";
            const std::string source = (scriptsPayloadFolder() / std::string(script)).string();
            const std::string destination = (folder / "Presets/Scripts").string() + "/" + std::string(script);
            command += "/bin/cp -f " + shellQuoted(source) + " " + shellQuoted(destination);
        }
    }
    return command;
}

// The command arrives already quoted for the shell. The escaping here is a second layer, which
// AppleScript takes off before the shell sees the text.
std::string PluginInstaller::administratorScriptSource(std::string_view command, std::string_view prompt) {
    return "do shell script \"" + appleScriptEscaped(command) + "\" with administrator privileges with prompt \"" +
           appleScriptEscaped(prompt) + "\"";
}

bool PluginInstaller::runAdministratorScript(std::string_view) { return false; }

}  // namespace zr::host::plugins
