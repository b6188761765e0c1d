/*
 * Pins the kernel signature table: its row counts, sample rows at fixed positions, the parameter
 * codes and the field names derived from kernel names. Each test reads the table afresh and keeps
 * its own tallies. Adding or removing a row changes the totals, and moving one can shift the
 * indices that are checked, so both have to be updated together with the table.
 */
#include <gtest/gtest.h>

#include <set>

#include "kernels/KernelSignature.h"

namespace zr::kernels {
namespace {

TEST(KernelSignature, CountsOfTheTables) {
    const auto& table = KernelSignature::table();
    int general = 0, fields = 0, featured = 0, tolerated = 0;
    std::set<std::string_view> names, fieldNames;
    for (const auto& row : table) {
        general += row.general;
        if (!row.field.empty()) ++fields, fieldNames.insert(row.field);
        // Tolerated rows are taken out first so that they don't count as featured. A row with some
        // other feature but no field counts in neither group, as zr_dither does.
        if (row.feature == "tolerated")
            ++tolerated;
        else if (!row.feature.empty() && !row.field.empty())
            ++featured;
        names.insert(row.name);
    }
    EXPECT_EQ(table.size(), 106u);
    // The set drops duplicates, so a size equal to the row count proves that no kernel name occurs
    // twice.
    EXPECT_EQ(names.size(), 106u);
    EXPECT_EQ(general, 14);
    EXPECT_EQ(fields, 105);
    EXPECT_EQ(fieldNames.size(), 105u);
    EXPECT_EQ(featured, 40);
    EXPECT_EQ(tolerated, 5);
    // 105 − 40 − 5 = 60 rows that have a field and no feature; the subtraction holds as long as
    // each tolerated row has a field.
    EXPECT_EQ(fields - featured - tolerated, 60);  // core kernels
    EXPECT_EQ(KernelSignature::lookTable().size(), 2u);
}

TEST(KernelSignature, RowsVerbatim) {
    const auto& table = KernelSignature::table();
    EXPECT_EQ(table[0], (KernelSignature{"zr_to_lab", false, "i", "toLab", ""}));
    EXPECT_EQ(table[8], (KernelSignature{"zr_blob_score", true, "iiiiii44441", "blobScore", ""}));
    EXPECT_EQ(table[11], (KernelSignature{"zr_heal_halo", false, "iiiii", "healHalo", "halo"}));
    EXPECT_EQ(table[54], (KernelSignature{"zr_field_prob", false, "iiiiiii4444", "fieldProb", "field"}));
    EXPECT_EQ(table[77], (KernelSignature{"zr_db_tensor", true, "iii211", "dodgeTensor", "dodgeBurn"}));
    EXPECT_EQ(table[81], (KernelSignature{"zr_tone", false, "iiiiiiiiii444", "tone", "skinTone"}));
    EXPECT_EQ(table[98], (KernelSignature{"zr_overlay", false, "ii41", "overlay", "tolerated"}));
    // The code string follows the argument order: seven images, a float, six vectors and a float,
    // as the compose tests pass them.
    EXPECT_EQ(table[99], (KernelSignature{"zr_compose", true, "iiiiiii14444441", "compose", ""}));
    EXPECT_EQ(table[100], (KernelSignature{"zr_dither", false, "ii1", "", "dither"}));
    EXPECT_EQ(KernelSignature::lookTable()[0], (KernelSignature{"zr_look", true, "iii4444444444", "", "look"}));
    EXPECT_EQ(KernelSignature::lookTable()[1], (KernelSignature{"zr_look_protect", false, "ii4", "", "look"}));
    // This row sits in the look table, so the lookup by name has to cover both tables.
    EXPECT_EQ(KernelSignature::find("zr_look_protect")->parameters, "ii4");
    EXPECT_FALSE(KernelSignature::find("zr_nothing"));
}

TEST(KernelSignature, ParameterCodesAndNames) {
    for (const auto& row : KernelSignature::table()) {
        EXPECT_EQ(row.name.substr(0, 3), "zr_");
        // A lone "i" is valid, as for zr_to_lab.
        EXPECT_EQ(row.parameters.find_first_not_of("i1234"), std::string_view::npos) << row.name;
        EXPECT_EQ(row.parameters.front(), 'i') << row.name;
    }
}

TEST(KernelSignature, FieldNamesFollowTheRuleAndItsExceptions) {
    for (const auto& row : KernelSignature::table()) {
        if (!row.field.empty()) {
            EXPECT_EQ(kernelFieldName(row.name), row.field);
        }
    }
    // The plain rule drops "zr_" and joins the rest in camel case, so zr_heal_closed gives
    // healClosed. The exceptions go by the whole name, not by the word: "sq" becomes Square in one
    // kernel and Squares in another, and "prob" is spelled out for skin and teeth but not for
    // field.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"zr_band_sq", "bandSquare"},
        {"zr_max", "maximum"},
        {"zr_mul", "multiply"},
        {"zr_db_squares", "dodgeSquares"},
        {"zr_db_local", "dodgeLocal"},
        {"zr_db_tensor", "dodgeTensor"},
        {"zr_fabric_sq", "fabricSquares"},
        {"zr_skin_prob", "skinProbability"},
        {"zr_gf_prep", "guidedPrep"},
        {"zr_gf_coef", "guidedCoefficients"},
        {"zr_gf_apply", "guidedApply"},
        {"zr_teeth_prob", "teethProbability"},
        {"zr_field_prob", "fieldProb"},
        {"zr_to_lab", "toLab"},
        {"zr_pack4", "pack4"},
        {"zr_heal_closed", "healClosed"},
    };
    for (const auto& [function, field] : cases) EXPECT_EQ(kernelFieldName(function), field);
}

}  // namespace
}  // namespace zr::kernels
