// The program's automatic settings. Until the measurement is wired in, a photograph's
// automatic settings are the built-in defaults.
#include "session/AutoSettingsProvider.h"

namespace zr::session {
namespace {

class DefaultSettingsProvider final : public AutoSettingsProvider {
public:
    settings::DavurodSettings autoSettings(DavurodSession&) override { return settings::DavurodSettings::defaults(); }
};

}  // namespace

std::shared_ptr<AutoSettingsProvider> programAutoSettingsProvider() {
    static const auto provider = std::make_shared<DefaultSettingsProvider>();
    return provider;
}

}  // namespace zr::session
