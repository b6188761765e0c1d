/*
 * Reads and writes the stored shown version and signals when it was written.
 */
#include "ui/updates/WhatsNewState.h"

#include "platform/UserDefaults.h"

namespace zr::ui::updates {

WhatsNewState::WhatsNewState(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {}

std::string WhatsNewState::shownVersion() const { return defaults_.string(key).value_or(std::string()); }

void WhatsNewState::setShownVersion(const std::string& version) {
    // An absent key reads as empty too, so only a text really stored counts as unchanged.
    if (version == shownVersion() && defaults_.string(key)) return;
    defaults_.setString(key, version);
    emit shownVersionChanged();
}

}  // namespace zr::ui::updates
