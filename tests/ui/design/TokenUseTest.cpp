// Colours and fonts of the views come from the palette and font tokens: outside the design
// library no view makes a grey, an RGB colour or a font at a size of its own.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace zr::ui::design {
namespace {

struct Bypass {
    int line = 0;
    QString call;
    bool operator==(const Bypass&) const = default;
};

// The calls that make a colour or font outside the tokens, comments and string literals skipped.
std::vector<Bypass> tokenBypasses(const QByteArray& code) {
    static const QRegularExpression call(QStringLiteral("\\b(whiteLevel|fromRgbF|ZRFont::system)\\s*\\("));
    std::vector<Bypass> found;
    QByteArray plain = code;
    const qsizetype size = plain.size();
    // Blank out comments and literals, keeping the line breaks.
    for (qsizetype i = 0; i < size; ++i) {
        const char c = plain[i];
        const char next = i + 1 < size ? plain[i + 1] : '\0';
        if (c == '/' && next == '/') {
            while (i < size && plain[i] != '\n') plain[i++] = ' ';
        } else if (c == '/' && next == '*') {
            for (; i < size && !(plain[i] == '*' && i + 1 < size && plain[i + 1] == '/'); ++i)
                if (plain[i] != '\n') plain[i] = ' ';
            if (i + 1 < size) plain[i] = plain[i + 1] = ' ';
            ++i;
        } else if (c == '"') {
            for (plain[i++] = ' '; i < size && plain[i] != '"' && plain[i] != '\n'; ++i) {
                if (plain[i] == '\\' && i + 1 < size) plain[i++] = ' ';
                plain[i] = ' ';
            }
            if (i < size && plain[i] == '"') plain[i] = ' ';
        }
    }
    const QStringList lines = QString::fromUtf8(plain).split(QLatin1Char('\n'));
    for (int line = 0; line < lines.size(); ++line) {
        auto matches = call.globalMatch(lines[line]);
        while (matches.hasNext()) found.push_back({line + 1, matches.next().captured(1)});
    }
    return found;
}

TEST(TokenUseTest, BypassesAreFoundInCodeAndNotInCommentsOrTexts) {
    struct Row {
        QByteArray code;
        std::vector<Bypass> expected;
    };
    const Row rows[] = {
        {"p.setColor(whiteLevel(0.5)); // whiteLevel(1)\n", {{1, QStringLiteral("whiteLevel")}}},
        {"/* QColor::fromRgbF(1, 0, 0)\n */ x = design::whiteLevel (1, 0.2);", {{2, QStringLiteral("whiteLevel")}}},
        {"f(\"ZRFont::system(11, w)\");\nauto f = design::ZRFont::system(11, QFont::Normal);",
         {{2, QStringLiteral("ZRFont::system")}}},
        {"QColor::fromRgbF(0.1f, 0.2f, 0.3f); myWhiteLevel(1); ZRFont::caption();", {{1, QStringLiteral("fromRgbF")}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code.toStdString());
        EXPECT_EQ(tokenBypasses(row.code), row.expected);
    }
}

TEST(TokenUseTest, ViewsOutsideTheDesignLibraryUseTokensOnly) {
    const QString design = QFileInfo(QStringLiteral(ZR_SOURCE_DIR "/ui/design")).canonicalFilePath() + QLatin1Char('/');
    QStringList bypasses;
    int scanned = 0;
    for (const char* folder : {ZR_SOURCE_DIR "/ui", ZR_SOURCE_DIR "/app"}) {
        QDirIterator files(QString::fromUtf8(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = QFileInfo(files.next()).canonicalFilePath();
            if (path.startsWith(design)) continue;
            QFile in(path);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
            ++scanned;
            for (const Bypass& bypass : tokenBypasses(in.readAll()))
                bypasses << path + QLatin1Char(':') + QString::number(bypass.line) + QStringLiteral(": ") + bypass.call;
        }
    }
    EXPECT_GT(scanned, 100);
    EXPECT_TRUE(bypasses.isEmpty()) << "Colours or fonts made outside the tokens (use ZRPalette and ZRFont):\n"
                                    << bypasses.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace zr::ui::design
