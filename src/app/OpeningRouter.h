#pragma once
// What the application does with the arguments of its own start and of later starts: preset
// files are imported, photographs and folders opened in the editor, URLs of its
// "zorvika-retouch" scheme go to their routes ("session/<id>" opens an edit session); what a
// later start could not hand over is named in a notice. What arrives before the services are up
// waits, in order, until they are.
#include <string>
#include <vector>

#include "desktop/EditSessionCentre.h"
#include "desktop/Window.h"

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::app {

class OpeningRouter {
public:
    OpeningRouter(desktop::EditSessionCentre& sessions, desktop::Window& window)
        : sessions_(sessions), window_(window) {}

    // Where files go; none: files are ignored. Set before markReady.
    void setWorkspace(workspace::WorkspaceModel* workspace) { workspace_ = workspace; }

    // Routes the arguments, or queues them until markReady.
    void take(const std::vector<std::string>& arguments);
    // The services are up: routes what was queued; later arguments are routed at once.
    void markReady();
    bool isReady() const { return ready_; }

    // One start's arguments, in order: paths and file: URLs ending in ".zrpreset" (any case) are
    // imported as presets; other paths and file: URLs, files or folders, are added to the
    // editor for editing in place; our scheme's URLs go to their routes where they stand;
    // anything else (options, other schemes) is ignored. The window then comes forward when
    // presets or photographs came. Paths are taken as their bytes, UTF-8 or not.
    void routeOpenedURLs(const std::vector<std::string>& arguments);
    // A URL whose scheme, compared on the raw text, is exactly ours; other texts are ignored.
    void routeSchemeURL(const std::string& url);
    // The URL's host followed by its path components, each percent-decoded, empty ones dropped;
    // none when the scheme is not exactly ours.
    static std::vector<std::string> routeParts(const std::string& url);

private:
    void route(const std::vector<std::string>& arguments);

    desktop::EditSessionCentre& sessions_;
    desktop::Window& window_;
    workspace::WorkspaceModel* workspace_ = nullptr;
    bool ready_ = false;
    std::vector<std::string> pending_;
};

}  // namespace zr::app
