/*
 * Turns an error into one line of text in two steps. bridgeError sorts the error by its dynamic
 * type into an ErrorFacts record, and describeFacts prints that record. For the underlying errors
 * in the record, describeFacts calls describeError again, so each cause goes through the same two
 * steps. The depth handed along this recursion is what ends it, which keeps the line finite for a
 * long chain of causes.
 */
#include "engine/DescribeError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>
#include <typeinfo>

#include "engine/EngineError.h"
#include "platform/PlatformError.h"

namespace zr::engine {
namespace {

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The demangler returns a buffer from malloc, so it must be released with free, not delete. If
    // demangling fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

ErrorFacts fromIdentity(const platform::ErrorIdentity& identity) {
    ErrorFacts facts;
    facts.domain = identity.errorDomain();
    facts.code = identity.errorCode();
    facts.localizedDescription = identity.userMessage();
    facts.nativeDescription = identity.caseDescription();
    return facts;
}

std::string describeFacts(const ErrorFacts& facts, int depth) {
    std::string line = facts.domain + "#" + std::to_string(facts.code) + " " + facts.localizedDescription;
    // Left out when it equals the user text, which would otherwise stand twice in the line.
    if (facts.nativeDescription && *facts.nativeDescription != facts.localizedDescription) {
        line += " native=" + *facts.nativeDescription;
    }
    for (const auto& [key, value] : facts.userInfo) line += " " + key + "=" + value;
    // Depths 0 to 3 print their causes and depth 4 prints only itself, so a call at depth 0 shows
    // at most four nested levels.
    if (depth <= 3) {
        if (facts.underlying) line += " underlying[" + describeError(facts.underlying, depth + 1) + "]";
        for (const auto& error : facts.multipleUnderlying) {
            if (error) line += " underlying[" + describeError(error, depth + 1) + "]";
        }
    }
    return line;
}

}  // namespace

ErrorFacts bridgeError(const std::exception& error) {
    // The order of the checks counts: an error that is both a PlatformError and an ErrorIdentity
    // is read here, where its user information and causes are kept; fromIdentity leaves those
    // empty.
    if (const auto* platform = dynamic_cast<const platform::PlatformError*>(&error)) {
        ErrorFacts facts;
        facts.domain = platform->domain();
        facts.code = platform->code();
        facts.localizedDescription = platform->localizedDescription();
        facts.userInfo = platform->userInfo();
        facts.userInfo.erase(platform::PlatformError::localizedDescriptionKey);
        facts.underlying = platform->underlying();
        facts.multipleUnderlying = platform->multipleUnderlying();
        return facts;
    }
    if (const auto* identity = dynamic_cast<const platform::ErrorIdentity*>(&error)) return fromIdentity(*identity);
    // Memory exhaustion is the engine's allocation failure.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return fromIdentity(EngineError::textureAllocation());
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        ErrorFacts facts;
        const auto& category = system->code().category();
        // Both errno-style categories share one domain, so ENOENT from either prints as
        // NSPOSIXErrorDomain#2.
        bool posix = category == std::generic_category() || category == std::system_category();
        facts.domain = posix ? "NSPOSIXErrorDomain" : category.name();
        facts.code = system->code().value();
        facts.localizedDescription = system->code().message();
        facts.nativeDescription = std::string(system->what());
        return facts;
    }
    ErrorFacts facts;
    // typeid on a reference to a polymorphic object gives the thrown type, not std::exception.
    facts.domain = typeName(typeid(error));
    facts.code = 1;
    facts.localizedDescription = error.what();
    return facts;
}

ErrorFacts bridgeError(const std::exception_ptr& error) {
    try {
        // The object behind an exception_ptr can be examined only by rethrowing it. A null pointer
        // throws nothing and ends in the same "unknown" facts as a foreign exception.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return bridgeError(caught);
    } catch (...) {
    }
    ErrorFacts facts;
    facts.domain = "unknown";
    facts.code = 1;
    facts.localizedDescription = "unknown error";
    return facts;
}

std::string describeError(const std::exception& error, int depth) { return describeFacts(bridgeError(error), depth); }

std::string describeError(const std::exception_ptr& error, int depth) { return describeFacts(bridgeError(error), depth); }

}  // namespace zr::engine
