#pragma once
// Another application's preferences, opened by domain name (Capture One keeps its list of
// disabled editors in two of them). Behind an interface: Linux has no such store, so the
// product opens none, and tests edit a fake.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace zr::host::plugins {

class PreferenceDomain {
public:
    virtual ~PreferenceDomain() = default;
    // The value under key; nothing when absent.
    virtual std::optional<platform::ordered_json> value(std::string_view key) const = 0;
    virtual void set(std::string_view key, const platform::ordered_json& value) = 0;
};

class PreferenceDomains {
public:
    virtual ~PreferenceDomains() = default;
    // Null when the domain cannot be opened.
    virtual std::unique_ptr<PreferenceDomain> open(std::string_view domain) = 0;
};

// The product's store: no domain opens.
class NoPreferenceDomains final : public PreferenceDomains {
public:
    std::unique_ptr<PreferenceDomain> open(std::string_view) override { return nullptr; }
};

}  // namespace zr::host::plugins
