#pragma once
// A yes-or-no view preference kept in the user defaults under one key, false when absent. The
// view that shows it reads it afresh and writes it through here.
#include <string>

namespace zr::platform {
class UserDefaults;
}

namespace zr::ui::editor {

class ViewPreference {
public:
    ViewPreference(platform::UserDefaults& defaults, std::string key);

    bool value() const;
    void set(bool value);
    const std::string& key() const { return key_; }

private:
    platform::UserDefaults* defaults_;
    std::string key_;
};

}  // namespace zr::ui::editor
