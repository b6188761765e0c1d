/*
 * Writes a request and a waiter record to the session files, launches the application with a URL
 * that carries the session id, then polls until a result appears, the first start fails or the
 * deadline passes. The id is what ties the request, the waiter, the URL and the result together.
 * Clock, sleep, launcher and instance list come in through EditServices, so the loop itself
 * touches neither real time nor processes directly.
 */
#include "cli/EditRun.h"

#include <system_error>
#include <vector>

#include "host/files/EditSessionFiles.h"
#include "host/files/SessionDelivery.h"
#include "host/files/SessionFileError.h"
#include "platform/Uuid.h"
#include "session/StandardizedPath.h"

namespace zr::cli {
namespace {

constexpr const char* usageLine = "ERROR usage: edit --input <file> --output <file>";

// Looks at the first input alone. With the error_code overload a failing lookup counts as "not
// there" instead of throwing, so it ends as the usage line and 64.
bool inputExists(const CommandLineRequest& request) {
    if (request.inputs.empty()) return false;
    std::error_code error;
    return std::filesystem::exists(request.inputs.front(), error);
}

}  // namespace

int runEdit(const CommandLineRequest& request, EditServices& services, const PrintLine& print) {
    if (!inputExists(request) || !request.output) {
        print(usageLine);
        return 64;
    }

    double created = services.now();
    host::EditSessionRequest session;
    session.id = platform::makeUUIDText();
    // Absolute: the application reads them from another working folder.
    session.input = session::standardizedPath(request.inputs.front());
    session.output = session::standardizedPath(*request.output);
    session.host = request.host;
    session.returnBundleID = request.returnBundle;
    session.preset = request.presetName;
    session.createdAt = created;
    // On the same clock as the loop's checks: created at 1000 with the default timeout, the wait
    // ends at 44200.
    const double deadline = created + request.timeout;
    const std::string url = editSessionURLPrefix + session.id;

    ApplicationLauncher::Ticket first = 0;
    try {
        // Both files must be on disk before the launch, since the URL gives the application
        // nothing but the id to find them by.
        host::EditSessionFiles::writeRequest(session);
        host::EditSessionFiles::writeWaiter(session.id, {services.ownPID, deadline});
        first = services.launcher->launch(url);
    } catch (const host::SessionFileError& error) {
        print(std::string("ERROR ") + error.what());
        return 1;
    } catch (const LaunchError& error) {
        print(std::string("ERROR ") + error.what());
        return 1;
    }

    // Until the application shows up, a first start that fails is reported at once instead of
    // waiting out the deadline; later starts are only reaped.
    bool watchingFirst = true;
    std::vector<ApplicationLauncher::Ticket> started;  // reaped as they end
    host::SessionDelivery delivery;
    while (services.now() < deadline) {
        // Read first in each round, so a result already written wins over whatever the processes
        // are doing.
        if (auto result = host::EditSessionFiles::readResult(session.id)) {
            if (result->status == "saved") {
                print("DONE " + session.output);
                return 0;
            }
            if (result->status == "cancelled") {
                print("CANCELLED");
                return 3;
            }
            print("ERROR " + result->message.value_or(result->status));
            return 1;
        }
        std::set<std::int32_t> running = services.running->processIDs();
        // The launcher may start this same executable, so this process can be in the list;
        // counted, it would pass for the application and end the watch on the first start.
        running.erase(services.ownPID);
        if (watchingFirst) {
            if (!running.empty()) {
                watchingFirst = false;
                started.push_back(first);
            } else if (auto status = services.launcher->exitStatus(first)) {
                if (*status != 0) {
                    print("ERROR the application exited with status " + std::to_string(*status));
                    return 1;
                }
                // Exit status 0 is no failure: the watch ends and the wait goes on. The ticket
                // stays out of the list because its end has already been seen.
                watchingFirst = false;
            }
        }
        std::erase_if(started, [&](ApplicationLauncher::Ticket ticket) {
            return services.launcher->exitStatus(ticket).has_value();
        });
        // The delivery object lives outside the loop because its decision builds on earlier
        // rounds.
        if (delivery.shouldRedeliver(running, services.now())) {
            try {
                started.push_back(services.launcher->launch(url));
            } catch (const LaunchError&) {
                // The next poll goes on; the deadline still ends the wait.
            }
        }
        services.sleep(editPollInterval);
    }

    // Leaves the end of the wait on disk under the session's id, for whoever reads that session
    // later.
    host::EditSessionFiles::writeResult(session.id, "timeout", std::string("timeout"));
    print("ERROR timeout");
    return 5;
}

}  // namespace zr::cli
