#pragma once
// Whether the what's-new card was closed: the one stored text "whatsNew.shownVersion" behind
// one notifier, so closing either card (on the empty workspace or atop the inspector) hides
// both.
#include <QObject>

#include <string>

namespace zr::platform {
class UserDefaults;
}

namespace zr::ui::updates {

class WhatsNewState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* key = "whatsNew.shownVersion";

    explicit WhatsNewState(platform::UserDefaults& defaults, QObject* parent = nullptr);

    // The stored text; empty when absent.
    std::string shownVersion() const;
    void setShownVersion(const std::string& version);

signals:
    void shownVersionChanged();

private:
    platform::UserDefaults& defaults_;
};

}  // namespace zr::ui::updates
