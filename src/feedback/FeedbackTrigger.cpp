/*
 * Keeps the invitation tallies in the user defaults and decides from them, reading them anew on
 * each call. The add methods raise the tallies, shouldInvite weighs them, and snooze restarts them
 * with a deadline. Nothing here clears the snoozed flag, so after the deadline the answer, unless
 * busy, stays yes until the next snooze.
 */
#include "feedback/FeedbackTrigger.h"

#include <chrono>

namespace zr::feedback {
namespace {

double triggerSeconds(FeedbackTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

}  // namespace

FeedbackTrigger::FeedbackTrigger(platform::UserDefaults& defaults, Now now)
    : defaults_(defaults), now_(std::move(now)) {}

// A missing or non-numeric value reads as 0; for the snooze deadline that means 1970, already
// past.
double FeedbackTrigger::number(const char* key) const {
    const auto value = defaults_.value(key);
    if (!value || !value->is_number()) return 0;
    return value->get<double>();
}

bool FeedbackTrigger::shouldInvite(bool busy) const {
    if (busy) return false;
    const auto exports = number(feedbackExportsKey);
    if (defaults_.boolean(feedbackSnoozedKey).value_or(false)) {
        if (triggerSeconds(now_()) >= number(feedbackSnoozedUntilKey)) return true;
        // Active time does not count during a snooze.
        return exports >= 3;
    }
    return exports >= 3 || number(feedbackActiveSecondsKey) >= 1200;
}

void FeedbackTrigger::snooze(bool resetExports, double days) {
    defaults_.setBool(feedbackSnoozedKey, true);
    defaults_.set(feedbackSnoozedUntilKey, platform::ordered_json(triggerSeconds(now_()) + days * 86400));
    // With a reset, three new exports can still invite before the deadline.
    defaults_.set(feedbackExportsKey, platform::ordered_json(resetExports ? 0LL : unreachableExports));
    defaults_.set(feedbackActiveSecondsKey, platform::ordered_json(0));
}

void FeedbackTrigger::addExport() {
    const auto value = defaults_.value(feedbackExportsKey);
    // Read as an integer, not through number(): near 2^62 doubles lie hundreds apart, so adding 1
    // to unreachableExports would be lost.
    const long long exports = value && value->is_number() ? value->get<long long>() : 0;
    defaults_.set(feedbackExportsKey, platform::ordered_json(exports + 1));
}

void FeedbackTrigger::addActiveSeconds(double seconds) {
    defaults_.set(feedbackActiveSecondsKey, platform::ordered_json(number(feedbackActiveSecondsKey) + seconds));
}

}  // namespace zr::feedback
