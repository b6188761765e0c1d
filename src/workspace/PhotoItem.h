#pragma once
// One photograph of the workspace list, and the report of a photograph that failed to open.
// Plain values, copied freely; their owner keeps them on the main thread.
#include <QUuid>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/DavurodSettings.h"

namespace zr::workspace {

class PhotoItem {
public:
    // How the photograph entered the workspace; stored in the archive by its raw text.
    enum class Origin {
        added,        // a source photograph: results are saved elsewhere
        editInPlace,  // its result replaces the file itself
    };
    static std::string_view rawValue(Origin origin);
    // Exactly "added" or "editInPlace"; none for any other text.
    static std::optional<Origin> originFromRaw(std::string_view raw);

    // Its state in batch processing; never stored in files.
    class Status {
    public:
        enum class Kind { idle, queued, processing, done, failed, skipped };

        static Status idle() { return Status(Kind::idle); }
        static Status queued() { return Status(Kind::queued); }
        static Status processing() { return Status(Kind::processing); }
        static Status done(std::filesystem::path output) { return Status(Kind::done, std::move(output)); }
        static Status failed(std::string message) { return Status(Kind::failed, {}, std::move(message)); }
        static Status skipped() { return Status(Kind::skipped); }

        Kind kind() const { return kind_; }
        // The file written; empty unless done.
        const std::filesystem::path& output() const { return output_; }
        // The message shown; empty unless failed.
        const std::string& message() const { return message_; }

        friend bool operator==(const Status&, const Status&) = default;

    private:
        explicit Status(Kind kind, std::filesystem::path output = {}, std::string message = {})
            : kind_(kind), output_(std::move(output)), message_(std::move(message)) {}

        Kind kind_;
        std::filesystem::path output_;
        std::string message_;
    };

    QUuid id = QUuid::createUuid();
    std::filesystem::path url;
    Origin origin = Origin::added;
    std::optional<settings::DavurodSettings> settings;  // its own settings, once some are stored
    std::optional<std::string> presetID;                // the preset the settings came from
    Status status = Status::idle();
    bool isEdited = false;  // changed in the editor since its own file was last replaced
    bool isSaved = false;   // a result was written for it
    std::optional<int> faceCount;

    friend bool operator==(const PhotoItem&, const PhotoItem&) = default;

    bool hasUnsavedEdits() const { return isEdited && !isSaved; }

    // Whether `other` names this photograph's file: the same device and inode when both
    // exist (a symbolic link is a file of its own), else the same standardised path. Letter
    // case and Unicode composition are never folded: on Linux they name different files.
    bool isSameFile(const std::filesystem::path& other) const;

    // The settings as this photograph's own: none instead of all-off settings once a result
    // was written, so that a photograph reset after saving falls back to a preset or to
    // automatic settings.
    std::optional<settings::DavurodSettings> ownSettings(
        const std::optional<settings::DavurodSettings>& candidate) const;
};

struct OpenFailure {
    QUuid photo;         // the photograph that failed to open
    std::string title;   // the card's headline, naming the file
    std::string reason;  // why opening failed
    std::string advice;  // what the user can do
    bool fileExists = false;
    bool duringBatch = false;  // a batch held memory when it failed

    friend bool operator==(const OpenFailure&, const OpenFailure&) = default;

    // Whether this is the failure to show now: its photograph is selected, and no session is
    // open and no opening runs (either would have superseded it).
    bool appliesTo(const std::optional<QUuid>& selected, bool sessionOpen, bool opening) const;
};

}  // namespace zr::workspace
