#include "app/OpeningRouter.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "app/ArgumentHandover.h"
#include "cli/EditRun.h"
#include "desktop/LocalizedText.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app {
namespace {

// "zorvika-retouch:", the scheme of the URLs the edit verb sends.
std::string schemePrefix() {
    const std::string_view url = cli::editSessionURLPrefix;
    return std::string(url.substr(0, url.find(':') + 1));
}

// The file an argument names: an absolute path, or a local file: URL (its percent escapes
// decoded to bytes, UTF-8 or not); none for anything else.
std::optional<std::filesystem::path> namedFile(const std::string& argument) {
    if (!argument.empty() && argument.front() == '/') return std::filesystem::path(argument);
    const QString text = QString::fromStdString(argument);
    if (!text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) return std::nullopt;
    const QUrl url(text);
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0) {
        // Another machine's file, as Qt names it ("//host/path").
        const QString file = url.toLocalFile();
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    }
    const QByteArray file = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

}  // namespace

void OpeningRouter::take(const std::vector<std::string>& arguments) {
    if (!ready_) {
        pending_.insert(pending_.end(), arguments.begin(), arguments.end());
        return;
    }
    route(arguments);
}

void OpeningRouter::markReady() {
    if (ready_) return;
    ready_ = true;
    const std::vector<std::string> queued = std::move(pending_);
    pending_.clear();
    route(queued);
}

void OpeningRouter::route(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = arguments;
    const std::optional<LeftOutArguments> leftOut = takeLeftOutArguments(words);
    routeOpenedURLs(words);
    if (leftOut && leftOut->count > 0 && workspace_) {
        QStringList names;
        for (const std::string& name : leftOut->names) names << QFile::decodeName(QByteArray::fromStdString(name));
        if (leftOut->count > static_cast<std::size_t>(names.size())) names << QStringLiteral("…");
        // Shown after the notice of what did open, which comes once the files are probed.
        workspace_->postNoticeShownInFull(
            desktop::localizedText("Список слишком длинный, не открыто: %lld (%@)",
                                   {static_cast<long long>(leftOut->count), names.join(QStringLiteral(", "))})
                .toStdString(),
            workspace::Notice::Tone::warning);
        window_.show();
    }
}

void OpeningRouter::routeOpenedURLs(const std::vector<std::string>& arguments) {
    const std::string prefix = schemePrefix();
    std::vector<std::filesystem::path> presets;
    std::vector<std::filesystem::path> photos;
    for (const std::string& argument : arguments) {
        if (argument.compare(0, prefix.size(), prefix) == 0) {
            routeSchemeURL(argument);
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
