#pragma once
// Port: the centre of the edit sessions that host applications start. Until the centre exists
// the application has none: it refuses nothing and holds nothing.
#include <string>

namespace zr::desktop {

class EditSessionCentre {
public:
    virtual ~EditSessionCentre() = default;
    // Takes up the session with this identifier (from a "zorvika-retouch" session URL).
    virtual void accept(const std::string& sessionID) = 0;
    // Ends every open session as cancelled.
    virtual void cancelAll() = 0;
    virtual bool hasOpenSessions() const = 0;
};

class NoEditSessions final : public EditSessionCentre {
public:
    void accept(const std::string&) override {}
    void cancelAll() override {}
    bool hasOpenSessions() const override { return false; }
};

}  // namespace zr::desktop
