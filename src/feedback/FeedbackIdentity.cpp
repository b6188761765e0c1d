/*
 * Gathers the facts that identify an installation and its machine, and those of the shared engine
 * for the report. Both ids are meant to last between calls: the install id is a stored UUID, the
 * device id a salted hash of the machine id or, without one, a stored UUID under its own key. The
 * engine may be absent, and both collecting functions allow for that.
 */
#include "feedback/FeedbackIdentity.h"

#include <QCryptographicHash>
#include <QLocale>
#include <fstream>

#include "engine/DavurodEngine.h"
#include "platform/MachineFacts.h"
#include "platform/Uuid.h"
#include "settings/AppVersion.h"

namespace zr::feedback {
namespace {

// Keeps the hash from being matched against machine ids seen elsewhere.
constexpr const char* machineIDSalt = "net.zorvika.davurod.feedback.device";

std::string storedUUID(platform::UserDefaults& defaults, const char* key) {
    // An empty stored value counts as missing. A new id is saved before it is returned, so that
    // later calls find it.
    if (auto stored = defaults.string(key); stored && !stored->empty()) return *stored;
    auto made = platform::makeUUIDText();
    defaults.setString(key, made);
    return made;
}

}  // namespace

std::string installIdentifier(platform::UserDefaults& defaults) { return storedUUID(defaults, feedbackInstallIDKey); }

std::string deviceIdentifier(platform::UserDefaults& defaults, const std::filesystem::path& machineID) {
    std::ifstream in(machineID);
    std::string id;
    if (in && std::getline(in, id) && !id.empty()) {
        // Only the first line of the file is hashed. Changing the salt would give every device
        // identified this way a new id.
        const QByteArray salted = QByteArray(machineIDSalt) + QByteArray::fromStdString(id);
        return QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex().toStdString();
    }
    return storedUUID(defaults, feedbackDeviceIDKey);
}

FeedbackDevice currentFeedbackDevice(platform::UserDefaults& defaults) {
    FeedbackDevice device;
    device.deviceID = deviceIdentifier(defaults);
    device.installID = installIdentifier(defaults);
    device.appVersion = settings::appVersion();
    device.appBuild = settings::appBuild();
    device.osVersion = osVersionFromRelease(platform::kernelRelease());
    device.model = hardwareModelName();
    const auto engine = engine::DavurodEngine::shared();
    // Without an engine the name stays empty and the rest of the record is still filled.
    device.gpu = engine ? engine->device().name : std::string();
    device.memoryGB = memoryGigabytes(platform::physicalMemory());
    device.locale = QLocale::system().name().toStdString();
    return device;
}

std::optional<ReportEngine> sharedEngineFacts() {
    const auto engine = engine::DavurodEngine::shared();
    if (!engine) return std::nullopt;
    ReportEngine facts;
    facts.deviceName = engine->device().name;
    facts.resourceSummary = engine->resourceSummary();
    facts.diagnosticLines = engine->diagnosticLines();
    // Without a self-test result the failures keep their initial value.
    if (const auto selfTest = engine->selfTestResult())
        facts.selfTestFailures = engine::KernelFailure::formatAll(selfTest->failures);
    return facts;
}

}  // namespace zr::feedback
