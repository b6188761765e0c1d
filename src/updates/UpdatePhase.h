#pragma once
// What the update front end shows: the phase of an update and the release on offer.
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

#include "updates/UpdateFramework.h"

namespace zr::updates {

namespace phase {
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
};
struct Available {
    friend bool operator==(const Available&, const Available&) = default;
};
struct Downloading {
    std::int64_t received = 0;
    std::optional<std::int64_t> expected;
    // Whether the framework reports the download's progress to us.
    bool isLive = false;
    friend bool operator==(const Downloading&, const Downloading&) = default;
};
struct Preparing {
    std::optional<double> progress;
    friend bool operator==(const Preparing&, const Preparing&) = default;
};
struct Ready {
    friend bool operator==(const Ready&, const Ready&) = default;
};
struct Installing {
    bool isStalled = false;
    friend bool operator==(const Installing&, const Installing&) = default;
};
struct UpToDate {
    QString message;
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Failed {
    QString message;
    friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace phase

using UpdatePhase = std::variant<phase::Idle, phase::Checking, phase::Available, phase::Downloading, phase::Preparing,
                                 phase::Ready, phase::Installing, phase::UpToDate, phase::Failed>;

template <class Case>
bool is(const UpdatePhase& value) {
    return std::holds_alternative<Case>(value);
}

// The release on offer.
struct UpdateOffer {
    std::string version;                // the version people read
    std::int64_t build = 0;             // 0 when the release's build is not a whole number
    std::optional<std::int64_t> bytes;  // none when the feed gives no length

    static UpdateOffer from(const UpdateItem& item);
    friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

// A build text as a base-10 signed 64-bit number (an optional leading sign); 0 for any other
// character, an empty text or an overflow.
std::int64_t buildNumber(std::string_view text);

}  // namespace zr::updates
