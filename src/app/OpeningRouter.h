#pragma once
// What the application does with the arguments of its own start and of later starts: URLs of
// its "zorvika-retouch" scheme go to their routes ("session/<id>" opens an edit session). What
// arrives before the services are up waits, in order, until they are.
#include <QStringList>

#include <string>
#include <vector>

#include "desktop/EditSessionCentre.h"
#include "desktop/Window.h"

namespace zr::app {

class OpeningRouter {
public:
    OpeningRouter(desktop::EditSessionCentre& sessions, desktop::Window& window)
        : sessions_(sessions), window_(window) {}

    // Routes the arguments, or queues them until markReady.
    void take(const QStringList& arguments);
    // The services are up: routes what was queued; later arguments are routed at once.
    void markReady();
    bool isReady() const { return ready_; }

    // A URL whose scheme, compared on the raw text, is exactly ours; other texts are ignored.
    void routeSchemeURL(const std::string& url);
    // The URL's host followed by its path components, each percent-decoded, empty ones dropped;
    // none when the scheme is not exactly ours.
    static std::vector<std::string> routeParts(const std::string& url);

private:
    void route(const QStringList& arguments);

    desktop::EditSessionCentre& sessions_;
    desktop::Window& window_;
    bool ready_ = false;
    QStringList pending_;
};

}  // namespace zr::app
