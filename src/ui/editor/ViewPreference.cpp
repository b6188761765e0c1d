/*
 * Passes one boolean straight through to the defaults and holds no copy.
 */
#include "ui/editor/ViewPreference.h"

#include <utility>

#include "platform/UserDefaults.h"

namespace zr::ui::editor {

ViewPreference::ViewPreference(platform::UserDefaults& defaults, std::string key)
    : defaults_(&defaults), key_(std::move(key)) {}

bool ViewPreference::value() const { return defaults_->boolean(key_).value_or(false); }

void ViewPreference::set(bool value) {
    // An absent key also reads as false, so the second test lets a first explicit false be stored.
    if (value == this->value() && defaults_->boolean(key_)) return;
    defaults_->setBool(key_, value);
}

}  // namespace zr::ui::editor
