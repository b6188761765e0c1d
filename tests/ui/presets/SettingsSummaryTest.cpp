/*
 * Checks the one-line summary of a settings record: which groups it names, when it adds the
 * overall strength and how the percentage is written. Records are built from a base with each tool
 * flag off, so that a case turns on just what it is about. The percentage depends on the default
 * QLocale, which the fixture sets before each test and puts back afterwards.
 */
#include <QLocale>

#include <gtest/gtest.h>

#include "ui/presets/SettingsSummary.h"
#include "ui/tools/ToolFacts.h"

namespace zr::ui::presets {
namespace {

using settings::DavurodSettings;

// QLocale::setDefault holds for the whole process, so without TearDown the Russian locale would
// leak into other tests.
class SettingsSummaryTest : public testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Starts from the defaults and clears the flags alone, so amounts and master keep their default
// values. A new tool that is on by default has to be added here, or it would show up in every case
// built on this.
DavurodSettings allOff() {
    DavurodSettings s = DavurodSettings::defaults();
    s.heal.enabled = s.dodgeBurn.enabled = s.skinTone.enabled = s.mattify.enabled = false;
    s.eyeWhites.enabled = s.eyeBrilliance.enabled = s.teeth.enabled = false;
    s.volume.enabled = s.backdrop.enabled = s.fabric.enabled = s.powder.enabled = false;
    return s;
}

DavurodSettings allOn(double master) {
    DavurodSettings s = allOff();
    s.heal.enabled = s.dodgeBurn.enabled = s.skinTone.enabled = s.mattify.enabled = true;
    s.eyeWhites.enabled = s.eyeBrilliance.enabled = s.teeth.enabled = true;
    s.volume.enabled = s.backdrop.enabled = s.fabric.enabled = s.powder.enabled = true;
    s.master = master;
    return s;
}

struct SummaryCase {
    const char* name;
    DavurodSettings settings;
    QString expected;
};

TEST_F(SettingsSummaryTest, NamesTheGroupsThatAreOnAndAStrengthAwayFromNormal) {
    const QString nbsp(QChar(0x00A0));
    DavurodSettings powderOnly = allOff();
    powderOnly.powder.enabled = true;
    DavurodSettings eyesOnly = allOff();
    eyesOnly.eyeBrilliance.enabled = true;
    DavurodSettings fabricOnly = allOff();
    fabricOnly.fabric.enabled = true;
    // A settings value and not a function: the lambda is called on the spot with master 0.
    // withMaster below is the reusable one.
    DavurodSettings defaultsAt = [](double master) {
        DavurodSettings s = DavurodSettings::defaults();
        s.master = master;
        return s;
    }(0);
    const auto withMaster = [](double master) {
        DavurodSettings s = DavurodSettings::defaults();
        s.master = master;
        return s;
    };
    // Amounts play no part: an enabled tool at amount 0 still names its group.
    DavurodSettings zeroAmount = allOff();
    zeroAmount.teeth.enabled = true;
    zeroAmount.teeth.amount = 0;
    const SummaryCase cases[] = {
        {"defaults", DavurodSettings::defaults(), "Кожа, глаза, зубы"},
        {"powder only", powderOnly, "Кожа"},
        {"eye brilliance only", eyesOnly, "Глаза"},
        {"fabric only", fabricOnly, "Одежда"},
        {"zero amount", zeroAmount, "Зубы"},
        {"all off", allOff(), "Все инструменты выключены"},
        {"all off, strong",
         [&] {
             // With no group on, a strength of 150 % has nothing to act on and is left out.
             auto s = allOff();
             s.master = 1.5;
             return s;
         }(),
         "Все инструменты выключены"},
        {"master 0", defaultsAt, "Все инструменты выключены"},
        {"master 0.001", withMaster(0.001), "Все инструменты выключены"},
        {"master NaN", withMaster(std::nan("")), "Все инструменты выключены"},
        {"master 0.997", withMaster(0.997), "Кожа, глаза, зубы"},
        {"master 1.003", withMaster(1.003), "Кожа, глаза, зубы"},
        {"master 0.99", withMaster(0.99), "Кожа, глаза, зубы · сила 99" + nbsp + "%"},
        {"master 1.01", withMaster(1.01), "Кожа, глаза, зубы · сила 101" + nbsp + "%"},
        {"master 1.0041", withMaster(1.0041), "Кожа, глаза, зубы · сила 100" + nbsp + "%"},
        {"master 0.002", withMaster(0.002), "Кожа, глаза, зубы · сила 0" + nbsp + "%"},
        {"everything at 1.5", allOn(1.5), "Кожа, глаза, зубы, объём, фон, одежда · сила 150" + nbsp + "%"},
    };
    for (const auto& c : cases) EXPECT_EQ(summaryText(c.settings), c.expected) << c.name;
}

// Both calls pass the same number and differ in the default locale alone, so the locale has to be
// read at each call and not cached.
TEST_F(SettingsSummaryTest, StrengthFollowsTheInterfaceLanguage) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(localePercentText(1.5), "150%");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(localePercentText(1.5), QStringLiteral("150\u00A0%"));
}

// A tool whose row gives no word, or whose flag the summary does not read, drops out of the line.
TEST_F(SettingsSummaryTest, EveryToolAloneIsNamedByItsWord) {
    for (const settings::DavurodTool tool : settings::allCases<settings::DavurodTool>()) {
        DavurodSettings s = allOff();
        // Each tool's record may be a type of its own, so the callback is generic and takes a
        // pointer to the member; through it the one flag is set without a switch over the tools.
        DavurodSettings::withToolRecord(tool, [&](auto record) { (s.*record).enabled = true; });
        const QString word = tools::summaryWord(tool);
        // The line opens with a capital, so just the first letter of the word is raised, as in
        // «зубы» and «Зубы».
        EXPECT_EQ(summaryText(s), word.left(1).toUpper() + word.mid(1)) << settings::rawValue(tool);
    }
}

}  // namespace
}  // namespace zr::ui::presets
