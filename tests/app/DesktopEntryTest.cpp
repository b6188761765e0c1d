// The desktop entry, the MIME types and the icons as installed: the entry passes
// desktop-file-validate, every accepted image extension has its type in the entry, the preset
// type is declared, and every icon size is there.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "engine/loading/LoadedImage.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

namespace fs = std::filesystem;

// Glob extension → type, from a shared-mime-info XML file.
std::map<std::string, std::string> globsOf(const fs::path& file, bool& parsed) {
    std::map<std::string, std::string> globs;
    QFile input(QString::fromStdString(file.string()));
    // A file that does not open leaves parsed false, which also keeps the loop below from running.
    parsed = input.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&input);
    QString type;
    while (parsed && !xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        // The type stands on the enclosing mime-type element, so it is remembered here for the
        // glob elements that follow inside it.
        if (xml.name() == QStringLiteral("mime-type")) type = xml.attributes().value(QStringLiteral("type")).toString();
        if (xml.name() == QStringLiteral("glob")) {
            // Only "*." patterns count, stored in lower case without those two characters: "*.PNG"
            // becomes "png". Literal file names are passed over, and a repeated extension keeps
            // its last type.
            const QString pattern = xml.attributes().value(QStringLiteral("pattern")).toString();
            if (pattern.startsWith(QStringLiteral("*.")))
                globs[pattern.mid(2).toLower().toStdString()] = type.toStdString();
        }
    }
    // The reader's atEnd() is also true after a syntax error, so only hasError() tells a whole
    // file from a broken one. The globs read up to the error are still returned.
    parsed = parsed && !xml.hasError();
    return globs;
}

// The desktop's own database: "weight:type:*.ext" lines.
std::map<std::string, std::string> systemGlobs() {
    std::map<std::string, std::string> globs;
    // Where the database does not exist, no line is read and the map stays empty.
    std::ifstream in("/usr/share/mime/globs2");
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        // Lines without two colons are skipped. If even the first is missing, first + 1 wraps
        // round to 0 and the second search finds nothing either.
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string pattern = line.substr(second + 1);
        if (pattern.rfind("*.", 0) != 0) continue;
        std::string extension = pattern.substr(2);
        // The cast is needed because tolower() is undefined for negative values, which a plain
        // char can hold for bytes above 127.
        for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
        // For "50:image/png:*.png" the colons are at 2 and 12, so the type is the 9 characters
        // from 3. Unlike an assignment, emplace keeps the first line listed for an extension.
        globs.emplace(extension, line.substr(first + 1, second - first - 1));
    }
    return globs;
}

TEST(DesktopEntry, InstalledEntryTypesAndIconsAreComplete) {
    zr::test::TempDir prefix;
    // Installs the finished build into a temporary prefix, so the checks see the tree as a user
    // would get it. The paths are quoted for the shell, and the output goes to a log inside the
    // prefix.
    const std::string install = "cmake --install \"" ZR_BUILD_DIR "\" --prefix \"" + prefix.path().string() +
                                "\" > \"" + (prefix.path() / "install.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0);
    const fs::path share = prefix.path() / "share";
    const fs::path entry = share / "applications" / "zorvika-davurod.desktop";
    ASSERT_TRUE(fs::exists(entry));
    const std::string validate = "desktop-file-validate \"" + entry.string() + "\"";
    EXPECT_EQ(std::system(validate.c_str()), 0) << "desktop-file-utils must be installed (scripts/install-deps.sh)";

    // Keys of the entry's one group, read as written (no list or comment rules of ini files).
    std::map<std::string, std::string> keys;
    std::ifstream in(entry);
    // Split at the first equals sign, so a value may contain more of them; the group header has
    // none and is skipped.
    for (std::string line; std::getline(in, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    // A missing key reads as an empty string through operator[], so it fails the comparison like a
    // wrong value.
    EXPECT_EQ(keys["Exec"], "zorvika-davurod %U");
    EXPECT_EQ(keys["Icon"], "zorvika-davurod");
    EXPECT_EQ(keys["StartupWMClass"], "zorvika-davurod");
    std::set<std::string> types;
    // Desktop entry lists usually end in a semicolon, which would otherwise add an empty type.
    for (const QString& type : QString::fromStdString(keys["MimeType"]).split(';', Qt::SkipEmptyParts))
        types.insert(type.toStdString());
    EXPECT_TRUE(types.count("x-scheme-handler/zorvika-retouch"));

    bool parsed = false;
    const auto ours = globsOf(share / "mime" / "packages" / "zorvika-davurod.xml", parsed);
    ASSERT_TRUE(parsed);
    // Fatal, because at() on the next line throws when the preset extension is not there.
    ASSERT_EQ(ours.count("zrpreset"), 1u);
    EXPECT_TRUE(types.count(ours.at("zrpreset")));
    const auto system = systemGlobs();
    for (const std::string& extension : engine::LoadedImage::imageExtensions()) {
        // Our own declaration is asked first and the desktop's database only for what it lacks.
        auto found = ours.find(extension);
        if (found == ours.end()) found = system.find(extension);
        ASSERT_NE(found, system.end()) << extension << " has no type in the desktop's database or ours";
        EXPECT_TRUE(types.count(found->second)) << extension << " → " << found->second;
    }

    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        // Size 48, for example, is looked for in hicolor/48x48/apps.
        const fs::path icon = share / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                              "apps" / "zorvika-davurod.png";
        EXPECT_TRUE(fs::exists(icon)) << icon;
    }
    EXPECT_TRUE(fs::exists(share / "icons" / "hicolor" / "scalable" / "apps" / "zorvika-davurod.svg"));
}

}  // namespace
}  // namespace zr::app
