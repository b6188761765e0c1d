#pragma once
// A workspace model on fakes: a temporary home with its own user defaults and preset folder,
// manual lanes, the stepped clock, fake ports and an opener that installs a stand-in session of
// the size the test sets.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "platform/UserDefaults.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/cache/SessionCache.h"
#include "settings/PresetStore.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/ManualLane.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace::test {

// Records what the model asked of the batch and of the hosts, in one log.
class FakeBatchPort final : public BatchPort {
public:
    // The log is borrowed, so it must outlive the port; the fixture declares it ahead of both
    // ports for that reason.
    explicit FakeBatchPort(std::vector<std::string>& log) : log_(log) {}
    bool busy = false;
    bool isBusy() const override { return busy; }
    void cancel() override {
        log_.push_back("batch cancelled");
        // There is no run to wind down: busy drops at once, and a test may also set it directly.
        busy = false;
    }
    void startReplacingOriginals() override {
        log_.push_back("batch started over originals");
        busy = true;
    }
    void forgetSourcePreset(const std::string& presetID) override { log_.push_back("batch forgot preset " + presetID); }

private:
    std::vector<std::string>& log_;
};

class FakeHostEditSessions final : public HostEditSessionsPort {
public:
    explicit FakeHostEditSessions(std::vector<std::string>& log) : log_(log) {}
    void endSessionFor(const std::filesystem::path& file) override {
        log_.push_back("ended " + file.filename().string());
    }
    // The output each host asked for, by the photograph's standardised path; and the photographs
    // hosts hold.
    std::map<std::filesystem::path, std::filesystem::path> outputs;
    // Independent of outputs: a photograph can be held without an output. endSessionFor only logs,
    // so a test that wants the hold gone must erase it here itself.
    std::set<std::filesystem::path> active;
    std::optional<std::filesystem::path> outputFor(const std::filesystem::path& file) const override {
        // Paths are compared as they are spelled, so a key must match the form the model asks
        // with.
        const auto found = outputs.find(file);
        if (found == outputs.end()) return std::nullopt;
        return found->second;
    }
    bool isActive(const std::filesystem::path& file) const override { return active.count(file) > 0; }
    void photoSaved(const std::filesystem::path& photo, const std::filesystem::path& output) override {
        log_.push_back("saved " + photo.filename().string() + " as " + output.filename().string());
    }

private:
    std::vector<std::string>& log_;
};

// One request to open a photograph, as the model passed it to the openPhoto seam.
struct OpenCall {
    QUuid photo;
    std::int64_t generation = 0;
    std::shared_ptr<session::SessionSnapshot> snapshot;
};

// The order of members matters. The services hand the model pointers to the members above it, so
// model is declared last and destroyed first, while the lanes, clock, ports and log still exist.
// The home comes first, so its folder outlasts everything kept in it.
class WorkspaceModelFixture : public testing::Test {
protected:
    zr::test::TempHome home;
    zr::test::TempDir folder;
    platform::UserDefaults defaults{home.root() / "defaults.json"};
    settings::PresetStore presets{home.root() / "Presets"};
    work::BatchMemoryGate gate;
    // Given the same gate that services passes to the model, so it must be declared after gate.
    // The shift is done in 64 bits because 1 << 40 does not fit a 32-bit int.
    std::shared_ptr<session::SessionCache> cache = std::make_shared<session::SessionCache>(
        session::SessionCache::Limits{4, std::int64_t(1) << 40}, nullptr, &gate);
    zr::test::ManualLane probes;
    zr::test::ManualLane interactive;
    zr::test::SteppedClock clock;
    zr::test::FakeCanvasRedraw canvas;
    std::vector<std::string> log;
    FakeBatchPort batch{log};
    FakeHostEditSessions hosts{log};
    std::vector<OpenCall> opens;
    int builds = 0;
    // The stand-in session the opener installs; zero: the opener installs nothing.
    double sessionWidth = 600;
    double sessionHeight = 400;
    std::unique_ptr<WorkspaceModel> model;

    // Returned by value, so a test can change single fields and pass the result to make.
    WorkspaceServices services() {
        WorkspaceServices s;
        s.defaults = &defaults;
        s.presets = &presets;
        s.appFolder = home.root() / "app";
        s.sessionCache = cache;
        s.interactiveLane = &interactive;
        s.probeLane = &probes;
        s.clock = &clock;
        s.canvas = &canvas;
        s.batch = &batch;
        s.hostSessions = &hosts;
        // Every path counts as writable, whatever the disk says; a test of read-only folders
        // replaces this function.
        s.isWritable = [](const std::filesystem::path&) { return true; };
        s.registerRelief = false;
        s.gate = &gate;
        return s;
    }

    void make() { make(services()); }
    void make(WorkspaceServices s) {
        // The model exists before its seams are set, because the opener calls back into it. The
        // lambdas read model when they run, so after a second make they reach the new one.
        model = std::make_unique<WorkspaceModel>(std::move(s));
        WorkspaceSeams seams;
        seams.openPhoto = [this](const PhotoItem& photo, std::int64_t generation,
                                 std::shared_ptr<session::SessionSnapshot> snapshot) {
            // Recorded before the session is installed, so the call shows up in opens even when
            // sessionWidth is zero. The install happens inside the opener, before it returns to
            // the model.
            opens.push_back({photo.id, generation, snapshot});
            if (sessionWidth > 0) model->installOpenSession({nullptr, sessionWidth, sessionHeight});
        };
        // Builds are counted and not carried out.
        seams.startBuild = [this] { ++builds; };
        model->setSeams(std::move(seams));
    }

    // A small PNG under the test folder; with `ownOutput` it carries this program's mark.
    std::filesystem::path photoFile(const std::string& name, bool ownOutput = false) {
        const auto file = folder.path() / name;
        // The name may hold folders, as in "a/b.png"; they are made here.
        std::filesystem::create_directories(file.parent_path());
        std::ifstream in(zr::test::fixturePath("loading/size_16x16.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A PNG ends with its 12-byte IEND chunk: length, type and checksum, four bytes each, with
        // no data. Inserting 12 bytes before the end puts the text chunk just ahead of it, where
        // readers still accept it.
        if (ownOutput) bytes.insert(bytes.size() - 12, textChunk("Software", "Zorvika Davurod AI"));
        // The temporary stream closes at the end of the statement, so the file is complete when
        // its path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    // Runs the probe lane's work and takes what it hands back.
    void settleProbes() {
        // The lane runs first, since its results come back as queued events that the second call
        // delivers.
        probes.runAll();
        zr::test::processPendingEvents();
    }

    // Adds the files and runs their probe and insertion.
    void addAndSettle(const std::vector<std::filesystem::path>& files,
                      PhotoItem::Origin origin = PhotoItem::Origin::added, bool select = false) {
        model->addPhotos(files, origin, select);
        settleProbes();
    }

    std::vector<QUuid> ids() const {
        std::vector<QUuid> result;
        for (const auto& photo : model->photos()) result.push_back(photo.id);
        return result;
    }

private:
    // The CRC-32 that PNG uses: bits taken lowest first, starting from all ones and inverted at
    // the end.
    static std::uint32_t crc32(const std::string& bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char byte : bytes) {
            crc ^= byte;
            // 0 − (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit, without a branch.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
    static std::string bigEndian(std::uint32_t value) {
        // PNG stores numbers with the highest byte first: 22 becomes the bytes 00 00 00 16 in
        // hexadecimal.
        return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    }
    static std::string textChunk(const std::string& key, const std::string& text) {
        // A zero byte parts the keyword from the text. It is built by count because a literal "\0"
        // would be read as an empty C string and add nothing.
        const std::string body = "tEXt" + key + std::string(1, '\0') + text;
        // The length leaves out the four letters of the type, while the checksum covers them. A
        // key of 8 letters with a text of 5 makes a body of 18 bytes and a stored length of 14.
        return bigEndian(static_cast<std::uint32_t>(body.size() - 4)) + body + bigEndian(crc32(body));
    }
};

}  // namespace zr::workspace::test
