#pragma once
// Decides when to invite the user to give feedback: after three saved photos or twenty minutes
// of active editing, and not again until a snooze has run out.
#include <functional>

#include "feedback/FeedbackRecords.h"
#include "platform/UserDefaults.h"

namespace zr::feedback {

inline constexpr const char* feedbackExportsKey = "feedback.exports";
inline constexpr const char* feedbackActiveSecondsKey = "feedback.activeSeconds";
inline constexpr const char* feedbackSnoozedKey = "feedback.snoozed";
inline constexpr const char* feedbackSnoozedUntilKey = "feedback.snoozedUntil";
// Written in place of 0 so that saved photos cannot reach the export rule before the next
// snooze that resets the count: -2^62.
inline constexpr long long unreachableExports = -4611686018427387904LL;

class FeedbackTrigger {
public:
    using Now = std::function<FeedbackTime()>;

    FeedbackTrigger(platform::UserDefaults& defaults, Now now);

    bool shouldInvite(bool busy) const;
    void snooze(bool resetExports, double days);

    // The tallies the centre feeds.
    void addExport();
    void addActiveSeconds(double seconds);

private:
    double number(const char* key) const;

    platform::UserDefaults& defaults_;
    Now now_;
};

}  // namespace zr::feedback
