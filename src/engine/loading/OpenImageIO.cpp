/*
 * Loads a shared library at run time, obtains its table through one exported entry point and
 * accepts it only if the interface versions match. Callers use openImageIO(), which tries the
 * module beside the executable on the first call and keeps the outcome, success or failure, for
 * later ones. Failures surface as DecoderUnavailable.
 */
#include "engine/loading/OpenImageIO.h"

#include <dlfcn.h>

#include <string>

#include "platform/Paths.h"

namespace zr::engine {

const openimageio::ModuleTable& loadOpenImageIOModule(const std::filesystem::path& file) {
    const std::string name = file.string();
    const std::string failure = "the OpenImageIO module " + name + " cannot be loaded: ";
    // Kept for the life of the process: the module's code runs in forked children and its
    // libraries register handlers at load that must not outlive them.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror() clears its message when read, so one call serves both the test and the text.
        const char* reason = ::dlerror();
        throw DecoderUnavailable(failure + (reason != nullptr ? reason : "unknown reason"));
    }
    using Entry = const openimageio::ModuleTable* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, openimageio::moduleEntryName));
    const openimageio::ModuleTable* table = entry != nullptr ? entry() : nullptr;
    if (table == nullptr) throw DecoderUnavailable(failure + "it has no " + openimageio::moduleEntryName);
    // Equality is required, so a newer module is refused just like an older one.
    if (table->interfaceVersion != openimageio::moduleInterfaceVersion) {
        throw DecoderUnavailable(failure + "it comes from another build (interface " +
                                 std::to_string(table->interfaceVersion) + ", expected " +
                                 std::to_string(openimageio::moduleInterfaceVersion) + ")");
    }
    return *table;
}

std::filesystem::path openImageIOModulePath() {
    // Beside the executable, in the build tree and installed alike.
    return platform::executableDirectory() / openimageio::moduleFileName;
}

const openimageio::ModuleTable& openImageIO() {
    struct Loaded {
        const openimageio::ModuleTable* table = nullptr;
        std::string failure;
    };
    // Initialised once, with concurrent callers waiting. An exception escaping here would leave
    // the static uninitialised and make the next call load again, so the failure is stored as
    // text.
    static const Loaded loaded = [] {
        Loaded result;
        try {
            result.table = &loadOpenImageIOModule(openImageIOModulePath());
        } catch (const DecoderUnavailable& unavailable) {
            result.failure = unavailable.what();
        }
        return result;
    }();
    // Throws a new exception on each call, with the first attempt's message.
    if (loaded.table == nullptr) throw DecoderUnavailable(loaded.failure);
    return *loaded.table;
}

}  // namespace zr::engine
