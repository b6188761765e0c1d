// .cube files chosen in the look panel or dropped on it: stored by the look library's store off
// the main thread, one after another, then told: a notice for each file that failed and the
// looks added to whoever lists them.
#include <QPointer>

#include <cctype>
#include <chrono>
#include <mutex>
#include <string>

#include "desktop/Lane.h"
#include "desktop/LocalizedText.h"
#include "looks/LookLibrary.h"
#include "looks/LookStore.h"
#include "platform/DescribeError.h"
#include "platform/PlatformError.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

bool isCubeFile(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".cube";
}

// What importing one file came to: the look added, or why not.
struct ImportedLook {
    std::filesystem::path file;
    std::optional<looks::LookChoice> added;
    std::string failure;
};

// On the lane: touches only the library, which outlives the workspace.
std::vector<ImportedLook> importCubes(looks::LookLibrary& library, const std::vector<std::filesystem::path>& cubes,
                                      std::stop_token stop) {
    std::vector<ImportedLook> imported;
    for (const auto& file : cubes) {
        if (stop.stop_requested()) break;
        try {
            const looks::UserLook added = library.store()->importCube(file, looks::LUTSpace::sRGB, std::nullopt,
                                                                      std::chrono::system_clock::now());
            {
                // Cached user looks are resolved again.
                std::lock_guard<std::mutex> hold(library.lock());
                library.invalidateUserLooks();
            }
            imported.push_back({file, looks::LookChoice{added.id, added.name, looks::LookChoice::Kind::mine}, {}});
        } catch (...) {
            imported.push_back({file, std::nullopt, platform::userMessage()});
        }
    }
    return imported;
}

}  // namespace

std::optional<desktop::TaskHandle> WorkspaceModel::importLooks(const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> cubes;
    for (const auto& file : files)
        if (isCubeFile(file)) cubes.push_back(file);
    if (cubes.empty() || services_.looks == nullptr) return std::nullopt;
    desktop::TaskHandle task;
    desktop::runThenDeliver(
        *services_.probeLane, task.stopToken(), this,
        [library = services_.looks, cubes = std::move(cubes), stop = task.stopToken()] {
            return importCubes(*library, cubes, stop);
        },
        [self = QPointer<WorkspaceModel>(this), task](std::future<std::vector<ImportedLook>> outcome) mutable {
            // The looks are stored whether or not the workspace still exists.
            std::vector<ImportedLook> imported;
            try {
                imported = outcome.get();
            } catch (const platform::CancellationError&) {
            }
            if (self) {
                std::vector<looks::LookChoice> added;
                for (const ImportedLook& one : imported) {
                    if (one.added) {
                        added.push_back(*one.added);
                        continue;
                    }
                    self->postNotice(desktop::localizedText("Не удалось добавить «%@»: %@",
                                                            {QString::fromStdString(one.file.filename().string()),
                                                             QString::fromStdString(one.failure)})
                                         .toStdString(),
                                     Notice::Tone::warning);
                }
                emit self->looksImported(added);
            }
            task.finish();
        });
    return task;
}

}  // namespace zr::workspace
