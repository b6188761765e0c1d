/*
 * Keeps one process-wide warning callback behind a mutex; reporting a text while no callback is
 * set does nothing.
 */
#include "platform/color/ColorWarnings.h"

#include <mutex>

namespace zr::color {
namespace {

std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& handler() {
    static std::function<void(const std::string&)> current;
    return current;
}

}  // namespace

void setColorWarningHandler(std::function<void(const std::string&)> newHandler) {
    std::lock_guard guard(handlerLock());
    handler() = std::move(newHandler);
}

void reportColorWarning(const std::string& text) {
    // The callback runs from a copy after the lock is released, so it may itself report or replace
    // the handler without deadlock.
    std::function<void(const std::string&)> current;
    {
        std::lock_guard guard(handlerLock());
        current = handler();
    }
    if (current) current(text);
}

}  // namespace zr::color
