#pragma once
// The moments of the workspace's work that others may follow: a photograph opened, its
// corrections built, the selection changed, a result saved, the archive about to be written,
// previous work resumed. The workspace owns the one hub; everything happens on the main thread.
#include <QUuid>

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/export/ExportTarget.h"
#include "workspace/EventChannel.h"

namespace zr::session {
class DavurodSession;
}

namespace zr::workspace {

class WorkspaceEvents {
public:
    struct Opened {
        QUuid photo;
        std::shared_ptr<session::DavurodSession> session;  // the session now open for it
    };
    struct Saved {
        QUuid photo;
        std::filesystem::path output;  // the file written
        engine::ExportResult result;
    };

    EventChannel<Opened> photoOpened;
    // The photograph that was selected when the build started.
    EventChannel<QUuid> correctionsBuilt;
    // The new selection; none when it was cleared.
    EventChannel<std::optional<QUuid>> selectionChanged;
    EventChannel<Saved> photoSaved;
    // First thing when the archive is written, also when the write ends in removing the file.
    EventChannel<> archiving;
    // Photographs of the previous work were restored.
    EventChannel<> resumed;
};

}  // namespace zr::workspace
