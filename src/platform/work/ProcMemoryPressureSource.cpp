/*
 * Turns two kernel text files into a memory pressure level and reports its changes to one handler.
 * Each poll(), from the polling thread or a direct caller, reads and parses both files, classifies
 * the result and compares it with the level held. A rise counts at once, a fall only after several
 * lower readings in a row. controlLock_ puts start() and stop() in sequence, while lock_ guards
 * the handler, the level and the calm count.
 */
#include "platform/work/ProcMemoryPressureSource.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/MachineFacts.h"
#include "platform/work/LaneThread.h"

namespace zr::work {
namespace {

std::optional<std::string> readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // Copied to the end of the stream rather than sized first, because files under /proc report a
    // size of 0.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// The words are views into the caller's text, which must outlive them.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (end > at) result.push_back(line.substr(at, end - at));
        at = end;
    }
    return result;
}

// The number must fill the whole text: "12" passes, "12kB" and "" do not.
template <class T>
bool parseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// "avg10=0.12 avg60=0.05 avg300=0.01 total=12345"; every field must be there.
std::optional<StallShare> parseShare(const std::vector<std::string_view>& fields) {
    StallShare share;
    bool seen[4] = {false, false, false, false};
    // Field 0 is the line's own name, "some" or "full".
    for (std::size_t i = 1; i < fields.size(); ++i) {
        auto equals = fields[i].find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        auto key = fields[i].substr(0, equals);
        auto value = fields[i].substr(equals + 1);
        int slot = key == "avg10" ? 0 : key == "avg60" ? 1 : key == "avg300" ? 2 : key == "total" ? 3 : -1;
        if (slot < 0) continue;  // a field a later kernel may add
        seen[slot] = true;
        const bool ok = slot == 3 ? parseNumber(value, share.total)
                                  : parseNumber(value, slot == 0   ? share.avg10
                                                       : slot == 1 ? share.avg60
                                                                   : share.avg300);
        if (!ok) return std::nullopt;
    }
    if (!(seen[0] && seen[1] && seen[2] && seen[3])) return std::nullopt;
    for (double percent : {share.avg10, share.avg60, share.avg300}) {
        // The negated test also rejects NaN, which from_chars accepts as a number.
        if (!(percent >= 0 && percent <= 100)) return std::nullopt;
    }
    return share;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t at = 0;
    // With `<=`, text that ends in a newline yields one last empty line; both parsers skip lines
    // without words.
    while (at <= text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        result.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

}  // namespace

std::string_view rawValue(MemoryPressure pressure) {
    switch (pressure) {
        case MemoryPressure::normal:
            return "normal";
        case MemoryPressure::warning:
            return "warning";
        case MemoryPressure::critical:
            return "critical";
    }
    return "normal";
}

std::optional<PressureStall> parsePressureStall(std::string_view text) {
    std::optional<StallShare> some;
    std::optional<StallShare> full;
    for (auto line : lines(text)) {
        auto fields = words(line);
        if (fields.empty()) continue;
        if (fields[0] == "some")
            some = parseShare(fields);
        else if (fields[0] == "full")
            full = parseShare(fields);
    }
    // A malformed "full" line merely leaves that part empty, whereas without "some" there is no
    // result at all.
    if (!some) return std::nullopt;
    return PressureStall{*some, full};
}

std::optional<std::uint64_t> parseMemAvailable(std::string_view text) {
    for (auto line : lines(text)) {
        auto fields = words(line);
        if (fields.empty() || fields[0] != "MemAvailable:") continue;
        std::uint64_t value = 0;
        // "MemAvailable: 2048 kB" has three words and gives 2048 × 1024 = 2097152 bytes; with two
        // words the number is taken as bytes.
        if (fields.size() < 2 || fields.size() > 3 || !parseNumber(fields[1], value)) return std::nullopt;
        if (fields.size() == 2) return value;
        if (fields[2] != "kB") return std::nullopt;
        // Refuses a value whose conversion to bytes would overflow 64 bits.
        if (value > UINT64_MAX / 1024) return std::nullopt;
        return value * 1024;
    }
    return std::nullopt;
}

MemoryPressureThresholds MemoryPressureThresholds::forPhysicalMemory(std::uint64_t physicalBytes) {
    MemoryPressureThresholds thresholds;
    // 16,000,000,000 bytes give a warning below 1.6 billion and a critical state below 0.8
    // billion. An unknown size of 0 gives limits of 0, which no unsigned value is below.
    thresholds.warningAvailable = physicalBytes / 10;
    thresholds.criticalAvailable = physicalBytes / 20;
    return thresholds;
}

// Either source alone can raise the level, and the more severe finding wins. A missing source adds
// nothing, so with neither the result is normal.
MemoryPressure classifyMemoryPressure(const MemoryReading& reading, const MemoryPressureThresholds& thresholds) {
    bool critical = false;
    bool warning = false;
    if (reading.availableBytes) {
        critical = critical || *reading.availableBytes < thresholds.criticalAvailable;
        warning = warning || *reading.availableBytes < thresholds.warningAvailable;
    }
    if (reading.stall) {
        critical = critical || (reading.stall->full && reading.stall->full->avg10 >= thresholds.criticalStall);
        warning = warning || reading.stall->some.avg10 >= thresholds.warningStall;
    }
    if (critical) return MemoryPressure::critical;
    return warning ? MemoryPressure::warning : MemoryPressure::normal;
}

ProcMemoryPressureSource::Options ProcMemoryPressureSource::systemOptions() {
    Options options;
    options.thresholds = MemoryPressureThresholds::forPhysicalMemory(platform::physicalMemory());
    return options;
}

ProcMemoryPressureSource::ProcMemoryPressureSource(Options options) : options_(std::move(options)) {}

ProcMemoryPressureSource::~ProcMemoryPressureSource() { stop(); }

void ProcMemoryPressureSource::start(Handler handler) {
    std::lock_guard control(controlLock_);
    // The old polling thread must be gone before the handler and level are replaced, or its last
    // reading could reach the new handler.
    stopLocked();
    {
        std::lock_guard guard(lock_);
        handler_ = std::move(handler);
        started_ = true;
        level_ = MemoryPressure::normal;
        calmCount_ = 0;
        calmHighest_ = MemoryPressure::normal;
    }
    // Started last: the first poll() comes at once and would be ignored if started_ were not yet
    // set.
    if (options_.interval.count() > 0) thread_ = std::jthread([this](std::stop_token stop) { pollLoop(stop); });
}

void ProcMemoryPressureSource::stop() {
    std::lock_guard control(controlLock_);
    stopLocked();
}

void ProcMemoryPressureSource::stopLocked() {
    if (thread_.joinable()) {
        thread_.request_stop();
        wake_.notify_all();
        // Joined without holding lock_, since a poll() in progress needs that lock to finish. The
        // handler must not call this, as the polling thread would then wait for itself.
        thread_.join();
    }
    std::lock_guard guard(lock_);
    started_ = false;
    handler_ = nullptr;
}

MemoryReading ProcMemoryPressureSource::read() const {
    MemoryReading reading;
    if (auto text = readText(options_.pressureFile)) reading.stall = parsePressureStall(*text);
    if (auto text = readText(options_.meminfoFile)) reading.availableBytes = parseMemAvailable(*text);
    return reading;
}

MemoryPressure ProcMemoryPressureSource::poll() {
    // The files are read before lock_ is taken, so slow reading does not hold up others.
    const MemoryPressure now = classifyMemoryPressure(read(), options_.thresholds);
    std::optional<MemoryPressure> report;
    Handler handler;
    {
        std::lock_guard guard(lock_);
        if (!started_) return now;
        // These comparisons and std::max rely on the enumerators' order, from normal up to
        // critical.
        if (now > level_) {
            level_ = now;
            report = now;
            calmCount_ = 0;
        } else if (now == level_) {
            // A reading at the current level breaks the run of calm ones, which must start again.
            calmCount_ = 0;
        } else {
            // The run's highest reading becomes the new level. From critical, the readings normal,
            // warning, normal lower it to warning, not to normal.
            calmHighest_ = calmCount_ == 0 ? now : std::max(calmHighest_, now);
            // A calmReadings of zero or less acts as 1, so the first lower reading takes effect.
            if (++calmCount_ >= std::max(1, options_.calmReadings)) {
                level_ = calmHighest_;
                calmCount_ = 0;
                // A fall to warning changes the level silently, yet a later rise to critical is
                // reported again.
                if (level_ == MemoryPressure::normal) report = MemoryPressure::normal;
            }
        }
        // Copied so that the call can happen after lock_ is released; a handler that calls poll()
        // would otherwise block on it.
        if (report) handler = handler_;
        if (!report) return level_;
    }
    if (handler) handler(*report);
    return *report;
}

void ProcMemoryPressureSource::pollLoop(std::stop_token stop) {
    nameThisThread("zr.memwatch");
    std::mutex waitLock;
    while (!stop.stop_requested()) {
        poll();
        std::unique_lock guard(waitLock);
        // The predicate is constantly false, so the wait ends only when the interval has passed or
        // a stop is requested. The local mutex guards no data; the wait merely needs one.
        wake_.wait_for(guard, stop, options_.interval, [] { return false; });
    }
}

}  // namespace zr::work
