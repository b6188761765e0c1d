#pragma once
// One requester's ask to have a photograph edited by hand: the session's request.json.
#include <optional>
#include <string>

#include "platform/Json.h"

namespace zr::host {

struct EditSessionRequest {
    std::string id;                             // the session identifier, also its folder's name
    std::string input;                          // absolute path of the photograph to edit
    std::string output;                         // where the edited photograph is expected
    std::optional<std::string> host;            // display name of the requesting application
    std::optional<std::string> returnBundleID;  // the application to bring forward at the end
    std::optional<std::string> preset;          // preset id, or "auto"
    double createdAt = 0;                       // seconds since 1970

    friend bool operator==(const EditSessionRequest&, const EditSessionRequest&) = default;

    // One object; absent optional fields are left out.
    platform::ordered_json toJson() const;
    // None when a required key is missing or any key has the wrong type; an optional key that is
    // null is absent; unknown keys are ignored.
    static std::optional<EditSessionRequest> fromJson(const platform::ordered_json& value);
};

}  // namespace zr::host
