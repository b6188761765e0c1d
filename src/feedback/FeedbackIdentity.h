#pragma once
// Where the feedback records' machine facts come from on this system.
#include <filesystem>
#include <optional>
#include <string>

#include "feedback/FeedbackRecords.h"
#include "feedback/ReportTexts.h"
#include "platform/UserDefaults.h"

namespace zr::feedback {

inline constexpr const char* feedbackInstallIDKey = "feedback.installID";
inline constexpr const char* feedbackDeviceIDKey = "feedback.deviceID";

// A UUID kept in the defaults, made on first use.
std::string installIdentifier(platform::UserDefaults& defaults);
// A salted SHA-256 of the machine id, never the id itself; a UUID kept in the defaults when the
// machine id cannot be read.
std::string deviceIdentifier(platform::UserDefaults& defaults,
                             const std::filesystem::path& machineID = "/etc/machine-id");

// This machine and program as the payload describes them.
FeedbackDevice currentFeedbackDevice(platform::UserDefaults& defaults);
// The shared engine's part of the report texts; nothing when there is no shared engine.
std::optional<ReportEngine> sharedEngineFacts();

}  // namespace zr::feedback
