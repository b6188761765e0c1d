// The program's registrations: each kernel declared once, the signature view following them,
// and each general kernel's region rule reading what its body's comment says.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kernels/KernelRegistry.h"
#include "kernels/KernelSignature.h"
#include "kernels/RegionRules.h"

namespace zr::kernels {
namespace {

using imaging::Rect;

TEST(KernelRegistrations, TheSignatureViewShowsEveryRegistrationOnce) {
    // One set serves both tables, so a name repeated across them is caught as well as one repeated
    // within a table.
    std::set<std::string_view> viewed;
    for (const auto* rows : {&KernelSignature::table(), &KernelSignature::lookTable()}) {
        for (const auto& row : *rows) {
            SCOPED_TRACE(std::string(row.name));
            EXPECT_TRUE(viewed.insert(row.name).second) << "shown twice";
            const KernelEntry* e = KernelRegistry::builtIn().find(row.name);
            // Stops before the null entry would be dereferenced by the comparisons below.
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(row.parameters, e->parameters);
            EXPECT_EQ(row.general, e->kind == imaging::KernelKind::General);
            EXPECT_EQ(row.feature, e->feature);
        }
    }
    // Closes the proof in the other direction: every row has an entry and no name repeats, so
    // equal counts mean that no registration is left out of the tables.
    EXPECT_EQ(viewed.size(), KernelRegistry::builtIn().size());
}

TEST(KernelRegistrations, GeneralKernelsCarryARegionRuleUnlessTheCallerGivesIt) {
    // For these kernels the caller supplies the region. The check below works both ways: a listed
    // kernel that gains a rule fails, just as an unlisted one without a rule does.
    const std::set<std::string> callerGiven = {"zr_heal_donor", "zr_heal_fold", "zr_compose", "zr_look"};
    for (const KernelEntry* e : KernelRegistry::builtIn().entries()) {
        SCOPED_TRACE(e->name);
        if (e->kind == imaging::KernelKind::Color) {
            EXPECT_FALSE(e->region);
        } else {
            EXPECT_EQ(bool(e->region), !callerGiven.contains(e->name));
        }
    }
}

// Arguments for the codes: images are placeholders, numbers come in order from `numbers`
// (a vector takes as many as it has components).
KernelArguments argumentsFor(std::string_view codes, std::vector<float> numbers) {
    KernelArguments arguments;
    std::size_t next = 0;
    // When the numbers run out the rest are zero, so a list that is too short does not fail by
    // itself.
    auto take = [&] { return next < numbers.size() ? numbers[next++] : 0.0f; };
    for (char code : codes) {
        switch (code) {
            case 'i':
                arguments.emplace_back(imaging::Image());
                break;
            case '1':
                arguments.emplace_back(take());
                break;
            case '2': {
                // The components are read into named locals because the order in which function
                // arguments are evaluated is unspecified. take() calls written inside the Vector
                // call could swap x and y.
                const float x = take(), y = take();
                arguments.emplace_back(imaging::Vector(x, y));
                break;
            }
            case '3': {
                const float x = take(), y = take(), z = take();
                arguments.emplace_back(imaging::Vector(x, y, z));
                break;
            }
            // Any code not handled above is taken as a vector of four, including one that is not a
            // valid code.
            default: {
                const float x = take(), y = take(), z = take(), w = take();
                arguments.emplace_back(imaging::Vector(x, y, z, w));
            }
        }
    }
    return arguments;
}

// A negative inset moves every edge outwards by m.
Rect grown(const Rect& r, double m) { return r.insetBy(-m, -m); }

TEST(KernelRegistrations, RegionRulesReadWhatTheBodiesSay) {
    const Rect out(10, 20, 30, 40);
    struct Case {
        std::string kernel;
        std::vector<float> numbers;  // the kernel's non-image arguments, in order
        std::vector<Rect> reads;     // per image input, for `out`
    };
    // Sixteen zeros fill the vector components that come before the last number, which is the one
    // the expected margin is built on.
    const std::vector<float> blobVectors(16, 0.0f);
    std::vector<float> blob = blobVectors;
    blob.push_back(3.0f);  // bD
    // The expected regions are worked from the numbers: for zr_blob_score the margin is 6.8 × 3 +
    // 2 = 22.4 on the first two images, and the rest read just the output area. zr_max_reduce with
    // 3 multiplies every coordinate by 3, so 10, 20, 30, 40 becomes 30, 60, 90, 120. zr_db_tensor
    // scales by 2 across and 3 down before it grows by 3.5.
    const Case cases[] = {
        {"zr_blob_score", blob, {grown(out, 6.8 * 3 + 2), grown(out, 6.8 * 3 + 2), out, out, out, out}},
        {"zr_heal_enclose", {4}, {grown(out, 10), out, out, out, out}},
        {"zr_max_reduce", {3}, {Rect(30, 60, 90, 120)}},
        {"zr_heal_seam", {}, {grown(out, 2)}},
        {"zr_field_hessian", {2, 1.5f}, {grown(out, 2)}},
        {"zr_field_heads", {2, 5}, {grown(out, 7)}},
        {"zr_db_tensor",
         {2, 3, 1.5f, 1},
         {grown(Rect(20, 60, 60, 120), 3.5), grown(Rect(20, 60, 60, 120), 3.5), grown(Rect(20, 60, 60, 120), 3.5)}},
        {"zr_tone_ring", {3, 6, 0.1f, 1}, {grown(out, 8), out, out}},
        {"zr_tone_tensor", {}, {grown(out, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kernel);
        const KernelEntry* e = KernelRegistry::builtIn().find(c.kernel);
        // A missing kernel or rule ends the whole test here, because calling an empty rule would
        // throw.
        ASSERT_TRUE(e && e->region);
        // A rule works in two stages: given the arguments it returns a function, which then maps
        // an input's index and the output area to the area read.
        const auto roi = e->region(argumentsFor(e->parameters, c.numbers));
        // Only the inputs listed in the case are compared, so a new image parameter needs its own
        // entry in reads.
        for (std::size_t k = 0; k < c.reads.size(); ++k) EXPECT_EQ(roi(int(k), out), c.reads[k]) << "input " << k;
    }
}

}  // namespace
}  // namespace zr::kernels
