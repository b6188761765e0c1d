// Colours, fonts, spacings and corner radii of the views come from the design library's tokens
// and scales: outside it no view makes a grey, an RGB colour, a wash or a font of its own, nor
// writes a spacing, margin or corner radius as a number.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace zr::ui::design {
namespace {

// One finding: the line it starts on, counted from 1, and the name reported for it. Equality
// covers both, which lets the table test compare whole lists.
struct Bypass {
    int line = 0;
    QString call;
    bool operator==(const Bypass&) const = default;
};

// Comments and the insides of string literals blanked, quotes and line breaks kept.
QString plainCode(const QByteArray& code) {
    // Characters are overwritten in place and never removed, so the line numbers worked out later
    // from the blanked text fit the source.
    QByteArray plain = code;
    const qsizetype size = plain.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = plain[i];
        const char next = i + 1 < size ? plain[i + 1] : '\0';
        if (c == '/' && next == '/') {
            while (i < size && plain[i] != '\n') plain[i++] = ' ';
        } else if (c == '/' && next == '*') {
            for (; i < size && !(plain[i] == '*' && i + 1 < size && plain[i + 1] == '/'); ++i)
                if (plain[i] != '\n') plain[i] = ' ';
            // Here i is on the closing star, or at the end if the comment is never closed, when
            // there is nothing left to blank. The extra step below and the loop's own step then
            // carry it past both characters.
            if (i + 1 < size) plain[i] = plain[i + 1] = ' ';
            ++i;
        } else if (c == '"') {
            // A line break also ends the string, so a missing quote cannot blank the lines that
            // follow.
            for (++i; i < size && plain[i] != '"' && plain[i] != '\n'; ++i) {
                // Blanks the backslash and moves on to the character it escapes, so an escaped
                // quote does not end the string.
                if (plain[i] == '\\' && i + 1 < size) plain[i++] = ' ';
                plain[i] = ' ';
            }
        }
    }
    return QString::fromUtf8(plain);
}

// The top-level arguments of the call whose opening parenthesis is at `open`.
QStringList arguments(const QString& code, qsizetype open) {
    QStringList found;
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype i = open + 1; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            // Depth 0 before the decrement means this bracket closes the call itself. For f(a, (b,
            // c)) the result is "a" and "(b, c)", as the inner comma is at depth 1. A call without
            // arguments gives one empty entry, not an empty list.
            if (depth-- == 0) {
                found << code.mid(start, i - start).trimmed();
                return found;
            }
        } else if (c == ',' && depth == 0) {
            found << code.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    // Reached only when the text ends before the call is closed; the unfinished last argument is
    // left out.
    return found;
}

// A size written as a number: any literal but 0, and but the half point a stroke is inset by
// when `halfPointAllowed`. A factor (after * or /) is no size.
bool holdsSizeLiteral(const QString& argument, bool halfPointAllowed) {
    // The look-around keeps digits inside names out, so the 10 of Radius::pt10 is not taken for a
    // number.
    static const QRegularExpression number(QStringLiteral("(?<![\\w.])(\\d+(?:\\.\\d+)?)(?![\\w.])"));
    auto matches = number.globalMatch(argument);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const double value = match.captured(1).toDouble();
        if (value == 0 || (halfPointAllowed && value == 0.5)) continue;
        // Only the text in front of the literal decides: the 2 in chip.height() / 2 follows a
        // slash and is passed over, while the 4 in room + 4 is reported.
        const QString before = argument.left(match.capturedStart()).trimmed();
        if (before.endsWith(QLatin1Char('*')) || before.endsWith(QLatin1Char('/'))) continue;
        return true;
    }
    return false;
}

// Colours, fonts, spacings and radii written at a call site instead of taken from the design
// library, with the line each starts on.
std::vector<Bypass> tokenBypasses(const QByteArray& source) {
    // QColor counts only when a digit or a quote follows its parenthesis, so QColor() and
    // QColor(base) pass. The name lands in group 1 for the functions and in group 2 for the Qt
    // colours; the QColor branch captures nothing.
    static const QRegularExpression madeColour(QStringLiteral(
        "\\b(whiteLevel|fromRgbF?|fromRgba|fromHsvF?|fromHslF?|ZRFont::system)\\s*\\(|"
        "\\bQColor\\s*\\(\\s*(?=[\\d\"])|"
        "\\bQt::(white|black|gray|darkGray|lightGray|red|green|blue|cyan|magenta|yellow)\\b"));
    static const QRegularExpression sized(QStringLiteral(
        "\\b(withOpacity|setSpacing|addSpacing|setHorizontalSpacing|setVerticalSpacing|setContentsMargins|"
        "addRoundedRect|drawRoundedRect|paintRounded|paintShadow)\\s*\\("));
    // The number must reach the semicolon on its own, so a radius set from Radius::pt9 does not
    // match, while both a constant and a member such as body.radius do.
    static const QRegularExpression radiusConstant(QStringLiteral("\\b\\w*[rR]adius\\s*=\\s*(\\d+(?:\\.\\d+)?)\\s*;"));
    // Anchored at the end only, so any namespace in front of ZRPalette is accepted.
    static const QRegularExpression pureInk(QStringLiteral("(?:ZRPalette::)?(white|black)\\(\\)$"));
    static const QRegularExpression number(QStringLiteral("^\\d+(?:\\.\\d+)?$"));
    static const QRegularExpression textPair(
        QStringLiteral("\\{\\s*(?:\\w+::)*ZRFont::\\w+\\(\\)\\s*,\\s*(?:\\w+::)*ZRPalette::\\w+\\(\\)\\s*\\}"));

    const QString code = plainCode(source);
    // Counts the line breaks before the position and adds 1, so a call spread over several lines
    // is reported where it starts.
    const auto lineAt = [&code](qsizetype at) { return int(code.left(at).count(QLatin1Char('\n'))) + 1; };
    std::vector<Bypass> found;
    auto colours = madeColour.globalMatch(code);
    while (colours.hasNext()) {
        const auto match = colours.next();
        QString call = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        if (call.isEmpty()) call = QStringLiteral("QColor");
        found.push_back({lineAt(match.capturedStart()), call});
    }
    auto pairs = textPair.globalMatch(code);
    while (pairs.hasNext()) found.push_back({lineAt(pairs.next().capturedStart()), QStringLiteral("text style")});
    auto calls = sized.globalMatch(code);
    while (calls.hasNext()) {
        const auto match = calls.next();
        const QString call = match.captured(1);
        // The match ends just behind the opening parenthesis, so one step back is the position
        // arguments() expects.
        const QStringList args = arguments(code, match.capturedEnd() - 1);
        bool bypass = false;
        if (call == QLatin1String("withOpacity")) {
            // Both conditions are needed: another palette colour may take a plain number, and
            // white or black may take a computed opacity.
            bypass = args.size() == 2 && pureInk.match(args[0]).hasMatch() && number.match(args[1]).hasMatch();
        } else if (call == QLatin1String("addRoundedRect") || call == QLatin1String("drawRoundedRect")) {
            // Argument 0 is the rectangle, whose adjusted() insets may hold numbers, so checking
            // starts behind it. The half point is allowed in the radii for Radius::pt10 - 0.5.
            for (qsizetype i = 1; i < args.size(); ++i) bypass = bypass || holdsSizeLiteral(args[i], true);
        } else if (call == QLatin1String("paintRounded") || call == QLatin1String("paintShadow")) {
            // Only the third argument, the radius, is checked. In paintShadow(p, card,
            // Radius::pt18, shadow, 24, {0, 10}) the 24 and the offset are therefore no findings.
            bypass = args.size() > 3 && holdsSizeLiteral(args[2], true);
        } else {
            // The spacing and margin calls: every argument is a size, and not even a half point is
            // let through.
            for (const QString& arg : args) bypass = bypass || holdsSizeLiteral(arg, false);
        }
        if (bypass) found.push_back({lineAt(match.capturedStart()), call});
    }
    auto constants = radiusConstant.globalMatch(code);
    while (constants.hasNext()) {
        const auto match = constants.next();
        if (match.captured(1).toDouble() != 0) found.push_back({lineAt(match.capturedStart()), QStringLiteral("radius")});
    }
    // Each pass above adds its own kind of finding, so the list has to be put into line order
    // before it is returned or compared.
    std::sort(found.begin(), found.end(), [](const Bypass& a, const Bypass& b) { return a.line < b.line; });
    return found;
}

TEST(TokenUseTest, BypassesAreFoundInCodeAndNotInCommentsOrTexts) {
    // A row with an empty list states that its code must give no finding at all. The comparison is
    // exact, so a finding too many fails as much as a missing one.
    struct Row {
        QByteArray code;
        std::vector<Bypass> expected;
    };
    const QString colour = QStringLiteral("QColor");
    const Row rows[] = {
        // Colours and fonts made by hand.
        {"p.setColor(whiteLevel(0.5)); // whiteLevel(1)\n", {{1, QStringLiteral("whiteLevel")}}},
        {"/* QColor::fromRgbF(1, 0, 0)\n */ x = design::whiteLevel (1, 0.2);", {{2, QStringLiteral("whiteLevel")}}},
        {"f(\"ZRFont::system(11, w)\");\nauto f = design::ZRFont::system(11, QFont::Normal);",
         {{2, QStringLiteral("ZRFont::system")}}},
        {"QColor::fromRgbF(0.1f, 0.2f, 0.3f); myWhiteLevel(1); ZRFont::caption();", {{1, QStringLiteral("fromRgbF")}}},
        {"body.shadow = QColor(0, 0, 0, 46);\nQColor(\"#202020\");\nQColor none; QColor(); QColor(base);",
         {{1, colour}, {2, colour}}},
        {"QColor::fromRgb(10, 20, 30); p.setPen(Qt::white); pixmap.fill(Qt::transparent);",
         {{1, QStringLiteral("fromRgb")}, {1, QStringLiteral("white")}}},
        // White or black at an opacity written as a number; worked out while painting is fine.
        {"fill(withOpacity(design::ZRPalette::black(), 0.45));\nwithOpacity(ZRPalette::white(),\n 0.03);",
         {{1, QStringLiteral("withOpacity")}, {2, QStringLiteral("withOpacity")}}},
        {"withOpacity(ZRPalette::black(), dark); withOpacity(ZRPalette::accent(), 0.12); "
         "withOpacity(ZRPalette::cellShade(), 0);",
         {}},
        // Inline font and colour pairs instead of a named text style.
        {"styledLabel(t, {design::ZRFont::caption(), design::ZRPalette::textTertiary()}, this);\n"
         "styledLabel(t, design::TextStyle::note(), this); styledLabel(t, {font, colour});",
         {{1, QStringLiteral("text style")}}},
        // Spacings and margins as numbers; zero and steps of the scale are fine.
        {"row->setSpacing(8);\nrow->setSpacing(0); row->addSpacing(design::Space::pt6);\nrow->addSpacing(12);",
         {{1, QStringLiteral("setSpacing")}, {3, QStringLiteral("addSpacing")}}},
        {"l->setContentsMargins(0, 0, 0, 0);\nl->setContentsMargins(room + 4, 0,\n room, 0);\n"
         "l->setContentsMargins(design::margins(design::Space::pt12)); grid->setVerticalSpacing(6);",
         {{2, QStringLiteral("setContentsMargins")}, {4, QStringLiteral("setVerticalSpacing")}}},
        // Corner radii as numbers; a stroke's half-point inset and a capsule's half height are fine.
        {"path.addRoundedRect(r, 6, 6);\np.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);\n"
         "p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), Radius::pt10 - 0.5, Radius::pt10 - 0.5);\n"
         "path.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);",
         {{1, QStringLiteral("addRoundedRect")}, {2, QStringLiteral("drawRoundedRect")}}},
        {"paintRounded(p, QRectF(rect()), 14, fill, edge);\npaintShadow(p, card, Radius::pt18, shadow, 24, {0, 10});\n"
         "paintShadow(p, card, 18, shadow, 24, QPointF(0, 10));",
         {{1, QStringLiteral("paintRounded")}, {3, QStringLiteral("paintShadow")}}},
        {"constexpr double radius = 11;\nstatic constexpr double cornerRadius = design::Radius::pt9;\n"
         "double radius = 0;\nbody.radius = 12;",
         {{1, QStringLiteral("radius")}, {4, QStringLiteral("radius")}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code.toStdString());
        EXPECT_EQ(tokenBypasses(row.code), row.expected);
    }
}

TEST(TokenUseTest, ViewsOutsideTheDesignLibraryUseTokensOnly) {
    // Both sides are canonical paths, so links or dots in ZR_SOURCE_DIR cannot spoil the
    // comparison. The slash at the end keeps a sibling folder whose name merely starts with
    // "design" from being skipped.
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
            // Findings are gathered over all the files and reported together as path, line and
            // call, so one run shows everything there is to change.
            for (const Bypass& bypass : tokenBypasses(in.readAll()))
                bypasses << path + QLatin1Char(':') + QString::number(bypass.line) + QStringLiteral(": ") + bypass.call;
        }
    }
    // A scan that found no files would have no bypasses either and would pass; this makes a wrong
    // folder or filter fail instead.
    EXPECT_GT(scanned, 100);
    EXPECT_TRUE(bypasses.isEmpty())
        << "Colours, fonts, spacings or radii made outside the design library (use ZRPalette, ZRFont, "
           "TextStyle, Space and Radius):\n"
        << bypasses.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace zr::ui::design
