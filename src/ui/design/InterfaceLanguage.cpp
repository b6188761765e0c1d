/*
 * Resolves the language from the setting and the system list, then installs catalogues on two
 * separate paths. Texts said below the interface go through a lookup function handed to the
 * platform layer, while widget texts go through translators registered with the application.
 * `installInterfaceLanguage` sets up both paths and `installCommandLineLanguage` only the first.
 */
#include "ui/design/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/LocalizedText.h"
#include "platform/UserDefaults.h"
#include "platform/UserText.h"

namespace zr::ui::design {
namespace {

// Owns the registered translators: Qt keeps only pointers to them, so they must live as long as
// they are installed.
std::vector<std::unique_ptr<QTranslator>>& installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

const QString englishCatalogue = QStringLiteral("zorvika-davurod_en");
const QString catalogueFolder = QStringLiteral(":/i18n");

// The texts said below the interface (errors of loading and saving) from the same catalogue; it
// needs no application object, so a command-line verb has it too.
bool installCoreCatalogue(InterfaceLanguage language) {
    if (language != InterfaceLanguage::english) {
        platform::installUserTextCatalogue(nullptr);
        return true;
    }
    // Shared, because the lookup function below is copyable and every copy must keep the catalogue
    // alive.
    auto translator = std::make_shared<QTranslator>();
    if (!translator->load(englishCatalogue, catalogueFolder)) {
        platform::installUserTextCatalogue(nullptr);
        return false;
    }
    // Read on any thread; nothing changes a loaded catalogue.
    platform::installUserTextCatalogue([translator](const char* key) -> std::optional<std::string> {
        const QString text = translator->translate(desktop::textContext, key);
        // `translate` gives an empty text for a key it does not know; none tells the caller that
        // there is no translation.
        if (text.isEmpty()) return std::nullopt;
        return text.toStdString();
    });
    return true;
}

}  // namespace

InterfaceLanguage resolvedLanguage(const std::optional<std::string>& preferred, const QStringList& systemLanguages) {
    if (preferred == "ru") return InterfaceLanguage::russian;
    if (preferred == "en") return InterfaceLanguage::english;
    for (const QString& language : systemLanguages) {
        // Cuts region and script off either spelling: "ru-RU" and "ru_RU" both become "ru". For
        // the list "de-DE", "ru-RU", "en-US" the German entry is skipped and Russian wins.
        const QString code = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        if (code == QLatin1String("ru")) return InterfaceLanguage::russian;
        if (code == QLatin1String("en")) return InterfaceLanguage::english;
    }
    return InterfaceLanguage::english;
}

bool installTranslations(InterfaceLanguage language) {
    for (auto& translator : installed()) QCoreApplication::removeTranslator(translator.get());
    installed().clear();
    // A failure here or in `load` only clears the result; the remaining steps still run, so
    // whatever can be loaded is installed.
    bool complete = installCoreCatalogue(language);
    const auto load = [&complete](const QString& name, const QString& folder) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(name, folder)) {
            complete = false;
            return;
        }
        QCoreApplication::installTranslator(translator.get());
        installed().push_back(std::move(translator));
    };
    if (language == InterfaceLanguage::english) {
        load(englishCatalogue, catalogueFolder);
    } else {
        // Our texts are written in Russian; only Qt's own dialogs and menus need a catalogue.
        load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    // Affects `QLocale` objects default-constructed from now on, so numbers and dates formatted
    // through them follow the interface, not the system.
    QLocale::setDefault(QLocale(language == InterfaceLanguage::english ? QLocale::English : QLocale::Russian));
    return complete;
}

InterfaceLanguage installInterfaceLanguage(const platform::UserDefaults& defaults) {
    const InterfaceLanguage language =
        resolvedLanguage(defaults.string("preferredLanguage"), QLocale::system().uiLanguages());
    installTranslations(language);
    return language;
}

InterfaceLanguage installCommandLineLanguage(const platform::UserDefaults& defaults) {
    const InterfaceLanguage language =
        resolvedLanguage(defaults.string("preferredLanguage"), QLocale::system().uiLanguages());
    installCoreCatalogue(language);
    return language;
}

}  // namespace zr::ui::design
