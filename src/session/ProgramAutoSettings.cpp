// The program's automatic settings: the session's photograph measured and the settings derived
// from the built-in defaults.
#include "session/AutoSettingsProvider.h"

#include <memory>

#include "analysis/PhotoAnalysis.h"
#include "auto/AutoSettings.h"
#include "session/DavurodSession.h"

namespace zr::session {
namespace {

// The session as measurement reads it: its analysis and engine, and measurement builds under
// its "corrections" ladder.
class SessionMeasurementSource final : public analysis::MeasurementSource {
public:
    explicit SessionMeasurementSource(DavurodSession& session) : session_(session) {}

    std::shared_ptr<const analysis::PhotoAnalysis> analysis() const override { return session_.state().analysis; }
    const engine::DavurodEngine& engine() const override { return *session_.engine(); }
    Build buildForMeasurement(const settings::DavurodSettings& settings) override {
        return session_.withRecovery("corrections", [&] {
            // Builder and analysis from one hold of the state lock: after a re-analysis on an
            // earlier rung the layers and the masks measured with them are of the same size.
            const DavurodSession::State state = session_.state();
            return Build{state.builder->build(settings, true), state.analysis};
        });
    }
    double countingArea(const analysis::PhotoAnalysis& measured) const override {
        const DavurodSession::Size photograph = session_.photographSize();
        if (photograph == measured.fullSize) return MeasurementSource::countingArea(measured);
        const analysis::WorkResolution own = analysis::photographWorkResolution(measured, photograph, engine());
        return own.width * own.height;
    }

private:
    DavurodSession& session_;
};

class MeasuredSettingsProvider final : public AutoSettingsProvider {
public:
    settings::DavurodSettings autoSettings(DavurodSession& session) override {
        const std::unique_ptr<DavurodSession> grid = session.measurementSession();
        SessionMeasurementSource source(grid ? *grid : session);
        return analysis::autoSettings(source);
    }
};

}  // namespace

settings::DavurodSettings automaticSettingsOver(DavurodSession& session, const settings::DavurodSettings& base) {
    const std::unique_ptr<DavurodSession> grid = session.measurementSession();
    SessionMeasurementSource source(grid ? *grid : session);
    return analysis::automaticSettings(analysis::measureAuto(source), base);
}

std::shared_ptr<AutoSettingsProvider> programAutoSettingsProvider() {
    static const auto provider = std::make_shared<MeasuredSettingsProvider>();
    return provider;
}

}  // namespace zr::session
