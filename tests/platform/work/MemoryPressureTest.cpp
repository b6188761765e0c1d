/*
 * Tests how memory pressure is read, judged and reported. The first tests feed text to the two
 * parsers, the next turns parsed readings into a level using thresholds, and the fixture tests run
 * the whole source on files in a temporary folder. There the source reports a rise at once but
 * falls only after a run of calmer readings, so the order and number of polls decide the outcome.
 * One test lets the source poll on a thread of its own; the others call poll() themselves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/work/FakeMemoryPressureSource.h"  // compiled here; the session cache tests drive it
#include "platform/work/ProcMemoryPressureSource.h"
#include "support/TempHome.h"

namespace zr::work {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t GiB = 1ull << 30;

// Samples as the kernel writes them (Linux 6.1).
constexpr const char* calmPSI =
    "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
    "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
constexpr const char* busyPSI =
    "some avg10=23.41 avg60=8.02 avg300=1.97 total=123456789\n"
    "full avg10=3.10 avg60=1.00 avg300=0.25 total=2345678\n";
constexpr const char* thrashingPSI =
    "some avg10=71.50 avg60=40.00 avg300=12.00 total=923456789\n"
    "full avg10=44.20 avg60=20.00 avg300=5.50 total=523456789\n";

// Puts the figure among neighbouring lines, so a parser that took the first number or a similar
// name such as MemFree would be caught.
std::string meminfo(std::uint64_t availableKiB) {
    return "MemTotal:       16318684 kB\n"
           "MemFree:          812344 kB\n"
           "MemAvailable:   " +
           std::to_string(availableKiB) +
           " kB\n"
           "Buffers:          176544 kB\n"
           "Cached:          5390428 kB\n";
}

TEST(MemoryPressure, ParsesPressureStallInformation) {
    struct Row {
        const char* name;
        std::string text;
        std::optional<PressureStall> expected;
    };
    // The first line is required with its four fields, and shares must lie between 0 and 100,
    // otherwise there is no result. A missing or malformed second line costs only the second half
    // of the result.
    const Row rows[] = {
        {"calm", calmPSI, PressureStall{{0, 0, 0, 0}, StallShare{0, 0, 0, 0}}},
        {"busy", busyPSI, PressureStall{{23.41, 8.02, 1.97, 123456789}, StallShare{3.10, 1.00, 0.25, 2345678}}},
        {"no full line (older kernels)", "some avg10=1.50 avg60=0.50 avg300=0.10 total=99\n",
         PressureStall{{1.5, 0.5, 0.1, 99}, std::nullopt}},
        {"no final newline, fields a later kernel may add",
         "some avg10=2.00 avg60=1.00 avg300=0.00 total=7 extra=1\nfull avg10=1.00 avg60=0.00 avg300=0.00 total=3",
         PressureStall{{2, 1, 0, 7}, StallShare{1, 0, 0, 3}}},
        {"empty (pressure information switched off)", "", std::nullopt},
        {"a field missing", "some avg10=2.00 avg60=1.00 total=7\n", std::nullopt},
        {"not a number", "some avg10=abc avg60=1.00 avg300=0.00 total=7\n", std::nullopt},
        {"a negative share", "some avg10=-1.00 avg60=1.00 avg300=0.00 total=7\n", std::nullopt},
        {"a share above 100", "some avg10=100.01 avg60=1.00 avg300=0.00 total=7\n", std::nullopt},
        {"a field without a value", "some avg10 avg60=1.00 avg300=0.00 total=7\n", std::nullopt},
        {"a malformed full line is no full line", "some avg10=1.00 avg60=1.00 avg300=0.00 total=7\nfull avg10=x\n",
         PressureStall{{1, 1, 0, 7}, std::nullopt}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parsePressureStall(row.text), row.expected);
    }
}

TEST(MemoryPressure, ParsesMemAvailable) {
    struct Row {
        const char* name;
        std::string text;
        std::optional<std::uint64_t> bytes;
    };
    // The kB unit multiplies by 1024, so 8'000'000 kB is 8'192'000'000 bytes; a figure with no
    // unit is taken as bytes. Other units are refused, as is a product that no longer fits 64
    // bits.
    const Row rows[] = {
        {"kB", meminfo(8'000'000), 8'000'000ull * 1024},
        {"zero", meminfo(0), 0},
        {"without a unit", "MemAvailable: 4096\n", 4096},
        {"missing (kernels before 3.14)", "MemTotal: 100 kB\nMemFree: 50 kB\n", std::nullopt},
        {"another unit", "MemAvailable: 100 MB\n", std::nullopt},
        {"not a number", "MemAvailable: lots kB\n", std::nullopt},
        {"negative", "MemAvailable: -5 kB\n", std::nullopt},
        {"overflowing when made bytes", "MemAvailable: 18446744073709551615 kB\n", std::nullopt},
        {"the name must match whole", "MemAvailableX: 10 kB\n", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseMemAvailable(row.text), row.bytes);
    }
}

TEST(MemoryPressure, ClassifiesReadingsAgainstPhysicalMemory) {
    const auto thresholds = MemoryPressureThresholds::forPhysicalMemory(16 * GiB);
    // Whole-number division: 16 GiB is 17179869184 bytes, so the warning limit is 1717986918 and
    // the critical limit 858993459.
    EXPECT_EQ(thresholds.warningAvailable, 16 * GiB / 10);
    EXPECT_EQ(thresholds.criticalAvailable, 16 * GiB / 20);
    const auto calm = parsePressureStall(calmPSI);
    const auto busy = parsePressureStall(busyPSI);
    const auto thrashing = parsePressureStall(thrashingPSI);
    struct Row {
        const char* name;
        MemoryReading reading;
        MemoryPressure expected;
    };
    // The limits themselves belong to the calmer level: exactly a tenth available is normal, one
    // byte less is a warning. Either signal can raise the level alone, so thrashing is critical
    // even with 8 GiB available, and a missing half does not hide the other.
    const Row rows[] = {
        {"nothing readable", {std::nullopt, std::nullopt}, MemoryPressure::normal},
        {"plenty available, calm", {calm, 8 * GiB}, MemoryPressure::normal},
        {"just above a tenth", {calm, 16 * GiB / 10}, MemoryPressure::normal},
        {"below a tenth", {calm, 16 * GiB / 10 - 1}, MemoryPressure::warning},
        {"below a twentieth", {calm, 16 * GiB / 20 - 1}, MemoryPressure::critical},
        {"tasks waiting for reclaim", {busy, 8 * GiB}, MemoryPressure::warning},
        {"thrashing", {thrashing, 8 * GiB}, MemoryPressure::critical},
        {"stall alone, no meminfo", {thrashing, std::nullopt}, MemoryPressure::critical},
        {"availability alone, no PSI", {std::nullopt, 16 * GiB / 20 - 1}, MemoryPressure::critical},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(classifyMemoryPressure(row.reading, thresholds), row.expected);
    }
    // Physical memory unknown: only the stall information counts.
    EXPECT_EQ(classifyMemoryPressure({calm, 0}, MemoryPressureThresholds::forPhysicalMemory(0)),
              MemoryPressure::normal);
}

// A source reading made-up /proc files in a temporary folder, polled by the test.
struct ProcSource : testing::Test {
    // Must stay ahead of psi and info, whose initialisers use its path.
    zr::test::TempDir dir;
    std::filesystem::path psi = dir.path() / "memory";
    std::filesystem::path info = dir.path() / "meminfo";
    std::vector<MemoryPressure> events;
    // Guards events, since the handler may run on a thread other than the one reading the list.
    std::mutex eventsLock;

    // The step tests count readings one by one, so they keep the zero interval and poll by hand;
    // polls from another thread in between would upset the count. The thread test passes an
    // interval of its own.
    ProcMemoryPressureSource::Options options(std::chrono::milliseconds interval = 0ms) {
        ProcMemoryPressureSource::Options o;
        o.pressureFile = psi;
        o.meminfoFile = info;
        o.thresholds = MemoryPressureThresholds::forPhysicalMemory(16 * GiB);
        o.interval = interval;
        // Three calmer readings in a row are needed before the level falls; the table of steps
        // below is built around this number.
        o.calmReadings = 3;
        return o;
    }
    static void write(const std::filesystem::path& file, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed by the end of the statement
        // and the next poll sees the whole text.
        std::ofstream(file, std::ios::trunc) << text;
    }
    // Two separate writes: a source polling on its own thread can read between them and see the
    // new stall with the old availability.
    void set(const char* stall, std::uint64_t availableKiB) {
        write(psi, stall);
        write(info, meminfo(availableKiB));
    }
    // Returns a copy made under the lock, so the caller can compare it without holding anything.
    std::vector<MemoryPressure> taken() {
        std::lock_guard guard(eventsLock);
        return events;
    }
    // The handler keeps a pointer to this fixture. The sources are locals of the test bodies and
    // are gone before it is.
    MemoryPressureSource::Handler recorder() {
        return [this](MemoryPressure p) {
            std::lock_guard guard(eventsLock);
            events.push_back(p);
        };
    }
};

constexpr std::uint64_t plentyKiB = 8ull * 1024 * 1024;  // 8 GiB of 16
// With 16 GiB in all, the warning limit is about 1.6 GiB and the critical one about 0.8, so this
// figure gives a warning.
constexpr std::uint64_t lowKiB = 1ull * 1024 * 1024;     // 1 GiB: below a tenth, above a twentieth

TEST_F(ProcSource, ReportsRisesAtOnceAndCalmAfterSteadyReadings) {
    ProcMemoryPressureSource source(options());
    set(calmPSI, plentyKiB);
    EXPECT_EQ(source.poll(), MemoryPressure::normal) << "not started: only reads";
    source.start(recorder());
    using P = MemoryPressure;
    struct Step {
        const char* stall;
        std::uint64_t availableKiB;
        P level;
    };
    // The level column is what poll() returns, which can lag behind the reading. After the second
    // thrashing step the calmer readings are warning, normal, normal: the third lets the level
    // drop, but only to the highest of them, warning. The streak then starts afresh, and three
    // more calm readings reach normal.
    const Step steps[] = {
        {calmPSI, plentyKiB, P::normal},                                           // calm at the start is not reported
        {calmPSI, lowKiB, P::warning},                                             // reported
        {busyPSI, lowKiB, P::warning},                                             // same level: nothing
        {thrashingPSI, lowKiB, P::critical},                                       // reported
        {busyPSI, lowKiB, P::critical},                                            // one calmer reading is not enough
        {calmPSI, lowKiB, P::critical},      {thrashingPSI, lowKiB, P::critical},  // the calm streak starts again
        {busyPSI, lowKiB, P::critical},      {calmPSI, plentyKiB, P::critical},
        {calmPSI, plentyKiB, P::warning},  // three calmer readings, the highest of them was a warning: silent
        {calmPSI, plentyKiB, P::warning},    {calmPSI, plentyKiB, P::warning},
        {calmPSI, plentyKiB, P::normal},  // reported
        {calmPSI, plentyKiB, P::normal},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        set(steps[i].stall, steps[i].availableKiB);
        EXPECT_EQ(source.poll(), steps[i].level);
    }
    // The rises to warning and critical are reported, and so is the return to normal. The fall
    // from critical to warning is missing on purpose.
    EXPECT_EQ(taken(), (std::vector<P>{P::warning, P::critical, P::normal}));
}

TEST_F(ProcSource, MissingFilesReadAsCalm) {
    ProcMemoryPressureSource source(options());
    source.start(recorder());
    EXPECT_EQ(source.poll(), MemoryPressure::normal);
    auto reading = source.read();
    // An unreadable file leaves its half of the reading empty instead of failing the whole read.
    EXPECT_FALSE(reading.stall);
    EXPECT_FALSE(reading.availableBytes);
    // Only meminfo: availability still counts.
    write(info, meminfo(100));
    // 100 KiB is far below a twentieth of 16 GiB, and a rise needs one reading only.
    EXPECT_EQ(source.poll(), MemoryPressure::critical);
    EXPECT_EQ(taken(), std::vector<MemoryPressure>{MemoryPressure::critical});
}

TEST_F(ProcSource, PollsOnItsOwnThreadUntilStopped) {
    set(calmPSI, plentyKiB);
    ProcMemoryPressureSource source(options(2ms));
    std::promise<std::thread::id> firstEvent;
    // A promise takes one value and throws on a second, so the flag keeps a repeated critical
    // report from setting it again.
    std::once_flag once;
    std::atomic<int> calls{0};
    source.start([&](MemoryPressure p) {
        calls++;
        if (p == MemoryPressure::critical)
            std::call_once(once, [&] { firstEvent.set_value(std::this_thread::get_id()); });
    });
    set(thrashingPSI, plentyKiB);
    auto future = firstEvent.get_future();
    // Ten seconds is an upper limit for slow machines; the wait ends as soon as the event arrives.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
    source.stop();
    // Taken once stop() has returned. A handler still running at that point would raise the count
    // later and fail the checks below.
    const int afterStop = calls.load();
    set(calmPSI, plentyKiB);
    // Fifteen polling intervals, time enough for a thread that was still alive to collect three
    // calm readings and report normal.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(calls.load(), afterStop) << "no report after stop()";
    // The last level was critical, yet one calm reading gives normal: once stopped, poll() returns
    // the plain reading without the three-reading delay and reports nothing.
    EXPECT_EQ(source.poll(), MemoryPressure::normal);
    EXPECT_EQ(calls.load(), afterStop);
}

}  // namespace
}  // namespace zr::work
