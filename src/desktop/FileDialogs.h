#pragma once
// Port: the desktop's file choosers. The answer comes later, on the main thread; an empty
// answer means the person cancelled.
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace zr::desktop {

struct OpenFilesRequest {
    QString title;
    // File extensions without the dot ("jpg", "zrpreset"); empty allows every file.
    std::vector<QString> extensions;
    bool allowsMany = true;
    bool allowsFolders = false;
    QString prompt;  // the accept button's text; empty: the dialog's own
};

struct SaveFileRequest {
    QString title;
    std::filesystem::path suggestedFolder;
    QString suggestedName;
    // File extensions offered, without the dot; empty allows every file.
    std::vector<QString> extensions;
    QString prompt;  // the accept button's text; empty: the dialog's own
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual void chooseFilesToOpen(const OpenFilesRequest& request,
                                   std::function<void(std::vector<std::filesystem::path>)> done) = 0;
    virtual void chooseSaveLocation(const SaveFileRequest& request,
                                    std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    virtual void chooseFolder(const QString& title, std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

}  // namespace zr::desktop
