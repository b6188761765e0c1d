#pragma once
// What version 1.2 brought, one section per product area: new things and changed behaviour.
// The texts are the Russian keys of the catalogue; the card translates them when it draws.
#include <array>
#include <vector>

namespace zr::ui::updates {

struct WhatsNewSection {
    enum class Track { comfort, hosts, killer, looks, tuning };

    Track track = Track::comfort;
    std::vector<const char*> items;
    std::vector<const char*> changes;

    // The version the card tells about: the program's own.
    static const char* const version;
    // One section per track, in track order.
    static const std::vector<WhatsNewSection>& content();
    // Every section's items (or changes) in track order.
    static std::vector<const char*> allItems(const std::vector<WhatsNewSection>& sections);
    static std::vector<const char*> allChanges(const std::vector<WhatsNewSection>& sections);
};

}  // namespace zr::ui::updates
