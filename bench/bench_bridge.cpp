// The bridge under hostile and busy conditions, on loopback:
//  - 1,000 stalled half-requests and 100 slow 1 MiB bodies: how much the process grows (budget
//    96 MiB; the bridge holds at most 64 MiB of request bytes) and how long a fresh client
//    waits for its status;
//  - a background render of the 6000 × 4000 portrait: the slowest /v1/status answer meanwhile
//    against the render's time (budget: at most a twentieth of it);
//  - a flood of 10,000 interactive jobs superseding each other and 10,000 background jobs: the
//    growth of the process (budget 64 MiB), the session folders left (budget: the one still
//    open) and the median /v1/status answer after the flood against the same bridge with one
//    session open before it (budget: at most twice).
// Run by hand: build/bin/bench_bridge (it makes the portrait first).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "FloorPortrait.h"
#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "engine/DavurodEngine.h"
#include "host/BridgeSessionJobs.h"
#include "host/EditSessionCenter.h"
#include "host/bridge/BridgeServer.h"
#include "host/files/EditSessionFiles.h"
#include "platform/work/BatchMemoryGate.h"
#include "platform/work/WorkQueue.h"
#include "settings/DavurodPreset.h"
#include "support/TestKernelSource.h"

namespace zr::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The second field of statm is the resident set in pages, so it is multiplied by the page size:
// 25,600 pages of 4 KiB make 100 MiB. If the file can't be read, the result is 0.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The caller owns the returned descriptor and must close it. A refused connection is not reported
// here; in askStatus it shows as an empty reply and so as false.
int connectTo(quint16 port, bool blocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// The empty line at the end completes the request. BM_HostileClients leaves it out on purpose to
// make requests that stay half sent.
std::string statusRequest(quint16 port) {
    return "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nx-zorvika-bridge: 1\r\n\r\n";
}

// One status request on a fresh blocking connection; true when it was answered with 200.
bool askStatus(quint16 port) {
    const int fd = connectTo(port, true);
    // The 20 s apply to each recv, not to the whole answer. They keep a client thread from hanging
    // for good on a silent server.
    timeval patience{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const std::string request = statusRequest(port);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    // The loop ends when the server closes the connection, or on an error or timeout, so a timed
    // request includes the close and not just the first bytes.
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, std::size_t(got));
    ::close(fd);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. An empty or cut-off reply gives false.
    return reply.rfind("HTTP/1.1 200", 0) == 0;
}

// The bridge is served by the calling thread's event loop, so whoever waits for its answers must
// sit on another thread while this runs. The predicate is called again before each pass of at most
// 5 ms and may do work of its own, as the memory sampling in BM_HostileClients does.
template <class Done>
void runEventsUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A client thread builds up the load with blocking sockets while this thread serves the bridge and
// samples memory. Both ends live in one process, so the growth also counts the client thread's own
// buffers.
void BM_HostileClients(benchmark::State& state) {
    for (auto _ : state) {
        desktop::QtClock clock;
        host::bridge::BridgeServer server(clock, host::bridge::BridgeRenderServices{}, 0);
        server.start();
        const quint16 port = server.port();
        // Taken once the server is up, so that starting it is not counted as growth.
        const double before = residentMiB();
        double peak = before;
        // The flag ends the main loop from the client thread. The plain freshSeconds needs no
        // lock: it is written before the flag is set and read after the join.
        std::atomic<bool> loaded = false, answered = false;
        double freshSeconds = 0;
        std::thread clients([&] {
            std::vector<int> stalled, slow;
            // The text stops inside the Host header, so the server can't see the end of the
            // headers and has to keep waiting. The sockets stay open until the fresh client is
            // done.
            const std::string half = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port);
            for (int i = 0; i < 1000; ++i) {
                stalled.push_back(connectTo(port, true));
                ::send(stalled.back(), half.data(), half.size(), MSG_NOSIGNAL);
            }
            // The declared length is exactly what the rounds below offer: 16 × 65,536 = 1,048,576
            // bytes.
            const std::string head = "POST /v1/jobs HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                     "\r\nx-zorvika-bridge: 1\r\nContent-Length: 1048576\r\n\r\n";
            for (int i = 0; i < 100; ++i) {
                slow.push_back(connectTo(port, true));
                ::send(slow.back(), head.data(), head.size(), MSG_NOSIGNAL);
                ::fcntl(slow.back(), F_SETFL, O_NONBLOCK);
            }
            // 1 MiB each, 64 KiB per round with a pause: slow, but within the deadline.
            const std::string chunk(64 * 1024, 'x');
            // The pauses alone add up to 16 × 200 ms = 3.2 s per body, with all 100 bodies growing
            // side by side.
            for (int round = 0; round < 16; ++round) {
                // Without MSG_DONTWAIT one full socket buffer would hold up the other 99 clients
                // and the bodies would no longer overlap.
                for (int fd : slow) ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                std::this_thread::sleep_for(200ms);
            }
            loaded = true;
            // The time runs over failed attempts and the pauses between them. No new attempt
            // starts after 30 s, but one already under way may still use up its own timeout.
            const auto start = Clock::now();
            while (!askStatus(port) && Clock::now() - start < 30s) std::this_thread::sleep_for(50ms);
            freshSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            // This says that the fresh client has stopped asking, not that it got its 200; a
            // failure shows only as a long fresh_client_s. The main thread then stops serving and
            // joins, which can't block, as the closes below need nothing from the server.
            answered = true;
            for (int fd : stalled) ::close(fd);
            for (int fd : slow) ::close(fd);
        });
        runEventsUntil([&] {
            // Sampled between passes of the event loop, so the highest value seen is kept even if
            // the memory is given back later.
            peak = std::max(peak, residentMiB());
            return answered.load();
        });
        clients.join();
        // Never negative, because the peak starts at the baseline. The budget is only printed
        // beside it: exceeding it does not fail the run.
        state.counters["growth_MiB"] = peak - before;
        state.counters["growth_budget_MiB"] = 96;
        state.counters["fresh_client_s"] = freshSeconds;
    }
}
// One iteration, because the set-up and the whole load lie inside the timed loop. The counters
// carry the result, not the reported time.
BENCHMARK(BM_HostileClients)->Iterations(1)->Unit(benchmark::kSecond);

// Reports each look as missing under the id that was asked for, so the render needs no look files.
class NoLooks final : public looks::LookResolving {
public:
    looks::LookResolution resolve(const looks::LookSettings& look) override {
        return looks::LookResolution::missing(look.id);
    }
};

// There are no user presets, so the preset named in the benchmark's job can come only from the
// built-in ones.
class BenchWorkspace final : public host::bridge::BridgeWorkspace {
public:
    std::vector<settings::DavurodPreset> userPresets() const override { return {}; }
    std::vector<settings::DavurodPreset> builtInPresets() const override {
        return settings::DavurodPreset::makeBuiltIns();
    }
    std::string newPhotoPresetID() const override { return "auto"; }
    settings::DavurodSettings tasteSource() const override { return {}; }
    void beginBatchWork() override {}
    void endBatchWork() override {}
};

// The job goes straight into the server by route(), while a second thread asks for the status over
// real connections. This thread runs the event loop that serves them until the job has finished.
void BM_StatusDuringRender(benchmark::State& state) {
    for (auto _ : state) {
        // mkdtemp replaces the six X in place, so the string has to be writable.
        std::string pattern = "/tmp/zr-bridge-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            state.SkipWithError("no folder in /tmp");
            return;
        }
        const std::filesystem::path folder = pattern;
        // Input and output both lie in this run's folder, which can then be removed whole without
        // touching the shared portrait.
        std::filesystem::copy_file(portrait(), folder / "portrait.jpg");

        // The server's services keep plain pointers to the lane, the looks and the gate. They are
        // declared before the server so that it is destroyed first.
        work::WorkQueue queue(work::WorkQueue::bridgeLabel, work::WorkQueue::Priority::userInitiated);
        desktop::WorkQueueLane lane(queue);
        NoLooks looks;
        work::BatchMemoryGate gate;
        auto engine = std::make_shared<engine::DavurodEngine>(
            engine::test::makeTestKernelSource({}, engine::test::builtInBodies()));
        host::bridge::BridgeRenderServices services;
        services.engine = [engine] { return engine; };
        services.looks = &looks;
        services.gate = &gate;
        services.lane = &lane;
        desktop::QtClock clock;
        host::bridge::BridgeServer server(clock, std::move(services), 0);
        const auto workspace = std::make_shared<BenchWorkspace>();
        server.setWorkspace(workspace);
        server.start();
        const quint16 port = server.port();

        host::bridge::HTTPRequest submit;
        submit.method = "POST";
        submit.path = "/v1/jobs";
        submit.headers = {{"host", "127.0.0.1:" + std::to_string(port)}, {"x-zorvika-bridge", "1"}};
        // The JSON is joined by hand; the folder and file names contain no quotes or backslashes
        // that would need escaping.
        submit.body = "{\"input\":\"" + (folder / "portrait.jpg").string() + "\",\"output\":\"" +
                      (folder / "portrait.tif").string() + "\",\"preset\":\"natural\"}";
        // Started before the submission, so the render time includes taking the job in and any
        // wait in the queue.
        const auto start = Clock::now();
        const host::bridge::BridgeReply submitted = server.route(submit);
        if (submitted.status != 200) {
            state.SkipWithError(("the job was refused: " + submitted.object.dump()).c_str());
            std::filesystem::remove_all(folder);
            return;
        }
        const std::string id = submitted.object.value("id", "");
        // The client alone writes slowest and asked, and they are read only after it has been
        // joined; just this flag is shared while both threads run.
        std::atomic<bool> finished = false;
        double slowest = 0;
        int asked = 0;
        std::thread client([&] {
            while (!finished) {
                const auto sent = Clock::now();
                if (askStatus(port)) ++asked;
                // Failed requests count here too, so a timeout shows as about 20 s, while asked
                // counts only the answers with 200.
                slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - sent).count());
                std::this_thread::sleep_for(5ms);
            }
        });
        // The job is looked up again on each pass, so no reference into the table is held while
        // events run.
        runEventsUntil([&] { return server.jobs().at(id).isFinished(); });
        const double render = std::chrono::duration<double>(Clock::now() - start).count();
        finished = true;
        // The client's last request still needs the event loop.
        std::atomic<bool> joined = false;
        // Joining the client directly would stop the event loop it is waiting on, and its last
        // request would hang until the timeout. A helper thread does the join instead, and this
        // thread keeps serving until the flag is set.
        std::thread joiner([&] {
            client.join();
            joined = true;
        });
        runEventsUntil([&] { return joined.load(); });
        joiner.join();
        // Finished also covers jobs that failed, so the outcome is checked separately.
        if (server.jobs().at(id).status != "done")
            state.SkipWithError(server.jobs().at(id).message.value_or("failed").c_str());
        state.counters["render_s"] = render;
        state.counters["slowest_status_s"] = slowest;
        state.counters["statuses"] = asked;
        // With a render of 10 s and a slowest answer of 0.4 s this gives 0.04, within the budget
        // of 0.05.
        state.counters["slowest_over_render"] = slowest / render;
        state.counters["budget_ratio"] = 1.0 / 20;
        std::filesystem::remove_all(folder);
    }
}
BENCHMARK(BM_StatusDuringRender)->Iterations(1)->Unit(benchmark::kSecond);

class NoWindow final : public desktop::Window {
public:
    void show() override {}
    void requestAttention() override {}
};

class NoRequesters final : public host::RequesterApplications {
public:
    bool isRunning(const std::string&) const override { return false; }
    void activate(const std::string&) override {}
    bool processGone(std::int32_t) const override { return false; }
};

// The editor's side of the sessions: it takes the photograph and shows nothing.
class QuietEditor final : public host::EditSessionWorkspace {
public:
    void showEditor() override {}
    void selectListedPhoto(const std::string&) override {}
    void openWithPreset(const std::filesystem::path&, const std::optional<settings::DavurodPreset>&, bool) override {}
    std::vector<settings::DavurodPreset> userPresets() const override { return {}; }
    void postNotice(const std::string&) override {}
};

// The median of `count` status answers on fresh connections, in seconds; the event loop serves
// them meanwhile.
double medianStatusSeconds(quint16 port, int count) {
    // Filled by the client thread and read only after the join, so it needs no lock.
    std::vector<double> times;
    std::atomic<bool> done = false;
    std::thread client([&] {
        for (int i = 0; i < count; ++i) {
            const auto sent = Clock::now();
            // Failed requests are left out, so the median may rest on fewer than `count` values.
            if (askStatus(port)) times.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
        }
        done = true;
    });
    runEventsUntil([&] { return done.load(); });
    // A direct join is enough here: the flag is set after the last request, so the client no
    // longer needs the event loop.
    client.join();
    if (times.empty()) return 0;
    // Only the middle element is put in place, without a full sort. With 400 times that is index
    // 200, the upper of the two middle values.
    std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
    return times[times.size() / 2];
}

// All jobs go in through route() on this thread, and only the two status medians use real
// connections. The order matters: floor, memory baseline, flood, second median, then the count of
// what is left.
void BM_JobFlood(benchmark::State& state) {
    for (auto _ : state) {
        std::string pattern = "/tmp/zr-bridge-flood-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            state.SkipWithError("no folder in /tmp");
            return;
        }
        const std::filesystem::path folder = pattern;
        // The sessions land in this run's own data folder.
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        const std::filesystem::path photo = folder / "photo.jpg";
        std::ofstream(photo) << "\xFF\xD8\xFF";

        desktop::QtClock clock;
        NoWindow window;
        NoRequesters requesters;
        const auto wallTime = [] {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
        // The center is given the window and the requesters, so they are declared first and
        // outlive it. It shares one wall clock with the session jobs.
        host::EditSessionCenter center(clock, wallTime, window, requesters);
        const auto editor = std::make_shared<QuietEditor>();
        center.setWorkspace(editor);
        const auto sessions = std::make_shared<host::BridgeSessionJobs>(center, wallTime);
        // No engine: a background job fails as soon as it is queued, the quickest way to finish one.
        host::bridge::BridgeServer server(clock, host::bridge::BridgeRenderServices{}, 0);
        const auto workspace = std::make_shared<BenchWorkspace>();
        server.setWorkspace(workspace);
        server.setEditSessions(sessions);
        server.start();
        const quint16 port = server.port();
        host::bridge::HTTPRequest submit;
        submit.method = "POST";
        submit.path = "/v1/jobs";
        submit.headers = {{"host", "127.0.0.1:" + std::to_string(port)}, {"x-zorvika-bridge", "1"}};
        const std::string paths = "\"input\":\"" + photo.string() + "\",\"output\":\"" + photo.string() + "\"";
        // The floor: the same bridge with one session open (as after the flood) and nothing else
        // in its table, so that the ratio shows what the flood left behind.
        submit.body = "{" + paths + ",\"mode\":\"interactive\"}";
        server.route(submit);
        const double floor = medianStatusSeconds(port, 400);
        // Taken after the floor, so the first session and the first 400 connections do not count
        // as growth.
        const double before = residentMiB();
        int refused = 0;
        const auto start = Clock::now();
        // Two submissions per round make 20,000 jobs; refused counts those not answered with 200.
        for (int i = 0; i < 10000; ++i) {
            submit.body = "{" + paths + ",\"mode\":\"interactive\"}";
            if (server.route(submit).status != 200) ++refused;
            submit.body = "{" + paths + "}";
            if (server.route(submit).status != 200) ++refused;
            // Lets the event loop run at rounds 0, 100 and so on up to 9,900, so queued events are
            // handled during the flood and not all at its end.
            if (i % 100 == 0) QCoreApplication::processEvents();
        }
        const double flood = std::chrono::duration<double>(Clock::now() - start).count();
        const double after = medianStatusSeconds(port, 400);
        std::size_t folders = 0;
        std::uintmax_t bytes = 0;
        std::error_code error;
        // The error-code forms keep a missing or unreadable folder from throwing; the walk then
        // just ends.
        for (auto entry =
                 std::filesystem::recursive_directory_iterator(host::EditSessionFiles::sessionsDirectory(), error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            // Depth 0 is directly inside the sessions directory, so nested folders are not taken
            // for sessions, while file sizes are added up at every depth.
            if (entry.depth() == 0 && entry->is_directory()) ++folders;
            if (entry->is_regular_file()) bytes += entry->file_size();
        }
        state.counters["refused"] = refused;
        state.counters["flood_s"] = flood;
        state.counters["jobs_kept"] = double(server.jobs().size());
        // This is what remains at the end, not a peak as in BM_HostileClients.
        state.counters["growth_MiB"] = residentMiB() - before;
        state.counters["growth_budget_MiB"] = 64;
        state.counters["session_folders"] = double(folders);
        state.counters["session_folders_budget"] = 1;
        state.counters["session_bytes"] = double(bytes);
        state.counters["status_floor_s"] = floor;
        state.counters["status_after_s"] = after;
        // A floor of 0 means that no status request was answered, and the ratio is then given as
        // 0. Otherwise 0.2 ms before and 0.3 ms after give 1.5, under the budget of 2.
        state.counters["status_after_over_floor"] = floor > 0 ? after / floor : 0;
        state.counters["status_budget_ratio"] = 2;
        // Comes after the counts, which should show what the flood itself left, and before the
        // removal, because the sessions keep their files under this folder.
        center.cancelAll();
        std::filesystem::remove_all(folder);
    }
}
BENCHMARK(BM_JobFlood)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zr::bench

// The application object must exist before the benchmarks run, since they drive its event loop.
// The portrait is removed whether or not the run succeeded, and a negative core count becomes exit
// code 1.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { zr::bench::portrait(); });
    zr::bench::removePortrait();
    return cores < 0 ? 1 : 0;
}
