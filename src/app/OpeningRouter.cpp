#include "app/OpeningRouter.h"

#include <QUrl>

#include <string_view>

#include "cli/EditRun.h"

namespace zr::app {
namespace {

// "zorvika-retouch:", the scheme of the URLs the edit verb sends.
std::string schemePrefix() {
    const std::string_view url = cli::editSessionURLPrefix;
    return std::string(url.substr(0, url.find(':') + 1));
}

}  // namespace

void OpeningRouter::take(const QStringList& arguments) {
    if (!ready_) {
        pending_.append(arguments);
        return;
    }
    route(arguments);
}

void OpeningRouter::markReady() {
    if (ready_) return;
    ready_ = true;
    const QStringList queued = std::move(pending_);
    pending_.clear();
    route(queued);
}

void OpeningRouter::route(const QStringList& arguments) {
    for (const QString& argument : arguments) routeSchemeURL(argument.toStdString());
}

std::vector<std::string> OpeningRouter::routeParts(const std::string& url) {
    // On the raw text: QUrl lower-cases the scheme, and only our exact spelling is ours.
    const std::string prefix = schemePrefix();
    if (url.compare(0, prefix.size(), prefix) != 0) return {};
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid()) return {};
    std::vector<std::string> parts;
    if (const QString host = parsed.host(); !host.isEmpty()) parts.push_back(host.toStdString());
    // Split before decoding, so an encoded "/" stays inside its component (and is refused by
    // the session id rule instead of naming a folder).
    for (const QString& component : parsed.path(QUrl::FullyEncoded).split('/', Qt::SkipEmptyParts))
        parts.push_back(QUrl::fromPercentEncoding(component.toUtf8()).toStdString());
    return parts;
}

void OpeningRouter::routeSchemeURL(const std::string& url) {
    const std::vector<std::string> parts = routeParts(url);
    if (parts.empty()) return;
    if (parts.front() == "session") {
        if (parts.size() >= 2) sessions_.accept(parts[1]);
        return;
    }
    window_.show();
}

}  // namespace zr::app
