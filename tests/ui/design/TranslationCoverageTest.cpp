/*
 * Runs lupdate over the sources and checks what it collects: each text has a finished translation,
 * placeholders survive, aliased texts sit in the application context, and Russian literals of the
 * views are not missed. runLupdate writes a .ts file, parsed turns it into messages, and the tests
 * walk those. The updated copy of the committed catalogue is built once and shared; fresh ones are
 * made per call. Failures travel in Catalogue::error, so a test asserts on it before it trusts the
 * messages. The fixture at the end instead installs the English translations and looks texts up at
 * run time.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "desktop/LocalizedText.h"
#include "ui/design/InterfaceLanguage.h"

namespace zr::ui::design {
namespace {

struct Message {
    QString context;
    QString source;
    QString comment;           // the disambiguation, if any
    QStringList translations;  // one, or the numerus forms
    bool unfinished = false;
    bool numerus = false;
    QStringList files;  // where it is said, when the run wrote locations
};

// A non-empty list does not mean success: after an XML error, parsed returns the messages read so
// far together with the error.
struct Catalogue {
    std::vector<Message> messages;
    QString error;  // why the catalogue could not be made or read
};

QString described(const Message& message) { return message.context + QStringLiteral(" | ") + message.source; }

// Reads the file as one forward stream. Text elements are consumed whole by readElementText, which
// leaves the reader on their end tag, so the outer loop simply carries on with the next token.
Catalogue parsed(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {{}, QStringLiteral("cannot open ") + file};
    Catalogue catalogue;
    QXmlStreamReader xml(&in);
    QString context;
    // Holds a value only between the start and end tags of a message. The branches below use that
    // to tell a message's own children from elements elsewhere.
    std::optional<Message> message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("context")) {
                // Cleared so that a context without a name cannot inherit the previous one.
                context.clear();
            } else if (name == QLatin1String("name") && !message) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                message = Message{};
                // The name stands before the messages in its context, so it is already known here.
                message->context = context;
                message->numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            } else if (message && name == QLatin1String("location")) {
                // Written relative to the catalogue's folder.
                const QString written = xml.attributes().value(QLatin1String("filename")).toString();
                // Canonical, because the literal test compares these with the canonical paths of
                // the files it scans. A file that does not exist gives an empty string.
                message->files << QFileInfo(QFileInfo(file).dir(), written).canonicalFilePath();
            } else if (message && name == QLatin1String("source")) {
                message->source = xml.readElementText();
            } else if (message && name == QLatin1String("comment")) {
                message->comment = xml.readElementText();
            } else if (message && name == QLatin1String("translation")) {
                const QStringView type = xml.attributes().value(QLatin1String("type"));
                message->unfinished = type == QLatin1String("unfinished");
                // Numerus forms sit inside the translation; plain text sits directly in it.
                bool numerus = false;
                QString text;
                // This inner loop is needed because the element holds either text or child
                // elements, which readElementText alone would not accept. For numerus forms,
                // `text` gathers just the whitespace between them and is dropped afterwards.
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isCharacters()) text += xml.text();
                    if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
                        numerus = true;
                        message->translations.append(xml.readElementText());
                    }
                    if (xml.isEndElement() && xml.name() == QLatin1String("translation")) break;
                }
                // An empty translation still adds one empty string, which the coverage test then
                // reports as missing.
                if (!numerus) message->translations.append(text);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message") && message) {
            catalogue.messages.push_back(std::move(*message));
            // Moving out of the optional leaves it engaged. Without the reset, the name of the
            // next context would be taken for part of a message and skipped.
            message.reset();
        }
    }
    if (xml.hasError()) catalogue.error = file + QStringLiteral(": ") + xml.errorString();
    return catalogue;
}

enum class Alias { localizedText, none };
enum class Locations { none, written };

// Runs lupdate over the sources into `target` with the options of scripts/update-translations.sh
// (or without the localizedText alias, or with the places where the texts are said).
QString runLupdate(const QString& target, Alias alias = Alias::localizedText, Locations locations = Locations::none) {
    // Returns an empty string on success and the reason otherwise. The alias makes lupdate treat
    // localizedText like QT_TR_NOOP, so a key is filed under the context lupdate works out for the
    // place of the call.
    QStringList arguments;
    if (alias == Alias::localizedText)
        arguments << QStringLiteral("-tr-function-alias") << QStringLiteral("QT_TR_NOOP+=localizedText");
    // The source folder appears twice: first as the include path for -I, then as the folder to
    // scan. Obsolete entries are dropped so that the tests do not judge texts the sources no
    // longer hold.
    arguments << QStringLiteral("-locations")
              << (locations == Locations::none ? QStringLiteral("none") : QStringLiteral("absolute"))
              << QStringLiteral("-no-obsolete") << QStringLiteral("-silent") << QStringLiteral("-I")
              << QStringLiteral(ZR_SOURCE_DIR) << QStringLiteral(ZR_SOURCE_DIR) << QStringLiteral("-ts") << target;
    QProcess lupdate;
    lupdate.start(QStringLiteral(ZR_LUPDATE), arguments);
    // waitForFinished is also false when the program could not be started or two minutes have
    // passed; the message may then end without any output from lupdate.
    if (!lupdate.waitForFinished(120000) || lupdate.exitStatus() != QProcess::NormalExit || lupdate.exitCode() != 0)
        return QStringLiteral("lupdate failed: ") + QString::fromLocal8Bit(lupdate.readAllStandardError());
    return {};
}

// The committed catalogue brought up to date with the sources, in a temporary folder.
const Catalogue& updatedCatalogue() {
    // Built on first use and kept for the whole process, a failure included, so the tests that
    // share it pay for one lupdate run. Callers get a reference to constant data and cannot
    // disturb each other.
    static const Catalogue catalogue = [] {
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("zorvika-davurod_en.ts"));
        // lupdate rewrites its target in place, so it gets a copy and the committed file stays as
        // it is.
        if (!QFile::copy(QStringLiteral(ZR_TRANSLATION_FILE), copy))
            return Catalogue{{}, QStringLiteral("cannot copy ") + QStringLiteral(ZR_TRANSLATION_FILE)};
        if (QString error = runLupdate(copy); !error.isEmpty()) return Catalogue{{}, error};
        // Has to happen inside the lambda: the temporary folder is deleted with its contents when
        // the lambda returns.
        return parsed(copy);
    }();
    return catalogue;
}

// What lupdate collects from the sources alone, into an empty catalogue.
Catalogue freshCatalogue(Alias alias, Locations locations) {
    // With no earlier catalogue to merge, the messages carry no translations. The result is good
    // for asking which texts are collected, under which context and from which files.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("fresh_en.ts"));
    if (QString error = runLupdate(file, alias, locations); !error.isEmpty()) return Catalogue{{}, error};
    return parsed(file);
}

// Both context and source must match exactly; the disambiguation is not looked at.
bool contains(const Catalogue& catalogue, const QString& context, const QString& source) {
    return std::any_of(catalogue.messages.begin(), catalogue.messages.end(),
                       [&](const Message& m) { return m.context == context && m.source == source; });
}

TEST(TranslationCoverageTest, EverySourceTextHasAFinishedEnglishTranslation) {
    const Catalogue& catalogue = updatedCatalogue();
    ASSERT_TRUE(catalogue.error.isEmpty()) << catalogue.error.toStdString();
    // Both ways texts are collected must still work, or the check below would pass on nothing.
    EXPECT_TRUE(contains(catalogue, QStringLiteral("zr::desktop"), QStringLiteral("Добавлено фото: %lld")));
    EXPECT_TRUE(contains(catalogue, QStringLiteral("zr::desktop"), QStringLiteral("Сервер отклонил отзыв")));
    EXPECT_TRUE(contains(catalogue, QStringLiteral("zr::ui::toolcolumn::Catalogue"), QStringLiteral("Дефекты кожи")));
    QStringList missing;
    for (const Message& message : catalogue.messages) {
        // One blank form is enough to count as missing. A numerus message with the forms "one
        // photo" and "" is reported, and so is a translation made of spaces.
        const bool empty =
            message.translations.isEmpty() || std::any_of(message.translations.begin(), message.translations.end(),
                                                          [](const QString& text) { return text.trimmed().isEmpty(); });
        // An entry marked unfinished is listed even when it has text.
        if (message.unfinished || empty) missing << described(message);
    }
    EXPECT_TRUE(missing.isEmpty()) << "Without an English translation (run scripts/update-translations.sh, then "
                                      "translate):\n"
                                   << missing.join(QLatin1Char('\n')).toStdString();
}

// "%lld" and "%@" are filled in order, so their sequence must stay; "%1"… may move.
std::pair<QStringList, std::multiset<QString>> placeholders(const QString& text) {
    // "%%" is an alternative of its own, so it is consumed as one mark: in "%%lld" the match is
    // "%%" and the rest is plain text. "%L1" and "%1" are different marks here.
    static const QRegularExpression mark(QStringLiteral("%(lld|@|%|n|L?[0-9]{1,2})"));
    QStringList ordered;
    std::multiset<QString> numbered;
    // The list keeps order and the multiset keeps counts. "%1 of %1" gives two of "%1" and so
    // differs from "%1 из %2", while "%2 of %1" matches it.
    for (const QRegularExpressionMatch& match : mark.globalMatch(text)) {
        const QString found = match.captured();
        if (found == QLatin1String("%lld") || found == QLatin1String("%@"))
            ordered << found;
        else
            numbered.insert(found);
    }
    return {ordered, numbered};
}

TEST(TranslationCoverageTest, TranslationsKeepTheirPlaceholders) {
    struct Row {
        QString source;
        QString translation;
        bool same;
    };
    // The comparison itself, on cases whose answer is known.
    const Row rows[] = {
        {QStringLiteral("Готово: %lld из %lld"), QStringLiteral("Done: %lld of %lld"), true},
        {QStringLiteral("Готово: %lld из %lld"), QStringLiteral("Done: %lld"), false},
        {QStringLiteral("Файл «%@»: %lld"), QStringLiteral("%lld in “%@”"), false},
        {QStringLiteral("%1 из %2"), QStringLiteral("%2 of %1"), true},
        {QStringLiteral("%1 из %2"), QStringLiteral("%1 of %1"), false},
        {QStringLiteral("50%% · %lld"), QStringLiteral("50% · %lld"), false},
    };
    // Comparing the pairs checks both parts. In the last row "50%%" yields a "%%" mark and "50%"
    // yields none, so the two differ although "%lld" agrees.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.translation.toStdString());
        EXPECT_EQ(placeholders(row.source) == placeholders(row.translation), row.same);
    }

    const Catalogue& catalogue = updatedCatalogue();
    ASSERT_TRUE(catalogue.error.isEmpty()) << catalogue.error.toStdString();
    QStringList broken;
    for (const Message& message : catalogue.messages) {
        if (message.unfinished) continue;  // the coverage test lists those
        const auto expected = placeholders(message.source);
        for (const QString& translation : message.translations) {
            // A blank form is already listed by the coverage test and would otherwise show up here
            // as having lost its placeholders.
            if (translation.trimmed().isEmpty()) continue;
            // Working copies: the erasing below must not change `expected`, which serves the next
            // form too.
            auto found = placeholders(translation);
            auto wanted = expected;
            // A numerus form may spell its count out ("one photo").
            if (message.numerus) {
                // Erasing by key removes all copies of "%n", so a form may drop or repeat the
                // count. The other marks still have to match.
                found.second.erase(QStringLiteral("%n"));
                wanted.second.erase(QStringLiteral("%n"));
            }
            if (found != wanted) broken << described(message) + QStringLiteral(" → ") + translation;
        }
    }
    EXPECT_TRUE(broken.isEmpty()) << "Placeholders lost or changed:\n" << broken.join(QLatin1Char('\n')).toStdString();
}

// localizedText looks every key up under "zr::desktop"; a call lupdate files under another
// context (an unqualified call, a namespace it cannot resolve) would never be translated.
TEST(TranslationCoverageTest, ApplicationTextsSitInTheApplicationContext) {
    // Two runs are compared. A tr() text turns up in both; a text found only with the alias came
    // from localizedText, and it has to be under "zr::desktop".
    const Catalogue& withAlias = updatedCatalogue();
    ASSERT_TRUE(withAlias.error.isEmpty()) << withAlias.error.toStdString();
    const Catalogue plain = freshCatalogue(Alias::none, Locations::none);
    ASSERT_TRUE(plain.error.isEmpty()) << plain.error.toStdString();
    std::set<std::pair<QString, QString>> withoutAlias;
    for (const Message& message : plain.messages) withoutAlias.emplace(message.context, message.source);
    QStringList astray;
    for (const Message& message : withAlias.messages) {
        // For example, a key filed under "zr::ui" with the alias on and absent from the plain run
        // is listed, while a tr() text of a widget class is in both runs and passes.
        if (message.context != QLatin1String("zr::desktop") && !withoutAlias.count({message.context, message.source}))
            astray << described(message);
    }
    EXPECT_TRUE(astray.isEmpty()) << "localizedText keys outside \"zr::desktop\" (write desktop::localizedText):\n"
                                  << astray.join(QLatin1Char('\n')).toStdString();
}

// The defaulted comparison lets the scanner test compare whole vectors.
struct Literal {
    int line = 0;
    QString text;
    bool operator==(const Literal&) const = default;
};

// The string literals of C++ code that hold Cyrillic, comments skipped, the usual escapes read.
std::vector<Literal> russianLiterals(const QByteArray& code) {
    // Applied to decoded text, not to bytes, since a Cyrillic letter takes two bytes in UTF-8.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    std::vector<Literal> literals;
    int line = 1;
    const qsizetype size = code.size();
    // Hexadecimal digits count, so the separator in 0xAB'CD is not taken for a quote. Positions
    // outside the code answer false, which allows asking about i - 1 at the very start.
    const auto isDigit = [&](qsizetype at) { return at >= 0 && at < size && std::isxdigit(uchar(code[at])); };
    // Each branch leaves i on the last byte it consumed, and ++i steps past it. A branch that runs
    // over line breaks must count them itself; a line comment stops just before its break, so the
    // next round counts it.
    for (qsizetype i = 0; i < size; ++i) {
        const char c = code[i];
        const char next = i + 1 < size ? code[i + 1] : '\0';
        if (c == '\n') {
            ++line;
        } else if (c == '/' && next == '/') {
            while (i + 1 < size && code[i + 1] != '\n') ++i;
        } else if (c == '/' && next == '*') {
            for (i += 2; i + 1 < size && !(code[i] == '*' && code[i + 1] == '/'); ++i)
                if (code[i] == '\n') ++line;
            ++i;
        } else if (c == '\'' && !(isDigit(i - 1) && isDigit(i + 1))) {  // 1'000 is a number
            // Character literals are skipped so that '"' does not open a string. A backslash skips
            // the byte after it, so '\'' does not end early.
            for (++i; i < size && code[i] != '\''; ++i)
                if (code[i] == '\\') ++i;
        } else if (c == '"') {
            // Kept apart because a literal may span lines, and it is reported where it begins.
            const int startLine = line;
            QByteArray bytes;
            if (i > 0 && code[i - 1] == 'R') {
                const qsizetype open = code.indexOf('(', i);
                if (open < 0) break;
                // In R"x(…)x" the text between the quote and the parenthesis is x, so the closing
                // is )x" and quotes inside the literal do not end it. Without an opening or
                // closing the scan stops and returns what it has.
                const QByteArray closing = ')' + code.mid(i + 1, open - i - 1) + '"';
                const qsizetype end = code.indexOf(closing, open);
                if (end < 0) break;
                bytes = code.mid(open + 1, end - open - 1);
                line += int(bytes.count('\n'));
                // Now on the closing quote; one byte less and that quote would open a new string.
                i = end + closing.size() - 1;
            } else {
                for (++i; i < size && code[i] != '"'; ++i) {
                    if (code[i] != '\\' || i + 1 >= size) {
                        bytes += code[i];
                        continue;
                    }
                    const char escaped = code[++i];
                    const int digits = escaped == 'u' ? 4 : escaped == 'U' ? 8 : 0;
                    bool ok = false;
                    const char32_t point = digits ? code.mid(i + 1, digits).toUInt(&ok, 16) : 0;
                    if (ok) {
                        bytes += QString::fromUcs4(&point, 1).toUtf8();
                        i += digits;
                    } else if (escaped == 'n') {
                        bytes += '\n';
                    } else if (escaped == '\n') {
                        // A backslash before a line break joins the lines: nothing is added to the
                        // text, but the line still counts.
                        ++line;
                    } else {
                        // Keeps the character after the backslash, which is right for an escaped
                        // quote or backslash.
                        bytes += escaped;
                    }
                }
            }
            const QString text = QString::fromUtf8(bytes);
            if (text.contains(cyrillic)) literals.push_back({startLine, text});
        }
    }
    return literals;
}

TEST(TranslationCoverageTest, RussianLiteralsAreFoundWhereTheyAreAndOnlyThere) {
    struct Row {
        QByteArray code;
        std::vector<Literal> expected;
    };
    const Row rows[] = {
        {"tr(\"Готово\"); // \"Нет\"\n", {{1, QStringLiteral("Готово")}}},
        {"/* \"Нет\"\n */ x = 1'000;\nQStringLiteral(\"Да \\u00B7 \\\"нет\\\"\")",
         {{3, QStringLiteral("Да · \"нет\"")}}},
        {"R\"x(сырой \"текст\")x\"; '\"'; tr(\"Ещё\")",
         {{1, QStringLiteral("сырой \"текст\"")}, {1, QStringLiteral("Ещё")}}},
        {"u'\"'; \"Latin only\"; \"Тоже\"", {{1, QStringLiteral("Тоже")}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code.toStdString());
        EXPECT_EQ(russianLiterals(row.code), row.expected);
    }
}

// Every Russian literal of the views must reach the catalogue: a text lupdate cannot collect (a
// translate() whose context is a variable, a literal outside tr()) would stay Russian in English.
TEST(TranslationCoverageTest, EveryRussianLiteralOfTheViewsIsCollected) {
    const Catalogue catalogue = freshCatalogue(Alias::localizedText, Locations::written);
    ASSERT_TRUE(catalogue.error.isEmpty()) << catalogue.error.toStdString();
    QStringList uncollected;
    QDirIterator files(QStringLiteral(ZR_SOURCE_DIR "/ui"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        // Same form as the paths stored by parsed, or no message would match its file.
        const QString path = QFileInfo(files.next()).canonicalFilePath();
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        ++scanned;
        for (const Literal& literal : russianLiterals(in.readAll())) {
            // A message counts only if it was collected from this very file. Part of a source is
            // enough, because adjacent literals are joined into one text while the scanner returns
            // them piece by piece. A literal may also be the disambiguation of a tr() call.
            const bool collected =
                std::any_of(catalogue.messages.begin(), catalogue.messages.end(), [&](const Message& message) {
                    return message.files.contains(path) &&
                           (message.source.contains(literal.text) || message.comment.contains(literal.text));
                });
            if (!collected)
                uncollected << path + QLatin1Char(':') + QString::number(literal.line) + QStringLiteral(": ") +
                                   literal.text;
        }
    }
    // With a wrong folder nothing would be scanned and the check below would pass on an empty
    // list.
    EXPECT_GT(scanned, 0);
    EXPECT_TRUE(uncollected.isEmpty()) << "Russian texts lupdate does not collect (use tr() or a literal context):\n"
                                       << uncollected.join(QLatin1Char('\n')).toStdString();
}

// Installed translations are shared by the whole process, so Russian is put back after each test.
// If the installation fails in SetUp, the test body is skipped, but TearDown still runs.
class EnglishCatalogue : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(installTranslations(InterfaceLanguage::english)); }
    void TearDown() override { installTranslations(InterfaceLanguage::russian); }
};

TEST_F(EnglishCatalogue, ApplicationTextsComeOutInEnglishWithTheirArguments) {
    struct Row {
        const char* key;
        std::vector<desktop::TextArgument> arguments;
        QString expected;
    };
    // Integers fill "%lld" and strings fill "%@", in order: 2 and 5 give "Done: 2 of 5". The
    // preset's name is an argument, so it stays Russian inside the English sentence.
    const Row rows[] = {
        {"Добавлено фото: %lld", {3LL}, QStringLiteral("Photos added: 3")},
        {"Готово: %lld из %lld", {2LL, 5LL}, QStringLiteral("Done: 2 of 5")},
        {"Zorvika Davurod AI %@ — это последняя версия",
         {QStringLiteral("2.4")},
         QStringLiteral("Zorvika Davurod AI 2.4 is the latest version")},
        // Keys kept in variables, collected through their marks.
        {"Не удалось определить, куда сохранить", {}, QStringLiteral("Couldn’t work out where to save")},
        {"Сервер отклонил отзыв", {}, QStringLiteral("The server declined the feedback")},
        {"Пресет «%@» удалён", {QStringLiteral("Мягкий")}, QStringLiteral("Preset “Мягкий” deleted")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(desktop::localizedText(row.key, row.arguments), row.expected);
    }
}

}  // namespace
}  // namespace zr::ui::design
