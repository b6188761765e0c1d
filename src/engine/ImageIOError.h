#pragma once
// Failures of reading and writing image files, each naming the file, with the user texts.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/PlatformError.h"

namespace zr::engine {

class ImageIOError : public std::exception, public platform::ErrorIdentity {
public:
    enum class Kind {
        unreadable,
        missing,
        tooSmall,
        unsupported,
        writeFailed,
        tooLarge,
        formatMismatch,
        notReplaceable,
        corruptRender
    };

    static ImageIOError unreadable(std::string file) { return {Kind::unreadable, std::move(file)}; }
    static ImageIOError missing(std::string file) { return {Kind::missing, std::move(file)}; }
    static ImageIOError tooSmall(std::string file, long long width, long long height) {
        return {Kind::tooSmall, std::move(file), width, height};
    }
    static ImageIOError unsupported(std::string file) { return {Kind::unsupported, std::move(file)}; }
    static ImageIOError writeFailed(std::string file) { return {Kind::writeFailed, std::move(file)}; }
    // The same naming why (the text after a colon: "на диске нет места") and where: the
    // destination's folder.
    static ImageIOError writeFailed(std::string file, std::string cause, std::string folder) {
        ImageIOError error(Kind::writeFailed, std::move(file), 0, 0, false, std::move(cause), std::move(folder));
        return error;
    }
    // A failed write of `destination` for the system error number (0: the cause is unknown).
    static ImageIOError writeFailed(const std::filesystem::path& destination, int errorNumber);
    // A write refused because a symbolic link stands at the destination's name: writeFailed
    // naming the link, its folder and linkCause. Nothing is ever written through it.
    static ImageIOError linkAtDestination(const std::filesystem::path& destination);
    static constexpr const char* linkCause = "на этом месте символическая ссылка, через неё файл не записывается";
    static ImageIOError tooLarge(std::string file) { return {Kind::tooLarge, std::move(file)}; }
    // An export whose render does not fit into this machine's memory: tooLarge with its own texts.
    static ImageIOError tooLargeForMemory(std::string file) { return {Kind::tooLarge, std::move(file), 0, 0, true}; }
    static ImageIOError formatMismatch(std::string file) { return {Kind::formatMismatch, std::move(file)}; }
    static ImageIOError notReplaceable(std::string file) { return {Kind::notReplaceable, std::move(file)}; }
    static ImageIOError corruptRender(std::string file) { return {Kind::corruptRender, std::move(file)}; }

    // The smallest width and height a photograph may have.
    static constexpr long long minimumSide = 16;

    Kind kind() const { return kind_; }
    const std::string& file() const { return file_; }
    // Only tooSmall carries them; 0 otherwise.
    long long width() const { return width_; }
    long long height() const { return height_; }
    // tooLarge for the memory an export needs rather than for the 400-megapixel limit.
    bool forMemory() const { return forMemory_; }
    // Why a write failed and in which folder, when known; empty otherwise. Not part of the
    // error's identity (equality, domain and code).
    const std::string& cause() const { return cause_; }
    const std::string& folder() const { return folder_; }

    std::string errorDescription() const;
    // Present for the loading cases (unreadable, missing, tooSmall, unsupported, tooLarge).
    std::optional<std::string> failureReason() const;
    std::optional<std::string> recoverySuggestion() const;
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const ImageIOError& other) const {
        return kind_ == other.kind_ && file_ == other.file_ && width_ == other.width_ && height_ == other.height_ &&
               forMemory_ == other.forMemory_;
    }

    static constexpr const char* domain = "ZorvikaDavurod.ImageIOError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return static_cast<long long>(kind_); }
    std::string userMessage() const override { return errorDescription(); }
    std::string caseDescription() const override;

private:
    ImageIOError(Kind kind, std::string file, long long width = 0, long long height = 0, bool forMemory = false,
                 std::string cause = {}, std::string folder = {});

    Kind kind_;
    std::string file_;
    long long width_;
    long long height_;
    bool forMemory_;
    std::string cause_;
    std::string folder_;
    std::string message_;
};

}  // namespace zr::engine
