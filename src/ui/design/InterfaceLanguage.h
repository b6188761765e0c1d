#pragma once
// The language of the interface: chosen in the settings ("preferredLanguage": "system", "ru",
// "en"), read once before the first widget. Russian is the texts' own language; English comes
// from the application's catalogue; Qt's own texts from Qt's catalogues.
#include <QStringList>

#include <optional>
#include <string>

namespace zr::platform {
class UserDefaults;
}

namespace zr::ui::design {

enum class InterfaceLanguage { russian, english };

// "ru" and "en" as chosen; anything else (or nothing) follows the system: the first of Russian
// and English among its interface languages, else English.
InterfaceLanguage resolvedLanguage(const std::optional<std::string>& preferred, const QStringList& systemLanguages);

// Replaces the translators installed by an earlier call (those of the texts said below the
// interface too); false when a catalogue could not be loaded (the interface then shows the
// Russian source texts).
bool installTranslations(InterfaceLanguage language);
// Reads "preferredLanguage" and installs what it resolves to.
InterfaceLanguage installInterfaceLanguage(const platform::UserDefaults& defaults);
// The same for a process without an application object (a command-line verb): only the texts
// said below the interface follow the language.
InterfaceLanguage installCommandLineLanguage(const platform::UserDefaults& defaults);

}  // namespace zr::ui::design
