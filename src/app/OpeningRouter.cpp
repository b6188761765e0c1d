#include "app/OpeningRouter.h"

#include <QUrl>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/EditRun.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app {
namespace {

// "zorvika-retouch:", the scheme of the URLs the edit verb sends.
std::string schemePrefix() {
    const std::string_view url = cli::editSessionURLPrefix;
    return std::string(url.substr(0, url.find(':') + 1));
}

// The file an argument names: an absolute path, or a local file: URL (its percent escapes
// decoded); none for anything else.
std::optional<std::filesystem::path> namedFile(const QString& argument) {
    if (argument.startsWith(QLatin1Char('/'))) return std::filesystem::path(argument.toStdString());
    if (!argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) return std::nullopt;
    const QUrl url(argument);
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    const QString file = url.toLocalFile();
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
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

void OpeningRouter::route(const QStringList& arguments) { routeOpenedURLs(arguments); }

void OpeningRouter::routeOpenedURLs(const QStringList& arguments) {
    const std::string prefix = schemePrefix();
    std::vector<std::filesystem::path> presets;
    std::vector<std::filesystem::path> photos;
    for (const QString& argument : arguments) {
        const std::string raw = argument.toStdString();
        if (raw.compare(0, prefix.size(), prefix) == 0) {
            routeSchemeURL(raw);
            continue;
        }
        const auto file = namedFile(argument);
        if (!file) continue;
        if (workspace::WorkspaceModel::isPresetFile(*file))
            presets.push_back(*file);
        else
            photos.push_back(*file);
    }
    if (!workspace_ || (presets.empty() && photos.empty())) return;
    if (!presets.empty()) workspace_->importPresets(presets);
    if (!photos.empty()) {
        workspace_->setMode(workspace::WorkspaceMode::editor);
        workspace_->addPhotos(std::move(photos), workspace::PhotoItem::Origin::editInPlace, true);
    }
    window_.show();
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
