#include "desktop/LocalizedText.h"

#include <QCoreApplication>

#include <string>

#include "platform/UserText.h"

namespace zr::desktop {
namespace {

platform::UserTextArgument plain(const TextArgument& argument) {
    if (const long long* number = std::get_if<long long>(&argument)) return *number;
    return std::get<QString>(argument).toStdString();
}

}  // namespace

QString localizedText(const char* key, const std::vector<TextArgument>& arguments) {
    // The catalogue keeps the placeholders, so the translation is filled as the key would be.
    const std::string text = QCoreApplication::translate(textContext, key).toStdString();
    std::vector<platform::UserTextArgument> filling;
    filling.reserve(arguments.size());
    for (const TextArgument& argument : arguments) filling.push_back(plain(argument));
    return QString::fromStdString(platform::filledText(text, filling));
}

}  // namespace zr::desktop
