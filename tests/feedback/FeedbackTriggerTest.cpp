/*
 * Plays short scripts of user actions against the feedback trigger and asks at set points whether
 * it would invite. The trigger takes its clock from a lambda over a fixture field and keeps its
 * counts in a defaults file, so days pass by changing that field. The last test reads the stored
 * values directly to pin what a snooze writes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "feedback/FeedbackTrigger.h"

namespace zr::feedback {
namespace {

using namespace std::chrono_literals;

// One step of a scenario: 'e' a saved photo, 't' n active ticks, 'l' "later" (2 days, exports
// reset), 'c' close (14 days), 's' sent (7 days), 'd' n days pass, '?' expect the answer.
struct Step {
    // The count is read only by the photo, tick and day steps. The busy flag matters only to a
    // question.
    char action;
    int count = 1;
    bool expected = false;
    bool busy = false;
};

// The order of members matters: the defaults open the file, and the trigger uses the defaults and
// the clock.
struct TriggerFixture {
    std::filesystem::path file;
    platform::UserDefaults defaults;
    FeedbackTime now = FeedbackTime{} + 1'800'000'000s;
    FeedbackTrigger trigger{defaults, [this] { return now; }};

    explicit TriggerFixture(const std::string& name)
        : file(std::filesystem::path(testing::TempDir()) / ("trigger-" + name + ".json")), defaults(file) {
        std::filesystem::remove(file);
    }
    ~TriggerFixture() { std::filesystem::remove(file); }
};

TEST(FeedbackTriggerTest, InvitesAfterRealWorkAndStaysAwayWhileSnoozed) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Three photos are enough, and so are 80 ticks of 15 seconds, which is 1200 seconds; 79 ticks
    // give 1185 and are not.
    const std::vector<Case> cases = {
        {"fresh: the second saved photo does not, the third does", {{'e', 2}, {'?', 1, false}, {'e'}, {'?', 1, true}}},
        {"fresh: 79 ticks do not, 80 do", {{'t', 79}, {'?', 1, false}, {'t'}, {'?', 1, true}}},
        {"busy never invites", {{'e', 3}, {'t', 80}, {'?', 1, false, true}, {'?', 1, true}}},
        {"later: the third photo within two days invites, ticks alone do not",
         {{'e', 3}, {'l'}, {'t', 200}, {'?', 1, false}, {'e', 3}, {'?', 1, true}}},
        {"later: after two days ticks are not needed", {{'l'}, {'d', 1}, {'?', 1, false}, {'d', 1}, {'?', 1, true}}},
        {"close: photos cannot bring it back, only 14 days",
         {{'c'}, {'e', 50}, {'t', 200}, {'d', 13}, {'?', 1, false}, {'d', 1}, {'?', 1, true}}},
        {"sent: 7 days", {{'s'}, {'e', 10}, {'d', 6}, {'?', 1, false}, {'d', 1}, {'?', 1, true}}},
        {"a snooze date in the future set by a clock turned back still holds",
         {{'c'}, {'d', -30}, {'e', 5}, {'?', 1, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index goes into the file name, so scenarios do not share stored counts.
        TriggerFixture f(std::to_string(&c - cases.data()));
        for (const auto& step : c.steps) {
            switch (step.action) {
                case 'e':
                    for (int i = 0; i < step.count; ++i) f.trigger.addExport();
                    break;
                case 't':
                    for (int i = 0; i < step.count; ++i) f.trigger.addActiveSeconds(15);
                    break;
                case 'l':
                    // True sets the photo count back to zero, so three new photos can invite again
                    // before the two days are over.
                    f.trigger.snooze(true, 2);
                    break;
                case 'c':
                    // False pushes the photo count so far below zero that even 50 photos cannot
                    // reach three, and only time ends this snooze.
                    f.trigger.snooze(false, 14);
                    break;
                case 's':
                    f.trigger.snooze(false, 7);
                    break;
                case 'd':
                    // A negative count turns the clock back.
                    f.now += std::chrono::hours(24) * step.count;
                    break;
                case '?':
                    EXPECT_EQ(f.trigger.shouldInvite(step.busy), step.expected);
                    break;
            }
        }
    }
}

TEST(FeedbackTriggerTest, SnoozeWritesTheFourKeys) {
    TriggerFixture f("keys");
    f.trigger.addActiveSeconds(45);
    f.trigger.snooze(false, 14);
    EXPECT_EQ(f.defaults.boolean(feedbackSnoozedKey), true);
    // The end is stored in seconds: 1,800,000,000 plus 14 days of 86,400 gives 1,801,209,600.
    EXPECT_DOUBLE_EQ(f.defaults.value(feedbackSnoozedUntilKey)->get<double>(), 1'800'000'000.0 + 14 * 86400);
    // This is minus two to the power 62, half the lowest 64-bit value.
    EXPECT_EQ(f.defaults.value(feedbackExportsKey)->get<long long>(), -4611686018427387904LL);
    EXPECT_EQ(f.defaults.value(feedbackActiveSecondsKey)->get<double>(), 0.0);
    f.trigger.snooze(true, 2);
    EXPECT_EQ(f.defaults.value(feedbackExportsKey)->get<long long>(), 0);
}

}  // namespace
}  // namespace zr::feedback
